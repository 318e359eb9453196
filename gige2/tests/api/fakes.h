// Test doubles of the library's neighbours: OLKTesselLib (its table filled
// with fakes: discovery answers with a configured camera list) and the
// camera session (bookkeeping only, with every call recorded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/camera_list.h"
#include "core/session.h"
#include "core/tessel.h"

namespace gige2test {

struct FakeCamera {
  std::string ip;                                    // dotted camera address
  std::string deviceVersion = gige2::kDeviceVersionUsb3;
  std::string model = "olk.edge";
  std::string info;                                  // manufacturer-specific information
  uint16_t macHigh = 0x0012;
  uint32_t macLow = 0x34560001;
  uint32_t serial = 1000;
  uint32_t type = 0x1340;
  std::string adapterIp = "192.168.1.1";
  uint64_t adapterMac = 0x665544332211ull;
  uint32_t available = 1;
  uint8_t access = 0;
};

// Camera n (1-based) of a standard set: 192.168.1.(19 + n), USB 3.0 kind,
// serial 1000 + n.
FakeCamera StandardCamera(int n);

// Fills a DISCOVERY_OLK block as GEVDiscovery_OLK would.
void WriteDiscoveryBlock(uint8_t* block, const std::vector<FakeCamera>& cameras);

// OLKTesselLib's side of the tests.
struct FakeTessel {
  std::vector<FakeCamera> cameras;    // what discovery finds
  uint32_t discoveryResult = 0;
  int discoveries = 0;
  uint32_t heartbeatRead = 10000;     // GEVGetHeartbeatRate
  uint32_t getHeartbeatResult = 0;
  uint32_t setHeartbeatResult = 0;
  uint32_t setChannelResult = 0;
  std::vector<uint32_t> heartbeatsSet;  // GEVSetHeartbeatRate_OLK
  std::vector<gev::ChannelParameters> channelParameters;
};
FakeTessel& Tessel();
// Puts the fakes into the process's OLKTesselLib table and resets them.
void InstallFakeTessel();

// The camera sessions' side.
struct FakeSessionLog {
  uint32_t createError = 0;         // CreateSession fails with it (nothing taken)
  uint32_t openResult = 0;          // OpenCam's result
  bool openFailsAfterBookkeeping = false;
  int closes = 0;
  std::vector<uint32_t> commandTimeoutsSent;
  uint32_t sendCommandTimeoutResult = 0;
  uint32_t channelTimeout = 0;
  uint32_t streamImageTimeout = 0;
  gige2::TransferParametersGigE stream{4000, 30, 1, gige2::kDefaultPixelFormat, 0, 1460, 0};
  uint32_t missingPackets = 0;
  int updates = 0;                  // UpdateOLKStreamCh
  int transferParameterSets = 0;    // SetStreamTransferParameter
  uint32_t streamResult = 0;        // result of either
  std::vector<bool> syncSwitches;
  uint32_t syncResult = 0;
  uint16_t imageWidth = 0, imageHeight = 0;
  int imageSettingsReads = 0;
  uint32_t imageSettingsResult = 0;
  uint8_t transferModeBlock[32] = {};
  uint32_t transferModeResult = 0;
  uint32_t pending = 0;
  int controlCommands = 0;
};
FakeSessionLog& Sessions();
void ResetFakeSessions();

}  // namespace gige2test
