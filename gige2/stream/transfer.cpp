// The stream channel's transfer parameters, the multi-camera sync switch and
// the driver's counters.
#include <cstdio>

#include "common/param_file.h"
#include "core/log.h"
#include "core/tessel.h"
#include "stream/stream_ch.h"

namespace gige2 {

namespace {

// Bytes of the packet headers that SCPS0 counts besides the image bytes: 36
// before GigE Vision 2.0, 48 from it on (extended ids).
constexpr uint32_t kPacketOffsetV1 = 36;
constexpr uint32_t kPacketOffsetV2 = 48;
// The version register holds the major number in its upper 16 bits and the minor in its lower 16,
// so 2.0 reads 0x20000.
constexpr uint32_t kGevVersion2 = 0x20000;

}  // namespace

// m_TransferLock is a plain std::mutex and cannot be taken twice by one thread, so code that
// already holds it has to call SetTransferParameterLocked directly.
uint32_t CGEV_STREAM_CH::SetTransferParameter(TransferParametersGigE* parameters) {
  std::lock_guard<std::mutex> lock(m_TransferLock);
  return SetTransferParameterLocked(parameters);
}

// Needs m_TransferLock held. An oversized packet is refused before anything is stored. The pixel
// format, flags, resend percentage and delay are only recorded here, while a new packet size also
// goes through the camera's registers and a test packet. p is in and out: its packetSize may come
// back corrected.
uint32_t CGEV_STREAM_CH::SetTransferParameterLocked(TransferParametersGigE* p) {
  if (p->packetSize > m_wAdapterMtu) {
    log_print(kLogError, m_LogId, "SetTransferParameter: Packet Size %d > NIC MTU %d!",
              static_cast<int>(p->packetSize), static_cast<int>(m_wAdapterMtu));
    return kErrStreamRefused;
  }
  m_Transfer.pixelFormat = p->pixelFormat;
  if (p->packetDelay != m_Transfer.packetDelay) {
    log_print(kLogDetail, m_LogId, " ");
    log_print(kLogDetail, m_LogId, "SetTransferParameter: Packet Delay changed from %d to %d!",
              static_cast<int>(m_Transfer.packetDelay), static_cast<int>(p->packetDelay));
    log_print(kLogDetail, m_LogId, " ");
  }
  m_Transfer.flags = p->flags;
  m_Transfer.resendPercent = p->resendPercent;
  m_Transfer.packetDelay = p->packetDelay;
  // An unchanged size needs no register access, so calls that only alter the delay or flags end
  // here.
  if (p->packetSize == m_Transfer.packetSize) return 0;

  const TesselApi& tessel = Tessel();
  uint32_t offset = kPacketOffsetV1;
  if (m_Kind == CameraKind::Usb3) {
    // Raven cameras need a multiple of 256: 1460 leaves a remainder of 180 and is corrected, 1536
    // passes as it is. The result goes back into p, so the caller sees the size really used.
    if (m_bRaven && p->packetSize % 256 != 0) {
      const uint32_t corrected = RavenPacketSize(p->packetSize);
      log_print(kLogDetail, m_LogId, "SetTransferParameter: Correct PacketSize from ini from %d to %d!",
                static_cast<int>(p->packetSize), static_cast<int>(corrected));
      p->packetSize = corrected;
    }
    uint32_t version = 0;
    if (uint32_t r = TesselCall(tessel.GEVReadRegister, m_bZORBCam_Nr, kRegVersion, uint8_t{1}, &version))
      return r;
    // For example, version 0x10002 gives 36 and 0x20000 gives 48. Cameras of another kind skip the
    // register read and keep 36.
    offset = version < kGevVersion2 ? kPacketOffsetV1 : kPacketOffsetV2;
    log_print(kLogDetail, m_LogId, " ");
    log_print(kLogDetail, m_LogId, "SetTransferParameter: GEV_REG_VERSION: 0x%x, Packet Offset %d.!", version,
              static_cast<int>(offset));
  }
  uint32_t old = 0;
  // The old value serves only the log line below, but a failed read still ends the call before the
  // register is written.
  if (uint32_t r = TesselCall(tessel.GEVReadRegister, m_bZORBCam_Nr, kRegScps0, uint8_t{1}, &old)) return r;
  // SCPS0 takes the whole packet, not just the image bytes: a packetSize of 1460 with offset 36
  // writes 1496 plus the do-not-fragment flag. The log line reverses this, masking the low 16 bits
  // and subtracting the offset.
  const uint32_t scps = kScpsDoNotFragment + offset + p->packetSize;
  if (uint32_t r = TesselCall(tessel.GEVWriteRegister, m_bZORBCam_Nr, kRegScps0, uint8_t{1}, &scps)) return r;
  uint32_t tested = 0;
  if (uint32_t r = TesselCall(tessel.GEVTestPacket, m_bZORBCam_Nr, &tested)) return r;
  log_print(kLogDetail, m_LogId, "SetTransferParameter: Packet Size changed from %d to %d (Tested: %d)!",
            static_cast<int>((old & 0xFFFF) - offset), static_cast<int>(p->packetSize),
            static_cast<int>(tested));
  log_print(kLogDetail, m_LogId, " ");
  // Stored only once the write and the test packet have succeeded. After a failure, a repeated
  // request for the same size therefore runs the register sequence again instead of stopping at
  // the equality check.
  m_Transfer.packetSize = p->packetSize;
  return 0;
}

// SetTransferParameter holds the same lock across its register access, so this call can wait for
// the camera, but it never returns a half-updated set.
void CGEV_STREAM_CH::GetTransferParameters(TransferParametersGigE* p) const {
  std::lock_guard<std::mutex> lock(m_TransferLock);
  p->packetDelay = m_Transfer.packetDelay;
  p->resendPercent = m_Transfer.resendPercent;
  p->flags = m_Transfer.flags;
  p->pixelFormat = m_Transfer.pixelFormat;
  p->cameraAddress = m_DWCameraAddress;
  p->packetSize = m_Transfer.packetSize;
  p->adapterMac = m_ullSectionMac;
}

uint32_t CGEV_STREAM_CH::SetMultiCameraSync(bool on) {
  bool fileOn = false;
  if (ReadCameraSyncFromIni(&fileOn) == kParamOk && fileOn) {
    // The parameter file keeps it on: only the calibration tool switches it
    // off. The flags show it on whatever the caller asked for.
    {
      std::lock_guard<std::mutex> lock(m_TransferLock);
      m_Transfer.flags |= kTransferFlagMultiCameraSync;
    }
    if (on) return 0;
    log_print(kLogError, m_LogId, "Set_Transfer_Parameters: MultiCameraSync is on in the parameter file!");
    return kErrStreamRefused;
  }
  // Reached when the file has the switch off or could not be read. The file is written first, so a
  // failed write leaves the sync flag and the transfer flags as they were.
  if (uint32_t r = WriteCameraSyncToIni(on)) return r;
  SetCamSyncFlag(on ? 1 : 0);
  {
    std::lock_guard<std::mutex> lock(m_TransferLock);
    m_Transfer.flags = on ? m_Transfer.flags | kTransferFlagMultiCameraSync
                          : m_Transfer.flags & ~kTransferFlagMultiCameraSync;
  }
  return KeepFlagsInStep(m_ullSectionMac, on);
}

// Returns 0 only when the calling thread owns the mutex, and the caller must then release it. On
// an error there is nothing to release.
uint32_t CGEV_STREAM_CH::TakePrepareMutex(const char* function, uint32_t timeoutMs) {
  const uint32_t w = os::WaitForSingleObject(m_hPrepareMutex.get(), timeoutMs);
  if (w == os::kWaitObject0) return 0;
  if (w == os::kWaitAbandoned0) {
    // The wait made this thread the owner; it is not kept.
    os::ReleaseMutex(m_hPrepareMutex.get());
    log_print(kLogError, m_LogId, "%s: Mutex abandoned", function);
    return kErrHandleMismatch;
  }
  log_print(kLogError, m_LogId, "%s: Timeout waiting for Mutex", function);
  return kErrTimeout;
}

uint32_t CGEV_STREAM_CH::GetStatusDriver(uint32_t timeoutMs, DriverStatus* status, bool lock) {
  if (lock)
    if (uint32_t r = TakePrepareMutex("GetStatusDriver", timeoutMs)) return r;
  DriverStatus s;
  const uint32_t r = TesselCall(Tessel().GEVGetStatusDriver_OLK, m_bZORBCam_Nr, &s.images, &s.imageErrors,
                                &s.missingPackets, &s.streamChannel);
  // Released before the result is examined, so the failure path gives the mutex back too.
  if (lock) os::ReleaseMutex(m_hPrepareMutex.get());
  if (r) {
    log_print(kLogError, m_LogId, "GetStatusDriver: Failed with error 0x%x!", r);
    return kErrWrongSize;
  }
  *status = s;
  // Adds up over successful calls: reads of 3 and then 2 missing packets raise the total by 5.
  m_DWMissingPackets.fetch_add(s.missingPackets);
  return 0;
}

void CGEV_STREAM_CH::SetImageSettings(const ImageSettings& settings) {
  std::lock_guard<std::mutex> lock(m_ImageSettingsLock);
  m_ImageSettings = settings;
}

// Returns a copy made under the lock, so the caller can use it while another thread stores new
// settings.
ImageSettings CGEV_STREAM_CH::GetImageSettingsRecord() const {
  std::lock_guard<std::mutex> lock(m_ImageSettingsLock);
  return m_ImageSettings;
}

void CGEV_STREAM_CH::SetImageSize(uint16_t width, uint16_t height) {
  m_wWidth.store(width);
  m_wHeight.store(height);
}

}  // namespace gige2
