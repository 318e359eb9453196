// Stand-in device opens of the Win32 layer (devio.cpp), used by the file
// calls: a path "\\.\NAME" of a registered stand-in driver opens it instead
// of the system's device.
#pragma once

#include <cstdint>

#include "os/file.h"

namespace os {
namespace detail {

// True when path names a stand-in device; then *result is its handle or 0
// (the last error tells why).
bool OpenStandInDevice(const char* path, uint32_t access, uint32_t shareMode, uint32_t flags, Handle* result);
bool IsStandInDevice(Handle h);
// A read request of the stand-in device behind h.
bool StandInRead(Handle h, void* buffer, uint32_t size, uint32_t* bytesRead, Overlapped* overlapped);

}  // namespace detail
}  // namespace os
