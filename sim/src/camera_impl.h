// Inner state of a simulated camera, shared by its parts (register map, GVCP
// handling, telegram model and port, control thread, streamer, message
// channel).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "memory.h"
#include "os/net.h"
#include "sim/camera.h"
#include "streamer.h"
#include "user_interface_port.h"

namespace sim {

// Sockets of the control thread a datagram leaves from.
enum class Via : uint8_t {
  Gvcp,          // camera:3956
  Telegram,      // camera:1111
  TelegramOther, // camera:another port (a fault)
};

// A datagram the control thread sends now or later.
struct Outgoing {
  std::vector<uint8_t> bytes;
  uint32_t ip = 0;  // net order
  uint16_t port = 0;
  int64_t dueUs = 0;
  Via via = Via::Gvcp;
};

// One telegram being carried out by the model (telegram_model.cpp).
struct TelegramCall {
  const uint8_t* request = nullptr;  // the whole telegram
  uint16_t code = 0;
  uint16_t size = 0;
  uint32_t ip = 0;  // requester, net order
  uint16_t port = 0;
  const char* name = nullptr;  // the command's, once the model knows it
  bool noImage = false;        // faults on an image request
  bool repeatBlockId = false;
  std::vector<uint8_t> answer;  // the whole answer, sized by the command's row
  uint32_t error = 0;           // camera error: an error answer instead
};

// A UDP socket bound to ip:port (control_channel.cpp).
os::Socket OpenUdpSocket(uint32_t ip, uint16_t port, bool reuse, std::string* error);

struct CameraImplState {
  explicit CameraImplState(CameraConfig c) : cfg(std::move(c)), streamer(*this) {}

  int64_t NowUs() const;       // since start
  static int64_t ClockUs();    // the performance counter, common to all cameras
  uint64_t DeviceTicks() const;  // the camera's timestamp counter

  CameraConfig cfg;
  RequestLog log;
  std::string xml;                 // description text
  std::vector<uint8_t> urlImage;   // what the URL names in memory (maybe zipped)
  int64_t startCounter = 0;

  mutable std::mutex mu;  // guards everything from here to the streamer
  DeviceMemory memory;
  uint32_t currentIp = 0, currentMask = 0, currentGateway = 0;
  uint32_t ccp = 0;
  uint32_t primaryIp = 0;
  uint16_t primaryPort = 0;
  int64_t lastPrimaryUs = 0;
  bool silent = false;
  std::vector<AckRule> ackRules;
  std::vector<BlockRule> blockRules;
  std::vector<uint32_t> collisions;
  int64_t timestampOffsetTicks = 0;
  uint64_t latchedTimestamp = 0;
  std::vector<uint8_t> lut;
  std::vector<uint8_t> serialQueue;  // Camera Link serial: bytes sent come back
  bool ipChangePending = false;      // control thread rebinds its socket
  TelegramState tel;
  std::vector<TelegramRule> telegramRules;
  int64_t recordStartUs = -1;  // recording into the active segment since (-1: not recording)
  uint32_t recordStartImages = 0;
  // Width and height of the images each RAM segment holds, as they were recorded.
  uint16_t segmentGeometry[4][2] = {};
  ImageJob heldImage;          // a live image waiting for a trigger (tel.awaitingTrigger)
  int64_t rebootEndUs = -1;    // rebooting until (-1: running)
  std::vector<TransferWindow> transfers;
  UserInterfacePort uiPort;

  // Sockets of the control thread.
  os::Socket unicast = os::kInvalidSocket;
  os::Socket broadcast = os::kInvalidSocket;
  os::Socket telegram = os::kInvalidSocket;       // camera:1111
  os::Socket telegramOther = os::kInvalidSocket;  // camera:any port, for the wrong-port fault
  std::thread controlThread;
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};

  // Datagrams other threads hand to the control thread (transfer-done).
  std::mutex queuedMu;  // guards queued
  std::vector<Outgoing> queued;

  std::mutex messageMu;  // guards the message socket and its request id
  os::Socket messageSocket = os::kInvalidSocket;
  uint16_t eventReqId = 0;

  Streamer streamer;

  // Register map (camera.cpp).
  void BuildRegisters();
  void WriteUrls();
  StreamSettings StreamSnapshot() const;  // caller holds mu
  std::vector<BlockRule> TakeBlockRules(uint64_t blockId);  // takes mu
  uint16_t StartAcquisitionLocked();
  void ReleaseControlLocked(const char* why);
  // Changes the current address (control thread, mu held).
  void TakeAddressLocked(uint32_t ip, uint32_t mask, uint32_t gateway, const char* why);
  void RestartIpConfigurationLocked();

  // GVCP (gvcp_device.cpp): one datagram in, acknowledges out. mu not held.
  void HandleGvcp(const uint8_t* data, size_t size, uint32_t ip, uint16_t port,
                  std::vector<Outgoing>* out);
  void TickLocked();  // heartbeat expiry

  // Telegram model (telegram_model.cpp): carries out one well-formed telegram
  // whose code has a row; false when the camera does not know the code.
  bool RunTelegramLocked(TelegramCall* call);
  bool RunStoredCommandLocked(TelegramCall* call);  // a command of the settings store (stored_commands.h)
  void ResetTelegramStateLocked();
  uint32_t ImageBytesLocked() const;   // one image of the current geometry
  uint32_t SegmentImagesLocked(uint16_t segment) const;  // 1..4, recording included
  // Telegram port (telegram_port.cpp): one datagram in, answers out. mu not held.
  void HandleTelegram(const uint8_t* data, size_t size, uint32_t ip, uint16_t port,
                      std::vector<Outgoing>* out);
  bool OpenTelegramSockets(std::string* error);
  void CloseTelegramSockets();
  // The streamer finished a job (its last packets sent after sentUs,
  // ClockUs): the transfer-done message goes to the requester.
  void ImagesSent(const ImageJob& job, uint32_t bytes, int64_t sentUs);
  // A cancelled job's images went out all the same (their last packets
  // after sentUs): the cancelled window's end on the wire.
  void CancelledImagesSent(int64_t sentUs);
  // Image transfers: one begins with an image telegram the camera takes and
  // ends when its images are sent (their last packets after lastPacketUs,
  // ClockUs) or, with lastPacketUs 0, by a cancel.
  void BeginTransferLocked();
  void EndTransferLocked(int64_t lastPacketUs);
  void StartRebootLocked();
  void TickRebootLocked();
  bool RebootingLocked() const { return rebootEndUs >= 0; }

  // Control thread (control_channel.cpp).
  bool OpenControlSockets(std::string* error);
  void CloseControlSockets();
  void RunControl();

  // Message channel (message_channel.cpp).
  bool OpenMessageSocket(uint32_t ip, std::string* error);
  void CloseMessageSocket();
  bool SendEvent(const EventSpec& e);

  void Note(const std::string& text);
};

struct Camera::Impl : CameraImplState {
  using CameraImplState::CameraImplState;
};

}  // namespace sim
