// The message-log file that Enable_Message_Log switches, apart from the
// library's log.
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "common/interface_api.h"
#include "log/gen2_log.h"
#include "os/file.h"
#include "os/time.h"

namespace gige2 {

namespace {

// The open message-log file and its name, under their lock.
struct MessageLog {
  std::mutex lock;
  os::UniqueHandle file;
  std::string name;
};

MessageLog& Log() {
  // Never deleted, so the lock and the file remain usable while other statics are being destroyed
  // at exit.
  static MessageLog* log = new MessageLog;
  return *log;
}

bool Append(os::Handle file, const std::string& text) {
  uint32_t written = 0;
  // Moves to the end before writing, which keeps what the file already holds. A short write counts
  // as failure.
  return os::SetFilePointer(file, 0, os::kFileEnd) &&
         os::WriteFile(file, text.data(), static_cast<uint32_t>(text.size()), &written) &&
         written == text.size();
}

// The format must take exactly three ints, in the order hour, minute, second; the result is cut to
// 63 characters.
std::string Clock(const char* format) {
  os::LocalTime t = os::GetLocalTime();
  char buf[64];
  std::snprintf(buf, sizeof buf, format, t.hour, t.minute, t.second);
  return buf;
}

}  // namespace

uint32_t message_log_enable(uint32_t mode, const char* fileName) {
  MessageLog& log = Log();
  std::lock_guard<std::mutex> lock(log.lock);
  if (mode == 0) {
    if (log.file) {
      Append(log.file.get(), log.name + Clock(" logfile log ended %02d:%02d.%02d") + "\r\n\r\n");
      log.file.reset();
    }
    return 0;
  }
  // Enabling again closes the previous file first, without an "ended" line. If a later step fails,
  // no message log is open.
  log.file.reset();
  std::string name = fileName && *fileName ? fileName : "vx3_GigE2.log";
  if (name.size() > 499) return kErrMessageLog;  // cut, it would name another file
  os::UniqueHandle file(os::CreateFile(name.c_str(), os::kGenericRead | os::kGenericWrite,
                                       os::kFileShareRead | os::kFileShareWrite, os::kOpenAlways,
                                       os::kFileAttributeNormal));
  if (!file) return kErrMessageLog;
  if (!Append(file.get(), name + Clock("GigE2 logfile log started %02d:%02d:%02d"))) return kErrMessageLog;
  // Stored only once the start text is written; on the failure returns above, the local handle
  // closes the new file.
  log.file = std::move(file);
  log.name = name;
  return 0;
}

}  // namespace gige2
