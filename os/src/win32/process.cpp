// Command-line start on Windows: CreateProcess without a window.
#include <vector>

#include "../common/system_process.h"
#include "internal.h"
#include "os/process.h"

namespace os {

// Runs a command line in a hidden process, blocks without a time limit until it ends, and hands
// back its exit code; *exitCode is written only on success.
bool RunSystemProcess(const std::string& commandLine, uint32_t* exitCode) {
  // CreateProcess wants a writable, null-terminated command line, hence the copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  ::CloseHandle(pi.hThread);
  DWORD code = 0;
  const bool read = ::WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                    ::GetExitCodeProcess(pi.hProcess, &code);
  // Saved first because CloseHandle may overwrite the error the caller is to see.
  const DWORD error = ::GetLastError();
  ::CloseHandle(pi.hProcess);
  if (!read) {
    ::SetLastError(error);
    return false;
  }
  *exitCode = code;
  return true;
}

}  // namespace os
