/*
 * Sorts stream packets into image blocks and passes finished frames to the sink in the order their
 * trailers or successors closed them. A leader opens the current block with a buffer from the
 * sink, payload packets fill it by position, and a trailer or the next leader moves it to the
 * finished queue. Blocks there can still take resent packets until they reach the front and are
 * done waiting. There is no locking, so calls must come from one thread at a time.
 */
#include "frame_assembler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sim/gvsp.h"

namespace drivers {

namespace {

namespace gvsp = sim::gvsp;

// Blocks between the expected id and id, or 0 when id is not ahead of it
// (a repeated or restarted stream). 16-bit ids skip 0.
uint64_t Gap(uint64_t expected, uint64_t id, bool extended) {
  if (extended) return id > expected && id - expected <= 0x8000 ? id - expected : 0;
  // Counts across the wrap without id 0: expected 65534 and id 2 give 0xFFFF - 65534 + 2 = 3, for
  // blocks 65534, 65535 and 1. An old id yields a huge distance instead, as expected 5 and id 4
  // give 65534, which the limit below turns into 0.
  uint64_t n = id >= expected ? id - expected : 0xFFFF - expected + id;
  return n <= 0x8000 ? n : 0;
}

}  // namespace

FrameAssembler::FrameAssembler(const AssemblySettings& settings, AssemblySink& sink)
    : settings_(settings), sink_(sink) {
  // Rounds up, so 10000 bytes in packets of 1440 make 7. A packet payload of 0 leaves packets_ at
  // 0, and Leader then skips every block.
  if (settings_.packetPayload)
    packets_ = (settings_.payloadSize + settings_.packetPayload - 1) / settings_.packetPayload;
}

void FrameAssembler::Packet(const uint8_t* data, size_t size, uint64_t nowMs) {
  if (size < sizeof(gvsp::Header)) return;
  const auto h = sim::wire::Load<gvsp::Header>(data);
  if (h.status.get() != 0) return;  // only packets with status 0 are used
  const bool extended = (h.format & gvsp::kExtendedIdFlag) != 0;
  const uint8_t format = h.format & 0x0F;
  const size_t header = extended ? sizeof(gvsp::ExtendedHeader) : sizeof(gvsp::Header);
  // The longer header is checked again before it is loaded, since the first check covered only the
  // short one.
  if (size < header) return;
  uint64_t id;
  uint32_t packet;
  if (extended) {
    const auto x = sim::wire::Load<gvsp::ExtendedHeader>(data);
    id = uint64_t{x.blockIdHigh.get()} << 32 | x.blockIdLow.get();
    packet = x.packetId.get();
  } else {
    id = h.blockId.get();
    packet = h.packetId.get();
  }
  const uint8_t* body = data + header;
  const size_t bodySize = size - header;
  switch (format) {
    case gvsp::kFormatLeader: Leader(id, extended, body, bodySize); break;
    case gvsp::kFormatPayload: Payload(id, packet, body, bodySize); break;
    case gvsp::kFormatTrailer: Trailer(id, nowMs); break;
    default: break;
  }
}

// Finished blocks are searched as well, which lets resent packets reach a block whose trailer has
// already passed.
FrameAssembler::Block* FrameAssembler::Find(uint64_t id) {
  if (haveCurrent_ && current_.frame.info.blockId == id) return &current_;
  for (Block& b : finished_)
    if (b.frame.info.blockId == id) return &b;
  return nullptr;
}

void FrameAssembler::Leader(uint64_t id, bool extended, const uint8_t* body, size_t size) {
  if (size < sizeof(gvsp::ImageLeader) || Find(id) || (skipping_ && skipId_ == id)) return;  // short or repeated
  if (haveExpected_) {
    // Missing blocks count with all their packets: a gap of 2 at 7 packets per block reports 14.
    if (uint64_t gap = Gap(expected_, id, extended))
      sink_.Lost(static_cast<uint32_t>(gap), static_cast<uint32_t>(gap * packets_));
  }
  haveExpected_ = true;
  expected_ = extended ? id + 1 : ((id + 1) & 0xFFFF ? (id + 1) & 0xFFFF : 1);
  // Closing the old block comes before TakeBuffer because handing it over can give the sink a
  // buffer to reuse. With time 0 no resend wait runs out here.
  if (haveCurrent_) Finish(false, 0);  // its trailer never came

  skipping_ = false;
  std::vector<uint8_t> buffer = sink_.TakeBuffer();
  // The expected id has already moved on, so this block is counted as lost once and not again as a
  // gap. Its packets find no block and are dropped.
  if (buffer.size() < settings_.payloadSize || packets_ == 0) {
    skipping_ = true;
    skipId_ = id;
    sink_.Lost(1, packets_);
    return;
  }
  Block& b = current_;
  haveCurrent_ = true;
  b.extended = extended;
  b.waiting = false;
  b.outstanding = packets_;
  b.requested = 0;
  // One extra element lets packet ids, which start at 1 for payload, index the flags directly.
  b.flags.assign(packets_ + 1, 0);
  b.frame = Frame{};
  b.frame.data = std::move(buffer);
  const auto leader = sim::wire::Load<gvsp::ImageLeader>(body);
  ImageInfo& info = b.frame.info;
  info.blockId = id;
  info.timestamp = uint64_t{leader.timestampHigh.get()} << 32 | leader.timestampLow.get();
  info.pixelFormat = leader.pixelFormat.get();
  info.sizeX = leader.sizeX.get();
  info.sizeY = leader.sizeY.get();
  info.offsetX = leader.offsetX.get();
  info.offsetY = leader.offsetY.get();
  info.paddingX = leader.paddingX.get();
  info.paddingY = leader.paddingY.get();
  b.geometryWrong = info.sizeX != settings_.width || info.sizeY != settings_.height ||
                    info.pixelFormat != settings_.pixelFormat;
}

void FrameAssembler::Payload(uint64_t id, uint32_t packet, const uint8_t* body, size_t size) {
  Block* b = Find(id);
  if (!b || packet < 1 || packet > packets_) return;
  // With 10000 bytes in packets of 1440, packet 7 starts at 8640 and its share is 1360 bytes. The
  // range check above keeps the offset inside the image.
  const size_t offset = size_t{packet - 1} * settings_.packetPayload;
  const size_t length = std::min(size_t{settings_.packetPayload}, settings_.payloadSize - offset);
  // A packet shorter than its share of the image (only the last share is
  // shorter than the packet payload) is not taken: it stays missing.
  if (size < length) return;
  std::memcpy(b->frame.data.data() + offset, body, length);
  // A duplicate is copied again but lowers outstanding only once.
  if (b->flags[packet] == 0) {
    b->flags[packet] = 1;
    --b->outstanding;
  }
  // The current block still needs its trailer, so only a finished one can be released here. Time 0
  // keeps other waiting blocks from expiring, and an older one in front still holds this one back.
  if (b != &current_ && b->outstanding == 0 && b->waiting) {
    b->waiting = false;
    Drain(0);
  }
}

void FrameAssembler::Trailer(uint64_t id, uint64_t nowMs) {
  if (!haveCurrent_ || current_.frame.info.blockId != id) return;
  bool wait = false;
  if (current_.outstanding && settings_.resend && settings_.maxResends > 0)
    wait = RequestMissing(current_, id) > 0;
  Finish(wait, nowMs);
}

// With packets 3, 4, 5 and 8 missing and maxResends 3, it asks for 3 to 5 in one request and
// leaves 8 out. A failed send ends the search, and a result of 0 tells Trailer not to wait.
uint32_t FrameAssembler::RequestMissing(Block& b, uint64_t id) {
  uint32_t asked = 0;
  uint32_t k = 1;
  while (k <= packets_ && asked < settings_.maxResends) {
    if (b.flags[k]) {
      ++k;
      continue;
    }
    uint32_t last = k;
    while (last + 1 <= packets_ && !b.flags[last + 1] && asked + (last + 1 - k) < settings_.maxResends) ++last;
    ResendRequest r;
    r.extended = b.extended;
    r.blockId = id;
    r.first = k;
    r.last = last;
    if (!sink_.Resend(r)) break;
    asked += last - k + 1;
    k = last + 1;
  }
  b.requested += asked;
  return asked;
}

void FrameAssembler::Finish(bool wait, uint64_t nowMs) {
  haveCurrent_ = false;
  current_.waiting = wait;
  current_.deadlineMs = nowMs + settings_.resendWaitMs;
  finished_.push_back(std::move(current_));
  current_ = Block{};
  // One block too many ends the wait of the oldest, so the Drain below hands over at least that
  // one.
  if (finished_.size() > kMaxFinished) finished_.front().waiting = false;
  Drain(nowMs);
}

void FrameAssembler::Drain(uint64_t nowMs, bool all) {
  while (!finished_.empty()) {
    Block& b = finished_.front();
    // Returning, rather than looking further back, is what keeps the block order.
    if (b.waiting && !all && nowMs < b.deadlineMs) return;
    HandOver(b);
    finished_.pop_front();
  }
}

void FrameAssembler::Tick(uint64_t nowMs) {
  if (!finished_.empty()) Drain(nowMs);
}

void FrameAssembler::Flush() {
  if (haveCurrent_) Finish(false, 0);
  Drain(0, true);
}

// The frames are not delivered and the sink is not called. The caller becomes the owner of the
// buffers.
void FrameAssembler::ReleaseBuffers(std::vector<std::vector<uint8_t>>* buffers) {
  if (haveCurrent_) buffers->push_back(std::move(current_.frame.data));
  for (Block& b : finished_) buffers->push_back(std::move(b.frame.data));
  haveCurrent_ = false;
  finished_.clear();
}

void FrameAssembler::HandOver(Block& b) {
  Frame& f = b.frame;
  f.info.outstanding = b.outstanding;
  // Wrong geometry takes precedence over missing packets, whose number still goes out in the frame
  // info.
  f.error = b.geometryWrong ? kErrorBadExeFormat : (b.outstanding ? kErrorCrc : 0);
  f.resendState = b.requested == 0 ? kResendNone : b.outstanding ? kResendFailed : kResendRecovered;
  // The frame is moved out here, so Drain must drop the block right afterwards.
  sink_.Deliver(std::move(f));
}

}  // namespace drivers
