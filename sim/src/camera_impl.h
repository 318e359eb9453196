// Inner state of a simulated camera, shared by its parts (register map, GVCP
// handling, control thread, streamer, message channel).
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

namespace sim {

// A datagram the control thread sends now or later.
struct Outgoing {
  std::vector<uint8_t> bytes;
  uint32_t ip = 0;  // net order
  uint16_t port = 0;
  int64_t dueUs = 0;
};

struct CameraImplState {
  explicit CameraImplState(CameraConfig c) : cfg(std::move(c)), streamer(*this) {}

  int64_t NowUs() const;       // since start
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

  // Sockets of the control thread.
  os::Socket unicast = os::kInvalidSocket;
  os::Socket broadcast = os::kInvalidSocket;
  std::thread controlThread;
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};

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
