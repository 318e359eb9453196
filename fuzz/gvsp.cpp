// GVSP packets into frames, one datagram at a time, as the receive thread
// of either grab variant hands them to its frame assembly, with a reader
// that takes every finished image. Input: one byte of settings (variant,
// packet payload, frame limit), then datagrams, each behind a 2-byte
// little-endian length (0: a wait that stayed quiet).
#include <vector>

#include "fuzz_input.h"
#include "stream/grab_assembler.h"
#include "support/image_support.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 10, kMono16 = 0x01100007;
constexpr uint32_t kPayload = kWidth * kHeight * 2;
constexpr uint32_t kPacketPayloads[4] = {100, 1280, 7, 576};

uint32_t NoResend(gev::DeviceRecord&, uint64_t, uint32_t, uint32_t, void*) { return 0; }

void TakeImages(gev::DeviceRecord& rec) {
  while (gev::RingSlot* s = gev::GetBufferForRead(rec, 0)) {
    fuzz::Touch(s->image, rec.payloadSize);
    gev::ReleaseReadBuffer(rec, s, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t settings = static_cast<uint8_t>(fuzz::Take(data, size, 1));
  imagetest::Record rec{kPayload};
  rec->width = kWidth;
  rec->height = kHeight;
  rec->pixelFormat = kMono16;
  rec->packetPayload = kPacketPayloads[(settings >> 1) & 3];
  rec->acquisitionMode = (settings & 8) ? 2 : 0;  // frames to take, 0 = continuous
  if (gev::AllocRingBuffer(*rec, kPayload, rec->packetPayload) != 0 ||
      gev::AllocIndexBuffer(*rec, kPayload, rec->packetPayload) != 0)
    return 0;
  {
    gev::GrabAssembler a(*rec, settings & 1 ? gev::GrabVariant::Maker : gev::GrabVariant::Generic, &NoResend,
                         nullptr);
    while (size > 0 && !a.Leave()) {
      size_t n = static_cast<size_t>(fuzz::Take(data, size, 2));
      if (n == 0) {
        a.OnQuiet();
      } else {
        if (n > size) n = size;
        const fuzz::Input d(data, n);
        a.OnDatagram(d.data(), d.size());
        data += n;
        size -= n;
      }
      TakeImages(*rec);
    }
  }
  TakeImages(*rec);
  return 0;
}
