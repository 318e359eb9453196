/*
 * Turns received stream datagrams into host-order values; what ParsePacket leaves after a leader's
 * header is the input ParseLeader expects.
 */
#include "wire/stream_wire.h"

#include <cstring>

namespace gev::gvsp {

using os::wire::Load;

bool ParsePacket(const uint8_t* d, size_t size, Packet* p) {
  if (size < sizeof(StandardHeader)) return false;
  // Both header forms keep status at byte 0 and format at byte 4, so the standard form can be read
  // before the flag is known.
  const auto standard = Load<StandardHeader>(d);
  p->status = standard.status.get();
  p->extended = (standard.format & kExtendedIdFlag) != 0;
  p->format = standard.format & kFormatMask;
  size_t header = sizeof(StandardHeader);
  if (p->extended) {
    // On this failure status, extended and format are already overwritten.
    if (size < sizeof(ExtendedHeader)) return false;
    const auto extended = Load<ExtendedHeader>(d);
    p->blockId = uint64_t{extended.blockIdHigh.get()} << 32 | extended.blockIdLow.get();
    p->packetId = extended.packetId.get();
    header = sizeof(ExtendedHeader);
  } else {
    p->blockId = standard.blockId.get();
    p->packetId = standard.packetId.get();
  }
  // Points into the caller's buffer, which must outlive the packet; a 28-byte extended datagram
  // leaves size 8.
  p->data = d + header;
  p->size = size - header;
  return true;
}

Leader ParseLeader(const uint8_t* data, size_t size) {
  ImageLeader f{};
  // Bytes past the 36 of ImageLeader are ignored.
  std::memcpy(&f, data, size < sizeof f ? size : sizeof f);
  Leader l;
  l.timestamp = uint64_t{f.timestampHigh.get()} << 32 | f.timestampLow.get();
  l.pixelFormat = f.pixelFormat.get();
  l.sizeX = f.sizeX.get();
  l.sizeY = f.sizeY.get();
  l.offsetX = f.offsetX.get();
  l.offsetY = f.offsetY.get();
  l.paddingX = f.paddingX.get();
  l.paddingY = f.paddingY.get();
  return l;
}

}  // namespace gev::gvsp
