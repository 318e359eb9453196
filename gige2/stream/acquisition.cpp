// The stream's acquisition (preparation, restart, the USB 3.0 kind's image
// size) and the fetch of one image into a caller's buffer.
//
// Cameras of the USB 2.0 kind are started with the geometry as arguments
// (the camera's transmission is started by its telegrams); the others
// through their GenICam features. Preparation, restart and the driver
// counters serialise on the prepare mutex; the busy marks make a second
// caller fail at once instead of waiting.
#include <cstring>

#include "core/camera_list.h"
#include "core/log.h"
#include "core/tessel.h"
#include "os/scope_guard.h"
#include "os/wire.h"
#include "stream/stream_ch.h"

namespace gige2 {

namespace {

constexpr uint32_t kBytesPerPixel = 2;
constexpr uint32_t kPacketHeaderBytes = 36;  // what the Gen1 start counts besides the image bytes
constexpr uint32_t kResetPixelFormat = 0x01100007;
constexpr uint32_t kPayloadAlignment = 256;

// Stream channel handed to the starts: 1 for the Gen1 form, 0 for the others.
uint16_t StreamChannelOf(bool usb2) { return usb2 ? 1 : 0; }

// The image number the camera stamps into its first four pixels: two
// decimal digits per pixel (value / 16 and value % 16), most significant
// first.
uint32_t StampedImageNumber(const void* image) {
  const uint8_t* b = static_cast<const uint8_t*>(image);
  uint32_t number = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t v = os::wire::GetLe16(b + 2 * k);
    number = number * 100 + (v / 16) * 10 + v % 16;
  }
  return number;
}

}  // namespace

void CGEV_STREAM_CH::GetGEVImgSize() {
  if (IsUsb2()) return;
  const TesselApi& tessel = Tessel();
  int64_t value = 0;
  if (uint32_t r = TesselCall(tessel.GEVGetFeatureInteger, m_bZORBCam_Nr, "Width", &value))
    log_print(kLogError, m_LogId, "GetGEVImgSize: GEVGetFeatureInteger width failed 0x%x - no XML?", r);
  else
    m_wWidth.store(static_cast<uint16_t>(value));
  if (uint32_t r = TesselCall(tessel.GEVGetFeatureInteger, m_bZORBCam_Nr, "Height", &value))
    log_print(kLogError, m_LogId, "GetGEVImgSize: GEVGetFeatureInteger height failed 0x%x - no XML?", r);
  else
    m_wHeight.store(static_cast<uint16_t>(value));
}

uint32_t CGEV_STREAM_CH::EnterPrepare(std::atomic<uint32_t>& busy, const char* busyLine, const char* function,
                                     uint32_t timeoutMs) {
  if (busy.exchange(1) != 0) {
    log_print(kLogError, m_LogId, "%s", busyLine);
    return kErrDeviceOpened;
  }
  if (uint32_t r = TakePrepareMutex(function, timeoutMs)) {
    busy.store(0);
    return r;
  }
  return 0;
}

void CGEV_STREAM_CH::LeavePrepare(std::atomic<uint32_t>& busy) {
  os::ReleaseMutex(m_hPrepareMutex.get());
  busy.store(0);
}

uint32_t CGEV_STREAM_CH::StopAcquisition(const char* function) {
  const TesselApi& tessel = Tessel();
  const uint32_t r = TesselCall(IsUsb2() ? tessel.GEVAcquisitionStop_OLKGen1 : tessel.GEVAcquisitionStop_OLKGen2,
                                m_bZORBCam_Nr);
  if (r) {
    log_print(kLogError, m_LogId, "%s: GEVAcquisitionStop failed 0x%x", function, r);
    return kErrWrongSize;
  }
  log_print(kLogDetail, m_LogId, "%s: GEVAcquisitionStop succeeded!", function);
  m_llLastBlockId.store(-1);
  return 0;
}

