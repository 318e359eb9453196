// The stand-ins with a simulated camera behind a veth link: bound to the
// adapter, they receive its GVSP stream beside the library's own stream
// socket and deliver its images, asking again for lost packets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "os/net.h"
#include "os/time.h"
#include "records.h"
#include "sim/bootstrap.h"
#include "sim/gvcp.h"
#include "sim/pattern.h"
#include "sim/camera_net.h"
#include "support.h"

namespace {

using drivers::Control;
using drivers::StandIn;

constexpr uint32_t kWidth = 64, kHeight = 40, kPayload = kWidth * kHeight * 2;
constexpr uint32_t kPacketSize = 1000;                 // SCPS0: IP datagram size
constexpr uint32_t kPacketPayload = kPacketSize - 48;  // GigE Vision 2.0: extended ids

class Stream : public ::testing::TestWithParam<StandIn> {
 protected:
  void SetUp() override {
    ASSERT_EQ(net.AddAdapter("10.10.1.1"), 0) << net.Error();
    sim::CameraConfig cfg;
    cfg.ip = os::AddressFromString("10.10.1.10");
    cfg.width = kWidth;
    cfg.height = kHeight;
    cfg.frameRate = 50;
    cam = net.AddCamera(0, cfg);
    ASSERT_NE(cam, nullptr) << net.Error();
    // The library's own stream socket, which holds the port with address reuse.
    library = os::UdpSocket();
    os::SetReuseAddress(library, true);
    ASSERT_TRUE(os::Bind(library, net.HostAddress(0), 0));
    ASSERT_TRUE(os::GetSockName(library, nullptr, &port));

    ASSERT_TRUE(drivers::Install(GetParam()));
    drv = std::make_unique<Control>(GetParam());
    h = drvtest::Open(GetParam());
    ASSERT_NE(h, 0u) << os::GetLastError();
    uint32_t status = 1;
    ASSERT_TRUE(drvtest::Bind(h, net.HostInterface(0), &status).ok);
    ASSERT_EQ(status, 0u);
  }
  void TearDown() override {
    if (h) os::CloseHandle(h);
    if (library != os::kInvalidSocket) os::CloseSocket(library);
  }
  drivers::StartRecord Record(bool resend) const {
    drivers::StartRecord r{};
    r.width = kWidth;
    r.height = kHeight;
    r.cameraIp = cam->CurrentIp();
    r.dataPort = port;
    r.controlPort = 3956;
    r.pixelFormat = sim::reg::kMono16;
    r.destinationIp = net.HostAddress(0);
    r.payloadSize = kPayload;
    r.packetPayload = kPacketPayload;
    r.packetResend = resend ? 1 : 0;
    r.maxResends = 1000;
    r.camera = 5;
    r.imageTimeoutMs = 500;
    r.requestId = 77;
    return r;
  }
  void StartDriver(bool resend) {
    drivers::StartRecord r = Record(resend);
    drvtest::Result res = drvtest::Ioctl(h, drivers::kIoctlStart, &r, sizeof r, nullptr, 0);
    ASSERT_TRUE(res.ok) << res.error;
  }
  void StartCamera() {
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, os::NetToHost32(net.HostAddress(0))), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScps0, kPacketSize), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScp0, port), 0);
    cam->StartTransmission();
  }
  // One image: by ReadFile on the generic driver's synchronous handle, by
  // the read-image code on the maker driver's overlapped one.
  drvtest::Result ReadImage(std::vector<uint8_t>* image) {
    image->assign(kPayload, 0);
    if (GetParam() == StandIn::Generic) {
      drvtest::Result r;
      r.ok = os::ReadFile(h, image->data(), kPayload, &r.bytes);
      r.error = r.ok ? 0 : os::GetLastError();
      return r;
    }
    image->at(0) = 4;  // the camera index, as the library writes it
    return drvtest::Ioctl(h, drivers::kIoctlReadImage, nullptr, 0, image->data(), kPayload);
  }
  // n images in a row, each the camera's image of its block.
  void ReadWholeImages(int n) {
    std::vector<uint8_t> image;
    for (int i = 0; i < n; ++i) {
      drvtest::Result r = ReadImage(&image);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(sim::CheckPattern(BlockOf(image), image.data(), kPayload), kPayload);
    }
  }
  // One image that fails with error.
  void ReadFailedImage(uint32_t error) {
    std::vector<uint8_t> image;
    drvtest::Result r = ReadImage(&image);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, error);
  }
  drivers::StatisticsRecord Stats() {
    drivers::StatisticsRecord s{};
    s.camera = 5;
    EXPECT_TRUE(drvtest::Ioctl(h, drivers::kIoctlStatistics, &s, 28, &s, 28).ok);
    return s;
  }
  drivers::ImageInfoRecord Info() {
    drivers::ImageInfoRecord i{};
    i.camera = 5;
    EXPECT_TRUE(drvtest::Ioctl(h, drivers::kIoctlImageInfo, &i, sizeof i, &i, sizeof i).ok);
    return i;
  }
  static uint64_t BlockOf(const std::vector<uint8_t>& image) {
    uint64_t id;
    std::memcpy(&id, image.data(), 8);
    return id;
  }

  std::unique_ptr<sim::CameraNet> owner = sim::OpenCameraNet();
  sim::CameraNet& net = *owner;
  sim::CameraControl* cam = nullptr;
  os::Socket library = os::kInvalidSocket;
  uint16_t port = 0;
  std::unique_ptr<Control> drv;
  os::Handle h = 0;
};

