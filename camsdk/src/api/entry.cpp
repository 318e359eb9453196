// The library's entry point: the log and the settings at process attach, the
// log's end at detach.
#include "config/sdk_options.h"
#include "log/log_name.h"
#include "log/sdk_log.h"
#include "os/module.h"

namespace {

void OnModuleEvent(os::ModuleEvent event) {
  camsdk::SdkLog& log = camsdk::TheLog();
  if (event == os::ModuleEvent::ProcessAttach) {
    camsdk::StartLog(log, "vx3_cam");
    camsdk::ReadSdkIni(&camsdk::TheOptions(), log);
    return;
  }
  // Also a log that switched itself off may still have its writer thread.
  if (log.IsSetUp()) log.Close();
  if (!os::ProcessIsExiting()) log.Release();
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)
