// Network configuration of a camera as the close sees it.
#pragma once

#include <cstdint>

namespace gev {

// Sends a FORCEIP with address 0.0.0.0 and the given mask and gateway (host
// order) to the camera with that MAC address (wire order), without waiting
// for an acknowledge: the camera restarts its IP configuration.
void SendRestartForceIp(const uint8_t mac[6], uint32_t mask, uint32_t gateway);

}  // namespace gev
