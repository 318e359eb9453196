// Entries of the SDK log: the target of each (the file, or the writer
// thread's channel once it is ready), the pieces of an entry, and the ends of
// thread mode.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "log_file.h"
#include "os/datagram_channel.h"
#include "os/time.h"
#include "sdk_log.h"

namespace camsdk {

namespace {

// Carries an entry from Write to its target and keeps the handles in step as the log moves from
// direct writing to the writer thread. Write filters and locks, ChooseTarget picks the handle and
// takes thread mode one stage further, and WritePieces sends the parts. A failed write closes its
// target and switches the log off. ChooseTarget, Close and StopWriter share EndWriter to stop the
// thread.
constexpr uint32_t kEntryWaitMs = 2000;
constexpr uint32_t kReadyWaitMs = 20000;
constexpr uint32_t kWriterEndWaitMs = 20000;
constexpr uint32_t kFailedWriterEndWaitMs = 500;

}  // namespace

bool SdkLog::LockEntries() {
  if (!entryMutex_) return false;
  const uint32_t r = os::WaitForSingleObject(entryMutex_, kEntryWaitMs);
  // An abandoned mutex is also owned by the waiter, so it counts as locked and must be released.
  return r == os::kWaitObject0 || r == os::kWaitAbandoned0;
}

void SdkLog::Write(int32_t code, const char* text, uint32_t mask) {
  // Every requested bit must be set: mask 3 against settings 1 gives 1, not 3, and the entry is
  // dropped. Mask 0 passes whenever the log is open.
  if (!open_.load() || (mask & settings_.mask) != mask) return;
  if (!LockEntries()) return;
  WriteLocked(code, text ? text : "");
  os::ReleaseMutex(entryMutex_);
}

void SdkLog::WriteLocked(int32_t code, const char* text) {
  // The log may have been closed while this entry waited for the mutex, by Close or by the writer
  // thread.
  if (!open_.load()) return;
  bool offAfterEntry = false;
  const os::Handle target = ChooseTarget(&offAfterEntry);
  if (!target) {
    // The file went when the entries moved to the channel.
    open_.store(false);
    return;
  }
  const bool throughWriter = target == client_;
  if (!WritePieces(target, code, text)) {
    os::CloseHandle(target);
    if (throughWriter) {
      client_ = 0;
      clientOpen_.store(false);
    } else {
      file_ = 0;
    }
    open_.store(false);
    return;
  }
  // The writer is woken only after the last piece. The reopening is left out in thread mode, even
  // while entries still go into the file.
  if (throughWriter)
    os::SetEvent(dataEvent_);
  else if (!settings_.threadMode && settings_.flush == 0)
    ReopenFile();
  if (offAfterEntry) open_.store(false);
}

os::Handle SdkLog::ChooseTarget(bool* offAfterEntry) {
  if (!settings_.threadMode) return file_;
  if (clientOpen_.load()) return client_;
  if (!thread_) {
    dataEvent_ = os::CreateEvent(false, false, nullptr);
    readyEvent_ = os::CreateEvent(false, false, nullptr);
    // Must be set before the thread starts, since RunWriter leaves its loop as soon as it finds
    // run_ false.
    run_.store(true);
    thread_ = os::CreateThread(&SdkLog::WriterThread, this);
    if (!thread_) *offAfterEntry = true;
    // The entry that starts the writer goes into the file.
    return file_;
  }
  if (!mailslotReady_.load()) return file_;
  // The writer sets mailslotReady_ just before it signals this event, so the wait covers the gap
  // between the two.
  if (os::WaitForSingleObject(readyEvent_, kReadyWaitMs) != os::kWaitObject0) {
    EndWriter(kWriterEndWaitMs);
    *offAfterEntry = true;
    return file_;
  }
  os::ResetEvent(dataEvent_);
  client_ = os::OpenDatagramChannel(mailslot_.c_str());
  if (!client_) {
    EndWriter(kFailedWriterEndWaitMs);
    *offAfterEntry = true;
    return file_;
  }
  clientOpen_.store(true);
  // The writer opens path_ by itself for each flush, so the direct handle is no longer needed.
  os::CloseHandle(file_);
  file_ = 0;
  return client_;
}

bool SdkLog::WritePieces(os::Handle target, int32_t code, const char* text) {
  char line[64];
  if (code != -1) {
    const os::LocalTime t = os::GetLocalTime();
    std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d %02d.%02d.%4d\r\n", t.hour, t.minute, t.second,
                  t.milliseconds, t.day, t.month, t.year);
    if (!logfile::WriteAll(target, line, std::strlen(line))) return false;
  }
  if (code != 0 && code != -1) {
    std::snprintf(line, sizeof line, "ERROR %0X:\r\n", static_cast<unsigned>(code));
    if (!logfile::WriteAll(target, line, std::strlen(line))) return false;
  }
  size_t size = std::strlen(text);
  // A text of 4096 characters goes out whole, while one of 5000 is cut to 4095.
  if (size > kMaxText) size = kMaxText - 1;
  if (size > 0 && !logfile::WriteAll(target, text, size)) return false;
  return logfile::WriteAll(target, "\r\n", 2);
}

void SdkLog::ReopenFile() {
  os::CloseHandle(file_);
  file_ = logfile::OpenAtEnd(path_);
  if (!file_) open_.store(false);
}

// Ends the writer thread, which first writes all that was sent to it.
void SdkLog::EndWriter(uint32_t waitMs) {
  if (thread_) {
    // Both flags must change before the event is set. A writer woken earlier would find them
    // unchanged and wait again without a time limit.
    run_.store(false);
    mailslotReady_.store(false);
    os::SetEvent(dataEvent_);
    (void)os::WaitForSingleObject(thread_, waitMs);
    os::CloseHandle(thread_);
    thread_ = 0;
  }
  CloseWriterHandles();
}

void SdkLog::CloseWriterHandles() {
  for (os::Handle* h : {&client_, &dataEvent_, &readyEvent_}) {
    if (*h) os::CloseHandle(*h);
    *h = 0;
  }
  clientOpen_.store(false);
}

void SdkLog::Close() {
  // Closing goes on even when the mutex was not obtained in time; locked only decides whether to
  // release it.
  const bool locked = LockEntries();
  open_.store(false);
  EndWriter(kWriterEndWaitMs);
  if (file_) os::CloseHandle(file_);
  file_ = 0;
  setUp_.store(false);
  if (locked) os::ReleaseMutex(entryMutex_);
}

void SdkLog::StopWriter() {
  const bool locked = LockEntries();
  EndWriter(kWriterEndWaitMs);
  // Until a new writer is ready, entries go into the file again.
  if (open_.load() && !file_) {
    file_ = logfile::OpenAtEnd(path_);
    if (!file_) open_.store(false);
  }
  if (locked) os::ReleaseMutex(entryMutex_);
}

void SdkLog::RequestFlush() {
  if (!settings_.threadMode || !LockEntries()) return;
  // The flag comes before the event, so that the woken writer finds the request.
  flushRequest_.store(true);
  if (dataEvent_) os::SetEvent(dataEvent_);
  os::ReleaseMutex(entryMutex_);
}

void LogF(int32_t code, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // No mask is passed, so the default 0 applies and the settings' mask never filters these
  // entries.
  TheLog().Write(code, line);
}

}  // namespace camsdk
