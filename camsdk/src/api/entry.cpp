// The library's entry point: the log and the settings at process attach; at
// detach the cameras left open are closed, the interface libraries unloaded
// and the log ended.
#include "config/sdk_options.h"
#include "interface/interface_library.h"
#include "log/log_name.h"
#include "log/sdk_log.h"
#include "open/open_camera.h"
#include "os/module.h"

namespace {

void OnModuleEvent(os::ModuleEvent event) {
  camsdk::SdkLog& log = camsdk::TheLog();
  if (event == os::ModuleEvent::ProcessAttach) {
    camsdk::StartLog(log, "vx3_cam");
    camsdk::ReadSdkIni(&camsdk::TheOptions(), log);
    return;
  }
  camsdk::CloseAllAtDetach();
  camsdk::UnloadInterfaceLibraries();
  // Also a log that switched itself off may still have its writer thread.
  if (log.IsSetUp()) log.Close();
  if (!os::ProcessIsExiting()) {
    camsdk::ReleaseInterfaceState();
    log.Release();
  }
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)
