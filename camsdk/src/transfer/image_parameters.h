// The image geometry handed to the interface library: width and height with
// the metadata lines (Set_Image_Parameters), the soft-ROI record when the SDK
// crops (Set_SoftROI_Parameters), and the interface's image transfer mode.
// No camera telegram is sent.
//
// Decision: the transfer-mode record's scale words are read only after its
// size was checked; skip values cannot underflow (a soft-ROI corner left of
// the camera image skips 0).
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace camsdk {

constexpr uint32_t kReadFromSegments = 1;
constexpr uint32_t kReadWhileRecording = 2;

uint32_t SetImageParameters(const void* handle, uint16_t x, uint16_t y, uint32_t flags);
uint32_t CamLinkSetImageParameters(const void* handle, uint16_t x, uint16_t y);
uint32_t GetImageTransferMode(const void* handle, gige2::ImageTransferMode* mode, int32_t length);
uint32_t SetImageTransferMode(const void* handle, gige2::ImageTransferMode* mode, int32_t length);

}  // namespace camsdk
