// CGEV_STREAM_CH: the image side of one opened camera over OLKTesselLib.
// It owns the filter driver (or the socket path when the driver cannot be
// opened), the camera's GVSP stream channel and GenICam description, the
// transfer parameters (packet size, delay, resend percentage, flags, pixel
// format), the multi-camera sync switch, the image mutexes, the request
// queue with its events and the image thread, and the acquisition and image
// fetch of the stream.
//
//   uint32_t result = 0;
//   auto stream = std::make_unique<CGEV_STREAM_CH>(setup, &result);  // exists either way
//   if (result) ... "OpenCam: create CGEV_STREAM_CH failed 0x%x." ...
//   uint16_t port = stream->StreamPort();
//   stream->CreateThreads(&Image_Thread, session);   // at the end of the open
//   ...
//   stream.reset();   // stops the thread, closes stream and driver
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cmd/olk_cmd_ch.h"
#include "common/interface_api.h"
#include "common/transfer_parameters.h"
#include "core/camera_list.h"
#include "core/error_codes.h"
#include "core/tessel.h"
#include "os/kernel.h"
#include "stream/request_queue.h"

namespace gige2 {

// Creation arguments.
struct StreamChannelSetup {
  uint32_t discoveryNr = 0;     // 1-based position in the shared camera list
  uint32_t boardNr = 0;         // the session's m_DWBoard_Nr
  uint8_t gevCameraNr = 0;      // OLKTesselLib's camera number 1..32
  uint32_t adapterAddress = 0;  // network order
  uint64_t sectionMac = 0;      // names the camera's section of the parameter file
  uint16_t streamPort = 0;      // local port preset; 0 = chosen by the system
  bool useFilterDriver = true;
  uint16_t adapterMtu = 1460;   // the largest packet size accepted
};

// Event indices: 40 request-slot events, then the cancel and cancel-done
// events (all manual reset).
constexpr uint32_t kSlotEvents = 40;
constexpr uint32_t kCancelEventIndex = 40;
constexpr uint32_t kCancelDoneEventIndex = 41;
constexpr uint32_t kStreamEvents = 42;

// Creation values of the stream settings.
constexpr uint32_t kDefaultPacketDelay = 4000;
constexpr uint32_t kDefaultResendPercent = 30;
constexpr uint32_t kDefaultTransferFlags = 1;
constexpr uint32_t kPacketSizeUsb2 = 1460;
constexpr uint32_t kPacketSizeUsb3 = 1280;
constexpr uint32_t kDefaultStreamTimeoutMs = 4000;

// GigE Vision bootstrap registers of the stream channel.
constexpr uint32_t kRegVersion = 0x0000;
constexpr uint32_t kRegScps0 = 0x0D04;
constexpr uint32_t kRegScpd0 = 0x0D08;
constexpr uint32_t kRegScda0 = 0x0D18;
constexpr uint32_t kScpsDoNotFragment = 0x40000000;

// The raven's packet sizes are whole multiples of 256, and at least 576.
uint32_t RavenPacketSize(uint32_t size);

// The filter driver's counters (GetStatusDriver).
struct DriverStatus {
  uint32_t images = 0;          // images received
  uint32_t imageErrors = 0;     // missing frames, or the driver's last image error
  uint32_t missingPackets = 0;  // missing packets, or the driver's resends
  uint16_t streamChannel = 0;
};

class CGEV_STREAM_CH {
 public:
  // Creates the channel; *result is 0 or the code of the first step that
  // failed (the object exists in both cases and is destroyed by the caller).
  CGEV_STREAM_CH(const StreamChannelSetup& setup, uint32_t* result);
  ~CGEV_STREAM_CH();
  CGEV_STREAM_CH(const CGEV_STREAM_CH&) = delete;
  CGEV_STREAM_CH& operator=(const CGEV_STREAM_CH&) = delete;

  // ---------------------------------------------------------- the camera
  uintptr_t LogId() const { return m_LogId; }
  uint8_t GevCameraNr() const { return m_bZORBCam_Nr; }
  CameraKind Kind() const { return m_Kind; }
  bool IsUsb2() const { return m_Kind == CameraKind::Usb2; }
  bool IsRaven() const { return m_bRaven; }
  bool UseFilterDriver() const { return m_DWUseFilterDriver.load() != 0; }
  // The local port of the stream channel; Set_OLKStreamCh stores the port
  // it programs.
  uint16_t StreamPort() const { return m_wStreamPort.load(); }
  void SetStreamPort(uint16_t port) { m_wStreamPort.store(port); }

