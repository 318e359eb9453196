// The device and the opens of a stand-in filter driver: requests arrive from
// os (devdriver.h), are logged, meet the fault rules, and go to the handler
// of their control code or to the open's stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "os/devdriver.h"

namespace drivers {

struct DriverTraits {
  const char* name;  // device name, also the service key's name
  uint8_t versionMajor;
  uint8_t versionMinor;
};

std::shared_ptr<os::driver::Device> MakeFilterDevice(const DriverTraits& traits);

// Whether the machine-state root lists the driver as installed.
bool DriverInstalled(const char* name);

// An open of the device, logged: refused (a Windows error) when the driver
// is no longer installed or an open fault says so, else 0.
uint32_t AdmitOpen(const char* name, uint32_t id, uint32_t access);

// How a control request ends: its Windows error and the bytes it returns.
struct Outcome {
  uint32_t error;
  uint32_t bytes;
};

// The request's input as a record; bytes it does not give are 0.
template <class T>
T InputAs(const os::driver::Request& r) {
  T value{};
  std::memcpy(&value, r.Input(), std::min<size_t>(sizeof value, r.InputSize()));
  return value;
}

// Registers the driver's device (from its library's entry point).
void RegisterFilterDriver(const DriverTraits& traits);

}  // namespace drivers
