// The socket side of a receive thread: waits on the stream socket for up to
// scTimeoutTrans (polling it for kPollUs first) and takes the datagrams
// waiting there in batches, into buffers allocated once, keeping only those
// sent from the camera's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/device_table.h"
#include "os/net.h"

namespace gev {

// How long a wait polls the socket before it sleeps.
constexpr int64_t kPollUs = 50;

class StreamReceiver {
 public:
  // Buffers for datagrams of up to datagramSize bytes (longer ones are cut).
  StreamReceiver(DeviceRecord& rec, size_t datagramSize);
  bool Ready() const { return memory_ != nullptr; }

  // Waits for the socket: 1 when datagrams were taken, 0 after a quiet
  // wait, -1 when the wait or the receive failed (the socket error in
  // LastError()). Call it when Next has nothing more.
  int Wait();
  int LastError() const { return error_; }
  // The next datagram of the batch sent by the camera; false when the batch
  // is used up.
  bool Next(const uint8_t** data, size_t* size);

 private:
  DeviceRecord& rec_;
  int64_t waitUs_;
  int64_t pollTicks_;
  std::unique_ptr<uint8_t[]> memory_;
  os::ReceiveSlot slots_[os::kMaxReceiveBatch];
  size_t count_ = 0, next_ = 0;
  int error_ = 0;
};

}  // namespace gev
