// Building and parsing of GVCP control-channel commands.
#include "wire/gvcp.h"

#include <algorithm>
#include <cstring>

namespace gev::gvcp {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

namespace {

Request Begin(uint16_t command, uint8_t flags, size_t payload) {
  Request r{};
  r.command = command;
  r.size = sizeof(CommandHeader) + payload;
  uint8_t* h = r.bytes;
  h[offsetof(CommandHeader, key)] = kKey;
  h[offsetof(CommandHeader, flags)] = flags;
  Put16(h + offsetof(CommandHeader, command), command);
  Put16(h + offsetof(CommandHeader, length), static_cast<uint16_t>(payload));
  return r;
}

uint8_t* Payload(Request& r) { return r.bytes + sizeof(CommandHeader); }

}  // namespace

Request BuildReadReg(uint32_t start, uint8_t count) {
  Request r = Begin(kReadReg, kFlagAckRequired, size_t{count} * 4);
  for (uint32_t i = 0; i < count; ++i) Put32(Payload(r) + 4 * i, start + 4 * i);
  return r;
}

Request BuildWriteReg(uint32_t start, uint8_t count, const uint32_t* values) {
  Request r = Begin(kWriteReg, kFlagAckRequired, size_t{count} * sizeof(WriteRegPair));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* pair = Payload(r) + sizeof(WriteRegPair) * i;
    Put32(pair + offsetof(WriteRegPair, address), start + 4 * i);
    Put32(pair + offsetof(WriteRegPair, value), values[i]);
  }
  return r;
}

Request BuildReadMem(uint32_t address, uint32_t count) {
  Request r = Begin(kReadMem, kFlagAckRequired, sizeof(ReadMemPayload));
  uint8_t* p = Payload(r);
  Put32(p + offsetof(ReadMemPayload, address), address & ~3u);
  Put16(p + offsetof(ReadMemPayload, count), static_cast<uint16_t>(ReadMemSpan(address, count)));
  return r;
}

Request BuildWriteMem(uint32_t address, const void* data, uint32_t count) {
  const size_t padded = (size_t{count} + 3) & ~size_t{3};
  Request r = Begin(kWriteMem, kFlagAckRequired, 4 + padded);
  Put32(Payload(r), address & ~3u);
  std::memcpy(Payload(r) + 4, data, count);  // the padding stays zero
  return r;
}

Request BuildAction(uint32_t deviceKey, uint32_t groupKey, uint32_t groupMask, uint64_t actionTimeNs) {
  const bool scheduled = actionTimeNs != 0;
  const size_t payload = scheduled ? sizeof(ActionPayload) : offsetof(ActionPayload, actionTimeHigh);
  Request r = Begin(kAction, static_cast<uint8_t>(kFlagAckRequired | (scheduled ? kFlagScheduledAction : 0)),
                    payload);
  uint8_t* p = Payload(r);
  Put32(p + offsetof(ActionPayload, deviceKey), deviceKey);
  Put32(p + offsetof(ActionPayload, groupKey), groupKey);
  Put32(p + offsetof(ActionPayload, groupMask), groupMask);
  if (scheduled) {
    Put32(p + offsetof(ActionPayload, actionTimeHigh), static_cast<uint32_t>(actionTimeNs >> 32));
    Put32(p + offsetof(ActionPayload, actionTimeLow), static_cast<uint32_t>(actionTimeNs));
  }
  return r;
}

void SetRequestId(Request& request, uint16_t id) {
  Put16(request.bytes + offsetof(CommandHeader, requestId), id);
}

Request BuildDiscovery(bool broadcastAck) {
  Request r = Begin(kDiscovery, static_cast<uint8_t>(kFlagAckRequired | (broadcastAck ? kFlagBroadcastAck : 0)), 0);
  SetRequestId(r, 1);
  return r;
}

Request BuildForceIp(bool ackWanted, const uint8_t mac[6], uint32_t ip, uint32_t mask, uint32_t gateway) {
  Request r = Begin(kForceIp, ackWanted ? kFlagAckRequired : 0, sizeof(ForceIpPayload));
  SetRequestId(r, 1);
  uint8_t* p = Payload(r);
  std::memcpy(p + offsetof(ForceIpPayload, macHigh), mac, 6);  // the MAC fields follow each other
  Put32(p + offsetof(ForceIpPayload, ip), ip);
  Put32(p + offsetof(ForceIpPayload, mask), mask);
  Put32(p + offsetof(ForceIpPayload, gateway), gateway);
  return r;
}

