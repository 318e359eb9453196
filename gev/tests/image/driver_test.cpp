// The library's side of the filter drivers against the stand-ins: open and
// bind, handles, version, every request's outcome as the library maps it,
// withdrawn requests, and images through the driver.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>

#include "drivers/standin.h"
#include "image/filter_driver.h"
#include "image/image_delivery.h"
#include "os/file.h"
#include "os/net.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "sim/camera_net.h"
#include "support/image_support.h"

namespace drivers {
inline void PrintTo(StandIn which, std::ostream* os) { *os << DeviceName(which); }
}  // namespace drivers

namespace {

using drivers::Fault;
using drivers::FaultMode;
using drivers::StandIn;
using imagetest::Lines;
using imagetest::Record;

constexpr uint32_t kPayload = 64 * 40 * 2;

gev::DriverKind KindOf(StandIn s) { return s == StandIn::Gen2 ? gev::DriverKind::Maker : gev::DriverKind::Generic; }

const std::vector<std::string>& FailureLines(StandIn s) {
  static const std::vector<std::string> gen2 = {
      "[INFO] - GEVInitFilterDriver: Can't open OLKGigE driver..",
      "[INFO] - GEVInitFilterDriver: Check if driver is installed or you don't have administrator privileges."};
  static const std::vector<std::string> generic = {
      "[INFO] - GEVInitFilterDriver: Can't open zorbGEVFilter driver..",
      "[INFO] - GEVInitFilterDriver: Check if driver is installed or you don't have administrator privileges."};
  return s == StandIn::Gen2 ? gen2 : generic;
}

class DriverBase : public ::testing::Test {
 protected:
  explicit DriverBase(StandIn which) : which_(which) { std::strcpy(rec->adapterName, "nic0"); }
  void Install() {
    ASSERT_TRUE(drivers::Install(which_));
    drv = std::make_unique<drivers::Control>(which_);
    ASSERT_TRUE(drv->Loaded());
  }
  // Opened and bound; the stand-in answers the bind with status 0 as if
  // the adapter were there.
  void InitBound() {
    Install();
    drv->AddFault({gev::driver::kIoctlBind, FaultMode::Status, 0});
    ASSERT_EQ(gev::InitFilterDriver(*rec, KindOf(which_)), 0u);
    ASSERT_EQ(rec->driverOpen, 1u);
    imagetest::ClearLines();
  }
  Record rec{kPayload};
  std::unique_ptr<drivers::Control> drv;

