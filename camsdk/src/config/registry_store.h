// Per-camera values in the current user's registry, under
// HKEY_CURRENT_USER\Software\OLK\ and a sub-key the caller names: the soft
// ROI of each camera and of its four memory segments, written when the camera
// closes and read back when the soft ROI is switched on.
#pragma once

#include <cstdint>
#include <string>

namespace camsdk {

// registry_write: creates or opens the key, sets the value; a Windows status
// (0 = success).
uint32_t RegistryWrite(const char* subKey, const char* valueName, uint32_t type, const void* data, uint32_t size);
// registry_read: creates or opens the key (a read creates a missing key) and
// reads the value into data (size in: its room, out: the value's size); a
// Windows status, kErrorFileNotFound for a value that is not there.
uint32_t RegistryRead(const char* subKey, const char* valueName, void* data, uint32_t* size);

// GENERALCAPS1_NO_RECORDER of dwGeneralCapsDESC1: the camera has no recorder memory.
constexpr uint32_t kGeneralCapsNoRecorder = 0x00001000u;

// camera_has_recorder: false when the description says so or for the camera
// types without recorder memory.
bool CameraHasRecorder(uint16_t cameraType, uint32_t generalCaps1);

struct RoiCorners {
  uint16_t x0, x1, y0, y1;
};

// The camera record's fields that the soft-ROI record is made of.
struct SoftRoiFields {
  uint32_t serialNumber;  // dwSerialNumber
  uint16_t cameraType;    // wCamType
  uint32_t generalCaps1;  // dwGeneralCapsDESC1
  RoiCorners segments[4];  // wRoiSoftX0..Y1 of strSegment[0..3]
  RoiCorners softRoi;      // wSoftROIX0..Y1
};

// "VX3_Cam\olk.camera Serial-Nr: %d Type: %x" of the camera.
std::string SoftRoiSubKey(uint32_t serialNumber, uint16_t cameraType);

// save_soft_roi: for a camera with recorder memory the segments' corners
// ("Seg %d ROI X0", X1, Y0, Y1 for segments 0 to 3), then the soft ROI's
// ("Soft ROI X0", X1, Y0, Y1), each a REG_DWORD; failures are ignored.
void SaveSoftRoi(const SoftRoiFields& fields);

}  // namespace camsdk
