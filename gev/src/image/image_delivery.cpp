#include "image/image_delivery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "image/filter_driver.h"
#include "os/memory.h"
#include "os/time.h"

namespace gev {

uint32_t BytesPerPixelOf(uint32_t pixelFormat) {
  const uint32_t bits = (pixelFormat >> 16) & 0xFF;
  return bits >= 9 && bits <= 15 ? 2 : (pixelFormat >> 19) & 0x1F;
}

void CopySlotImage(DeviceRecord& rec, const RingSlot& slot, uint8_t* target, uint32_t payloadSize) {
  const ImageInfo& info = slot.info;
  if (payloadSize == 0 || !target) return;
  if (info.paddingX == 0) {
    std::memcpy(target, slot.image, std::min(payloadSize, slot.capacity));
    return;
  }
  const uint64_t line = uint64_t{BytesPerPixelOf(info.pixelFormat)} * info.sizeX;
  const uint64_t stride = line + info.paddingX;
  uint64_t out = 0;
  for (uint32_t y = 0; y < info.sizeY; ++y, out += line) {
    const uint64_t from = y * stride;
    if (from + line > slot.capacity || out + line > payloadSize) {
      // Padding that runs past the slot, or lines past the image: the rest is left out.
      if (LoadShared(rec.detailedLog) & 1) DeviceLogF(rec.cameraNumber, "[INFO] - Wrong value of Padding X: %d", info.paddingX);
      return;
    }
    std::memcpy(target + out, slot.image + from, line);
  }
}

void FrameRateStep(DeviceRecord& rec) {
  const uint32_t window = rec.fpsWindow ? rec.fpsWindow : 25;
  const int64_t interval = rec.currentCounter - rec.lastImageCounter;
  ++rec.fpsFrames;
  rec.fpsTicks += interval;
  if (rec.fpsFrames >= window) {
    rec.fpsFrames = 1;
    rec.fpsTicks = interval;
  }
  rec.lastImageCounter = rec.currentCounter;
}

void ResetFrameRate(DeviceRecord& rec) {
  rec.fpsFrames = 0;
  rec.fpsTicks = 0;
  rec.fpsWindow = 0;
}

double FrameRate(DeviceRecord& rec) {
  double rate = 0;
  if (rec.fpsFrames != 0 && rec.perfFrequency > 0) {
    const double intervalMs =
        static_cast<double>(rec.fpsTicks) / rec.fpsFrames / static_cast<double>(rec.perfFrequency) * 1000.0;
    if (intervalMs > 0) rate = 1000.0 / intervalMs;
  }
  rec.fpsWindow = static_cast<uint32_t>(std::min(std::ceil(rate), 4.0e9));
  return rate;
}

bool ImageMemoryHolds(const DeviceRecord& rec, uint32_t offset, uint32_t size) {
  if (!rec.imageMemory || !rec.imageMemoryHandle) return false;
  return uint64_t{offset} + size <= os::GlobalSize(rec.imageMemoryHandle);
}

namespace {

// What the generic start and stop announce before they take a camera's
// acquisition lock: how many want it, and an event set while any does,
// which a reader's ring wait includes. Process-local, as the lock is.
struct LockWish {
  std::mutex mu;                   // orders the count's changes with the event's
  std::atomic<uint32_t> wanted{0};  // changed under mu; readers look without it
  os::Handle event = os::kNoHandle;  // manual reset; made once, kept for the process
  std::once_flag made;
};
LockWish g_wishes[kMaxCameras];  // by camera - 1

LockWish* WishOf(const DeviceRecord& rec) {
  if (!ValidCamera(rec.cameraNumber)) return nullptr;
  LockWish& w = g_wishes[rec.cameraNumber - 1];
  std::call_once(w.made, [&w] { w.event = os::CreateEvent(true, false, nullptr); });
  return &w;
}

bool LockWanted(const DeviceRecord& rec) {
  const LockWish* w = WishOf(rec);
  return w && w->wanted.load(std::memory_order_acquire) != 0;
}

os::Handle GiveUpEvent(const DeviceRecord& rec) {
  const LockWish* w = WishOf(rec);
  return w ? w->event : os::kNoHandle;
}

}  // namespace

AcquisitionLock::AcquisitionLock(DeviceRecord& rec) : rec_(rec) {
  if (LockWish* w = WishOf(rec)) {
    std::lock_guard<std::mutex> guard(w->mu);
    if (w->wanted.fetch_add(1, std::memory_order_acq_rel) == 0) os::SetEvent(w->event);
  }
  os::EnterCriticalSection(&rec.imageLock);
}

AcquisitionLock::~AcquisitionLock() {
  os::LeaveCriticalSection(&rec_.imageLock);
  if (LockWish* w = WishOf(rec_)) {
    std::lock_guard<std::mutex> guard(w->mu);
    if (w->wanted.fetch_sub(1, std::memory_order_acq_rel) == 1) os::ResetEvent(w->event);
  }
}

namespace {

// A reader took a slot: a whole image ends what the frames lost before it
// tell the statistics (as a filter driver's failed resend ends there).
uint32_t TakenStatus(DeviceRecord& rec, const RingSlot& slot) {
  if (slot.status == 0) StoreShared(rec.imageErrorsRead, LoadShared(rec.imageErrorCount));
  return slot.status;
}

void CopyLastInfo(const DeviceRecord& rec, ImageInfo* info) {
  if (info) std::memcpy(info, rec.lastImageInfo, sizeof *info);
}

uint32_t DeliverFromDriver(DeviceRecord& rec, uint8_t* target, uint32_t payload, uint32_t* size, ImageInfo* info) {
  const DriverResult r = DriverReadImage(rec, target, payload, DriverRead::File, rec.scTimeoutImg + kDriverReadSlackMs);
  // A read withdrawn after its wait is a missing image, as the driver's own time-out.
  const uint32_t status = r.timedOut ? GEV_ERR_TIMEOUT : r.Ok() ? 0 : driver::DeliveryReadStatus(r.error);
  if (status == GEV_ERR_TIMEOUT) return status;
  rec.currentCounter = os::QueryPerformanceCounter();
  FrameRateStep(rec);
  if (size) *size = payload;
  ImageInfo latest;
  if (DriverInUse(rec) && DriverImageInfo(rec, &latest) == 0) std::memcpy(rec.lastImageInfo, &latest, sizeof latest);
  CopyLastInfo(rec, info);
  return status;
}

uint32_t DeliverFromRing(DeviceRecord& rec, uint8_t* target, uint32_t payload, uint32_t* size, ImageInfo* info) {
  RingSlot* slot = GetBufferForRead(rec, rec.scTimeoutImg, GiveUpEvent(rec));
  if (!slot) return GEV_ERR_TIMEOUT;
  rec.currentCounter = os::QueryPerformanceCounter();
  CopySlotImage(rec, *slot, target, payload);
  std::memcpy(rec.lastImageInfo, &slot->info, sizeof slot->info);
  const uint32_t status = TakenStatus(rec, *slot);
  ReleaseReadBuffer(rec, slot, rec.scTimeoutImg);
  CopyLastInfo(rec, info);
  if (size) *size = payload;
  FrameRateStep(rec);
  return status;
}

}  // namespace

uint32_t DeliverImage(DeviceRecord& rec, uint32_t offset, uint32_t* size, ImageInfo* info, void* callerBuffer) {
  if (size) *size = 0;
  if (LockWanted(rec)) return GEV_ERR_TIMEOUT;
  os::CriticalSectionLock lock(&rec.imageLock);
  const uint32_t payload = rec.payloadSize;
  if (!callerBuffer && payload && !ImageMemoryHolds(rec, offset, payload)) return GEV_ERR_MEMORY;
  uint8_t* target = callerBuffer ? static_cast<uint8_t*>(callerBuffer) : static_cast<uint8_t*>(rec.imageMemory) + offset;
  return DriverInUse(rec) ? DeliverFromDriver(rec, target, payload, size, info)
                          : DeliverFromRing(rec, target, payload, size, info);
}

uint32_t LastImageHeader(DeviceRecord& rec, ImageInfo* info) {
  if (DriverInUse(rec)) return DriverImageInfo(rec, info);
  CopyLastInfo(rec, info);
  return 0;
}

uint32_t TakeRingImage(DeviceRecord& rec, ImageInfo* info, uint8_t* index) {
  if (LockWanted(rec)) return GEV_ERR_TIMEOUT;
  os::CriticalSectionLock lock(&rec.imageLock);
  RingSlot* slot = GetBufferForRead(rec, rec.scTimeoutImg, GiveUpEvent(rec));
  if (!slot) return GEV_ERR_TIMEOUT;
  rec.currentCounter = os::QueryPerformanceCounter();
  const uint32_t status = TakenStatus(rec, *slot);
  if (info) *info = slot->info;
  if (index) *index = slot->index;
  // The caller reads the image from the slot's memory: the slot stays its
  // own until it is queued again.
  HoldReadBuffer(rec, slot, rec.scTimeoutImg);
  FrameRateStep(rec);
  return status;
}

uint32_t QueueRingImage(DeviceRecord& rec, uint8_t index) {
  os::CriticalSectionLock lock(&rec.imageLock);
  return ReturnHeldSlot(rec, index, rec.scTimeoutImg) ? 0 : GEV_STATUS_INVALID_PARAMETER;
}

}  // namespace gev
