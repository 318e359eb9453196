// The list a discovery fills from the acknowledges it receives: which
// datagrams count as a camera's answer and what its records hold. No
// sockets here (discovery.h sends and receives).
#pragma once

#include <cstdint>

#include "device/device_open.h"
#include "discovery/discovery_exchange.h"
#include "gev/olktessel.h"
#include "os/net.h"

namespace gev {

// An adapter's first address and its mask (net order); 0 without one.
inline uint32_t AdapterAddress(const os::Adapter& a) { return a.addresses.empty() ? 0 : a.addresses[0].address; }
inline uint32_t AdapterMask(const os::Adapter& a) { return a.addresses.empty() ? 0 : a.addresses[0].mask; }

// What one discovery works on: the caller's blocks of kMaxDiscovered entries.
struct DiscoveryListing {
  Variant variant;
  DiscoveryRecord* records;
  DiscoveryAckRecord* acks;  // maker variant only
  uint8_t* count;
  bool allSubnets;
};

// Lists the camera that datagram d describes when it is a whole DISCOVERY
// acknowledge from port 3956 of that camera, answering request 1, heard on
// adapter (number adapterNumber), and the list has room and does not name
// it yet. The generic variant without allSubnets lists only cameras in the
// adapter's subnet.
void TakeDiscoveryAnswer(DiscoveryListing& l, const Datagram& d, const os::Adapter& adapter,
                         uint16_t adapterNumber);

}  // namespace gev
