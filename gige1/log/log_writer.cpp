/*
 * Builds each log line in a stack buffer and hands it to the file as one write. State and mask are
 * atomics read without the lock, so a filtered line costs two loads; the file handle is touched
 * only under FileGuard, which both Switch and Append take. Write and WriteWide end in WriteV,
 * which does the filtering, the layout and the call to Append.
 */
#include "gige1/log_writer.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "os/file.h"
#include "os/time.h"

namespace gige1 {

namespace {

constexpr uint32_t kMsPerDay = 24u * 3600u * 1000u;

uint32_t MsOfDay(const os::LocalTime& t) {
  return ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.milliseconds;
}

// Appends what format gives to the line, cut to fit; returns the new length.
size_t Put(char* line, size_t size, size_t length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Needs length below size. vsnprintf returns the uncut length, so the sum is clamped to size - 1,
// the place of the terminating zero: with size 10, length 6 and a text of 5, 11 becomes 9.
size_t Put(char* line, size_t size, size_t length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line + length, size - length, format, args);
  va_end(args);
  if (n < 0) return length;
  return length + static_cast<size_t>(n) < size ? length + static_cast<size_t>(n) : size - 1;
}

}  // namespace

class LogWriter::FileGuard {
 public:
  explicit FileGuard(std::atomic_flag& lock) : lock_(lock) {
    while (lock_.test_and_set(std::memory_order_acquire)) lock_.wait(true, std::memory_order_relaxed);
  }
  ~FileGuard() {
    lock_.clear(std::memory_order_release);
    lock_.notify_one();
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;

 private:
  std::atomic_flag& lock_;
};

// The old handle is closed after the lock is released; by then file_ no longer names it, so no
// Append can pick it up. Attaching the handle already held must not close it, hence the
// comparison.
void LogWriter::Switch(State state, os::Handle file) {
  os::Handle old;
  {
    FileGuard guard(lock_);
    old = file_;
    file_ = file;
    state_.store(state);
  }
  if (old && old != file) os::CloseHandle(old);
}

void LogWriter::Attach(os::Handle file) { Switch(file ? State::File : State::NoFile, file); }
void LogWriter::SetUpWithoutFile() { Switch(State::NoFile, 0); }
void LogWriter::TurnOff() { Switch(State::Off, 0); }

uint32_t LogWriter::DeltaMs() {
  const uint32_t now = MsOfDay(os::GetLocalTime());
  // The exchange gives concurrent lines different bases, so no interval is counted twice.
  const uint32_t base = deltaBase_.exchange(now);
  // Zero stands for no previous line. Across midnight, base 86399900 and now 100 give 200 ms; the
  // last modulo keeps the value within six digits.
  if (base == 0) return 0;
  // A line after midnight counts on from the day before.
  return (now + kMsPerDay - base) % kMsPerDay % 1000000u;
}

bool LogWriter::Append(const char* data, size_t size) {
  FileGuard guard(lock_);
  if (!file_) return false;
  os::Overlapped atEnd{};
  atEnd.offset = atEnd.offsetHigh = os::kWriteToEndOfFile;
  uint32_t written = 0;
  return os::WriteFile(file_, data, static_cast<uint32_t>(size), &written, &atEnd) &&
         written == size;
}

void LogWriter::WriteV(uint32_t lineMask, uintptr_t handle, const char* format, va_list args) {
  if (state_.load() == State::Off) return;
  // Read once, so that the filter and the delta column follow the same mask.
  const uint32_t mask = mask_.load();
  if (!(lineMask & mask)) return;

  char line[kMaxLogLine];
  const size_t size = shape_.lineSize < kMaxLogLine ? shape_.lineSize : kMaxLogLine;
  size_t n = 0;
  line[0] = '\0';
  if (lineMask & kLogError) n = Put(line, size, n, "ERROR ");
  const os::LocalTime t = os::GetLocalTime();
  n = Put(line, size, n, "%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.milliseconds);
  if (mask & kLogDelta) n = Put(line, size, n, "%06dms ", static_cast<int>(DeltaMs()));
  // The handle as Windows prints a pointer: all its hexadecimal digits.
  n = Put(line, size, n, "%0*" PRIXPTR " ", static_cast<int>(2 * sizeof(void*)), handle);
  if (n + 1 < size) {
    const int m = std::vsnprintf(line + n, size - n, format, args);
    if (m > 0) n = n + static_cast<size_t>(m) < size ? n + static_cast<size_t>(m) : size - 1;
  }
  line[n] = '\0';

  // Shown before the line end is added, and also when there is no file.
  if ((lineMask & kLogError) && shape_.showError) shape_.showError(line);
  if (n + 2 < size) {
    line[n++] = '\r';
    line[n++] = '\n';
  }
  (void)Append(line, n);
}

void LogWriter::Write(uint32_t lineMask, uintptr_t handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(lineMask, handle, format, args);
  va_end(args);
}

void LogWriter::WriteWide(uint32_t lineMask, uintptr_t handle, const char16_t* format, ...) {
  // Spares the conversion for lines that WriteV would drop anyway.
  if (state_.load() == State::Off || !(lineMask & mask_.load()) || !format) return;
  std::string narrow;
  for (const char16_t* c = format; *c; ++c) narrow += *c <= 0xFF ? static_cast<char>(*c) : '?';
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  WriteV(lineMask, handle, narrow.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
}

}  // namespace gige1
