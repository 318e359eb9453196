// A simulated GigE Vision camera for tests, the demo and manual runs.
//
// Each camera has its own IPv4 address, its own sockets and threads: a GVCP
// server on UDP 3956 (discovery, FORCEIP, register and memory access, packet
// resend, action, the bootstrap registers with control access and heartbeat
// expiry), a GVSP streamer to SCDA0:SCP0, a message channel to MCDA:MCP and
// a GenICam description in its memory. Everything it receives and sends is
// written to a time-stamped log.
//
//   sim::CameraConfig cfg;
//   cfg.ip = os::AddressFromString("127.0.0.5");   // any 127/8 address works
//   sim::Camera cam(cfg);
//   std::string err;
//   if (!cam.Start(&err)) ...
//   ... GVCP to 127.0.0.5:3956 ...
//   EXPECT_EQ(cam.Log().CountRequests(sim::gvcp::kReadRegCmd), 1u);
//
// Beside it the camera answers the maker's command telegrams on UDP 1111
// (sim/telegram.h), from that address and port, over the same register map:
// a model of the camera as a table of commands. REQUEST_IMAGE and
// READ_IMAGES_FROM_SEGMENT send one block per image to SCDA0:SCP0 and then
// the image-transfer-done message to the requester (while the camera
// acquires, REQUEST_IMAGE is answered by the stream's next frame instead of
// a block of its own). Per kind: a "GigE Gen2 / USB 2.0" camera takes its
// stream port, packet payload and pixel format from the GigE-group
// telegrams, and so does a first-generation camera, whose images follow its
// image transfer mode (line length by transfer height) or, in the standard
// mode, its region of interest; a "GigE Gen2 / USB 3.0" camera streams through its GenICam
// features and does not know those telegrams; an "olk.raven CS"
// (manufacturer-specific information) does not know the command-timeout
// telegram. Every telegram and answer is in the log with its bytes:
//
//   EXPECT_EQ(cam.Log().TelegramCodes(), (std::vector<uint16_t>{0x0110, 0x0615}));
//
// Cameras behind a veth pair (for discovery and broadcasts) are made by the
// topology fixture in sim/topology.h, which sets netns and onAddressChange,
// or by camsim's camera service for test programs that cannot run them
// (sim/camera_net.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/netns.h"
#include "sim/bootstrap.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/profile.h"
#include "sim/telegram.h"

namespace sim {

// Kinds of the maker's cameras, told apart by their device version text.
enum class CameraKind : uint8_t {
  Gen2Usb3,  // "GigE Gen2 / USB 3.0": acquisition through the GenICam features
  Gen2Usb2,  // "GigE Gen2 / USB 2.0": transmission started by the camera's telegrams
  Gen1,      // first generation
};
const char* DeviceVersionText(CameraKind kind);

enum class DescriptionKind : uint8_t {
  Standard,  // the camera's features, wired to its registers
  Coverage,  // every GenApi node type the library's feature tree knows
};

// What the camera's telegram side reports and how it behaves.
struct TelegramSettings {
  DescriptionProfile profile;
  uint32_t hardwareVersion = 0x00010000;
  uint32_t firmwareVersion = 0x00010203;
  uint32_t segmentCapacity = 1000;  // images each of the four RAM segments holds
  uint32_t rebootMs = 1000;         // a rebooting camera answers nothing this long
  uint16_t transferDoneCode = tel::kTransferDone;
  // Marks that make an IP-configuration descriptor genuine for the camera.
  uint32_t ipGuardWord = 0x4F4C4B47;
  std::string ipGuardText = "OLKGIGECONF";
};

struct CameraConfig {
  CameraKind kind = CameraKind::Gen2Usb3;
  // GigE Vision version of the bootstrap register 0x0000.
  uint16_t versionMajor = 2;
  uint16_t versionMinor = 0;
  std::string manufacturer = "OLK";
  std::string model = "olk.raven";
  std::string deviceVersion;  // empty: the kind's text
  std::string manufacturerInfo = "olk.raven CS";
  std::string serialText = "4711";
  std::string userName;
  uint32_t serialNumber = 4711;  // discovery acknowledge offset 72
  uint32_t cameraType = 0x1340;  // discovery acknowledge offset 48
  // Discovery acknowledge offset 36, reserved in the standard: a first-
  // generation camera reports this word there (0 marks one that may not be
  // opened); the other kinds leave it 0.
  uint32_t gen1AccessWord = 1;
  uint8_t mac[6] = {0x00, 0x0B, 0x4F, 0x00, 0x00, 0x01};

