// Named datagram channels on POSIX: one named segment (Windows lifetime) per
// channel, holding the ring of waiting messages, the identity of the reader
// and a lock. Every message is a u32 length and its bytes in the ring.
#include "os/datagram_channel.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "internal.h"
#include "os/time.h"

namespace os {
namespace detail {

namespace {

// Passes messages from any number of writers to one reader through a ring in shared memory.
// CreateDatagramChannel claims the segment for a reader under a new generation, and
// OpenDatagramChannel copies that generation into a writer, whose writes fail once that reader is
// gone or replaced. Except for lock and seq, the block's fields are used only under BlockLock.
// Write appends at the tail and bumps seq, which wakes a reader that found the ring empty.
constexpr char kMailslotPrefix[] = "\\\\.\\mailslot\\";
constexpr uint32_t kRingBytes = 256 * 1024;
constexpr uint32_t kLengthBytes = 4;

// The segment's content; fixed widths at fixed offsets, since 32-bit and
// 64-bit processes share it.
struct ChannelBlock {
  std::atomic<uint32_t> lock;  // process id of the holder; 0 when free
  std::atomic<uint32_t> seq;   // bumped at every message; a waiting reader sleeps on it
  uint32_t readerPid;          // 0: no reader
  uint32_t generation;         // bumped at every creation
  uint64_t readerStart;        // start time of the reader's process
  // Set by the reader at creation; Write refuses a larger message.
  uint32_t maxMessage;
  uint32_t head;               // ring offset of the oldest message
  uint32_t used;               // bytes held in the ring
  uint32_t count;              // messages held
  unsigned char ring[kRingBytes];
};
// Four 32-bit words put this 64-bit field at offset 16 in both builds. A field added before it
// could shift it in one build only, as i386 aligns 64-bit members to 4 bytes.
static_assert(offsetof(ChannelBlock, readerStart) == 16);
static_assert(offsetof(ChannelBlock, ring) == 40);

// Holds a block's lock. A holder that died no longer holds it.
class BlockLock {
 public:
  explicit BlockLock(ChannelBlock* block) : block_(block) {
    const uint32_t me = GetCurrentProcessId();
    for (;;) {
      uint32_t holder = 0;
      if (block_->lock.compare_exchange_strong(holder, me)) return;
      // The failed exchange left the current holder's id in holder. Swapping from exactly that id
      // lets just one waiter take over from a dead process. A holder equal to me is another thread
      // here, so it is waited for; for the same reason a thread that takes the lock twice hangs.
      if (holder != me && !IsProcessAlive(holder) && block_->lock.compare_exchange_strong(holder, me)) return;
      // The wait is limited to 10 ms because a holder that died wakes nobody.
      FutexWait(&block_->lock, holder, 10);
    }
  }
  ~BlockLock() {
    block_->lock.store(0);
    FutexWakeAll(&block_->lock);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;

 private:
  ChannelBlock* block_;
};

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

// The start time is compared as well, since the system may give a dead reader's process id to a
// new process.
bool ReaderAlive(const ChannelBlock& b) {
  return b.readerPid != 0 && IsProcessAlive(b.readerPid) && ProcessStartTime(b.readerPid) == b.readerStart;
}

// Splits the copy where it crosses the end of the ring: 10 bytes at offset kRingBytes - 4 put 4 at
// the end and 6 at the start. n must not exceed kRingBytes.
void CopyIn(ChannelBlock* b, uint32_t at, const void* data, uint32_t n) {
  at %= kRingBytes;
  const uint32_t first = std::min(n, kRingBytes - at);
  std::memcpy(b->ring + at, data, first);
  std::memcpy(b->ring, static_cast<const unsigned char*>(data) + first, n - first);
}

void CopyOut(const ChannelBlock* b, uint32_t at, void* data, uint32_t n) {
  at %= kRingBytes;
  const uint32_t first = std::min(n, kRingBytes - at);
  std::memcpy(data, b->ring + at, first);
  std::memcpy(static_cast<unsigned char*>(data) + first, b->ring, n - first);
}

// Needs the lock and a nonzero count. The length field may itself wrap, so it goes through
// CopyOut.
uint32_t OldestSize(const ChannelBlock* b) {
  uint32_t size = 0;
  CopyOut(b, b->head, &size, kLengthBytes);
  return size;
}

// "mailslot.<name>" for "\\.\mailslot\<name>", the name in lower case.
bool SegmentName(const char* name, std::string* out) {
  // The prefix matches in any case and the rest is lowered, so spellings that differ only in case
  // reach the same segment. A bare prefix is refused.
  const size_t n = sizeof kMailslotPrefix - 1;
  if (!name || strncasecmp(name, kMailslotPrefix, n) != 0 || !name[n]) return false;
  std::string rest(name + n);
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  *out = "mailslot." + rest;
  return true;
}

class ChannelEnd : public IoObject {
 public:
  ChannelEnd(std::shared_ptr<Segment> segment, uint32_t generation)
      : segment_(std::move(segment)), generation_(generation) {}

