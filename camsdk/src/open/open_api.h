// The work of the camera API's open, close and interface functions, for the
// export layer: each checks its arguments, logs as the API does and calls
// the open module.
#pragma once

#include <cstdint>

struct OpenRecord;

namespace camsdk {

// OLK_OpenCamera: a scanning open; cameraNumber is only kept in the record.
uint32_t OpenCameraByNumber(void** handle, uint16_t cameraNumber);
// OLK_OpenCameraEx: the record's size and camera numbers checked; after a
// failure both camera-number fields hold 0xFFFF.
uint32_t OpenCameraEx(void** handle, OpenRecord* open);
// OLK_CloseCamera.
uint32_t CloseCameraByHandle(void* handle);
// OLK_EnableInterface: entries 0..11 only.
void EnableInterface(uint16_t number, uint16_t value);

}  // namespace camsdk
