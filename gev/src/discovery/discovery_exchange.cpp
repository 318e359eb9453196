// One datagram within a deadline.
#include "discovery/discovery_exchange.h"

#include "os/time.h"

namespace gev {

// Receives single datagrams against a deadline and tells whether one is the awaited acknowledge.
// Callers add their timeout to NowMs and call ReceiveBefore until that time has passed.
uint64_t NowMs() { return os::GetTickCount64(); }

Received ReceiveBefore(os::Socket s, uint64_t deadlineMs, uint32_t maxWaitMs, Datagram* d) {
  const uint64_t now = NowMs();
  // After the deadline the wait is zero, which still takes a datagram already queued.
  uint64_t waitMs = deadlineMs > now ? deadlineMs - now : 0;
  if (waitMs > maxWaitMs) waitMs = maxWaitMs;
  const int ready = os::SelectRead(s, static_cast<int64_t>(waitMs) * 1000);
  if (ready < 0) return Received::WaitFailed;
  if (ready == 0) return Received::Timeout;
  const int n = os::ReceiveFrom(s, d->data, sizeof d->data, &d->from, &d->port);
  // This error means a datagram longer than the buffer, so it counts as received but cut.
  if (n < 0 && os::SocketLastError() != os::kWsaEMsgSize) return Received::ReceiveFailed;
  d->cut = n < 0;
  d->size = n < 0 ? sizeof d->data : static_cast<size_t>(n);
  return Received::Datagram;
}

bool IsAckFrom(const Datagram& d, uint32_t cameraIp, uint16_t firstId, uint16_t lastId, gvcp::AckHeader* h) {
  return !d.cut && d.from == cameraIp && d.port == gvcp::kPort && gvcp::ParseAckHeader(d.data, d.size, h) &&
         h->ackId.get() >= firstId && h->ackId.get() <= lastId;
}

}  // namespace gev
