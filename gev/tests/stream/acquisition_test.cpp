// The maker's acquisition against simulated cameras behind a veth adapter:
// both start forms through the maker's filter driver (stand-in), the image
// fetch byte for byte, what the driver is told, every outcome mapping of
// start, fetch and stop, and the driver's statistics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/standin.h"
#include "sim/pattern.h"
#include "support/camera_fixture.h"
#include "support/description_fixture.h"
#include "support/net_fixture.h"
#include "wire/filter_driver_wire.h"

namespace {

using drivers::Fault;
using drivers::FaultMode;
using gevtest::LogSink;

constexpr uint8_t kCam = 4;
constexpr const char* kIp = "10.10.1.40";
constexpr uint16_t kDataPort = 50140;
constexpr uint32_t kWidth = 64, kHeight = 40;
constexpr uint32_t kPayload = kWidth * kHeight * 2;

struct AcquisitionTest : gevtest::NetTest {
  // A camera of the kind, opened with control access, its description
  // loaded and its image memory sized; the maker's driver bound.
  void Prepare(sim::CameraKind kind, uint32_t width = kWidth, uint32_t height = kHeight, uint32_t packetSize = 1000,
               bool driver = true) {
    sim::CameraConfig cfg;
    cfg.kind = kind;
    cfg.width = width;
    cfg.height = height;
    cfg.frameRate = frameRate;
    cfg.strictResendChannel = strictResendChannel;
    // The USB 2.0 kind streams with standard GVSP headers, as its start assumes.
    if (kind == sim::CameraKind::Gen2Usb2) cfg.extendedIds = 0;
    cam = AddCamera(0, kIp, 0x40, cfg);
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(Open(kCam, 0, kIp, 1, true, kDataPort), 0u);
    // The description from the camera; a library whose loader takes only
    // transformed files gets the camera's description in that form.
    uint32_t loaded = GEVSetXmlFile(kCam, nullptr);
    if (loaded == gev::GEV_ERR_NOT_SUPPORTED) {
      const std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/camera.xml";
      std::ofstream(path, std::ios::binary | std::ios::trunc) << gevtest::Flatten(cam->DescriptionText());
      loaded = GEVSetXmlFile(kCam, path.c_str());
    }
    ASSERT_EQ(loaded, 0u);
    ASSERT_EQ(GEVSetMemorySize(kCam, width * height * 2 + 65536), 0u);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScps0, packetSize), 0);
    SetImageWait(500);
    LogSink::Clear();
    if (!driver) return;
    // The stream goes to the adapter's data port; the driver listens there.
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, gevtest::HostIp(kAdapter0)), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScp0, kDataPort), 0);
    ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen2));
    drv = std::make_unique<drivers::Control>(drivers::StandIn::Gen2);
    ASSERT_EQ(GEVInitFilterDriver_OLK(kCam, 0, 0), 0u);
    drv->ClearLog();  // the stand-in stays loaded from case to case
    SetImageWait(500);
    LogSink::Clear();
  }
  // The wait for an image, and (when given) the receive threads' wait for
  // packets, which bounds how long a resend may take.
  void SetImageWait(uint32_t ms, uint32_t receiveMs = 0) {
    gev::ChannelParameters p{};
    ASSERT_EQ(GEVGetChannelParameter(kCam, &p), 0u);
    p.scTimeoutImg = ms;
    if (receiveMs) p.scTimeoutTrans = receiveMs;
    ASSERT_EQ(GEVSetChannelParameter(kCam, &p), 0u);
  }
  // The start record of the driver's last start request.
  gev::driver::StartRecord LastStart() {
    gev::driver::StartRecord r{};
    auto starts = drv->Find(gev::driver::kIoctlStart);
    EXPECT_FALSE(starts.empty());
    if (!starts.empty()) std::memcpy(&r, starts.back().input, sizeof r);
    return r;
  }
  // n images fetched into the image memory, each checked against the
  // camera's pattern; their block ids.
  std::vector<uint64_t> Fetch(int n, uint32_t payload = kPayload) {
    std::vector<uint64_t> ids;
    void* memory = nullptr;
    EXPECT_EQ(GEVGetPixelPtr(kCam, 0, &memory), 0u);
    for (int i = 0; i < n; ++i) {
      gev::ImageInfo info{};
      const uint32_t status = GEVGetImage_OLK(kCam, &info);
      EXPECT_EQ(status, 0u) << i;
      if (status != 0) break;
      EXPECT_EQ(sim::CheckPattern(info.blockId, static_cast<uint8_t*>(memory), payload), payload);
      EXPECT_EQ(uint64_t{info.sizeX} * info.sizeY * 2, payload);
      ids.push_back(info.blockId);
    }
    return ids;
  }
  uint32_t Register(uint32_t address) { return cam->ReadRegister(address); }
  bool Has(const std::string& line) { return LogSink::Has(kCam, line); }
  bool HasPrefix(const std::string& prefix) { return LogSink::HasPrefix(kCam, prefix); }
  size_t Writes(uint32_t address) { return gevtest::CountRequests(*cam, sim::gvcp::kWriteRegCmd, address); }

  sim::CameraControl* cam = nullptr;
  std::unique_ptr<drivers::Control> drv;
  std::optional<uint16_t> strictResendChannel;  // of the camera Prepare adds
  float frameRate = 100;
};