uint32_t CGEV_STREAM_CH::StartAcquisition(bool restart) {
  const TesselApi& tessel = Tessel();
  if (IsUsb2()) {
    TransferSettings t;
    {
      std::lock_guard<std::mutex> lock(m_TransferLock);
      t = m_Transfer;
    }
    return TesselCall(tessel.GEVAcquisitionStart_OLKGen1, m_bZORBCam_Nr, 0u, uint32_t{m_wWidth.load()},
                      uint32_t{m_wHeight.load()}, kBytesPerPixel,
                      static_cast<uint16_t>(t.packetSize + kPacketHeaderBytes), t.pixelFormat, t.packetDelay,
                      StreamChannelOf(true));
  }
  if (restart) return TesselCall(tessel.GEVAcquisitionStart, m_bZORBCam_Nr, 0u);
  return TesselCall(tessel.GEVAcquisitionStart_OLKGen2, m_bZORBCam_Nr, 0u, StreamChannelOf(false));
}

// The prepare sequence of the stream: nothing to do when it runs with this
// size already and no cancel came before; the busy mark and the prepare
// mutex; after a cancel the stream starts afresh; a running stream is
// stopped (not while a fetch is busy); the camera's geometry must give
// size; the stream is started; the lines of the new size.
uint32_t CGEV_STREAM_CH::PrepareAcquisition(uint32_t size, uint32_t timeoutMs, std::atomic<int32_t>* cancelMark) {
  TransferSettings t;
  {
    std::lock_guard<std::mutex> lock(m_TransferLock);
    t = m_Transfer;
  }
  if ((cancelMark->load() != 1 || m_DWRestartedAfterCancel.load() != 0) && size == m_DWImageSize.load() &&
      AcquisitionRunning()) {
    log_print(kLogDetail, m_LogId, "PrepareAcquisition: Size %d (%dx%d) - Delay: %d, PktSize: %d",
              static_cast<int>(size), m_wWidth.load(), m_wHeight.load(), static_cast<int>(t.packetDelay),
              static_cast<int>(t.packetSize));
    return 0;
  }
  if (uint32_t r = EnterPrepare(m_DWPrepareBusy, "PrepareAcquisition: PrepareImage in progress - so return!",
                                "PrepareAcquisition", timeoutMs))
    return r;
  const os::ScopeGuard leave([this] { LeavePrepare(m_DWPrepareBusy); });
  if (cancelMark->load() == 1) {
    m_DWRestartedAfterCancel.store(1);
    cancelMark->store(0);
    log_print(kLogDetail, m_LogId, "PrepareAcquisition: Cancel Image before - Acquisition restarted!");
  }
  if (uint32_t r = StopForPrepare()) return r;
  if (uint32_t r = TakeGeometry(size)) return r;
  if (uint32_t r = StartForPrepare()) return r;
  log_print(kLogDetail, m_LogId, " ");
  log_print(kLogDetail, m_LogId, "PrepareAcquisition: New Size %d (%dx%d) - Delay: %d, PktSize: %d.",
            static_cast<int>(size), m_wWidth.load(), m_wHeight.load(), static_cast<int>(t.packetDelay),
            static_cast<int>(t.packetSize));
  log_print(kLogDetail, m_LogId, " ");
  return 0;
}

uint32_t CGEV_STREAM_CH::StopForPrepare() {
  if (ImageFetchBusy()) {
    log_print(kLogError, m_LogId, "PrepareAcquisition: PrepareImage failed - pending image %d!",
              static_cast<int>(m_DWPendingBuffers.load()));
    return kErrDeviceOpened;
  }
  if (AcquisitionRunning()) {
    if (uint32_t r = StopAcquisition("PrepareAcquisition")) return r;
    m_DWAcquisitionRunning.store(0);
  }
  return 0;
}

