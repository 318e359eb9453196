// Exports of discovery, FORCEIP, the network configuration, the heartbeat
// and the message channel.
#include "device/control_channel.h"
#include "device/heartbeat.h"
#include "discovery/discovery.h"
#include "discovery/net_config.h"
#include "exports/export_checks.h"

using namespace gev;

namespace {
// Without control access a write would not reach the camera: say so.
uint32_t CheckControl(uint8_t camera) {
  // Ownership comes first, so a process that did not open the camera gets GEV_ERR_NOT_OPEN
  // whatever the access mode is.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  return Record(camera).accessMode == 0 ? GEV_ERR_NOT_SUPPORTED : 0;
}
}  // namespace

OLKTESSEL_API uint32_t GEVDiscovery(DiscoveryResult* result, DiscoveryProgressCallback progress, uint32_t timeoutMs,
                                    uint8_t allSubnets) {
  // Discovery takes no camera index and tests no slot, so it can run before any camera is open.
  if (!result) return GEV_STATUS_INVALID_PARAMETER;
  // The generic result has no acks to fill, hence the nullptr. Any nonzero allSubnets counts as
  // true.
  return Discover(Variant::Generic, result->records, nullptr, &result->count, progress, timeoutMs, allSubnets != 0);
}

OLKTESSEL_API uint32_t GEVDiscovery_OLK(DISCOVERY_OLK* result, DiscoveryProgressCallback progress,
                                        uint32_t timeoutMs, uint8_t allSubnets) {
  if (!result) return GEV_STATUS_INVALID_PARAMETER;
  // The maker's form passes its acks array along with the records and shares the rest of the
  // search with GEVDiscovery.
  return Discover(Variant::Maker, result->records, result->acks, &result->count, progress, timeoutMs,
                  allSubnets != 0);
}

OLKTESSEL_API uint32_t GEVForceIp(uint32_t ip, uint32_t mask, uint32_t gateway, const uint8_t* mac) {
  // The device is picked by its MAC address and not by a slot, so this pointer is the one argument
  // that must be present.
  if (!mac) return GEV_STATUS_INVALID_PARAMETER;
  return ForceIp(ip, mask, gateway, mac);
}

OLKTESSEL_API uint32_t GEVGetNetConfig(uint8_t camera, uint8_t* dhcp, uint32_t* ip, uint32_t* mask,
                                       uint32_t* gateway) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // All four outputs are required; there is no way to ask for only some of them.
  if (!dhcp || !ip || !mask || !gateway) return GEV_STATUS_INVALID_PARAMETER;
  return GetNetConfig(Record(camera), dhcp, ip, mask, gateway);
}

OLKTESSEL_API uint32_t GEVSetNetConfig(uint8_t camera, uint8_t dhcp, uint32_t ip, uint32_t mask, uint32_t gateway) {
  // Writing needs control access on top of ownership, while GEVGetNetConfig above gets by with
  // ownership.
  if (uint32_t status = CheckControl(camera)) return status;
  return SetNetConfig(Record(camera), dhcp, ip, mask, gateway);
}

OLKTESSEL_API uint32_t GEVGetConnectionStatus(uint8_t camera, uint8_t* status) {
  // The status is named result here because status is already the output pointer. Any process may
  // ask, as only a record value is read.
  if (uint32_t result = CheckSlot(camera, Use::Values)) return result;
  if (!status) return GEV_STATUS_INVALID_PARAMETER;
  *status = LoadShared(Record(camera).connectionStatus);
  return 0;
}

OLKTESSEL_API uint32_t GEVGetHeartbeatRate(uint8_t camera, uint32_t* ms) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  if (!ms) return GEV_STATUS_INVALID_PARAMETER;
  // The value is read from the camera's register on each call, not from the record, so the slot
  // must be owned.
  return ReadRegister(Record(camera), gvcp::kRegHeartbeatTimeout, ms);
}

OLKTESSEL_API uint32_t GEVSetHeartbeatRate(uint8_t camera, uint32_t ms) {
  if (uint32_t status = CheckControl(camera)) return status;
  // The flag is the only difference from the maker's form below, which passes true.
  return SetHeartbeatTimeout(Record(camera), ms, false);
}

OLKTESSEL_API uint32_t GEVSetHeartbeatRate_OLK(uint8_t camera, uint32_t ms) {
  if (uint32_t status = CheckControl(camera)) return status;
  return SetHeartbeatTimeout(Record(camera), ms, true);
}

OLKTESSEL_API uint32_t GEVSetMessageChannelCallback(uint8_t camera, MessageChannelCallback callback) {
  // A function address has a meaning only in the process that supplied it, so only the owner may
  // set the callback.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  DeviceRecord& rec = Record(camera);
  // A camera without events is refused before the store, so an earlier callback stays in place.
  if (!LoadShared(rec.eventsSupported)) return GEV_ERR_NOT_SUPPORTED;
  // The record holds the function as a void pointer, so whoever calls it must first cast it back
  // to MessageChannelCallback. A null callback is stored like any other.
  StoreShared(rec.messageCallback, reinterpret_cast<void*>(callback));
  return 0;
}
