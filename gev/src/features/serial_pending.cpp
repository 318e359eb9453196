/*
 * Keeps one byte queue per camera, drained from the front by Take.
 */
#include "features/serial_pending.h"

#include <cstring>

#include "device/device_table.h"

namespace gev {

namespace {

SerialPending g_pending[kMaxCameras];

}  // namespace

void SerialPending::Take(uint8_t* out, size_t n) {
  std::memcpy(out, bytes, n);
  // The ranges can overlap, hence memmove: with size 4 and n 1, three bytes move down.
  std::memmove(bytes, bytes + n, size - n);
  size -= n;
}

SerialPending& PendingSerialBytes(uint8_t camera) { return g_pending[camera - 1]; }

void ClearPendingSerialBytes(uint8_t camera) {
  if (ValidCamera(camera)) g_pending[camera - 1].size = 0;
}

}  // namespace gev
