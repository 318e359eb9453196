// The maker's image fetch: one image into the library's image memory, from
// the filter driver (one read request per image) or from the image ring.
#include <cstring>

#include "image/filter_driver.h"
#include "image/image_delivery.h"
#include "os/time.h"
#include "stream/acquisition_olk.h"

namespace gev {

namespace {

// The status of a read that did not complete at once. A read withdrawn after
// its wait counts as the driver's own time-out.
uint32_t FailedReadStatus(DeviceRecord& rec, const DriverResult& r) {
  const uint32_t error = r.timedOut ? os::kErrorSemTimeout : r.error;
  // The driver's statistics tell a lost image from one it gave up resending.
  const bool resendError = error == os::kErrorSemTimeout && LogDriverStatistics(rec) == GEV_ERR_INCOMPLETE;
  return driver::FetchReadStatus(error, resendError);
}

uint32_t FetchFromDriver(DeviceRecord& rec, uint32_t offset, uint32_t* size, ImageInfo* info) {
  const uint32_t payload = rec.payloadSize;
  uint8_t* target = static_cast<uint8_t*>(rec.imageMemory) + offset;
  const DriverResult r = DriverReadImage(rec, target, payload, DriverRead::ImageCode, rec.scTimeoutImg + kDriverReadSlackMs);
  uint32_t status = 0;
  if (r.firstError != 0) {
    DeviceLogF(rec.cameraNumber, "[INFO] - get_image: GetLastError %d (Bytes %d, Timeout %d)}",
               static_cast<int>(r.firstError), static_cast<int>(r.bytes), static_cast<int>(rec.scTimeoutImg));
    if (!r.Ok()) status = FailedReadStatus(rec, r);
    // No image: the caller's information stays as it was.
    if (status == GEV_ERR_TIMEOUT) return status;
  }
  rec.currentCounter = os::QueryPerformanceCounter();
  FrameRateStep(rec);
  if (size) *size = payload;
  ImageInfo latest;
  if (DriverImageInfo(rec, &latest) == 0) std::memcpy(rec.lastImageInfo, &latest, sizeof latest);
  if (info) std::memcpy(info, rec.lastImageInfo, sizeof *info);
  return status;
}

}  // namespace

uint32_t FetchImage(DeviceRecord& rec, uint32_t offset, uint32_t* size, ImageInfo* info) {
  if (size) *size = 0;
  // The driver writes straight into the image memory: the payload must fit.
  if (!ImageMemoryHolds(rec, offset, rec.payloadSize)) return GEV_ERR_MEMORY;
  if (DriverInUse(rec)) return FetchFromDriver(rec, offset, size, info);
  return DeliverImage(rec, offset, size, info, nullptr);
}

}  // namespace gev
