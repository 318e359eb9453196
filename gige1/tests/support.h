// What the VX3_GigE1 tests share: files of the machine-state root, the
// library's log read back, discovery acknowledges made by hand, and the
// second process (gige1_peer).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acks.h"
#include "library_log.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/system.h"
#include "os/testing.h"

namespace gige1test {

// A folder of the machine-state root in this platform's form.
inline std::string KnownFolder(os::KnownFolder folder, const char* below = "") {
  std::string path;
  EXPECT_TRUE(os::GetKnownFolder(folder, &path));
  return os::NativePath((path + below).c_str());
}
inline std::string LogFolder() { return KnownFolder(os::KnownFolder::CommonAppData, "\\olk"); }

inline std::string FileText(const std::string& path) {
  std::string text;
  os::Handle f = os::CreateFile(path.c_str(), os::kGenericRead, os::kFileShareRead | os::kFileShareWrite,
                                os::kOpenExisting, os::kFileAttributeNormal);
  if (!f) return text;
  char buffer[4096];
  uint32_t got = 0;
  while (os::ReadFile(f, buffer, sizeof buffer, &got) && got) text.append(buffer, got);
  os::CloseHandle(f);
  return text;
}

inline void PutFile(const std::string& path, const std::string& text) {
  os::Handle f = os::CreateFile(path.c_str(), os::kGenericWrite, 0, os::kCreateAlways, os::kFileAttributeNormal);
  ASSERT_NE(f, 0u) << path;
  uint32_t written = 0;
  EXPECT_TRUE(os::WriteFile(f, text.data(), static_cast<uint32_t>(text.size()), &written));
  os::CloseHandle(f);
}

// The library's log written to a file of the test (every line but the
// delta prefix), read back as the messages after the handle.
class LogCapture {
 public:
  explicit LogCapture(uint32_t mask = 0xFFFFFFFFu & ~gige1::kLogDelta) {
    path_ = KnownFolder(os::KnownFolder::Temp, "\\gige1_capture.log");
    gige1::Log().Attach(os::CreateFile(path_.c_str(), os::kGenericRead | os::kGenericWrite,
                                       os::kFileShareRead | os::kFileShareWrite, os::kCreateAlways,
                                       os::kFileAttributeNormal));
    gige1::Log().SetMask(mask);
  }
  // The messages, each line's prefixes taken off.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    const std::string text = FileText(path_);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.rfind("ERROR ", 0) == 0) line.erase(0, 6);
      const size_t handle = line.find(' ', 13);  // after "hh:mm:ss.mmm "
      out.push_back(handle == std::string::npos ? line : line.substr(handle + 1));
      at = end + 2;
    }
    return out;
  }
  size_t Count(const std::string& message) const {
    size_t n = 0;
    for (const std::string& m : Messages()) n += m == message;
    return n;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The second process with the library's code.
inline os::Handle StartPeer(const std::vector<std::string>& args) {
  static int anchor;
  return os::StartTestProgram(os::ModuleFolderOf(&anchor) + "/gige1_peer", args);
}
// Its exit code once it ended; 0xFFFFFFFF when it did not end in time.
inline uint32_t PeerResult(os::Handle peer, uint32_t timeoutMs = 60000) {
  uint32_t code = 0xFFFFFFFFu;
  const bool ended = os::WaitForSingleObject(peer, timeoutMs) == os::kWaitObject0;
  if (!ended || !os::GetExitCodeProcess(peer, &code)) os::TerminateProcess(peer, 1);
  os::CloseHandle(peer);
  return code;
}

}  // namespace gige1test
