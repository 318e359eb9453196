// The export layer's guard: no exception crosses into the caller.
#pragma once

#include <cstdint>

namespace camsdk {

// body's result; result when body throws (no memory, most likely).
template <class Body>
uint32_t Guarded(uint32_t result, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return result;
  }
}

}  // namespace camsdk