bool ParseEvent(const uint8_t* data, size_t received, Event* event) {
  if (received < sizeof(CommandHeader) || data[offsetof(CommandHeader, key)] != kKey) return false;
  Event e{};
  e.flags = data[offsetof(CommandHeader, flags)];
  e.command = Get16(data + offsetof(CommandHeader, command));
  e.requestId = Get16(data + offsetof(CommandHeader, requestId));
  const size_t length = Get16(data + offsetof(CommandHeader, length));
  if (e.command != kEvent && e.command != kEventData) return false;
  if (sizeof(CommandHeader) + length > received) return false;
  const uint8_t* p = data + sizeof(CommandHeader);
  size_t eventSize;
  if (e.flags & kFlagExtendedIds) {
    eventSize = sizeof(EventExtendedPayload);
    if (length < eventSize) return false;
    e.blockId = uint64_t{Get32(p + offsetof(EventExtendedPayload, blockIdHigh))} << 32 |
                Get32(p + offsetof(EventExtendedPayload, blockIdLow));
    e.timestamp = uint64_t{Get32(p + offsetof(EventExtendedPayload, timestampHigh))} << 32 |
                  Get32(p + offsetof(EventExtendedPayload, timestampLow));
  } else {
    eventSize = sizeof(EventStandardPayload);
    if (length < eventSize) return false;
    e.blockId = Get16(p + offsetof(EventStandardPayload, blockId));
    e.timestamp = uint64_t{Get32(p + offsetof(EventStandardPayload, timestampHigh))} << 32 |
                  Get32(p + offsetof(EventStandardPayload, timestampLow));
  }
  e.eventId = Get16(p + offsetof(EventStandardPayload, eventId));
  e.streamChannel = Get16(p + offsetof(EventStandardPayload, streamChannel));
  if (e.command == kEventData) {
    e.data = p + eventSize;
    e.dataLength = static_cast<uint16_t>(length - eventSize);
  }
  *event = e;
  return true;
}

void BuildEventAck(const Event& event, uint8_t out[kEventAckSize]) {
  Put16(out + offsetof(AckHeader, status), 0);
  Put16(out + offsetof(AckHeader, answer), AnswerOf(event.command));
  Put16(out + offsetof(AckHeader, length), 0);
  Put16(out + offsetof(AckHeader, ackId), event.requestId);
}

bool ParseAckHeader(const uint8_t* data, size_t size, AckHeader* header) {
  if (size < sizeof(AckHeader)) return false;
  header->status = Get16(data + offsetof(AckHeader, status));
  header->answer = Get16(data + offsetof(AckHeader, answer));
  header->length = Get16(data + offsetof(AckHeader, length));
  header->ackId = Get16(data + offsetof(AckHeader, ackId));
  return true;
}

size_t AckPayloadSize(const AckHeader& header, size_t received) {
  if (received < sizeof(AckHeader)) return 0;
  return std::min<size_t>(header.length, received - sizeof(AckHeader));
}

size_t ParseReadRegValues(const uint8_t* data, size_t received, uint8_t count, uint32_t* values) {
  AckHeader h;
  if (!ParseAckHeader(data, received, &h)) return 0;
  const size_t n = std::min<size_t>(count, AckPayloadSize(h, received) / 4);
  for (size_t i = 0; i < n; ++i) values[i] = Get32(data + sizeof(AckHeader) + 4 * i);
  return n;
}

uint64_t ReadMemSpan(uint32_t address, uint32_t count) {
  return ((address & 3u) + uint64_t{count} + 3) & ~uint64_t{3};
}

bool ParseReadMemData(const uint8_t* data, size_t received, uint32_t address, uint32_t count,
                      void* buffer) {
  AckHeader h;
  if (!ParseAckHeader(data, received, &h)) return false;
  const size_t skip = address & 3u;
  if (AckPayloadSize(h, received) < 4 + skip + count) return false;
  std::memcpy(buffer, data + sizeof(AckHeader) + 4 + skip, count);
  return true;
}

}  // namespace gev::gvcp