TEST_F(AcquisitionTest, FeatureFormThroughTheDriver) {
  Prepare(sim::CameraKind::Gen2Usb3);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  EXPECT_EQ(Register(sim::reg::kTLParamsLocked), 1u);
  EXPECT_TRUE(cam->Transmitting());
  const gev::driver::StartRecord r = LastStart();
  EXPECT_EQ(r.width, kWidth);
  EXPECT_EQ(r.height, kHeight);
  EXPECT_EQ(r.payloadSize, kPayload);
  EXPECT_EQ(r.packetPayload, 1000 - 48);  // GigE Vision 2.0: extended-id headers
  EXPECT_EQ(r.pixelFormat, sim::reg::kMono16);
  EXPECT_EQ(r.dataPort, kDataPort);
  EXPECT_EQ(r.camera, kCam);
  EXPECT_EQ(r.packetResend, 1);
  EXPECT_EQ(r.streamChannel, 0);
  EXPECT_TRUE(Has("[INFO] - GEVAcquisitionStart_OLKGen2: GEV_REG_VERSION: 0x20000, Packet Offset 48."));
  EXPECT_TRUE(Has("[INFO] - PacketDelay: 0"));
  EXPECT_TRUE(Has("[INFO] - Stream Channel: 0"));
  EXPECT_TRUE(HasPrefix("[INFO] - Start acquisition time: "));

  const std::vector<uint64_t> ids = Fetch(5);
  ASSERT_EQ(ids.size(), 5u);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  // The camera index went to the driver in the image memory's first byte
  // (the image then overwrote it); one read request per image.
  EXPECT_EQ(drv->Find(gev::driver::kIoctlReadImage).size(), 5u);
  EXPECT_EQ(drv->Find(gev::driver::kIoctlReadImage)[0].outputSize, kPayload);

  uint32_t images = 0, errors = 9, resends = 9;
  uint16_t channel = 9;
  EXPECT_EQ(GEVGetStatusDriver_OLK(kCam, &images, &errors, &resends, &channel), 0u);
  EXPECT_GE(images, 5u);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(channel, 0);

  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
  EXPECT_FALSE(cam->Transmitting());
  EXPECT_EQ(Register(sim::reg::kTLParamsLocked), 0u);
  EXPECT_EQ(drv->Find(gev::driver::kIoctlStop).size(), 1u);
  EXPECT_EQ(drv->Find(gev::driver::kIoctlStop)[0].input[34], kCam);
  EXPECT_TRUE(HasPrefix("[INFO] - Frames: "));
  EXPECT_TRUE(HasPrefix("[INFO] - Packets: "));
}

