/*
 * Moves settings between a caller's record and one session that has already been looked up. The
 * session's discovery number leads to the camera's ack in the shared table, which supplies the
 * camera kind and address. Timeouts are stored in the session first; for a raven camera the
 * heartbeat is then derived from the stored values and sent through the Tessel function table. The
 * transfer and image functions hand their records to the session's stream and take a separate path
 * for Usb2 cameras. Results are 0 or an error code, with the details in the log.
 */
#include "api/camera_settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "cmd/telegram.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "core/tessel.h"

namespace gige2 {

namespace {

const uint8_t* AckOfSession(const Session& s) { return AckOf(CameraTable(), s.m_DWDiscovery_Nr); }

// The heartbeat timeout of an "olk.raven CS" must cover three command
// timeouts (at most 63000 ms); short command timeouts get 9000 ms.
uint32_t RavenHeartbeat(const Session& s, uint32_t commandMs, uint32_t heartbeatMs) {
  // Starts from the value the camera reports and keeps it if a third of it covers the command
  // timeout. With a command timeout of 5000 and a reported 12000, 12000 / 3 = 4000 is too little
  // and the result is 15000; a reported 18000 would stay.
  uint32_t h = heartbeatMs;
  if (h / 3 < commandMs) {
    // 21000 is the largest value whose triple fits the 63000 limit; 21001 already takes the other
    // branch. The bound also keeps the multiplication from overflowing.
    if (commandMs <= 21000) {
      h = 3 * commandMs;
    } else {
      h = 63000;
      log_print(kLogTimeouts, s.handle,
                "Set_Timeouts: GEVSetHeartbeatRate_OLK timeout is set to max (OLK cmd timeout %d)!",
                static_cast<int>(commandMs));
    }
  }
  // Comes last so that it overrides both the reported and the tripled value: a 2000 ms command
  // timeout gives 9000 whether the steps above left 6000 or 60000.
  if (commandMs < 3000) h = 9000;
  return h;
}

uint32_t SetRavenHeartbeat(Session& s) {
  const TesselApi& tessel = Tessel();
  const uint8_t k = s.m_bZORBCam_Nr;
  uint32_t read = 0;
  // An empty function pointer counts as a failed call, here and at the two setters below.
  uint32_t r = tessel.GEVGetHeartbeatRate ? tessel.GEVGetHeartbeatRate(k, &read) : kErrDeviceNotAvailable;
  if (r) {
    log_print(kLogError, s.handle, "Set_Timeouts: GEVGetHeartbeatRate failed 0x%x", r);
    return kErrDeviceNotAvailable;
  }
  const uint32_t c = s.commandTimeoutMs.load();
  const uint32_t h = RavenHeartbeat(s, c, read);
  // Compares with the value remembered in the session, not with the one just read. If they are
  // equal, neither setter is called.
  if (h == s.heartbeat.load()) return 0;
  r = tessel.GEVSetHeartbeatRate_OLK ? tessel.GEVSetHeartbeatRate_OLK(k, h) : kErrDeviceNotAvailable;
  if (r) {
    log_print(kLogError, s.handle, "Set_Timeouts: GEVSetHeartbeatRate_OLK failed 0x%x", r);
    return kErrDeviceNotAvailable;
  }
  gev::ChannelParameters p{};
  // These values keep ccRetry * ccTimeout within h. For a 30000 ms command timeout and h = 63000,
  // ccHeartbeat is 21000, ccTimeout is cut to 21000, and 3 * 21000 = 63000.
  p.ccHeartbeat = h / 3;
  p.ccTimeout = std::min<uint32_t>(c, 21000);
  p.ccRetry = 3;
  p.scTimeoutTrans = s.transferTimeoutMs.load();
  p.scPckResend = 1000;
  p.scTimeoutImg = 1000;
  r = tessel.GEVSetChannelParameter ? tessel.GEVSetChannelParameter(k, &p) : kErrDeviceNotAvailable;
  if (r) {
    log_print(kLogError, s.handle, "Set_Timeouts: GEVSetChannelParameter failed 0x%x", r);
    return kErrDeviceNotAvailable;
  }
  // Remembered only once the camera has it, so that a failed change is
  // tried again by the next call.
  s.heartbeat = h;
  log_print(kLogTimeouts, s.handle, "Set_Timeouts: Heartbeat Timeout %d, ccTimeout %d, ccRetry %d, ccHeartbeat Rate %d!",
            static_cast<int>(h), static_cast<int>(p.ccTimeout), static_cast<int>(p.ccRetry),
            static_cast<int>(p.ccHeartbeat));
  log_print(kLogTimeouts, s.handle, "Set_Timeouts: scTimeoutTrans %d, scPckResend %d, scTimeoutImg %d!",
            static_cast<int>(p.scTimeoutTrans), static_cast<int>(p.scPckResend),
            static_cast<int>(p.scTimeoutImg));
  return 0;
}

}  // namespace

uint32_t SetTimeouts(Session& s, const TimeoutRecord& record, uint32_t size) {
  const bool raven = IsRaven(AckOfSession(s));
  // Must run before commandTimeoutMs is overwritten below, because the comparison needs the old
  // value.
  if (!raven && size >= 4 && record.commandMs != s.commandTimeoutMs.load()) {
    if (s.SendCommandTimeout(record.commandMs))
      log_print(kLogError, s.handle, "Set_Timeouts: Set Timeout to GigE Interface failed.");
  }
  // size decides how many leading fields count: 4 takes the command timeout, 8 adds the image
  // timeout and 12 the transfer timeout. Below 4 no field is taken.
  if (size >= 4) {
    s.commandTimeoutMs = record.commandMs;
    s.SetChannelTimeouts(record.commandMs);
    log_print(kLogTimeouts, s.handle, "Set_Timeouts:: command %d", static_cast<int>(record.commandMs));
  }
  if (size >= 8) {
    s.imageTimeoutMs = record.imageMs;
    s.SetStreamImageTimeout(record.imageMs);
    log_print(kLogTimeouts, s.handle, "Set_Timeouts:: image %d", static_cast<int>(record.imageMs));
  }
  if (size >= 12) {
    s.transferTimeoutMs = record.transferMs;
    log_print(kLogTimeouts, s.handle, "Set_Timeouts:: transfer %d", static_cast<int>(record.transferMs));
  }
  // Runs after the stores because it reads the new command and transfer timeouts from the session.
  // If it fails, the stored timeouts stay.
  return raven ? SetRavenHeartbeat(s) : 0;
}

uint32_t GetTransferParameters(Session& s, void* record, uint32_t size) {
  TransferParametersGigEExt p{};
  s.GetStreamTransferParameters(&p.base);
  const SharedCameraTable* table = CameraTable();
  // Address and MAC come from the shared camera table and are written after the stream has filled
  // the base part, so that the table's values stand in the result.
  p.base.cameraAddress = AckCurrentIp(AckOf(table, s.m_DWDiscovery_Nr));
  p.base.adapterMac = RecordAdapterMac(RecordOf(table, s.m_DWDiscovery_Nr));
  // A short size gets a truncated record, and a longer one gets the base part unless it matches
  // the extended size exactly: 20 copies 20 bytes, 34 and 40 copy 32, 36 copies 36.
  size_t copied = std::min<size_t>(size, sizeof(TransferParametersGigE));
  if (size == sizeof(TransferParametersGigEExt)) {
    p.missingPackets = s.MissingPackets();
    log_print(kLogDetail, s.handle, "Get_Transfer_Parameters: Extended - Missing Packets %d.",
              static_cast<int>(p.missingPackets));
    copied = sizeof(TransferParametersGigEExt);
  }
  std::memcpy(record, &p, copied);
  return 0;
}

uint32_t SetTransferParameters(Session& s, const TransferParametersGigE& record, uint32_t size) {
  if (size != sizeof(TransferParametersGigE)) {
    log_print(kLogError, s.handle, "Set_Transfer_Parameters: wrong size");
    return 0;
  }
  // Usb2 cameras take just these three fields; for the other kinds the stream gets the whole
  // record.
  const uint32_t stream = KindOf(AckOfSession(s)) == CameraKind::Usb2
                              ? s.UpdateOLKStreamCh(record.packetSize, record.packetDelay, record.pixelFormat)
                              : s.SetStreamTransferParameter(record);
  const uint32_t sync = s.SetMultiCameraSync((record.flags & kTransferFlagMultiCameraSync) != 0);
  // A refused stream change is the caller's failure, whatever the switch did.
  return stream ? stream : sync;
}

uint32_t SetImageParameters(Session& s, const ImageParameters& record, uint32_t size) {
  if (size != sizeof(ImageParameters)) {
    log_print(kLogError, s.handle, "Set_Image_Parameters: wrong size.");
    return kErrWrongSize;
  }
  const uint16_t width = static_cast<uint16_t>(record.width);
  const uint16_t height = static_cast<uint16_t>(record.height);
  s.SetStreamImageSize(width, height);
  if (KindOf(AckOfSession(s)) != CameraKind::Usb2) {
    log_print(kLogDetail, s.handle, "Set_Image_Parameters: Camera GigE/USB3.0  - got Image Parameters (%dx%d)",
              width, height);
    return 0;
  }
  log_print(kLogDetail, s.handle, "Set_Image_Parameters: Camera GigE/USB2.0 - got Image Parameters (%dx%d)",
            width, height);
  // Usb2 cameras only. The caller sees a failure as kErrWrongSize, while the code r goes to the
  // log; the stream size set above stays in force.
  if (uint32_t r = s.GetImageSettings()) {
    log_print(kLogError, s.handle, "Set_Image_Parameters: GetImageSettings failed 0x%x", r);
    return kErrWrongSize;
  }
  return 0;
}

uint32_t GetImageTransferMode(Session& s, ImageTransferMode* mode) {
  uint8_t block[32] = {};
  // The caller's record is filled only after a successful read, so a failure leaves it untouched.
  if (uint32_t r = s.GetImageTransferModeBlock(block)) {
    log_print(kLogError, s.handle, "Get_Image_Transfer_Mode: Failed 0x%x", r);
    return r;
  }
  // Mode, image and transfer sizes, then the eight parameter words; the
  // line word count is the library's own.
  const auto b = os::wire::Load<tel::TransferModeBlock>(block);
  mode->wMode = b.wMode.get();
  mode->wImageWidth = b.wImageWidth.get();
  mode->wImageHeight = b.wImageHeight.get();
  mode->wTxWidth = b.wTxWidth.get();
  mode->wTxHeight = b.wTxHeight.get();
  for (size_t i = 0; i < std::size(mode->wParam); ++i) mode->wParam[i] = b.wParam[i].get();
  log_print(kLogDetail, s.handle, "Get_Image_Transfer_Mode: m:%d iw:%d ih:%d txw:%d txh:%d", mode->wMode,
            mode->wImageWidth, mode->wImageHeight, mode->wTxWidth, mode->wTxHeight);
  return 0;
}

}  // namespace gige2
