// The simulator's wire field types and byte helpers are the platform
// layer's (os/wire.h); its records of each protocol are its own.
#pragma once

#include "os/wire.h"

namespace sim {
namespace wire = os::wire;
}  // namespace sim
