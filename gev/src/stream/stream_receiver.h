// The socket side of a receive thread: waits on the stream socket for up to
// scTimeoutTrans and takes the datagrams waiting there in batches, into
// buffers allocated once, keeping only those sent from the camera's address.
//
// While datagrams arrive the thread looks again at once after a full batch
// and after a moment (kGatherUs) otherwise, so that each look takes a batch;
// once a look finds nothing it sleeps in the kernel until a datagram comes.
//
// A placement lets datagrams land where their payload belongs: the i-th
// datagram of a batch puts its bytes after the header straight into the
// place planned for it. One that turns out not to be the datagram planned
// there is put back together in the receiver's buffer before any datagram
// of the batch is handed out (the place's bytes are then left over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/device_table.h"
#include "os/net.h"

namespace gev {

// How long a receive thread that takes datagrams lets more arrive before it
// looks again: short against what the socket's receive buffer holds at line rate.
constexpr uint32_t kGatherUs = 100;

// Where the payload of the next batch's datagrams goes.
struct DatagramPlace {
  uint8_t* at = nullptr;  // null: into the receiver's buffer
  size_t header = 0;      // bytes before the payload
  size_t size = 0;        // payload bytes that go to at
};
class Placement {
 public:
  // Fills places for the first datagrams of the next batch (at most max):
  // how many were planned.
  virtual size_t Plan(DatagramPlace* places, size_t max) = 0;
  // Whether a datagram that arrived at position i is the one planned there
  // (its header is at datagram, its bytes after the header at the place).
  virtual bool Fits(size_t i, const uint8_t* datagram, size_t length) const = 0;

 protected:
  ~Placement() = default;
};

// One datagram of a batch. payload: where its bytes after the header are
// when they landed at their place (null: they follow the header at data).
struct Datagram {
  const uint8_t* data = nullptr;
  size_t size = 0;
  const uint8_t* payload = nullptr;
};

class StreamReceiver {
 public:
  // Buffers for datagrams of up to datagramSize bytes (longer ones are cut).
  StreamReceiver(DeviceRecord& rec, size_t datagramSize);
  bool Ready() const { return memory_ != nullptr; }

  // Waits for the socket: 1 when datagrams were taken, 0 after a quiet
  // wait, -1 when the wait or the receive failed (the socket error in
  // LastError()). Call it when Next has nothing more; placement (may be
  // null) plans where the batch's payload goes.
  int Wait(Placement* placement = nullptr);
  int LastError() const { return error_; }
  // The next datagram of the batch sent by the camera; false when the batch
  // is used up.
  bool Next(Datagram* datagram);

 private:
  int Receive(Placement* placement);
  void Settle(const Placement* placement);

  DeviceRecord& rec_;
  int64_t waitUs_;
  size_t datagramSize_;
  std::unique_ptr<uint8_t[]> memory_;
  os::ReceiveSlot slots_[os::kMaxReceiveBatch];
  bool placed_[os::kMaxReceiveBatch] = {};  // the slot's payload is at its place
  size_t count_ = 0, next_ = 0;
  size_t lastCount_ = 0;  // datagrams the last look took
  int error_ = 0;
};

}  // namespace gev
