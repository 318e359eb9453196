// Message boxes without a person (standard error, default answer, test hook)
// and the device-change broadcast as a ring in a segment of the object
// prefix that every process of the prefix attaches.
#include "os/ui.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "internal.h"

namespace os {

// ------------------------------------------------------------ message boxes

namespace {

struct HookState {
  std::mutex lock;  // guards hook and context
  MessageBoxHook hook = nullptr;
  void* context = nullptr;
};
HookState& Hooks() {
  static HookState* h = new HookState;  // boxes may appear at exit
  return *h;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook, void* context) {
  HookState& h = Hooks();
  std::lock_guard<std::mutex> g(h.lock);
  h.hook = hook;
  h.context = context;
}

int MessageBox(uintptr_t owner, const char* text, const char* caption, uint32_t type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  std::fprintf(stderr, "MessageBox [%s]: %s\n", caption, text);
  std::fflush(stderr);
  MessageBoxHook hook;
  void* context;
  {
    HookState& h = Hooks();
    std::lock_guard<std::mutex> g(h.lock);
    hook = h.hook;
    context = h.context;
  }
  int answer = hook ? hook(context, owner, text, caption, type) : 0;
  return answer ? answer : MessageBoxDefaultAnswer(type);
}

// ---------------------------------------------------------- progress window

namespace {

struct ProgressLine {
  bool terminal = false;
};

}  // namespace

uintptr_t CreateProgressWindow(const char* label, uintptr_t /*centreOn*/) {
  auto* line = new ProgressLine;
  line->terminal = isatty(STDERR_FILENO) == 1;
  if (line->terminal) std::fprintf(stderr, "%s\n", label ? label : "");
  return reinterpret_cast<uintptr_t>(line);
}

void SetProgressWindow(uintptr_t window, int percent, const char* status) {
  const auto* line = reinterpret_cast<const ProgressLine*>(window);
  if (!line || !line->terminal) return;
  std::fprintf(stderr, "\r\033[K%s %d%%", status ? status : "", percent);
  std::fflush(stderr);
}

void PumpWindowMessages() {}

void DestroyProgressWindow(uintptr_t window, uintptr_t /*foreground*/) {
  auto* line = reinterpret_cast<ProgressLine*>(window);
  if (line && line->terminal) std::fprintf(stderr, "\n");
  delete line;
}

uintptr_t TopWindowOfThread(uint32_t /*threadId*/) { return 0; }

// ---------------------------------------------------- device-change broadcast

namespace {

using detail::WaitWord;

constexpr uint32_t kRingSlots = 64;

// Only 32-bit words, so that 32- and 64-bit processes of one prefix share
// the layout and every field is read and written atomically.
struct BroadcastSlot {
  std::atomic<uint32_t> stamp;  // sequence number + 1 once written; 0 while being written
  std::atomic<uint32_t> senderProcessId;
  std::atomic<uint32_t> wParamLow, wParamHigh;
  std::atomic<uint32_t> lParamLow, lParamHigh;
};
struct BroadcastRing {
  WaitWord word;
  std::atomic<uint32_t> head;  // messages posted so far
  BroadcastSlot slots[kRingSlots];
};
static_assert(sizeof(BroadcastSlot) == 24);
static_assert(sizeof(BroadcastRing) == 16 + 24 * kRingSlots);

// Attached once per process and kept for its life.
BroadcastRing* Ring() {
  static std::shared_ptr<detail::Segment>* seg = new std::shared_ptr<detail::Segment>(
      detail::AttachSegment("olk.devicechange", detail::kSegBroadcast, sizeof(BroadcastRing), true,
                            nullptr, nullptr, nullptr));
  return *seg ? static_cast<BroadcastRing*>((*seg)->data) : nullptr;
}

class WatchObject : public detail::KObject {
 public:
  explicit WatchObject(BroadcastRing* ring) : ring_(ring), next_(ring->head.load()) {}
  WaitWord* Word() override { return &ring_->word; }
  const char* Kind() const override { return "devicechange"; }
  detail::Acquire TryAcquire(bool) override {
    std::lock_guard<std::mutex> g(lock_);
    return ring_->head.load() != next_ ? detail::Acquire::Yes : detail::Acquire::No;
  }
  bool Read(DeviceChangeMessage* m) {
    std::lock_guard<std::mutex> g(lock_);
    for (;;) {
      uint32_t head = ring_->head.load();
      if (head == next_) return false;
      if (head - next_ > kRingSlots) next_ = head - kRingSlots;  // fell behind: the oldest are gone
      BroadcastSlot& s = ring_->slots[next_ % kRingSlots];
      uint32_t stamp = s.stamp.load(std::memory_order_acquire);
      if (stamp == 0 || static_cast<int32_t>(stamp - (next_ + 1)) < 0) return false;  // being written
      if (stamp != next_ + 1) continue;  // overwritten meanwhile
      m->wParam = (static_cast<uint64_t>(s.wParamHigh.load()) << 32) | s.wParamLow.load();
      m->lParam = static_cast<int64_t>((static_cast<uint64_t>(s.lParamHigh.load()) << 32) | s.lParamLow.load());
      m->senderProcessId = s.senderProcessId.load();
      m->reserved = 0;
      if (s.stamp.load(std::memory_order_acquire) != stamp) continue;
      ++next_;
      return true;
    }
  }

 private:
  BroadcastRing* ring_;
  std::mutex lock_;  // guards next_
  uint32_t next_;
};

}  // namespace

bool BroadcastDeviceChange(uintptr_t wParam, intptr_t lParam) {
  BroadcastRing* ring = Ring();
  if (!ring) {
    SetLastError(kErrorNotEnoughMemory);
    return false;
  }
  uint32_t n = ring->head.load();
  // Claim slot n; the stamp tells readers when it is complete.
  while (!ring->head.compare_exchange_weak(n, n + 1)) {
  }
  BroadcastSlot& s = ring->slots[n % kRingSlots];
  s.stamp.store(0, std::memory_order_release);
  uint64_t w = wParam;
  uint64_t l = static_cast<uint64_t>(static_cast<int64_t>(lParam));
  s.wParamLow.store(static_cast<uint32_t>(w));
  s.wParamHigh.store(static_cast<uint32_t>(w >> 32));
  s.lParamLow.store(static_cast<uint32_t>(l));
  s.lParamHigh.store(static_cast<uint32_t>(l >> 32));
  s.senderProcessId.store(GetCurrentProcessId());
  s.stamp.store(n + 1, std::memory_order_release);
  detail::Signal(&ring->word);
  return true;
}

Handle CreateDeviceChangeWatch() {
  BroadcastRing* ring = Ring();
  if (!ring) {
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  return detail::AddHandle(std::make_shared<WatchObject>(ring));
}

bool ReadDeviceChange(Handle watch, DeviceChangeMessage* message) {
  auto w = detail::LookupAs<WatchObject>(watch);
  if (!w || !message) {
    SetLastError(w ? kErrorInvalidParameter : kErrorInvalidHandle);
    return false;
  }
  if (!w->Read(message)) {
    SetLastError(kErrorNoData);
    return false;
  }
  return true;
}

}  // namespace os
