// The device and the opens of a stand-in filter driver: requests arrive from
// os (devdriver.h), are logged, meet the fault rules, and go to the handler
// of their control code or to the open's stream.
#pragma once

#include <cstdint>
#include <memory>

#include "os/devdriver.h"

namespace drivers {

struct DriverTraits {
  const char* name;  // device name, also the service key's name
  uint8_t versionMajor;
  uint8_t versionMinor;
};

std::shared_ptr<os::driver::Device> MakeFilterDevice(const DriverTraits& traits);

// Registers the driver's device (from its library's entry point).
void RegisterFilterDriver(const DriverTraits& traits);

}  // namespace drivers
