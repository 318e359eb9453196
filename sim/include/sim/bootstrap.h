// Addresses and bits of the simulated camera's register map: the GigE Vision
// bootstrap registers and the camera's own feature registers behind its
// GenICam description.
#pragma once

#include <cstdint>

namespace sim::reg {

// Bootstrap registers.
constexpr uint32_t kVersion = 0x0000;
constexpr uint32_t kDeviceMode = 0x0004;
constexpr uint32_t kMacHigh = 0x0008;
constexpr uint32_t kMacLow = 0x000C;
constexpr uint32_t kIpConfigOptions = 0x0010;
constexpr uint32_t kIpConfigCurrent = 0x0014;
constexpr uint32_t kCurrentIp = 0x0024;
constexpr uint32_t kCurrentMask = 0x0034;
constexpr uint32_t kCurrentGateway = 0x0044;
constexpr uint32_t kManufacturerName = 0x0048;  // 32 bytes
constexpr uint32_t kModelName = 0x0068;         // 32 bytes
constexpr uint32_t kDeviceVersion = 0x0088;     // 32 bytes
constexpr uint32_t kManufacturerInfo = 0x00A8;  // 48 bytes
constexpr uint32_t kSerialNumber = 0x00D8;      // 16 bytes
constexpr uint32_t kUserName = 0x00E8;          // 16 bytes
constexpr uint32_t kFirstUrl = 0x0200;          // 512 bytes
constexpr uint32_t kSecondUrl = 0x0400;         // 512 bytes
constexpr uint32_t kNetworkInterfaces = 0x0600;
constexpr uint32_t kPersistentIp = 0x064C;
constexpr uint32_t kPersistentMask = 0x065C;
constexpr uint32_t kPersistentGateway = 0x066C;
constexpr uint32_t kLinkSpeed = 0x0670;
constexpr uint32_t kMessageChannels = 0x0900;
constexpr uint32_t kStreamChannels = 0x0904;
constexpr uint32_t kActionSignals = 0x0908;
constexpr uint32_t kActionDeviceKey = 0x090C;
constexpr uint32_t kGvcpCapability = 0x0934;
constexpr uint32_t kHeartbeatTimeout = 0x0938;
constexpr uint32_t kTickFrequencyHigh = 0x093C;
constexpr uint32_t kTickFrequencyLow = 0x0940;
constexpr uint32_t kTimestampControl = 0x0944;
constexpr uint32_t kTimestampHigh = 0x0948;
constexpr uint32_t kTimestampLow = 0x094C;
constexpr uint32_t kGvcpConfiguration = 0x0954;
constexpr uint32_t kPendingTimeout = 0x0958;
constexpr uint32_t kCcp = 0x0A00;
constexpr uint32_t kPrimaryPort = 0x0A04;
constexpr uint32_t kPrimaryAddress = 0x0A14;
constexpr uint32_t kMcp = 0x0B00;
constexpr uint32_t kMcda = 0x0B10;
constexpr uint32_t kMctt = 0x0B14;
constexpr uint32_t kMcrc = 0x0B18;
constexpr uint32_t kMcsp = 0x0B1C;
constexpr uint32_t kScp0 = 0x0D00;
constexpr uint32_t kScps0 = 0x0D04;
constexpr uint32_t kScpd0 = 0x0D08;
constexpr uint32_t kScda0 = 0x0D18;
constexpr uint32_t kScsp0 = 0x0D1C;
constexpr uint32_t kActionGroupKey0 = 0x9800;   // + 16 x group
constexpr uint32_t kActionGroupMask0 = 0x9804;  // + 16 x group
// The maker's GigE configuration block (8 bytes; byte 7: 6 DHCP on, 7 off).
constexpr uint32_t kGigeConfigBlock = 0xFBFF0000;

// Network interface configuration bits (0x0010 and 0x0014).
constexpr uint32_t kIpConfigPersistent = 0x1;
constexpr uint32_t kIpConfigDhcp = 0x2;
constexpr uint32_t kIpConfigLla = 0x4;

// GVCP capability bits (0x0934).
constexpr uint32_t kCapConcatenation = 0x00000001;
constexpr uint32_t kCapWriteMem = 0x00000002;
constexpr uint32_t kCapPacketResend = 0x00000004;
constexpr uint32_t kCapEvent = 0x00000008;
constexpr uint32_t kCapEventData = 0x00000010;
constexpr uint32_t kCapPendingAck = 0x00000020;
constexpr uint32_t kCapAction = 0x00000040;
constexpr uint32_t kCapScheduledAction = 0x00020000;
constexpr uint32_t kCapTestData = 0x02000000;  // LFSR test packet
constexpr uint32_t kCapCcpApplication = 0x08000000;
constexpr uint32_t kCapLinkSpeed = 0x10000000;
constexpr uint32_t kCapHeartbeatDisable = 0x20000000;
constexpr uint32_t kCapSerialNumber = 0x40000000;
constexpr uint32_t kCapUserName = 0x80000000;

// GVCP configuration bits (0x0954).
constexpr uint32_t kConfigHeartbeatDisable = 0x1;
constexpr uint32_t kConfigPendingAck = 0x4;

// CCP bits.
constexpr uint32_t kCcpExclusive = 0x1;
constexpr uint32_t kCcpControl = 0x2;

// SCPS0 bits.
constexpr uint32_t kScpsFireTestPacket = 0x80000000;
constexpr uint32_t kScpsDoNotFragment = 0x40000000;
constexpr uint32_t kScpsPacketSizeMask = 0x0000FFFF;

// Timestamp control bits.
constexpr uint32_t kTimestampReset = 0x1;
constexpr uint32_t kTimestampLatch = 0x2;

// Feature registers of the camera (behind its GenICam description).
constexpr uint32_t kFeatureBase = 0x00100000;
constexpr uint32_t kWidth = kFeatureBase + 0x00;
constexpr uint32_t kHeight = kFeatureBase + 0x04;
constexpr uint32_t kPixelFormat = kFeatureBase + 0x08;
constexpr uint32_t kPayloadSize = kFeatureBase + 0x0C;
constexpr uint32_t kOffsetX = kFeatureBase + 0x10;
constexpr uint32_t kOffsetY = kFeatureBase + 0x14;
constexpr uint32_t kWidthMax = kFeatureBase + 0x18;
constexpr uint32_t kHeightMax = kFeatureBase + 0x1C;
constexpr uint32_t kAcquisitionMode = kFeatureBase + 0x20;  // 0 continuous, 1 single, 2 multi
constexpr uint32_t kAcquisitionFrameCount = kFeatureBase + 0x24;
constexpr uint32_t kAcquisitionStart = kFeatureBase + 0x28;
constexpr uint32_t kAcquisitionStop = kFeatureBase + 0x2C;
constexpr uint32_t kTLParamsLocked = kFeatureBase + 0x30;
constexpr uint32_t kAutoGainControl = kFeatureBase + 0x34;
constexpr uint32_t kGlobalGain = kFeatureBase + 0x38;
constexpr uint32_t kAutoExposureControl = kFeatureBase + 0x3C;
constexpr uint32_t kExposureTime = kFeatureBase + 0x40;
constexpr uint32_t kLutIndex = kFeatureBase + 0x44;
constexpr uint32_t kLutEntry = kFeatureBase + 0x48;
constexpr uint32_t kClSerialBaudrate = kFeatureBase + 0x4C;
constexpr uint32_t kClSerialStatus = kFeatureBase + 0x50;
constexpr uint32_t kClSerialSend = kFeatureBase + 0x54;
constexpr uint32_t kClSerialReceive = kFeatureBase + 0x58;
constexpr uint32_t kAcquisitionFrameRate = kFeatureBase + 0x5C;  // IEEE single
constexpr uint32_t kFeatureEnd = kFeatureBase + 0x60;
// Scratch registers for the coverage description (plain read/write memory).
constexpr uint32_t kScratchBase = 0x00110000;
constexpr uint32_t kScratchSize = 0x1000;
// Where the GenICam description lies in camera memory.
constexpr uint32_t kDescriptionBase = 0x00200000;

// Limits of the simulated sensor's features.
constexpr uint32_t kGainMax = 48;
constexpr uint32_t kExposureMin = 10;
constexpr uint32_t kExposureMax = 1000000;
constexpr uint32_t kLutSize = 4096;
constexpr uint32_t kLutEntriesPerValue = 4;  // "LUTIndex" increment
// StatusCLSerial: bits 24-31 bytes waiting, bits 16-23 bytes free to send,
// bit 3 transmit buffer full, bit 0 port ready.
constexpr uint32_t kClStatusTxFull = 0x8;
constexpr uint32_t kClStatusReady = 0x1;
constexpr uint32_t kClBufferSize = 255;

// Pixel formats the camera offers.
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono12 = 0x01100005;
constexpr uint32_t kMono16 = 0x01100007;

}  // namespace sim::reg
