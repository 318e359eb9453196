// The camera's image ring.
#include "ring_buffer.h"

#include <cstdlib>

namespace gev {

void FreeCallerBuffers(DeviceRecord& rec) {
  std::free(rec.callerBuffers);
  rec.callerBuffers = nullptr;
  rec.callerBufferCount = 0;
}

}  // namespace gev
