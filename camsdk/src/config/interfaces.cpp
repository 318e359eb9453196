// The interface table's library names.
#include "interfaces.h"

namespace camsdk {

namespace {

// Indexed by interface number; entry 0 is empty.
constexpr const char* kLibraryNames[kLastInterface + 1] = {
    "",          "VX3_1394",   "VX3_CL_MTX", "VX3_GENICAM", "VX3_CL_NAT", "VX3_GigE",
    "VX3_USB",   "VX3_CL_ME4", "VX3_USB3",   "VX3_WLAN",    "VX3_CL_SER", "VX3_CLHS",
};

}  // namespace

const char* InterfaceLibraryName(int number) {
  return number >= kFirstInterface && number <= kLastInterface ? kLibraryNames[number] : "";
}

}  // namespace camsdk
