// Shared helpers of the Win32 implementation. Every Win32 header comes in
// through here, so that the API's A/W macros that clash with the platform
// layer's own names are removed in one place.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // Windows 7: GetTickCount64, WSA_FLAG_NO_HANDLE_INHERIT
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#define FD_SETSIZE 1024  // SelectRead takes more sockets than Winsock's default 64

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#undef CreateEvent
#undef OpenEvent
#undef CreateMutex
#undef OpenMutex
#undef CreateProcess
#undef CreateFileMapping
#undef OpenFileMapping
#undef LoadLibrary
#undef CreateFile
#undef CopyFile
#undef DeleteFile
#undef MoveFile
#undef CreateDirectory
#undef MessageBox
#undef RegOpenKeyEx
#undef RegCreateKeyEx
#undef RegQueryValueEx
#undef RegSetValueEx
#undef RegDeleteValue
#undef RegDeleteKeyEx
#undef RegDeleteTree
#undef RegEnumKeyEx
#undef RegEnumValue

#include <cstdint>
#include <functional>
#include <string>

#include "os/kernel.h"

namespace os {
namespace detail {

inline HANDLE H(Handle h) { return reinterpret_cast<HANDLE>(h); }
inline Handle FromH(HANDLE h) { return reinterpret_cast<Handle>(h); }

// The Win32 name of a named object: with a test's object prefix
// (OLK_OBJECT_PREFIX) after the "Global\" or "Local\" namespace part;
// without one, the name as the system defines it.
std::string KernelObjectName(const char* name);

// Value of an environment variable, empty when unset.
std::string Env(const char* name);

// Handles that os gives out for objects of its own (stand-in device opens,
// device-change watches): a placeholder kernel object whose CloseHandle runs
// the closer first. The closer runs once, outside any os lock.
Handle AddOwnHandle(std::function<void()> closer);
// The same for a kernel object of its own (a watch's event).
void AttachCloser(Handle h, std::function<void()> closer);

// True when the process runs as a test (tools/olk-isolate sets this).
bool RunsIsolated();

// UTF-16 and UTF-8.
std::wstring Widen(const std::string& s);
std::string Narrow(const wchar_t* s);

}  // namespace detail
}  // namespace os
