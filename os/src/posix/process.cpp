// Command-line start on POSIX: the line is split as a Windows program's
// runtime would split it, and the program started without a shell.
#include <vector>

#include "../common/system_process.h"
#include "os/kernel.h"
#include "os/process.h"

namespace os {

bool RunSystemProcess(const std::string& commandLine, uint32_t* exitCode) {
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  Handle process = CreateProcess(argv.data());
  if (!process) return false;
  const bool ended = WaitForSingleObject(process, kInfinite) == kWaitObject0;
  const bool read = ended && GetExitCodeProcess(process, exitCode);
  CloseHandle(process);
  return read;
}

}  // namespace os