  // Addresses in network order. The persistent configuration starts out as
  // the current one.
  uint32_t ip = 0;
  uint32_t mask = 0;  // 0: 255.0.0.0 for 127/8, else 255.255.255.0
  uint32_t gateway = 0;
  bool dhcp = false;  // network interface configuration: DHCP instead of persistent IP

  uint32_t gvcpCapability = reg::kCapConcatenation | reg::kCapWriteMem | reg::kCapPacketResend |
                            reg::kCapEvent | reg::kCapEventData | reg::kCapPendingAck |
                            reg::kCapAction | reg::kCapScheduledAction | reg::kCapTestData |
                            reg::kCapCcpApplication | reg::kCapLinkSpeed |
                            reg::kCapHeartbeatDisable | reg::kCapSerialNumber |
                            reg::kCapUserName;
  uint32_t heartbeatTimeoutMs = 3000;
  uint32_t minHeartbeatTimeoutMs = 500;  // smaller writes are raised to this
  uint64_t tickFrequency = 1000000000;   // timestamps in ns of the calendar clock
  uint32_t messageChannels = 1;
  uint32_t streamChannels = 1;

  DescriptionKind description = DescriptionKind::Standard;
  bool zipDescription = false;
  std::string urlPrefix = "Local:";  // or "local:"
  // When set, the first URL is "file:" + this path and the description is
  // written there at start (zipped when the path ends in ".zip").
  std::string descriptionFile;
  // Fixtures of broken descriptions: when set, the bytes that lie in memory
  // in place of the (packed) description, and the text both URL registers
  // hold in place of the URL the camera writes.
  std::string descriptionImage;
  std::string urlText;

  // Sensor and stream.
  uint32_t width = 640, height = 480, pixelFormat = reg::kMono16;
  uint32_t widthMax = 4096, heightMax = 4096;
  float frameRate = 25.0f;  // frames per second; 0 = as fast as possible
  uint64_t firstBlockId = 1;
  int extendedIds = -1;     // -1: with GigE Vision 2.x; 0 off; 1 on
  uint32_t resendHistory = 64;  // blocks kept for PACKETRESEND
  bool logPackets = false;      // log every GVSP packet (else blocks only)
  // Stream batches leave as large sends that the kernel cuts into the
  // datagrams, also over a veth link (always towards loopback): far cheaper
  // for the camera, but a packet tap on the link sees the large sends.
  bool segmentedSends = false;
  // The control thread polls its sockets instead of sleeping while the
  // camera streams: PACKETRESEND is served within microseconds, as a
  // camera's hardware does, also where a sleeping thread wakes late. Costs
  // a processor while streaming.
  bool busyControl = false;
  // A single-channel camera serves PACKETRESEND whatever channel index it
  // names; a strict one serves only the index given here, as a camera that
  // checks the field against the channel it streams on (a standard camera
  // expects 0, the maker's cameras 1).
  std::optional<uint16_t> strictResendChannel;
  // Largest packet size (SCPS0) the camera takes; larger writes get 0x8002.
  uint32_t maxPacketSize = 16000;

  TelegramSettings telegram;

