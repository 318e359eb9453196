// Exports of the maker's acquisition: the two forms of start and stop, the
// image fetch and the driver's statistics.
#include <exception>

#include "exports/export_checks.h"
#include "image/filter_driver.h"
#include "stream/acquisition_olk.h"
#include "stream/stream_channel.h"

using namespace gev;

namespace {

// Feature access may run out of memory: no exception crosses an export.
template <class Fn>
uint32_t Guarded(uint8_t camera, Fn&& fn) {
  // The slot test stands before the try because Record(camera) may be taken only for an index of
  // 1..32 whose slot this process opened; fn is not run at all when the test fails.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  try {
    // fn gets the record by reference and runs to its end here, so the lambdas below may capture
    // the export's arguments by reference.
    return fn(Record(camera));
  } catch (const std::exception&) {
    // Anything derived from std::exception ends here, std::bad_alloc among them, and all of it is
    // reported with the one memory code.
    return GEV_ERR_MEMORY;
  }
}

}  // namespace

// The maker's stream channel: the data port by pointer (the one the system
// chose comes back); the Gen1 form leaves the camera's destination alone.
OLKTESSEL_API uint32_t GEVOpenStreamChannel_OLKGen1(uint8_t camera, uint32_t adapterIp, uint16_t* dataPort,
                                                    uint32_t group) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The port travels both ways through this pointer, so null is refused before the channel is
  // touched.
  if (!dataPort) return GEV_STATUS_INVALID_PARAMETER;
  // The last argument is the only difference between the two open forms: false here, true in the
  // Gen2 form.
  return OpenStreamChannel(Record(camera), adapterIp, dataPort, group, false);
}

OLKTESSEL_API uint32_t GEVOpenStreamChannel_OLKGen2(uint8_t camera, uint32_t adapterIp, uint16_t* dataPort,
                                                    uint32_t group) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  if (!dataPort) return GEV_STATUS_INVALID_PARAMETER;
  return OpenStreamChannel(Record(camera), adapterIp, dataPort, group, true);
}

OLKTESSEL_API uint32_t GEVCloseStreamChannel_OLK(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The text goes along with the close; GEVCloseStreamChannel passes nullptr in its place.
  return CloseStreamChannel(Record(camera), "[INFO] - Close Socket Stream !!!!!!!!!!!!!!.");
}

OLKTESSEL_API uint32_t GEVAcquisitionStart_OLKGen1(uint8_t camera, uint32_t frameLimit, uint32_t width,
                                                   uint32_t height, uint32_t bytesPerPixel, uint16_t packetSize,
                                                   uint32_t pixelFormat, uint32_t packetDelay,
                                                   uint16_t streamChannel) {
  // The braces fill Gen1Start by position. Width, height and bytesPerPixel share one type, so a
  // changed order of fields would still compile and hand over swapped values.
  const Gen1Start start{frameLimit, width, height, bytesPerPixel, packetSize, pixelFormat, packetDelay, streamChannel};
  return Guarded(camera, [&](DeviceRecord& rec) { return StartAcquisitionGen1(rec, start); });
}

OLKTESSEL_API uint32_t GEVAcquisitionStop_OLKGen1(uint8_t camera) {
  return Guarded(camera, [](DeviceRecord& rec) { return StopAcquisitionGen1(rec); });
}

OLKTESSEL_API uint32_t GEVAcquisitionStart_OLKGen2(uint8_t camera, uint32_t expectedFrames, uint16_t streamChannel) {
  // Gen2 takes no image geometry from the caller, only the expected frames and the stream channel.
  return Guarded(camera, [&](DeviceRecord& rec) { return StartAcquisitionGen2(rec, expectedFrames, streamChannel); });
}

OLKTESSEL_API uint32_t GEVAcquisitionStop_OLKGen2(uint8_t camera) {
  return Guarded(camera, [](DeviceRecord& rec) { return StopAcquisitionGen2(rec); });
}

OLKTESSEL_API uint32_t GEVGetImage_OLK(uint8_t camera, ImageInfo* info) {
  // info goes on as given, null included, with offset 0 and no size pointer.
  return Guarded(camera, [&](DeviceRecord& rec) { return FetchImage(rec, 0, nullptr, info); });
}

OLKTESSEL_API uint32_t GEVGetStatusDriver_OLK(uint8_t camera, uint32_t* images, uint32_t* imageError,
                                              uint32_t* resends, uint16_t* streamChannel) {
  return Guarded(camera, [&](DeviceRecord& rec) {
    // The four output pointers are handed on untested by this export.
    return ReadDriverStatistics(rec, images, imageError, resends, streamChannel);
  });
}
