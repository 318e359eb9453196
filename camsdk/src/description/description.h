// The camera's description blocks: the standard description
// (GET_CAMERA_DESCRIPTION) with the minimum ROI the SDK works out from it,
// and the further blocks of GET_CAMERA_DESCRIPTION_EX (description 2, the
// intensified description, description 3). Each read stores the answer into
// the record's cached block and hands the cached block to the caller, also
// when the telegram failed; every later capability check reads these blocks.
//
// Runs on the caller's thread, like every camera function.
#pragma once

#include <cstdint>

namespace camsdk {

struct strDescription;

// GET_CAMERA_DESCRIPTION_EX block types.
constexpr uint16_t kDescriptionStandard = 0;
constexpr uint16_t kDescription2 = 1;
constexpr uint16_t kDescriptionIntensified = 2;
constexpr uint16_t kDescription3 = 3;

// OLK_GetCameraDescription.
uint32_t GetCameraDescription(const void* handle, strDescription* desc);
// OLK_GetCameraDescriptionEx: type 0 is OLK_GetCameraDescription, 1..3 the
// further blocks into a caller structure of their kind.
uint32_t GetCameraDescriptionEx(const void* handle, void* desc, uint16_t type);

}  // namespace camsdk
