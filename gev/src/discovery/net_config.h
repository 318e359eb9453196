// A camera's IP configuration: FORCEIP (a temporary address by MAC
// address, from a socket of its own) and the persistent configuration in
// the camera's bootstrap registers.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// GEVForceIp: sends the FORCEIP (addresses in host order, mac in wire
// order) as a broadcast from the first adapter in the new address's subnet,
// else from any address. Address 0 is sent once without acknowledge; any
// other waits for the camera's acknowledge, up to 3 attempts of 1 s.
uint16_t ForceIp(uint32_t ip, uint32_t mask, uint32_t gateway, const uint8_t mac[6]);

// Sends the FORCEIP on socket s and waits for its acknowledge, as above.
uint16_t SendForceIp(os::Socket s, uint32_t ip, uint32_t mask, uint32_t gateway, const uint8_t mac[6]);

// Sends a FORCEIP with address 0.0.0.0 and the given mask and gateway (host
// order) to the camera with that MAC address (wire order) from adapter
// adapterIp (net), the one the camera was opened through, without waiting
// for an acknowledge: the camera restarts its IP configuration.
void SendRestartForceIp(uint32_t adapterIp, const uint8_t mac[6], uint32_t mask, uint32_t gateway);

// The persistent configuration (host order); *dhcp 1 when DHCP is chosen.
uint16_t GetNetConfig(DeviceRecord& rec, uint8_t* dhcp, uint32_t* ip, uint32_t* mask, uint32_t* gateway);
// Chooses DHCP (dhcp not 0) or the persistent address; on success the close
// restarts the camera's IP configuration (netConfigChanged).
uint16_t SetNetConfig(DeviceRecord& rec, uint8_t dhcp, uint32_t ip, uint32_t mask, uint32_t gateway);

}  // namespace gev