// 1500-byte packets carry 1464 image bytes: 640 x 480 x 2 is 614,400 bytes
// in 420 packets.
TEST_F(AcquisitionTest, ArgumentFormThroughTheDriver) {
  Prepare(sim::CameraKind::Gen2Usb2, 640, 480, 1500);
  const size_t featureWrites = Writes(sim::reg::kAcquisitionStart) + Writes(sim::reg::kTLParamsLocked);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen1(kCam, 0, 640, 480, 2, 1500, sim::reg::kMono16, 20000, 1), 0u);
  const gev::driver::StartRecord r = LastStart();
  EXPECT_EQ(r.packetPayload, 1464);
  EXPECT_EQ(r.payloadSize, 614400u);
  EXPECT_EQ(r.streamChannel, 1);
  EXPECT_EQ(r.imageTimeoutMs, 500u);
  EXPECT_EQ(r.maxResends, 1000);
  // The camera's own transmission is the caller's: nothing was started.
  EXPECT_FALSE(cam->Transmitting());
  EXPECT_EQ(Writes(sim::reg::kAcquisitionStart) + Writes(sim::reg::kTLParamsLocked), featureWrites);
  const std::vector<std::string> lines = {"[INFO] - FILTER DRIVER active !!!",
                                          "[INFO] - Width: 640",
                                          "[INFO] - Height: 480",
                                          "[INFO] - PixelFormat: 0x01100007",
                                          "[INFO] - PayloadSize: 614400",
                                          "[INFO] - PacketSize: 1464",
                                          "[INFO] - PacketDelay: 20000",
                                          "[INFO] - Packet Resend: 1",
                                          "[INFO] - Packet Resend Count: 1000",
                                          "[INFO] - Image Timeout Intern: 500",
                                          "[INFO] - Data Port: 50140",
                                          "[INFO] - Stream Channel: 1"};
  EXPECT_TRUE(gevtest::LinesInOrder(kCam, lines));

  cam->StartTransmission();
  EXPECT_EQ(Fetch(2, 614400).size(), 2u);
  cam->StopTransmission();
  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStop_OLKGen1(kCam), 0u);
  // The driver's count of images (a block may still have been on its way).
  int frames = 0;
  for (const std::string& l : LogSink::Of(kCam)) std::sscanf(l.c_str(), "[INFO] - Frames: %d,", &frames);
  EXPECT_GE(frames, 2);
  EXPECT_TRUE(Has("[INFO] - Frames: " + std::to_string(frames) + ", Errors: 0 Lost: 0.00 %"));
  EXPECT_TRUE(Has("[INFO] - Packets: " + std::to_string(420 * frames) + ", Errors: 0 Lost: 0.00 %"));
}

// Refusals before the driver is asked: they end with the start-time line.
TEST_F(AcquisitionTest, StartRefusals) {
  Prepare(sim::CameraKind::Gen2Usb3);
  struct Case {
    const char* name;
    std::function<uint32_t()> start;
    const char* line;
  } cases[] = {
      {"gen1 delay", [] { return GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 1000, sim::reg::kMono16, 20001, 1); },
       "[ERROR] - packet Delays is 20001!"},
      {"gen1 no packet payload",
       [] { return GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 36, sim::reg::kMono16, 0, 1); }, nullptr},
      {"gen1 payload beyond 32 bits",
       [] { return GEVAcquisitionStart_OLKGen1(kCam, 0, 65536, 65536, 2, 1500, sim::reg::kMono16, 0, 1); }, nullptr},
  };
  for (const Case& c : cases) {
    LogSink::Clear();
    EXPECT_EQ(c.start(), gev::GEV_STATUS_INVALID_PARAMETER) << c.name;
    if (c.line) {
      EXPECT_TRUE(Has(c.line)) << c.name;
      EXPECT_TRUE(HasPrefix("[INFO] - Start acquisition time: ")) << c.name;
    }
  }
  // Resend on without a budget: both forms refuse before the driver hears of it.
  gev::ChannelParameters p{};
  ASSERT_EQ(GEVGetChannelParameter(kCam, &p), 0u);
  p.scPckResend = 0;
  ASSERT_EQ(GEVSetChannelParameter(kCam, &p), 0u);
  LogSink::Clear();
  EXPECT_EQ(GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 1000, sim::reg::kMono16, 0, 1),
            gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), gev::GEV_STATUS_INVALID_PARAMETER);
  size_t refusals = 0;
  for (const std::string& l : LogSink::Of(kCam)) refusals += l == "[ERROR] - Max Packet Resends is 0!";
  EXPECT_EQ(refusals, 2u);
  EXPECT_TRUE(drv->Find(gev::driver::kIoctlStart).empty());
  EXPECT_FALSE(cam->Transmitting());
}

