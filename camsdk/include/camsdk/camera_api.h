// The camera API of VX3_Cam: extern "C" functions with the platform's
// standard calling convention, each returning an ErrorCode (camsdk/error_code.h).
// Applications bind them by name or by the ordinals of VX3_Cam.def.
#pragma once

#include <cstdint>

#include "os/module.h"

// The exporting library defines CAMSDK_EXPORT (as its visibility) before it
// includes this header.
#if !defined(CAMSDK_EXPORT)
#define CAMSDK_EXPORT
#endif
#define CAMSDK_FN extern "C" CAMSDK_EXPORT uint32_t OS_STDCALL

// ---------------------------------------------------------------- error texts

// Write the text of an error code into text (length characters): nothing when
// length is below 40, else the line "<layer> error|warning <code> at device
// '<device>': <text>", or "Error buffer too short. err: <code>" when the line
// does not fit. Both return 0.
CAMSDK_FN OLK_GetErrorTextSDK(uint32_t code, char* text, uint32_t length);
CAMSDK_FN OLK_GetErrorText(uint32_t code, char* text, uint32_t length);

// ---------------------------------------------------------------- log

// type 0: start the log again (when it is not set up); 1: close it (when no
// camera is open); 2: have the log's writer thread write what it holds.
// Returns 0.
CAMSDK_FN OLK_LogFile(int32_t type);
