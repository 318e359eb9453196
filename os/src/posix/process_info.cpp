// Process facts on POSIX: the nice value stands for the priority class.
#include "os/process_info.h"

#include "../common/wow64.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cstring>

namespace os {

uint32_t GetPriorityClass() {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  if (nice == -1 && errno != 0) nice = 0;
  if (nice <= -20) return 0x100;
  if (nice <= -10) return 0x80;
  if (nice < 0) return 0x8000;
  if (nice == 0) return 0x20;
  if (nice < 10) return 0x4000;
  return 0x40;
}

// Threads here share the process's scheduling; none is raised or lowered.
int GetCurrentThreadPriority() { return 0; }

bool IsWow64Process() {
  if (bool wow64 = false; detail::FindWow64Override(&wow64)) return wow64;
  if (sizeof(void*) != 4) return false;
  struct utsname u;
  return uname(&u) == 0 && std::strcmp(u.machine, "x86_64") == 0;
}

bool GetProcessCpuTimes(double* userSeconds, double* kernelSeconds) {
  rusage u{};
  if (getrusage(RUSAGE_SELF, &u) != 0) return false;
  *userSeconds = static_cast<double>(u.ru_utime.tv_sec) + u.ru_utime.tv_usec / 1e6;
  *kernelSeconds = static_cast<double>(u.ru_stime.tv_sec) + u.ru_stime.tv_usec / 1e6;
  return true;
}

}  // namespace os