// A packet delay above the limit is repaired on the camera.
TEST_F(AcquisitionTest, FeatureFormResetsALongPacketDelay) {
  Prepare(sim::CameraKind::Gen2Usb3);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScpd0, 25000), 0);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  EXPECT_TRUE(gevtest::LinesInOrder(kCam, {"[ERROR] - Reset PacketDelay from 25000 to 4000!", "[INFO] - PacketDelay: 4000"}));
  EXPECT_EQ(Register(sim::reg::kScpd0), 4000u);
  EXPECT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
}

// The driver's refusals of the start return at once, without the last line.
TEST_F(AcquisitionTest, DriverStartFailures) {
  Prepare(sim::CameraKind::Gen2Usb3);
  struct Case {
    uint32_t error;
    uint32_t status;
  } cases[] = {{os::kErrorInvalidHandle, 0xC019}, {os::kErrorNotEnoughMemory, 0xC007}, {os::kErrorGenFailure, 0xC011}};
  for (const Case& c : cases) {
    for (bool gen2 : {false, true}) {
      LogSink::Clear();
      drv->AddFault({gev::driver::kIoctlStart, FaultMode::Fail, c.error});
      const uint32_t status =
          gen2 ? GEVAcquisitionStart_OLKGen2(kCam, 0, 0)
               : GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 1000, sim::reg::kMono16, 0, 1);
      EXPECT_EQ(status, c.status) << c.error << " gen2 " << gen2;
      EXPECT_FALSE(HasPrefix("[INFO] - Start acquisition time: ")) << c.error;
    }
  }
  EXPECT_FALSE(cam->Transmitting());
}

// Each way a driver read can end, as the fetch reports it.
TEST_F(AcquisitionTest, FetchOutcomes) {
  Prepare(sim::CameraKind::Gen2Usb3);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  ASSERT_EQ(Fetch(1).size(), 1u);
  struct Case {
    FaultMode mode;
    uint32_t error;
    uint32_t status;
  } cases[] = {{FaultMode::Fail, os::kErrorSemTimeout, 0xC008},
               {FaultMode::Hold, 0, 0xC008},  // withdrawn after its wait
               {FaultMode::Fail, os::kErrorInvalidParameter, 0xC005},
               {FaultMode::Fail, gev::driver::kErrorBadExeFormat, 0xC027},
               {FaultMode::Fail, os::kErrorGenFailure, 0xC010}};
  for (const Case& c : cases) {
    LogSink::Clear();
    drv->AddFault({drivers::kFaultAnyRead, c.mode, c.error});
    gev::ImageInfo info{};
    info.blockId = 77;
    EXPECT_EQ(GEVGetImage_OLK(kCam, &info), c.status) << c.error;
    // No image: the information stays the caller's; else the driver's last.
    if (c.status == 0xC008)
      EXPECT_EQ(info.blockId, 77u);
    else
      EXPECT_NE(info.blockId, 77u);
    EXPECT_TRUE(HasPrefix("[INFO] - get_image: GetLastError ")) << c.error;
    // A time-out asks the driver whether a resend failed, and logs its answer.
    EXPECT_EQ(HasPrefix("[INFO] - Missing Packets: "), c.status == 0xC008) << c.error;
  }
  ASSERT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
}

