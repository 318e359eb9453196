// The camera's image ring, as far as closing a slot sees it.
#pragma once

#include "device_table.h"

namespace gev {

// Frees the list of caller buffers (std::malloc'ed; the buffers themselves
// belong to the caller) and clears it.
void FreeCallerBuffers(DeviceRecord& rec);

}  // namespace gev
