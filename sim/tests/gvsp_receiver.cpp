/*
 * Receives GVSP packets on a loopback socket, decodes their headers and sorts them into blocks.
 * Next turns one datagram into a Packet, and Collect calls it until the stream falls quiet, filing
 * each packet under its block id. Image then joins a block's payload.
 */
#include "gvsp_receiver.h"

#include <algorithm>

#include "gvcp_client.h"
#include "sim/gvsp.h"
#include "sim/wire.h"

namespace simtest {

Receiver::Receiver() {
  s_ = os::UdpSocket();
  // 8 MiB, so that a burst of packets can wait in the socket while the test is busy elsewhere.
  os::SetReceiveBuffer(s_, 8 << 20);
  os::Bind(s_, Ip("127.0.0.1"), 0);
  os::GetSockName(s_, nullptr, &port_);
}

Receiver::~Receiver() { os::CloseSocket(s_); }

bool Receiver::Next(Packet* p, uint32_t timeoutMs) {
  if (os::SelectRead(s_, int64_t{timeoutMs} * 1000) <= 0) return false;
  uint8_t b[20000];
  int n = os::ReceiveFrom(s_, b, sizeof b, nullptr, nullptr);
  if (n < 8) return false;
  p->status = sim::wire::GetBe16(b);
  p->extended = (b[4] & 0x80) != 0;
  p->format = b[4] & 0x0F;
  // The top bit of byte 4 selects the long header, with a 64-bit block id and a 32-bit packet id
  // in place of 16 and 24 bits.
  size_t hdr = p->extended ? 20 : 8;
  if (p->extended) {
    p->block = uint64_t{sim::wire::GetBe32(b + 8)} << 32 | sim::wire::GetBe32(b + 12);
    p->id = sim::wire::GetBe32(b + 16);
  } else {
    p->block = sim::wire::GetBe16(b + 2);
    p->id = sim::wire::Load<sim::wire::Be24>(b + 5).get();
  }
  p->body.assign(b + std::min<size_t>(hdr, n), b + n);
  return true;
}

std::vector<uint8_t> Block::Image() const {
  std::vector<uint8_t> img;
  // The map is ordered by packet id, so arrival order doesn't matter; a lost packet leaves no gap
  // but makes the image shorter.
  for (auto& [id, b] : payload) img.insert(img.end(), b.begin(), b.end());
  return img;
}

void Collect(Receiver& r, std::map<uint64_t, Block>* blocks, uint32_t quietMs) {
  Packet p;
  while (r.Next(&p, quietMs)) {
    Block& b = (*blocks)[p.block];
    if (p.format == sim::gvsp::kFormatLeader) {
      b.leader = true;
      b.pixelFormat = sim::wire::GetBe32(&p.body[12]);
      b.sizeX = sim::wire::GetBe32(&p.body[16]);
      b.sizeY = sim::wire::GetBe32(&p.body[20]);
    } else if (p.format == sim::gvsp::kFormatTrailer) {
      b.trailer = true;
    } else if (p.status == 0) {
      // A packet that arrives twice replaces its first copy, so it is not counted twice in the
      // image.
      b.payload[p.id] = p.body;
    }
  }
}

}  // namespace simtest
