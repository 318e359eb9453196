// GVSP (GigE Vision stream protocol) packets as the receive threads read
// them, the image leader and the test packet's LFSR sequence. No sockets
// here; the PACKETRESEND command is GVCP's (gvcp.h). Wire fields are
// big-endian (os/wire.h); parsed values are in host order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/wire.h"

namespace gev::gvsp {

using os::wire::Be16;
using os::wire::Be24;
using os::wire::Be32;

// Byte 4 of a header: the extended-id flag and the packet format.
constexpr uint8_t kExtendedIdFlag = 0x80;
constexpr uint8_t kFormatMask = 0x0F;
enum Format : uint8_t { kLeader = 1, kTrailer = 2, kPayload = 3 };

struct StandardHeader {
  Be16 status;
  Be16 blockId;
  uint8_t format;  // with kExtendedIdFlag clear
  Be24 packetId;
};
static_assert(sizeof(StandardHeader) == 8);
static_assert(offsetof(StandardHeader, blockId) == 2);
static_assert(offsetof(StandardHeader, format) == 4);
static_assert(offsetof(StandardHeader, packetId) == 5);

struct ExtendedHeader {
  Be16 status;
  Be16 flags;
  uint8_t format;  // with kExtendedIdFlag set
  uint8_t reserved[3];
  Be32 blockIdHigh;
  Be32 blockIdLow;
  Be32 packetId;
};
static_assert(sizeof(ExtendedHeader) == 20);
static_assert(offsetof(ExtendedHeader, format) == 4);
static_assert(offsetof(ExtendedHeader, blockIdHigh) == 8);
static_assert(offsetof(ExtendedHeader, blockIdLow) == 12);
static_assert(offsetof(ExtendedHeader, packetId) == 16);

// The image leader's payload, after the header.
struct ImageLeader {
  Be16 reserved;
  Be16 payloadType;
  Be32 timestampHigh;
  Be32 timestampLow;
  Be32 pixelFormat;
  Be32 sizeX;
  Be32 sizeY;
  Be32 offsetX;
  Be32 offsetY;
  Be16 paddingX;
  Be16 paddingY;
};
static_assert(sizeof(ImageLeader) == 36);
static_assert(offsetof(ImageLeader, timestampHigh) == 4);
static_assert(offsetof(ImageLeader, pixelFormat) == 12);
static_assert(offsetof(ImageLeader, sizeX) == 16);
static_assert(offsetof(ImageLeader, sizeY) == 20);
static_assert(offsetof(ImageLeader, offsetX) == 24);
static_assert(offsetof(ImageLeader, offsetY) == 28);
static_assert(offsetof(ImageLeader, paddingX) == 32);
static_assert(offsetof(ImageLeader, paddingY) == 34);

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

// Image leader fields; a leader shorter than an ImageLeader leaves the
// fields that did not arrive 0.
struct Leader {
  uint64_t timestamp;
  uint32_t pixelFormat, sizeX, sizeY, offsetX, offsetY;
  uint16_t paddingX, paddingY;
};
Leader ParseLeader(const uint8_t* data, size_t size);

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