// A block the driver gave up resending makes the next time-out an
// incomplete image, not a missing one.
TEST_F(AcquisitionTest, TimeOutAfterAResendErrorIsIncomplete) {
  Prepare(sim::CameraKind::Gen2Usb3);
  sim::BlockRule rule;
  rule.fault = sim::BlockFault::DropAlways;
  rule.count = 0;
  rule.first = rule.last = 2;
  cam->AddBlockRule(rule);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  gev::ImageInfo info{};
  EXPECT_EQ(GEVGetImage_OLK(kCam, &info), gev::GEV_ERR_INCOMPLETE);
  LogSink::Clear();
  drv->AddFault({drivers::kFaultAnyRead, FaultMode::Fail, os::kErrorSemTimeout});
  EXPECT_EQ(GEVGetImage_OLK(kCam, &info), gev::GEV_ERR_INCOMPLETE);
  EXPECT_TRUE(HasPrefix("[INFO] - Missing Packets: "));
  EXPECT_TRUE(HasPrefix("[INFO] - Resend Errors: 2 2"));
  uint32_t images = 0, errors = 0, resends = 0;
  EXPECT_EQ(GEVGetStatusDriver_OLK(kCam, &images, &errors, &resends, nullptr), gev::GEV_ERR_INCOMPLETE);
  EXPECT_GT(resends, 0u);
  cam->ClearFaults();
  EXPECT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
}

// A stop the driver fails, or does not finish in time, is a failed stop.
TEST_F(AcquisitionTest, FailedDriverStops) {
  Prepare(sim::CameraKind::Gen2Usb3);
  SetImageWait(200);
  struct Case {
    FaultMode mode;
    uint32_t error;
  } cases[] = {{FaultMode::Fail, os::kErrorGenFailure}, {FaultMode::Hold, 0}};
  for (const Case& c : cases) {
    for (bool gen2 : {false, true}) {
      ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
      drv->AddFault({gev::driver::kIoctlStop, c.mode, c.error});
      LogSink::Clear();
      EXPECT_EQ(gen2 ? GEVAcquisitionStop_OLKGen2(kCam) : GEVAcquisitionStop_OLKGen1(kCam), gev::GEV_ERR_DRIVER_REQUEST);
      const std::string line = std::string(gen2 ? "[INFO] - STOP_GRAB: " : "[INFO] - STOP_GRAB OLK: ") +
                               "GetLastError " + std::to_string(c.mode == FaultMode::Hold ? 997 : c.error) +
                               " (Timeout 200)}";
      EXPECT_TRUE(Has(line)) << line;
      EXPECT_FALSE(HasPrefix("[INFO] - Frames: "));
      ASSERT_EQ(GEVAcquisitionStop_OLKGen1(kCam), 0u);
    }
  }
}

TEST_F(AcquisitionTest, FetchIntoAnImageMemoryTooSmall) {
  Prepare(sim::CameraKind::Gen2Usb3);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  ASSERT_EQ(GEVSetMemorySize(kCam, kPayload - 1), 0u);
  EXPECT_EQ(GEVGetImage_OLK(kCam, nullptr), gev::GEV_ERR_MEMORY);
  EXPECT_TRUE(drv->Find(gev::driver::kIoctlReadImage).empty());
  ASSERT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
}

// Without the driver the counters are the receive thread's: every lost
// frame makes the result incomplete.
TEST_F(AcquisitionTest, StatusOfTheSocketPath) {
  Prepare(sim::CameraKind::Gen2Usb3);
  ASSERT_EQ(GEVCloseFilterDriver(kCam), 0u);
  gev::SharedDeviceTable* table = Table();
  ASSERT_NE(table, nullptr);
  gev::DeviceRecord& rec = table->records[kCam - 1];
  rec.streamChannel = 1;
  for (uint32_t lost : {0u, 1u, 2u, 3u, 0x10002u}) {
    rec.imageCount = 10;
    rec.imageErrorCount = lost;
    rec.resendCount = 7;
    uint32_t images = 0, errors = 0, resends = 0;
    uint16_t channel = 0;
    EXPECT_EQ(GEVGetStatusDriver_OLK(kCam, &images, &errors, &resends, &channel), lost ? gev::GEV_ERR_INCOMPLETE : 0u)
        << lost;
    EXPECT_EQ(images, 10u);
    EXPECT_EQ(errors, lost);
    EXPECT_EQ(resends, 7u);
    EXPECT_EQ(channel, 1);
  }
}

