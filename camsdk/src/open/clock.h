// The clocks that the post-open initialisation sets the camera's time from:
// the local time and the performance counter, replaceable for tests.
#pragma once

#include <cstdint>

#include "os/time.h"

namespace camsdk {

struct Clock {
  os::LocalTime (*localTime)();
  int64_t (*counter)();
  int64_t (*frequency)();
};

const Clock& TheClock();
// null: the system's clocks again.
void SetClock(const Clock* clock);

}  // namespace camsdk
