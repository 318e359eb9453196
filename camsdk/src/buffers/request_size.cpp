/*
 * ImageRequestSize picks a width and height, lets the transfer mode reshape them and set the bytes
 * per pixel, caps the product at the buffer's image size and then adds the metadata lines. It only
 * reads the camera record, so the result follows the settings at the moment of the call.
 */
#include "buffers/request_size.h"

#include <algorithm>

#include "camsdk/camera_structs.h"
#include "record/camera_record.h"

namespace camsdk {

namespace {

struct Geometry {
  uint64_t width;
  uint64_t height;
  uint64_t bytes;
};

const strSegment& SegmentOf(const strCamera& camera, uint16_t number) {
  // Out-of-range numbers land on the nearest segment, 0 on the first and 9 on the fourth, which
  // keeps the index within the array.
  return camera.image.segment[std::clamp<uint16_t>(number, 1, 4) - 1];
}

Geometry Dimensions(const strCamera& camera, RequestKind kind, uint16_t segment) {
  Geometry g{};
  if (kind == RequestKind::Read) {
    const strSegment& s = SegmentOf(camera, segment);
    g.width = s.wXRes;
    g.height = s.wYRes;
  } else {
    const strSegment& s = SegmentOf(camera, camera.storage.wActiveRamSegment);
    g.width = s.wXRes;
    g.height = s.wYRes;
    if (camera.apiManager.wAPIManagementFlags & kApiFlagSoftRoi) {
      g.width = s.wRoiSoftXRes;
      g.height = s.wRoiSoftYRes;
      const strAPIManager& m = camera.apiManager;
      if (g.width < 2 || g.height < 2) {
        // Both corners are inclusive: 1 to 2048 is 2048 pixels.
        g.width = m.wSoftROIX1 - m.wSoftROIX0 + 1;
        g.height = m.wSoftROIY1 - m.wSoftROIY0 + 1;
      }
    }
  }
  if (g.width < 2 || g.height < 2) {
    const strSensor& s = camera.sensor;
    // A reversed ROI yields 0 instead of a wrapped, huge width.
    g.width = s.wRoiX1 >= s.wRoiX0 ? s.wRoiX1 - s.wRoiX0 + 1u : 0u;
    g.height = s.wRoiY1 >= s.wRoiY0 ? s.wRoiY1 - s.wRoiY0 + 1u : 0u;
    if (s.wDoubleImage) g.height *= 2;
  }
  return g;
}

void ApplyTransferMode(const strAPIManager& m, Geometry& g) {
  switch (m.wTxMode) {
    case 4:
    case 5: {
      // A parameter of 0 counts as 1, which avoids a division by zero. Dividing before multiplying
      // rounds down to whole groups: width 1003 with p = 2 gives 1003 / 8 * 4 = 500.
      const uint64_t p = m.wTxParam1 ? m.wTxParam1 : 1;
      g.bytes = 1;
      g.height = g.height / (2 * p) * 2;
      g.width = g.width / (4 * p) * 4;
      break;
    }
    case 1:
      g.bytes = 1;
      g.height = g.height / 4 * 2;
      g.width = g.width / 8 * 4;
      break;
    case 2:
      g.bytes = 1;
      g.width /= 2;
      g.height /= 2;
      break;
    case 3:
      g.bytes = 3;
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t ImageRequestSize(const strCamera& camera, RequestKind kind, uint16_t segment, uint32_t imageSize) {
  Geometry g = Dimensions(camera, kind, segment);
  // Must precede ApplyTransferMode, whose default case keeps this value; 14 bits give 2 bytes.
  g.bytes = (camera.sensor.description.wDynResDESC + 7u) / 8u;
  ApplyTransferMode(camera.apiManager, g);
  uint64_t size = std::min<uint64_t>(imageSize, g.bytes * g.width * g.height);
  if (kind == RequestKind::Queued && size < 10) size = imageSize;
  const strRecording& r = camera.recording;
  if ((r.wMetaDataMode & 1) && g.width) {
    // Rounds up to whole lines of the transferred width: 64 bytes at width 40 take 2 lines. Added
    // after the cap, so the result may exceed imageSize.
    const uint64_t lines = std::max<uint64_t>(1, (r.wMetaDataSize + g.width - 1) / g.width);
    size += g.width * g.bytes * lines;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

}  // namespace camsdk
