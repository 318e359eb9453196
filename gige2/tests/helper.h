// Scratch files and the second process (gige2_helper) of the gige2 tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/system.h"
#include "os/testing.h"

namespace gige2test {

// The "olk" folder under the common application-data folder (created).
inline std::string OlkFolder() {
  std::string folder;
  EXPECT_TRUE(os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder));
  std::string olk = os::NativePath((folder + "\\olk").c_str());
  os::CreateDirectory(olk.c_str());
  return olk;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(os::NativePath(path.c_str()), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(os::NativePath(path.c_str()), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Starts gige2_helper with args; its handle, empty on failure.
inline os::UniqueHandle StartHelper(const std::vector<std::string>& args) {
  static int anchor;
  std::string path = os::ModuleFolderOf(&anchor) + "/gige2_helper";  // ".exe" found on Windows
  return os::UniqueHandle(os::StartTestProgram(path, args));
}

// Waits for a helper to end; its exit code, 0xFFFFFFFF when it hangs.
inline uint32_t WaitHelper(const os::UniqueHandle& process, uint32_t timeoutMs = 60000) {
  return os::WaitTestProgram(process.get(), timeoutMs);
}

}  // namespace gige2test
