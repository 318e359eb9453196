// Process facts on Windows.
#include "os/process_info.h"

#include "internal.h"

namespace os {

uint32_t GetPriorityClass() { return ::GetPriorityClass(::GetCurrentProcess()); }

int GetCurrentThreadPriority() { return ::GetThreadPriority(::GetCurrentThread()); }

bool IsWow64Process() {
  BOOL wow = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow) && wow;
}

}  // namespace os
