// Filter-driver handles of the cameras and their requests.
#include "image/filter_driver.h"

#include <cstring>

#include "os/devio.h"
#include "os/file.h"
#include "os/system.h"

namespace gev {

namespace {

struct KindTraits {
  DriverKind kind;  // the row's place in kKinds
  const char* paths[2];
  uint32_t access;
  uint32_t flags;
  const char* failureLine;   // first of the two lines of a failed init
  const char* notOpenLine;   // version asked before an init
  const char* noAnswerLine;  // version request failed
};
constexpr KindTraits kKinds[] = {
    {.kind = DriverKind::Generic,
     .paths = {"\\\\.\\zorbGEVFilter", "\\\\.\\Globals\\zorbGEVFilter"},
     .access = os::kGenericRead | os::kGenericWrite,
     .flags = 0,
     .failureLine = "[INFO] - GEVInitFilterDriver: Can't open zorbGEVFilter driver..",
     .notOpenLine = "[INFO] - GEVGetFilterDriverVersion: zorbGEVFilter driver is not open. Open driver with "
                    "GEVInitFilterDriver function.",
     .noAnswerLine = "[INFO] - GEVGetFilterDriverVersion: Can't read from zorbGEVFilter driver. Check if "
                     "zorbGEVFilter driver is installed."},
    {.kind = DriverKind::Maker,
     .paths = {"\\\\.\\OLKGigEDrvG2", "\\\\.\\Globals\\OLKGigEDrvG2"},
     .access = os::kMaximumAllowed,
     .flags = os::kFileFlagOverlapped,
     .failureLine = "[INFO] - GEVInitFilterDriver: Can't open OLKGigE driver..",
     .notOpenLine = "[INFO] - GEVGetFilterDriverVersion: OLKGigEDrv_G2 driver is not open. Open driver with "
                    "GEVInitFilterDriver function.",
     .noAnswerLine = "[INFO] - GEVGetFilterDriverVersion: Can't read from OLKGigEDrv_G2 driver. Check if "
                     "OLKGigEDrv_G2 driver is installed."},
};
static_assert(kKinds[static_cast<int>(DriverKind::Generic)].kind == DriverKind::Generic &&
              kKinds[static_cast<int>(DriverKind::Maker)].kind == DriverKind::Maker);
const KindTraits& TraitsOf(DriverKind k) { return kKinds[static_cast<int>(k)]; }

constexpr char kCheckInstalledLine[] =
    "[INFO] - GEVInitFilterDriver: Check if driver is installed or you don't have administrator privileges.";

// Issues a read or control request with a request block and event of this
// call, waits up to waitMs, and withdraws it when the wait ends first.
DriverResult Issue(os::Handle h, bool read, uint32_t code, const void* input, uint32_t inputSize, void* output,
                   uint32_t outputSize, uint32_t waitMs) {
  DriverResult r;
  const os::UniqueHandle done(os::CreateEvent(true, false, nullptr));
  os::Overlapped ov{};
  ov.event = done.get();
  if (!ov.event) {
    r.error = os::kErrorNotEnoughMemory;
    return r;
  }
  bool ok = read ? os::ReadFile(h, output, outputSize, &r.bytes, &ov)
                 : os::DeviceIoControl(h, code, input, inputSize, output, outputSize, &r.bytes, &ov);
  r.error = r.firstError = ok ? 0 : os::GetLastError();
  if (!ok && r.error == os::kErrorIoPending) {
    if (os::WaitForSingleObject(ov.event, waitMs) != os::kWaitObject0) {
      // The request must not outlive ov and the caller's buffer: cancel it
      // and wait until the driver has let go (it may have completed meanwhile).
      os::CancelIoEx(h, &ov);
      r.timedOut = true;
    }
    ok = os::GetOverlappedResult(h, &ov, &r.bytes, true);
    r.error = ok ? 0 : os::GetLastError();
    if (ok) r.timedOut = false;
  }
  return r;
}

// The bind request on a fresh handle: true when the driver bound it.
bool Bind(os::Handle h, const std::vector<uint8_t>& name) {
  uint32_t status = 0xFFFFFFFFu;
  const DriverResult r = Issue(h, false, driver::kIoctlBind, name.data(), static_cast<uint32_t>(name.size()),
                               &status, sizeof status, kDriverRequestWaitMs);
  return r.Ok() && r.bytes >= sizeof status && status == 0;
}

}  // namespace

uint32_t InitFilterDriver(DeviceRecord& rec, DriverKind kind) {
  const KindTraits& t = TraitsOf(kind);
  const uint8_t camera = rec.cameraNumber;
  const std::vector<uint8_t> name = driver::BindRequest(rec.adapterName);
  if (kind == DriverKind::Generic) os::EnablePrivilege("SeLoadDriverPrivilege");  // may fail: no matter
  // A second init replaces the handle: the old one is closed, not leaked.
  CloseFilterDriverHandle(rec);

  os::UniqueHandle h;
  for (const char* path : t.paths) {
    h.reset(os::CreateFile(path, t.access, os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting, t.flags));
    if (h) break;
  }
  if (h && Bind(h.get(), name)) {
    rec.driverHandle = h.release();
    rec.driverOpen = 1;
    return 0;
  }
  // Whatever failed (also a bind refused with access-denied), no handle is
  // kept: the stream uses the library's own socket.
  h.reset();
  rec.driverHandle = os::kNoHandle;
  rec.driverOpen = 0;
  DeviceLog(camera, t.failureLine);
  DeviceLog(camera, kCheckInstalledLine);
  return GEV_ERR_DRIVER_NOT_OPEN;
}

void CloseFilterDriverHandle(DeviceRecord& rec) {
  rec.driverOpen = 0;
  CloseHandleField(rec.driverHandle);
}

uint32_t GetFilterDriverVersion(DeviceRecord& rec, DriverKind kind, uint8_t* major, uint8_t* minor) {
  const KindTraits& t = TraitsOf(kind);
  if (major) *major = 0;
  if (minor) *minor = 0;
  if (!DriverInUse(rec) || !rec.driverHandle) {
    DeviceLog(rec.cameraNumber, t.notOpenLine);
    return GEV_ERR_DRIVER_NOT_OPEN;
  }
  const uint8_t zero = 0;
  driver::VersionRecord version{};
  const DriverResult r = DriverRequest(rec, driver::kIoctlVersion, &zero, 1, &version, sizeof version);
  if (!r.Ok() || r.bytes < sizeof version) {
    DeviceLog(rec.cameraNumber, t.noAnswerLine);
    return GEV_ERR_DRIVER_REQUEST;
  }
  if (major) *major = version.major;
  if (minor) *minor = version.minor;
  return 0;
}


DriverResult DriverRequest(DeviceRecord& rec, uint32_t code, const void* input, uint32_t inputSize, void* output,
                           uint32_t outputSize, uint32_t waitMs) {
  return Issue(rec.driverHandle, false, code, input, inputSize, output, outputSize, waitMs);
}

uint32_t DriverStart(DeviceRecord& rec) {
  const driver::StartRecord start = driver::BuildStartRecord(rec);
  const DriverResult r = DriverRequest(rec, driver::kIoctlStart, &start, sizeof start, nullptr, 0);
  if (r.Ok()) return 0;
  return driver::StartFailureStatus(r.timedOut ? os::kErrorTimeout : r.error);
}

DriverResult DriverStop(DeviceRecord& rec, uint32_t waitMs) {
  driver::StartRecord stop = driver::BuildStopRecord(rec.cameraNumber);
  return DriverRequest(rec, driver::kIoctlStop, &stop, sizeof stop, &stop, sizeof stop, waitMs);
}

uint32_t DriverSetResend(DeviceRecord& rec, bool on) {
  const driver::ResendSwitch request{rec.cameraNumber, static_cast<uint8_t>(on ? 1 : 0)};
  return DriverRequest(rec, driver::kIoctlResend, &request, sizeof request, nullptr, 0).Ok() ? 0
                                                                                               : GEV_ERR_DRIVER_REQUEST;
}

DriverResult DriverStatistics(DeviceRecord& rec, uint32_t size, driver::StatisticsRecord* stats) {
  *stats = driver::StatisticsRecord{};
  stats->camera = rec.cameraNumber;
  if (size > sizeof *stats) size = sizeof *stats;
  return DriverRequest(rec, driver::kIoctlStatistics, stats, size, stats, size);
}

uint32_t DriverImageInfo(DeviceRecord& rec, ImageInfo* info) {
  driver::ImageInfoRecord r{};
  r.camera = rec.cameraNumber;
  const DriverResult res = DriverRequest(rec, driver::kIoctlImageInfo, &r, sizeof r, &r, sizeof r);
  if (!res.Ok()) return GEV_ERR_DRIVER_REQUEST;
  if (info) *info = driver::ImageInfoOf(r);
  return 0;
}

DriverResult DriverReadImage(DeviceRecord& rec, void* target, uint32_t size, DriverRead how, uint32_t waitMs) {
  if (rec.imageMemory) *static_cast<uint8_t*>(rec.imageMemory) = static_cast<uint8_t>(rec.cameraNumber - 1);
  const bool file = how == DriverRead::File;
  return Issue(rec.driverHandle, file, file ? 0 : driver::kIoctlReadImage, nullptr, 0, target, size, waitMs);
}

namespace {

void LogLines(uint8_t camera, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) DeviceLog(camera, l.c_str());
}

}  // namespace