  // ---------------------------------------------------------- transfer parameters
  // Takes new transfer parameters and programs the camera's packet size:
  // kErrStreamRefused for a packet size above the adapter MTU (nothing
  // changes), a camera or library code when programming fails. A raven's
  // packet size is corrected, also in the caller's record.
  uint32_t SetTransferParameter(TransferParametersGigE* parameters);
  // Packet delay, resend percentage, flags, pixel format, camera address,
  // packet size and the section's MAC value.
  void GetTransferParameters(TransferParametersGigE* parameters) const;
  // The multi-camera sync switch of Set_Transfer_Parameters: written to the
  // parameter file and the shared flag, with EthernetFlags bit 4 following.
  // Switching it off while the file says on is refused (kErrStreamRefused).
  uint32_t SetMultiCameraSync(bool on);
  // Sum of the missing packets that GetStatusDriver read.
  uint32_t MissingPackets() const { return m_DWMissingPackets.load(); }
  // The driver's counters; with lock the prepare mutex is held around the
  // call (waited for up to timeoutMs).
  uint32_t GetStatusDriver(uint32_t timeoutMs, DriverStatus* status, bool lock);

  // ---------------------------------------------------------- timeouts and sizes
  uint32_t ImageTimeout() const { return m_DWImageTimeout.load(); }
  void SetImageTimeout(uint32_t ms) { m_DWImageTimeout.store(ms); }
  // Width and height of the stream (GenICam features, or Set_Image_Parameters
  // and Set_Image_Transfer_Mode), the transfer mode, the largest image.
  void SetImageSize(uint16_t width, uint16_t height);
  uint16_t ImageWidth() const { return m_wWidth.load(); }
  uint16_t ImageHeight() const { return m_wHeight.load(); }
  void SetTransferMode(uint16_t mode) { m_wTransferMode.store(mode); }
  uint16_t TransferMode() const { return m_wTransferMode.load(); }
  void SetMaxImageSize(uint32_t bytes) { m_DWMaxImageSize.store(bytes); }
  uint32_t MaxImageSize() const { return m_DWMaxImageSize.load(); }
  uint32_t DriverBufferSize() const { return m_DWDriverBufferSize.load(); }
  // The camera's image settings as GetImageSettings read them last.
  void SetImageSettings(const ImageSettings& settings);
  ImageSettings GetImageSettingsRecord() const;

  // ---------------------------------------------------------- requests and the image thread
  RequestQueue& Queue() { return m_Queue; }
  std::atomic<uint32_t>& PendingRequests() { return m_DWPendingBuffers; }
  // Request-slot events 0..39, the cancel event (40), the cancel-done event (41).
  os::Handle Event(uint32_t index) const { return index < kStreamEvents ? m_hEvents[index].get() : os::kNoHandle; }
  os::Handle CancelEvent() const { return m_hEvents[kCancelEventIndex].get(); }
  os::Handle CancelDoneEvent() const { return m_hEvents[kCancelDoneEventIndex].get(); }
  // Auto-reset event of the synchronous image call Get_Image_Queued.
  os::Handle SyncImageEvent() const { return m_hSyncImageEvent.get(); }
  // The named mutex "IMG_TRANSFER" (one for all cameras and processes).
  os::Handle TransferMutex() const { return m_hTransferMutex.get(); }

  // Starts the image thread: routine runs with camera (the session) as its
  // argument until ThreadRunning() turns false. 0, or kErrHandleMismatch.
  uint32_t CreateThreads(os::ThreadRoutine routine, void* camera);
  // Has the image thread carry out a cancel, then stops it; returns 0.
  uint32_t CloseThreads();
  bool ThreadRunning() const { return m_DWThreadRunning.load() != 0; }

  // ---------------------------------------------------------- acquisition and image fetch
  // Readies the stream for images of size bytes (timeoutMs: the wait for the
  // prepare mutex). The running stream is left alone when the size is the
  // same, unless *cancelMark is 1 (a cancel came before; cleared here): then
  // it is stopped and started again. kErrBadArgument when size does not
  // match the camera's geometry.
  uint32_t PrepareAcquisition(uint32_t size, uint32_t timeoutMs, std::atomic<int32_t>* cancelMark);
  // Stops (when running) and starts the stream again after a failed transfer.
  uint32_t RestartAcquisition(uint32_t timeoutMs);
  // Programs the stored width and height into a camera of the USB 3.0 kind
  // and checks them and its payload; size is not used.
  uint32_t ResetImgSize(uint32_t size);
  // Fetches the next image into buffer (the current image size, not null);
  // *blockId receives its block id (0 when a failed fetch gave none in order).
  uint32_t GetImage(void* buffer, int64_t* blockId);
  // The stream's geometry from the features "Width" and "Height" (kept as
  // stored for the USB 2.0 kind, or when a read fails).
  void GetGEVImgSize();

  // ---------------------------------------------------------- acquisition state
  bool AcquisitionRunning() const { return m_DWAcquisitionRunning.load() != 0; }
  void SetAcquisitionRunning(bool running) { m_DWAcquisitionRunning.store(running ? 1 : 0); }
  bool ImageFetchBusy() const { return m_DWImageFetchBusy.load() != 0; }
  uint32_t ImageSize() const { return m_DWImageSize.load(); }
  int64_t LastBlockId() const { return m_llLastBlockId.load(); }
  void SetLastBlockId(int64_t id) { m_llLastBlockId.store(id); }