// ------------------------------------------------------------ socket path

TEST_F(AcquisitionTest, FeatureFormOnTheSocket) {
  Prepare(sim::CameraKind::Gen2Usb3, kWidth, kHeight, 1000, false);
  uint16_t port = 0;
  ASSERT_EQ(GEVOpenStreamChannel_OLKGen2(kCam, 0, &port, 0), 0u);
  EXPECT_NE(port, 0);
  EXPECT_EQ(Register(sim::reg::kScp0), port);
  EXPECT_EQ(Register(sim::reg::kScda0), gevtest::HostIp(kAdapter0));
  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  EXPECT_TRUE(cam->Transmitting());
  EXPECT_TRUE(gevtest::LinesInOrder(
      kCam, {"[INFO] - GEVAcquisitionStart_OLKGen2: GEV_REG_VERSION: 0x20000, Packet Offset 48.",
             "[INFO] - Allocate ring buffer for images.", "[INFO] - Allocate index buffer for images.",
             "[INFO] - Width: 64", "[INFO] - PacketSize: 952", "[INFO] - PacketDelay: 0", "[INFO] - Packet Resend: 1",
             "[INFO] - Data Port: " + std::to_string(port), "[INFO] - GEV_REG_VERSION: 0x20000, Packet Offset 48.",
             "[INFO] - ThreadGrab [4]."}));
  EXPECT_TRUE(HasPrefix("[INFO] - Start acquisition time: "));

  const std::vector<uint64_t> ids = Fetch(20);
  ASSERT_EQ(ids.size(), 20u);
  // A reader slower than the camera skips frames the ring has overwritten;
  // the ids only rise.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  uint32_t images = 0, errors = 9, resends = 9;
  uint16_t channel = 9;
  EXPECT_EQ(GEVGetStatusDriver_OLK(kCam, &images, &errors, &resends, &channel), 0u);
  EXPECT_GE(images, 20u);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(resends, 0u);

  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
  EXPECT_FALSE(cam->Transmitting());
  EXPECT_EQ(Register(sim::reg::kTLParamsLocked), 0u);
  EXPECT_TRUE(gevtest::LinesInOrder(kCam, {"[INFO] - Free index buffer for images.",
                                           "[INFO] - Free ring buffer for images."}));
  EXPECT_TRUE(HasPrefix("[INFO] - Frames: "));
  EXPECT_TRUE(HasPrefix("[INFO] - Packets: "));
  // Stopped: nothing comes any more.
  gev::ImageInfo info{};
  info.blockId = 5;
  EXPECT_EQ(GEVGetImage_OLK(kCam, &info), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(info.blockId, 5u);
  LogSink::Clear();
  EXPECT_EQ(GEVCloseStreamChannel_OLK(kCam), 0u);
  EXPECT_TRUE(Has("[INFO] - Close Socket Stream !!!!!!!!!!!!!!."));
  EXPECT_EQ(Register(sim::reg::kScp0), 0u);
}

// Closing the stream channel of a running acquisition ends its receive
// thread before the socket goes: none is left waiting on a closed socket
// number that the system may hand out again.
TEST_F(AcquisitionTest, ClosingTheStreamChannelEndsTheReceiveThread) {
  Prepare(sim::CameraKind::Gen2Usb3, kWidth, kHeight, 1000, false);
  uint16_t port = 0;
  ASSERT_EQ(GEVOpenStreamChannel_OLKGen2(kCam, 0, &port, 0), 0u);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  EXPECT_EQ(Fetch(2).size(), 2u);
  LogSink::Clear();
  EXPECT_EQ(GEVCloseStreamChannel_OLK(kCam), 0u);
  EXPECT_TRUE(gevtest::LinesInOrder(
      kCam, {"[INFO] - Close Socket Stream !!!!!!!!!!!!!!.", "[INFO] - ThreadGrab (4): Killed."}));
  EXPECT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
  EXPECT_TRUE(HasPrefix("[INFO] - Frames: "));
}

// The argument form: the camera's destination is the caller's, and so is
// its transmission.
TEST_F(AcquisitionTest, ArgumentFormOnTheSocket) {
  Prepare(sim::CameraKind::Gen2Usb2, kWidth, kHeight, 1000, false);
  uint16_t port = kDataPort;
  ASSERT_EQ(GEVOpenStreamChannel_OLKGen1(kCam, 0, &port, 0), 0u);
  EXPECT_EQ(port, kDataPort);
  EXPECT_EQ(Register(sim::reg::kScp0), kDataPort);
  EXPECT_EQ(Register(sim::reg::kScda0), 0u);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, gevtest::HostIp(kAdapter0)), 0);

  // A packet delay above the limit is refused with the ring already there;
  // the next stop frees it.
  gev::SharedDeviceTable* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 1000, sim::reg::kMono16, 20001, 1),
            gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(Has("[ERROR] - packet Delays is 20001!"));
  EXPECT_EQ(table->records[kCam - 1].ringReady, 1u);
  EXPECT_EQ(GEVAcquisitionStop_OLKGen1(kCam), 0u);
  EXPECT_EQ(table->records[kCam - 1].ringReady, 0u);

  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 1000, sim::reg::kMono16, 0, 1), 0u);
  EXPECT_TRUE(Has("[INFO] - UDP SOCKET active !!!"));
  EXPECT_TRUE(Has("[INFO] - PacketSize: 964"));
  EXPECT_FALSE(cam->Transmitting());
  // Nothing sent yet: the fetch waits for its image in vain.
  EXPECT_EQ(GEVGetImage_OLK(kCam, nullptr), gev::GEV_ERR_TIMEOUT);
  cam->StartTransmission();
  EXPECT_EQ(Fetch(10).size(), 10u);
  cam->StopTransmission();
  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStop_OLKGen1(kCam), 0u);
  EXPECT_TRUE(HasPrefix("[INFO] - Frames: "));
  EXPECT_FALSE(HasPrefix("[INFO] - Close Socket"));
}

