// Facts about the running process that log lines show.
#pragma once

#include <cstdint>

#include "os/export.h"

namespace os {

// Priority class of this process (Windows values: 0x20 normal, 0x40 idle,
// 0x80 high, 0x100 realtime, 0x4000 below normal, 0x8000 above normal).
OS_API uint32_t GetPriorityClass();
// Priority of the calling thread (Windows levels: 0 normal, -2..2, 15, -15).
OS_API int GetCurrentThreadPriority();
// True for a 32-bit process on a 64-bit system.
OS_API bool IsWow64Process();
// CPU time this process has used so far, in user and in kernel mode (seconds).
OS_API bool GetProcessCpuTimes(double* userSeconds, double* kernelSeconds);

}  // namespace os