  // The network namespace the camera's sockets live in (kNoNetNamespace: the
  // caller's) and the hook that moves the interface address when the camera
  // takes a new IP (FORCEIP, restart); both set by the topology fixture.
  os::NetNamespace netns = os::kNoNetNamespace;
  std::function<bool(uint32_t oldIp, uint32_t newIp, uint32_t mask)> onAddressChange;
};

// One image transfer of the telegram side: from the image request (or
// segment read) that the camera took to the transfer-done message sent, in
// microseconds of the machine's performance counter, so that windows of
// cameras in different processes compare. lastPacketUs is read just before
// the last packets of its images were sent (also of a cancelled one that
// went out): a receiver that has its images has them after that time.
struct TransferWindow {
  int64_t beginUs = 0;
  int64_t endUs = 0;         // 0 while the transfer runs (and after a cancel)
  int64_t lastPacketUs = 0;  // 0 until its images are sent
  bool cancelled = false;    // CANCEL_IMAGE_TRANSFER withdrew it
};

// Transfers of cameras on their common clock that must take turns: "" when
// each one's last packets went out before the next began, else which two
// overlap or which was never sent (in the order they began; a transfer
// cancelled before its images went out has none on the wire and is left out).
std::string TransfersOverlap(std::vector<TransferWindow> windows);

struct EventSpec {
  uint16_t eventId = 0x9000;
  uint16_t streamChannel = 0;
  uint64_t blockId = 0;
  uint64_t timestamp = 0;     // 0: the camera's clock
  std::vector<uint8_t> data;  // EVENTDATA when withData
  bool withData = false;
  bool extendedIds = false;
  bool ackRequired = true;
};

// The telegram side's settings as the camera holds them (Camera::Telegrams).
struct TelegramState {
  uint16_t triggerMode = 0;
  uint16_t acquireMode = 0;
  uint16_t acquireModeEx = 0;
  uint32_t acquireModeExImages = 0;
  uint32_t acquireModeExParams[4] = {};
  uint16_t recordingState = 0;
  // What GET_RECORDING_STATE reports until recordingStateDueUs (-1: the state).
  uint16_t reportedRecordingState = 0;
  int64_t recordingStateDueUs = -1;
  uint16_t activeSegment = 1;  // 1..4
  uint32_t segmentImages[4] = {};  // images recorded in each segment
  uint16_t doubleImage = 0;
  uint16_t metadataMode = 0, metadataSize = 0, metadataVersion = 0;
  uint16_t accessTimeMs = 0;
  uint16_t controlPort = 0;  // from the long HEARTBEAT form
  uint8_t burstMode = 0;
  uint32_t commandTimeoutMs = 0;
  // SET/GET_IMAGE_TRANSFER_MODE: mode, image width and height, transfer width
  // and height, line word count, eight parameter words.
  uint16_t transferMode[14] = {};
  uint32_t clFrequencyHz = 40000000;
  uint8_t clCcLine = 0, clDataFormat = 0, clTransmit = 0;
  // The hardware I/O signals: five words a signal (enabled, type, polarity,
  // filter, active select) and a timing parameter a select.
  uint16_t signalWords[kMaxProfileSignals * 5] = {};
  uint32_t signalTiming[kMaxProfileSignals * 4] = {};
  // The settings store: the value bytes (from telegram offset 4) of the
  // commands that only read and write a value, by the getter's code.
  std::map<uint16_t, std::vector<uint8_t>> settings;
  uint32_t forcedTriggers = 0;  // FORCE_TRIGGER telegrams that started an exposure
  uint32_t reboots = 0;
  bool imagePending = false;    // an image request whose transfer-done is still due
  bool awaitingTrigger = false; // a live image request waits for a trigger
};

// A datagram the camera sends in answer to a telegram.
struct TelegramDatagram {
  std::vector<uint8_t> bytes;
  uint32_t delayMs = 0;    // sent this much later (Delay and DoneAfter rules)
  bool otherPort = false;  // from a port other than 1111 (WrongPort rule)
};

// What a test does with a simulated camera, wherever it runs: a Camera runs
// in this process; a camera of camsim's camera service (sim/remote.h) runs in
// another, on the far side of a veth link, driven through its control
// channel. Register and memory access are the camera's own (no GVCP, no
// access check, hooks run as for a GVCP access); status 0 or a GVCP status.
class CameraControl {
 public:
  virtual ~CameraControl() = default;

  virtual const CameraConfig& Config() const = 0;
  virtual RequestLog& Log() = 0;
  virtual uint32_t CurrentIp() const = 0;  // net order
  virtual const std::string& DescriptionText() const = 0;  // the GenICam XML (unzipped)