// The maker's receive threads ask for lost packets on the stream channel the
// maker's cameras expect, here of a camera that serves no other.
struct MakerResend : AcquisitionTest, ::testing::WithParamInterface<bool> {};

TEST_P(MakerResend, LostPacketsComeBackOnTheChannelTheCameraExpects) {
  strictResendChannel = 1;
  // Resent packets must come before the next block's leader, also where the
  // receive thread wakes late.
  frameRate = 20;
  Prepare(sim::CameraKind::Gen2Usb3, kWidth, kHeight, 1000, false);
  ASSERT_EQ(GEVSetSecureTransfer(kCam, GetParam() ? 1 : 0, nullptr), 0u);
  uint16_t port = 0;
  ASSERT_EQ(GEVOpenStreamChannel_OLKGen2(kCam, 0, &port, 0), 0u);
  // Resends take as long as a busy machine makes them.
  SetImageWait(10000, 3000);
  // Six packets a block: a gap in the middle, and the last one.
  // The camera waits after each such block's trailer until its lost packets
  // were asked for, so that they come before the next block.
  for (uint64_t b = 3; b <= 5; ++b) {
    cam->AddBlockRule({sim::BlockFault::Drop, b, 1, 2, 3});
    cam->AddBlockRule({sim::BlockFault::Drop, b, 1, 6, 6});
    cam->AddBlockRule({sim::BlockFault::AwaitResend, b, 1, sim::kAfterTrailer, sim::kAfterTrailer});
  }
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  EXPECT_TRUE(Has(GetParam() ? "[INFO] - ThreadSecureTransfer [4]." : "[INFO] - ThreadGrab [4]."));
  const std::vector<uint64_t> ids = Fetch(8);
  ASSERT_EQ(ids.size(), 8u);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
  EXPECT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
  // The camera logs a resend once it has sent its packets.
  EXPECT_TRUE(cam->Log().WaitFor([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Resent; }, 20000, 6));
  const auto resends = cam->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kPacketResendCmd;
  });
  ASSERT_FALSE(resends.empty());
  for (const sim::LogEntry& e : resends) EXPECT_EQ(e.channel, 1u) << e.note;
}

