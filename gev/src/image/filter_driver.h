// The filter drivers as the library uses them: opening and binding a handle
// to the camera's adapter, closing it, its version, and every request of the
// stream (start, stop, resend switch, statistics, image information, image
// read). Records and result mappings are in filter_driver_wire.h.
//
// The driver is "in use" while driverOpen is set (secure transfer clears it
// and keeps the handle). Every request is issued with a request block and
// an event of its own and waited for within a bound; a request that does
// not complete in time is cancelled and its cancellation waited for, so it
// never outlives the call (its buffers and request block). Owner process only.
#pragma once

#include <cstdint>

#include "device/device_table.h"
#include "gev/olktessel.h"
#include "os/kernel.h"
#include "wire/filter_driver_wire.h"

namespace gev {

enum class DriverKind : uint8_t {
  Generic,  // zorbGEVFilter: read and write access, synchronous handle
  Maker,    // OLKGigEDrvG2: maximum access, overlapped handle
};

inline bool DriverInUse(const DeviceRecord& rec) { return rec.driverOpen != 0; }

// GEVInitFilterDriver and GEVInitFilterDriver_OLK behind the export checks:
// opens, binds to "\DEVICE\" + adapterName, logs. 0 or GEV_ERR_DRIVER_NOT_OPEN.
uint32_t InitFilterDriver(DeviceRecord& rec, DriverKind kind);
// When driverOpen: clears it and closes and clears driverHandle. A handle
// kept while the driver is out of use (secure transfer) is closed as well.
void CloseFilterDriverHandle(DeviceRecord& rec);
// Version request; both bytes are set (0 on failure). 0,
// GEV_ERR_DRIVER_NOT_OPEN or GEV_ERR_DRIVER_REQUEST, with the kind's lines.
uint32_t GetFilterDriverVersion(DeviceRecord& rec, DriverKind kind, uint8_t* major, uint8_t* minor);

// How one request ended.
struct DriverResult {
  uint32_t error = 0;   // Windows error; 0 = success
  uint32_t bytes = 0;   // bytes returned
  uint32_t firstError = 0;  // what the request answered at once (kErrorIoPending: it ran on)
  bool timedOut = false;  // the wait ended first; the request was cancelled
  bool Ok() const { return error == 0 && !timedOut; }
  bool Pended() const { return firstError == os::kErrorIoPending; }
};

// Bound of the requests that a driver completes at once.
constexpr uint32_t kDriverRequestWaitMs = 5000;

// One request on the record's handle, waited for up to waitMs.
DriverResult DriverRequest(DeviceRecord& rec, uint32_t code, const void* input, uint32_t inputSize,
                           void* output, uint32_t outputSize, uint32_t waitMs = kDriverRequestWaitMs);

// Start with the record's acquisition fields (BuildStartRecord): 0, or
// GEV_ERR_DRIVER_HANDLE, GEV_ERR_MEMORY, GEV_ERR_DRIVER_REQUEST.
uint32_t DriverStart(DeviceRecord& rec);
// Stop, the record's camera only, waited for up to waitMs (the caller maps
// the result: its rules differ between the generic and the maker stop).
DriverResult DriverStop(DeviceRecord& rec, uint32_t waitMs);
// Resend switch: 0 or GEV_ERR_DRIVER_REQUEST.
uint32_t DriverSetResend(DeviceRecord& rec, bool on);
// Statistics in the 28- or 32-byte form into *stats (zeroed first).
DriverResult DriverStatistics(DeviceRecord& rec, uint32_t size, driver::StatisticsRecord* stats);
// Information of the driver's last image: 0 or GEV_ERR_DRIVER_REQUEST.
uint32_t DriverImageInfo(DeviceRecord& rec, ImageInfo* info);

enum class DriverRead : uint8_t {
  File,       // ReadFile (generic delivery)
  ImageCode,  // the read-image control code (maker fetch)
};
// Reads one image of size bytes into target, waited for up to waitMs; the
// camera index (camera - 1) goes into the first byte of the image memory
// first, where the driver may look for it. The caller maps the error
// (DeliveryReadStatus, FetchReadStatus).
DriverResult DriverReadImage(DeviceRecord& rec, void* target, uint32_t size, DriverRead how, uint32_t waitMs);

// The statistics request with its lines (the maker's status export):
// images, image error, resends and stream channel from the driver, or from
// the record's counters on the socket path. 0, GEV_ERR_DRIVER_REQUEST, or
// GEV_ERR_INCOMPLETE when a resend error state is 2.
uint32_t ReadDriverStatistics(DeviceRecord& rec, uint32_t* images, uint32_t* imageError, uint32_t* resends,
                              uint16_t* streamChannel);
// The same request with its unconditional lines (after a driver time-out):
// 0 without the driver, GEV_ERR_DRIVER_REQUEST, or GEV_ERR_INCOMPLETE when a
// resend error state is 2.
uint32_t LogDriverStatistics(DeviceRecord& rec);

}  // namespace gev
