// GVCP (GigE Vision control protocol) wire records and the building and
// parsing of the control-channel commands, PACKETRESEND included. No sockets
// here: the exchange is control_channel.h. Every multi-byte field of a wire
// record is big-endian (os/wire.h); the builders take host-order numbers, and
// a record's fields read as host-order numbers with get().
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/wire.h"

namespace gev::gvcp {

using os::wire::Be16;
using os::wire::Be32;

constexpr uint16_t kPort = 3956;
constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagAckRequired = 0x01;
constexpr uint8_t kFlagScheduledAction = 0x80;
constexpr uint8_t kFlagBroadcastAck = 0x10;  // DISCOVERY: answer by broadcast
constexpr uint8_t kFlagExtendedIds = 0x10;   // PACKETRESEND, EVENT, EVENTDATA: 64-bit block ids

enum Command : uint16_t {
  kDiscovery = 0x0002,
  kForceIp = 0x0004,
  kPacketResend = 0x0040,
  kReadReg = 0x0080,
  kWriteReg = 0x0082,
  kReadMem = 0x0084,
  kWriteMem = 0x0086,
  kEvent = 0x00C0,
  kEventData = 0x00C2,
  kAction = 0x0100,
};
// The acknowledge of a command carries the command code plus one.
constexpr uint16_t AnswerOf(uint16_t command) { return static_cast<uint16_t>(command + 1); }

// Limits of one request, as the library keeps them.
constexpr uint8_t kMaxRegisters = 135;
constexpr uint32_t kMaxReadMemory = 536;   // 548-byte acknowledge
constexpr uint32_t kMaxWriteMemory = 540;

// Bootstrap registers used by the library.
enum Register : uint32_t {
  kRegVersion = 0x0000,
  kRegMacHigh = 0x0008,
  kRegMacLow = 0x000C,
  kRegInterfaceConfig = 0x0014,
  kRegSubnetMask = 0x0034,
  kRegGateway = 0x0044,
  kRegFirstUrl = 0x0200,
  kRegSecondUrl = 0x0400,
  kRegPersistentIp = 0x064C,
  kRegPersistentMask = 0x065C,
  kRegPersistentGateway = 0x066C,
  kRegMessageChannels = 0x0900,
  kRegStreamChannels = 0x0904,
  kRegGvcpCapability = 0x0934,
  kRegHeartbeatTimeout = 0x0938,
  kRegTickFrequencyHigh = 0x093C,
  kRegTickFrequencyLow = 0x0940,
  kRegCcp = 0x0A00,
  kRegMcp = 0x0B00,
  kRegMcda = 0x0B10,
  kRegMcsp = 0x0B1C,
  kRegScp0 = 0x0D00,
  kRegScps0 = 0x0D04,
  kRegScpd0 = 0x0D08,
  kRegScda0 = 0x0D18,
};
// GVCP capability bits (register 0x0934).
constexpr uint32_t kCapWriteMem = 0x00000002;
constexpr uint32_t kCapPacketResend = 0x00000004;
constexpr uint32_t kCapEvent = 0x00000008;
constexpr uint32_t kCapEventData = 0x00000010;
constexpr uint32_t kCapAction = 0x00000040;
constexpr uint32_t kCapScheduledAction = 0x00020000;

struct CommandHeader {
  uint8_t key;
  uint8_t flags;
  Be16 command;
  Be16 length;  // payload bytes
  Be16 requestId;
};
static_assert(sizeof(CommandHeader) == 8);
static_assert(offsetof(CommandHeader, command) == 2);
static_assert(offsetof(CommandHeader, length) == 4);
static_assert(offsetof(CommandHeader, requestId) == 6);

struct AckHeader {
  Be16 status;  // 0 = success, else a GigE Vision status code
  Be16 answer;  // command + 1
  Be16 length;  // payload bytes
  Be16 ackId;   // request id of the command answered
};
static_assert(sizeof(AckHeader) == 8);
static_assert(offsetof(AckHeader, answer) == 2);
static_assert(offsetof(AckHeader, length) == 4);
static_assert(offsetof(AckHeader, ackId) == 6);

struct WriteRegPair {
  Be32 address;
  Be32 value;
};
static_assert(sizeof(WriteRegPair) == 8);
static_assert(offsetof(WriteRegPair, value) == 4);

struct ReadMemPayload {
  Be32 address;  // multiple of 4
  Be16 reserved;
  Be16 count;    // multiple of 4
};
static_assert(sizeof(ReadMemPayload) == 8);
static_assert(offsetof(ReadMemPayload, count) == 6);

// WRITEMEM and the READMEM acknowledge: the address, then the data.
struct MemoryPayload {
  Be32 address;  // multiple of 4
};
static_assert(sizeof(MemoryPayload) == 4);

struct ActionPayload {
  Be32 deviceKey;
  Be32 groupKey;
  Be32 groupMask;
  Be32 actionTimeHigh;  // present only with kFlagScheduledAction
  Be32 actionTimeLow;
};
static_assert(sizeof(ActionPayload) == 20);
static_assert(offsetof(ActionPayload, groupMask) == 8);
static_assert(offsetof(ActionPayload, actionTimeHigh) == 12);

struct ForceIpPayload {
  uint8_t reserved0[2];
  Be16 macHigh;  // MAC bytes 0-1
  Be32 macLow;   // MAC bytes 2-5
  uint8_t reserved8[12];
  Be32 ip;
  uint8_t reserved24[12];
  Be32 mask;
  uint8_t reserved40[12];
  Be32 gateway;
};
static_assert(sizeof(ForceIpPayload) == 56);
static_assert(offsetof(ForceIpPayload, macHigh) == 2);
static_assert(offsetof(ForceIpPayload, macLow) == 4);
static_assert(offsetof(ForceIpPayload, ip) == 20);
static_assert(offsetof(ForceIpPayload, mask) == 36);
static_assert(offsetof(ForceIpPayload, gateway) == 52);

// PACKETRESEND: the standard form carries a 16-bit block id; with
// kFlagExtendedIds its block id is 0 and the extension follows.
struct PacketResendPayload {
  Be16 streamChannel;
  Be16 blockId;
  Be32 firstPacketId;
  Be32 lastPacketId;
};
static_assert(sizeof(PacketResendPayload) == 12);
static_assert(offsetof(PacketResendPayload, blockId) == 2);
static_assert(offsetof(PacketResendPayload, firstPacketId) == 4);
static_assert(offsetof(PacketResendPayload, lastPacketId) == 8);
struct PacketResendExtension {
  Be32 blockIdHigh;
  Be32 blockIdLow;
};
static_assert(sizeof(PacketResendExtension) == 8);

// The first event of an EVENT or EVENTDATA command, after the header.
struct EventStandardPayload {
  Be16 reserved;
  Be16 eventId;
  Be16 streamChannel;
  Be16 blockId;
  Be32 timestampHigh;
  Be32 timestampLow;
};
static_assert(sizeof(EventStandardPayload) == 16);
static_assert(offsetof(EventStandardPayload, eventId) == 2);
static_assert(offsetof(EventStandardPayload, streamChannel) == 4);
static_assert(offsetof(EventStandardPayload, blockId) == 6);
static_assert(offsetof(EventStandardPayload, timestampHigh) == 8);
struct EventExtendedPayload {
  Be16 reserved;
  Be16 eventId;
  Be16 streamChannel;
  Be16 reserved6;
  Be32 blockIdHigh;
  Be32 blockIdLow;
  Be32 timestampHigh;
  Be32 timestampLow;
};
static_assert(sizeof(EventExtendedPayload) == 24);
static_assert(offsetof(EventExtendedPayload, eventId) == 2);
static_assert(offsetof(EventExtendedPayload, streamChannel) == 4);
static_assert(offsetof(EventExtendedPayload, blockIdHigh) == 8);
static_assert(offsetof(EventExtendedPayload, timestampHigh) == 16);

// A DISCOVERY acknowledge: header and the 248-byte payload.
constexpr size_t kDiscoveryAckSize = 256;
// A READREG acknowledge of one register.
constexpr size_t kReadRegAckSize = 12;

// Largest command built (WRITEREG of kMaxRegisters pairs) and the receive
// buffer for acknowledges (larger than any acknowledge, so that an oversized
// stray datagram is recognised and dropped rather than failing the receive).
constexpr size_t kMaxRequest = sizeof(CommandHeader) + kMaxRegisters * sizeof(WriteRegPair);
constexpr size_t kReceiveBuffer = 1536;

// A command datagram. The request id is filled in when it is sent.
struct Request {
  uint8_t bytes[kMaxRequest];
  size_t size;
  uint16_t command;
};

// Builders. Counts must be within the limits above (checked by the caller);
// a READMEM span and a WRITEMEM count at most kMaxReadMemory/kMaxWriteMemory.
Request BuildReadReg(uint32_t start, uint8_t count);
Request BuildWriteReg(uint32_t start, uint8_t count, const uint32_t* values);
// Bytes a READMEM of count bytes at address asks for: from address rounded
// down to a multiple of 4 to the end of the range rounded up.
uint64_t ReadMemSpan(uint32_t address, uint32_t count);
// Asks for ReadMemSpan(address, count) bytes at address rounded down.
Request BuildReadMem(uint32_t address, uint32_t count);
// address a multiple of 4; data zero-padded to a multiple of 4.
Request BuildWriteMem(uint32_t address, const void* data, uint32_t count);
// actionTimeNs 0 = no action time.
Request BuildAction(uint32_t deviceKey, uint32_t groupKey, uint32_t groupMask, uint64_t actionTimeNs);
void SetRequestId(Request& request, uint16_t id);
// DISCOVERY (flags kFlagAckRequired, plus kFlagBroadcastAck on request).
Request BuildDiscovery(bool broadcastAck);
// FORCEIP to the camera with mac (wire order); addresses in host order.
Request BuildForceIp(bool ackWanted, const uint8_t mac[6], uint32_t ip, uint32_t mask, uint32_t gateway);
// PACKETRESEND of packets first..last of a block of stream channel
// `channel`, no acknowledge asked for: 20 bytes with 16-bit block ids, 28
// with 64-bit ones (extended).
Request BuildPacketResend(bool extended, uint16_t channel, uint64_t blockId, uint32_t first, uint32_t last);

// A message-channel command as received, its first event decoded. False
// when it is no EVENT or EVENTDATA, or its length field does not fit the
// bytes received or the event.
struct Event {
  uint8_t flags;
  uint16_t command;  // kEvent or kEventData
  uint16_t requestId;
  uint16_t eventId;
  uint16_t streamChannel;
  uint64_t blockId;
  uint64_t timestamp;
  const uint8_t* data;  // EVENTDATA only
  uint16_t dataLength;
};
bool ParseEvent(const uint8_t* data, size_t received, Event* event);
// The 8-byte acknowledge of a message-channel command.
constexpr size_t kEventAckSize = sizeof(AckHeader);
void BuildEventAck(const Event& event, uint8_t out[kEventAckSize]);

// Acknowledge header of a received datagram; false when shorter than 8 bytes.
bool ParseAckHeader(const uint8_t* data, size_t size, AckHeader* header);
// Payload bytes of an acknowledge actually present: the smaller of its
// length field and what was received after the header.
size_t AckPayloadSize(const AckHeader& header, size_t received);

// READREG acknowledge: stores up to count values (host order), as many as
// the payload holds in full; returns how many.
size_t ParseReadRegValues(const uint8_t* data, size_t received, uint8_t count, uint32_t* values);
// READMEM acknowledge of BuildReadMem(address, count): copies the count bytes
// that start at address; false (nothing copied) when they did not all arrive.
bool ParseReadMemData(const uint8_t* data, size_t received, uint32_t address, uint32_t count,
                      void* buffer);

}  // namespace gev::gvcp
