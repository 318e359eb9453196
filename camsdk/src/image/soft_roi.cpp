/*
 * Switches the SDK-side cropping of one camera on or off and carries its corners from one use to
 * the next. EnableSoftROI checks the flags, then either stores the corners and clears the switch
 * or hands over to SwitchOn. SwitchOn works in a fixed order: API flag, step words, corners from
 * the camera if none are set, segment bounds and last the stored corners. All steps work on the
 * shared camera record, and the stored values are found under a key made from serial number and
 * camera type.
 */
#include "image/soft_roi.h"

#include <algorithm>
#include <string>

#include "camsdk/error_code.h"
#include "config/registry_store.h"
#include "frame/frame.h"
#include "image/segments.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "sensor/sensor.h"

namespace camsdk {

namespace {

constexpr const char* kFunction = "OLK_EnableSoftROI";
constexpr uint16_t kCameraType1300 = 0x1300;

// The soft-ROI step words of the description (reserved words at offsets 172
// and 174).
uint16_t& HorzStep(strDescription& d) { return d.wReserved2[8]; }
uint16_t& VertStep(strDescription& d) { return d.wReserved2[9]; }
static_assert(offsetof(strDescription, wReserved2) + 8 * sizeof(uint16_t) == 172);

// A stored value of the camera's key, when it can be read.
bool ReadStored(const std::string& subKey, const std::string& name, uint16_t* value) {
  uint32_t v = 0;
  uint32_t size = sizeof v;
  // A stored value that is not exactly 32 bits wide counts as absent. The output is written only
  // on success, so the callers keep their field when nothing usable is stored.
  if (RegistryRead(subKey.c_str(), name.c_str(), &v, &size) != 0 || size != sizeof v) return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

// A stored lower corner can only move the field up: 17 with 33 stored becomes 33, while 17 with 9
// stored stays 17.
void Raise(const std::string& subKey, const std::string& name, uint16_t* field) {
  uint16_t v = 0;
  if (ReadStored(subKey, name, &v)) *field = std::max(*field, v);
}
// The counterpart for the upper corners: 1920 with 1600 stored becomes 1600, while 2000 stored
// leaves 1920.
void Lower(const std::string& subKey, const std::string& name, uint16_t* field) {
  uint16_t v = 0;
  if (ReadStored(subKey, name, &v)) *field = std::min(*field, v);
}

// The segments' soft ROI read from the camera and bounded by the stored one;
// the last read's result.
uint32_t BoundSegments(const void* handle, strCamera& camera, const std::string& subKey) {
  uint32_t result = 0;
  for (uint16_t n = 1; n <= 4; ++n) {
    uint16_t words[8] = {};
    uint16_t* settings[8];
    // The eight words only serve the call and are dropped afterwards. The bounds below work on the
    // record's own segment, so they have to follow the read.
    for (int i = 0; i < 8; ++i) settings[i] = &words[i];
    result = GetSegmentImageSettings(handle, n, settings);
    strSegment& s = camera.image.segment[n - 1];
    // The call counts segments from 1, the stored names from 0: segment 1 is bounded by "Seg 0 ROI
    // X0" and its siblings.
    const std::string seg = "Seg " + std::to_string(n - 1) + " ROI ";
    Raise(subKey, seg + "X0", &s.wRoiSoftX0);
    Raise(subKey, seg + "Y0", &s.wRoiSoftY0);
    Lower(subKey, seg + "X1", &s.wRoiSoftX1);
    Lower(subKey, seg + "Y1", &s.wRoiSoftY1);
  }
  return result;
}

// The stored corners within the sensor ROI.
void RestoreCorners(strCamera& camera, const std::string& subKey) {
  strAPIManager& m = camera.apiManager;
  const strSensor& s = camera.sensor;
  uint16_t v = 0;
  // Each corner is restored on its own, so a missing value leaves that corner as it is. With a
  // sensor X0 of 1, a stored 0 becomes 1.
  if (ReadStored(subKey, "Soft ROI X0", &v)) m.wSoftROIX0 = std::max(v, s.wRoiX0);
  if (ReadStored(subKey, "Soft ROI X1", &v)) m.wSoftROIX1 = std::min(v, s.wRoiX1);
  if (ReadStored(subKey, "Soft ROI Y0", &v)) m.wSoftROIY0 = std::max(v, s.wRoiY0);
  if (ReadStored(subKey, "Soft ROI Y1", &v)) m.wSoftROIY1 = std::min(v, s.wRoiY1);
}

// All corners 0: the camera's ROI becomes sensor and soft ROI.
void Reinitialise(const void* handle, strCamera& camera) {
  strAPIManager& m = camera.apiManager;
  // A single corner other than 0 counts as set, and then both ROIs stay untouched.
  if (m.wSoftROIX0 || m.wSoftROIY0 || m.wSoftROIX1 || m.wSoftROIY1) return;
  uint16_t r[4] = {kCameraRoiRequest, kCameraRoiRequest, kCameraRoiRequest, kCameraRoiRequest};
  const uint32_t result = GetROI(handle, &r[0], &r[1], &r[2], &r[3]);
  // After a failed read all four values are 0, so no request marker is left in the record as if it
  // were a coordinate.
  if (result != 0) std::fill(std::begin(r), std::end(r), uint16_t{0});
  strSensor& s = camera.sensor;
  s.wRoiX0 = m.wSoftROIX0 = r[0];
  s.wRoiY0 = m.wSoftROIY0 = r[1];
  s.wRoiX1 = m.wSoftROIX1 = r[2];
  s.wRoiY1 = m.wSoftROIY1 = r[3];
  TheLog().Write(static_cast<int32_t>(result), "OLK_EnableSoftROI: SoftROI re-initialized.\r\n");
}

uint32_t SwitchOn(const void* handle, strCamera& camera, uint16_t flags) {
  strAPIManager& m = camera.apiManager;
  m.wAPIManagementFlags |= kApiFlagSoftRoi;
  strDescription& d = camera.sensor.description;
  // A step word is set only where the description has a hardware ROI step in that direction;
  // otherwise it keeps its value.
  if (d.wRoiHorzStepDESC) HorzStep(d) = camera.general.camType.wCamType == kCameraType1300 ? 4 : 1;
  if (d.wRoiVertStepDESC) VertStep(d) = 1;
  TheLog().Write(0, "OLK_EnableSoftROI: SoftROI is enabled.\r\n");
  // This has to come before RestoreCorners, which clamps the stored corners to the sensor ROI that
  // may be set here.
  Reinitialise(handle, camera);
  const std::string subKey = SoftRoiSubKey(camera.general.camType.dwSerialNumber, camera.general.camType.wCamType);
  uint32_t result = 0;
  if (CameraHasRecorder(camera.general.camType.wCamType, d.dwGeneralCapsDESC1))
    result = BoundSegments(handle, camera, subKey);
  if (!(flags & kSoftRoiFlagKeepCorners)) RestoreCorners(camera, subKey);
  return result;
}

}  // namespace

void SaveSoftRoiOf(const strCamera& camera) {
  SoftRoiFields f{};
  f.serialNumber = camera.general.camType.dwSerialNumber;
  f.cameraType = camera.general.camType.wCamType;
  f.generalCaps1 = camera.sensor.description.dwGeneralCapsDESC1;
  for (int i = 0; i < 4; ++i) {
    const strSegment& s = camera.image.segment[i];
    f.segments[i] = RoiCorners{.x0 = s.wRoiSoftX0, .x1 = s.wRoiSoftX1, .y0 = s.wRoiSoftY0, .y1 = s.wRoiSoftY1};
  }
  const strAPIManager& m = camera.apiManager;
  f.softRoi = RoiCorners{.x0 = m.wSoftROIX0, .x1 = m.wSoftROIX1, .y0 = m.wSoftROIY0, .y1 = m.wSoftROIY1};
  SaveSoftRoi(f);
}

uint32_t EnableSoftROI(const void* handle, uint16_t flags) {
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (flags & ~(kSoftRoiFlagOn | kSoftRoiFlagKeepCorners))
    return Refuse(kFunction, "Wrong value. Check wSoftROIFlags.", err::kWrongParameter);
  strAPIManager& m = camera->apiManager;
  if (!(flags & kSoftRoiFlagOn)) {
    // The corners are stored only if the soft ROI was on, so switching off twice does not store
    // them a second time.
    if (m.wAPIManagementFlags & kApiFlagSoftRoi) SaveSoftRoiOf(*camera);
    m.wAPIManagementFlags &= ~kApiFlagSoftRoi;
    HorzStep(camera->sensor.description) = VertStep(camera->sensor.description) = 0;
    TheLog().Write(0, "OLK_EnableSoftROI: SoftROI is disabled.\r\n");
    return 0;
  }
  // The slot is null when the bound interface library does not export the function. The flag is
  // cleared as well, so that the record does not claim a cropping that cannot be passed on.
  if (!m.functions.Set_SoftROI_Parameters) {
    m.wAPIManagementFlags &= ~kApiFlagSoftRoi;
    TheLog().Write(static_cast<int32_t>(err::kOptionNotAvailable),
                   "---OLK_EnableSoftROI error: SoftROI is not enabled, because the interface dll does not support "
                   "it.\r\n");
    return err::kOptionNotAvailable;
  }
  return SwitchOn(handle, *camera, flags);
}

}  // namespace camsdk
