// Stand-in of the generic GigE Vision filter driver.
#include "drivers/standin.h"
#include "filter_device.h"
#include "os/module.h"

namespace {

void Entry(os::ModuleEvent e) {
  if (e == os::ModuleEvent::ProcessAttach)
    drivers::RegisterFilterDriver({"zorbGEVFilter", drivers::kGenericVersionMajor, drivers::kGenericVersionMinor});
}

}  // namespace

OS_LIBRARY_ENTRY(Entry)
