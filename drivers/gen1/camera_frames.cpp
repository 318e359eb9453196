/*
 * Assembles stream packets into image frames and signals the outcome through events. Each datagram
 * goes through Parse to Take, which lets Leader open block_ in a free frame, Payload copy data
 * into it and Trailer judge whether packets are missing. A whole image passes through
 * CompleteBlock into ready_, and its frame stays held until Pop gives it back. Info, Summary and
 * Map read this same state, so their answers change with each packet. Allocate has to come first,
 * since without frames every leader fails.
 */
#include "camera_frames.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sim/gvsp.h"

namespace drivers::gen1 {

namespace gvsp = sim::gvsp;

// Call this before any packets arrive, because block_ and ready_ hold indices into frames_ and are
// not reset here. If memory runs out, no frame is kept rather than a partial set.
bool CameraFrames::Allocate(uint32_t frames, uint32_t frameSize) {
  frames_.clear();
  frames_.resize(frames);
  for (Frame& f : frames_) {
    f.data.reset(new (std::nothrow) uint8_t[frameSize]);
    if (!f.data) {
      frames_.clear();
      return false;
    }
  }
  frameSize_ = frameSize;
  return true;
}

void CameraFrames::SetEvents(const os::Handle events[rec::kEventSlots]) {
  std::copy(events, events + rec::kEventSlots, events_);
}

void CameraFrames::Raise(rec::EventSlot slot) const { (void)os::SetEvent(events_[slot]); }

// Bit s of silent stands for slot s: a value of 5 leaves out slots 0 and 2.
void CameraFrames::RaiseAll(uint32_t silent) const {
  for (uint32_t s = 0; s < rec::kEventSlots; ++s)
    if (!(silent & (1u << s))) Raise(static_cast<rec::EventSlot>(s));
}

uint64_t CameraFrames::FrameAddress(uint32_t index) const {
  return index < frames_.size() ? reinterpret_cast<uintptr_t>(frames_[index].data.get()) : 0;
}

bool CameraFrames::Parse(const uint8_t* data, size_t size, ParsedPacket* p) {
  if (size < sizeof(gvsp::Header)) return false;
  const auto h = sim::wire::Load<gvsp::Header>(data);
  if (h.status.get() != 0) return false;
  // The short header is read first because its format byte tells whether the longer one follows;
  // the size is then checked again for that length.
  const bool extended = (h.format & gvsp::kExtendedIdFlag) != 0;
  const size_t header = extended ? sizeof(gvsp::ExtendedHeader) : sizeof(gvsp::Header);
  if (size < header) return false;
  p->format = h.format & 0x0F;
  if (extended) {
    const auto x = sim::wire::Load<gvsp::ExtendedHeader>(data);
    // Extended ids are 64 bits wide: a high part of 1 and a low part of 2 give 0x100000002.
    p->blockId = uint64_t{x.blockIdHigh.get()} << 32 | x.blockIdLow.get();
    p->packetId = x.packetId.get();
  } else {
    p->blockId = h.blockId.get();
    p->packetId = h.packetId.get();
  }
  // The body points into the caller's datagram, so it is valid only while that packet is being
  // handled.
  p->body = data + header;
  p->bodySize = size - header;
  return p->format == kLeader || p->format == kTrailer || p->format == kPayload;
}

void CameraFrames::Take(const ParsedPacket& p) {
  if (p.format == kLeader) {
    if (!blockFaults_.dropLeader) Leader(p);
    return;
  }
  if (!block_.active || block_.id != p.blockId) {
    // Packets of a block whose leader never came: the driver fails that image once.
    const bool known = p.blockId == lastLeader_ || (haveFailed_ && failedBlock_ == p.blockId);
    if (!known) {
      haveFailed_ = true;
      failedBlock_ = p.blockId;
      Raise(rec::kSlotFailedDrv);
    }
    return;
  }
  if (p.format == kPayload) Payload(p);
  else if (!blockFaults_.dropTrailer) Trailer();
}

void CameraFrames::Leader(const ParsedPacket& p) {
  // A repeated leader of the open block is ignored, so packets already received are not lost.
  if (p.bodySize < sizeof(gvsp::ImageLeader) || (block_.active && block_.id == p.blockId)) return;
  const auto leader = sim::wire::Load<gvsp::ImageLeader>(p.body);
  lastLeader_ = p.blockId;
  block_ = Block{};  // an open block is given up
  falseAlarmId_ = 0;
  Raise(rec::kSlotNew);
  Raise(rec::kSlotMaxSpeed);
  const uint32_t pixelFormat = leader.pixelFormat.get();
  // Bits 16 to 23 of the pixel format give the bits per pixel, rounded up to whole bytes: 16 gives
  // (16 + 7) / 8 = 2, so 640 by 480 needs 614400 bytes. The 64-bit first factor keeps the product
  // from wrapping at 32 bits.
  const uint64_t size = uint64_t{leader.sizeX.get()} * leader.sizeY.get() * ((((pixelFormat >> 16) & 0xFF) + 7) / 8);
  uint32_t frame = 0xFFFFFFFFu;
  for (uint32_t i = 1; i <= frames_.size(); ++i) {
    // lastFrame_ starts at 0xFFFFFFFF, so adding 1 wraps to 0 and the first image uses frame 0.
    // With four frames and lastFrame_ 2 the order is 3, 0, 1, 2.
    const uint32_t k = static_cast<uint32_t>((lastFrame_ + i) % frames_.size());
    if (!frames_[k].held) {
      frame = k;
      break;
    }
  }
  // The block stays inactive after this failure. Its later packets are dropped silently because
  // lastLeader_ already names it.
  if (size == 0 || size > frameSize_ || frame == 0xFFFFFFFFu) {
    Raise(rec::kSlotFailedDrv);
    return;
  }
  lastFrame_ = frame;
  block_.active = true;
  block_.id = p.blockId;
  block_.frame = frame;
  block_.imageSize = static_cast<uint32_t>(size);
  block_.falseAlarm = blockFaults_.falseAlarm;
  rec::ImageInfoRecord& info = frames_[frame].info;
  info = rec::ImageInfoRecord{};
  info.infoId = nextInfoId_++;
  info.blockId = static_cast<uint32_t>(p.blockId);
  info.data = reinterpret_cast<uintptr_t>(frames_[frame].data.get());
  info.pixelFormat = pixelFormat;
  info.imageSize = block_.imageSize;
  info.width = leader.sizeX.get();
  info.height = leader.sizeY.get();
  // The packet size learned from earlier blocks is used at once; for the first block, Payload
  // supplies it.
  if (packetPayload_) LearnPackets(packetPayload_);
}

void CameraFrames::LearnPackets(uint32_t payload) {
  if (payload == 0) return;
  // Rounds up so that a short last packet counts: 10000 bytes at 1440 per packet give 7.
  block_.packets = static_cast<uint32_t>((uint64_t{block_.imageSize} + payload - 1) / payload);
  block_.received.assign(block_.packets, 0);
  block_.outstanding = block_.packets;
}

void CameraFrames::Payload(const ParsedPacket& p) {
  if (p.bodySize > packetPayload_) {
    const bool first = packetPayload_ == 0;
    packetPayload_ = static_cast<uint32_t>(std::min<size_t>(p.bodySize, frameSize_));
    if (first) LearnPackets(packetPayload_);
  }
  if (block_.packets == 0 || p.packetId < 1 || p.packetId > block_.packets) return;
  // Planned drops apply only before the trailer, so a packet sent again afterwards is accepted and
  // can complete the image.
  if (!block_.trailerSeen &&
      std::find(blockFaults_.dropPackets.begin(), blockFaults_.dropPackets.end(), p.packetId) !=
          blockFaults_.dropPackets.end())
    return;
  const uint64_t offset = uint64_t{p.packetId - 1} * packetPayload_;
  if (offset >= block_.imageSize) return;
  // The last packet carries only the rest: for 10000 bytes at 1440, packet 7 starts at 8640 and
  // has 1360 bytes.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(packetPayload_, block_.imageSize - offset));
  if (p.bodySize < length) return;  // cut short: stays missing
  std::memcpy(frames_[block_.frame].data.get() + offset, p.body, length);
  // A duplicate is copied again but counted once, which keeps outstanding equal to the number of
  // zeros in received.
  if (!block_.received[p.packetId - 1]) {
    block_.received[p.packetId - 1] = 1;
    --block_.outstanding;
  }
  if (block_.trailerSeen && block_.outstanding == 0) CompleteBlock();
}

void CameraFrames::Trailer() {
  // A repeated trailer must not raise the Lost event again.
  if (block_.trailerSeen) return;
  block_.trailerSeen = true;
  if (block_.packets == 0) {  // no payload came, and none of an earlier block
    block_ = Block{};
    Raise(rec::kSlotFailedDrv);
    return;
  }
  if (block_.outstanding) Raise(rec::kSlotLost);
  else CompleteBlock();
}

void CameraFrames::CompleteBlock() {
  frames_[block_.frame].held = true;
  ready_.push_back(block_.frame);
  // The fault and block id are copied out before block_ is reset. The event comes last, when the
  // image is already queued; a false alarm raises Lost although the image is whole.
  const bool falseAlarm = block_.falseAlarm != 0;
  falseAlarmId_ = block_.falseAlarm;
  falseAlarmBlock_ = block_.id;
  block_ = Block{};
  Raise(falseAlarm ? rec::kSlotLost : rec::kSlotComplete);
}

bool CameraFrames::Info(rec::ImageInfoRecord* info) const {
  if (!ready_.empty()) *info = frames_[ready_.front()].info;
  else if (block_.active) *info = frames_[block_.frame].info;
  else return false;
  return true;
}

bool CameraFrames::Pop(uint32_t infoId) {
  auto it = std::find_if(ready_.begin(), ready_.end(), [&](uint32_t f) { return frames_[f].info.infoId == infoId; });
  if (it != ready_.end()) {
    frames_[*it].held = false;
    ready_.erase(it);
    // Announces the images still waiting, since Info shows only the front of the queue.
    if (!ready_.empty()) Raise(rec::kSlotComplete);
    return true;
  }
  // Giving back the open block abandons it. Its frame was never marked held, so it is free at
  // once.
  if (block_.active && frames_[block_.frame].info.infoId == infoId) {
    block_ = Block{};
    return true;
  }
  return false;
}

bool CameraFrames::Summary(rec::LostSummary* summary) const {
  *summary = rec::LostSummary{};
  summary->blockId = static_cast<uint16_t>(lastLeader_);
  // The range may include packets that did arrive: with 3 and 5 missing, first is 3, last is 5 and
  // missing is 2.
  if (block_.active && block_.trailerSeen && block_.outstanding) {
    uint32_t first = 0, last = 0;
    for (uint32_t k = 1; k <= block_.packets; ++k) {
      if (block_.received[k - 1]) continue;
      if (!first) first = k;
      last = k;
    }
    summary->firstId = first;
    summary->lastId = last;
    summary->missing = block_.outstanding;
    summary->blockId = static_cast<uint16_t>(block_.id);
  } else if (falseAlarmId_) {
    summary->firstId = summary->lastId = falseAlarmId_;
    summary->missing = 1;
    summary->blockId = static_cast<uint16_t>(falseAlarmBlock_);
  }
  return true;
}

uint32_t CameraFrames::Map(uint8_t* map, uint32_t size) const {
  rec::LostSummary s;
  (void)Summary(&s);
  if (s.firstId == 0 || s.lastId < s.firstId) return 0;
  // Each byte is 1 for a received packet and 0 for a missing one: with 3 and 5 missing the map is
  // 0, 1, 0. A false alarm gives a single 1, and a small buffer cuts the map short.
  const uint32_t n = std::min(size, s.lastId - s.firstId + 1);
  for (uint32_t i = 0; i < n; ++i)
    map[i] = block_.active && block_.trailerSeen && block_.outstanding ? block_.received[s.firstId - 1 + i] : 1;
  return n;
}

// Images already queued stay available. lastLeader_ is kept, so late packets of the cancelled
// block raise no failure.
void CameraFrames::Cancel() { block_ = Block{}; }

}  // namespace drivers::gen1