 private:
  StandIn which_;
};

class Driver : public DriverBase, public ::testing::WithParamInterface<StandIn> {
 protected:
  Driver() : DriverBase(GetParam()) {}
};

// The maker driver's handle is overlapped: its requests can outlive a wait.
class MakerDriver : public DriverBase {
 protected:
  MakerDriver() : DriverBase(StandIn::Gen2) {}
};

TEST_P(Driver, AbsentDriverFailsWithBothLines) {
  EXPECT_EQ(gev::InitFilterDriver(*rec, KindOf(GetParam())), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(Lines(), FailureLines(GetParam()));
  EXPECT_EQ(rec->driverOpen, 0u);
  EXPECT_EQ(rec->driverHandle, 0u);
  // Not open: the version says so and answers 0.0.
  uint8_t major = 9, minor = 9;
  imagetest::ClearLines();
  EXPECT_EQ(gev::GetFilterDriverVersion(*rec, KindOf(GetParam()), &major, &minor), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_P(Driver, RefusedBindsKeepNoHandle) {
  Install();
  // No such adapter: the driver answers a status.
  EXPECT_EQ(gev::InitFilterDriver(*rec, KindOf(GetParam())), gev::GEV_ERR_DRIVER_NOT_OPEN);
  auto binds = drv->Find(gev::driver::kIoctlBind);
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(drivers::Control::BindName(binds[0]), "\\DEVICE\\nic0");
  EXPECT_EQ(binds[0].inputSize, 2u * 12);
  // Access denied and a status refusal: the open fails and no handle stays.
  drv->AddFault({gev::driver::kIoctlBind, FaultMode::Fail, os::kErrorAccessDenied});
  imagetest::ClearLines();
  EXPECT_EQ(gev::InitFilterDriver(*rec, KindOf(GetParam())), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(Lines(), FailureLines(GetParam()));
  drv->AddFault({gev::driver::kIoctlBind, FaultMode::Status, os::kErrorAccessDenied});
  EXPECT_EQ(gev::InitFilterDriver(*rec, KindOf(GetParam())), gev::GEV_ERR_DRIVER_NOT_OPEN);
  EXPECT_EQ(rec->driverOpen, 0u);
  EXPECT_EQ(rec->driverHandle, 0u);
  EXPECT_EQ(drv->OpenFiles(), 0u);
  // Opens by the first path, as the library asks for them.
  auto opens = drv->Find(0, drivers::LogKind::Open);
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[0].access,
            GetParam() == StandIn::Gen2 ? os::kMaximumAllowed : os::kGenericRead | os::kGenericWrite);
}

TEST_P(Driver, ReplacedAndSwitchedOffHandlesAreClosed) {
  InitBound();
  drv->AddFault({gev::driver::kIoctlBind, FaultMode::Status, 0});
  ASSERT_EQ(gev::InitFilterDriver(*rec, KindOf(GetParam())), 0u);
  EXPECT_EQ(drv->OpenFiles(), 1u);  // the second init replaced the first handle
  // Secure transfer takes the driver out of use and keeps the handle; the
  // close still closes it.
  rec->driverOpen = 0;
  gev::CloseFilterDriverHandle(*rec);
  EXPECT_EQ(drv->OpenFiles(), 0u);
  EXPECT_EQ(rec->driverHandle, 0u);
}

TEST_P(Driver, VersionOfTheOpenDriver) {
  InitBound();
  uint8_t major = 0, minor = 0;
  EXPECT_EQ(gev::GetFilterDriverVersion(*rec, KindOf(GetParam()), &major, &minor), 0u);
  EXPECT_EQ(major, GetParam() == StandIn::Gen2 ? drivers::kGen2VersionMajor : drivers::kGenericVersionMajor);
  EXPECT_EQ(minor, GetParam() == StandIn::Gen2 ? drivers::kGen2VersionMinor : drivers::kGenericVersionMinor);
  drv->AddFault({gev::driver::kIoctlVersion, FaultMode::Fail, os::kErrorGenFailure});
  EXPECT_EQ(gev::GetFilterDriverVersion(*rec, KindOf(GetParam()), &major, &minor), gev::GEV_ERR_DRIVER_REQUEST);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("Can't read from"), std::string::npos);
}

// Each driver error reaches the caller as the library maps it.
TEST_P(Driver, RequestOutcomes) {
  InitBound();
  struct StartCase {
    uint32_t error;
    uint32_t status;
  } starts[] = {{os::kErrorInvalidHandle, 0xC019}, {os::kErrorNotEnoughMemory, 0xC007}, {os::kErrorGenFailure, 0xC011}};
  for (const StartCase& c : starts) {
    drv->AddFault({gev::driver::kIoctlStart, FaultMode::Fail, c.error});
    EXPECT_EQ(gev::DriverStart(*rec), c.status) << c.error;
  }
  drv->AddFault({gev::driver::kIoctlResend, FaultMode::Fail, os::kErrorGenFailure});
  EXPECT_EQ(gev::DriverSetResend(*rec, true), gev::GEV_ERR_DRIVER_REQUEST);
  drv->AddFault({gev::driver::kIoctlStop, FaultMode::Fail, os::kErrorGenFailure});
  EXPECT_EQ(gev::DriverStop(*rec, 1000).error, os::kErrorGenFailure);
  drv->AddFault({gev::driver::kIoctlStatistics, FaultMode::Fail, os::kErrorGenFailure});
  EXPECT_EQ(gev::ReadDriverStatistics(*rec, nullptr, nullptr, nullptr, nullptr), gev::GEV_ERR_DRIVER_REQUEST);
  drv->AddFault({gev::driver::kIoctlImageInfo, FaultMode::Fail, os::kErrorGenFailure});
  gev::ImageInfo info{};
  EXPECT_EQ(gev::LastImageHeader(*rec, &info), gev::GEV_ERR_DRIVER_REQUEST);

  struct ReadCase {
    uint32_t error;
    uint32_t status;
  } reads[] = {{os::kErrorSemTimeout, 0xC008},
               {os::kErrorInvalidParameter, 0xC027},
               {gev::driver::kErrorBadExeFormat, 0xC010},
               {os::kErrorGenFailure, 0xC010}};
  for (const ReadCase& c : reads) {
    drv->AddFault({drivers::kFaultAnyRead, FaultMode::Fail, c.error});
    uint32_t size = 99;
    EXPECT_EQ(gev::DeliverImage(*rec, 0, &size, &info, nullptr), c.status) << c.error;
    // A time-out delivers nothing; another failure an image with its status.
    EXPECT_EQ(size, c.status == 0xC008 ? 0u : kPayload) << c.error;
  }
  // The library's camera index went to the driver in the first byte of its memory.
  EXPECT_EQ(rec.Memory()[0], rec->cameraNumber - 1);
  auto readsSeen = drv->Find(0, drivers::LogKind::Read);
  EXPECT_EQ(readsSeen.size(), 4u);
  EXPECT_EQ(readsSeen[0].outputSize, kPayload);
  // Statistics in the short form, camera in the first byte.
  auto stats = drv->Find(gev::driver::kIoctlStatistics);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].inputSize, 28u);
  EXPECT_EQ(stats[0].input[0], rec->cameraNumber);
}

// A request that outlives its wait is cancelled, and the call returns only
// once the driver has let go of it. (On the generic driver's synchronous
// handle a request returns when the driver completes it.)
TEST_F(MakerDriver, RequestsThatOutliveTheirWaitAreWithdrawn) {
  InitBound();
  rec->scTimeoutImg = 200;
  drv->AddFault({drivers::kFaultAnyRead, FaultMode::Hold});
  const uint64_t t0 = os::GetTickCount64();
  uint32_t size = 5;
  EXPECT_EQ(gev::DeliverImage(*rec, 0, &size, nullptr, nullptr), gev::GEV_ERR_TIMEOUT);
  const uint64_t took = os::GetTickCount64() - t0;
  EXPECT_GE(took, 200u + gev::kDriverReadSlackMs - 20);
  EXPECT_LT(took, 30000u);  // ends at its time-out (bound far above it: the machine may be busy)
  EXPECT_EQ(size, 0u);
  auto reads = drv->Find(0, drivers::LogKind::Read);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].state, drivers::LogState::Cancelled);

  drv->AddFault({gev::driver::kIoctlStop, FaultMode::Hold});
  gev::DriverResult r = gev::DriverStop(*rec, 100);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(drv->Find(gev::driver::kIoctlStop)[0].state, drivers::LogState::Cancelled);
  // The handle goes on working.
  uint8_t major = 0, minor = 0;
  EXPECT_EQ(gev::GetFilterDriverVersion(*rec, gev::DriverKind::Maker, &major, &minor), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, Driver, ::testing::Values(StandIn::Gen2, StandIn::Generic),
                         [](const auto& info) { return info.param == StandIn::Gen2 ? "Gen2" : "Generic"; });

