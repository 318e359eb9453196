// The result codes of this library, each defined once: the interface
// libraries' codes (common/interface_api.h), the ones only this library
// gives, and the camera's error codes that it tells apart. OLKTesselLib's
// codes are those of its API header (gev::GEV_ERR_...).
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace gige2 {

// ResetImgSize: asked of a camera of the USB 2.0 kind.
constexpr uint32_t kErrResetImgSizeKind = 0xA0322007;
// ResetImgSize: the geometry or payload the camera took differs from the one
// asked for.
constexpr uint32_t kErrImageGeometry = 0x80321086;

// Error codes of the camera's telegram answers (with their device bits).
constexpr uint32_t kCamImageRead = 0x8000101F;     // the image cannot be read (e.g. an empty segment)
constexpr uint32_t kCamNotSupported = 0x80001020;  // the camera does not know the command
constexpr uint32_t kCamPending = 0x8000102A;
constexpr uint32_t kCamTimeout = 0xA0000005;

}  // namespace gige2
