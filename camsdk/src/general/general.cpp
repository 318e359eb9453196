/*
 * Sends the health, reboot and reset commands through RunCommand with their rows and then treats
 * each result in its own way. Only the reset goes on to work with the camera record, bringing the
 * soft ROI up to date first and re-reading the camera last.
 */
#include "general/general.h"

#include "frame/frame.h"
#include "image/soft_roi.h"
#include "open/open_camera.h"
#include "rows/rows.h"

namespace camsdk {

uint32_t GetCameraHealthStatus(const void* handle, uint32_t* warnings, uint32_t* errors, uint32_t* status) {
  const uint32_t result = RunCommand(rows::kGetCameraHealthStatus, handle, {Out(warnings), Out(errors), Out(status)});
  // The refusals leave the outputs as the frame left them.
  if (result != 0 && result != err::kMemoryInvalid && result != err::kHandleInvalid) *errors = result;
  return result;
}

uint32_t RebootCamera(const void* handle) {
  (void)RunCommand(rows::kRebootCamera, handle, {});
  return 0;
}

uint32_t ResetSettingsToDefault(const void* handle) {
  // The record is needed after the command, so the handle is resolved first; a bad one returns
  // before anything is sent.
  strCamera* camera = CheckedCamera(handle, rows::kResetSettingsToDefault.function);
  if (!camera) return err::kHandleInvalid;
  (void)RunCommand(rows::kResetSettingsToDefault, handle, {});
  strAPIManager& m = camera->apiManager;
  if (m.wAPIManagementFlags & kApiFlagSoftRoi) {
    // Starts again from the camera's ROI.
    m.wSoftROIX0 = m.wSoftROIY0 = m.wSoftROIX1 = m.wSoftROIY1 = 0;
    (void)EnableSoftROI(handle, kSoftRoiFlagOn | kSoftRoiFlagKeepCorners);
  }
  return AfterOpenInit(camera, false);
}

}  // namespace camsdk
