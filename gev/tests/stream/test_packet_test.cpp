// The stream path's checks against simulated cameras: the LFSR test packet,
// a missing one, and the packet-size search with a camera that refuses
// sizes above its maximum; secure transfer's settings.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/bootstrap.h"
#include "support/camera_fixture.h"

namespace {

using gevtest::LogSink;

// Each test starts one simulated camera, opens it in slot kCam and calls the library's exported
// functions. Results are judged by return code, output argument, captured log lines and the
// camera's own registers, which the tests read and write directly, past the library. The fixture's
// TearDown closes the slots, so tests leave their stream channels open.
constexpr uint8_t kCam = 5;
constexpr const char* kIp = "10.10.9.42";

struct TestPacket : gevtest::CameraTest {
  sim::CameraControl* cam = nullptr;
  // The camera comes back through cam because ASSERT_EQ needs a void function. Passing false for
  // maker opens with GEVInit instead of GEVInit_OLK.
  void Start(sim::CameraConfig cfg = {}) {
    cam = &StartCamera(kIp, cfg);
    ASSERT_EQ(Open(kCam, kIp, 1, false), 0u);
  }
  uint32_t Scps() { return cam->ReadRegister(sim::reg::kScps0) & 0xFFFF; }
};

TEST_F(TestPacket, TheLfsrPatternIsCheckedWithAndWithoutAStreamChannel) {
  Start();
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScps0, 1500), 0);
  // The closed case must run first, since the channel opened in the second pass stays open.
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    if (open) {
      ASSERT_EQ(GEVOpenStreamChannel(kCam, 0, 0, 0), 0u);
    }
    // Without this, the second pass could match log lines left by the first.
    LogSink::Clear();
    uint32_t bytes = 0;
    EXPECT_EQ(GEVTestPacket(kCam, &bytes), 0u);
    // The packet size counts the IP, UDP and stream headers: 1500 - 20 - 8 - 8 = 1464.
    EXPECT_EQ(bytes, 1464u);
    EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - GEVTestPacket: LFSR generator supported."));
    EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - GEVTestPacket: data ok."));
  }
}

TEST_F(TestPacket, ACameraWithoutTheGeneratorSendsZeros) {
  sim::CameraConfig cfg;
  cfg.gvcpCapability &= ~sim::reg::kCapTestData;
  Start(cfg);
  uint32_t bytes = 0;
  EXPECT_EQ(GEVTestPacket(kCam, &bytes), 0u);
  EXPECT_GT(bytes, 0u);
  EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - GEVTestPacket: LFSR generator not supported."));
}

TEST_F(TestPacket, AMissingTestPacketFails) {
  Start();
  // The stream destination points elsewhere: the test packet never comes.
  ASSERT_EQ(GEVOpenStreamChannel(kCam, 0, 0, 0), 0u);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, 0x7F0000FE), 0);
  // A nonzero start value shows that the failing call itself sets the count to 0.
  uint32_t bytes = 77;
  EXPECT_EQ(GEVTestPacket(kCam, &bytes), 0xC02Cu);
  EXPECT_EQ(bytes, 0u);
}

TEST_F(TestPacket, TheSizeSearchFindsTheCamerasLargestSize) {
  sim::CameraConfig cfg;
  cfg.maxPacketSize = 1400;
  Start(cfg);
  uint16_t size = 0;
  ASSERT_EQ(GEVTestFindMaxPacketSize(kCam, &size), 0u);
  EXPECT_EQ(size, 1400);
  // The size found must also be left in the camera's register, not just returned.
  EXPECT_EQ(Scps(), 1400u);
  EXPECT_TRUE(LogSink::Has(kCam, "[INFO] - Find maximum packet size: 1400."));
}

TEST_F(TestPacket, ASearchThatFindsNothingRestoresThePacketSize) {
  Start();
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScps0, 0x40000000 | 1372), 0);
  // Test packets go nowhere: the stream destination is elsewhere.
  ASSERT_EQ(GEVOpenStreamChannel(kCam, 0, 0, 0), 0u);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, 0x7F0000FE), 0);
  uint16_t size = 9;
  EXPECT_EQ(GEVTestFindMaxPacketSize(kCam, &size), 0xC02Cu);
  EXPECT_EQ(size, 0);
  // Scps masks off the upper half, so 0x40000000 plays no part in this comparison.
  EXPECT_EQ(Scps(), 1372u);
}

TEST_F(TestPacket, SecureTransferAndResendTestSettings) {
  Start();
  // 9 is neither off nor on, so the check for 0 proves the getter wrote it.
  uint8_t on = 9;
  EXPECT_EQ(GEVSetSecureTransfer(kCam, 0, nullptr), 0u);
  EXPECT_EQ(GEVGetSecureTransfer(kCam, &on), 0u);
  EXPECT_EQ(on, 0);
  uint8_t resend = 0;
  EXPECT_EQ(GEVGetPacketResend(kCam, &resend), 0u);
  EXPECT_EQ(resend, 1);  // off still switches packet resend on
  EXPECT_EQ(GEVSetSecureTransfer(kCam, 1, nullptr), 0u);
  EXPECT_EQ(GEVGetSecureTransfer(kCam, &on), 0u);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(GEVTestPacketResend(kCam, 1, 3), 0u);
  EXPECT_EQ(GEVTestPacketResend(33, 1, 3), gev::GEV_ERR_NOT_OPEN);
  EXPECT_EQ(GEVGetSecureTransfer(6, &on), gev::GEV_ERR_NOT_OPEN);
}

}  // namespace
