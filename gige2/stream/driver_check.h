// What the stream channel's creation does when the maker's filter driver
// cannot be opened: the stream then goes through the library's own socket,
// and the user is told so unless the Windows version or the installation
// says that this is expected.
#pragma once

#include <cstdint>

namespace gige2 {

constexpr char kNoDriverCaption[] = "Error: No IM Driver available!";
constexpr char kNoDriverText[] =
    "IM Driver not available - please make sure the IM driver is installed!\n"
    "Please reboot your PC, if the IM driver is installed and enabled!\n"
    "Use 32 Bit application to use Winsocket.\n"
    "If winsocket is used, performance will be less.\n\n"
    "Please read the GigE Manual for detailed information (olk.interface_installation guide).";

// The uninstall entries looked for, in this order, for DLLsOnly (1: the
// libraries were installed without the driver).
struct UninstallEntry {
  uintptr_t root;
  const char* key;
};
extern const UninstallEntry kUninstallEntries[3];

// Logs the Windows version and, except on Windows 10.0, shows the warning box
// unless DLLsOnly is 1. False when the version cannot be read (the creation
// then ends with driverCode).
bool ReportMissingFilterDriver(uintptr_t logId, uint32_t driverCode);

}  // namespace gige2
