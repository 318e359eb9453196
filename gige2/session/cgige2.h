// CGIGE2: one open second-generation camera of this process. It owns the
// camera's three channels (the stream channel with the request queue and the
// image thread, the camera command channel, the GigE Vision control channel)
// and the camera's image acquisition; OpenCam opens the camera in
// OLKTesselLib and sets everything up, CloseCam undoes it.
//
//   uint32_t error = 0;
//   std::unique_ptr<Session> s = CreateSession(number, address, &error);
//   uintptr_t handle = 0;
//   if (!error && s->OpenCam(&handle) == 0) ... s->SetImageBuffer(...) ...
//   s->CloseCam();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cmd/olk_cmd_ch.h"
#include "core/camera_list.h"
#include "core/session.h"
#include "os/net.h"
#include "session/acquisition.h"
#include "stream/gev_cmd_ch.h"
#include "stream/stream_ch.h"

namespace gige2 {

// The adapter of a camera as OpenCam finds it in the interface table.
struct AdapterInfo {
  uint32_t speedMbit = 1000;
  uint32_t mtu = 1460;
  uint32_t status = os::kIfOperStatusOperational;
  bool found = false;
};

// The interface table OpenCam reads (os::GetInterfaceTable); replaceable
// for tests, null restores it.
using InterfaceTableSource = std::function<bool(std::vector<os::InterfaceRow>*)>;
void SetInterfaceTableSource(InterfaceTableSource source);
// The row of the adapter with that MAC (first octet lowest) that is
// operational (bits 0 and 2 of its status set); the defaults when none.
AdapterInfo FindAdapter(uint64_t mac);

// OLKTesselLib's log callback of every camera of this process: reads the
// camera's connection status and announces a lost or regained connection.
void callback_func(uint64_t camera, const char* text);
// Forgets the connection statuses this process noted for camera k (a new
// open starts from "nothing acted on").
void ResetConnectionStatus(uint8_t k, uintptr_t logId);

// The image thread of a session (the argument is the CGIGE2).
uint32_t Image_Thread(void* session);

class CGIGE2 : public Session {
 public:
  // Takes a library camera number and the camera of the list (by address,
  // network order, or the next vacant one); *error receives 0x80322006 when
  // either is not to be had and stays untouched otherwise.
  CGIGE2(uint32_t number, uint32_t address, uint32_t* error);
  ~CGIGE2() override;

  // Open with the local port presets (0 = chosen by the system) and the
  // filter-driver switch; Open_Cam_Ext uses OpenCam(handle).
  uint32_t OpenCam(uintptr_t* handleOut) override { return OpenCam(handleOut, 0, 0, 0, true); }
  uint32_t OpenCam(uintptr_t* handleOut, uint16_t commandPort, uint16_t controlPort, uint16_t streamPort,
                   bool useFilterDriver);
  uint32_t CloseCam() override;

  uint32_t SendCommandTimeout(uint32_t ms) override;
  void SetChannelTimeouts(uint32_t ms) override;

  uint32_t PendingBuffers() override;
  uint32_t SetImageBuffer(const ImageRequest& request) override;
  uint32_t GetImageQueued(uint32_t timeoutMs, int32_t segment, int32_t firstImage, int32_t lastImage,
                          int32_t mode, void* buffer, uint32_t bufferSize) override;
  uint32_t CancelImages() override;

  void SetStreamImageTimeout(uint32_t ms) override;
  void GetStreamTransferParameters(TransferParametersGigE* parameters) override;
  uint32_t MissingPackets() override;
  uint32_t SetStreamTransferParameter(const TransferParametersGigE& parameters) override;
  uint32_t UpdateOLKStreamCh(uint32_t packetSize, uint32_t packetDelay, uint32_t pixelFormat) override;
  uint32_t SetMultiCameraSync(bool on) override;
  void SetStreamImageSize(uint16_t width, uint16_t height) override;
  uint32_t GetImageSettings() override;
  uint32_t SetImageTransferMode(const ImageTransferMode& mode) override;
  uint32_t GetImageTransferModeBlock(uint8_t block[32]) override;

  uint32_t Set_OLKStreamCh(uint16_t port, uint32_t flags, uint32_t packetSize, uint32_t packetDelay,
                           uint32_t pixelFormat);

  // ------------------------------------------------ what the image path uses
  uint32_t Number() const { return number_; }
  CameraKind Kind() const { return kind_; }
  bool IsUsb2() const { return kind_ == CameraKind::Usb2; }
  CGEV_STREAM_CH* Stream() { return stream_.get(); }
  COLK_CMD_CH* Command() { return command_.get(); }
  StreamAcquisition* Acquisition() { return acquisition_.get(); }
  const AdapterInfo& Adapter() const { return adapter_; }
  uintptr_t LogId() const { return logId_; }

