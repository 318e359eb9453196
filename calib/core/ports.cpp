/*
 * Binds the core's three service interfaces to the machine: each accessor hands out one
 * function-local static, built on first call, whose methods forward straight to the os layer or to
 * stdout.
 */
#include "core/ports.h"

#include <cstdio>

#include "os/time.h"
#include "os/ui.h"

namespace linkbench {

namespace {

class OsClock : public Clock {
 public:
  void Sleep(uint32_t ms) override { os::Sleep(ms); }
};

class OsMessageBoxes : public MessageBoxes {
 public:
  int Show(uintptr_t owner, const std::string& text, const std::string& caption, uint32_t type) override {
    return os::MessageBox(owner, text.c_str(), caption.c_str(), type);
  }
};

class Stdout : public Diagnostics {
 public:
  void Print(const std::string& text) override {
    // Writes by length, so a zero byte does not cut the text; the flush stops lines lingering in
    // the buffer when stdout is a pipe.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

}  // namespace

Clock& SystemClock() {
  static OsClock clock;
  return clock;
}

MessageBoxes& SystemMessageBoxes() {
  static OsMessageBoxes boxes;
  return boxes;
}

Diagnostics& StandardOutput() {
  static Stdout out;
  return out;
}

}  // namespace linkbench
