#include "wire/stream_wire.h"

#include <cstring>

namespace gev::gvsp {

namespace {
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}
}  // namespace

bool ParsePacket(const uint8_t* d, size_t size, Packet* p) {
  if (size < kStandardHeader) return false;
  p->status = Get16(d);
  p->extended = (d[4] & kExtendedIdFlag) != 0;
  p->format = d[4] & kFormatMask;
  if (p->extended) {
    if (size < kExtendedHeader) return false;
    p->blockId = uint64_t{Get32(d + 8)} << 32 | Get32(d + 12);
    p->packetId = Get32(d + 16);
  } else {
    p->blockId = Get16(d + 2);
    p->packetId = uint32_t{d[5]} << 16 | uint32_t{d[6]} << 8 | d[7];
  }
  const size_t header = p->extended ? kExtendedHeader : kStandardHeader;
  p->data = d + header;
  p->size = size - header;
  return true;
}

Leader ParseLeader(const uint8_t* data, size_t size) {
  uint8_t f[kLeaderFields] = {};
  std::memcpy(f, data, size < kLeaderFields ? size : kLeaderFields);
  Leader l;
  l.timestamp = uint64_t{Get32(f + 4)} << 32 | Get32(f + 8);
  l.pixelFormat = Get32(f + 12);
  l.sizeX = Get32(f + 16);
  l.sizeY = Get32(f + 20);
  l.offsetX = Get32(f + 24);
  l.offsetY = Get32(f + 28);
  l.paddingX = Get16(f + 32);
  l.paddingY = Get16(f + 34);
  return l;
}

size_t BuildPacketResend(uint8_t* out, bool extended, uint16_t requestId, uint16_t channel, uint64_t blockId,
                         uint32_t first, uint32_t last) {
  const size_t size = extended ? kResendExtendedSize : kResendStandardSize;
  std::memset(out, 0, size);
  out[0] = 0x42;
  out[1] = extended ? 0x10 : 0x00;
  Put16(out + 2, kResendCommand);
  Put16(out + 4, static_cast<uint16_t>(size - 8));
  Put16(out + 6, requestId);
  Put16(out + 8, channel);
  if (!extended) Put16(out + 10, static_cast<uint16_t>(blockId));
  Put32(out + 12, first);
  Put32(out + 16, last);
  if (extended) {
    Put32(out + 20, static_cast<uint32_t>(blockId >> 32));
    Put32(out + 24, static_cast<uint32_t>(blockId));
  }
  return size;
}

}  // namespace gev::gvsp
