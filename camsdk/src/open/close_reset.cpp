// Closing a camera, the library reset and the close of what is left at
// process detach.
#include <cstdio>

#include "buffers/buffer_list.h"
#include "buffers/buffers.h"
#include "camsdk/error_code.h"
#include "config/registry_store.h"
#include "image/soft_roi.h"
#include "config/sdk_options.h"
#include "interface/interface_library.h"
#include "lens/lens_control.h"
#include "log/sdk_log.h"
#include "open/open_camera.h"
#include "os/ui.h"
#include "record/camera_record.h"
#include "record/open_cameras.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

// Closes the interface camera; the result of Get_Generation_Count when that
// fails (Close_Cam is called all the same), else of Close_Cam.
uint32_t CloseInterfaceCamera(strCamera* camera) {
  strAPIManager& m = camera->apiManager;
  uint32_t generation = 0;
  // A function that is not bound counts as success, here and for Close_Cam below, so its absence
  // does not make the close fail.
  uint32_t result = m.functions.Get_Generation_Count ? m.functions.Get_Generation_Count(m.hIfCamera, &generation)
                                                     : 0;
  if (result != 0)
    TheLog().Write(static_cast<int32_t>(result), "---OLK_CloseCamera Get_Generation_Count error avoids close call\r\n");
  // An invalid handle must not reach Close_Cam. The error of Get_Generation_Count wins;
  // kHandleInvalid comes back only when there was none.
  if (m.hIfCamera == kInvalidIfCamera) return result ? result : err::kHandleInvalid;
  const uint32_t closed = m.functions.Close_Cam ? m.functions.Close_Cam(&m.hIfCamera) : 0;
  if (closed != 0) TheLog().Write(static_cast<int32_t>(closed), "---OLK_CloseCamera CheckHandle\r\n");
  return result ? result : closed;
}

}  // namespace

// Deletes the record, so the caller's handle dangles once this returns. The steps before the
// delete need the live record; the result is that of FreeBuffersAtClose, which is given the
// interface layer's result.
uint32_t CloseCamera(strCamera* camera) {
  strAPIManager& m = camera->apiManager;
  if (m.wAPIManagementFlags & kApiFlagSoftRoi) SaveSoftRoiOf(*camera);
  if (TheLog().IsOpen())
    LogF(0, "***OLK_CloseCamera SDK-Dll Handle: %s Camera Handle: %s\r\n", PointerText(camera).c_str(),
         PointerText(m.hIfCamera).c_str());
  ResetScanPositionTo(m.wIfType);
  // No lens handle outlives a camera of the process.
  (void)CleanupLensControl();
  // The argument is evaluated first, so the interface camera is closed before the buffers are
  // freed.
  const uint32_t result = FreeBuffersAtClose(*camera, CloseInterfaceCamera(camera));
  (void)RemoveOpenCamera(camera);
  // The record is already out of the list, so 0 means that this was the last camera; while others
  // are open, the listed buffers and the library state stay.
  if (OpenCameraCount() == 0) {
    ReleaseListedBuffers();
    if (TheLog().IsOpen()) TheLog().Write(static_cast<int32_t>(result), "***OLK_CloseCamera closed camera successfully.\r\n");
    ResetLibrary(false);
  }
  delete camera;
  return result;
}

// With ask set and cameras open, a yes closes them, and the close of the last one calls back here
// with ask clear, which does the reset and goes no deeper. With ask clear the reset runs at once
// and no camera is closed.
void ResetLibrary(bool ask) {
  SdkLog& log = TheLog();
  const size_t open = OpenCameraCount();
  if (ask && open > 0) {
    const char question[] =
        "Found an active connection in ResetLib!\r\nProbably another instance uses a second camera or\r\nthe last "
        "session did not close properly.\r\nReally reset?";
    log.Write(0, question);
    if (os::MessageBox(0, question, "VX3_Cam.dll", os::kMbYesNo) != os::kIdYes) {
      if (log.IsOpen()) {
        LogF(0, "OLK_ResetLib refused due to %d active connection(s).", static_cast<int>(open));
        log.Write(0, "OK\r\n\r\n");
      }
      return;
    }
    // CloseCamera unlinks the record it closes, so the front of the list is another camera in the
    // next round. The count taken beforehand bounds the loop.
    for (size_t i = 0; i < open; ++i) {
      strCamera* camera = FirstOpenCamera();
      if (!camera) break;
      LogF(0, "Try to close camera handle in ResetLib %s.\r\n", PointerText(camera).c_str());
      (void)CloseCamera(camera);
    }
    LogF(0, "OLK_ResetLib despite %d active connection(s). %d cameras active now.", static_cast<int>(open),
         static_cast<int>(OpenCameraCount()));
    log.Write(0, "OK\r\n\r\n");
    if (OpenCameraCount() == 0) return;  // the last close ran the reset
  }
  ResetOpenState();
  ResetInterfaceLibraries();
  SdkOptions& options = TheOptions();
  // Cleared before the ini file is read; clearing afterwards would wipe whatever ReadSdkIni stores
  // in these three.
  options.adjustTime = options.disableHotPixelFilter = options.disableNoiseFilter = 0;
  ReadSdkIni(&options, log);
  if (log.IsOpen()) {
    log.Write(0, "OLK_ResetLib done");
    log.Write(0, "OK\r\n\r\n");
  }
  if (log.ThreadMode()) log.StopWriter();
}

// Buffers and lens objects are let go even when no camera is open. Remaining cameras are closed
// from the front of the list, and the last close also runs ResetLibrary.
void CloseAllAtDetach() {
  ReleaseListedBuffers();
  if (LensObjectsExist()) {
    TheLog().Write(0, "Lens Control pointer found! Please call 'OLK_CloseLensControl' or 'OLK_CleanupLensControl' "
                      "before shutting down!\r\n");
    (void)CleanupLensControl();
  }
  const size_t open = OpenCameraCount();
  if (open == 0) return;
  TheLog().Write(0, "Camera pointer found! Please call 'OLK_CloseCamera' before shutting down!\r\n");
  for (size_t i = 0; i < open; ++i) {
    strCamera* camera = FirstOpenCamera();
    if (!camera) break;
    LogF(0, "Try to close camera handle in Dllmain/Detach %s. This might freeze your application.\r\n",
         PointerText(camera).c_str());
    TheLog().Write(0, "  It is mandatory to close all camera handles before Dllmain/Detach!!!\r\n");
    (void)CloseCamera(camera);
  }
}

}  // namespace camsdk