TEST_P(Stream, ImagesArriveInOrderWithTheirInformation) {
  auto binds = drv->Find(drivers::kIoctlBind);
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(Control::BindName(binds[0]), "\\DEVICE\\" + net.HostInterface(0));
  StartDriver(false);
  StartCamera();
  uint64_t last = 0;
  std::vector<uint8_t> image;
  for (int i = 0; i < 4; ++i) {
    drvtest::Result r = ReadImage(&image);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, kPayload);
    const uint64_t block = BlockOf(image);
    EXPECT_EQ(sim::CheckPattern(block, image.data(), kPayload), kPayload);
    EXPECT_GT(block, last);
    last = block;
    drivers::ImageInfoRecord info = Info();
    EXPECT_EQ(info.info.blockId, block);
    EXPECT_EQ(info.info.sizeX, kWidth);
    EXPECT_EQ(info.info.sizeY, kHeight);
    EXPECT_EQ(info.info.pixelFormat, sim::reg::kMono16);
    EXPECT_EQ(info.info.outstanding, 0u);
  }
  drivers::StatisticsRecord s = Stats();
  EXPECT_GE(s.imagesReceived, 4u);
  EXPECT_EQ(s.imageErrors, 0u);
  EXPECT_EQ(s.missingPackets, 0u);
  EXPECT_EQ(s.resendStateB, drivers::kResendIdle);
  // The library's socket saw none of it.
  EXPECT_EQ(os::SelectRead(library, 0), 0);
}

TEST_P(Stream, ARestartWhileImagesComeDeliversWholeImages) {
  StartDriver(false);
  StartCamera();
  ReadWholeImages(3);
  // A start of a running stream restarts it, with the blocks in work and
  // the images no reader took given up.
  for (int restart = 0; restart < 3; ++restart) {
    StartDriver(false);
    ReadWholeImages(2);
  }
  EXPECT_EQ(Stats().imageErrors, 0u);
}

TEST_P(Stream, LostPacketsComeBackOnResend) {
  StartDriver(true);
  cam->AddBlockRule({sim::BlockFault::Drop, 0, 3, 2, 3});
  StartCamera();
  ReadWholeImages(4);
  drivers::StatisticsRecord s = Stats();
  EXPECT_EQ(s.resendEnabled, 1);
  EXPECT_EQ(s.resendsDone, 6u);
  EXPECT_EQ(s.resendMaximum, 1000u);
  EXPECT_EQ(s.resendStateA, drivers::kResendRecovered);
  EXPECT_EQ(s.imageErrors, 0u);
  EXPECT_EQ(cam->Log().CountRequests(sim::gvcp::kPacketResendCmd), 3u);
}

TEST_P(Stream, PacketsThatNeverComeFailTheImage) {
  StartDriver(true);
  cam->AddBlockRule({sim::BlockFault::DropAlways, 0, 1, 2, 2});
  StartCamera();
  ReadFailedImage(drivers::kErrorCrc);
  EXPECT_EQ(Info().info.outstanding, 1u);
  drivers::StatisticsRecord s = Stats();
  EXPECT_EQ(s.resendStateA, drivers::kResendFailed);
  EXPECT_NE(s.resendStateB, drivers::kResendIdle);
  EXPECT_EQ(s.imageErrors, 1u);
  EXPECT_EQ(s.missingPackets, 1u);
  // The next image is whole again, and the failure no longer stands.
  ReadWholeImages(1);
  EXPECT_EQ(Stats().resendStateA, drivers::kResendNone);
}

