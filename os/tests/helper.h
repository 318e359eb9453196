// Starting the platform tests' second process.
#pragma once

#include <string>
#include <vector>

#include "os/kernel.h"
#include "os/module.h"
#include "os/testing.h"

namespace ostest {

inline std::string HelperPath() {
  static int anchor;
  return os::ModuleFolderOf(&anchor) + "/os_helper";
}

// Runs os_helper with args; returns its handle (0 on failure).
inline os::Handle StartHelper(std::vector<std::string> args) {
  std::string path = HelperPath();
#if defined(_WIN32)
  path += ".exe";
#endif
  return os::StartTestProgram(path, args);
}

// Runs os_helper to its end; returns its exit code (0xFFFFFFFF when it hangs).
inline uint32_t RunHelper(std::vector<std::string> args, uint32_t timeoutMs = 10000) {
  os::Handle p = StartHelper(std::move(args));
  if (!p) return 0xFFFFFFFEu;
  const uint32_t code = os::WaitTestProgram(p, timeoutMs);
  os::CloseHandle(p);
  return code;
}

}  // namespace ostest
