// Timeouts, transfer parameters, image parameters and the image transfer
// mode of an open camera.
#include "api_fixture.h"

namespace gige2test {
namespace {

using namespace gige2;

// Runs the exported setters and getters for timeouts, transfer parameters, image parameters and
// transfer mode against fakes. A test opens one simulated camera as number 0, calls an export,
// then reads the outcome from the session, from Sessions() or from Tessel(). The device version
// and manufacturer information given to OpenCamera select the path taken. Fake results and
// recorded lists persist between calls within a test, so steps clear or reset them where a fresh
// count matters.
class SettingsTest : public ApiTest {
 protected:
  // Opens a camera of the given kind and manufacturer information.
  CameraHandle OpenCamera(const char* deviceVersion = kDeviceVersionUsb3, const char* info = "") {
    FakeCamera c = StandardCamera(1);
    c.deviceVersion = deviceVersion;
    c.info = info;
    c.adapterMac = 0x0000A1B2C3D4E5F6ull;
    Discover({c});
    return Open(0);
  }
  // Needs the handle of an open camera, since the lookup result is dereferenced as it is. The
  // reference stays tied to session_, which the next call replaces.
  Session& SessionOf(CameraHandle h) {
    uint32_t error = 0;
    session_ = LookupSession("test", h, false, &error);
    return *session_;
  }
  SessionRef session_;
};

// A field is taken only when the size covers it whole: 11 bytes reach the command and image
// timeouts, but not the last byte of the transfer timeout.
TEST_F(SettingsTest, TimeoutsAsFarAsTheRecordSizeCovers) {
  CameraHandle h = OpenCamera();
  Session& s = SessionOf(h);
  const TimeoutRecord record{5000, 3000, 700};
  struct Case {
    uint32_t size;
    uint32_t command, image, transfer;
  };
  for (Case c : {Case{3, 200, 1000, 200}, Case{4, 5000, 1000, 200}, Case{11, 5000, 3000, 200},
                 Case{12, 5000, 3000, 700}}) {
    // Back to values that differ from the record, because an unchanged command timeout would send
    // nothing and the later cases would see an empty list.
    s.commandTimeoutMs = 200;
    s.imageTimeoutMs = 1000;
    s.transferTimeoutMs = 200;
    Sessions().commandTimeoutsSent.clear();
    ASSERT_EQ(Set_Timeouts(h, &record, c.size), 0u) << c.size;
    EXPECT_EQ(s.commandTimeoutMs.load(), c.command) << c.size;
    EXPECT_EQ(s.imageTimeoutMs.load(), c.image) << c.size;
    EXPECT_EQ(s.transferTimeoutMs.load(), c.transfer) << c.size;
    // The camera hears of a changed command timeout.
    EXPECT_EQ(Sessions().commandTimeoutsSent, c.size >= 4 ? std::vector<uint32_t>{5000} : std::vector<uint32_t>{});
  }
  EXPECT_EQ(Sessions().channelTimeout, 5000u);
  EXPECT_EQ(Sessions().streamImageTimeout, 3000u);
  // Unchanged: nothing sent; a refused telegram is no failure of the call.
  Sessions().commandTimeoutsSent.clear();
  // The last case left the command timeout at 5000, which this record repeats.
  ASSERT_EQ(Set_Timeouts(h, &record, 4), 0u);
  EXPECT_TRUE(Sessions().commandTimeoutsSent.empty());
  Sessions().sendCommandTimeoutResult = kErrTimeout;
  const uint32_t shortRecord = 400;  // a caller's 4-byte record
  // Size 4 keeps the call within the single word behind the cast pointer. The new value is stored
  // although the telegram is refused.
  EXPECT_EQ(Set_Timeouts(h, reinterpret_cast<const TimeoutRecord*>(&shortRecord), 4), 0u);
  EXPECT_EQ(s.commandTimeoutMs.load(), 400u);
  EXPECT_TRUE(Tessel().heartbeatsSet.empty());
  EXPECT_EQ(Set_Timeouts(h, nullptr, 4), kErrBadArgument);
}

// With "olk.raven CS" as manufacturer information, the command timeout reaches the camera through
// its heartbeat and the channel parameters.
TEST_F(SettingsTest, RavenHeartbeatFollowsTheCommandTimeout) {
  CameraHandle h = OpenCamera(kDeviceVersionUsb3, "olk.raven CS");
  Session& s = SessionOf(h);
  struct Case {
    uint32_t command;
    uint32_t heartbeatRead;
    uint32_t expected;  // 0: nothing set
  };
  // 2000 ms: 9000 whatever the camera had; 5000 against 9000: 3 x 5000;
  // 30000: the maximum; 6000 against 60000: enough already.
  for (Case c : {Case{2000, 10000, 9000}, Case{5000, 9000, 15000}, Case{30000, 9000, 63000},
                 Case{6000, 60000, 60000}}) {
    // Differs from all four expected values, so no case is skipped as already set.
    s.heartbeat = 10000;
    Tessel().heartbeatRead = c.heartbeatRead;
    Tessel().heartbeatsSet.clear();
    Tessel().channelParameters.clear();
    // The two zeros lie outside the 4 bytes passed, so the session keeps its 200 and 1000 ms,
    // which the channel parameters below must show.
    const TimeoutRecord record{c.command, 0, 0};
    ASSERT_EQ(Set_Timeouts(h, &record, 4), 0u) << c.command;
    ASSERT_EQ(Tessel().heartbeatsSet, std::vector<uint32_t>{c.expected}) << c.command;
    ASSERT_EQ(Tessel().channelParameters.size(), 1u);
    const gev::ChannelParameters& p = Tessel().channelParameters[0];
    // The channel gets a third of the heartbeat: for 30000 ms, 3 x 30000 is capped at 63000,
    // giving 21000, the same value that limits ccTimeout.
    EXPECT_EQ(p.ccHeartbeat, c.expected / 3);
    EXPECT_EQ(p.ccTimeout, std::min<uint32_t>(c.command, 21000));
    EXPECT_EQ(p.ccRetry, 3);
    EXPECT_EQ(p.scTimeoutTrans, 200u);
    EXPECT_EQ(p.scPckResend, 1000);
    EXPECT_EQ(p.scTimeoutImg, 1000u);
    EXPECT_EQ(s.heartbeat.load(), c.expected);
  }
  // The raven gets no command-timeout telegram.
  EXPECT_TRUE(Sessions().commandTimeoutsSent.empty());
  // The same heartbeat again: nothing to set.
  Tessel().heartbeatsSet.clear();
  const TimeoutRecord same{6000, 0, 0};
  EXPECT_EQ(Set_Timeouts(h, &same, 4), 0u);
  EXPECT_TRUE(Tessel().heartbeatsSet.empty());
  // A refused change fails the call and is tried again by the next one.
  s.heartbeat = 10000;
  Tessel().setHeartbeatResult = 0x8003;
  const TimeoutRecord two{2000, 0, 0};
  EXPECT_EQ(Set_Timeouts(h, &two, 4), kErrDeviceNotAvailable);
  Tessel().setHeartbeatResult = 0;
  EXPECT_EQ(Set_Timeouts(h, &two, 4), 0u);
  // Two entries, as the fake records the refused attempt too. The session must keep its old
  // heartbeat after a refusal, or the second call would find 9000 in place and send nothing.
  EXPECT_EQ(Tessel().heartbeatsSet, (std::vector<uint32_t>{9000, 9000}));
  Tessel().getHeartbeatResult = 0xC008;
  // The heartbeat is already 9000 here, yet the failed read still fails the call.
  EXPECT_EQ(Set_Timeouts(h, &two, 4), kErrDeviceNotAvailable);
}

TEST_F(SettingsTest, TransferParametersBySize) {
  CameraHandle h = OpenCamera();
  // The address and adapter MAC are left 0 in the stream, so the values expected below must come
  // from the camera's own entry.
  Sessions().stream = {2500, 20, 0x11, 0x01080001, 0, 8000, 0};
  Sessions().missingPackets = 42;
  TransferParametersGigEExt ext;
  std::memset(&ext, 0xEE, sizeof ext);
  // 36 bytes select the extended record: the 32-byte base followed by the missing-packet count.
  ASSERT_EQ(Get_Transfer_Parameters(h, &ext.base, 36), 0u);
  EXPECT_EQ(ext.base.packetDelay, 2500u);
  EXPECT_EQ(ext.base.resendPercent, 20u);
  EXPECT_EQ(ext.base.flags, 0x11u);
  EXPECT_EQ(ext.base.pixelFormat, 0x01080001u);
  EXPECT_EQ(ext.base.cameraAddress, Ip("192.168.1.20"));
  EXPECT_EQ(ext.base.packetSize, 8000u);
  EXPECT_EQ(ext.base.adapterMac, 0x0000A1B2C3D4E5F6ull);
  EXPECT_EQ(ext.missingPackets, 42u);

  // Any other size copies that much of the 32-byte record.
  for (uint32_t size : {8u, 32u, 40u}) {
    uint8_t buffer[48];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(Get_Transfer_Parameters(h, reinterpret_cast<TransferParametersGigE*>(buffer), size), 0u);
    // Size 40 still yields 32 bytes without the packet count, and the 0xEE fill shows that nothing
    // is written beyond them.
    const size_t copied = std::min<size_t>(size, 32);
    EXPECT_EQ(std::memcmp(buffer, &ext.base, copied), 0) << size;
    for (size_t i = copied; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xEE) << size << " " << i;
  }
  EXPECT_EQ(Get_Transfer_Parameters(h, nullptr, 32), kErrBadArgument);
}

// The USB3 kind goes through transferParameterSets, the USB2 kind through updates. In both, flags
// 0x10 switches sync on and flags 1 switches it off.
TEST_F(SettingsTest, SetTransferParametersByCameraKind) {
  const TransferParametersGigE record{3000, 25, 0x10, kDefaultPixelFormat, 0, 1200, 0};
  {
    CameraHandle h = OpenCamera(kDeviceVersionUsb3);
    // Only the 32-byte record is taken; other sizes change nothing.
    EXPECT_EQ(Set_Transfer_Parameters(h, &record, 36), 0u);
    EXPECT_EQ(Sessions().transferParameterSets + Sessions().updates, 0);
    EXPECT_TRUE(Sessions().syncSwitches.empty());
    EXPECT_EQ(Set_Transfer_Parameters(h, &record, 32), 0u);
    EXPECT_EQ(Sessions().transferParameterSets, 1);
    EXPECT_EQ(Sessions().stream.packetSize, 1200u);
    EXPECT_EQ(Sessions().syncSwitches, std::vector<bool>{true});
    // A refused stream change is reported, and the switch still applied.
    Sessions().streamResult = kErrStreamRefused;
    Sessions().syncResult = 0;
    EXPECT_EQ(Set_Transfer_Parameters(h, &record, 32), kErrStreamRefused);
    EXPECT_EQ(Sessions().syncSwitches.size(), 2u);
    Sessions().streamResult = 0;
    Sessions().syncResult = 0xA000001A;
    // With the stream change accepted, the error of the switch becomes the result of the call.
    EXPECT_EQ(Set_Transfer_Parameters(h, &record, 32), 0xA000001Au);
    // Number 0 has to be free before the next camera, because opening a number already open hands
    // back the existing handle.
    ASSERT_EQ(Close_Cam(&h), 0u);
  }
  ResetFakeSessions();
  CameraHandle h = OpenCamera(kDeviceVersionUsb2);
  TransferParametersGigE off = record;
  off.flags = 1;
  EXPECT_EQ(Set_Transfer_Parameters(h, &off, 32), 0u);
  EXPECT_EQ(Sessions().updates, 1);
  EXPECT_EQ(Sessions().transferParameterSets, 0);
  EXPECT_EQ(Sessions().stream.packetDelay, 3000u);
  EXPECT_EQ(Sessions().syncSwitches, std::vector<bool>{false});
}

TEST_F(SettingsTest, ImageParametersAndTransferModeSizes) {
  CameraHandle h = OpenCamera(kDeviceVersionUsb2);
  const ImageParameters image{0x12345678, 0x00010200, {0, 0}};
  EXPECT_EQ(Set_Image_Parameters(h, &image, 15), kErrWrongSize);
  ASSERT_EQ(Set_Image_Parameters(h, &image, 16), 0u);
  // Only the low 16 bits of each word count: 0x12345678 gives 0x5678, and 0x00010200 gives 0x0200.
  EXPECT_EQ(Sessions().imageWidth, 0x5678);
  EXPECT_EQ(Sessions().imageHeight, 0x0200);
  EXPECT_EQ(Sessions().imageSettingsReads, 1);
  Sessions().imageSettingsResult = kErrWrongAnswer;
  // A failure while reading the settings back is reported as a wrong size, not as the session's
  // own error.
  EXPECT_EQ(Set_Image_Parameters(h, &image, 16), kErrWrongSize);

  ImageTransferMode mode;
  std::memset(&mode, 0x55, sizeof mode);
  EXPECT_EQ(Set_Image_Transfer_Mode(h, &mode, 47), kErrWrongSize);
  EXPECT_EQ(Get_Image_Transfer_Mode(h, &mode, 47), kErrWrongSize);
  EXPECT_EQ(Set_Image_Transfer_Mode(nullptr, &mode, 48), kErrDeviceNotAvailable);
  EXPECT_EQ(Get_Image_Transfer_Mode(nullptr, &mode, 48), kErrDeviceNotAvailable);

  // The camera's answer: mode and sizes from offset 4, the line word count
  // at 14 stays out, the parameter words from 16.
  uint8_t* block = Sessions().transferModeBlock;
  // Each byte holds its own offset, so a copied byte tells where it came from: out[11] is 13 and
  // out[12] is 16, skipping 14 and 15.
  for (int i = 0; i < 32; ++i) block[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(Get_Image_Transfer_Mode(h, &mode, 48), 0u);
  const auto* out = reinterpret_cast<const uint8_t*>(&mode);
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(out[1], 0x55);
  for (int i = 2; i < 12; ++i) EXPECT_EQ(out[i], i + 2) << i;
  for (int i = 12; i < 28; ++i) EXPECT_EQ(out[i], i + 4) << i;
  for (int i = 28; i < 48; ++i) EXPECT_EQ(out[i], 0x55) << i;
  Sessions().transferModeResult = 0xA0322005;
  // Unlike the image settings error above, this one reaches the caller unchanged.
  EXPECT_EQ(Get_Image_Transfer_Mode(h, &mode, 48), 0xA0322005u);
}

}  // namespace
}  // namespace gige2test
