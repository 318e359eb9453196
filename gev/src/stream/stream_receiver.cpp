#include "stream/stream_receiver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "os/time.h"

namespace gev {

StreamReceiver::StreamReceiver(DeviceRecord& rec, size_t datagramSize)
    : rec_(rec), waitUs_(int64_t{rec.scTimeoutTrans} * 1000), datagramSize_(datagramSize) {
  memory_.reset(new (std::nothrow) uint8_t[datagramSize * os::kMaxReceiveBatch]);
  for (size_t i = 0; i < os::kMaxReceiveBatch; ++i) {
    slots_[i] = os::ReceiveSlot{};
    slots_[i].buffer = memory_ ? memory_.get() + i * datagramSize : nullptr;
    slots_[i].size = datagramSize;
  }
}

int StreamReceiver::Wait(Placement* placement) {
  count_ = next_ = 0;
  // Datagrams came at the last look: more are on their way. After a full
  // batch more wait already; otherwise a few are let arrive first. Waking
  // for each datagram would cost more than taking them.
  if (lastCount_ > 0) {
    if (lastCount_ < os::kMaxReceiveBatch) os::SleepMicroseconds(kGatherUs);
    if (const int n = Receive(placement)) return n;
  }
  const int ready = os::SelectRead(rec_.streamSocket, waitUs_);
  if (ready == 0) return 0;
  if (ready < 0) {
    error_ = os::SocketLastError();
    return -1;
  }
  return Receive(placement) < 0 ? -1 : 1;
}

// One look at the socket: 1 when datagrams were taken, 0 when none waited,
// -1 on failure.
int StreamReceiver::Receive(Placement* placement) {
  DatagramPlace places[os::kMaxReceiveBatch];
  const size_t planned = placement ? std::min(placement->Plan(places, os::kMaxReceiveBatch), os::kMaxReceiveBatch) : 0;
  for (size_t i = 0; i < os::kMaxReceiveBatch; ++i) {
    os::ReceiveSlot& s = slots_[i];
    const bool use = i < planned && places[i].at && places[i].header + places[i].size <= datagramSize_;
    s.place = use ? places[i].at : nullptr;
    s.split = use ? places[i].header : 0;
    s.placeSize = use ? places[i].size : 0;
  }
  const int n = os::ReceiveBatch(rec_.streamSocket, slots_, os::kMaxReceiveBatch);
  if (n < 0) {
    error_ = os::SocketLastError();
    lastCount_ = 0;
    return -1;
  }
  count_ = lastCount_ = static_cast<size_t>(n);
  Settle(placement);
  return n > 0 ? 1 : 0;
}

// Before any datagram is handed out: the placed ones that are not what their
// place was planned for get their bytes back behind their header, while no
// datagram of the batch has been copied anywhere yet.
void StreamReceiver::Settle(const Placement* placement) {
  for (size_t i = 0; i < count_; ++i) {
    const os::ReceiveSlot& s = slots_[i];
    placed_[i] = false;
    if (!s.place) continue;
    uint8_t* const data = static_cast<uint8_t*>(s.buffer);
    if (s.address == rec_.cameraIp && s.length >= s.split && placement->Fits(i, data, s.length))
      placed_[i] = true;
    else if (s.length > s.split)
      std::memcpy(data + s.split, s.place, std::min(s.placeSize, s.length - s.split));
  }
}

bool StreamReceiver::Next(Datagram* d) {
  while (next_ < count_) {
    const size_t i = next_++;
    const os::ReceiveSlot& s = slots_[i];
    // Only the camera streams to this socket; anything else is dropped.
    if (s.address != rec_.cameraIp) continue;
    d->data = static_cast<const uint8_t*>(s.buffer);
    d->size = s.length;
    d->payload = placed_[i] ? static_cast<const uint8_t*>(s.place) : nullptr;
    return true;
  }
  return false;
}

}  // namespace gev
