/*
 * Brings up and takes down what the process shares across cameras. Attach gets the camera list
 * before the log. Detach deals with the sessions while the list is still attached, because their
 * shared bookkeeping goes through it, and ends the log later.
 */
#include "api/library.h"

#include <string>

#include "api/session_table.h"
#include "common/param_file.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "core/tessel.h"
#include "os/module.h"

namespace gige2 {

namespace {

void StartLog() {
  // Its address lies in this library and tells GetModuleVersion which module to look up.
  static int anchor;
  os::ModuleVersion version{};
  os::GetModuleVersion(&anchor, &version);
  log_set_version(kLibraryName, kLibraryVersion, kLibraryDescription, version.buildDate);
  std::string parameterFile;
  if (!ParamFilePath(&parameterFile)) return;
  get_logparam(parameterFile.c_str());
  init_logging(kLibraryName);
}

}  // namespace

void LibraryAttach() {
  AttachCameraList();
  StartLog();
}

void LibraryDetach(bool processExit) {
  if (CameraTable()) {
    if (!processExit || IsLastAttachedProcess()) {
      CloseAllSessions();
    } else {
      ReleaseAllSessions();
    }
  }
  DetachCameraList(processExit);
  exit_logging();
  UnbindTessel(&TesselState(), processExit);
  if (!processExit) ReleaseLogState();
}

}  // namespace gige2
