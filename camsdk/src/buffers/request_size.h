// The size of the image an interface library writes for one request: the
// segment's (or soft-ROI) width and height, falling back to the sensor ROI,
// the bytes per pixel, the image transfer mode and the metadata lines.
#pragma once

#include <cstdint>

namespace camsdk {

struct strCamera;

enum class RequestKind {
  Queued,  // a queued buffer: the active RAM segment, soft ROI applied
  Read,    // a synchronous read of the given segment
};

// segment 1..4 for a read (ignored for a queued buffer); imageSize the
// buffer's dwImageSize. Computed in 64 bits; a result that does not fit
// 32 bits is 0xFFFFFFFF (no buffer takes it).
uint32_t ImageRequestSize(const strCamera& camera, RequestKind kind, uint16_t segment, uint32_t imageSize);

}  // namespace camsdk
