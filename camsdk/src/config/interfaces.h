// The SDK's interface libraries, by interface number: the row order of the
// open scan, also the keys of the settings file's section "Disabled".
#pragma once

namespace camsdk {

constexpr int kFirstInterface = 1;
constexpr int kLastInterface = 11;

// The library name of interface 1..11 ("VX3_GigE" for 5); "" for others.
const char* InterfaceLibraryName(int number);

}  // namespace camsdk
