#include "gige1/gvcp_wire.h"

namespace gige1::gvcp {

namespace {

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t* p, uint32_t v) {
  const uint32_t net = os::HostToNet32(v);
  std::memcpy(p, &net, 4);
}

void PutHeader(uint8_t* bytes, uint8_t flags, uint16_t command, uint16_t length, uint16_t requestId) {
  bytes[0] = kKey;
  bytes[kCmdFlags] = flags;
  PutBe16(bytes + kCmdCommand, command);
  PutBe16(bytes + kCmdLength, length);
  PutBe16(bytes + kCmdRequestId, requestId);
}

Command Header(uint8_t flags, uint16_t command, uint16_t length, uint16_t requestId) {
  Command c{};
  PutHeader(c.bytes, flags, command, length, requestId);
  c.size = kHeaderSize + length;
  return c;
}

}  // namespace

Command BuildDiscovery(uint16_t requestId) {
  return Header(kFlagAckRequired | kFlagBroadcastAck, kDiscoveryCmd, 0, requestId);
}

Command BuildReadReg(uint16_t requestId, uint32_t address) {
  Command c = Header(kFlagAckRequired, kReadRegCmd, 4, requestId);
  PutBe32(c.bytes + kHeaderSize, address);
  return c;
}

Command BuildPacketResend(uint16_t channel, uint16_t blockId, uint32_t firstPacket,
                          uint32_t lastPacket) {
  Command c = Header(0, kPacketResendCmd, 12, 1);
  PutBe16(c.bytes + 8, channel);
  PutBe16(c.bytes + 10, blockId);
  PutBe32(c.bytes + 12, firstPacket & 0xFFFFFF);
  PutBe32(c.bytes + 16, lastPacket & 0xFFFFFF);
  return c;
}

ForceIpCommand BuildForceIp(uint16_t requestId, uint16_t macHigh, uint32_t macLow, uint32_t ip, uint32_t mask,
                            uint32_t gateway) {
  ForceIpCommand c{};
  PutHeader(c.bytes, kFlagAckRequired, kForceIpCmd, kForceIpSize - kHeaderSize, requestId);
  PutBe16(c.bytes + kForceIpMacHigh, macHigh);
  PutBe32(c.bytes + kForceIpMacLow, macLow);
  PutBe32(c.bytes + kForceIpAddress, ip);
  PutBe32(c.bytes + kForceIpMask, mask);
  PutBe32(c.bytes + kForceIpGateway, gateway);
  return c;
}

bool IsSuccessAck(const uint8_t* data, size_t size, uint16_t code) {
  return size >= kHeaderSize && Be16(data + kAckStatus) == 0 && Be16(data + kAckCode) == code;
}

}  // namespace gige1::gvcp
