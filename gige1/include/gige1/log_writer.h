// The log-line writer of VX3_GigE1 (WriteLogLine), also compiled into the
// installer plug-in: one text line per call, filtered by the log mask, laid
// out as
//   ["ERROR "] "hh:mm:ss.mmm " ["nnnnnnms "] handle " " message "\r\n"
// and appended to the log file with a single write at its end, so that the
// lines of several threads (and of the processes that share an append log)
// never overwrite each other.
//
// A writer owns its file, its masks and its delta-time base; the library and
// the plug-in each keep one, differing in line size and in whether error
// lines are shown (LogWriterShape). Every member may be called from any
// thread, also while another thread changes the file or the mask. Writers
// are constant-initialised and trivially destructible, so that a writer of a
// library's static storage is there before its entry point runs and still
// there when its detach runs.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "os/kernel.h"

namespace gige1 {

// Line-mask and log-mask bits.
constexpr uint32_t kLogError = 0x00000001;         // also shown (LogWriterShape::showError)
constexpr uint32_t kLogSocket = 0x00000002;        // socket set-up failures, image-event traces
constexpr uint32_t kLogCourse = 0x00000008;        // open, close and set-up
constexpr uint32_t kLogImageRequest = 0x00000040;  // image-request traces
constexpr uint32_t kLogDelta = 0x00002000;         // log mask only: milliseconds since the previous line
constexpr uint32_t kLogTelegram = 0x00010000;      // telegram and heartbeat traces
constexpr uint32_t kLogParameters = 0x00080000;    // transfer parameters, time-outs, mutexes, buffers

// The handle of lines that concern no camera.
constexpr uintptr_t kNoCamera = 1;

constexpr uint32_t kMaxLogLine = 1000;

struct LogWriterShape {
  uint32_t lineSize;                    // the line buffer, its terminating zero included (<= kMaxLogLine)
  void (*showError)(const char* line);  // receives each error line; null: shown nowhere
};

// The installer plug-in's writer: 1000-byte lines, error lines not shown.
inline constexpr LogWriterShape kInstallerLogShape{kMaxLogLine, nullptr};

class LogWriter {
 public:
  constexpr LogWriter(LogWriterShape shape, uint32_t mask) : shape_(shape), mask_(mask) {}
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // The three states: off (the start; every line is dropped unseen), set up
  // without a file (lines are filtered and error lines shown, nothing is
  // written), and writing to a file, which the writer then owns. Each change
  // closes the file held before.
  void Attach(os::Handle file);
  void SetUpWithoutFile();
  void TurnOff();
  bool IsOff() const { return state_.load() == State::Off; }
  bool HasFile() const { return state_.load() == State::File; }

  void SetMask(uint32_t mask) { mask_.store(mask); }
  uint32_t Mask() const { return mask_.load(); }

  void Write(uint32_t lineMask, uintptr_t handle, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void WriteV(uint32_t lineMask, uintptr_t handle, const char* format, va_list args);
  // A wide format (the plug-in's form): turned into narrow text first, each
  // character above 255 becoming '?'.
  void WriteWide(uint32_t lineMask, uintptr_t handle, const char16_t* format, ...);

  // Appends size bytes at the end of the file as they are (banners, the
  // start and end notes); false without a file or when the write fails.
  bool Append(const char* data, size_t size);

 private:
  enum class State : uint8_t { Off, NoFile, File };
  // Holds lock_ while it lives: the file is not closed while a line goes out.
  class FileGuard;
  void Switch(State state, os::Handle file);
  uint32_t DeltaMs();

  const LogWriterShape shape_;
  std::atomic<uint32_t> mask_;
  std::atomic<State> state_{State::Off};
  std::atomic<uint32_t> deltaBase_{0};  // milliseconds of the day at the previous line
  std::atomic_flag lock_;               // guards file_
  os::Handle file_ = 0;
};

}  // namespace gige1
