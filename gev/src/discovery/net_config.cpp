// The camera's persistent IP configuration.
#include "discovery/net_config.h"

#include "device/control_channel.h"

namespace gev {

namespace {
using namespace gvcp;
// Network interface configuration bits (register 0x0014).
constexpr uint32_t kPersistentIpOn = 0x1;
constexpr uint32_t kDhcpOn = 0x2;
constexpr uint32_t kChoiceBits = kPersistentIpOn | kDhcpOn;
}  // namespace

// A failed read returns at once, and outputs filled before it keep their new values.
uint16_t GetNetConfig(DeviceRecord& rec, uint8_t* dhcp, uint32_t* ip, uint32_t* mask, uint32_t* gateway) {
  uint32_t config = 0;
  if (uint16_t status = ReadRegister(rec, kRegInterfaceConfig, &config)) return status;
  *dhcp = (config & kDhcpOn) ? 1 : 0;
  if (uint16_t status = ReadRegister(rec, kRegPersistentIp, ip)) return status;
  if (uint16_t status = ReadRegister(rec, kRegPersistentMask, mask)) return status;
  return ReadRegister(rec, kRegPersistentGateway, gateway);
}

uint16_t SetNetConfig(DeviceRecord& rec, uint8_t dhcp, uint32_t ip, uint32_t mask, uint32_t gateway) {
  uint32_t config = 0;
  if (uint16_t status = ReadRegister(rec, kRegInterfaceConfig, &config)) return status;
  // Clears both choices so that just one is set again, and keeps the register's other bits: 0x5
  // becomes 0x4, then 0x6 with DHCP or 0x5 with the persistent address.
  config &= ~kChoiceBits;
  if (dhcp) {
    if (uint16_t status = WriteRegister(rec, kRegInterfaceConfig, config | kDhcpOn)) return status;
  } else {
    const uint32_t values[][2] = {{kRegInterfaceConfig, config | kPersistentIpOn},
                                  {kRegPersistentIp, ip},
                                  {kRegPersistentMask, mask},
                                  {kRegPersistentGateway, gateway}};
    // Written in the order of the table, the choice first. The first failure ends the loop, and
    // what was written before it stays in the camera.
    for (const auto& v : values)
      if (uint16_t status = WriteRegister(rec, v[0], v[1])) return status;
  }
  // Reached only when all writes succeeded.
  rec.netConfigChanged = 1;
  return 0;
}

}  // namespace gev
