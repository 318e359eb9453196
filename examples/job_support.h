// What the jobs of examples/ share: option numbers, the error count with the
// first errors printed, and the progress line while images come.
#pragma once

#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace examples {

inline bool ParseNumber(const char* text, uint32_t* value) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  if (!end || *end != 0 || end == text || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Counts the errors of a run and prints the first few of them, each line
// headed "NAME: error: ".
class Errors {
 public:
  explicit Errors(const char* name) : name_(name) {}
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (++count_ > kPrinted) return;
    va_list args;
    va_start(args, format);
    std::printf("%s: error: ", name_);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    va_end(args);
    if (count_ == kPrinted) std::printf("%s: (further errors are only counted)\n", name_);
  }
  uint32_t Count() const { return count_; }

 private:
  static constexpr uint32_t kPrinted = 10;
  const char* name_;
  uint32_t count_ = 0;
};

// A line about once a second while images come: the images so far, the
// frame rate since the last line and the errors so far.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(const char* name, Clock::time_point start) : name_(name), last_(start) {}
  void Image(uint32_t done, uint32_t errors) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    if (seconds < 1.0) return;
    std::printf("%s: %" PRIu32 " images, %.1f frames/s, %" PRIu32 " errors\n", name_, done,
                (done - lastDone_) / seconds, errors);
    last_ = now;
    lastDone_ = done;
  }

 private:
  const char* name_;
  Clock::time_point last_;
  uint32_t lastDone_ = 0;
};

}  // namespace examples
