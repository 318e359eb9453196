/*
 * Puts one image together at a time and keeps it until no packet is outstanding or a new leader
 * arrives. A leader opens the slot, payload packets are copied by number to their offsets, and a
 * trailer or a quiet wait turns on the asking for missing packets before each wait. Once nothing
 * is outstanding, the trailer, the last resent packet or a quiet wait hands the slot over, and the
 * next slot is taken ahead of its leader. The assembler takes no lock for its own state, so a
 * single thread has to feed it.
 */
#include "stream/secure_transfer.h"

#include <cstring>

#include "stream/stream_log.h"

namespace gev {

namespace {
constexpr uint8_t kMissing = 0, kReceived = 1;
long long Id(uint64_t id) { return static_cast<long long>(id); }
}  // namespace

void SetSecureTransfer(DeviceRecord& rec, bool on, SecureTransferCallback callback) {
  if (on) {
    rec.driverOpen = 0;
    rec.secureTransfer = 1;
    // Kept untyped in the record and cast back once, in the assembler's constructor: a callback
    // changed here reaches the next assembler, not one already running.
    rec.secureCallback = reinterpret_cast<void*>(callback);
  } else {
    rec.secureTransfer = 0;
    rec.secureCallback = nullptr;
  }
  rec.packetResend = 1;
}

SecureAssembler::SecureAssembler(DeviceRecord& rec, ResendSender sender, void* senderContext)
    : rec_(rec),
      sender_(sender),
      senderContext_(senderContext),
      callback_(reinterpret_cast<SecureTransferCallback>(rec.secureCallback)),
      g_(BeginGrab(rec)) {
  // The call also passes g_.packets, so BeginGrab has to come first. Later calls come from Prepare
  // and carry the image count.
  Call(0);
}

SecureAssembler::~SecureAssembler() { Finish(); }

void SecureAssembler::Call(uint32_t value) {
  if (callback_) callback_(rec_.cameraNumber, value, g_.packets);
}

void SecureAssembler::Finish() {
  if (current_) {
    if (current_->info.outstanding) current_->status = GEV_ERR_INCOMPLETE;
    ReleaseWriteBuffer(rec_, current_, rec_.scTimeoutImg);
    current_ = nullptr;
  }
  // A slot taken for an image that never came holds nothing to read.
  CancelWriteBuffer(rec_, prepared_, rec_.scTimeoutImg);
  prepared_ = nullptr;
}

void SecureAssembler::RequestNext() {
  if (!current_ || !resend_ || current_->info.outstanding == 0) return;
  RingSlot& s = *current_;
  // Bounded per image: a packet the camera no longer has is not asked for
  // without end (the image goes on waiting for its packets or the next leader).
  if (s.requested >= LoadShared(rec_.scPckResend)) return;
  // Packet numbers start at 1, and each call scans from there again. With 5 packets and 1, 2 and 4
  // present, n stops at 3 and stays there on later calls until 3 arrives; then 5 is next.
  uint32_t n = 1;
  while (n <= g_.packets && s.packetFlags[n] != kMissing) ++n;
  if (n > g_.packets) return;
  if (sender_(rec_, s.info.blockId, n, n, senderContext_) == 0)
    ++s.requested;
  else
    StreamLog(rec_, StreamLine::Error, "[ERROR] - Can't send packet resend command");
  StreamLog(rec_, StreamLine::Info, "[INFO] - Packet resend [BlockID %lld] -> %d", Id(s.info.blockId), n);
}

void SecureAssembler::Prepare() {
  prepared_ = GetBufferForWrite(rec_, kPrepareSlotWaitMs);
  if (prepared_)
    Call(rec_.imageCount);
  else
    StreamLog(rec_, StreamLine::Error, "[ERROR] - Can't get buffer for writing.");
}

void SecureAssembler::Complete(bool withResendLine) {
  RingSlot& s = *current_;
  s.status = 0;
  AddShared(rec_.imageCount, 1u);
  if (withResendLine)
    StreamLog(rec_, StreamLine::Info, "[INFO] - Packet resend [BlockID %lld] -> requested: %d, received: %d packets",
              Id(s.info.blockId), s.requested, s.received);
  ReleaseWriteBuffer(rec_, current_, rec_.scTimeoutImg);
  current_ = nullptr;
  // Whichever completion reaches the frame limit ends the acquisition.
  if (g_.frameLimit != 0 && rec_.imageCount >= g_.frameLimit) {
    // No slot is prepared once the limit is reached. Images given up in Leader count too, without
    // this check, so the count can already be past the limit here.
    leave_ = true;
    return;
  }
  Prepare();
}

void SecureAssembler::OnQuiet() {
  if (!current_) return;
  if (current_->info.outstanding)
    resend_ = true;
  else
    Complete(true);
  StreamLog(rec_, StreamLine::Warning, "[WARNING] - Trailer is missing.");
}

void SecureAssembler::OnDatagram(const uint8_t* data, size_t size) {
  gvsp::Packet p;
  if (!ReadStreamPacket(rec_, g_, data, size, &p) || p.status != 0) return;
  DispatchPacket(*this, p, &SecureAssembler::Leader, &SecureAssembler::Payload, &SecureAssembler::Trailer);
}

void SecureAssembler::Leader(const gvsp::Packet& p) {
  currentBlock_ = p.blockId;
  skip_ = false;
  if (current_) {
    // The image in hand is given up (it never completed): handed over as
    // ThreadGrab does, so that the ring does not stall on it.
    const uint32_t left = current_->info.outstanding;
    AddShared(rec_.imageCount, 1u);
    AddShared(rec_.resendCount, left);
    current_->status = left ? GEV_ERR_INCOMPLETE : 0;
    ReleaseWriteBuffer(rec_, current_, rec_.scTimeoutImg);
    current_ = nullptr;
  }
  // The prepared slot, null if the last wait for one failed, passes to this call and is forgotten
  // either way, so that Finish cannot cancel a slot already in use.
  RingSlot* slot = TakeLeaderSlot(rec_, prepared_, p, g_.packets, &lastTimestamp_);
  prepared_ = nullptr;
  if (!slot) {
    skip_ = true;
    return;
  }
  resend_ = false;
  oversize_ = false;
  current_ = slot;
}

void SecureAssembler::Payload(const gvsp::Packet& p) {
  if (skip_ || p.blockId != currentBlock_) return;
  const uint32_t k = PacketNumber(p.packetId);
  if (k < 1 || k > g_.packets) {
    if (!oversize_)
      StreamLog(rec_, StreamLine::Warning, "[WARNING] - [BlockID %lld] Packet number is larger than maximum (%d > %d)",
                Id(p.blockId), k, g_.packets);
    oversize_ = true;
    return;
  }
  if (!current_) return;
  RingSlot& s = *current_;
  uint8_t& flag = s.packetFlags[k];
  // A packet can come twice, late and resent. Counting it again would take outstanding, which is
  // unsigned, below its true value or past zero.
  if (flag != kMissing) return;
  const uint32_t length = g_.lengths[k - 1];
  const bool whole = p.size >= length;
  std::memcpy(s.image + g_.offsets[k - 1], p.data, whole ? length : p.size);
  if (!whole) return;  // stays missing: asked for again
  flag = kReceived;
  --s.info.outstanding;
  if (resend_) ++s.received;
  if (resend_ && s.info.outstanding == 0) Complete(true);
}

void SecureAssembler::Trailer(const gvsp::Packet& p) {
  if (skip_ || p.blockId != currentBlock_ || !current_) return;
  if (current_->info.outstanding == 0) Complete(false);
  // After a completion this has no effect: RequestNext returns without a current image, and the
  // next accepted leader clears the flag.
  resend_ = true;
}

}  // namespace gev
