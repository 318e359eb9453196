// COLK_CMD_CH: the camera command channel. One per opened camera: sends one
// command telegram to the camera's command port (1111) and returns its
// answer, serialised by the command mutex. Before each send it empties its
// socket, so that a late answer of an earlier command is not taken for this
// one's. It keeps the image-transfer-done message that the camera may put in
// front of or behind an answer (or send between commands), the
// trigger and acquire modes last sent and whether a reboot was sent. The
// telegram wrappers that the library uses on its own behalf are operations of
// the channel (wrappers.cpp, image_settings.cpp).
//
//   uint32_t result = 0;
//   auto ch = std::make_shared<COLK_CMD_CH>(setup, &result);  // the object exists either way
//   if (result) ... "OpenCam: create COLK_CMD_CH failed 0x%x." ...
//   ch->SetTimeout(commandTimeoutMs);
//   ch->Control_Command(telegram, size, answer, answerSize, 10);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cmd/ccmd_ch.h"
#include "cmd/telegram.h"
#include "cmd/udp_socket.h"

namespace gige2 {

// What GetImageSettings reads from the camera.
struct ImageSettings {
  uint16_t doubleImage = 0xFFFF;    // GET_DOUBLE_IMAGE_MODE; 0xFFFF when it failed
  uint16_t activeSegment = 0xFFFF;  // GET_ACTIVE_RAM_SEGMENT; 0xFFFF when it failed
  uint16_t metadataMode = 0;        // GET_METADATA_MODE; 0 and 0 when it failed
  uint16_t metadataSize = 0;
  tel::SegmentImageSettings segment{};  // GET_SEGMENT_IMAGE_SETTINGS; zero when it failed
};

// The two SET_IMAGE_TRANSFER_MODE blocks that GetImageSettings sends to a
// camera in the standard mode (get: its GET_IMAGE_TRANSFER_MODE answer):
// mode 1 with the ROI (height doubled in double-image mode, metadata lines
// added to the transfer height), then mode 0 with get's values, 0s replaced
// by the ROI's. False when the ROI does not fit the 16-bit fields.
bool StandardModeBlocks(const ImageSettings& settings, const tel::TransferModeBlock& get,
                        tel::TransferModeBlock* on, tel::TransferModeBlock* standard);

class COLK_CMD_CH : public CCMD_CH {
 public:
  // Sets up the base and the socket; *result is 0, or kSocketCreateFailed
  // when the socket or the command mutex could not be created.
  COLK_CMD_CH(const CommandChannelSetup& setup, uint32_t* result);
  ~COLK_CMD_CH();

  // One telegram exchange with at most attempts datagram waits for the
  // answer: 0, the camera error of an error answer, or kErrBadArgument,
  // kErrMutexAbandoned, kErrTimeout (mutex or first receive), kErrSendFailed,
  // kErrChecksum, kErrWrongAnswer. The telegram is not modified; the answer
  // buffer receives only bytes that arrived.
  uint32_t Control_Command(const void* telegram, uint32_t telegramLength, void* answer,
                           uint32_t answerLength, uint32_t attempts);

  // Image-transfer-done message: the flag is set when one was taken out of
  // the answer stream; the image path clears it before each transfer request.
  bool TransferDone() const { return m_DWTransferDone.load() != 0; }
  void ClearTransferDone() { m_DWTransferDone.store(0); }
  // The last message taken (9 bytes), and the image bytes it reports.
  void TransferDoneMessage(uint8_t message[tel::kTransferDoneSize]) const;
  uint32_t TransferDoneBytes() const;

  uint16_t TriggerMode() const { return m_wTriggerMode.load(); }
  uint16_t AcquireMode() const { return m_wAcquireMode.load(); }
  uint16_t AcquireModeEx() const { return m_wAcquireModeEx.load(); }
  // Set once a REBOOT or REBOOT_EX telegram was sent; never cleared.
  bool RebootMessageSent() const { return m_BRebootMsg.load() != 0; }

  // ---------------------------------------------------------- wrappers
  // Each returns the result of its telegram unless said otherwise.
  uint32_t ForceTrigger();
  uint32_t Get_OLKRecordingState(uint16_t* state);
  // full: the "GigE Gen2 / USB 2.0" form (recording state, transfer mode).
  uint32_t GetImageSettings(bool full, ImageSettings* settings);
  // block: on success offsets 4..31 of the answer, on failure all zero.
  uint32_t MESSAGE_OLK_Get_Image_Transfer_Mode(tel::TransferModeBlock* block,
                                               std::string* text = nullptr);
  // Sends offsets 4..31 of block.
  uint32_t MESSAGE_OLK_Set_Image_Transfer_Mode(const tel::TransferModeBlock& block,
                                               std::string* text = nullptr);
  // Image memory the camera's largest image needs; 0 on failure.
  uint32_t Get_MaxImageSize(uint32_t* bytes, uint32_t* width, uint32_t* height);
  uint32_t Get_OLKCameraType();
  uint32_t Get_OLKAccessTime();
  // The 9-byte form first; the 7-byte form (without the port) when refused.
  uint32_t Set_OLKAccessTime(uint16_t accessTimeMs, uint16_t controlPort);
  uint32_t MESSAGE_OLK_Set_StreamPort(uint16_t port);
  uint32_t Set_OLKPacketSize(uint16_t bytes);
  uint32_t MESSAGE_OLK_Set_PacketDelay(uint32_t delay);
  uint32_t Set_OLKPixelFormat(uint32_t format);
  uint32_t Set_OLKBurstMode(uint8_t mode);
  uint32_t Get_OLKStreamPortNIC(uint16_t* port);
  uint32_t Set_OLKCommandTimeout(uint32_t ms);
  // *runtimeMs: 0x0FFFFFFF on failure.
  uint32_t Get_OLKCOCRuntime(uint32_t* runtimeMs);
  uint32_t InitHandshake();
  uint32_t Send_Request_Image();
  uint32_t Send_Read_Images_from_Segment(uint16_t segment, uint32_t first, uint32_t last);
  uint32_t Send_Cancel_Image_Transfer();

 private:
  // Everything after the mutex is taken.
  uint32_t ExchangeLocked(const uint8_t* telegram, void* answer, uint32_t answerLength,
                          uint32_t attempts);
  void RememberParameters(const uint8_t* telegram);
  // Empties the socket (see COLK_UDP_SOCKET::Drain), keeping a transfer-done
  // message from the camera and logging every datagram it discards.
  void Drain(uint32_t quietMs);
  void KeepDrained(const uint8_t* datagram, uint32_t length, bool fromCamera);
  void KeepTransferDone(const uint8_t* message);

  std::atomic<uint32_t> m_DWTransferDone{0};
  std::atomic<uint32_t> m_BRebootMsg{0};
  mutable std::mutex m_DoneLock;                             // guards m_TransferDoneMsg
  uint8_t m_TransferDoneMsg[tel::kTransferDoneSize] = {};
  std::atomic<uint16_t> m_wTriggerMode{0};
  std::atomic<uint16_t> m_wAcquireMode{0};
  std::atomic<uint16_t> m_wAcquireModeEx{0};
  std::unique_ptr<COLK_UDP_SOCKET> m_pSocket;
};

}  // namespace gige2
