// Stand-ins for the services of the tool's core that its tests share: a
// clock that does not wait, message boxes that record what they were asked
// to show (from any thread) and answer OK, and a shell that records the
// folders it was asked to open.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/ports.h"

namespace linkbench::testing_fakes {

class NoWaits : public Clock {
 public:
  void Sleep(uint32_t) override {}
};

class RecordingBoxes : public MessageBoxes {
 public:
  int Show(uintptr_t, const std::string& text, const std::string& caption, uint32_t) override {
    std::lock_guard<std::mutex> g(lock_);
    shown_.push_back(caption + ": " + text);
    return 1;  // IDOK
  }
  // "caption: text" of every box so far.
  std::vector<std::string> Shown() {
    std::lock_guard<std::mutex> g(lock_);
    return shown_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> shown_;
};

class RecordingShell : public ShellOpen {
 public:
  void Open(const std::string& folder) override { opened.push_back(folder); }
  std::vector<std::string> opened;
};

}  // namespace linkbench::testing_fakes
