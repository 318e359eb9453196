// Stand-in of the maker's first-generation filter driver.
#include "device.h"
#include "os/module.h"

namespace {

void Entry(os::ModuleEvent e) {
  if (e == os::ModuleEvent::ProcessAttach) drivers::gen1::RegisterDevice();
}

}  // namespace

OS_LIBRARY_ENTRY(Entry)
