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

#include <cstdint>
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

// UTF-16 and UTF-8.
std::wstring Widen(const std::string& s);
std::string Narrow(const wchar_t* s);

}  // namespace detail
}  // namespace os
