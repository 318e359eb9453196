// The Gen1 stand-in's device "OLKGigEDrv" (drivers/standin.h).
#pragma once

namespace drivers::gen1 {

constexpr char kDeviceName[] = "OLKGigEDrv";

// Registers the device with os (from the library's entry point).
void RegisterDevice();

}  // namespace drivers::gen1
