// The library's entry point: process attach and detach.
#include "dispatcher.h"
#include "os/module.h"

namespace {

void OnModuleEvent(os::ModuleEvent event) {
  if (event == os::ModuleEvent::ProcessAttach) {
    gige::TheDispatcher().Attach();
  } else {
    gige::TheDispatcher().Detach(os::ProcessIsExiting());
  }
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)
