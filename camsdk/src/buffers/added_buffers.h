// The process-wide count of added buffers: every image request that the
// queueing functions hand to an interface library adds one, whatever its
// result; starting a recording sets it to 0. It appears in the queueing
// functions' log lines as "#Bufs".
#pragma once

#include <atomic>
#include <cstdint>

namespace camsdk {

inline std::atomic<uint32_t>& AddedBufferCount() {
  static std::atomic<uint32_t> count{0};
  return count;
}

}  // namespace camsdk