// A packet cut short by the camera is asked for again and comes back whole;
// without resend its image fails.
TEST_P(Stream, TruncatedPacketsComeBackOnResend) {
  StartDriver(true);
  cam->AddBlockRule({sim::BlockFault::Truncate, 0, 3, 2, 2, 100});
  StartCamera();
  ReadWholeImages(4);
  drivers::StatisticsRecord s = Stats();
  EXPECT_EQ(s.resendsDone, 3u);
  EXPECT_EQ(s.imageErrors, 0u);
  EXPECT_EQ(cam->Log().CountRequests(sim::gvcp::kPacketResendCmd), 3u);
}

TEST_P(Stream, ATruncatedPacketWithoutResendFailsTheImage) {
  StartDriver(false);
  cam->AddBlockRule({sim::BlockFault::Truncate, 0, 1, 2, 2, 100});
  StartCamera();
  ReadFailedImage(drivers::kErrorCrc);
  EXPECT_EQ(Info().info.outstanding, 1u);
  EXPECT_EQ(Stats().imageErrors, 1u);
  ReadWholeImages(1);
}

TEST_P(Stream, WrongGeometryIsBadFormat) {
  StartDriver(false);
  cam->AddBlockRule({sim::BlockFault::WrongGeometry, 0, 1, 1, 1, 8});
  StartCamera();
  ReadFailedImage(drivers::kErrorBadExeFormat);
  EXPECT_EQ(Info().info.sizeX, kWidth + 8);
}

TEST_P(Stream, ReadsTimeOutAndStopEndsTheStream) {
  StartDriver(false);
  std::vector<uint8_t> image;
  const uint64_t t0 = os::GetTickCount64();
  drvtest::Result r = ReadImage(&image);
  const uint64_t took = os::GetTickCount64() - t0;
  EXPECT_EQ(r.error, os::kErrorSemTimeout);
  EXPECT_GE(took, 450u);
  EXPECT_LT(took, 30000u);  // ends at its time-out (bound far above it: the machine may be busy)

  // A read waiting when the stream stops ends aborted.
  if (GetParam() == StandIn::Gen2) {
    os::Overlapped ov{};
    ov.event = os::CreateEvent(true, false, nullptr);
    uint32_t bytes = 0;
    ASSERT_FALSE(os::DeviceIoControl(h, drivers::kIoctlReadImage, nullptr, 0, image.data(), kPayload, &bytes, &ov));
    ASSERT_EQ(os::GetLastError(), os::kErrorIoPending);
    drivers::StartRecord stop{};
    stop.camera = 5;
    drivers::StartRecord back{};
    r = drvtest::Ioctl(h, drivers::kIoctlStop, &stop, sizeof stop, &back, sizeof back);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, sizeof back);
    EXPECT_EQ(back.camera, 5);
    EXPECT_FALSE(os::GetOverlappedResult(h, &ov, &bytes, true));
    EXPECT_EQ(os::GetLastError(), os::kErrorOperationAborted);
    os::CloseHandle(ov.event);
  } else {
    drivers::StartRecord stop{};
    stop.camera = 5;
    ASSERT_TRUE(drvtest::Ioctl(h, drivers::kIoctlStop, &stop, sizeof stop, &stop, sizeof stop).ok);
  }
  EXPECT_EQ(ReadImage(&image).error, os::kErrorInvalidParameter);
  // Another camera's requests are refused; the statistics stay readable.
  drivers::StatisticsRecord other{};
  other.camera = 6;
  EXPECT_EQ(drvtest::Ioctl(h, drivers::kIoctlStatistics, &other, 28, &other, 28).error, os::kErrorInvalidParameter);
  EXPECT_EQ(Stats().camera, 5);
}

TEST_P(Stream, StartRefusesWhatCannotBeReceived) {
  drivers::StartRecord r = Record(false);
  r.payloadSize = 0x7FFFFFFF;
  EXPECT_EQ(drvtest::Ioctl(h, drivers::kIoctlStart, &r, sizeof r, nullptr, 0).error, os::kErrorNotEnoughMemory);
  r = Record(false);
  r.packetPayload = 0;
  EXPECT_EQ(drvtest::Ioctl(h, drivers::kIoctlStart, &r, sizeof r, nullptr, 0).error, os::kErrorInvalidParameter);
  EXPECT_EQ(drvtest::Ioctl(h, drivers::kIoctlStart, &r, 40, nullptr, 0).error, os::kErrorInvalidParameter);
}

INSTANTIATE_TEST_SUITE_P(Both, Stream, ::testing::Values(StandIn::Gen2, StandIn::Generic),
                         [](const auto& info) { return info.param == StandIn::Gen2 ? "Gen2" : "Generic"; });

}  // namespace
