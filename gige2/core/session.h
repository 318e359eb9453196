// A camera session (CGIGE2) as the export layer uses it: one open camera of
// this process. The session, its channels and its telegram wrappers
// implement the operations; the export layer checks arguments and handles,
// keeps the table of sessions and runs the logic of the API around them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/interface_api.h"

namespace gige2 {

class COLK_CMD_CH;

// One image request of Set_Image_Buffer, its arguments already checked.
struct ImageRequest {
  uintptr_t event;
  int32_t segment;
  int32_t firstImage;
  int32_t lastImage;
  int32_t mode;
  void* buffer;
  uint32_t bufferSize;
  uint32_t* status;
};

class Session {
 public:
  virtual ~Session() = default;

  // Fields that the export layer reads and writes. The numbers are set by
  // the creation (CreateSession), the handle and ready by OpenCam.
  uintptr_t handle = 0;          // address of the camera's identifier entry; 0 until open
  uint32_t openCount = 0;        // successful opens and re-opens, for the log
  uint32_t m_DWBoard_Nr = 0;     // interface camera number + 1
  uint32_t m_DWDiscovery_Nr = 0; // list number of the camera
  uint8_t m_bZORBCam_Nr = 0;     // library camera number (OLKTesselLib) 1..32, 0 = none
  std::atomic<int32_t> ready{0}; // 1 once OpenCam completed, 0 from CloseCam on
  std::atomic<uint32_t> commandTimeoutMs{200};
  std::atomic<uint32_t> imageTimeoutMs{1000};
  std::atomic<uint32_t> transferTimeoutMs{200};
  std::atomic<uint32_t> heartbeat{10000};  // remembered heartbeat value

  // Open and close: OpenCam does the shared bookkeeping (the open flag and
  // the handle) and writes the handle; CloseCam undoes everything and never
  // fails.
  virtual uint32_t OpenCam(uintptr_t* handleOut) = 0;
  virtual uint32_t CloseCam() = 0;

  // The camera command channel: the open sets it, the close takes it away.
  // A caller holds its own reference, so a close meanwhile does not free the
  // channel under a running telegram.
  void SetCommandChannel(std::shared_ptr<COLK_CMD_CH> channel);
  std::shared_ptr<COLK_CMD_CH> CommandChannel() const;

  // One telegram through the command channel (kErrDeviceNotAvailable
  // without one).
  virtual uint32_t ControlCommand(const void* telegram, uint32_t telegramSize, void* answer,
                                  uint32_t answerSize, uint32_t attempts);
  // The camera's command timeout (telegram SET_GIGE_OLK_COMMAND_TIMEOUT).
  virtual uint32_t SendCommandTimeout(uint32_t ms) = 0;
  // Timeouts of the command channel and the GigE Vision control channel.
  virtual void SetChannelTimeouts(uint32_t ms) = 0;

  // Image requests.
  virtual uint32_t PendingBuffers() = 0;
  virtual uint32_t SetImageBuffer(const ImageRequest& request) = 0;
  virtual uint32_t GetImageQueued(uint32_t timeoutMs, int32_t segment, int32_t firstImage,
                                  int32_t lastImage, int32_t mode, void* buffer,
                                  uint32_t bufferSize) = 0;
  virtual uint32_t CancelImages() = 0;

  // Stream channel.
  virtual void SetStreamImageTimeout(uint32_t ms) = 0;
  // Packet delay, resend percent, flags, pixel format and packet size; the
  // other fields are left as they are.
  virtual void GetStreamTransferParameters(TransferParametersGigE* parameters) = 0;
  virtual uint32_t MissingPackets() = 0;
  virtual uint32_t SetStreamTransferParameter(const TransferParametersGigE& parameters) = 0;
  // Update_OLKStreamCh: programs the stream of a "GigE Gen2 / USB 2.0" camera.
  virtual uint32_t UpdateOLKStreamCh(uint32_t packetSize, uint32_t packetDelay,
                                     uint32_t pixelFormat) = 0;
  // The multi-camera sync switch (parameter file and the shared flag).
  virtual uint32_t SetMultiCameraSync(bool on) = 0;
  virtual void SetStreamImageSize(uint16_t width, uint16_t height) = 0;
  // GetImageSettings (full form for a "GigE Gen2 / USB 2.0" camera).
  virtual uint32_t GetImageSettings() = 0;

  // Image transfer mode: the session's setting (after the size check), and
  // MESSAGE_OLK_Get_Image_Transfer_Mode into a block that mirrors offsets
  // 0..31 of the telegram.
  virtual uint32_t SetImageTransferMode(const ImageTransferMode& mode) = 0;
  virtual uint32_t GetImageTransferModeBlock(uint8_t block[32]) = 0;

 private:
  mutable std::mutex commandChannelLock_;  // guards commandChannel_
  std::shared_ptr<COLK_CMD_CH> commandChannel_;
};

// The camera error of the process's most recent error answer, whatever
// camera sent it: written by the command channel, read by Get_Camera_Error.
inline std::atomic<uint32_t> g_lastCameraError{0};

// Creates the session of interface camera number for the camera with
// address (network order), or for the next vacant camera of the list when
// address is 0: it takes a library camera number and a list entry. On
// failure *error receives the code; a session returned together with an
// error may hold a library camera number, which the caller releases.
std::unique_ptr<Session> CreateSession(uint32_t number, uint32_t address, uint32_t* error);

}  // namespace gige2
