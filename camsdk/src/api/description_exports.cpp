// Exports: the camera description.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "description/description.h"

// Forwards two description queries: one fills a typed strDescription, the other takes an untyped
// block together with a type number.
CAMSDK_FN OLK_GetCameraDescription(void* handle, camsdk::strDescription* desc) {
  return camsdk::GetCameraDescription(handle, desc);
}

CAMSDK_FN OLK_GetCameraDescriptionEx(void* handle, void* desc, uint16_t type) {
  return camsdk::GetCameraDescriptionEx(handle, desc, type);
}