// The camera's geometry decides: it must give size.
uint32_t CGEV_STREAM_CH::TakeGeometry(uint32_t size) {
  GetGEVImgSize();
  const uint32_t expected = uint32_t{m_wWidth.load()} * m_wHeight.load() * kBytesPerPixel;
  if (size != expected) {
    log_print(kLogError, m_LogId, "PrepareAcquisition: Size requested %d != %d Size set",
              static_cast<int>(expected), static_cast<int>(size));
    return kErrBadArgument;
  }
  log_print(kLogDetail, m_LogId, "PrepareAcquisition: GetGEVImgSize succeeded 0x%x", 0u);
  m_DWImageSize.store(size);
  m_DWDriverBufferSize.store(UseFilterDriver() ? m_DWMaxImageSize.load() : size);
  return 0;
}

uint32_t CGEV_STREAM_CH::StartForPrepare() {
  if (!AcquisitionRunning()) {
    if (uint32_t r = StartAcquisition(false)) {
      log_print(kLogError, m_LogId, "PrepareAcquisition: GEVAcquisitionStart failed 0x%x", r);
      return kErrWrongSize;
    }
    log_print(kLogDetail, m_LogId, "PrepareAcquisition: GEVAcquisitionStart succeeded - Stream Channel %d!",
              StreamChannelOf(IsUsb2()));
    m_DWAcquisitionRunning.store(1);
  }
  if (!IsUsb2()) TesselCall(Tessel().GEVSetFeatureCommand, m_bZORBCam_Nr, "AcquisitionStart", 1u);
  return 0;
}

// The restart sequence of the stream: the busy mark and the prepare mutex;
// no restart while a fetch is busy or the heartbeat failed; a running
// stream is stopped; the stream is started again, with its lines.
uint32_t CGEV_STREAM_CH::RestartAcquisition(uint32_t timeoutMs) {
  if (uint32_t r = EnterPrepare(m_DWRestartBusy, "RestartAcquisition in progress - so return!", "RestartAcquisition",
                                timeoutMs))
    return r;
  const os::ScopeGuard leave([this] { LeavePrepare(m_DWRestartBusy); });
  if (ImageFetchBusy()) {
    log_print(kLogError, m_LogId, "RestartAcquisition: RestartAcquisition failed - pending buffers %d!",
              static_cast<int>(m_DWPendingBuffers.load()));
    return kErrDeviceOpened;
  }
  if (ConnectionOk(m_bZORBCam_Nr) == 0) {
    log_print(kLogError, m_LogId, "RestartAcquisition: Heartbeat Error!");
    return kErrHandleMismatch;
  }
  if (AcquisitionRunning())
    if (uint32_t r = StopAcquisition("RestartAcquisition")) return r;
  m_DWAcquisitionRunning.store(0);
  m_DWDriverBufferSize.store(UseFilterDriver() ? m_DWMaxImageSize.load() : m_DWImageSize.load());
  if (uint32_t r = StartAcquisition(true)) {
    log_print(kLogError, m_LogId, "RestartAcquisition: GEVAcquisitionStart failed 0x%x", r);
    return kErrWrongSize;
  }
  log_print(kLogDetail, m_LogId, "RestartAcquisition: GEVAcquisitionStart succeeded - Stream Channel %d!",
            StreamChannelOf(IsUsb2()));
  log_print(kLogDetail, m_LogId, " ");
  log_print(kLogDetail, m_LogId, "RestartAcquisition: Size %d (%dx%d).", static_cast<int>(m_DWMaxImageSize.load()),
            m_wWidth.load(), m_wHeight.load());
  log_print(kLogDetail, m_LogId, " ");
  m_DWAcquisitionRunning.store(1);
  return 0;
}

// The image-size sequence of the USB 3.0 kind: the stored geometry written
// and read back; the payload padding; continuous acquisition and the stored
// packet delay.
uint32_t CGEV_STREAM_CH::ResetImgSize(uint32_t) {
  if (IsUsb2()) return kErrResetImgSizeKind;
  const TesselApi& tessel = Tessel();
  const int64_t width = m_wWidth.load(), height = m_wHeight.load();
  if (uint32_t r = WriteGeometry(tessel, width, height)) return r;
  if (uint32_t r = CheckPayloadPadding(tessel, width * height * kBytesPerPixel)) return r;
  return SetContinuousWithDelay(tessel);
}

