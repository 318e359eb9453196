/*
 * Assembles the packets of a camera's stream into ring slots. OnDatagram parses each datagram and
 * passes it on by kind: a leader takes a slot, payload packets are copied to the places the packet
 * tables give, and the trailer hands the slot to the readers or, when packets are missing and
 * resend is on, keeps it for the resent ones. One slot is held at a time, as current_ up to the
 * trailer and as previous_ after it; the ring's write position moves only at a hand-over, so a
 * held slot must go before the next is taken. Plan and Fits let a receiver put payload straight
 * into the slot. Both variants share this code and differ in their Lines table.
 */
#include "stream/grab_assembler.h"

#include <algorithm>
#include <cstring>

#include "stream/stream_log.h"

namespace gev {

namespace {
// A flag goes from missing to received, directly or by way of requested. Outstanding packets are
// counted down only on the step to kReceived, so a duplicate never counts twice.
constexpr uint8_t kMissing = 0, kReceived = 1, kRequested = 2;
constexpr uint64_t kAllOnes = ~uint64_t{0};
}  // namespace

// The lines that tell ThreadGrab and ThreadGrab_OLK apart (null: none).
struct GrabAssembler::Lines {
  bool rawPacketId;              // payload packet id as sent (else the magnitude of a signed 32-bit value)
  bool keepGeometryStatus;       // a trailer keeps GEV_ERR_GEOMETRY
  const char* badStatus;         // (expected block, current block)
  // The call passes both the expected and the received block. The generic text prints only the
  // first, which printf-style formatting allows: surplus arguments are ignored.
  const char* missingOne;        // (expected)
  const char* missingMany;       // (expected, B - 1)
  const char* previousAtLeader;  // resend line (block, requested, received)
  const char* unfinishedWarning;
  const char* unfinishedInfo;    // (block)
  const char* resendTest;        // resend line
  const char* resendGap;         // (block, first, last, requested, received)
  const char* completedByPayload;
  const char* oversize;          // (block, k, P) or (k, P)
  // Selects the argument list for oversize. It must agree with that format, or the %lld and %d
  // fields would read the wrong arguments.
  bool oversizeWithBlock;
  const char* previousAtTrailer;
  const char* trailerMissing;          // (block)
  const char* trailerMissingGeometry;  // (block)
  const char* trailerRunInner;         // resend line
  const char* trailerRunLast;
  const char* trailerComplete;
  const char* quietCurrent;   // (outstanding, block)
  const char* quietPrevious;  // (outstanding, block)
  const char* waitPrevious;   // (wait result, outstanding, block)
};

namespace {

constexpr const char* kResendLine = "[INFO] - Packet resend [BlockID %lld] -> requested: %d, received: %d packets";

// Named fields: a line given to the wrong event does not compile silently.
const GrabAssembler::Lines kGenericLines = {
    .rawPacketId = false,
    .keepGeometryStatus = false,
    .missingOne = "[ERROR] - Missing frame: %lld",
    .missingMany = "[ERROR] - Missing frames: %lld -> %lld",
    .previousAtLeader = kResendLine,
    .unfinishedWarning = "[WARNING] - Leader before finishing current image",
    .completedByPayload = kResendLine,
    .oversize = "[WARNING] - [BlockID %lld] Packet number is larger than maximum (%d > %d)",
    .oversizeWithBlock = true,
    .previousAtTrailer = kResendLine,
    .trailerComplete = kResendLine,
};

// Fields left out are null or false, and a null line is not logged: the generic table has no quiet
// or wait lines, this one no unfinishedWarning. Initialisers must keep the declaration order of
// Lines.
const GrabAssembler::Lines kMakerLines = {
    .rawPacketId = true,
    .keepGeometryStatus = true,
    .badStatus = "[ERROR] - Missing block: %lld -> %lld",
    .missingOne = "[ERROR] - Missing block: %lld -> %lld",
    .missingMany = "[ERROR] - Missing blocks: %lld -> %lld",
    .previousAtLeader =
        "[INFO] - Release Image before - Resend Status [BlockID %lld] -> requested: %d, received: %d packets",
    .unfinishedInfo = "[Error] - Image not finished [BlockID %lld]",
    .resendTest = "[INFO] - Packet resend test [BlockID %lld] -> requested: %d, received: %d packets",
    .resendGap =
        "[INFO] - Packet resend Payload [BlockID %lld, first %d, last %d] -> requested: %d, received: %d packets",
    .completedByPayload =
        "[INFO] - Packet resend succeeded Payload[BlockID %lld] -> requested: %d, received: %d packets",
    .oversize = "[WARNING] - Packet number is larger than maximum (%d > %d)",
    .oversizeWithBlock = false,
    .previousAtTrailer = "[INFO] - Packet resend Trailer before [BlockID %lld] -> requested: %d, received: %d packets",
    .trailerMissing = "[Error] - Missing Packet [BlockID %lld]",
    .trailerMissingGeometry = "[Error] - Missing Packet and Stream Header Wrong [BlockID %lld]",
    .trailerRunInner = "[INFO] - Packet resend Trailer 1 [BlockID %lld] -> requested: %d, received: %d packets",
    .trailerRunLast = "[INFO] - Packet resend Trailer 2 [BlockID %lld] -> requested: %d, received: %d packets",
    .trailerComplete = "[INFO] - Packet resend Trailer succeeded [BlockID %lld] -> requested: %d, received: %d packets",
    .quietCurrent = "[Error] - Missing Packet %d [BlockID %lld]",
    .quietPrevious = "[Error] - Missing Packet Image before %d [BlockID %lld]",
    .waitPrevious = "[Error] - Missing Packet %d %d [BlockID %lld]",
};

// Variadic arguments are not converted to fit %lld, and uint64_t is not long long on every
// platform, hence the explicit cast.
long long Id(uint64_t id) { return static_cast<long long>(id); }

}  // namespace

// Returns the slot prepared for this block, flags cleared and information filled from the leader,
// or null when the block cannot be stored. A block with unexpected geometry still gets a slot,
// marked by its status.
RingSlot* TakeLeaderSlot(DeviceRecord& rec, RingSlot* prepared, const gvsp::Packet& leader, uint32_t packets,
                         uint64_t* lastTimestamp) {
  RingSlot* taken = prepared;
  // Storing a packet indexes both tables, so without them the ring is not even asked for a slot.
  if (!taken && PacketOffsets(rec) && PacketLengths(rec)) taken = GetBufferForWrite(rec, kWriteSlotWaitMs);
  // packetFlags has taken->packets + 1 entries. With more packets than that, the memset below and
  // later flag writes would run past its end.
  if (taken && taken->packets < packets) {
    // A ring made for fewer packets than the block has: never written into.
    CancelWriteBuffer(rec, taken, rec.scTimeoutImg);
    taken = nullptr;
  }
  // The whole block is lost and is accounted for here, once: one image, one error and all its
  // packets. The caller must then ignore the rest of the block so that its trailer does not count
  // it again.
  if (!taken) {
    AddShared(rec.resendCount, packets);
    AddShared(rec.imageCount, 1u);
    AddShared(rec.imageErrorCount, 1u);
    StreamLog(rec, StreamLine::Warning, "[WARNING] - Can't get buffer for writing. Read too slow");
    return nullptr;
  }
  RingSlot& slot = *taken;
  slot.requested = slot.received = 0;
  slot.requestCount = 0;
  const uint64_t b = leader.blockId;
  const gvsp::Leader l = gvsp::ParseLeader(leader.data, leader.size);
  slot.status = 0;
  ImageInfo& info = slot.info;
  info = ImageInfo{};
  info.blockId = b;
  info.pixelFormat = l.pixelFormat;
  info.sizeX = l.sizeX;
  info.sizeY = l.sizeY;
  info.offsetX = l.offsetX;
  info.offsetY = l.offsetY;
  info.paddingX = l.paddingX;
  info.paddingY = l.paddingY;
  info.outstanding = packets;
  info.timestamp = l.timestamp;
  // Packets are numbered from 1, so entry 0 is unused: a block of 3 packets clears 4 bytes and
  // uses entries 1 to 3.
  std::memset(slot.packetFlags, kMissing, size_t{packets} + 1);
  // Zero means that no image came before. The last timestamp is replaced even by a smaller one, so
  // 500, 400, 450 warns once, at 400.
  if (*lastTimestamp != 0 && *lastTimestamp >= l.timestamp)
    StreamLog(rec, StreamLine::Warning, "[WARNING] - Current image timestamp is smaller or equal as last one");
  *lastTimestamp = l.timestamp;

  if (l.sizeX != rec.width || l.sizeY != rec.height || l.pixelFormat != rec.pixelFormat) {
    slot.status = GEV_ERR_GEOMETRY;
    StreamLog(rec, StreamLine::Error, "[ERROR] - Stream header wrong (%lld):", Id(b));
    StreamLog(rec, StreamLine::Error, "[ERROR] - Width expected -> %d, actual -> %d", rec.width, l.sizeX);
    StreamLog(rec, StreamLine::Error, "[ERROR] - Height expected -> %d, actual -> %d", rec.height, l.sizeY);
    StreamLog(rec, StreamLine::Error, "[ERROR] - Pixelformat expected -> 0x%08X, actual -> 0x%08X",
              rec.pixelFormat, l.pixelFormat);
    StreamLog(rec, StreamLine::Error, "[ERROR] - Padding X actual -> %d", l.paddingX);
    StreamLog(rec, StreamLine::Error, "[ERROR] - Padding Y actual -> %d", l.paddingY);
    // The packet tables and the slot were laid out for the configured geometry, so readers get
    // that geometry and not the leader's. The status alone tells them that the two differed.
    info.sizeX = rec.width;
    info.sizeY = rec.height;
    info.pixelFormat = rec.pixelFormat;
    info.paddingX = info.paddingY = 0;
  }
  return taken;
}

namespace {
// Zero, the static start value, means that no overhead was assumed; the payload is then never
// refitted.
uint32_t g_assumedOverhead[kMaxCameras];  // by camera - 1
}  // namespace

// BeginGrab copies the value, so it must be set before the acquisition's setup is made; a later
// call affects only the next one.
void SetAssumedOverhead(uint8_t camera, uint32_t overhead) {
  if (ValidCamera(camera)) g_assumedOverhead[camera - 1] = overhead;
}
uint32_t AssumedOverhead(uint8_t camera) { return ValidCamera(camera) ? g_assumedOverhead[camera - 1] : 0; }

// Takes the geometry and the table pointers from the record. Resetting blockIdMode makes the first
// good packet decide the header form again.
GrabSetup BeginGrab(DeviceRecord& rec) {
  GrabSetup g;
  g.packets = PacketsPerBlock(rec.payloadSize, rec.packetPayload);
  g.frameLimit = rec.acquisitionMode;
  g.offsets = PacketOffsets(rec);
  g.lengths = PacketLengths(rec);
  g.overhead = AssumedOverhead(rec.cameraNumber);
  rec.blockIdMode = 0;
  return g;
}

namespace {

// Corrects the payload per packet once the real header form is known. The packet's total size
// stays the same: an assumed overhead 12 bytes above the real one makes the payload 12 bytes
// larger.
void FitPacketPayload(DeviceRecord& rec, GrabSetup& g, bool extended) {
  const uint32_t overhead = extended ? kStreamOverheadV2 : kStreamOverheadV1;
  // Nothing to do when no overhead was assumed or it was right. The last test keeps the unsigned
  // subtraction below from reaching zero or wrapping.
  if (g.overhead == 0 || g.overhead == overhead || rec.packetPayload + g.overhead <= overhead) return;
  const uint32_t payload = rec.packetPayload + g.overhead - overhead;
  const uint32_t packets = PacketsPerBlock(rec.payloadSize, payload);
  // A smaller payload can mean more packets than the slots have flags for. The count is tested
  // first, so in that case the tables are left untouched.
  if (packets > g.packets || AllocIndexBuffer(rec, rec.payloadSize, payload) != 0) return;
  rec.packetPayload = payload;
  g.packets = packets;
  // AllocIndexBuffer built new tables, so the pointers copied at the start must be fetched again.
  g.offsets = PacketOffsets(rec);
  g.lengths = PacketLengths(rec);
  g.overhead = overhead;
}

}  // namespace

// False only for data that does not parse; a packet with an error status is returned for the
// caller to judge. The first packet with status 0 fixes the header form and the layout, which
// happens before any leader has taken a slot.
bool ReadStreamPacket(DeviceRecord& rec, GrabSetup& g, const uint8_t* data, size_t size, gvsp::Packet* packet) {
  if (!gvsp::ParsePacket(data, size, packet)) return false;
  if (rec.blockIdMode == 0 && packet->status == 0) {
    rec.blockIdMode = packet->extended ? 2 : 1;
    FitPacketPayload(rec, g, packet->extended);
  }
  return true;
}

// The magnitude of the id read as signed: 0xFFFFFFFE gives 2. Negating in unsigned arithmetic
// keeps 0x80000000 defined; it stays 0x80000000.
uint32_t PacketNumber(uint32_t raw) {
  const int32_t v = static_cast<int32_t>(raw);
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// The record's geometry and packet tables must be in place already, since BeginGrab reads them
// here. The sender and its context are used for as long as packets are handled.
GrabAssembler::GrabAssembler(DeviceRecord& rec, GrabVariant variant, ResendSender sender, void* senderContext)
    : rec_(rec),
      lines_(variant == GrabVariant::Maker ? kMakerLines : kGenericLines),
      sender_(sender),
      senderContext_(senderContext),
      g_(BeginGrab(rec)) {
}

GrabAssembler::~GrabAssembler() { Finish(); }

// After the release the slot belongs to the readers, so status, counters and log lines must be
// done before. Clearing the caller's pointer prevents further use and makes a second call do
// nothing.
void GrabAssembler::HandOver(RingSlot*& slot) {
  if (!slot) return;
  ReleaseWriteBuffer(rec_, slot, rec_.scTimeoutImg);
  slot = nullptr;
}

// Hands over whatever is still held, marked incomplete if packets are missing. Calling it again,
// as the destructor may, has no effect.
void GrabAssembler::Finish() {
  for (RingSlot** s : {&previous_, &current_}) {
    if (*s && Outstanding(**s) != 0) (*s)->status = GEV_ERR_INCOMPLETE;
    HandOver(*s);
  }
}

void GrabAssembler::ResendLine(const char* format, const RingSlot& slot) const {
  if (format && (slot.requested || slot.received))
    StreamLog(rec_, StreamLine::Info, format, Id(slot.info.blockId), slot.requested, slot.received);
}

void GrabAssembler::BeforeWait(int lastWaitResult) {
  if (lines_.waitPrevious && previous_ && Outstanding(*previous_))
    StreamLog(rec_, StreamLine::Info, lines_.waitPrevious, lastWaitResult, Outstanding(*previous_),
              Id(previous_->info.blockId));
}

// Stops waiting for a block when the stream has gone quiet and gives it to the readers as it is.
// Packets of that block that still come find no slot and are ignored.
void GrabAssembler::OnQuiet() {
  if (lines_.quietCurrent && current_ && Outstanding(*current_))
    StreamLog(rec_, StreamLine::Info, lines_.quietCurrent, Outstanding(*current_), Id(current_->info.blockId));
  if (lines_.quietPrevious && previous_ && Outstanding(*previous_))
    StreamLog(rec_, StreamLine::Info, lines_.quietPrevious, Outstanding(*previous_), Id(previous_->info.blockId));
  for (RingSlot** s : {&current_, &previous_}) {
    if (!*s) continue;
    (*s)->status = Outstanding(**s) ? GEV_ERR_INCOMPLETE : 0;
    AddShared(rec_.resendCount, Outstanding(**s));
    HandOver(*s);
  }
}

// Lists where the next packets should land, starting at the expected one. A packet already
// received keeps an empty entry, so that entry i always stands for packet planFirst_ + i:
// expecting 5 with 6 received gives 5, empty, 7.
size_t GrabAssembler::Plan(DatagramPlace* places, size_t max) {
  planned_ = 0;
  if (!current_ || skip_ || leave_) return 0;
  const RingSlot& s = *current_;
  const size_t header = extended_ ? sizeof(gvsp::ExtendedHeader) : sizeof(gvsp::StandardHeader);
  planFirst_ = expectedPacket_;
  for (uint32_t k = planFirst_; planned_ < max && k >= 1 && k <= g_.packets; ++k) {
    DatagramPlace& d = places[planned_++];
    d = DatagramPlace{};
    if (s.packetFlags[k] == kReceived) continue;
    d.at = s.image + g_.offsets[k - 1];
    d.header = header;
    d.size = g_.lengths[k - 1];
  }
  return planned_;
}

// True only if the datagram is the very packet that place i was planned for. Otherwise its payload
// belongs elsewhere, for instance after a loss or when a new block began.
bool GrabAssembler::Fits(size_t i, const uint8_t* datagram, size_t length) const {
  gvsp::Packet p;
  if (i >= planned_ || !gvsp::ParsePacket(datagram, length, &p)) return false;
  const uint32_t k = lines_.rawPacketId ? p.packetId : PacketNumber(p.packetId);
  return p.status == 0 && p.format == gvsp::kPayload && p.extended == extended_ && p.blockId == currentBlock_ &&
         k == planFirst_ + i;
}

void GrabAssembler::OnDatagram(const uint8_t* data, size_t size, const uint8_t* payload) {
  gvsp::Packet p;
  if (!ReadStreamPacket(rec_, g_, data, size, &p)) return;
  // The payload may have been received apart from its header, possibly at its final place already,
  // which Store recognises.
  if (payload) p.data = payload;
  if (p.status != 0) {
    if (lines_.badStatus)
      StreamLog(rec_, StreamLine::Error, lines_.badStatus, Id(expectedBlock_), Id(currentBlock_));
    return;
  }
  if (leave_) {
    // Frame limit reached: only the block that reached it is completed; the
    // next leader or trailer ends the wait for its resent packets.
    if (p.format == gvsp::kPayload) {
      // The trailer has moved the last block to previous_ or handed it over, so this can complete
      // that block but never start another.
      Payload(p);
    } else if (previous_ && (p.format == gvsp::kLeader || p.format == gvsp::kTrailer)) {
      AddShared(rec_.resendCount, Outstanding(*previous_));
      HandOver(previous_);
    }
    return;
  }
  DispatchPacket(*this, p, &GrabAssembler::Leader, &GrabAssembler::Payload, &GrabAssembler::Trailer);
}

void GrabAssembler::Leader(const gvsp::Packet& p) {
  const uint64_t b = p.blockId;
  const uint64_t mask = p.extended ? kAllOnes : 0xFFFF;
  const uint32_t P = g_.packets;
  // Zero means that no leader has come yet, so the first block may carry any number.
  if (expectedBlock_ != 0 && b != expectedBlock_) {
    // Expecting 8 and getting 11 gives 3: blocks 8 to 10 count as lost images and errors, with 3 *
    // P lost packets.
    const int64_t d = int64_t{static_cast<uint32_t>(b)} - int64_t{static_cast<uint32_t>(expectedBlock_)};
    const uint32_t n = static_cast<uint32_t>(d < 0 ? -d : d);
    AddShared(rec_.imageCount, n);
    AddShared(rec_.imageErrorCount, n);
    AddShared(rec_.resendCount, n * P);
    if (n <= 1)
      StreamLog(rec_, StreamLine::Error, lines_.missingOne, Id(expectedBlock_), Id(b));
    else
      StreamLog(rec_, StreamLine::Error, lines_.missingMany, Id(expectedBlock_), Id(b - 1));
  }
  currentBlock_ = b;
  // Standard ids wrap at 16 bits: after 0xFFFF the sum masks to 0, which becomes 1. Zero is never
  // expected, since it stands for "no leader yet".
  expectedBlock_ = (b + 1) & mask;
  if (expectedBlock_ == 0) expectedBlock_ = 1;
  skip_ = false;

  if (previous_) {
    AddShared(rec_.resendCount, Outstanding(*previous_));
    ResendLine(lines_.previousAtLeader, *previous_);
    HandOver(previous_);
  }
  // This block's trailer never came. The trailer is what normally counts an image, so it is
  // counted here.
  if (current_) {
    AddShared(rec_.imageCount, 1u);
    const uint32_t left = Outstanding(*current_);
    AddShared(rec_.resendCount, left);
    current_->status = left ? GEV_ERR_INCOMPLETE : 0;
    if (lines_.unfinishedInfo && left)
      StreamLog(rec_, StreamLine::Info, lines_.unfinishedInfo, Id(current_->info.blockId));
    HandOver(current_);
    if (lines_.unfinishedWarning) StreamLog(rec_, StreamLine::Warning, "%s", lines_.unfinishedWarning);
  }

  RingSlot* slot = TakeLeaderSlot(rec_, nullptr, p, P, &lastTimestamp_);
  if (!slot) {
    // Payload and trailer of this block are ignored until the next leader. expectedBlock_ has
    // already moved on, so that leader does not count this block as a gap.
    skip_ = true;
    return;
  }
  expectedPacket_ = 1;
  oversize_ = false;
  extended_ = p.extended;
  current_ = slot;
}

// Copies one packet into place and updates its flag; k must be within 1..P. A duplicate is copied
// again but changes no count, and bytes beyond the table's length are left out.
void GrabAssembler::Store(RingSlot& slot, uint32_t k, const gvsp::Packet& p) {
  uint8_t& flag = slot.packetFlags[k];
  const uint32_t length = g_.lengths[k - 1];
  const bool whole = p.size >= length;
  // A short packet fills only what it carries; the packet stays missing.
  uint8_t* const place = slot.image + g_.offsets[k - 1];
  // Data received in place needs no copy, and memcpy must not be given overlapping ranges.
  if (p.data != place) std::memcpy(place, p.data, whole ? length : p.size);
  if (!whole) return;
  if (rec_.packetResend && flag == kRequested) ++slot.received;
  if (flag != kReceived) {
    --slot.info.outstanding;
    flag = kReceived;
  }
}

// On failure RequestGap leaves the flags missing, so the trailer can ask for those packets again.
bool GrabAssembler::SendResend(uint64_t blockId, uint32_t first, uint32_t last) {
  if (sender_(rec_, blockId, first, last, senderContext_) == 0) return true;
  StreamLog(rec_, StreamLine::Error, "[ERROR] - Can't send packet resend command");
  return false;
}

// Packets first..last of the current block, late or lost: asked for once.
// Only packets still missing are marked; one that came out of order stays
// received.
void GrabAssembler::RequestGap(uint32_t first, uint32_t last) {
  // Needs a current block and first <= last. The whole range counts against the block's budget:
  // packet 9 arriving when 5 was expected asks for 5 to 8 and uses up 4.
  RingSlot& s = *current_;
  if (!SendResend(s.info.blockId, first, last)) return;
  const uint32_t n = last - first + 1;
  s.requestCount = static_cast<uint16_t>(s.requestCount + n);
  s.requested += n;
  for (uint32_t i = first; i <= last; ++i)
    if (s.packetFlags[i] == kMissing) s.packetFlags[i] = kRequested;
  if (lines_.resendGap)
    StreamLog(rec_, StreamLine::Info, lines_.resendGap, Id(s.info.blockId), first, last, s.requested, s.received);
}

void GrabAssembler::Payload(const gvsp::Packet& p) {
  if (skip_) return;
  const uint32_t P = g_.packets;
  uint32_t k = p.packetId;
  if (!lines_.rawPacketId) k = PacketNumber(k);
  const bool inBlock = k >= 1 && k <= P;

  // While a block waits for resent packets, only its own packets are taken. The last one missing
  // clears the incomplete status and hands the slot over at once, without waiting for the next
  // leader.
  if (previous_) {
    RingSlot& s = *previous_;
    if (p.blockId != s.info.blockId || !inBlock) return;
    Store(s, k, p);
    if (Outstanding(s) == 0) {
      s.status = 0;
      ResendLine(lines_.completedByPayload, s);
      HandOver(previous_);
    }
    return;
  }
  if (p.blockId != currentBlock_) return;

  // Only a first arrival moves the expectation. Duplicates and packets already asked for go
  // straight to Store.
  if (current_ && inBlock && current_->packetFlags[k] == kMissing) {
    if (rec_.packetResend) {
      RingSlot& s = *current_;
      const uint32_t e = expectedPacket_;
      const uint16_t limit = rec_.scPckResend;
      // A nonzero test value treats the packet of that number as lost on its first arrival, to
      // exercise the resend path.
      const bool test = rec_.testResendValue != 0 && k == rec_.testResendValue;
      if ((k > e || test) && s.requestCount < limit) {
        if (test) {
          if (SendResend(s.info.blockId, k, k)) {
            ++s.requestCount;
            s.packetFlags[k] = kRequested;
            ++s.requested;
            if (lines_.resendTest)
              StreamLog(rec_, StreamLine::Info, lines_.resendTest, Id(s.info.blockId), s.requested, s.received);
          }
        } else {
          // Cuts the gap to the budget left. With e = 5, k = 20, limit 10 and 4 asked for, it is
          // min(20, 11) - 1 = 10, so 5 to 10 are requested, exactly the 6 remaining. The 64-bit
          // sum cannot overflow.
          const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(k, uint64_t{e} + limit - s.requestCount) - 1);
          if (last >= e) RequestGap(e, last);
        }
      }
      if (k < e && !test) StreamLog(rec_, StreamLine::Warning, "[WARNING] - Packets out of order");
      expectedPacket_ = k + 1;
      if (test) return;  // dropped on first arrival: its resent copy completes the block
    } else {
      // Nothing is requested without resend, but Plan still starts from this number.
      expectedPacket_ = k + 1;
    }
  }

  // Such a number, 0 included, has no table entry and must not reach Store. The warning comes once
  // per block; the next leader that gets a slot rearms it.
  if (!inBlock) {
    if (!oversize_) {
      if (lines_.oversizeWithBlock)
        StreamLog(rec_, StreamLine::Warning, lines_.oversize, Id(p.blockId), k, P);
      else
        StreamLog(rec_, StreamLine::Warning, lines_.oversize, k, P);
      oversize_ = true;
    }
    return;
  }
  if (current_) Store(*current_, k, p);
}

// At the trailer of an incomplete block: the missing packets not yet asked
// for, in runs, one PACKETRESEND per run, at most scPckResend per block.
void GrabAssembler::RequestRuns(RingSlot& s) {
  // With packets 2, 3 and 6 of 8 missing and budget enough, this sends two requests, 2 to 3 and 6
  // to 6, and counts 3 packets.
  const uint32_t P = g_.packets;
  const uint32_t limit = rec_.scPckResend;
  uint32_t first = 0, length = 0;
  auto send = [&](const char* line) {
    // Between runs nothing is pending, so a row of received packets sends no request.
    if (length == 0) return;
    if (s.requestCount < limit && SendResend(s.info.blockId, first, first + length - 1)) {
      s.requestCount = static_cast<uint16_t>(s.requestCount + length);
      s.requested += length;
      if (line) StreamLog(rec_, StreamLine::Info, line, Id(s.info.blockId), s.requested, s.received);
    }
    length = 0;
  };
  // Packets asked for already in a gap are on their way: a run ends there too.
  for (uint32_t k = 1; k <= P; ++k) {
    uint8_t& flag = s.packetFlags[k];
    if (flag != kMissing) {
      send(lines_.trailerRunInner);
      continue;
    }
    flag = kRequested;
    // A run grows only as far as the budget allows: with limit 4 and 1 already asked for, it stops
    // at 3 packets.
    if (length != 0 && s.requestCount + length < limit) {
      ++length;
      continue;
    }
    send(lines_.trailerRunInner);
    first = k;
    length = 1;
  }
  // When the block's last packet is missing, the loop ends with a run still open.
  send(lines_.trailerRunLast);
}

void GrabAssembler::Trailer(const gvsp::Packet& p) {
  if (skip_ || p.blockId != currentBlock_) return;
  // The block was already waiting for resent packets, so this is another trailer with the same
  // block id. It ends the wait, and the slot goes out with what it has.
  if (previous_) {
    AddShared(rec_.resendCount, Outstanding(*previous_));
    ResendLine(lines_.previousAtTrailer, *previous_);
    HandOver(previous_);
  }
  if (!current_) return;
  RingSlot& s = *current_;
  const uint32_t left = Outstanding(s);
  // In the maker's variant a geometry error outranks missing packets, so the status is kept; the
  // generic variant replaces it with the completeness result.
  const bool geometry = s.status == GEV_ERR_GEOMETRY;
  if (lines_.keepGeometryStatus && geometry) {
    if (left) StreamLog(rec_, StreamLine::Info, lines_.trailerMissingGeometry, Id(s.info.blockId));
  } else {
    s.status = left ? GEV_ERR_INCOMPLETE : 0;
    if (left && lines_.trailerMissing) StreamLog(rec_, StreamLine::Info, lines_.trailerMissing, Id(s.info.blockId));
  }
  AddShared(rec_.imageCount, 1u);
  // A limit of 0 runs without end. The flag is set even if this block still lacks packets;
  // OnDatagram then finishes that block and starts no other.
  if (g_.frameLimit != 0 && rec_.imageCount == g_.frameLimit) leave_ = true;

  // The missing packets are not added to resendCount yet, since they may still arrive. That is
  // done if a later leader, trailer or quiet period ends the wait.
  if (left && rec_.packetResend) {
    RequestRuns(s);
    previous_ = current_;
    current_ = nullptr;
    return;
  }
  if (rec_.packetResend) ResendLine(lines_.trailerComplete, s);
  AddShared(rec_.resendCount, left);
  HandOver(current_);
}

}  // namespace gev
