// A tiny stand-in driver that proves the device seam: it registers the
// device "OlkTestDrv" from its entry point. Control codes:
//   kEcho     the input reversed into the output (ERROR_INSUFFICIENT_BUFFER when it does not fit)
//   kFail     completes with the Windows error given as 4-byte input
//   kPend     stays pending until kRelease
//   kRelease  completes every pending request (reads too) with its output
//             filled with 0xA5; the output receives the number released
// Reads stay pending until kRelease.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "os/devdriver.h"
#include "os/devio.h"
#include "os/module.h"

namespace {

constexpr uint32_t kEcho = os::CtlCode(0x12, 0x900, os::kMethodBuffered, 0);
constexpr uint32_t kFail = os::CtlCode(0x12, 0x901, os::kMethodBuffered, 0);
constexpr uint32_t kPend = os::CtlCode(0x12, 0x902, os::kMethodBuffered, 0);
constexpr uint32_t kRelease = os::CtlCode(0x12, 0x903, os::kMethodBuffered, 0);

struct Counters {
  std::mutex lock;  // guards the counts
  uint32_t opens = 0, closes = 0, cancels = 0;
};
Counters& TheCounters() {
  static Counters* c = new Counters;
  return *c;
}

class TestFile : public os::driver::File {
 public:
  void Submit(std::shared_ptr<os::driver::Request> r) override {
    if (r->Kind() == os::driver::RequestKind::Read || r->Code() == kPend) {
      std::lock_guard<std::mutex> g(lock_);
      pending_.push_back(std::move(r));
      return;
    }
    switch (r->Code()) {
      case kEcho: {
        if (r->OutputSize() < r->InputSize()) {
          r->Complete(os::kErrorInsufficientBuffer, 0);
          return;
        }
        std::vector<char> out(static_cast<const char*>(r->Input()),
                              static_cast<const char*>(r->Input()) + r->InputSize());
        std::reverse(out.begin(), out.end());
        r->WriteOutput(0, out.data(), static_cast<uint32_t>(out.size()));
        r->Complete(0, static_cast<uint32_t>(out.size()));
        return;
      }
      case kFail: {
        uint32_t error = os::kErrorGenFailure;
        if (r->InputSize() >= 4) std::memcpy(&error, r->Input(), 4);
        r->Complete(error, 0);
        return;
      }
      case kRelease: {
        std::vector<std::shared_ptr<os::driver::Request>> list;
        {
          std::lock_guard<std::mutex> g(lock_);
          list.swap(pending_);
        }
        uint32_t released = 0;
        for (auto& p : list) {
          std::vector<char> fill(p->OutputSize(), static_cast<char>(0xA5));
          if (!p->WriteOutput(0, fill.data(), static_cast<uint32_t>(fill.size()))) continue;
          if (p->Complete(0, p->OutputSize())) ++released;
        }
        r->WriteOutput(0, &released, sizeof released);
        r->Complete(0, r->OutputSize() >= 4 ? 4 : 0);
        return;
      }
      default:
        r->Complete(os::kErrorInvalidFunction, 0);
    }
  }
  void Cancelled(os::driver::Request* r) override {
    std::lock_guard<std::mutex> g(lock_);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const std::shared_ptr<os::driver::Request>& p) { return p.get() == r; }),
                   pending_.end());
    std::lock_guard<std::mutex> c(TheCounters().lock);
    ++TheCounters().cancels;
  }
  void Close() override {
    std::lock_guard<std::mutex> c(TheCounters().lock);
    ++TheCounters().closes;
  }

 private:
  std::mutex lock_;  // guards pending_
  std::vector<std::shared_ptr<os::driver::Request>> pending_;
};

class TestDevice : public os::driver::Device {
 public:
  uint32_t Open(uint32_t, uint32_t, std::unique_ptr<os::driver::File>* file) override {
    *file = std::make_unique<TestFile>();
    std::lock_guard<std::mutex> c(TheCounters().lock);
    ++TheCounters().opens;
    return 0;
  }
};

void Entry(os::ModuleEvent e) {
  if (e == os::ModuleEvent::ProcessAttach) os::driver::RegisterDevice("OlkTestDrv", std::make_shared<TestDevice>());
}

}  // namespace

OS_LIBRARY_ENTRY(Entry)

extern "C" __attribute__((visibility("default"))) void testdrv_counters(uint32_t* opens, uint32_t* closes,
                                                                        uint32_t* cancels) {
  std::lock_guard<std::mutex> c(TheCounters().lock);
  *opens = TheCounters().opens;
  *closes = TheCounters().closes;
  *cancels = TheCounters().cancels;
}
