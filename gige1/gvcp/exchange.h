// The receiving side of the GVCP client's exchanges: the event wait and the
// single receive that discovery, probe and drain share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gige1/gvcp_client.h"

namespace gige1::gvcp {

// The largest datagram taken in one receive.
constexpr size_t kReceiveSize = 16384;

// One step of an exchange: a wait of up to ms for the endpoint's event (reset
// after it, whatever woke it) and, when it was set, one receive of at most
// kReceiveSize bytes (a longer datagram, or none, is Nothing).
enum class Step { Datagram, Nothing, Timeout, Failed, Error };
struct Datagram {
  size_t length = 0;
  uint32_t ip = 0;  // sender, host order
  uint16_t port = 0;
};
Step NextDatagram(const Endpoint& endpoint, uint32_t ms, uint8_t* buffer, Datagram* datagram);

}  // namespace gige1::gvcp
