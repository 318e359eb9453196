// The library's entry point: process attach and detach.
#include "api/library.h"
#include "os/module.h"

namespace {

void OnModuleEvent(os::ModuleEvent event) {
  if (event == os::ModuleEvent::ProcessAttach) {
    gige2::LibraryAttach();
  } else {
    gige2::LibraryDetach(os::ProcessIsExiting());
  }
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)
