// Discovery of the cameras behind the host's adapters (GEVDiscovery and
// GEVDiscovery_OLK) and the one-shot access probe of a camera. Sockets of
// their own; no DeviceRecord is touched, so they may run while cameras are
// open. The caller owns the result block.
#pragma once

#include <cstdint>

#include "device/device_open.h"
#include "gev/olktessel.h"

namespace gev {

// One DISCOVERY broadcast per adapter with an address, acknowledges
// collected for timeoutMs (0 = 2000) each, then every camera probed and the
// list sorted. The generic variant lists a camera per adapter that heard it
// and, unless allSubnets, only cameras in the adapter's subnet; the maker
// variant lists each camera address once and fills acks (entry n belongs to
// records[n]; null for the generic variant). *count counts the records.
// On failure the records found so far stay, neither probed nor sorted.
uint16_t Discover(Variant variant, DiscoveryRecord* records, DiscoveryAckRecord* acks, uint8_t* count,
                  DiscoveryProgressCallback progress, uint32_t timeoutMs, bool allSubnets);

// Reads the camera's CCP register once, from a fresh socket bound to
// adapterIp:localPort (net order addresses): up to 3 attempts of 400, 800
// and 1600 ms. 0 with *ccp, the camera's status, or a library code.
uint16_t ProbeDeviceAccess(uint32_t adapterIp, uint32_t cameraIp, uint16_t localPort, uint32_t* ccp);

}  // namespace gev
