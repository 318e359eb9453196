// Exports of the image ring and the image delivery.
#include "exports/export_checks.h"
#include "image/image_delivery.h"
#include "image/ring_buffer.h"

using namespace gev;

OLKTESSEL_API uint32_t GEVGetImage(uint8_t camera, ImageInfo* info) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The last nullptr says that there is no caller buffer; info is passed on as given.
  return DeliverImage(Record(camera), 0, nullptr, info, nullptr);
}

OLKTESSEL_API uint32_t GEVGetImageBuffer(uint8_t camera, ImageInfo* info, void* buffer) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Without this test a null buffer would give DeliverImage the very same arguments as
  // GEVGetImage, and the caller would not learn that nothing was copied to it.
  if (!buffer) return GEV_STATUS_INVALID_PARAMETER;
  return DeliverImage(Record(camera), 0, nullptr, info, buffer);
}

OLKTESSEL_API uint32_t grab_image(uint8_t camera, uint32_t offset, uint32_t* size) {
  // Cleared before the slot test, so even a refused call leaves a size of 0 and not an old one.
  // size itself may be null.
  if (size) *size = 0;
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The only call here with an offset from the caller; it passes neither info nor buffer.
  return DeliverImage(Record(camera), offset, size, nullptr, nullptr);
}

OLKTESSEL_API uint32_t get_image_header(uint8_t camera, ImageInfo* info) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // info is required here, as the header is all that this call returns.
  if (!info) return GEV_STATUS_INVALID_PARAMETER;
  return LastImageHeader(Record(camera), info);
}

OLKTESSEL_API uint32_t GEVGetImageFPS(uint8_t camera, double* fps) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Nothing is computed for a null pointer; the rate is worked out only when it can be stored.
  if (!fps) return GEV_STATUS_INVALID_PARAMETER;
  *fps = FrameRate(Record(camera));
  return 0;
}

OLKTESSEL_API uint32_t GEVSetBufferCount(uint8_t camera, uint16_t count) {
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  // The valid range is 1..kMaxRingSlots. A count outside it is refused before the record changes,
  // so the old count stays.
  if (count == 0 || count > kMaxRingSlots) return GEV_STATUS_INVALID_PARAMETER;
  Record(camera).bufferCount = count;
  return 0;
}

OLKTESSEL_API uint32_t GEVGetBufferCount(uint8_t camera, uint16_t* count) {
  // Any process can read the count, as it can set it: both ask for Use::Values.
  return GetField(camera, count, &DeviceRecord::bufferCount);
}

// The caller-buffer list lives in the owner's memory: these two need the
// slot open in this process (a list given to a closed slot would be lost).
OLKTESSEL_API uint32_t GEVSetRingBuffer(uint8_t camera, uint32_t, void* buffer) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // One buffer is added per call. The number in front of it is unnamed and has no effect.
  return AddCallerBuffer(Record(camera), buffer);
}

OLKTESSEL_API uint32_t GEVReleaseRingBuffer(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Works on the whole list, not on a single buffer, and the export answers 0 once the slot test
  // has passed.
  FreeCallerBuffers(Record(camera));
  return 0;
}

OLKTESSEL_API uint32_t GEVGetImageRingBuffer(uint8_t camera, ImageInfo* info, uint8_t* index) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // info and index are passed on as given; this export tests the slot only.
  return TakeRingImage(Record(camera), info, index);
}

OLKTESSEL_API uint32_t GEVQueueRingBuffer(uint8_t camera, uint8_t index) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The index goes in by value here, where GEVGetImageRingBuffer has a pointer for it; its range
  // is not tested in this export.
  return QueueRingImage(Record(camera), index);
}
