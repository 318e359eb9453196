// The maker's acquisition start and stop, both forms, over the filter driver
// or the stream channel's socket and receive thread.
#include "stream/acquisition_olk.h"

#include "device/control_channel.h"
#include "image/filter_driver.h"
#include "image/image_delivery.h"
#include "image/ring_buffer.h"
#include "stream/stream_channel.h"
#include "wire/gvcp.h"

namespace gev {

namespace {

bool ResendWithoutBudget(const DeviceRecord& rec) { return rec.packetResend == 1 && rec.scPckResend == 0; }

void LogNoResendBudget(const DeviceRecord& rec) { DeviceLog(rec.cameraNumber, "[ERROR] - Max Packet Resends is 0!"); }

// The camera's version register and the GVSP overhead of its packets.
uint32_t ReadVersion(DeviceRecord& rec, uint32_t* version, uint32_t* overhead) {
  if (uint32_t status = ReadRegister(rec, gvcp::kRegVersion, version)) return status;
  *overhead = *version < 0x20000 ? kStreamOverheadV1 : kStreamOverheadV2;
  return 0;
}

// Parameters locked and the camera started (Gen2 form).
uint32_t LockAndStart(DeviceRecord& rec) {
  if (uint32_t status = SetTLParamsLocked(rec, 1)) return status;
  return ExecuteFeatureCommand(rec, "AcquisitionStart");
}

// The Gen2 start's packet delay: one above the limit is reset on the camera.
uint32_t CheckPacketDelayGen2(DeviceRecord& rec) {
  const uint8_t camera = rec.cameraNumber;
  uint32_t delay = 0;
  if (uint32_t status = ReadRegister(rec, gvcp::kRegScpd0, &delay)) return status;
  if (delay > kMaxPacketDelay) {
    DeviceLogF(camera, "[ERROR] - Reset PacketDelay from %d to 4000!", static_cast<int>(delay));
    if (uint32_t status = WriteRegister(rec, gvcp::kRegScpd0, kResetPacketDelay)) return status;
    delay = kResetPacketDelay;
  }
  DeviceLogF(camera, "[INFO] - PacketDelay: %d", static_cast<int>(delay));
  return 0;
}

void LogResendSettings(const DeviceRecord& rec) {
  const uint8_t c = rec.cameraNumber;
  DeviceLogF(c, "[INFO] - Packet Resend: %d", static_cast<int>(rec.packetResend));
  DeviceLogF(c, "[INFO] - Packet Resend Count: %d", static_cast<int>(rec.scPckResend));
  DeviceLogF(c, "[INFO] - Image Timeout Intern: %d", static_cast<int>(rec.scTimeoutImg));
}

void LogPorts(const DeviceRecord& rec) {
  DeviceLogF(rec.cameraNumber, "[INFO] - Data Port: %d", static_cast<int>(rec.dataPort));
  DeviceLogF(rec.cameraNumber, "[INFO] - Control port: %d", static_cast<int>(rec.controlPort));
}

// A start without a stop: the receive thread of the previous acquisition
// still reads the geometry and writes into the old ring. It is stopped and
// its ring freed before the new start stores anything.
void EndUnstoppedAcquisition(DeviceRecord& rec) {
  if (!rec.grabThread) return;
  StopReceiveThread(rec, rec.scTimeoutTrans + kMakerStopSlackMs, true);
  FreeStreamBuffers(rec);
}

// The socket path's buffers for a new acquisition.
void PrepareSocketBuffers(DeviceRecord& rec) {
  AllocateStreamBuffers(rec);
  LogAcquisitionGeometry(rec);
}

uint32_t StartThread(DeviceRecord& rec) {
  DeviceLogF(rec.cameraNumber, rec.secureTransfer ? "[INFO] - ThreadSecureTransfer [%d]." : "[INFO] - ThreadGrab [%d].",
             rec.cameraNumber);
  return StartReceiveThread(rec, GrabVariant::Maker);
}

uint32_t StartSocketGen1(DeviceRecord& rec, uint32_t packetDelay) {
  const uint8_t camera = rec.cameraNumber;
  DeviceLog(camera, "[INFO] - UDP SOCKET active !!!");
  PrepareSocketBuffers(rec);
  DeviceLogF(camera, "[INFO] - PacketDelay: %d", static_cast<int>(packetDelay));
  if (packetDelay > kMaxPacketDelay) {
    // The ring stays allocated until the next stop.
    DeviceLogF(camera, "[ERROR] - packet Delays is %d!", static_cast<int>(packetDelay));
    return GEV_STATUS_INVALID_PARAMETER;
  }
  LogResendSettings(rec);
  if (uint32_t status = PrepareStreamSocket(rec, rec.packetPayload + kStreamOverheadV1)) return status;
  if (uint32_t status = SetTLParamsLocked(rec, 1)) return status;
  return StartReceiveThread(rec, GrabVariant::Maker);
}

// The Gen2 start's socket part; *atOnce for the register failures that end
// the start without its last line.
uint32_t StartSocketGen2(DeviceRecord& rec, bool* atOnce) {
  *atOnce = true;
  PrepareSocketBuffers(rec);
  if (uint32_t status = CheckPacketDelayGen2(rec)) return status;
  LogResendSettings(rec);
  LogPorts(rec);
  if (rec.accessMode != 0 || rec.multicastGroup == 0) {
    uint32_t version = 0, overhead = 0;
    if (uint32_t status = ReadVersion(rec, &version, &overhead)) return status;
    DeviceLogF(rec.cameraNumber, "[INFO] - GEV_REG_VERSION: 0x%x, Packet Offset %d.", version,
               static_cast<int>(overhead));
    *atOnce = false;
    FlushStreamSocket(rec, 10, overhead + rec.packetPayload);
  } else {
    // A monitor of a group: the socket is created now.
    *atOnce = false;
    if (uint32_t status = PrepareStreamSocket(rec, 0)) return status;
  }
  if (uint32_t status = SetTLParamsLocked(rec, 1)) return status;
  if (uint32_t status = StartThread(rec)) return status;
  return LockAndStart(rec);
}

// The driver's stop, waited for up to scTimeoutImg. 0 when it completed at
// once (statistics follow); else the failure line, then 0 for a request
// that ran on and completed, GEV_ERR_DRIVER_REQUEST for every other failure.
uint32_t StopDriver(DeviceRecord& rec, const char* failureFormat, bool* completedAtOnce) {
  const DriverResult r = DriverStop(rec, rec.scTimeoutImg);
  *completedAtOnce = r.firstError == 0;
  if (*completedAtOnce) return 0;
  DeviceLogF(rec.cameraNumber, failureFormat, static_cast<int>(r.firstError), static_cast<int>(rec.scTimeoutImg));
  return r.Pended() && r.Ok() ? 0 : GEV_ERR_DRIVER_REQUEST;
}

// The driver's counters become the acquisition's.
void TakeDriverCounters(DeviceRecord& rec) {
  uint32_t images = 0, errors = 0, resends = 0;
  uint16_t channel = 0;
  const uint32_t status = ReadDriverStatistics(rec, &images, &errors, &resends, &channel);
  if (status != 0 && status != GEV_ERR_INCOMPLETE) return;
  rec.imageCount = images;
  rec.imageErrorCount = errors;
  rec.resendCount = resends;
}

// The socket path of both stops: the receive thread ended, ring and tables
// freed, the stream socket flushed or (a monitor of a group) closed. Gen2
// reads the overhead for the flush from the camera; false when that read
// fails, which ends the stop.
bool StopSocket(DeviceRecord& rec, bool gen2) {
  StopReceiveThread(rec, rec.scTimeoutTrans + kMakerStopSlackMs, true);
  FreeStreamBuffers(rec);
  if (rec.accessMode != 0 || rec.multicastGroup == 0) {
    uint32_t version = 0, overhead = kStreamOverheadV1;
    if (gen2 && ReadVersion(rec, &version, &overhead) != 0) return false;
    FlushStreamSocket(rec, 100, overhead + rec.packetPayload);
  } else if (rec.streamSocket != 0 && rec.streamSocket != os::kInvalidSocket) {
    DeviceLog(rec.cameraNumber, gen2 ? "[INFO] - Close Socket !!!!!!!!!!!!!!." : "[INFO] - Close Socket OLK !!!!!!!!!!!!!!.");
    CloseStreamSocket(rec);
  }
  return true;
}

void LogStopStatistics(DeviceRecord& rec) {
  LogStreamStatistics(rec);
  DeviceLogF(rec.cameraNumber, "[INFO] - %2.1f fps", FrameRate(rec));
}

}  // namespace

uint32_t StartAcquisitionGen1(DeviceRecord& rec, const Gen1Start& a) {
  const uint8_t camera = rec.cameraNumber;
  // Geometry that no image memory or packet could carry is refused before
  // anything is stored.
  const uint64_t payload = uint64_t{a.width} * a.height * a.bytesPerPixel;
  uint32_t packetPayload = 0;
  if (payload == 0 || payload > 0xFFFFFFFFu || !PacketPayloadOf(a.packetSize, kStreamOverheadV1, &packetPayload))
    return GEV_STATUS_INVALID_PARAMETER;

  EndUnstoppedAcquisition(rec);
  StoreAcquisition(rec, static_cast<uint32_t>(payload), a.width, a.height, a.bytesPerPixel, a.pixelFormat,
                   a.frameLimit);
  rec.packetPayload = packetPayload;
  rec.streamChannel = a.streamChannel;

  uint32_t result = 0;
  if (DriverInUse(rec)) {
    if (ResendWithoutBudget(rec)) {
      LogNoResendBudget(rec);
      result = GEV_STATUS_INVALID_PARAMETER;
    } else {
      DeviceLog(camera, "[INFO] - FILTER DRIVER active !!!");
      LogAcquisitionGeometry(rec);
      DeviceLogF(camera, "[INFO] - PacketDelay: %d", static_cast<int>(a.packetDelay));
      if (a.packetDelay > kMaxPacketDelay) {
        DeviceLogF(camera, "[ERROR] - packet Delays is %d!", static_cast<int>(a.packetDelay));
        result = GEV_STATUS_INVALID_PARAMETER;
      } else {
        LogResendSettings(rec);
        LogPorts(rec);
        DeviceLogF(camera, "[INFO] - Req ID: %d", static_cast<int>(LoadShared(rec.requestId)));
        DeviceLogF(camera, "[INFO] - Stream Channel: %d", static_cast<int>(rec.streamChannel));
        if (uint32_t status = DriverStart(rec)) return status;
      }
    }
  } else {
    result = StartSocketGen1(rec, a.packetDelay);
  }
  MarkAcquisitionStart(rec);
  return result;
}

uint32_t StartAcquisitionGen2(DeviceRecord& rec, uint32_t expectedFrames, uint16_t streamChannel) {
  const uint8_t camera = rec.cameraNumber;
  EndUnstoppedAcquisition(rec);
  if (uint32_t status = ReadAcquisitionFeatures(rec, expectedFrames)) return status;
  rec.streamChannel = streamChannel;
  uint32_t version = 0, overhead = 0;
  if (uint32_t status = ReadVersion(rec, &version, &overhead)) return status;
  DeviceLogF(camera, "[INFO] - GEVAcquisitionStart_OLKGen2: GEV_REG_VERSION: 0x%x, Packet Offset %d.", version,
             static_cast<int>(overhead));
  if (uint32_t status = ReadPacketPayload(rec, overhead)) return status;

  uint32_t result = 0;
  if (DriverInUse(rec)) {
    if (uint32_t status = CheckPacketDelayGen2(rec)) return status;
    if (ResendWithoutBudget(rec)) {
      LogNoResendBudget(rec);
      result = GEV_STATUS_INVALID_PARAMETER;
    } else {
      DeviceLogF(camera, "[INFO] - Stream Channel: %d", static_cast<int>(rec.streamChannel));
      if (uint32_t status = DriverStart(rec)) return status;
      result = LockAndStart(rec);
    }
  } else {
    bool atOnce = false;
    result = StartSocketGen2(rec, &atOnce);
    if (atOnce && result != 0) return result;
  }
  MarkAcquisitionStart(rec);
  return result;
}

uint32_t StopAcquisitionGen1(DeviceRecord& rec) {
  if (DriverInUse(rec)) {
    bool completed = false;
    if (uint32_t status = StopDriver(rec, "[INFO] - STOP_GRAB OLK: GetLastError %d (Timeout %d)}", &completed))
      return status;
    if (!completed) return 0;
    TakeDriverCounters(rec);
  } else {
    StopSocket(rec, false);
  }
  LogStopStatistics(rec);
  return 0;
}

uint32_t StopAcquisitionGen2(DeviceRecord& rec) {
  const uint32_t command = ExecuteFeatureCommand(rec, "AcquisitionStop");
  const uint32_t unlocked = SetTLParamsLocked(rec, 0);
  const uint32_t result = unlocked != 0 ? unlocked : command;

  if (DriverInUse(rec)) {
    bool completed = false;
    if (uint32_t status = StopDriver(rec, "[INFO] - STOP_GRAB: GetLastError %d (Timeout %d)}", &completed))
      return status;
    if (!completed) return result;
    TakeDriverCounters(rec);
  } else if (!StopSocket(rec, true)) {
    return result;
  }
  LogStopStatistics(rec);
  return result;
}

}  // namespace gev