// Images of a simulated camera behind a veth link, through the driver.
class DriverStream : public ::testing::TestWithParam<StandIn> {
 protected:
  void SetUp() override {
    ASSERT_EQ(net.AddAdapter("10.10.3.1"), 0) << net.Error();
    sim::CameraConfig cfg;
    cfg.ip = os::AddressFromString("10.10.3.10");
    cfg.width = 64;
    cfg.height = 40;
    cfg.frameRate = 50;
    cam = net.AddCamera(0, cfg);
    ASSERT_NE(cam, nullptr) << net.Error();
    ASSERT_TRUE(drivers::Install(GetParam()));
    // The library's stream socket holds the data port.
    stream.reset(os::UdpSocket());
    os::SetReuseAddress(stream.get(), true);
    ASSERT_TRUE(os::Bind(stream.get(), net.HostAddress(0), 0));
    std::strcpy(rec->adapterName, net.HostInterface(0).c_str());
    rec->adapterIp = net.HostAddress(0);
    rec->cameraIp = cam->CurrentIp();
    ASSERT_TRUE(os::GetSockName(stream.get(), nullptr, &rec->dataPort));
    rec->controlPort = 40000;
    rec->width = 64;
    rec->height = 40;
    rec->pixelFormat = sim::reg::kMono16;
    rec->packetPayload = 1000 - 48;
    rec->requestId = 1;
    rec->perfFrequency = os::QueryPerformanceFrequency();
    rec->lastImageCounter = os::QueryPerformanceCounter();
  }
  void StartCamera() {
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScda0, os::NetToHost32(net.HostAddress(0))), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScps0, 1000), 0);
    ASSERT_EQ(cam->WriteRegister(sim::reg::kScp0, rec->dataPort), 0);
    cam->StartTransmission();
  }
  std::unique_ptr<sim::CameraNet> owner = sim::OpenCameraNet();
  sim::CameraNet& net = *owner;
  sim::CameraControl* cam = nullptr;
  os::UniqueSocket stream;
  Record rec{kPayload, 5};
};

