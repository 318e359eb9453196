// strCamera: the SDK's record of one open camera. The camera handle of the
// camera API is its address. It caches what the SDK knows about the camera:
// type and versions, the descriptions, the settings last read from or written
// to the camera, and the SDK's management data (the interface library's
// handle, the functions bound for the camera, the image buffers). One
// contiguous block per camera; its members are the caller structures of
// camsdk/camera_structs.h.
//
// The record is made by the open procedure (FillCamera first), is in the
// open-camera list while its camera is open, and is used on the caller's
// thread without a lock: calls on one record are not serialised by the SDK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "camsdk/camera_structs.h"

namespace camsdk {

// The reserved word at offset 2, set at creation.
constexpr uint16_t kCameraRecordMark = 0x0066;

struct strCamera {
  uint16_t wSize;  // 17404 in the i386 build
  uint16_t wReserved;
  strGeneral general;
  strSensor sensor;
  strTiming timing;
  strStorage storage;
  strRecording recording;
  strImage image;
  strAPIManager apiManager;
  uint8_t ucReserved[80];
};
static_assert(offsetof(strCamera, general) == 4 && offsetof(strCamera, sensor) == 1464 &&
              offsetof(strCamera, sensor.description2) == 1904 &&
              offsetof(strCamera, sensor.descriptionIntensified) == 2200 &&
              offsetof(strCamera, sensor.description3) == 2360 && offsetof(strCamera, sensor.wSensorformat) == 3224 &&
              offsetof(strCamera, sensor.signalDesc) == 3336 && offsetof(strCamera, timing) == 9464 &&
              offsetof(strCamera, storage) == 11816 && offsetof(strCamera, recording) == 12004 &&
              offsetof(strCamera, image) == 12104 && offsetof(strCamera, image.colorSet) == 14052);
static_assert(offsetof(strCamera, apiManager) == (kWide ? 14352 : 14348) &&
              offsetof(strCamera, apiManager.olkBuf) == (kWide ? 14536 : 14440) &&
              offsetof(strCamera, ucReserved) == (kWide ? 17616 : 17324) &&
              sizeof(strCamera) == (kWide ? 17696 : 17404));
static_assert(sizeof(strCamera) <= 0xFFFF, "record offsets and sizes are 16-bit");

// A field of the record: its offset from the record's start and its width.
struct RecordField {
  uint16_t offset = 0;
  uint8_t width = 0;  // 0: no field
  constexpr bool Present() const { return width != 0; }
};

// A host-order value of 1, 2 or 4 bytes in memory (a record's or a caller's
// field), widened to 32 bits without sign extension.
inline uint32_t LoadValue(const void* p, size_t width) {
  if (width == 1) return *static_cast<const uint8_t*>(p);
  if (width == 2) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreValue(void* p, size_t width, uint32_t value) {
  if (width == 1) {
    *static_cast<uint8_t*>(p) = static_cast<uint8_t>(value);
  } else if (width == 2) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, sizeof v);
  } else {
    std::memcpy(p, &value, sizeof value);
  }
}

}  // namespace camsdk

// The RecordField of a member of strCamera ("general.sCCDTemperature").
#define CAMSDK_FIELD(member)                                                             \
  ::camsdk::RecordField {                                                                \
    static_cast<uint16_t>(offsetof(::camsdk::strCamera, member)),                        \
        static_cast<uint8_t>(sizeof(static_cast<::camsdk::strCamera*>(nullptr)->member)) \
  }
