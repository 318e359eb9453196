// GVCP (GigE Vision control protocol, UDP port 3956) as the small GVCP client
// of VX3_GigE1, linkbench and the installer plug-in speaks it: the commands
// it sends, the acknowledges it reads, and the fields of the 256-byte
// discovery acknowledge (DiscoveryAckRecord) that the system reads or fills.
// Every multi-byte field on the wire is big-endian; the readers and builders
// here take and give host-order numbers unless a name says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "os/net.h"
#include "os/wire.h"

namespace gige1::gvcp {

constexpr uint16_t kPort = 3956;
constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagAckRequired = 0x01;
constexpr uint8_t kFlagBroadcastAck = 0x10;

constexpr uint16_t kDiscoveryCmd = 0x0002;
constexpr uint16_t kDiscoveryAck = 0x0003;
constexpr uint16_t kForceIpCmd = 0x0004;
constexpr uint16_t kPacketResendCmd = 0x0040;
constexpr uint16_t kReadRegCmd = 0x0080;
constexpr uint16_t kReadRegAck = 0x0081;

constexpr size_t kHeaderSize = 8;
// Command header: key, flags, command, payload length, request id.
constexpr size_t kCmdFlags = 1;
constexpr size_t kCmdCommand = 2;
constexpr size_t kCmdLength = 4;
constexpr size_t kCmdRequestId = 6;
// Acknowledge header: status, acknowledge code, payload length, acknowledge id.
constexpr size_t kAckStatus = 0;
constexpr size_t kAckCode = 2;

// DiscoveryAckRecord: the acknowledge as received, header included.
constexpr size_t kDiscoveryAckSize = 256;
constexpr size_t kAckAdapterIndex = 16;  // u16, little-endian: written by the receiver
constexpr size_t kAckMacHigh = 18;       // MAC bytes 0-1
constexpr size_t kAckMacLow = 20;        // MAC bytes 2-5
constexpr size_t kAckSubnetFlag = 32;    // u32, little-endian: linkbench
constexpr size_t kAckAccessWord = 36;    // u32, little-endian: the camera's; linkbench's access flag
constexpr size_t kAckAdapterIp = 40;     // network order: linkbench
constexpr size_t kAckCurrentIp = 44;
constexpr size_t kAckCameraType = 48;    // u32, little-endian: the maker's cameras
constexpr size_t kAckAdapterMask = 56;   // network order: linkbench
constexpr size_t kAckSubnetMask = 60;
constexpr size_t kAckSerialNumber = 72;  // u32, little-endian: the maker's cameras
constexpr size_t kAckManufacturer = 80;
constexpr size_t kAckModel = 112;
constexpr size_t kAckDeviceVersion = 144;
constexpr size_t kAckTextSize = 32;      // manufacturer, model and device version fields

// Byte order of single fields (os::wire, under the names this client reads
// them by).
inline uint16_t Be16(const uint8_t* p) { return os::wire::GetBe16(p); }
inline uint32_t Be32(const uint8_t* p) { return os::wire::GetBe32(p); }
inline uint32_t Le32(const uint8_t* p) { return os::wire::GetLe32(p); }
inline uint16_t Le16(const uint8_t* p) { return os::wire::GetLe16(p); }
using os::wire::PutLe16;
// A field kept in network order, as a net-order number (sockets take it so).
inline uint32_t NetField(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The four octets of a host-order IPv4 address, first octet first, for
// "%d.%d.%d.%d".
struct Octets {
  int a, b, c, d;
};
inline Octets OctetsOf(uint32_t ip) {
  return {static_cast<int>(ip >> 24), static_cast<int>(ip >> 16 & 0xFF), static_cast<int>(ip >> 8 & 0xFF),
          static_cast<int>(ip & 0xFF)};
}

// The camera's MAC: bytes 0-1 in bits 32..47, bytes 2-5 in bits 0..31.
inline uint64_t AckMac(const uint8_t* ack) {
  return static_cast<uint64_t>(Be16(ack + kAckMacHigh)) << 32 | Be32(ack + kAckMacLow);
}
inline uint32_t AckIp(const uint8_t* ack) { return Be32(ack + kAckCurrentIp); }
inline uint32_t AckMask(const uint8_t* ack) { return Be32(ack + kAckSubnetMask); }
inline uint16_t AckAdapterIndex(const uint8_t* ack) { return Le16(ack + kAckAdapterIndex); }

// A command of at most 20 bytes.
struct Command {
  uint8_t bytes[20];
  size_t size;
};
// DISCOVERY_CMD, acknowledge wanted, broadcast acknowledge allowed.
Command BuildDiscovery(uint16_t requestId);
// READREG_CMD of one register.
Command BuildReadReg(uint16_t requestId, uint32_t address);
// PACKETRESEND_CMD (request id 1, no acknowledge); packet ids are 24-bit.
Command BuildPacketResend(uint16_t channel, uint16_t blockId, uint32_t firstPacket,
                          uint32_t lastPacket);

// FORCEIP_CMD (linkbench): the header, then 56 payload bytes that name the
// camera by its MAC and give its new address, mask and gateway.
struct ForceIpRecord {
  uint8_t key;
  uint8_t flags;
  os::wire::Be16 command;
  os::wire::Be16 length;
  os::wire::Be16 requestId;
  uint8_t reserved0[2];
  os::wire::Be16 macHigh;  // MAC bytes 0-1
  os::wire::Be32 macLow;   // MAC bytes 2-5
  uint8_t reserved1[12];
  os::wire::Be32 ip;
  uint8_t reserved2[12];
  os::wire::Be32 mask;
  uint8_t reserved3[12];
  os::wire::Be32 gateway;
};
constexpr size_t kForceIpSize = 64;
static_assert(sizeof(ForceIpRecord) == kForceIpSize);
static_assert(offsetof(ForceIpRecord, requestId) == kCmdRequestId);
static_assert(offsetof(ForceIpRecord, macHigh) == 10 && offsetof(ForceIpRecord, macLow) == 12);
static_assert(offsetof(ForceIpRecord, ip) == 28 && offsetof(ForceIpRecord, mask) == 44);
static_assert(offsetof(ForceIpRecord, gateway) == 60);
struct ForceIpCommand {
  uint8_t bytes[kForceIpSize];
};
// Acknowledge wanted; the MAC parts as the discovery acknowledge carries them
// (Be16 at kAckMacHigh, Be32 at kAckMacLow), the addresses in host order.
ForceIpCommand BuildForceIp(uint16_t requestId, uint16_t macHigh, uint32_t macLow, uint32_t ip, uint32_t mask,
                            uint32_t gateway);

// Whether the datagram is an acknowledge with status 0 and the given code.
bool IsSuccessAck(const uint8_t* data, size_t size, uint16_t code);

}  // namespace gige1::gvcp
