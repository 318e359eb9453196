// The description profile of a simulated camera: what it tells the camera
// SDK about itself through its telegrams (GET_CAMERA_DESCRIPTION, the blocks
// of GET_CAMERA_DESCRIPTION_EX, its hardware I/O signals, its boards and
// firmware devices). A block or feature
// the profile does not announce is answered with the camera error
// "Command/data not supported by this hardware." (0x80001020).
//
// A plain record (no pointers, fixed arrays), so that a test can hand it to a
// camera in another module through shared memory.
#pragma once

#include <cstdint>
#include <string>

#include "sim/bootstrap.h"
#include "sim/lens_adapter.h"

namespace sim {

constexpr uint32_t kMaxProfileSignals = 20;
constexpr uint32_t kMaxProfileBoards = 10;
constexpr uint32_t kMaxProfileDevices = 20;

// dwGeneralCapsDESC1 bits that the profile's answers follow.
constexpr uint32_t kCapsDescription3 = 0x10000000;
constexpr uint32_t kCapsIntensified = 0x20000000;
constexpr uint32_t kCapsHwIoSignals = 0x40000000;
constexpr uint32_t kCapsDescription2 = 0x80000000;

// One hardware I/O signal as GET_HW_IO_SIGNAL_DESCRIPTION answers it.
struct SignalProfile {
  char names[4][24] = {};  // the names of its four selects, zero-padded
  uint16_t definitions = 0;
  uint16_t types = 0;
  uint16_t polarity = 0;
  uint16_t filter = 0;
};

// One board as GET_HARDWARE_VERSIONS answers it.
struct BoardProfile {
  char name[16] = {};
  uint16_t batch = 0;
  uint16_t revision = 0;
  uint16_t variant = 0;
};

// One firmware device as GET_FIRMWARE_VERSIONS(_EXT) answers it.
struct DeviceProfile {
  char name[16] = {};
  uint8_t minor = 0;
  uint8_t major = 0;
  uint16_t variant = 0;
};

// One record of GET_LOOKUPTABLE_INFO.
struct LookupTableProfile {
  char description[20] = {};  // zero-terminated unless all 20 are used
  uint16_t identifier = 0;
  uint8_t inputWidth = 0;
  uint8_t outputWidth = 0;
  uint16_t format = 0;
};

constexpr uint32_t kNeverMs = 0xFFFFFFFF;

struct DescriptionProfile {
  uint16_t cameraSubType = 0;  // of GET_CAMERA_TYPE (the type is CameraConfig::cameraType)

  // GET_CAMERA_DESCRIPTION, in the order of its answer (opaque words 0).
  uint16_t sensorType = 0x5000;
  uint16_t sensorSubType = 0;
  uint16_t maxHorzResStd = 0;  // 0: the sensor's widthMax
  uint16_t maxVertResStd = 0;  // 0: the sensor's heightMax
  uint16_t maxHorzResExt = 0;
  uint16_t maxVertResExt = 0;
  uint16_t dynRes = 16;
  uint16_t maxBinHorz = 1;
  uint16_t binHorzStepping = 0;
  uint16_t maxBinVert = 1;
  uint16_t binVertStepping = 0;
  uint16_t roiHorzStep = 4;  // the width feature's increment
  uint16_t roiVertStep = 1;
  uint16_t numAdcs = 1;
  uint32_t pixelRate[4] = {100000000, 0, 0, 0};
  uint16_t convFact[4] = {100, 0, 0, 0};
  uint16_t ir = 0;  // not 0: the IR sensitivity switch is there
  uint32_t minDelayNs = 0;
  uint32_t maxDelayMs = 1000;
  uint32_t minDelayStepNs = 100;
  uint32_t minExposureNs = reg::kExposureMin * 1000;  // the exposure feature counts microseconds
  uint32_t maxExposureMs = reg::kExposureMax / 1000;
  uint32_t minExposureStepNs = 100;
  uint32_t minDelayIrNs = 0;
  uint32_t maxDelayIrMs = 0;
  uint32_t minExposureIrNs = 0;
  uint32_t maxExposureIrMs = 0;
  uint16_t doubleImage = 0;
  int16_t minCoolSet = 0;
  int16_t maxCoolSet = 0;
  int16_t defaultCoolSet = 0;
  uint16_t powerDownMode = 0;
  uint16_t offsetRegulation = 0;
  uint32_t generalCaps1 = 0x00004000;  // metadata mode present
  uint32_t extCaps = 0;

  // GET_COOLING_SETPOINTS (generalCaps1 bit 25): the camera's count (which
  // may exceed the ten setpoints a block carries) and the setpoints.
  uint16_t coolingSetpointCount = 0;
  int16_t coolingSetpoints[10] = {};
  // GET_LOOKUPTABLE_INFO: the camera's count (which may exceed the ten
  // records an answer carries) and the records.
  uint16_t lookupTableCount = 0;
  LookupTableProfile lookupTables[10] = {};

  // GET_CAMERA_RAM_SIZE: the camera RAM in pages and the page size.
  uint32_t ramSize = 0x00100000;
  uint16_t pageSize = 4096;
  // The images a recording left in each of the four RAM segments at power-up
  // (of the power-up image size).
  uint32_t recordedImages[4] = {};

  // GET_CAMERA_DESCRIPTION_EX, the answer bytes from offset 4 of each block,
  // answered when generalCaps1 announces it.
  uint8_t description2[64] = {};   // type 1 (kCapsDescription2)
  uint8_t intensified[66] = {};    // type 2 (kCapsIntensified)
  uint8_t description3[190] = {};  // type 3 (kCapsDescription3)

  // The hardware I/O signals (kCapsHwIoSignals).
  uint16_t signalCount = 0;
  SignalProfile signals[kMaxProfileSignals] = {};

  // GET_HARDWARE_VERSIONS: the boards, ten per answer.
  uint16_t boardCount = 2;
  BoardProfile boards[kMaxProfileBoards] = {{"Main board", 3, 12, 1}, {"Sensor board", 2, 5, 0}};
  // The firmware devices, ten per block: GET_FIRMWARE_VERSIONS answers block
  // 0, GET_FIRMWARE_VERSIONS_EXT the block its request names (the camera
  // error "not supported" without firmwareVersionsExt). Every answer carries
  // deviceCount.
  uint16_t deviceCount = 3;
  DeviceProfile devices[kMaxProfileDevices] = {
      {"Main FPGA", 2, 4, 0}, {"Microcontroller", 3, 1, 0}, {"Sensor FPGA", 1, 0, 2}};
  bool firmwareVersionsExt = true;

  // GET_RECORDING_STATE reports a set state this many milliseconds late
  // (kNeverMs: never); GET_COC_RUNTIME answers cocRuntimeMs (0: a frame
  // period, or the exposure).
  uint32_t recordingStateLagMs = 0;
  uint32_t cocRuntimeMs = 0;
  uint16_t recordingStateAtPowerUp = 0;  // 1: a camera that records from power-up

  // The user-interface port and the lens adapter behind it (kCapsUserInterface).
  LensAdapterScript adapter;
};

// The profiles by name (camsim --profile): "plain" (the defaults: no further
// blocks, no signals, two boards and three firmware devices), "full"
// (descriptions 2 and 3, the intensified block, four signals and the
// user-interface port with its lens adapter), "many-devices" (plain with 14
// firmware devices) and "no-firmware-ext" (many-devices without
// GET_FIRMWARE_VERSIONS_EXT). False for another name.
bool NamedProfile(const std::string& name, DescriptionProfile* profile);

}  // namespace sim
