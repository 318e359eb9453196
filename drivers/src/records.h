// The filter drivers' control codes and records, as the stand-ins answer
// them: the interface the library calls (os/filter_driver_records.h).
#pragma once

#include "os/filter_driver_records.h"

namespace drivers {
using namespace os::filter_driver;
}  // namespace drivers
