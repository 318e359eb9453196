// Process-wide state of the log library, shared by its source files.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "log/gen2_log.h"
#include "log/log_shared.h"
#include "os/kernel.h"

namespace gige2 {

struct LogState {
  // Settings: get_logparam at attach and the setters; read by every line.
  std::atomic<uint32_t> bits{1};
  std::atomic<int32_t> threadEnable{1};
  std::atomic<int32_t> flushLines{2000};
  std::atomic<int32_t> fileLen{4194304};

  // log_crisec: serialises this process's writes and guards everything below
  // up to the log thread's bookkeeping.
  std::recursive_mutex crisec;
  std::string folder;  // LOGFILEPATH
  std::string versionLine;
  std::string descriptionLine;
  int64_t frequency = 1;
  std::string name;
  os::UniqueHandle mapping;
  LogGlobalPar* gl = nullptr;  // the shared block; null when the log is not set up
  os::UniqueHandle fileLock;   // named mutex: one writer of the file across processes
  // This process's handle of the log file; 0 = logging off. Raw, as an
  // atomic: log_print peeks at it without the lock.
  std::atomic<os::Handle> file{0};
  os::UniqueHandle copyEvent;
  os::UniqueHandle flushEvent;

  // Log thread bookkeeping of init_logthread and exit_logthread_t.
  std::mutex threadLock;
  os::UniqueHandle endEvent;
  os::UniqueHandle thread;
  uint32_t initCount = 0;
};

// The state lives as long as the library (never destroyed, so that detach
// hooks that run late still find it). It sits in the library's own storage:
// an unload takes it along, after ReleaseLogState gave back what it holds.
LogState& State();

LogSettings CurrentSettings();
void ApplySettings(const LogSettings& settings);

// Holds the log file's cross-process lock (a no-op without one).
class LogFileLock {
 public:
  explicit LogFileLock(const LogState& st);
  ~LogFileLock();
  LogFileLock(const LogFileLock&) = delete;
  LogFileLock& operator=(const LogFileLock&) = delete;

 private:
  os::Handle mutex_;
  bool held_ = false;
};

// Under log_crisec and the file lock: appends the bytes at the end of the
// file through this process's handle and adds them to copylen.
void AppendLocked(LogState& st, const std::string& bytes);
// Under log_crisec and the file lock: copies the file, read through handle,
// to its dated name and empties it.
bool RotateLocked(LogState& st, os::Handle handle);
// "<path without extension>_YYYY-MM-DD_hh_mm_ss_mmm.log".
std::string RotationName(const std::string& logPath);
// "%04d-%02d-%02d %02d:%02d:%02d.%03d" of the local time now.
std::string DateTimeNow();

}  // namespace gige2
