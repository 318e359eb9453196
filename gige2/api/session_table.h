// The process's table of camera sessions, indexed by interface camera number
// (0..31), the handle lookup, and open and close at the API level.
#pragma once

#include <cstdint>
#include <memory>

#include "common/interface_api.h"
#include "core/session.h"

namespace gige2 {

// A session found in the table; it stays alive while the caller holds it,
// even when another thread closes the camera meanwhile.
using SessionRef = std::shared_ptr<Session>;

// Handle lookup of an export: the session whose handle equals handle among
// the interface camera numbers that this process has open. With
// needAvailable the camera must also be connected and the session ready.
// A failure is logged with function as prefix ("Get device failure", or
// notAvailable) and gives null with *error = kErrDeviceNotAvailable.
SessionRef LookupSession(const char* function, CameraHandle handle, bool needAvailable,
                         uint32_t* error, const char* notAvailable = "device not available");

// The session of interface camera number (board number number + 1) in the
// table, open or not.
SessionRef SessionOfNumber(uint32_t number);

// Open_Cam_Ext and Close_Cam.
uint32_t OpenCameraExt(OpenWord number, CameraHandle* handle, const OpenParams* params);
uint32_t CloseCamera(CameraHandle* handle);

// Library stop. CloseAllSessions closes and destroys every session of the
// process. ReleaseAllSessions only gives up their shared bookkeeping (open
// flags, list numbers, counts) and leaves the objects to the ending process.
void CloseAllSessions();
void ReleaseAllSessions();

}  // namespace gige2
