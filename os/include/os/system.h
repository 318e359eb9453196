// Machine state and system queries: the machine-state root, known folders,
// the Windows version, privileges.
//
// What Windows keeps in the system (common application data, program and
// system folders, the registry, installed drivers) lives on POSIX under one
// folder, the machine-state root (OLK_SYSTEM_ROOT), so that every test run
// has its own machine.
#pragma once

#include <cstdint>
#include <string>

#include "os/export.h"

namespace os {

// The machine-state root: OLK_SYSTEM_ROOT, or a folder of the user's own when
// it is not set (on Windows: empty, the system itself is the machine).
OS_API std::string SystemRoot();

enum class KnownFolder {
  CommonAppData,    // %ProgramData% (CSIDL_COMMON_APPDATA)
  ProgramFiles,     // %ProgramFiles%
  ProgramFilesX86,  // %ProgramFiles(x86)%
  Windows,          // %windir%
  System,           // %windir%\System32
  SystemX86,        // %windir%\SysWOW64
  Temp,             // the temporary folder
};
// Path of a known folder without a trailing separator; created when missing.
// False (and GetLastError) when it cannot be found or made.
OS_API bool GetKnownFolder(KnownFolder folder, std::string* path);

// The Windows version as RtlGetVersion reports it. This platform answers
// 10.0.19045. Test setting: SetOsVersionOverride makes this process and the
// processes of its machine-state root see another version (6.1.7601, ...);
// major 0 removes the override.
struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 0;  // 2 = VER_PLATFORM_WIN32_NT
};
OS_API bool GetOsVersion(OsVersion* version);
OS_API bool SetOsVersionOverride(uint32_t major, uint32_t minor, uint32_t build);

// Test setting beside it: IsWow64Process (os/process_info.h) of this process
// and of the processes of its machine-state root answers as state says, so
// that a process of either width takes a 32-bit-on-64-bit path or not;
// Actual removes the override.
enum class Wow64Override { Actual, Native, Wow64 };
OS_API bool SetWow64Override(Wow64Override state);

// Enables a privilege ("SeLoadDriverPrivilege", ...) in the process's token.
// Always granted on this platform.
OS_API bool EnablePrivilege(const char* name);

}  // namespace os
