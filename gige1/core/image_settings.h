// The image geometry and transfer mode exports: Set_Image_Parameters,
// Set_Image_Transfer_Mode and Get_Image_Transfer_Mode. They keep the entry's
// expected image size (WCurSizeX, WCurSizeY), bring the camera's stream
// settings back to the library's values, and recompute the transfer
// parameters (bandwidth.h, with its fall-back).
//
// Called on an export's thread with no image request pending.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace gige1 {

constexpr uint32_t kImageTransferModeSdkRecord = 48;

// The camera SDK's transfer-mode record: wSize, wMode, image width and
// height, transfer width and height (16-bit each), eight 16-bit values.
// Line length of the telegram record for a mode and transfer width.
uint16_t LineLength(uint16_t mode, uint16_t txWidth);

uint32_t SetImageParameters(gige2::CameraHandle handle, const void* record, uint32_t length);
uint32_t SetImageTransferMode(gige2::CameraHandle handle, const void* record, uint32_t length);
uint32_t GetImageTransferMode(gige2::CameraHandle handle, void* record, uint32_t length);

}  // namespace gige1
