// The library's entry point: process attach and detach.
#include "library.h"
#include "os/module.h"

namespace {

void OnModuleEvent(os::ModuleEvent event) {
  try {
    if (event == os::ModuleEvent::ProcessAttach) {
      gige1::LibraryAttach();
    } else {
      gige1::LibraryDetach(os::ProcessIsExiting());
    }
  } catch (...) {
    // Out of memory at attach: the library stays without its log.
  }
}

}  // namespace

OS_LIBRARY_ENTRY(OnModuleEvent)
