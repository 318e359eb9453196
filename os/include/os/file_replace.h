// Replacing a whole file in one step.
#pragma once

#include <cstddef>

#include "os/export.h"

namespace os {

// Writes data to a temporary file in path's folder, flushes it to disk and
// puts it in the place of path (created when missing; an existing file keeps
// its permissions). Readers see the old or the new contents, never a part.
// False when any step fails: path is then unchanged and the temporary file
// removed; GetLastError tells why.
OS_API bool ReplaceFileContents(const char* path, const void* data, size_t size);

}  // namespace os
