// Exports: open, close, reset and the interface switch.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "open/open_api.h"
#include "open/open_camera.h"

// Opens and closes cameras, resets the library and switches interfaces. The open and close calls
// return the result of the camsdk function, while OLK_ResetLib and OLK_EnableInterface call
// functions whose outcome is not reported and return 0.
CAMSDK_FN OLK_OpenCamera(void** handle, uint16_t cameraNumber) {
  return camsdk::OpenCameraByNumber(handle, cameraNumber);
}

CAMSDK_FN OLK_OpenCameraEx(void** handle, OpenRecord* open) { return camsdk::OpenCameraEx(handle, open); }

CAMSDK_FN OLK_CloseCamera(void* handle) { return camsdk::CloseCameraByHandle(handle); }

CAMSDK_FN OLK_ResetLib() {
  camsdk::ResetLibrary(true);
  return 0;
}

CAMSDK_FN OLK_EnableInterface(uint16_t number, uint16_t value) {
  camsdk::EnableInterface(number, value);
  return 0;
}
