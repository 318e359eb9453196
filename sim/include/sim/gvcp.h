// GVCP wire records (GigE Vision control protocol, UDP port 3956), as the
// simulated device reads and writes them. All fields big-endian. These are
// the simulator's own definitions, written apart from the library's
// (gev/src/wire/gvcp.h) on purpose: a camera that shared them could not
// catch a layout fault in them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/wire.h"

namespace sim::gvcp {

using wire::Be16;
using wire::Be32;
using wire::Le32;

constexpr uint16_t kPort = 3956;
constexpr uint8_t kKey = 0x42;
// The standard's largest GVCP datagram is 576 bytes with IP and UDP headers.
constexpr size_t kMaxPayload = 540;
constexpr uint32_t kMaxReadRegCount = kMaxPayload / 4;   // 135
constexpr uint32_t kMaxWriteRegCount = kMaxPayload / 8;  // 67
constexpr uint32_t kMaxMemBytes = kMaxPayload - 4;       // 536

// Command flags (byte 1 of the command header).
constexpr uint8_t kFlagAckRequired = 0x01;
constexpr uint8_t kFlagBroadcastAck = 0x10;  // DISCOVERY: answer by broadcast
constexpr uint8_t kFlagExtendedIds = 0x10;   // PACKETRESEND, EVENT, EVENTDATA
constexpr uint8_t kFlagActionTime = 0x80;    // ACTION carries an action time

enum Command : uint16_t {
  kDiscoveryCmd = 0x0002,
  kDiscoveryAck = 0x0003,
  kForceIpCmd = 0x0004,
  kForceIpAck = 0x0005,
  kPacketResendCmd = 0x0040,
  kReadRegCmd = 0x0080,
  kReadRegAck = 0x0081,
  kWriteRegCmd = 0x0082,
  kWriteRegAck = 0x0083,
  kReadMemCmd = 0x0084,
  kReadMemAck = 0x0085,
  kWriteMemCmd = 0x0086,
  kWriteMemAck = 0x0087,
  kPendingAck = 0x0089,
  kEventCmd = 0x00C0,
  kEventAck = 0x00C1,
  kEventDataCmd = 0x00C2,
  kEventDataAck = 0x00C3,
  kActionCmd = 0x0100,
  kActionAck = 0x0101,
};

enum Status : uint16_t {
  kSuccess = 0x0000,
  kNotImplemented = 0x8001,
  kInvalidParameter = 0x8002,
  kInvalidAddress = 0x8003,
  kWriteProtect = 0x8004,
  kBadAlignment = 0x8005,
  kAccessDenied = 0x8006,
  kBusy = 0x8007,
  kPacketUnavailable = 0x800C,
  kInvalidHeader = 0x800E,
  kActionLate = 0x8016,
  kError = 0x8FFF,
};

struct CommandHeader {
  uint8_t key;
  uint8_t flags;
  Be16 command;
  Be16 length;
  Be16 reqId;
};
static_assert(sizeof(CommandHeader) == 8);

struct AckHeader {
  Be16 status;
  Be16 answer;
  Be16 length;
  Be16 ackId;
};
static_assert(sizeof(AckHeader) == 8);

// DISCOVERY_ACK: header and the 248-byte payload. The maker's cameras report
// their camera type at offset 48 and their serial number at offset 72 (both
// reserved in the standard, native little-endian words).
struct DiscoveryAck {
  AckHeader header;
  Be16 versionMajor;
  Be16 versionMinor;
  Be32 deviceMode;
  uint8_t reserved16[2];
  Be16 macHigh;
  Be32 macLow;
  Be32 ipConfigOptions;
  Be32 ipConfigCurrent;
  uint8_t reserved32[12];
  Be32 currentIp;
  Le32 cameraType;
  uint8_t reserved52[8];
  Be32 subnetMask;
  uint8_t reserved64[8];
  Le32 serialNumber32;
  Be32 gateway;
  char manufacturer[32];
  char model[32];
  char deviceVersion[32];
  char manufacturerInfo[48];
  char serialNumber[16];
  char userName[16];
};
static_assert(sizeof(DiscoveryAck) == 256);
static_assert(offsetof(DiscoveryAck, macHigh) == 18 && offsetof(DiscoveryAck, macLow) == 20);
static_assert(offsetof(DiscoveryAck, currentIp) == 44 && offsetof(DiscoveryAck, cameraType) == 48);
static_assert(offsetof(DiscoveryAck, subnetMask) == 60 && offsetof(DiscoveryAck, serialNumber32) == 72);
static_assert(offsetof(DiscoveryAck, gateway) == 76 && offsetof(DiscoveryAck, manufacturer) == 80);
static_assert(offsetof(DiscoveryAck, model) == 112 && offsetof(DiscoveryAck, deviceVersion) == 144);
static_assert(offsetof(DiscoveryAck, manufacturerInfo) == 176);
static_assert(offsetof(DiscoveryAck, serialNumber) == 224 && offsetof(DiscoveryAck, userName) == 240);

struct ForceIpPayload {
  uint8_t reserved0[2];
  Be16 macHigh;
  Be32 macLow;
  uint8_t reserved8[12];
  Be32 ip;
  uint8_t reserved24[12];
  Be32 mask;
  uint8_t reserved40[12];
  Be32 gateway;
};
static_assert(sizeof(ForceIpPayload) == 56);
static_assert(offsetof(ForceIpPayload, ip) == 20 && offsetof(ForceIpPayload, gateway) == 52);

struct ReadMemPayload {
  Be32 address;
  Be16 reserved;
  Be16 count;
};
static_assert(sizeof(ReadMemPayload) == 8);

// Acknowledge payload of WRITEREG and WRITEMEM.
struct WriteAckPayload {
  Be16 reserved;
  Be16 index;
};
static_assert(sizeof(WriteAckPayload) == 4);

struct PendingAckPayload {
  Be16 reserved;
  Be16 timeToCompletionMs;
};
static_assert(sizeof(PendingAckPayload) == 4);

struct PacketResendPayload {
  Be16 streamChannel;
  Be16 blockId;  // 16-bit ids; 0 with extended ids
  Be32 firstPacketId;
  Be32 lastPacketId;
};
static_assert(sizeof(PacketResendPayload) == 12);
struct PacketResendExtension {  // follows with extended ids
  Be32 blockIdHigh;
  Be32 blockIdLow;
};
static_assert(sizeof(PacketResendExtension) == 8);

struct ActionPayload {
  Be32 deviceKey;
  Be32 groupKey;
  Be32 groupMask;
};
static_assert(sizeof(ActionPayload) == 12);
struct ActionTime {  // follows when kFlagActionTime is set
  Be32 high;
  Be32 low;
};
static_assert(sizeof(ActionTime) == 8);

// One event of an EVENT or EVENTDATA command.
struct EventStandard {
  Be16 reserved;
  Be16 eventId;
  Be16 streamChannel;
  Be16 blockId;
  Be32 timestampHigh;
  Be32 timestampLow;
};
static_assert(sizeof(EventStandard) == 16);
struct EventExtended {
  Be16 reserved;
  Be16 eventId;
  Be16 streamChannel;
  Be16 reserved2;
  Be32 blockIdHigh;
  Be32 blockIdLow;
  Be32 timestampHigh;
  Be32 timestampLow;
};
static_assert(sizeof(EventExtended) == 24);

}  // namespace sim::gvcp
