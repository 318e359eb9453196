// Taking images out: the generic delivery (from the filter driver or the
// ring, line padding removed, into the image memory or a caller buffer), the
// caller's own hold on ring slots, the last image's information and the
// frame-rate window. The stream modules use the pieces too: the padding-free
// copy of a slot, the frame-rate step and the bytes per pixel.
#pragma once

#include <cstdint>

#include "device/device_table.h"
#include "gev/olktessel.h"
#include "image/ring_buffer.h"

namespace gev {

// Bytes per pixel as the stream counts them: 2 for 9..15 bits per pixel,
// else bits per pixel / 8 (bits 19-23 of the pixel format).
uint32_t BytesPerPixelOf(uint32_t pixelFormat);

// Copies the slot's image to target (payloadSize bytes there) without line
// padding. Lines that the slot's memory or the target cannot hold are not
// copied; the first of them logs "[INFO] - Wrong value of Padding X: %d"
// (information line).
void CopySlotImage(DeviceRecord& rec, const RingSlot& slot, uint8_t* target, uint32_t payloadSize);

// One delivery in the frame-rate window (currentCounter read before).
void FrameRateStep(DeviceRecord& rec);
// At acquisition start: window count, ticks and length cleared.
void ResetFrameRate(DeviceRecord& rec);
// The rate of the current window (0 without deliveries); the window length
// becomes the rate rounded up, so later windows span about a second.
double FrameRate(DeviceRecord& rec);

// Room for size bytes at offset of the image memory.
bool ImageMemoryHolds(const DeviceRecord& rec, uint32_t offset, uint32_t size);

// The acquisition lock (imageLock) as the generic start and stop take it.
// Readers hold that lock across their image wait; so that a start or stop
// never waits behind one, a reader waiting in the ring gives its wait up as
// soon as one of them wants the lock, and readers that come while it is
// wanted or held return GEV_ERR_TIMEOUT without taking the lock.
class AcquisitionLock {
 public:
  explicit AcquisitionLock(DeviceRecord& rec);
  ~AcquisitionLock();
  AcquisitionLock(const AcquisitionLock&) = delete;
  AcquisitionLock& operator=(const AcquisitionLock&) = delete;

 private:
  DeviceRecord& rec_;
};

// GEVGetImage, GEVGetImageBuffer and grab_image: the next image into the
// caller buffer, or into the image memory at offset. Holds the record's
// acquisition lock. Status of the image, GEV_ERR_TIMEOUT (also while an
// AcquisitionLock is wanted), or GEV_ERR_MEMORY when the image memory cannot
// hold payloadSize bytes at offset.
uint32_t DeliverImage(DeviceRecord& rec, uint32_t offset, uint32_t* size, ImageInfo* info, void* callerBuffer);
// get_image_header: the driver's answer when it is in use (GEV_ERR_DRIVER_REQUEST
// when that fails), else the record's last image information.
uint32_t LastImageHeader(DeviceRecord& rec, ImageInfo* info);
// GEVGetImageRingBuffer: the next filled slot, held for the caller (waits
// as DeliverImage does).
uint32_t TakeRingImage(DeviceRecord& rec, ImageInfo* info, uint8_t* index);
// GEVQueueRingBuffer: 0, or GEV_STATUS_INVALID_PARAMETER when no slot of
// that index is held.
uint32_t QueueRingImage(DeviceRecord& rec, uint8_t index);

// How much longer than the driver's own image wait a driver read may take
// before it is withdrawn (the driver answers a missing image itself).
constexpr uint32_t kDriverReadSlackMs = 1000;

}  // namespace gev