 protected:
  ChannelBlock* Block() const { return static_cast<ChannelBlock*>(segment_->data); }
  // Under the lock: the reader this end belongs to still holds the channel.
  bool Current() const { return Block()->generation == generation_ && ReaderAlive(*Block()); }

  // Block() points into this segment, so each end keeps its own reference.
  std::shared_ptr<Segment> segment_;
  const uint32_t generation_;
};

class ChannelReader : public ChannelEnd {
 public:
  ChannelReader(std::shared_ptr<Segment> segment, uint32_t generation, uint32_t readTimeoutMs)
      : ChannelEnd(std::move(segment), generation), readTimeoutMs_(readTimeoutMs) {}
  ~ChannelReader() override {
    ChannelBlock* b = Block();
    BlockLock lock(b);
    // A channel claimed under a later generation belongs to another reader, whose identity and
    // messages must stay.
    if (b->generation != generation_) return;
    b->readerPid = 0;
    b->head = b->used = b->count = 0;
  }
  const char* Kind() const override { return "datagram reader"; }

  void Info(uint32_t* nextSize, uint32_t* count) const {
    ChannelBlock* b = Block();
    BlockLock lock(b);
    // kNoDatagram tells an empty channel from a waiting message of length 0.
    if (nextSize) *nextSize = b->count ? OldestSize(b) : kNoDatagram;
    if (count) *count = b->count;
  }

  bool Read(void* buffer, uint32_t size, uint32_t* done, Overlapped*) override {
    if (done) *done = 0;
    ChannelBlock* b = Block();
    // The deadline is fixed once, so a wake-up that finds no message does not extend the timeout.
    const uint64_t end = GetTickCount64() + (readTimeoutMs_ == kInfinite ? 0 : readTimeoutMs_);
    for (;;) {
      uint32_t seen;
      {
        BlockLock lock(b);
        if (b->count) return Take(buffer, size, done);
        // Read under the same lock as the empty check. A message added after the lock is released
        // changes seq, so the wait below does not sleep through it.
        seen = b->seq.load();
      }
      uint32_t wait = kInfinite;
      if (readTimeoutMs_ != kInfinite) {
        const uint64_t now = GetTickCount64();
        // With a timeout of 0, the first look at an empty ring ends here.
        if (now >= end) return Fail(kErrorSemTimeout);
        wait = static_cast<uint32_t>(end - now);
      }
      FutexWait(&b->seq, seen, wait);
    }
  }
  bool Write(const void*, uint32_t, uint32_t* done, Overlapped*) override {
    if (done) *done = 0;
    return Fail(kErrorAccessDenied);
  }

 private:
  // Under the lock, with a message waiting.
  bool Take(void* buffer, uint32_t size, uint32_t* done) {
    ChannelBlock* b = Block();
    const uint32_t length = OldestSize(b);
    // The message stays queued, so the caller can retry with a larger buffer.
    if (length > size) return Fail(kErrorInsufficientBuffer);
    if (length && !buffer) return Fail(kErrorInvalidParameter);
    CopyOut(b, b->head + kLengthBytes, buffer, length);
    // Moves past the length and the bytes: from head 262138, a 10-byte message takes head to
    // 262152 % 262144 = 8.
    b->head = (b->head + kLengthBytes + length) % kRingBytes;
    b->used -= kLengthBytes + length;
    --b->count;
    if (done) *done = length;
    SetLastError(kErrorSuccess);
    return true;
  }

