// Support for test binaries: the isolation check.
#pragma once

#include <string>

#include "os/export.h"

namespace os {

// Empty when the process runs isolated (a network namespace of its own with
// only loopback and veth pairs the tests made, its own machine-state root and
// object prefix); otherwise why not.
OS_API std::string TestIsolationProblem();

}  // namespace os
