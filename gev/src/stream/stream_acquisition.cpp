/*
 * Starts and stops an acquisition over one of two paths, the filter driver or the library's own
 * socket, ring and receive thread, under one lock. A start readies the receiving side before the
 * camera is told to send; a stop tells the camera first and then takes the receiving side down.
 * The closing statistics come from the record's counters, so they are logged only after receiving
 * has ended.
 */
#include "stream/stream_acquisition.h"

#include "device/control_channel.h"
#include "image/filter_driver.h"
#include "image/image_delivery.h"
#include "stream/stream_channel.h"
#include "stream/stream_log.h"
#include "wire/gvcp.h"

namespace gev {

namespace {

uint32_t StartOnSocket(DeviceRecord& rec, uint32_t overhead) {
  AllocateStreamBuffers(rec);
  LogAcquisitionGeometry(rec);
  uint32_t delay = 0;
  ReadRegister(rec, gvcp::kRegScpd0, &delay);
  DeviceLogF(rec.cameraNumber, "[INFO] - PacketDelay: %d", delay);
  if (uint32_t status = PrepareStreamSocket(rec, overhead + rec.packetPayload)) return status;
  if (uint32_t status = SetTLParamsLocked(rec, 1)) return status;
  return StartReceiveThread(rec, GrabVariant::Generic);
}

}  // namespace

uint32_t AcquisitionStart(DeviceRecord& rec, uint32_t expectedFrames) {
  AcquisitionLock lock(rec);
  StopRunningReceive(rec);  // a start without a stop
  if (uint32_t status = ReadAcquisitionFeatures(rec, expectedFrames)) return status;
  rec.streamChannel = 0;
  uint32_t overhead = 0;
  if (uint32_t status = ReadStreamOverhead(rec, &overhead)) return status;
  if (uint32_t status = ReadPacketPayload(rec, overhead)) return status;

  uint32_t result = 0;
  if (DriverInUse(rec)) {
    if (uint32_t status = DriverStart(rec)) return status;
  } else {
    result = StartOnSocket(rec, overhead);
  }
  // On the driver path this is the first write of the lock; StartOnSocket has made it already,
  // before its thread starts.
  if (result == 0) result = SetTLParamsLocked(rec, 1);
  if (result == 0) result = ExecuteFeatureCommand(rec, "AcquisitionStart");
  MarkAcquisitionStart(rec);
  return result;
}

uint32_t AcquisitionStop(DeviceRecord& rec) {
  AcquisitionLock lock(rec);
  const uint32_t command = ExecuteFeatureCommand(rec, "AcquisitionStop");
  const uint32_t unlocked = SetTLParamsLocked(rec, 0);
  // Both writes are tried whatever the first returns. A failed unlock hides the command's status,
  // and a failed driver stop below replaces either.
  uint32_t result = unlocked != 0 ? unlocked : command;

  bool statistics = true;
  if (DriverInUse(rec)) {
    if (!DriverStop(rec, kDriverRequestWaitMs).Ok()) {
      result = GEV_ERR_DRIVER_REQUEST;
      statistics = false;
    } else {
      driver::StatisticsRecord stats;
      const DriverResult r = DriverStatistics(rec, sizeof stats, &stats);
      if (r.Ok()) {
        rec.imageCount = stats.imagesReceived;
        rec.imageErrorCount = stats.imageErrors;
        rec.resendCount = stats.missingPackets;
      } else {
        rec.imageCount = rec.imageErrorCount = rec.resendCount = r.bytes;
      }
    }
  } else {
    // The thread writes into the ring and its tables, so it has to end before they are freed.
    StopReceiveThread(rec, rec.scTimeoutTrans + kGrabStopSlackMs);
    FreeStreamBuffers(rec);
    // Only a monitor's group socket goes here; PrepareStreamSocket creates it again at the next
    // start.
    if (rec.accessMode == 0 && rec.multicastGroup != 0) CloseStreamSocket(rec);
  }
  if (statistics) {
    LogStreamStatistics(rec);
    DeviceLogF(rec.cameraNumber, "[INFO] - %2.1f fps", FrameRate(rec));
  }
  LogStopTime(rec);
  return result;
}

}  // namespace gev
