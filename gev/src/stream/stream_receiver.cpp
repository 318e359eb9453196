#include "stream/stream_receiver.h"

#include <new>

#include "os/time.h"

namespace gev {

StreamReceiver::StreamReceiver(DeviceRecord& rec, size_t datagramSize)
    : rec_(rec),
      waitUs_(int64_t{rec.scTimeoutTrans} * 1000),
      pollTicks_(os::QueryPerformanceFrequency() * kPollUs / 1000000) {
  memory_.reset(new (std::nothrow) uint8_t[datagramSize * os::kMaxReceiveBatch]);
  for (size_t i = 0; i < os::kMaxReceiveBatch; ++i) {
    slots_[i] = os::ReceiveSlot{};
    slots_[i].buffer = memory_ ? memory_.get() + i * datagramSize : nullptr;
    slots_[i].size = datagramSize;
  }
}

int StreamReceiver::Wait() {
  count_ = next_ = 0;
  // The socket is polled for a moment before the thread sleeps: a camera
  // sends in bursts a few microseconds apart, and a sleeping thread can take
  // milliseconds to wake on a busy or virtual machine, longer than the
  // receive buffer holds at line rate.
  int ready = os::SelectRead(rec_.streamSocket, 0);
  if (ready == 0) {
    const int64_t pollEnd = os::QueryPerformanceCounter() + pollTicks_;
    while (ready == 0 && os::QueryPerformanceCounter() < pollEnd) ready = os::SelectRead(rec_.streamSocket, 0);
  }
  if (ready == 0) ready = os::SelectRead(rec_.streamSocket, waitUs_);
  if (ready == 0) return 0;
  const int n = ready > 0 ? os::ReceiveBatch(rec_.streamSocket, slots_, os::kMaxReceiveBatch) : os::kSocketError;
  if (n < 0) {
    error_ = os::SocketLastError();
    return -1;
  }
  count_ = static_cast<size_t>(n);
  return 1;
}

bool StreamReceiver::Next(const uint8_t** data, size_t* size) {
  while (next_ < count_) {
    const os::ReceiveSlot& s = slots_[next_++];
    // Only the camera streams to this socket; anything else is dropped.
    if (s.address != rec_.cameraIp) continue;
    *data = static_cast<const uint8_t*>(s.buffer);
    *size = s.length;
    return true;
  }
  return false;
}

}  // namespace gev
