// The SDK's options from its settings file: three switches for the open and
// the filter functions, and the interfaces that the open scan may use.
//
// Filled at process attach and by the library reset, when no camera is open;
// read later without a lock by the open scan and the camera functions.
#pragma once

#include <cstdint>

#include "interfaces.h"

namespace camsdk {

class SdkLog;

struct SdkOptions {
  uint8_t adjustTime = 0;              // "AdjustTime": set the camera clock at open
  uint8_t disableHotPixelFilter = 0;   // "DisableHotPixelFilter"
  uint8_t disableNoiseFilter = 0;      // "DisableNoiseFilter"
  // By interface number: the number itself while enabled, 0 when disabled.
  int32_t interfaceEnable[kLastInterface + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
};

// The process's options.
SdkOptions& TheOptions();

// read_sdk_ini: the switches of section "Init" and the interfaces of section
// "Disabled" (a key 1..11 whose non-empty value reads as the number 0
// disables that interface), each disabled one logged to log. Without the
// common application-data folder nothing changes; without the file every
// interface is enabled and the switches are off.
void ReadSdkIni(SdkOptions* options, SdkLog& log);

}  // namespace camsdk