uint32_t ReadDriverStatistics(DeviceRecord& rec, uint32_t* images, uint32_t* imageError, uint32_t* resends,
                              uint16_t* streamChannel) {
  driver::StatisticsRecord s{};
  if (DriverInUse(rec)) {
    if (!DriverStatistics(rec, driver::kStatisticsShortSize, &s).Ok()) return GEV_ERR_DRIVER_REQUEST;
    LogLines(rec.cameraNumber, driver::StatisticsText(s, driver::StatisticsLines::Status));
    if (images) *images = s.imagesReceived;
    if (imageError) *imageError = s.imageErrors;
    if (resends) *resends = s.resendsDone;
    if (streamChannel) *streamChannel = s.streamChannel;
  } else {
    // The receive thread may still be counting.
    const uint32_t lost = LoadShared(rec.imageErrorCount);
    if (images) *images = LoadShared(rec.imageCount);
    if (imageError) *imageError = lost;
    if (resends) *resends = LoadShared(rec.resendCount);
    if (streamChannel) *streamChannel = rec.streamChannel;
    // A lost frame counts as an incomplete image here (not only a count whose
    // low bits happen to read as the driver's resend error), as the driver's
    // failed resend: until a reader takes a whole image from the ring.
    if (lost > LoadShared(rec.imageErrorsRead)) s.resendStateA = driver::kResendFailed;
  }
  return driver::HasResendError(s) ? GEV_ERR_INCOMPLETE : 0;
}

uint32_t LogDriverStatistics(DeviceRecord& rec) {
  if (!DriverInUse(rec)) return 0;
  driver::StatisticsRecord s{};
  if (!DriverStatistics(rec, driver::kStatisticsShortSize, &s).Ok()) return GEV_ERR_DRIVER_REQUEST;
  LogLines(rec.cameraNumber, driver::StatisticsText(s, driver::StatisticsLines::Log));
  return driver::HasResendError(s) ? GEV_ERR_INCOMPLETE : 0;
}

}  // namespace gev
