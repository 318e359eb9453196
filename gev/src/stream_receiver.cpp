/*
 * Waits for stream datagrams, takes a batch with one receive call and hands out those sent from
 * the camera's address. Wait fills the slots and resets the counters that Next walks, so Next must
 * be called until it returns false before the next Wait. Pointers from Next lead into the slot
 * buffers, which the following batch reuses.
 */
#include "stream_receiver.h"

#include <new>

namespace gev {

StreamReceiver::StreamReceiver(DeviceRecord& rec, size_t datagramSize)
    : rec_(rec), waitUs_(int64_t{rec.scTimeoutTrans} * 1000) {
  memory_.reset(new (std::nothrow) uint8_t[datagramSize * os::kMaxReceiveBatch]);
  for (size_t i = 0; i < os::kMaxReceiveBatch; ++i) {
    slots_[i] = os::ReceiveSlot{};
    slots_[i].buffer = memory_ ? memory_.get() + i * datagramSize : nullptr;
    slots_[i].size = datagramSize;
  }
}

// A result of 1 does not promise a camera datagram: when others sent the whole batch, Next returns
// false at once.
int StreamReceiver::Wait() {
  count_ = next_ = 0;
  const int ready = os::SelectRead(rec_.streamSocket, waitUs_);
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