TEST_P(DriverStream, ImagesArriveThroughTheDriver) {
  ASSERT_EQ(gev::InitFilterDriver(*rec, KindOf(GetParam())), 0u);
  ASSERT_EQ(gev::DriverStart(*rec), 0u);
  StartCamera();
  uint64_t last = 0;
  for (int i = 0; i < 3; ++i) {
    gev::ImageInfo info{};
    uint32_t size = 0;
    ASSERT_EQ(gev::DeliverImage(*rec, 0, &size, &info, nullptr), 0u);
    EXPECT_EQ(size, kPayload);
    EXPECT_GT(info.blockId, last);
    last = info.blockId;
    EXPECT_EQ(info.sizeX, 64u);
    EXPECT_EQ(sim::CheckPattern(info.blockId, rec.Memory(), kPayload), kPayload);
  }
  gev::ImageInfo header{};
  EXPECT_EQ(gev::LastImageHeader(*rec, &header), 0u);
  EXPECT_EQ(header.blockId, last);
  EXPECT_GT(gev::FrameRate(*rec), 0.0);
  uint32_t images = 0, errors = 9, resends = 9;
  uint16_t channel = 9;
  EXPECT_EQ(gev::ReadDriverStatistics(*rec, &images, &errors, &resends, &channel), 0u);
  EXPECT_GE(images, 3u);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(channel, 0);
  EXPECT_TRUE(imagetest::Logged("[INFO] - Packet Resend disabled!"));
  EXPECT_TRUE(gev::DriverStop(*rec, 1000).Ok());
  // Stopped: the driver refuses the read as malformed.
  EXPECT_EQ(gev::DeliverImage(*rec, 0, nullptr, nullptr, nullptr), gev::GEV_ERR_GEOMETRY);
}

INSTANTIATE_TEST_SUITE_P(Both, DriverStream, ::testing::Values(StandIn::Gen2, StandIn::Generic),
                         [](const auto& info) { return info.param == StandIn::Gen2 ? "Gen2" : "Generic"; });

}  // namespace
