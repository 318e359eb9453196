// The SDK log's writer thread: at every wake it reads the entries' pieces
// waiting in its channel into a 4096-byte buffer, and appends the buffer to
// the log file when it is full, on a flush request and when it stops.
#include "log_file.h"
#include "os/datagram_channel.h"
#include "os/file.h"
#include "sdk_log.h"

namespace camsdk {

uint32_t SdkLog::WriterThread(void* self) {
  auto* log = static_cast<SdkLog*>(self);
  // The handles as they were when the writer started: the writers' side may
  // let them go once it has waited for the thread.
  log->RunWriter(log->dataEvent_, log->readyEvent_);
  return 0;
}

void SdkLog::RunWriter(os::Handle dataEvent, os::Handle readyEvent) {
  server_ = os::CreateDatagramChannel(mailslot_.c_str(), kBufferSize, os::kInfinite);
  if (!server_) return;  // another process holds the name: the writers stay direct
  mailslotReady_.store(true);
  os::SetEvent(readyEvent);
  while (run_.load()) {
    if (os::WaitForSingleObject(dataEvent, os::kInfinite) == os::kWaitFailed) break;
    if (!mailslotReady_.load()) break;  // stopped
    Drain();
    if (flushRequest_.load() || !run_.load()) Flush();
  }
  // Everything sent before the stop reaches the file.
  Drain();
  Flush();
  os::CloseHandle(server_);
  server_ = 0;
}

// Moves the oldest message into the buffer, writing the buffer out first when
// the message would fill it; false when none waits.
bool SdkLog::ReadOne() {
  uint32_t next = os::kNoDatagram, count = 0;
  if (!os::GetDatagramChannelInfo(server_, &next, &count) || next == os::kNoDatagram) return false;
  if (held_ + next >= kBufferSize) Flush();
  uint32_t got = 0;
  if (!os::ReadFile(server_, buffer_ + held_, kBufferSize - held_, &got)) return false;
  held_ += got;
  if (held_ >= kBufferSize) Flush();
  return true;
}

// Every message waiting: read until none is reported, since a platform may
// count fewer than are waiting.
void SdkLog::Drain() {
  while (ReadOne()) {
  }
}

void SdkLog::Flush() {
  if (held_ > 0) {
    const os::Handle f = logfile::OpenAtEnd(path_);
    if (!f) {
      run_.store(false);
      open_.store(false);
    } else {
      if (!logfile::WriteAll(f, buffer_, held_)) {
        run_.store(false);
        open_.store(false);
      }
      os::CloseHandle(f);
    }
  }
  held_ = 0;
  flushRequest_.store(false);
}

}  // namespace camsdk