  virtual uint32_t ReadRegister(uint32_t address) const = 0;
  virtual uint16_t WriteRegister(uint32_t address, uint32_t value) = 0;
  virtual uint16_t ReadMemory(uint32_t address, void* data, uint32_t size) const = 0;

  // Fault injection.
  virtual void SetSilent(bool on) = 0;  // answer no GVCP at all
  virtual void AddAckRule(const AckRule& rule) = 0;
  virtual void AddBlockRule(const BlockRule& rule) = 0;
  virtual void AddTelegramRule(const TelegramRule& rule) = 0;
  virtual void ClearFaults() = 0;
  virtual void LoseControl() = 0;  // control access ends as on a heartbeat expiry
  // Addresses another device holds: the camera refuses to take them and
  // falls back to its link-local address.
  virtual void SetIpCollision(uint32_t address) = 0;

  // The camera's own transmission, as its command telegrams start and stop it
  // ("GigE Gen2 / USB 2.0"); Gen2Usb3 cameras start through AcquisitionStart.
  virtual void StartTransmission() = 0;
  virtual void StopTransmission() = 0;
  virtual bool Transmitting() const = 0;
  virtual uint64_t BlocksSent() const = 0;
  // Block id of the next block (16-bit ids use its low 16 bits; 0 is skipped).
  virtual void SetNextBlockId(uint64_t id) = 0;

  // The telegram side's state, and images recorded into a RAM segment (1..4)
  // as a finished recording leaves them.
  virtual TelegramState Telegrams() const = 0;
  // The image transfers so far, in order.
  virtual std::vector<TransferWindow> TransferWindows() const = 0;
  virtual void SetRecordedImages(uint16_t segment, uint32_t count) = 0;

  // Sends one EVENT or EVENTDATA to MCDA:MCP and, when an acknowledge is
  // asked for, waits for it (MCTT ms, MCRC retries). True when sent and,
  // if asked for, acknowledged.
  virtual bool SendEvent(const EventSpec& event) = 0;
};

class Camera final : public CameraControl {
 public:
  explicit Camera(CameraConfig config);
  ~Camera() override;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  bool Start(std::string* error = nullptr);
  void Stop();
  bool Running() const;

  const CameraConfig& Config() const override;
  RequestLog& Log() override;
  uint32_t CurrentIp() const override;
  const std::string& DescriptionText() const override;

  uint32_t ReadRegister(uint32_t address) const override;
  uint16_t WriteRegister(uint32_t address, uint32_t value) override;
  uint16_t ReadMemory(uint32_t address, void* data, uint32_t size) const override;

  void SetSilent(bool on) override;
  void AddAckRule(const AckRule& rule) override;
  void AddBlockRule(const BlockRule& rule) override;
  void AddTelegramRule(const TelegramRule& rule) override;
  void ClearFaults() override;
  void LoseControl() override;
  void SetIpCollision(uint32_t address) override;

  void StartTransmission() override;
  void StopTransmission() override;
  bool Transmitting() const override;
  uint64_t BlocksSent() const override;
  void SetNextBlockId(uint64_t id) override;

  // One telegram in-process, as the telegram port takes a datagram of size
  // bytes from fromIp:fromPort (net order), without a socket: the port's
  // checks, fault rules and log are those of the UDP path, and the camera
  // need not be started. Returns what the camera sends back, in order (none
  // for a dropped answer or while it reboots). Image telegrams send no images
  // this way.
  std::vector<TelegramDatagram> CallTelegram(const void* telegram, size_t size, uint32_t fromIp = 0,
                                             uint16_t fromPort = 0);

  TelegramState Telegrams() const override;
  std::vector<TransferWindow> TransferWindows() const override;
  void SetRecordedImages(uint16_t segment, uint32_t count) override;

  bool SendEvent(const EventSpec& event) override;

  struct Impl;
  // The inner state, for drivers of its parts in the same process (the
  // fuzz targets hand datagrams to its GVCP handling).
  Impl& Inner() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