INSTANTIATE_TEST_SUITE_P(Threads, MakerResend, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SecureTransfer" : "Grab"; });

// The maker's receive thread keeps the geometry error of a block that also
// lost packets (the generic one reports it as incomplete).
TEST_F(AcquisitionTest, WrongGeometryWithLostPacketsOnTheSocket) {
  Prepare(sim::CameraKind::Gen2Usb3, kWidth, kHeight, 1000, false);
  uint16_t port = 0;
  ASSERT_EQ(GEVOpenStreamChannel_OLKGen2(kCam, 0, &port, 0), 0u);
  sim::BlockRule geometry;
  geometry.fault = sim::BlockFault::WrongGeometry;
  geometry.value = 2;
  sim::BlockRule loss;
  loss.fault = sim::BlockFault::DropAlways;
  loss.first = loss.last = 3;
  cam->AddBlockRule(geometry);
  cam->AddBlockRule(loss);
  ASSERT_EQ(GEVAcquisitionStart_OLKGen2(kCam, 0, 0), 0u);
  gev::ImageInfo info{};
  EXPECT_EQ(GEVGetImage_OLK(kCam, &info), gev::GEV_ERR_GEOMETRY);
  // The image takes the acquisition's geometry; the next ones are whole.
  EXPECT_EQ(info.sizeX, kWidth);
  EXPECT_EQ(Fetch(3).size(), 3u);
  EXPECT_EQ(GEVAcquisitionStop_OLKGen2(kCam), 0u);
}

// The stream socket's flush takes what the socket held, not a camera that
// goes on sending: a stop of the argument form ends while it does.
TEST_F(AcquisitionTest, StopWhileTheCameraSends) {
  Prepare(sim::CameraKind::Gen2Usb2, kWidth, kHeight, 1000, false);
  uint16_t port = 0;
  ASSERT_EQ(GEVOpenStreamChannel_OLKGen1(kCam, 0, &port, 0), 0u);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, gevtest::HostIp(kAdapter0)), 0);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kAcquisitionFrameRate, 0), 0);  // as fast as it can
  cam->StartTransmission();
  ASSERT_EQ(GEVAcquisitionStart_OLKGen1(kCam, 0, kWidth, kHeight, 2, 1000, sim::reg::kMono16, 0, 1), 0u);
  // At the camera's full rate a reader slowed down by a busy machine may
  // lose frames; what counts here is that the stop comes while it sends.
  const uint64_t sent = cam->BlocksSent();
  ASSERT_TRUE(os::WaitUntil([&] { return cam->BlocksSent() >= sent + 3; }, 20000));
  // A flush that followed the camera would never end; the bound only tells
  // that apart, loosely enough for Wine on a busy machine.
  const uint64_t t0 = os::GetTickCount64();
  EXPECT_EQ(GEVAcquisitionStop_OLKGen1(kCam), 0u);
  EXPECT_LT(os::GetTickCount64() - t0, 15000u);
  cam->StopTransmission();
}

TEST(AcquisitionExports, ClosedSlots) {
  gev::ImageInfo info{};
  uint32_t u = 0;
  uint16_t s = 0;
  for (uint8_t c : {0, 1, 32, 33}) {
    EXPECT_EQ(GEVAcquisitionStart_OLKGen1(c, 0, 64, 40, 2, 1000, 0x01100007, 0, 1), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVAcquisitionStop_OLKGen1(c), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVAcquisitionStart_OLKGen2(c, 0, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVAcquisitionStop_OLKGen2(c), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetImage_OLK(c, &info), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVGetStatusDriver_OLK(c, &u, &u, &u, &s), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVOpenStreamChannel_OLKGen1(c, 0, &s, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVOpenStreamChannel_OLKGen2(c, 0, &s, 0), gev::GEV_ERR_NOT_OPEN);
    EXPECT_EQ(GEVCloseStreamChannel_OLK(c), gev::GEV_ERR_NOT_OPEN);
  }
}

}  // namespace
