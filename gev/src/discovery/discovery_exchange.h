// Receiving on the sockets of their own that discovery, the access probe
// and FORCEIP use: one datagram within a deadline, with its sender.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/net.h"
#include "wire/gvcp.h"

namespace gev {

struct Datagram {
  uint8_t data[gvcp::kReceiveBuffer];
  size_t size = 0;
  bool cut = false;  // longer than the buffer: no acknowledge of ours
  uint32_t from = 0; // net
  uint16_t port = 0;
};

enum class Received : uint8_t { Datagram, Timeout, WaitFailed, ReceiveFailed };

// Milliseconds of a monotonic clock.
uint64_t NowMs();

// Waits for one datagram until deadlineMs (NowMs time), at most maxWaitMs.
Received ReceiveBefore(os::Socket s, uint64_t deadlineMs, uint32_t maxWaitMs, Datagram* d);

// True when d is an acknowledge from cameraIp:3956 (net) with an id in
// [firstId, lastId]; its header in *h.
bool IsAckFrom(const Datagram& d, uint32_t cameraIp, uint16_t firstId, uint16_t lastId, gvcp::AckHeader* h);

}  // namespace gev
