// The stream channel against simulated cameras behind an adapter: acquisitions
// through the features, images byte for byte in both header forms, packet
// resend, frame limits, the stop's bound, and the sender check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "os/time.h"
#include "sim/pattern.h"
#include "support/camera_fixture.h"
#include "support/description_fixture.h"

namespace {

using gevtest::LogSink;

constexpr uint8_t kCam = 4;
constexpr const char* kIp = "10.10.9.41";
constexpr uint32_t kWidth = 256, kHeight = 64;
constexpr uint32_t kPayload = kWidth * kHeight * 2;

struct Stream : gevtest::CameraTest {
  sim::CameraControl* cam = nullptr;
  std::vector<uint8_t> image = std::vector<uint8_t>(kPayload);

  void Start(sim::CameraConfig cfg = {}) {
    cfg.width = kWidth;
    cfg.height = kHeight;
    if (cfg.frameRate == 25.0f) cfg.frameRate = 400;
    cam = &StartCamera(kIp, cfg);
    ASSERT_EQ(Open(kCam, kIp, 1, false), 0u);
    const std::string path = std::string(std::getenv("OLK_SYSTEM_ROOT")) + "/stream.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << cam->DescriptionText();
    ASSERT_EQ(GEVSetXmlFile(kCam, path.c_str()), 0u);
    ASSERT_EQ(GEVSetBufferCount(kCam, 16), 0u);
    gev::ChannelParameters p{};
    ASSERT_EQ(GEVGetChannelParameter(kCam, &p), 0u);
    p.scTimeoutImg = 500;
    ASSERT_EQ(GEVSetChannelParameter(kCam, &p), 0u);
    ASSERT_EQ(GEVOpenStreamChannel(kCam, 0, 0, 0), 0u);
  }
  // The receive thread's wait for packets, which bounds how long a resend
  // may take: as long as a busy machine makes it.
  void GenerousReceiveWait() {
    gev::ChannelParameters p{};
    ASSERT_EQ(GEVGetChannelParameter(kCam, &p), 0u);
    p.scTimeoutTrans = 3000;
    ASSERT_EQ(GEVSetChannelParameter(kCam, &p), 0u);
  }
  // The next image: its status, block id and whether it is the camera's pattern.
  uint32_t Next(uint64_t* block = nullptr, bool* exact = nullptr) {
    gev::ImageInfo info{};
    std::memset(image.data(), 0xEE, image.size());
    const uint32_t status = GEVGetImageBuffer(kCam, &info, image.data());
    if (block) *block = info.blockId;
    if (exact) *exact = sim::CheckPattern(info.blockId, image.data(), kPayload) == kPayload;
    return status;
  }
  void Mode(const char* mode, int64_t frames = 1) {
    ASSERT_EQ(GEVSetFeatureEnumeration(kCam, "AcquisitionMode", mode), 0u);
    ASSERT_EQ(GEVSetFeatureInteger(kCam, "AcquisitionFrameCount", frames), 0u);
  }
};

// Header forms: GigE Vision 1.x with standard headers, 2.x with extended
// ids, and 2.x with standard headers (more image bytes per packet than the
// version register suggests).
enum Form { kV1, kV2Extended, kV2Standard };
struct BothForms : Stream, ::testing::WithParamInterface<Form> {};

TEST_P(BothForms, HundredCleanFramesByteExact) {
  sim::CameraConfig cfg;
  cfg.extendedIds = GetParam() == kV2Extended ? 1 : 0;
  cfg.versionMajor = GetParam() == kV1 ? 1 : 2;
  cfg.firstBlockId = GetParam() == kV2Extended ? 0x100000000ull : 1;
  // A rate at which a reader slowed down by an instrumented build or a busy
  // machine still takes every image before the ring of 16 comes round.
  cfg.frameRate = 100;
  Start(cfg);
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  uint64_t previous = 0;
  for (int n = 0; n < 100; ++n) {
    uint64_t block = 0;
    bool exact = false;
    ASSERT_EQ(Next(&block, &exact), 0u) << n;
    EXPECT_TRUE(exact) << block;
    if (previous) {
      EXPECT_EQ(block, previous + 1);
    }
    previous = block;
  }
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  EXPECT_GE(previous, cfg.firstBlockId + 99);
  EXPECT_TRUE(LogSink::HasPrefix(kCam, "[INFO] - Frames: "));
  EXPECT_TRUE(LogSink::HasPrefix(kCam, "[INFO] - Packets: "));
  EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - Allocate ring buffer for images."));
  EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - Free ring buffer for images."));
  EXPECT_EQ(cam->ReadRegister(sim::reg::kTLParamsLocked), 0u);
}
INSTANTIATE_TEST_SUITE_P(Headers, BothForms, ::testing::Values(kV1, kV2Extended, kV2Standard));

// The camera serves resends only of the channel it streams on, as a
// standard camera that checks the field does.
TEST_F(Stream, LostPacketsComeBackByResend) {
  sim::CameraConfig cfg;
  cfg.frameRate = 20;
  cfg.strictResendChannel = 0;
  Start(cfg);
  GenerousReceiveWait();
  ASSERT_EQ(GEVSetPacketResend(kCam, 1), 0u);
  uint8_t on = 0;
  ASSERT_EQ(GEVGetPacketResend(kCam, &on), 0u);
  EXPECT_EQ(on, 1);
  // Blocks 4 to 6 lose packets: a gap in the middle, and the last two.
  // Resent packets must come before the next block's leader: the camera
  // waits after the trailer until the lost packets were asked for.
  for (uint64_t b = 4; b <= 6; ++b) {
    cam->AddBlockRule({sim::BlockFault::Drop, b, 1, 5, 7});
    cam->AddBlockRule({sim::BlockFault::Drop, b, 1, 25, 26});
    cam->AddBlockRule({sim::BlockFault::AwaitResend, b, 1, sim::kAfterTrailer, sim::kAfterTrailer});
  }
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  for (int n = 0; n < 10; ++n) {
    bool exact = false;
    ASSERT_EQ(Next(nullptr, &exact), 0u) << n;
    EXPECT_TRUE(exact);
  }
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  // The camera logs a resend once it has sent its packets.
  EXPECT_TRUE(cam->Log().WaitFor([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Resent; }, 20000, 6));
  EXPECT_TRUE(LogSink::HasPrefix(kCam, "[INFO] - Packets: ") && LogSink::HasPrefix(kCam, "[INFO] - Frames: "));
}

TEST_F(Stream, WithoutResendALostPacketLeavesTheImageIncomplete) {
  Start();
  ASSERT_EQ(GEVSetPacketResend(kCam, 0), 0u);
  cam->AddBlockRule({sim::BlockFault::DropAlways, 0, 1, 9, 9});
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  EXPECT_EQ(Next(), gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  EXPECT_TRUE(LogSink::HasPrefix(kCam, "[INFO] - Packets: "));
}

TEST_F(Stream, SecureTransferCompletesEveryImage) {
  sim::CameraConfig cfg;
  cfg.frameRate = 20;
  cfg.strictResendChannel = 0;
  Start(cfg);
  GenerousReceiveWait();
  static std::atomic<int> calls{0};
  calls = 0;
  ASSERT_EQ(GEVSetSecureTransfer(kCam, 1, [](uint8_t, uint32_t, uint32_t packets) {
              EXPECT_EQ(packets, 26u);
              ++calls;
            }),
            0u);
  for (uint64_t b = 2; b <= 3; ++b) {
    cam->AddBlockRule({sim::BlockFault::Drop, b, 1, 7, 7});
    cam->AddBlockRule({sim::BlockFault::Drop, b, 1, 9, 9});
    cam->AddBlockRule({sim::BlockFault::AwaitResend, b, 1, sim::kAfterTrailer, sim::kAfterTrailer});
  }
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  for (int n = 0; n < 4; ++n) {
    bool exact = false;
    ASSERT_EQ(Next(nullptr, &exact), 0u) << n;
    EXPECT_TRUE(exact);
  }
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  EXPECT_GE(calls.load(), 5);  // the start and each image
  EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - end thread."));
}

TEST_F(Stream, SingleAndMultiFrameEndByThemselves) {
  Start();
  for (auto [mode, frames] : {std::pair{"SingleFrame", 1}, std::pair{"MultiFrame", 3}}) {
    SCOPED_TRACE(mode);
    Mode(mode, frames);
    ASSERT_EQ(GEVAcquisitionStart(kCam, frames), 0u);
    for (int n = 0; n < frames; ++n) EXPECT_EQ(Next(), 0u) << n;
    EXPECT_EQ(Next(), gev::GEV_ERR_TIMEOUT);
    EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  }
  // A count the camera does not share is logged, and the camera's holds.
  Mode("MultiFrame", 2);
  LogSink::Clear();
  ASSERT_EQ(GEVAcquisitionStart(kCam, 5), 0u);
  EXPECT_TRUE(LogSink::Has(kCam, "[WARNING] - AcquisitionMode: frame count mismatch device -> software."));
  EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(Next(), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
}

TEST_F(Stream, StopEndsTheThreadWithinItsBound) {
  Start();
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  EXPECT_EQ(Next(), 0u);
  // Streaming, then quiet: each stop comes well inside scTimeoutTrans + 5 s.
  for (bool quiet : {false, true}) {
    if (quiet) {
      ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
      cam->StopTransmission();
    }
    EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
  }
  // A stop that ran into its bound says so.
  EXPECT_FALSE(LogSink::Has(kCam, "[INFO] - timeout close thread."));
}

// A reader that waits long for each image and asks again at once, after
// the receive thread ended at its frame limit: the stop does not wait
// behind it.
TEST_F(Stream, AStopDoesNotWaitBehindAWaitingReader) {
  Start();
  gev::ChannelParameters p{};
  ASSERT_EQ(GEVGetChannelParameter(kCam, &p), 0u);
  p.scTimeoutImg = 60000;
  ASSERT_EQ(GEVSetChannelParameter(kCam, &p), 0u);
  Mode("SingleFrame");
  ASSERT_EQ(GEVAcquisitionStart(kCam, 1), 0u);
  std::atomic<bool> quit{false};
  std::atomic<int> images{0};
  std::thread reader([&] {
    while (!quit) {
      gev::ImageInfo info{};
      uint8_t index = 0;
      if (GEVGetImageRingBuffer(kCam, &info, &index) != 0) continue;
      ++images;
      GEVQueueRingBuffer(kCam, index);
    }
  });
  // The frame came; the reader now waits for one that never comes.
  EXPECT_TRUE(gevtest::WaitUntil([&] { return images.load() == 1; }, 20000));
  std::atomic<bool> stopped{false};
  std::atomic<uint32_t> status{1};
  std::thread stop([&] {
    status = GEVAcquisitionStop(kCam);
    stopped = true;
  });
  EXPECT_TRUE(gevtest::WaitUntil([&] { return stopped.load(); }, 30000));
  quit = true;
  stop.join();
  reader.join();
  EXPECT_EQ(status.load(), 0u);
}

TEST_F(Stream, DatagramsFromOtherSendersAreDropped) {
  sim::CameraConfig cfg;
  cfg.frameRate = 4;
  cfg.extendedIds = 0;
  cfg.versionMajor = 1;
  Start(cfg);
  const uint16_t port = static_cast<uint16_t>(cam->ReadRegister(sim::reg::kScp0));
  ASSERT_NE(port, 0);
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  // A forged block 0x77 from another address, with a geometry that fits.
  const uint32_t payload = 1280;  // packet payload after open
  std::unique_ptr<sim::CameraSideSocket> s = net->OpenCameraSideSocket(0, os::AddressFromString("10.10.9.77"), 0);
  ASSERT_TRUE(s) << net->Error();
  auto send = [&](const std::vector<uint8_t>& d) { s->SendTo(d, AdapterAddress(), port); };
  std::vector<uint8_t> leader(8 + 36, 0);
  leader[3] = 0x77;
  leader[4] = 1;
  const uint32_t fields[] = {0x01100007, kWidth, kHeight};
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b) leader[8 + 12 + 4 * i + b] = static_cast<uint8_t>(fields[i] >> (24 - 8 * b));
  send(leader);
  for (uint32_t k = 1; k <= (kPayload + payload - 1) / payload; ++k) {
    std::vector<uint8_t> p(8 + payload, 0x55);
    p[0] = p[1] = p[2] = 0;
    p[3] = 0x77;
    p[4] = 3;
    p[5] = static_cast<uint8_t>(k >> 16);
    p[6] = static_cast<uint8_t>(k >> 8);
    p[7] = static_cast<uint8_t>(k);
    send(p);
  }
  std::vector<uint8_t> trailer(16, 0);
  trailer[3] = 0x77;
  trailer[4] = 2;
  send(trailer);
  uint64_t block = 0;
  bool exact = false;
  EXPECT_EQ(Next(&block, &exact), 0u);
  EXPECT_NE(block, 0x77u);
  EXPECT_TRUE(exact);
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
}

TEST_F(Stream, ASecondStartReplacesTheReceiveThread) {
  Start();
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  EXPECT_EQ(Next(), 0u);
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(GEVAcquisitionStop(kCam), 0u);
}

TEST_F(Stream, ClosingTheCameraStopsARunningAcquisition) {
  Start();
  ASSERT_EQ(GEVAcquisitionStart(kCam, 0), 0u);
  EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(GEVClose(kCam), 0u);
  EXPECT_EQ(GEVAcquisitionStop(kCam), gev::GEV_ERR_NOT_OPEN);
}

}  // namespace
