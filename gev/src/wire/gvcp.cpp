// Building and parsing of GVCP control-channel commands.
#include "wire/gvcp.h"

#include <algorithm>
#include <cstring>

namespace gev::gvcp {

namespace {

using os::wire::GetBe32;
using os::wire::Load;
using os::wire::PutBe32;
using os::wire::Store;

// Starts each command of this file: zeroes the whole request, then writes the header. The header's
// length field covers the payload alone, while size adds the header for sending. The request ID
// stays 0 until SetRequestId, and the payload must fit in bytes behind the header.
Request Begin(uint16_t command, uint8_t flags, size_t payload) {
  Request r{};
  r.command = command;
  r.size = sizeof(CommandHeader) + payload;
  CommandHeader h{};
  h.key = kKey;
  h.flags = flags;
  h.command.set(command);
  h.length.set(static_cast<uint16_t>(payload));
  Store(r.bytes, h);
  return r;
}

uint8_t* Payload(Request& r) { return r.bytes + sizeof(CommandHeader); }

}  // namespace

// Asks for count consecutive registers by listing each address: start 0x100 with count 2 sends
// 0x100 and 0x104, 8 payload bytes.
Request BuildReadReg(uint32_t start, uint8_t count) {
  Request r = Begin(kReadReg, kFlagAckRequired, size_t{count} * 4);
  for (uint32_t i = 0; i < count; ++i) PutBe32(Payload(r) + 4 * i, start + 4 * i);
  return r;
}

// Each register goes out as an address and value pair, so values must hold count entries for
// consecutive registers from start.
Request BuildWriteReg(uint32_t start, uint8_t count, const uint32_t* values) {
  Request r = Begin(kWriteReg, kFlagAckRequired, size_t{count} * sizeof(WriteRegPair));
  for (uint32_t i = 0; i < count; ++i) {
    WriteRegPair pair;
    pair.address.set(start + 4 * i);
    pair.value.set(values[i]);
    Store(Payload(r) + sizeof(WriteRegPair) * i, pair);
  }
  return r;
}

// Widens the range to whole 32-bit words: address 0x102 with count 3 asks for 8 bytes from 0x100.
// ParseReadMemData needs the same address and count to pick the wanted bytes out of the answer.
Request BuildReadMem(uint32_t address, uint32_t count) {
  Request r = Begin(kReadMem, kFlagAckRequired, sizeof(ReadMemPayload));
  ReadMemPayload p{};
  p.address.set(address & ~3u);
  p.count.set(static_cast<uint16_t>(ReadMemSpan(address, count)));
  Store(Payload(r), p);
  return r;
}

Request BuildWriteMem(uint32_t address, const void* data, uint32_t count) {
  // Rounds up to a multiple of 4: 5 bytes of data take 8 in the payload, the last three zero.
  const size_t padded = (size_t{count} + 3) & ~size_t{3};
  Request r = Begin(kWriteMem, kFlagAckRequired, sizeof(MemoryPayload) + padded);
  MemoryPayload p;
  p.address.set(address & ~3u);
  Store(Payload(r), p);
  std::memcpy(Payload(r) + sizeof p, data, count);  // the padding stays zero
  return r;
}

// An action time of 0 means act at once: the payload then ends before the time fields and the
// scheduled flag stays clear. Flag and length must agree, as they tell the camera whether a time
// follows.
Request BuildAction(uint32_t deviceKey, uint32_t groupKey, uint32_t groupMask, uint64_t actionTimeNs) {
  const bool scheduled = actionTimeNs != 0;
  const size_t payload = scheduled ? sizeof(ActionPayload) : offsetof(ActionPayload, actionTimeHigh);
  Request r = Begin(kAction, static_cast<uint8_t>(kFlagAckRequired | (scheduled ? kFlagScheduledAction : 0)),
                    payload);
  ActionPayload p{};
  p.deviceKey.set(deviceKey);
  p.groupKey.set(groupKey);
  p.groupMask.set(groupMask);
  p.actionTimeHigh.set(static_cast<uint32_t>(actionTimeNs >> 32));
  p.actionTimeLow.set(static_cast<uint32_t>(actionTimeNs));
  std::memcpy(Payload(r), &p, payload);  // without the action time unless scheduled
  return r;
}

// Patches only the ID in a finished request. The header is copied out and back instead of being
// accessed through a cast pointer, so bytes needs no particular alignment.
void SetRequestId(Request& request, uint16_t id) {
  CommandHeader h = Load<CommandHeader>(request.bytes);
  h.requestId.set(id);
  Store(request.bytes, h);
}

Request BuildDiscovery(bool broadcastAck) {
  Request r = Begin(kDiscovery, static_cast<uint8_t>(kFlagAckRequired | (broadcastAck ? kFlagBroadcastAck : 0)), 0);
  // A fixed ID will do for discovery, but not 0, which GVCP does not allow as a request ID.
  SetRequestId(r, 1);
  return r;
}

Request BuildForceIp(bool ackWanted, const uint8_t mac[6], uint32_t ip, uint32_t mask, uint32_t gateway) {
  Request r = Begin(kForceIp, ackWanted ? kFlagAckRequired : 0, sizeof(ForceIpPayload));
  SetRequestId(r, 1);
  ForceIpPayload p{};
  // The six address bytes are split two and four: 00 11 22 33 44 55 gives 0x0011 and 0x22334455.
  p.macHigh.set(os::wire::GetBe16(mac));
  p.macLow.set(GetBe32(mac + 2));
  p.ip.set(ip);
  p.mask.set(mask);
  p.gateway.set(gateway);
  Store(Payload(r), p);
  return r;
}

// No acknowledge flag is set, since the answer to a resend request is the stream packets
// themselves. With extended IDs the 16-bit block field is 0 and the full ID follows in the
// extension: 0x100000005 goes out as high 1 and low 5.
Request BuildPacketResend(bool extended, uint16_t channel, uint64_t blockId, uint32_t first, uint32_t last) {
  const size_t payload = sizeof(PacketResendPayload) + (extended ? sizeof(PacketResendExtension) : 0);
  Request r = Begin(kPacketResend, extended ? kFlagExtendedIds : 0, payload);
  PacketResendPayload p{};
  p.streamChannel.set(channel);
  p.blockId.set(extended ? 0 : static_cast<uint16_t>(blockId));
  p.firstPacketId.set(first);
  p.lastPacketId.set(last);
  Store(Payload(r), p);
  if (extended) {
    PacketResendExtension x;
    x.blockIdHigh.set(static_cast<uint32_t>(blockId >> 32));
    x.blockIdLow.set(static_cast<uint32_t>(blockId));
    Store(Payload(r) + sizeof p, x);
  }
  return r;
}

// Fills a local Event and copies it out at the end, so a rejected datagram leaves *event
// untouched. For event data the result points into the datagram, which must outlive it.
bool ParseEvent(const uint8_t* data, size_t received, Event* event) {
  if (received < sizeof(CommandHeader)) return false;
  const CommandHeader h = Load<CommandHeader>(data);
  if (h.key != kKey) return false;
  Event e{};
  e.flags = h.flags;
  e.command = h.command.get();
  e.requestId = h.requestId.get();
  const size_t length = h.length.get();
  if (e.command != kEvent && e.command != kEventData) return false;
  // The length field comes from the sender, so it is checked against the bytes received before the
  // payload is read. Bytes beyond the stated length are ignored.
  if (sizeof(CommandHeader) + length > received) return false;
  const uint8_t* p = data + sizeof(CommandHeader);
  size_t eventSize;
  // The flag selects the layout, and each layout checks its own size before loading; the extended
  // one carries a 64-bit block ID.
  if (e.flags & kFlagExtendedIds) {
    eventSize = sizeof(EventExtendedPayload);
    if (length < eventSize) return false;
    const auto x = Load<EventExtendedPayload>(p);
    e.eventId = x.eventId.get();
    e.streamChannel = x.streamChannel.get();
    e.blockId = uint64_t{x.blockIdHigh.get()} << 32 | x.blockIdLow.get();
    e.timestamp = uint64_t{x.timestampHigh.get()} << 32 | x.timestampLow.get();
  } else {
    eventSize = sizeof(EventStandardPayload);
    if (length < eventSize) return false;
    const auto s = Load<EventStandardPayload>(p);
    e.eventId = s.eventId.get();
    e.streamChannel = s.streamChannel.get();
    e.blockId = s.blockId.get();
    e.timestamp = uint64_t{s.timestampHigh.get()} << 32 | s.timestampLow.get();
  }
  // What follows the fixed part is the event's data; a payload 10 bytes longer than eventSize
  // gives dataLength 10. For a plain event such extra bytes are not reported.
  if (e.command == kEventData) {
    e.data = p + eventSize;
    e.dataLength = static_cast<uint16_t>(length - eventSize);
  }
  *event = e;
  return true;
}

// The acknowledge is a bare header with status 0; repeating the event's request ID lets the camera
// match it to its message.
void BuildEventAck(const Event& event, uint8_t out[kEventAckSize]) {
  AckHeader a{};
  a.status.set(0);
  a.answer.set(AnswerOf(event.command));
  a.length.set(0);
  a.ackId.set(event.requestId);
  Store(out, a);
}

bool ParseAckHeader(const uint8_t* data, size_t size, AckHeader* header) {
  if (size < sizeof(AckHeader)) return false;
  *header = Load<AckHeader>(data);
  return true;
}

// Limits the stated length to what really arrived: a length of 12 in a 16-byte datagram gives 8,
// as the header takes the other 8.
size_t AckPayloadSize(const AckHeader& header, size_t received) {
  if (received < sizeof(AckHeader)) return 0;
  return std::min<size_t>(header.length.get(), received - sizeof(AckHeader));
}

// A short answer yields the whole values it holds and leaves the rest of values unchanged, so the
// caller must compare the result with count.
size_t ParseReadRegValues(const uint8_t* data, size_t received, uint8_t count, uint32_t* values) {
  AckHeader h;
  if (!ParseAckHeader(data, received, &h)) return 0;
  const size_t n = std::min<size_t>(count, AckPayloadSize(h, received) / 4);
  for (size_t i = 0; i < n; ++i) values[i] = GetBe32(data + sizeof(AckHeader) + 4 * i);
  return n;
}

// Bytes from the word boundary below address to the one above the end: 0x102 with count 3 gives (2
// + 3 + 3) & ~3 = 8. The sum is 64 bits wide so that a large count cannot wrap.
uint64_t ReadMemSpan(uint32_t address, uint32_t count) {
  return ((address & 3u) + uint64_t{count} + 3) & ~uint64_t{3};
}

bool ParseReadMemData(const uint8_t* data, size_t received, uint32_t address, uint32_t count,
                      void* buffer) {
  AckHeader h;
  if (!ParseAckHeader(data, received, &h)) return false;
  // The request began at the word boundary, so up to 3 bytes before the wanted ones are skipped.
  // Unlike the register values, a short answer is refused whole and buffer stays unchanged.
  const size_t skip = address & 3u;
  if (AckPayloadSize(h, received) < sizeof(MemoryPayload) + skip + count) return false;
  std::memcpy(buffer, data + sizeof(AckHeader) + sizeof(MemoryPayload) + skip, count);
  return true;
}

}  // namespace gev::gvcp
