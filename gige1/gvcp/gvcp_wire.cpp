/*
 * Builds GVCP commands as byte arrays with big-endian fields and checks the header of
 * acknowledges. Discovery, register read and resend start from a common header to which the
 * builder adds its payload, while the force-IP command is filled as a record and stored whole.
 * Nothing is sent here: Discover and ProbeAccess hand the bytes to SendDatagram.
 */
#include "gige1/gvcp_wire.h"

namespace gige1::gvcp {

namespace {

using os::wire::PutBe16;
using os::wire::PutBe32;

// length counts the payload alone and size the whole datagram: a READREG has length 4 and is 12
// bytes long.
Command Header(uint8_t flags, uint16_t command, uint16_t length, uint16_t requestId) {
  Command c{};
  c.bytes[0] = kKey;
  c.bytes[kCmdFlags] = flags;
  PutBe16(c.bytes + kCmdCommand, command);
  PutBe16(c.bytes + kCmdLength, length);
  PutBe16(c.bytes + kCmdRequestId, requestId);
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
  // Packet ids are cut to 24 bits, so 0x01000005 goes out as 5.
  PutBe32(c.bytes + 12, firstPacket & 0xFFFFFF);
  PutBe32(c.bytes + 16, lastPacket & 0xFFFFFF);
  return c;
}

ForceIpCommand BuildForceIp(uint16_t requestId, uint16_t macHigh, uint32_t macLow, uint32_t ip, uint32_t mask,
                            uint32_t gateway) {
  ForceIpRecord r{};
  r.key = kKey;
  r.flags = kFlagAckRequired;
  r.command.set(kForceIpCmd);
  r.length.set(kForceIpSize - kHeaderSize);
  r.requestId.set(requestId);
  r.macHigh.set(macHigh);
  r.macLow.set(macLow);
  r.ip.set(ip);
  r.mask.set(mask);
  r.gateway.set(gateway);
  ForceIpCommand c{};
  os::wire::Store(c.bytes, r);
  return c;
}

bool IsSuccessAck(const uint8_t* data, size_t size, uint16_t code) {
  return size >= kHeaderSize && Be16(data + kAckStatus) == 0 && Be16(data + kAckCode) == code;
}

}  // namespace gige1::gvcp