// The written values are not checked; the read-backs decide.
uint32_t CGEV_STREAM_CH::WriteGeometry(const TesselApi& tessel, int64_t width, int64_t height) {
  const uint8_t camera = m_bZORBCam_Nr;
  TesselCall(tessel.GEVSetFeatureInteger, camera, "PixelFormat", int64_t{kResetPixelFormat});
  TesselCall(tessel.GEVSetFeatureInteger, camera, "Width", width);
  int64_t value = 0;
  TesselCall(tessel.GEVGetFeatureInteger, camera, "Width", &value);
  if (value != width) {
    log_print(kLogError, m_LogId, "ResetImgSize: Size X wrong %lld != %lld", static_cast<long long>(value),
              static_cast<long long>(width));
    return kErrImageGeometry;
  }
  TesselCall(tessel.GEVSetFeatureInteger, camera, "Height", height);
  value = 0;
  TesselCall(tessel.GEVGetFeatureInteger, camera, "Height", &value);
  if (value != height) {
    log_print(kLogError, m_LogId, "ResetImgSize: Size Y wrong %lld != %lld", static_cast<long long>(value),
              static_cast<long long>(height));
    return kErrImageGeometry;
  }
  return 0;
}

// The camera pads its payload to whole 256-byte units.
uint32_t CGEV_STREAM_CH::CheckPayloadPadding(const TesselApi& tessel, int64_t bytes) {
  const int64_t padded = (bytes + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment;
  int64_t value = 0;
  TesselCall(tessel.GEVGetFeatureInteger, m_bZORBCam_Nr, "PayloadSize", &value);
  if (value != padded) {
    log_print(kLogError, m_LogId, "ResetImgSize: PayloadSize padding %d != %d.", static_cast<int>(padded),
              static_cast<int>(value));
    return kErrImageGeometry;
  }
  return 0;
}

uint32_t CGEV_STREAM_CH::SetContinuousWithDelay(const TesselApi& tessel) {
  const uint8_t camera = m_bZORBCam_Nr;
  uint32_t delay = 0;
  {
    std::lock_guard<std::mutex> lock(m_TransferLock);
    delay = m_Transfer.packetDelay;
  }
  TesselCall(tessel.GEVSetFeatureEnumeration, camera, "AcquisitionMode", "Continuous");
  uint32_t current = 0;
  TesselCall(tessel.GEVReadRegister, camera, kRegScpd0, uint8_t{1}, &current);
  int64_t tickFrequency = 0;
  TesselCall(tessel.GEVGetFeatureInteger, camera, "GevTimestampTickFrequency", &tickFrequency);
  current = 0;
  uint32_t r = TesselCall(tessel.GEVReadRegister, camera, kRegScpd0, uint8_t{1}, &current);
  if (current == delay) return r;
  if ((r = TesselCall(tessel.GEVWriteRegister, camera, kRegScpd0, uint8_t{1}, &delay)) != 0) {
    log_print(kLogError, m_LogId, "ResetImgSize: Set DWPacketDelay failed 0x%x", r);
    return r;
  }
  current = 0;
  r = TesselCall(tessel.GEVReadRegister, camera, kRegScpd0, uint8_t{1}, &current);
  if (current == delay)
    log_print(kLogDetail, m_LogId, "ResetImgSize: Set DWPacketDelay succeeded %d", static_cast<int>(current));
  else
    log_print(kLogError, m_LogId, "ResetImgSize: Set DWPacketDelay failed 0x%x", r);
  return r;
}

// The fetch sequence of one image: the busy mark, cleared on every return;
// the image from OLKTesselLib; its block id against the last one; its size
// and the copy of its pixels.
uint32_t CGEV_STREAM_CH::GetImage(void* buffer, int64_t* blockId) {
  *blockId = 0;
  if (!buffer) return kErrBadArgument;
  m_DWImageFetchBusy.store(1);
  const os::ScopeGuard idle([this] { m_DWImageFetchBusy.store(0); });
  m_DWRestartedAfterCancel.store(0);
  const TesselApi& tessel = Tessel();
  gev::ImageInfo info{};
  const int64_t last = m_llLastBlockId.load();
  if (uint32_t r = FetchImage(tessel, last, &info, blockId)) return r;
  if (uint32_t r = CheckBlockId(last, static_cast<int64_t>(info.blockId), blockId)) return r;
  return CopyImage(tessel, info, buffer);
}

// A wrong stream header is only logged; *blockId receives the next id when
// a failed fetch gave it.
uint32_t CGEV_STREAM_CH::FetchImage(const TesselApi& tessel, int64_t last, gev::ImageInfo* info,
                                    int64_t* blockId) {
  const int64_t next = last + 1;
  const uint32_t r = TesselCall(tessel.GEVGetImage_OLK, m_bZORBCam_Nr, info);
  if (r == gev::GEV_ERR_GEOMETRY) {
    log_print(kLogError, m_LogId, "- WARNING! GetImage: Stream header wrong!");
  } else if (r) {
    log_print(kLogImage, m_LogId, "GetImage: GEVGetImage %lld failed 0x%x", static_cast<long long>(next), r);
    if (static_cast<int64_t>(info->blockId) == next) *blockId = next;
    return r == gev::GEV_ERR_TIMEOUT ? kErrTimeout : kErrWrongSize;
  }
  return 0;
}

// The block id is the frame counter: the same image twice fails, a gap is
// only logged. The first image after a (re)start is not compared.
uint32_t CGEV_STREAM_CH::CheckBlockId(int64_t last, int64_t id, int64_t* blockId) {
  const int64_t next = last + 1;
  *blockId = id;
  if (last != -1) {
    if (id == last) {
      log_print(kLogError, m_LogId, "GetImage: Same image error: should %lld, is %lld", static_cast<long long>(next),
                static_cast<long long>(id));
      return kErrWrongSize;
    }
    if (id != next)
      log_print(kLogDetail, m_LogId, "GetImage: Frame counter: should %lld, is %lld", static_cast<long long>(next),
                static_cast<long long>(id));
  }
  m_llLastBlockId.store(id);
  log_print(kLogImage, m_LogId, "GetImage: Frame counter: is %lld, is %lld", static_cast<long long>(id),
            static_cast<long long>(id));
  return 0;
}

uint32_t CGEV_STREAM_CH::CopyImage(const TesselApi& tessel, const gev::ImageInfo& info, void* buffer) {
  const uint32_t size = m_DWImageSize.load();
  const uint64_t sent = uint64_t{info.sizeX} * info.sizeY * kBytesPerPixel;
  if (sent != size) {
    log_print(kLogError, m_LogId, "GetImage: Invalid image size: should %d, is %d", static_cast<int>(size),
              static_cast<int>(sent));
    return kErrWrongSize;
  }
  void* pixels = nullptr;
  uint32_t p = TesselCall(tessel.GEVGetPixelPtr, m_bZORBCam_Nr, 0u, &pixels);
  if (p == 0 && !pixels) p = kTesselUnbound;
  if (p) {
    log_print(kLogError, m_LogId, "GetImage: GEVGetImage failed 0x%x", p);
    return kErrWrongSize;
  }
  std::memcpy(buffer, pixels, size);
  log_print(kLogImage, m_LogId, "GetImage: IMAGE NUMBER: %d",
            static_cast<int>(size >= 8 ? StampedImageNumber(buffer) : 0));
  return 0;
}

}  // namespace gige2
