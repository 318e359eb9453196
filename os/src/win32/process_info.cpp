// Process facts on Windows.
#include "os/process_info.h"

#include "../common/wow64.h"

#include "internal.h"

namespace os {

// Answers queries about the current process and thread straight from the Win32 API, with no state
// kept between calls.
uint32_t GetPriorityClass() { return ::GetPriorityClass(::GetCurrentProcess()); }

int GetCurrentThreadPriority() { return ::GetThreadPriority(::GetCurrentThread()); }

bool IsWow64Process() {
  // An override, where one is found, wins over what Windows reports.
  if (bool wow64 = false; detail::FindWow64Override(&wow64)) return wow64;
  BOOL wow = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow) && wow;
}

bool GetProcessCpuTimes(double* userSeconds, double* kernelSeconds) {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return false;
  auto seconds = [](const FILETIME& t) {
    // FILETIME counts 100 ns units, so 25,000,000 becomes 2.5 seconds.
    return static_cast<double>(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  *userSeconds = seconds(user);
  *kernelSeconds = seconds(kernel);
  return true;
}

}  // namespace os