  const uint32_t readTimeoutMs_;
};

class ChannelWriter : public ChannelEnd {
 public:
  using ChannelEnd::ChannelEnd;
  const char* Kind() const override { return "datagram writer"; }

  bool Write(const void* data, uint32_t size, uint32_t* done, Overlapped*) override {
    if (done) *done = 0;
    if (size && !data) return Fail(kErrorInvalidParameter);
    ChannelBlock* b = Block();
    BlockLock lock(b);
    if (!Current()) return Fail(kErrorFileNotFound);
    if (size > b->maxMessage) return Fail(kErrorInvalidParameter);
    // A full ring fails the write at once instead of waiting for the reader. The length field
    // counts too: 100 bytes need 104.
    if (b->used + kLengthBytes + size > kRingBytes) return Fail(kErrorNotEnoughMemory);
    // Not reduced here, because CopyIn wraps it; head stays below kRingBytes and used never
    // exceeds it, so the sum fits.
    const uint32_t tail = b->head + b->used;
    CopyIn(b, tail, &size, kLengthBytes);
    CopyIn(b, tail + kLengthBytes, data, size);
    b->used += kLengthBytes + size;
    ++b->count;
    // Bumped once the message is complete and before the wake, so a woken reader finds both.
    b->seq.fetch_add(1);
    FutexWakeAll(&b->seq);
    if (done) *done = size;
    SetLastError(kErrorSuccess);
    return true;
  }
  bool Read(void*, uint32_t, uint32_t* done, Overlapped*) override {
    if (done) *done = 0;
    return Fail(kErrorAccessDenied);
  }
};

}  // namespace
}  // namespace detail

using namespace detail;

Handle CreateDatagramChannel(const char* name, uint32_t maxMessageSize, uint32_t readTimeoutMs) {
  std::string segmentName;
  if (!SegmentName(name, &segmentName) || maxMessageSize == 0 || maxMessageSize > kMaxDatagramSize) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  uint32_t error = 0;
  auto segment = AttachSegment(segmentName, kSegDatagram, sizeof(ChannelBlock), true, nullptr, nullptr, &error);
  if (!segment) {
    SetLastError(error);
    return 0;
  }
  auto* b = static_cast<ChannelBlock*>(segment->data);
  uint32_t generation;
  {
    BlockLock lock(b);
    // One living reader per channel. What a dead reader left behind is taken over below and its
    // messages are dropped.
    if (ReaderAlive(*b)) {
      SetLastError(kErrorAlreadyExists);
      return 0;
    }
    const uint32_t me = GetCurrentProcessId();
    b->readerPid = me;
    b->readerStart = ProcessStartTime(me);
    // Writers opened for the previous reader hold the old number and fail from now on.
    generation = ++b->generation;
    b->maxMessage = maxMessageSize;
    b->head = b->used = b->count = 0;
  }
  Handle h = AddHandle(std::make_shared<ChannelReader>(std::move(segment), generation, readTimeoutMs));
  SetLastError(kErrorSuccess);
  return h;
}

Handle OpenDatagramChannel(const char* name) {
  std::string segmentName;
  if (!SegmentName(name, &segmentName)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  uint32_t error = 0;
  auto segment = AttachSegment(segmentName, kSegDatagram, sizeof(ChannelBlock), false, nullptr, nullptr, &error);
  if (!segment) {
    SetLastError(error == kErrorInvalidHandle ? error : kErrorFileNotFound);
    return 0;
  }
  auto* b = static_cast<ChannelBlock*>(segment->data);
  uint32_t generation;
  {
    BlockLock lock(b);
    // A segment that still exists is not enough: a writer can keep it after its reader has closed.
    if (!ReaderAlive(*b)) {
      SetLastError(kErrorFileNotFound);
      return 0;
    }
    generation = b->generation;
  }
  Handle h = AddHandle(std::make_shared<ChannelWriter>(std::move(segment), generation));
  SetLastError(kErrorSuccess);
  return h;
}

bool GetDatagramChannelInfo(Handle reader, uint32_t* nextSize, uint32_t* count) {
  auto r = LookupAs<ChannelReader>(reader);
  if (!r) return Fail(kErrorInvalidHandle);
  r->Info(nextSize, count);
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace os
