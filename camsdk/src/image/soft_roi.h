// The soft ROI: SDK-side cropping switched per camera (bit 0 of
// wAPIManagementFlags) with its corners in strAPIManager, stored in the
// registry when it is switched off or the camera closes and restored when it
// is switched on again. Only an interface library with
// Set_SoftROI_Parameters takes it.
#pragma once

#include <cstdint>

namespace camsdk {

struct strCamera;

// wSoftROIFlags bits.
constexpr uint16_t kSoftRoiFlagOn = 0x0001;
constexpr uint16_t kSoftRoiFlagKeepCorners = 0x0100;  // do not restore the stored corners

uint32_t EnableSoftROI(const void* handle, uint16_t flags);
// save_soft_roi of the camera's record.
void SaveSoftRoiOf(const strCamera& camera);

}  // namespace camsdk