  std::atomic<int32_t> cancelMark{0};     // set by the image thread after a cancel
  std::atomic<int32_t> cancelRunning{0};  // 1 while Cancel_Images waits
  // Whether the session watches the shared connection-OK word of its
  // library camera number (from the open's bookkeeping to the close).
  std::atomic<bool> connectionWatched{false};

  // Statistics of the image path, for its log lines.
  std::atomic<uint32_t> requestCount{0};
  std::atomic<uint32_t> doneCount{0};
  std::atomic<uint32_t> errorCount{0};
  std::atomic<uint32_t> goodCount{0};
  std::atomic<uint32_t> timeoutCount{0};
  std::atomic<uint32_t> requestTimeoutMs{0};  // computed per request by the thread
  std::atomic<int32_t> queuedRead{0};           // 1 while Get_Image_Queued waits for an image
  std::atomic<uint32_t> queuedReadTimeout{4000};

  // The image thread's routine (Image_Thread).
  uint32_t RunImageThread();

 private:
  // OpenCam's steps, in their order.
  void LogConnection(uint16_t commandPort, uint16_t controlPort, uint16_t streamPort) const;
  void WriteDefaultEntry();
  uint32_t CheckAdapter();
  uint32_t OpenInTessel(gev::ConnectionRecord* record);
  uint32_t CreateChannels(uint16_t commandPort, uint16_t controlPort, uint16_t streamPort, bool useFilterDriver);
  uint32_t StartImageThread();
  uint32_t SetHeartbeat(uint32_t* period);
  uint32_t SetChannelParameters(uint32_t heartbeatPeriod);
  uint32_t ReadConnectionStatus();
  void RecordTheOpen(uintptr_t* handleOut);
  uint32_t SetUpStream();
  uint32_t ReadCameraLimits();
  uint32_t ProbeAcquisition();
  // CloseCam's steps, in their order.
  void LogClose(const SharedCameraTable* table) const;
  bool NeedsSettling();
  void WaitForCancel();
  void CloseStream();
  void ResetAccessTime();
  void CloseInTessel();
  void CloseCommandChannels();
  const uint8_t* Ack() const;
  const uint8_t* Record() const;

  // The steps of one transfer.
  void CancelQueued(const char* line);
  void CompleteHead(uint32_t slot, uint32_t status);
  uint32_t ImageQueuedBulk(uint32_t t, const ImageRequest& request);
  // ImageQueuedBulk's steps; count numbers the transfer in the lines.
  uint32_t CheckTransfer(const ImageRequest& request, int count);
  uint32_t ReadTransferCounters(uint32_t t, int count, DriverStatus* ds);
  // 0 with the transfer mutex held, else the code (nothing held).
  uint32_t TakeTransferMutex(uint32_t t, int count);
  void ReleaseTransferMutex(int count);
  // The camera's image command: 0 (also when the fetch is to go on with
  // *remembered, a pending or timed-out command), else the code that ends
  // the transfer.
  uint32_t RequestImage(const ImageRequest& request, int count, uint32_t* remembered);
  // The fetch, waited for in steps of the fetch's own timeout: its result,
  // or kErrCancelled when the cancel event came (CancelAfterRequest then
  // follows, with the transfer mutex given back).
  uint32_t WaitForImage(uint32_t t, const ImageRequest& request, int count, uint32_t remembered, bool sync,
                        const DriverStatus& ds, int64_t* frame);
  uint32_t CancelAfterRequest(const ImageRequest& request, int count, int64_t* frame);
  // The fetch's result lines; an image that shows the camera's known broken
  // pattern turns into kErrWrongSize.
  uint32_t ReportFetch(uint32_t e, const ImageRequest& request, int count);
  uint32_t TallyTransfer(uint32_t result, int count, int64_t frame, const DriverStatus& ds);
  uint32_t PrepareImage(uint32_t size, uint32_t timeoutMs);
  uint32_t Retry(uint32_t status, uint32_t t2, const ImageRequest& request);
  uint32_t CancelOnCamera(bool retrying, int retry);
  bool CancelSet() const;

  const uint32_t number_;
  // The pending count changes together with the queue under this lock; it
  // also guards ringIndex_.
  std::mutex requestLock_;
  uint8_t ringIndex_ = 0;
  std::mutex queuedReadLock_;  // one Get_Image_Queued at a time
  uint32_t queuedStatus_ = 0;  // status word of Get_Image_Queued's requests
  uintptr_t logId_ = kNoCameraLogId;  // the handle the camera will have; its lines carry it
  bool gevOpen_ = false;              // opened in OLKTesselLib
  CameraKind kind_ = CameraKind::Gen1;
  bool raven_ = false;
  uint64_t adapterMac_ = 0;
  AdapterInfo adapter_;
  std::unique_ptr<CGEV_STREAM_CH> stream_;
  std::shared_ptr<COLK_CMD_CH> command_;  // also the Session's channel for Control_Command
  std::unique_ptr<CGEV_CMD_CH> control_;
  std::unique_ptr<StreamAcquisition> acquisition_;
};

}  // namespace gige2
