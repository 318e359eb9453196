// Support for test binaries: the isolation check, starting test programs and
// a message-box recorder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "os/export.h"
#include "os/kernel.h"
#include "os/shm.h"
#include "os/time.h"
#include "os/ui.h"

namespace os {

// Empty when the process runs isolated (a network namespace of its own with
// only loopback and veth pairs the tests made, its own machine-state root and
// object prefix); otherwise why not.
OS_API std::string TestIsolationProblem();

// Starts a test program (".exe" is found on Windows) with args; its process
// handle, 0 when it cannot be started. Process creation under Wine fails now
// and then on a busy machine: a few tries, each failure told on stderr.
inline Handle StartTestProgram(const std::string& path, const std::vector<std::string>& args,
                               uint32_t* processId = nullptr) {
  std::vector<const char*> argv{path.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  for (int attempt = 1;; ++attempt) {
    if (Handle p = CreateProcess(argv.data(), processId)) return p;
    std::fprintf(stderr, "StartTestProgram: %s: error %u (try %d)\n", path.c_str(),
                 static_cast<unsigned>(GetLastError()), attempt);
    if (attempt == 5) return 0;
    Sleep(200);
  }
}

// The shared data section of a library this process has loaded, as the
// library itself uses it: its shared PE section on Windows (null when the
// library is not loaded or has no shared section of that size), its named
// segment elsewhere (AttachSharedSection).
OS_API void* LoadedLibrarySection(const char* libraryName, size_t size);

// Polls until done() holds or timeoutMs pass: the bounded wait for an event
// that a test cannot be told of directly.
template <class Done>
bool WaitUntil(Done done, uint32_t timeoutMs) {
  const uint64_t end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
  return true;
}

// A test double's control block: the named mapping that its test made
// before it loaded the double (Attach at process attach), or a block of the
// double's own when no test made one. Detach gives the view back.
template <class Block>
class DoubleControlBlock {
 public:
  void Attach(const char* name) {
    mapping_.reset(OpenFileMapping(name));
    if (void* view = mapping_ ? MapViewOfFile(mapping_.get()) : nullptr) block_ = static_cast<Block*>(view);
  }
  void Detach() {
    if (block_ != &own_) UnmapViewOfFile(block_);
    mapping_.reset();
    block_ = &own_;
  }
  Block* operator->() { return block_; }
  Block& operator*() { return *block_; }

 private:
  Block own_{};
  Block* block_ = &own_;
  UniqueHandle mapping_;
};

// Records every message box of the process while it lives and answers them:
// with the queued answers first, then with each box's default.
class MessageBoxRecorder {
 public:
  struct Box {
    uintptr_t owner;
    std::string text;
    std::string caption;
    uint32_t type;
    int answer;
  };
  MessageBoxRecorder() { SetMessageBoxHook(&MessageBoxRecorder::Hook, this); }
  ~MessageBoxRecorder() { SetMessageBoxHook(nullptr, nullptr); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void QueueAnswer(int answer) {
    std::lock_guard<std::mutex> g(lock_);
    answers_.push_back(answer);
  }
  std::vector<Box> Boxes() const {
    std::lock_guard<std::mutex> g(lock_);
    return boxes_;
  }

 private:
  static int Hook(void* self, uintptr_t owner, const char* text, const char* caption,
                  uint32_t type) {
    auto* r = static_cast<MessageBoxRecorder*>(self);
    std::lock_guard<std::mutex> g(r->lock_);
    int answer = MessageBoxDefaultAnswer(type);
    if (!r->answers_.empty()) {
      answer = r->answers_.front();
      r->answers_.pop_front();
    }
    r->boxes_.push_back(Box{owner, text ? text : "", caption ? caption : "", type, answer});
    return answer;
  }

  mutable std::mutex lock_;  // guards boxes_ and answers_
  std::vector<Box> boxes_;
  std::deque<int> answers_;
};

}  // namespace os
