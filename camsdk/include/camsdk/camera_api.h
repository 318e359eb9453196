// The camera API of VX3_Cam: extern "C" functions with the platform's
// standard calling convention, each returning an ErrorCode (camsdk/error_code.h).
// Applications bind them by name or by the ordinals of VX3_Cam.def.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/module.h"

// The exporting library defines CAMSDK_EXPORT (as its visibility) before it
// includes this header.
#if !defined(CAMSDK_EXPORT)
#define CAMSDK_EXPORT
#endif
#define CAMSDK_FN extern "C" CAMSDK_EXPORT uint32_t OS_STDCALL

// ---------------------------------------------------------------- open

// The open record of OLK_OpenCameraEx. Pointers are pointer-sized: 88 bytes
// in the i386 build, 112 in the x86-64 build.
struct OpenRecord {
  uint16_t wSize;                 // 3 up to sizeof(OpenRecord)
  uint16_t wIfType;               // 1..11, 20 (library named by pOpenArgs[5]), above 0xF000: scan
  uint16_t wCameraNumber;         // camera number at a given interface (0..64)
  uint16_t wCameraNumAtInterface; // at most 64; the number the interface opened
  uint16_t wOpenOptions[10];      // [0] high byte, [1] high word of the open word; [2] bits 0, 1
  uint32_t dwOpenOptions[5];      // passed on in the open parameters
  void* pOpenArgs[6];             // [0] text, [1] second argument, [2..4] passed on, [5] library name
  uint16_t wReserved[8];
};
static_assert(offsetof(OpenRecord, wOpenOptions) == 8 && offsetof(OpenRecord, dwOpenOptions) == 28 &&
              offsetof(OpenRecord, pOpenArgs) == 48 &&
              offsetof(OpenRecord, wReserved) == (sizeof(void*) == 8 ? 96 : 72) &&
              sizeof(OpenRecord) == (sizeof(void*) == 8 ? 112 : 88));

// wOpenOptions[2] bits.
constexpr uint16_t kOpenNamedIsCameraLink = 0x0001;
constexpr uint16_t kOpenNoProgressDialog = 0x0002;
// wIfType above this: scan all interfaces.
constexpr uint16_t kOpenScanInterfaces = 0xF000;

// ---------------------------------------------------------------- telegrams

// Sends a telegram that the caller built (sizeIn bytes, its size word equal to
// sizeIn) through the camera's command channel unchanged and returns the
// camera's answer in answer (sizeOut bytes, cleared first). The camera's
// cached structures are not updated from the answer.
CAMSDK_FN OLK_ControlCommandCall(void* handle, const void* telegram, uint32_t sizeIn, void* answer,
                                 uint32_t sizeOut);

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
