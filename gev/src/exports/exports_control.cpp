// Exports of the control channel.
#include "device/control_channel.h"
#include "exports/export_checks.h"

using namespace gev;

OLKTESSEL_API uint32_t GEVReadRegister(uint8_t camera, uint32_t start, uint8_t count, uint32_t* values) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // count is 8 bits wide, so one call asks for at most 255 registers; a longer range takes several
  // calls.
  return ReadRegisters(Record(camera), start, count, values);
}

OLKTESSEL_API uint32_t GEVWriteRegister(uint8_t camera, uint32_t start, uint8_t count, const uint32_t* values) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Without control access nothing would reach the camera: say so.
  if (Record(camera).accessMode == 0) return GEV_ERR_NOT_SUPPORTED;
  // Reached only with a nonzero accessMode. GEVReadRegister has no such test, so reading stays
  // possible for an owner without control access.
  return WriteRegisters(Record(camera), start, count, values);
}

OLKTESSEL_API uint32_t GEVReadMemory(uint8_t camera, uint32_t address, uint32_t count, void* buffer) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // count is 32 bits wide here, unlike the 8-bit count of the register calls.
  return ReadMemory(Record(camera), address, count, buffer);
}

OLKTESSEL_API uint32_t GEVWriteMemory(uint8_t camera, uint32_t address, uint32_t count, const void* data) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The same rule as in GEVWriteRegister: accessMode 0 is answered before WriteMemory is called,
  // so the caller learns that nothing was sent.
  if (Record(camera).accessMode == 0) return GEV_ERR_NOT_SUPPORTED;
  return WriteMemory(Record(camera), address, count, data);
}

OLKTESSEL_API uint32_t GEVSetActionCommand(uint8_t camera, uint32_t deviceKey, uint32_t groupKey,
                                           uint32_t groupMask, uint32_t delaySeconds) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // This export tests the slot only, not accessMode, before it sends the command.
  return SendActionCommand(Record(camera), deviceKey, groupKey, groupMask, delaySeconds);
}

OLKTESSEL_API uint32_t GEVGetChannelParameter(uint8_t camera, ChannelParameters* parameters) {
  // Reading the parameters is open to any process, whereas GEVSetChannelParameter below asks for
  // the owner.
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  // The slot is tested first, so a closed slot together with a null pointer gives
  // GEV_ERR_NOT_OPEN, not the parameter error.
  if (!parameters) return GEV_STATUS_INVALID_PARAMETER;
  *parameters = GetChannelParameters(Record(camera));
  return 0;
}

OLKTESSEL_API uint32_t GEVSetChannelParameter(uint8_t camera, const ChannelParameters* parameters) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  if (!parameters) return GEV_STATUS_INVALID_PARAMETER;
  // The structure is passed by reference to the object, hence the null test before the pointer is
  // followed.
  return SetChannelParameters(Record(camera), *parameters);
}

OLKTESSEL_API uint32_t GEVGetReadWriteParameter(uint8_t camera, uint32_t* timeoutMs, uint8_t* attempts) {
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  // Both pointers are tested before either is written, so a refused call leaves both of the
  // caller's values as they were.
  if (!timeoutMs || !attempts) return GEV_STATUS_INVALID_PARAMETER;
  *timeoutMs = LoadShared(Record(camera).ccTimeout);
  *attempts = LoadShared(Record(camera).ccRetry);
  return 0;
}

OLKTESSEL_API uint32_t GEVSetReadWriteParameter(uint8_t camera, uint32_t timeoutMs, uint8_t attempts) {
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  // The timeout goes through SetCommandTimeout while the attempts are stored straight into the
  // record. They are two separate steps, so a thread reading in between can meet the new timeout
  // with the old attempts.
  SetCommandTimeout(Record(camera), timeoutMs);
  StoreShared(Record(camera).ccRetry, attempts);
  return 0;
}

OLKTESSEL_API uint32_t GEVGetDetailedLog(uint8_t camera, uint8_t* flags) {
  // GetField takes the type from the member pointer, tests the slot and then flags, and loads the
  // field as a shared value.
  return GetField(camera, flags, &DeviceRecord::detailedLog);
}

OLKTESSEL_API uint32_t GEVSetDetailedLog(uint8_t camera, uint8_t flags) {
  // Needs the slot open but not owned, so another process can switch the flags of a camera it did
  // not open.
  return SetField(camera, flags, &DeviceRecord::detailedLog);
}
