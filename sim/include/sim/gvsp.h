// GVSP wire records (GigE Vision stream protocol) as the simulated camera
// sends them. All fields big-endian. The simulator's own definitions, apart
// from the library's (gev/src/wire/stream_wire.h) on purpose, as an
// independent check of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/wire.h"

namespace sim::gvsp {

using wire::Be16;
using wire::Be24;
using wire::Be32;

// Byte 4 of a header: extended-id flag and packet format.
constexpr uint8_t kExtendedIdFlag = 0x80;
constexpr uint8_t kFormatLeader = 1;
constexpr uint8_t kFormatTrailer = 2;
constexpr uint8_t kFormatPayload = 3;
constexpr uint16_t kPayloadImage = 0x0001;

struct Header {
  Be16 status;
  Be16 blockId;
  uint8_t format;
  Be24 packetId;
};
static_assert(sizeof(Header) == 8);
static_assert(offsetof(Header, format) == 4 && offsetof(Header, packetId) == 5);

struct ExtendedHeader {
  Be16 status;
  Be16 flags;
  uint8_t format;
  uint8_t reserved[3];
  Be32 blockIdHigh;
  Be32 blockIdLow;
  Be32 packetId;
};
static_assert(sizeof(ExtendedHeader) == 20);
static_assert(offsetof(ExtendedHeader, blockIdHigh) == 8 && offsetof(ExtendedHeader, packetId) == 16);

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
static_assert(offsetof(ImageLeader, pixelFormat) == 12 && offsetof(ImageLeader, paddingX) == 32);

struct ImageTrailer {
  Be16 reserved;
  Be16 payloadType;
  Be32 sizeY;
};
static_assert(sizeof(ImageTrailer) == 8);

}  // namespace sim::gvsp
