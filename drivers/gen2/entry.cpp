// Stand-in of the maker's Gen2 filter driver.
#include "drivers/standin.h"
#include "filter_device.h"
#include "os/module.h"

namespace {

void Entry(os::ModuleEvent e) {
  if (e == os::ModuleEvent::ProcessAttach)
    drivers::RegisterFilterDriver({"OLKGigEDrvG2", drivers::kGen2VersionMajor, drivers::kGen2VersionMinor});
}

}  // namespace

OS_LIBRARY_ENTRY(Entry)
