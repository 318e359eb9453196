// The process's rights: whether it runs as an administrator, and starting a
// program again with an administrator's rights.
#pragma once

#include <cstdint>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorCancelled = 1223;

// Windows: the process token is a member of BUILTIN\Administrators
// (CheckTokenMembership). POSIX: the effective user is root.
OS_API bool IsUserAdmin();

// Starts the program at path (UTF-8) with an administrator's rights and no
// parameters, shown normally: ShellExecuteEx with the verb "runas", which
// asks the user first. 0 and the new process's handle (signalled when it
// ends; CloseHandle it) when it started; kErrorCancelled when the user
// declined; else the system's error, *process 0. POSIX has no such prompt and
// nothing to gain from one: kErrorNotSupported, nothing is started.
OS_API uint32_t StartElevated(const char* path, Handle* process);

}  // namespace os
