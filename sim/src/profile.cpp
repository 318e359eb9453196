// The named description profiles.
#include "sim/profile.h"

#include <cstdio>
#include <cstring>

#include "sim/wire.h"

namespace sim {

namespace {

void SetSignal(SignalProfile* s, const char* const (&names)[4], uint16_t definitions) {
  for (size_t i = 0; i < 4; ++i) std::strncpy(s->names[i], names[i], sizeof s->names[i] - 1);
  s->definitions = definitions;
  s->types = 0x0001;
  s->polarity = 0x0003;
  s->filter = 0x0001;
}

// Descriptions 2 and 3, the intensified block, four signals and the
// user-interface port.
DescriptionProfile Full() {
  DescriptionProfile p;
  p.generalCaps1 |= kCapsDescription2 | kCapsIntensified | kCapsDescription3 | kCapsHwIoSignals | kCapsUserInterface;
  // Description 2 (answer offset 4 at [0]): modulation limits and caps.
  wire::PutLe32(&p.description2[40 - 4], 0);     // dwMinDelayModDESC
  wire::PutLe32(&p.description2[44 - 4], 100);   // dwMaxDelayModDESC
  wire::PutLe32(&p.description2[52 - 4], 1000);  // dwMinExposureModDESC
  wire::PutLe32(&p.description2[56 - 4], 100);   // dwMaxExposureModDESC
  wire::PutLe32(&p.description2[64 - 4], 1);     // dwModulationCapsDESC: modulation mode present
  // Intensified (answer offset 4 is the block's offset 2).
  wire::PutLe16(&p.intensified[6 - 2], 500);    // wMinVoltageDESC
  wire::PutLe16(&p.intensified[8 - 2], 1000);   // wMaxVoltageDESC
  wire::PutLe16(&p.intensified[12 - 2], 600);   // wMinVoltage2DESC
  wire::PutLe32(&p.intensified[16 - 2], 10);    // dwMinDecayDESC
  wire::PutLe32(&p.intensified[20 - 2], 1000);  // dwMaxDecayDESC
  wire::PutLe32(&p.intensified[24 - 2], 3);     // dwGatingModesDESC: modes 1 and 2
  // Description 3 (answer offsets): minimum ROI at 20 and 22, dark offset at 32.
  wire::PutLe16(&p.description3[20 - 4], 64);
  wire::PutLe16(&p.description3[22 - 4], 16);
  wire::PutLe16(&p.description3[32 - 4], 100);
  p.signalCount = 4;
  SetSignal(&p.signals[0], {"Acquire Enable", "External Trigger", "", ""}, 0x0000);
  SetSignal(&p.signals[1], {"Exposure Trigger", "", "", ""}, 0x0000);
  SetSignal(&p.signals[2], {"Status Busy", "Status Line", "Status Exposure", ""}, 0x0020);
  SetSignal(&p.signals[3], {"Status Expos", "", "", ""}, 0x0000);
  return p;
}

// Fourteen firmware devices: blocks 0 and 1.
DescriptionProfile ManyDevices() {
  DescriptionProfile p;
  p.deviceCount = 14;
  for (uint16_t i = 0; i < p.deviceCount; ++i) {
    DeviceProfile& d = p.devices[i];
    std::snprintf(d.name, sizeof d.name, "Device %u", static_cast<unsigned>(i));
    d.major = static_cast<uint8_t>(i / 4 + 1);
    d.minor = static_cast<uint8_t>(i);
    d.variant = static_cast<uint16_t>(0x100 + i);
  }
  return p;
}

}  // namespace

bool NamedProfile(const std::string& name, DescriptionProfile* profile) {
  if (name == "plain") {
    *profile = DescriptionProfile{};
    return true;
  }
  if (name == "full") {
    *profile = Full();
    return true;
  }
  if (name == "many-devices" || name == "no-firmware-ext") {
    *profile = ManyDevices();
    profile->firmwareVersionsExt = name == "many-devices";
    return true;
  }
  return false;
}

}  // namespace sim
