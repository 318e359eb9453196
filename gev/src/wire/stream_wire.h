// GVSP (GigE Vision stream protocol) packets as the receive threads read
// them, the image leader, the PACKETRESEND command and the test packet's
// LFSR sequence. No sockets here. Wire fields are big-endian; parsed values
// are in host order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gev::gvsp {

constexpr uint8_t kExtendedIdFlag = 0x80;
constexpr uint8_t kFormatMask = 0x0F;
enum Format : uint8_t { kLeader = 1, kTrailer = 2, kPayload = 3 };

constexpr size_t kStandardHeader = 8;   // u16 status, u16 block id, format, 24-bit packet id
constexpr size_t kExtendedHeader = 20;  // + u32 block id high, low, u32 packet id at 16
constexpr size_t kLeaderFields = 36;    // image leader payload as read

// One packet's header. A datagram shorter than its header form (8 bytes, or
// 20 with the extended-id flag) is no packet.
struct Packet {
  uint16_t status;
  uint8_t format;       // kLeader, kTrailer, kPayload or another value
  bool extended;        // extended-id header (64-bit block id, 32-bit packet id)
  uint64_t blockId;
  uint32_t packetId;    // 24 bits (standard) or 32 bits, as on the wire
  const uint8_t* data;  // what follows the header
  size_t size;
};
bool ParsePacket(const uint8_t* datagram, size_t size, Packet* packet);

// Image leader fields; a leader shorter than kLeaderFields leaves the
// fields that did not arrive 0.
struct Leader {
  uint64_t timestamp;
  uint32_t pixelFormat, sizeX, sizeY, offsetX, offsetY;
  uint16_t paddingX, paddingY;
};
Leader ParseLeader(const uint8_t* data, size_t size);

// PACKETRESEND of packets first..last of a block of stream channel
// `channel`: 20 bytes with 16-bit block ids, 28 with 64-bit ones (extended).
constexpr size_t kResendStandardSize = 20;
constexpr size_t kResendExtendedSize = 28;
constexpr uint16_t kResendCommand = 0x0040;
size_t BuildPacketResend(uint8_t* out, bool extended, uint16_t requestId, uint16_t channel, uint64_t blockId,
                         uint32_t first, uint32_t last);

// The test packet's payload generator: a 16-bit register from 0xFFFF; each
// byte is its low byte, then it is shifted right and XORed with 0x8016 when
// the bit shifted out was 1.
class Lfsr {
 public:
  uint8_t Next() {
    const uint8_t b = static_cast<uint8_t>(state_);
    const bool out = state_ & 1;
    state_ = static_cast<uint16_t>(state_ >> 1);
    if (out) state_ ^= 0x8016;
    return b;
  }

 private:
  uint16_t state_ = 0xFFFF;
};

}  // namespace gev::gvsp