 private:
  struct TransferSettings {
    uint32_t packetDelay = kDefaultPacketDelay;
    uint32_t resendPercent = kDefaultResendPercent;
    uint32_t flags = kDefaultTransferFlags;
    uint32_t pixelFormat = 0x01100007;
    uint32_t packetSize = kPacketSizeUsb2;
  };

  // Create's steps, in their order.
  uint32_t Create(const StreamChannelSetup& setup);
  void TakeCameraEntry();
  uint32_t InitFilterDriver();
  uint32_t OpenStreamChannel(uint32_t adapterAddress);
  uint32_t DirectStream(uint32_t adapterAddress);
  uint32_t LoadDescription();
  void InitPacketDelay();
  void InitPacketSize();
  uint32_t CreatePrepareMutex();
  uint32_t CreateTransferMutex();
  void InitCameraSync();
  // SetTransferParameter once the lock is held.
  uint32_t SetTransferParameterLocked(TransferParametersGigE* parameters);
  // The stream's stop and start for the camera's kind; function starts the
  // lines. The stop clears the last block id; neither touches the running mark.
  uint32_t StopAcquisition(const char* function);
  uint32_t StartAcquisition(bool restart);
  // Sets the busy mark and takes the prepare mutex: 0 with both held, else
  // the code with neither (busyLine logged when the mark was set already).
  uint32_t EnterPrepare(std::atomic<uint32_t>& busy, const char* busyLine, const char* function,
                        uint32_t timeoutMs);
  void LeavePrepare(std::atomic<uint32_t>& busy);
  // Waits for the prepare mutex: 0, kErrHandleMismatch (released
  // again) or kErrTimeout; the lines start with function.
  uint32_t TakePrepareMutex(const char* function, uint32_t timeoutMs);
  // The steps of PrepareAcquisition, ResetImgSize and GetImage.
  uint32_t StopForPrepare();
  uint32_t TakeGeometry(uint32_t size);
  uint32_t StartForPrepare();
  uint32_t WriteGeometry(const TesselApi& tessel, int64_t width, int64_t height);
  uint32_t CheckPayloadPadding(const TesselApi& tessel, int64_t bytes);
  uint32_t SetContinuousWithDelay(const TesselApi& tessel);
  uint32_t FetchImage(const TesselApi& tessel, int64_t last, gev::ImageInfo* info, int64_t* blockId);
  uint32_t CheckBlockId(int64_t last, int64_t id, int64_t* blockId);
  uint32_t CopyImage(const TesselApi& tessel, const gev::ImageInfo& info, void* buffer);

  const uintptr_t m_LogId;
  const uint8_t m_bZORBCam_Nr;
  CameraKind m_Kind = CameraKind::Gen1;
  bool m_bRaven = false;

  std::atomic<uint32_t> m_DWPendingBuffers{0};
  RequestQueue m_Queue;
  std::atomic<uint32_t> m_DWAcquisitionRunning{0};
  std::atomic<uint32_t> m_DWImageFetchBusy{0};
  std::atomic<uint32_t> m_DWMissingPackets{0};
  std::atomic<uint16_t> m_wWidth{0};
  std::atomic<uint16_t> m_wHeight{0};
  std::atomic<uint16_t> m_wTransferMode{0};
  std::atomic<uint32_t> m_DWMaxImageSize{0};
  std::atomic<uint32_t> m_DWDriverBufferSize{0};
  mutable std::mutex m_ImageSettingsLock;  // guards m_ImageSettings
  ImageSettings m_ImageSettings;
  uint32_t m_DWDiscovery_Nr;
  const uint32_t m_DWBoard_Nr;
  std::atomic<uint32_t> m_DWUseFilterDriver;
  std::atomic<uint32_t> m_DWImageTimeout{kDefaultStreamTimeoutMs};
  std::atomic<uint32_t> m_DWSecondTimeout{kDefaultStreamTimeoutMs};

  mutable std::mutex m_TransferLock;  // guards m_Transfer and the camera's packet-size programming
  TransferSettings m_Transfer;

  uint32_t m_DWCameraAddress = 0;   // network order
  const uint64_t m_ullSectionMac;
  const uint16_t m_wAdapterMtu;
  std::atomic<uint16_t> m_wStreamPort;

  std::atomic<uint32_t> m_DWRestartBusy{0};
  std::atomic<uint32_t> m_DWPrepareBusy{0};
  os::UniqueHandle m_hSyncImageEvent;
  os::UniqueHandle m_hPrepareMutex;   // "IMG_PREPARE_%d"
  os::UniqueHandle m_hTransferMutex;  // "IMG_TRANSFER"
  std::atomic<uint32_t> m_DWImageSize{0};
  std::atomic<int64_t> m_llLastBlockId{-1};
  std::atomic<uint32_t> m_DWThreadRunning{0};
  os::UniqueHandle m_hImageThread;  // owned by the thread that creates and closes
  os::UniqueHandle m_hEvents[kStreamEvents];
  std::atomic<uint32_t> m_DWRestartedAfterCancel{0};
};

}  // namespace gige2
