// Exports of the slot: open, close and the small getters over the record.
#include "device/device_open.h"
#include "device/image_memory.h"
#include "exports/export_checks.h"

using namespace gev;

namespace {
// CheckSlot cannot be used here: it refuses a slot that is not yet open, so no camera could ever
// be opened. Only the range of the index is tested.
uint32_t Open(Variant variant, uint8_t camera, ConnectionRecord* connection, LogCallback log,
              uint8_t saveXml, uint8_t accessMode) {
  if (!ValidCamera(camera)) return GEV_ERR_NOT_OPEN;
  if (!connection) return GEV_STATUS_INVALID_PARAMETER;
  return OpenSlot(variant, camera, connection, log, saveXml, accessMode);
}
// Again only the range is tested; what to do with a slot that is closed or not ours is up to
// CloseSlot.
uint32_t Close(Variant variant, uint8_t camera) {
  if (!ValidCamera(camera)) return GEV_ERR_NOT_OPEN;
  return CloseSlot(variant, camera);
}
}  // namespace

OLKTESSEL_API uint32_t GEVInit(uint8_t camera, ConnectionRecord* connection, LogCallback log, uint8_t saveXml,
                               uint8_t accessMode) {
  // The variant is the only difference between the generic and the maker's exports, for opening as
  // for closing.
  return Open(Variant::Generic, camera, connection, log, saveXml, accessMode);
}

OLKTESSEL_API uint32_t GEVInit_OLK(uint8_t camera, ConnectionRecord* connection, LogCallback log,
                                   uint8_t saveXml, uint8_t accessMode) {
  return Open(Variant::Maker, camera, connection, log, saveXml, accessMode);
}

OLKTESSEL_API uint32_t GEVClose(uint8_t camera) { return Close(Variant::Generic, camera); }

OLKTESSEL_API uint32_t GEVClose_OLK(uint8_t camera) { return Close(Variant::Maker, camera); }

// Returns no information beyond the slot's state: 0 when it is open, in whichever process, else
// GEV_ERR_NOT_OPEN.
OLKTESSEL_API uint32_t debug_info(uint8_t camera) { return CheckSlot(camera, Use::Values); }

// The return value is the index itself and not a status, so 0 means the first record and not
// success.
OLKTESSEL_API uint32_t GEVGetIndexByIP(uint8_t* index, uint32_t ip) {
  for (uint8_t i = 0; i < kMaxCameras; ++i) {
    // The first record with this address wins. Records are compared without a test of whether
    // their slot is open.
    if (Table().records[i].cameraIp != ip) continue;
    if (index) *index = i;
    return i;
  }
  // Without a match *index is left untouched, so the caller must go by the return value.
  return GEV_NO_INDEX;
}

OLKTESSEL_API uint32_t GEVGetMemorySize(uint8_t camera, uint32_t* bytes) {
  return GetField(camera, bytes, &DeviceRecord::imageMemorySize);
}

OLKTESSEL_API uint32_t GEVSetMemorySize(uint8_t camera, uint32_t bytes) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Zero is refused before the resize, so the present memory stays as it is.
  if (bytes == 0) return GEV_STATUS_INVALID_PARAMETER;
  return ResizeImageMemory(Record(camera), bytes);
}

OLKTESSEL_API uint32_t GEVGetPixelPtr(uint8_t camera, uint32_t offset, void** pointer) {
  // The address is of use only in the process that holds the memory, hence the owner test for what
  // is otherwise a plain getter.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The offset counts bytes, as the memory is taken as uint8_t: 100 gives the address 100 bytes
  // after the start. The caller must keep it within the size that GEVGetMemorySize reports.
  if (!pointer) return GEV_STATUS_INVALID_PARAMETER;
  *pointer = static_cast<uint8_t*>(Record(camera).imageMemory) + offset;
  return 0;
}

OLKTESSEL_API uint32_t GEVGetTimeOneTick(uint8_t camera, double* nsPerTick) {
  // The field is a double like the output, so GetField passes it on without conversion.
  return GetField(camera, nsPerTick, &DeviceRecord::nsPerTick);
}
