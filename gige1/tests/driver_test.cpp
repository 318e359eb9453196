// The filter-driver interface against the Gen1 stand-in: the registration
// with its checks and handshake, the per-camera requests, the maximum-speed
// percentage, the number of opens and the driver's trace.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bandwidth.h"
#include "camera_fixture.h"
#include "common/param_file.h"
#include "driver_interface.h"
#include "drivers/standin.h"
#include "image_settings.h"
#include "os/gen1_driver_records.h"
#include "os/time.h"
#include "sim/telegram.h"
#include "telegram_wrappers.h"
#include "transfer_settings.h"
#include "nic_table.h"
#include "os/ui.h"

namespace {

namespace rec = os::gen1_driver;
using drivers::FaultMode;
using gige1::DRIVER_InitDevice;
using gige1::Entry;
using gige1::State;

// 640 x 480 pixels of 2 bytes are 614400 bytes, which is also the image size the driver must
// report for a served image.
constexpr uint32_t kImageSize = 640 * 480 * 2;
constexpr uint32_t kEventWaitMs = 10000;

class Gen1Driver : public gige1test::OpenedGen1Camera {
 protected:
  void SetUp() override {
    OpenedGen1Camera::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be looked
    // for here before its camera and record are used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen1));
    drv = std::make_unique<drivers::Control>(drivers::StandIn::Gen1);
    ASSERT_EQ(gige1::DRIVER_OpenKernelDriver(&State().driver), 0u);
    ASSERT_NE(State().driver, gige1::kInvalidDriverHandle);
    gige1::DrvEntry& e = Entry(0);
    e.dwFramesCount = 2;
    e.dwMaxImgSize = kImageSize;
    e.dwImageTimeout = 2000;
    e.MaxSpeedPercent = 20;
  }
  void TearDown() override {
    // The driver is closed while the camera fixture still stands, the reverse of the order in
    // SetUp.
    gige1::DRIVER_CloseKernelDriver(State().driver);
    State().driver = 0;
    OpenedGen1Camera::TearDown();
  }
  // Registers camera 0 as the open does, marking the record on success.
  uint32_t Register() {
    const uint32_t r = DRIVER_InitDevice(&Entry(0), 0);
    // The test sets the mark itself. Without it the per-camera requests are refused, as
    // AnUnregisteredCameraReachesNoDriver shows.
    if (r == 0) record_->bDrvInit = 1;
    return r;
  }
  os::Handle Event(gige1::DriverEvent e) const { return static_cast<os::Handle>(record_->driverEvents[e]); }
  // With the default wait of 0 this only polls; pass a time when the event is still to come from
  // the stream.
  bool Signalled(gige1::DriverEvent e, uint32_t waitMs = 0) const {
    return os::WaitForSingleObject(Event(e), waitMs) == os::kWaitObject0;
  }
  // The camera streams to the library's stream port on its adapter.
  void PointCameraAtTheDriver() {
    // The driver learns the port before the camera is pointed at it. The address is put in network
    // byte order here, while packet size and port are passed as plain numbers.
    ASSERT_EQ(gige1::DRIVER_SetUserStreamPort(gige1::kUserStreamPort, State().driver), 0u);
    ASSERT_EQ(cam_->WriteRegister(sim::reg::kScda0, os::NetToHost32(net_.HostAddress(0))), 0);
    ASSERT_EQ(cam_->WriteRegister(sim::reg::kScps0, 1500), 0);
    ASSERT_EQ(cam_->WriteRegister(sim::reg::kScp0, gige1::kUserStreamPort), 0);
  }
  // One image request; returns once the camera ended the transfer, so that
  // it takes the next one.
  void RequestImage() {
    // Counted before the request goes out, so that even a transfer that ends at once shows up as a
    // new window.
    const size_t before = cam_->TransferWindows().size();
    ASSERT_EQ(gige1::MESSAGE_OLK_ImageRequest(handle_, nullptr), 0u);
    const uint64_t end = os::GetTickCount64() + kEventWaitMs;
    for (;;) {
      const auto w = cam_->TransferWindows();
      // A new window alone is not enough: its end time stays 0 while the transfer runs.
      if (w.size() > before && w.back().endUs != 0) return;
      ASSERT_LT(os::GetTickCount64(), end) << "the transfer did not end";
      os::Sleep(5);
    }
  }
  // The inputs of the requests of one code that reached the driver.
  std::vector<drivers::LogEntry> Sent(uint32_t code) const { return drv->Find(code); }

  std::unique_ptr<drivers::Control> drv;
};

// Walks one camera through its whole life at the driver: registration, a complete image, its
// removal, an image with lost packets and the exit. The steps build on each other, hence the
// ASSERTs between them.
TEST_F(Gen1Driver, RegistersAndServesAnImage) {
  ASSERT_EQ(Register(), 0u);
  for (const char* name : {"hdlDrvImgComplete", "hdlDrvImgNew", "hdlDrvImgFailedDrv", "hdlDrvImgLost", "hdlDrvImgMaxSpeed"})
    EXPECT_EQ(log_->Count(std::string("DRIVER_InitDevice: ") + name + " succeeded."), 1u) << name;
  EXPECT_EQ(log_->Count("DRIVER_InitDevice: DeviceIOControl succeeded 10.10.1.10."), 1u);
  for (gige1::DriverEvent e : {gige1::kImgComplete, gige1::kImgNew, gige1::kImgFailedDrv, gige1::kImgLost})
    EXPECT_FALSE(Signalled(e)) << e;  // tested and reset
  // The registration as sent: the camera MAC first octet first, the slots of the record.
  const auto init = Sent(rec::kIoctlInitDevice);
  ASSERT_EQ(init.size(), 1u);
  rec::RegistrationRecord r;
  std::memcpy(&r, init[0].input, sizeof r);
  // The address from the log line as one number, first octet highest: 0A.0A.01.0A is 10.10.1.10.
  EXPECT_EQ(r.cameraIp, 0x0A0A010Au);
  // Half of the dwImageTimeout of 2000 set in SetUp.
  EXPECT_EQ(r.halfImageTimeoutMs, 1000u);
  const uint8_t mac[6] = {0x00, 0x0B, 0x4F, 0x00, 0x00, 0x10};
  EXPECT_EQ(std::memcmp(r.cameraMac, mac, 6), 0);
  // The slot holds the address of the record's event field, not the handle stored in it.
  EXPECT_EQ(r.eventSlots[rec::kSlotLost], reinterpret_cast<uintptr_t>(&record_->driverEvents[gige1::kImgLost]));
  // dwFramesCount is 2, so two frames must exist after registration.
  ASSERT_NE(Entry(0).frames[0], 0u);
  ASSERT_NE(Entry(0).frames[1], 0u);

  PointCameraAtTheDriver();
  RequestImage();
  // The image info is read only after the complete event, so that the record describes a finished
  // image.
  ASSERT_TRUE(Signalled(gige1::kImgComplete, kEventWaitMs));
  rec::ImageInfoRecord& info = Entry(0).DriverImageInfo;
  ASSERT_EQ(gige1::DRIVER_GetImageInfo(&Entry(0), &info, 0), 0u);
  EXPECT_EQ(info.blockId, 1u);
  EXPECT_EQ(info.imageSize, kImageSize);
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 480u);
  EXPECT_EQ(log_->Count("THREAD_WaitForImage: Got image info; block ID: 1; info ID 1; Size 640x480"), 1u);
  uint16_t block = 0;
  EXPECT_EQ(gige1::DRIVER_GetCurBlockID(&Entry(0), &block, 0), 0u);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(gige1::DRIVER_PopImage(&Entry(0), 0, info.infoId), 0u);
  // The first pop used up this info ID, so the same ID is refused the second time.
  EXPECT_EQ(gige1::DRIVER_PopImage(&Entry(0), 0, info.infoId), gige2::kErrDeviceNotAvailable);

  // Lost packets: the summary and the map of the missing range.
  for (uint32_t id : {11u, 12u, 20u}) drv->AddFault({drivers::kFaultGen1DropPacket, FaultMode::Fail, id});
  RequestImage();
  ASSERT_TRUE(Signalled(gige1::kImgLost, kEventWaitMs));
  rec::LostSummary s{};
  ASSERT_EQ(gige1::DRIVER_GetLostPacketIds(&Entry(0), 0, &s), 0u);
  EXPECT_EQ(s.firstId, 11u);
  EXPECT_EQ(s.lastId, 20u);
  EXPECT_EQ(s.missing, 3u);
  // The range includes both ends: 20 - 11 + 1 = 10 entries, one byte per packet.
  std::vector<uint8_t> map(s.lastId - s.firstId + 1);
  ASSERT_EQ(gige1::DRIVER_GetLostPacketBuffer(&Entry(0), 0, map.data(), static_cast<uint32_t>(map.size())), 0u);
  // A 0 marks a missing packet and a 1 a received one. Index 0 is packet 11, so 11 and 12 are
  // missing, 13 to 19 arrived and 20 is missing, which agrees with the count of 3.
  EXPECT_EQ(map, (std::vector<uint8_t>{0, 0, 1, 1, 1, 1, 1, 1, 1, 0}));

  ASSERT_EQ(gige1::DRIVER_ExitDevice(&Entry(0)), 0u);
  EXPECT_EQ(log_->Count("DRIVER_ExitDevice: Device closed 10.10.1.10."), 1u);
  EXPECT_EQ(log_->Count("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"), 4u);
}

// ------------------------------------------------------------ refusals

struct RegisterCase {
  const char* name;
  uint32_t frames;
  uint32_t size;
  uint32_t faultCode;  // 0: none
  FaultMode faultMode;
  // Its meaning depends on the fault: an error code for a failing request, the returned size for
  // FaultMode::Size, or the event slot that stays silent.
  uint32_t faultValue;
  bool registers;
  // Kept apart from registers because a request may reach the driver and still fail, through a
  // short answer, an error or a silent event. Cases refused by the library's own checks send
  // nothing.
  bool reachesDriver;
  const char* line;  // expected once, or null
};
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class Gen1Registration : public Gen1Driver, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(Gen1Registration, ChecksBeforeAndAfterTheRequest) {
  const RegisterCase& c = GetParam();
  Entry(0).dwFramesCount = c.frames;
  Entry(0).dwMaxImgSize = c.size;
  if (c.faultCode) drv->AddFault({c.faultCode, c.faultMode, c.faultValue});
  EXPECT_EQ(Register(), c.registers ? 0u : gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(Sent(rec::kIoctlInitDevice).size(), c.reachesDriver ? 1u : 0u);
  if (c.line) {
    EXPECT_EQ(log_->Count(c.line), 1u) << c.line;
  }
}

// The pairs sit on both sides of each limit: 3 frames pass and 4 do not, 66999999 bytes pass and
// 67000000 do not. Zero frames count as invalid parameters, while a zero size has its own line.
// The number after "DeviceIOControl failed" is the returned size for ShortAnswer (16) but the
// error code for RequestFails (31).
const RegisterCase kRegisterCases[] = {
    {"ThreeFrames", 3, kImageSize, 0, FaultMode::Fail, 0, true, true, "DRIVER_InitDevice: framesCount set to 3"},
    {"FourFrames", 4, kImageSize, 0, FaultMode::Fail, 0, false, false, "DRIVER_InitDevice: framesCount failed 4"},
    {"LargestFrame", 1, 66999999, 0, FaultMode::Fail, 0, true, true, "DRIVER_InitDevice: MaxImgSize set to 66999999"},
    {"FrameTooLarge", 1, 67000000, 0, FaultMode::Fail, 0, false, false, "DRIVER_InitDevice: MaxImgSize failed 67000000"},
    {"EmptyFrame", 1, 0, 0, FaultMode::Fail, 0, false, false, "DRIVER_InitDevice: MaxImgSize failed 0"},
    {"NoFrames", 0, kImageSize, 0, FaultMode::Fail, 0, false, false, "DRIVER_InitDevice: invalid parameters"},
    {"ShortAnswer", 2, kImageSize, rec::kIoctlInitDevice, FaultMode::Size, 16, false, true,
     "DRIVER_InitDevice: DeviceIOControl failed: 16"},
    {"RequestFails", 2, kImageSize, rec::kIoctlInitDevice, FaultMode::Fail, 31, false, true,
     "DRIVER_InitDevice: DeviceIOControl failed: 31"},
    {"LostEventNotRaised", 2, kImageSize, drivers::kFaultGen1SilentEvent, FaultMode::Fail, rec::kSlotLost, false, true,
     "DRIVER_InitDevice: hdlDrvImgLost failed."},
};
INSTANTIATE_TEST_SUITE_P(Cases, Gen1Registration, ::testing::ValuesIn(kRegisterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The events are tested in a fixed order, with the lost event fourth. The three before it must
// pass and be left unsignalled, and the one after it must not be reached.
TEST_F(Gen1Driver, AMissingEventFailsAfterTheEarlierOnesWereTestedAndReset) {
  drv->AddFault({drivers::kFaultGen1SilentEvent, FaultMode::Fail, rec::kSlotLost});
  ASSERT_EQ(Register(), gige2::kErrDeviceNotAvailable);
  for (const char* name : {"hdlDrvImgComplete", "hdlDrvImgNew", "hdlDrvImgFailedDrv"})
    EXPECT_EQ(log_->Count(std::string("DRIVER_InitDevice: ") + name + " succeeded."), 1u) << name;
  for (gige1::DriverEvent e : {gige1::kImgComplete, gige1::kImgNew, gige1::kImgFailedDrv}) EXPECT_FALSE(Signalled(e)) << e;
  EXPECT_EQ(log_->Count("DRIVER_InitDevice: hdlDrvImgMaxSpeed succeeded."), 0u);
}

TEST_F(Gen1Driver, AnUnregisteredCameraReachesNoDriver) {
  ASSERT_EQ(Register(), 0u);
  // Only the library's mark is cleared; no exit request is made. The refusals below therefore come
  // from the library.
  record_->bDrvInit = 0;
  // Drops the registration request from the log, so that an entry found below could only come from
  // the refused calls.
  drv->ClearLog();
  gige1::DrvEntry* e = &Entry(0);
  uint16_t block;
  rec::ImageInfoRecord info;
  rec::LostSummary summary;
  uint8_t map[4];
  EXPECT_EQ(gige1::DRIVER_GetCurBlockID(e, &block, 0), gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(gige1::DRIVER_GetImageInfo(e, &info, 0), gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(gige1::DRIVER_PopImage(e, 0, 1), gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(gige1::DRIVER_GetLostPacketIds(e, 0, &summary), gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(gige1::DRIVER_GetLostPacketBuffer(e, 0, map, sizeof map), gige2::kErrDeviceNotAvailable);
  EXPECT_TRUE(drv->Find(0).empty());
  EXPECT_EQ(log_->Count("DRIVER_GetImageInfo: no valid driver entry"), 1u);
  // A null entry gives the same error code as an unregistered one, but a different log line.
  EXPECT_EQ(gige1::DRIVER_GetImageInfo(nullptr, &info, 0), gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(log_->Count("DRIVER_GetImageInfo: invalid driver entry"), 1u);
}

TEST_F(Gen1Driver, MaxSpeedPercentage) {
  ASSERT_EQ(Register(), 0u);
  const uint32_t ip = Entry(0).dwIP;
  struct Case {
    uint32_t flags, resendPercent, percent;
    uint32_t result, sent;  // sent 0: nothing reaches the driver
  };
  // The accepted range is 10 to 90, both ends included. With bit 4 of the flags set, resendPercent
  // replaces the argument before the check: 5 would be refused, yet 30 is sent, and 50 would pass,
  // yet the 95 is refused.
  const Case cases[] = {
      {0, 30, 10, 0, 10}, {0, 30, 90, 0, 90}, {0, 30, 9, gige1::kErrInvalidArgument, 0},
      {0, 30, 91, gige1::kErrInvalidArgument, 0},
      {0x10, 30, 5, 0, 30},                                 // all to maximum: the resend percentage
      {0x11, 95, 50, gige1::kErrInvalidArgument, 0},        // ... checked as well
  };
  for (const Case& c : cases) {
    // Only the driver's log is cleared for each case. The library's log runs on, so the count of
    // "Set to 30" after the loop covers all cases and comes from the one that sends 30.
    drv->ClearLog();
    Entry(0).transfer.flags = c.flags;
    Entry(0).transfer.resendPercent = c.resendPercent;
    EXPECT_EQ(gige1::DRIVER_SetMaxSpeedPercent(c.percent, ip, State().driver, 0), c.result) << c.percent;
    const auto sent = Sent(rec::kIoctlSetMaxSpeed);
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.percent;
    if (c.sent) {
      rec::MaxSpeedRecord m;
      std::memcpy(&m, sent[0].input, sizeof m);
      EXPECT_EQ(m.cameraIp, ip);
      EXPECT_EQ(m.percent, c.sent);
    }
  }
  EXPECT_EQ(log_->Count("DRIVER_SetMaxSpeedPercent: !!!!!!!!!!!!!!!!!!!!!! Set to 30 !!!!!!!!!!!!!!!!!!!!!!"), 1u);
  // 50 is a valid percentage, so the refusal here is due to the handle.
  EXPECT_EQ(gige1::DRIVER_SetMaxSpeedPercent(50, ip, gige1::kInvalidDriverHandle, 0), gige1::kErrInvalidArgument);
}

TEST_F(Gen1Driver, NumberOfOpens) {
  uint32_t count = 0;
  ASSERT_EQ(gige1::DRIVER_GetNumOpens(&State().driver, &count), 0u);
  EXPECT_EQ(count, 1u);
  // An answer of 2 bytes is too short for the count; it gives the wrong-size error instead of a
  // number read from a partial answer.
  drv->AddFault({rec::kIoctlGetNumOpens, FaultMode::Size, 2});
  EXPECT_EQ(gige1::DRIVER_GetNumOpens(&State().driver, &count), gige2::kErrWrongSize);
  EXPECT_EQ(log_->Count("DRIVER_GetNumOpens: Wrong return size 2."), 1u);
  EXPECT_EQ(gige1::DRIVER_GetNumOpens(nullptr, &count), gige2::kErrDeviceNotAvailable);
}

// ------------------------------------------------------------ maximum speed

struct SpeedCase {
  const char* name;
  uint16_t width, height;
  uint32_t packetDelay;
  uint32_t flags;
  uint32_t openedCameras;  // over all processes
  uint8_t maxSpeed;        // decided
  // May differ from the value sent. In the All2Max case the entry ends at 25, but the driver gets
  // the resend percentage of 30.
  uint32_t percent;        // MaxSpeedPercent after the calculation
  uint32_t sent;           // the percentage the driver got
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class Gen1Speed : public Gen1Driver, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Gen1Speed, DecidedFromImageRateAndBandwidthMode) {
  const SpeedCase& c = GetParam();
  ASSERT_EQ(Register(), 0u);
  gige1::DrvEntry& e = Entry(0);
  e.WCurSizeX = c.width;
  e.WCurSizeY = c.height;
  e.byRateValue = 22;
  e.transfer.pixelFormat = gige1::kLibraryPixelType;
  e.transfer.packetDelay = c.packetDelay;
  e.transfer.flags = c.flags;
  e.transfer.resendPercent = 30;
  // Starts below the 25 that the calculation can set, so a case that ends at 20 shows that the
  // value was left alone.
  e.MaxSpeedPercent = 20;
  // Writes the shared count directly, which stands in for cameras opened by other processes.
  gige1::OpenedCameras(State().view).store(c.openedCameras);
  drv->ClearLog();
  EXPECT_EQ(gige1::DLL_SUPPORT_CalcTransferParameter(0), 0u);
  EXPECT_EQ(e.bMaxSpeed, c.maxSpeed);
  EXPECT_EQ(e.MaxSpeedPercent, c.percent);
  const auto sent = Sent(rec::kIoctlSetMaxSpeed);
  // One request is expected in every case, even where the percentage stays at 20.
  ASSERT_EQ(sent.size(), 1u);
  rec::MaxSpeedRecord m;
  std::memcpy(&m, sent[0].input, sizeof m);
  EXPECT_EQ(m.percent, c.sent);
  // The packet delay goes to the camera unchanged.
  const auto delays = Telegrams(sim::tel::kSetPacketDelay, 1);
  ASSERT_EQ(delays.size(), 1u);
  // The delay is read from bytes 4 to 7 of the telegram data, so at least 8 bytes have to be
  // there.
  ASSERT_GE(delays[0].data.size(), 8u);
  uint32_t delay;
  std::memcpy(&delay, delays[0].data.data() + 4, 4);
  EXPECT_EQ(delay, c.packetDelay);
}

// Bit 2 (0x4) asks for maximum speed; bits 4 and 5 choose the mode. With 0x04, a large image and
// no packet delay raise the percentage to 25, and maximum speed is on for one camera but off for
// two. With 0x24 it stays on for two. A packet delay, a small image or a missing bit 2 leaves the
// percentage at 20.
const SpeedCase kSpeedCases[] = {
    {"FastEnough", 2048, 2048, 0, 0x4, 1, 1, 25, 25},
    {"PacketDelay", 2048, 2048, 4000, 0x4, 1, 0, 20, 20},
    {"SmallImage", 640, 480, 0, 0x4, 1, 0, 20, 20},
    {"NotAsked", 2048, 2048, 0, 0x0, 1, 0, 20, 20},
    {"Same2AllOneCamera", 2048, 2048, 0, 0x04, 1, 1, 25, 25},
    {"Same2AllTwoCameras", 2048, 2048, 0, 0x04, 2, 0, 25, 25},
    {"All2Max", 2048, 2048, 0, 0x14, 1, 0, 25, 30},
    {"TwoActive", 2048, 2048, 0, 0x24, 2, 1, 25, 25},
    {"InvalidMode", 2048, 2048, 0, 0x34, 1, 0, 25, 30},  // bit 4 set: the resend percentage
    // A section written with multi-camera sync on (flags 0x11) reads as
    // all-to-maximum: maximum speed off, the resend percentage at the driver.
    {"SyncFlagsReadAsAll2Max", 2048, 2048, 0, 0x11, 1, 0, 20, 30},
};
INSTANTIATE_TEST_SUITE_P(Cases, Gen1Speed, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ transfer parameters

class Gen1Transfer : public Gen1Driver {
 protected:
  // Goes on from the driver fixture with a registered camera, known transfer values (delay 4000,
  // flags 0x1) and a hook that collects message boxes instead of showing them.
  void SetUp() override {
    Gen1Driver::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Register(), 0u);
    gige1::DrvEntry& e = Entry(0);
    e.byRateValue = 22;
    e.transfer.pixelFormat = gige1::kLibraryPixelType;
    e.transfer.packetDelay = 4000;
    e.transfer.resendPercent = 30;
    e.transfer.flags = 0x1;
    e.MaxSpeedPercent = 20;
    os::SetMessageBoxHook(&Gen1Transfer::Box, this);
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it is taken out before the fixture goes away.
    os::SetMessageBoxHook(nullptr, nullptr);
    Gen1Driver::TearDown();
  }
  // Static because the hook takes a plain function, with the fixture passed back as self. Each box
  // is kept as "caption|text", so that one comparison covers both.
  static int Box(void* self, uintptr_t, const char* text, const char* caption, uint32_t) {
    static_cast<Gen1Transfer*>(self)->boxes.push_back(std::string(caption) + "|" + text);
    return 0;
  }
  gige2::TransferParametersGigE Current() {
    gige2::TransferParametersGigE r{};
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the test goes on with the record as the call left it.
    EXPECT_EQ(gige1::GetTransferParameters(handle_, &r, sizeof r), 0u);
    return r;
  }
  // The delay of the last PACKETDELAY the camera took, once n came.
  uint32_t LastDelaySent(size_t n) {
    const auto sent = Telegrams(sim::tel::kSetPacketDelay, n);
    uint32_t delay = 0;
    // Without a telegram, or with one too short to hold the delay, the result is 0, which does not
    // match the delays the tests expect.
    if (!sent.empty() && sent.back().data.size() >= 8) std::memcpy(&delay, sent.back().data.data() + 4, 4);
    return delay;
  }
  std::vector<std::string> boxes;
};

TEST_F(Gen1Transfer, SetTransferParametersChecksTheRecord) {
  gige2::TransferParametersGigE r = Current();
  EXPECT_EQ(r.adapterMac, gige1::Nics().mac[0]);
  EXPECT_EQ(r.packetSize, 1460u);
  EXPECT_EQ(r.cameraAddress, Entry(0).dwIP);
  // Another adapter's record: accepted, nothing changed.
  gige2::TransferParametersGigE foreign = r;
  // Flipping the lowest bit gives a MAC that is not this adapter's. The call still returns 0, so
  // only the unchanged entry shows that the record was ignored.
  foreign.adapterMac ^= 1;
  foreign.packetDelay = 100;
  foreign.flags = 0x7;
  EXPECT_EQ(gige1::SetTransferParameters(handle_, &foreign, sizeof foreign), 0u);
  EXPECT_EQ(Entry(0).transfer.packetDelay, 4000u);
  EXPECT_EQ(Entry(0).transfer.flags, 0x1u);
  // The longest delay is taken, one more is refused.
  r.packetDelay = 20001;
  EXPECT_EQ(gige1::SetTransferParameters(handle_, &r, sizeof r), gige1::kErrPacketDelay);
  EXPECT_EQ(log_->Count("Set_Transfer_Parameters: Invalid Packet Delay 20001."), 1u);
  // The check comes before anything is stored: a refused record leaves the old delay of 4000 in
  // place.
  EXPECT_EQ(Entry(0).transfer.packetDelay, 4000u);
  r.packetDelay = 20000;
  r.flags = 0x3;
  EXPECT_EQ(gige1::SetTransferParameters(handle_, &r, sizeof r), 0u);
  EXPECT_EQ(Entry(0).transfer.packetDelay, 20000u);
  EXPECT_EQ(Entry(0).transfer.flags, 0x3u);
  EXPECT_EQ(LastDelaySent(2), 20000u);
  EXPECT_EQ(cam_->Telegrams().burstMode, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(gige1::SetTransferParameters(handle_, &r, 28), gige2::kErrWrongSize);
}

TEST_F(Gen1Transfer, AHundredMegabitAdapterGetsTheSlowDelay) {
  gige1::Nics().speed[0] = 100;
  gige2::TransferParametersGigE r = Current();
  // A delay that would be accepted on a gigabit adapter. On this one it is replaced by 32000,
  // which is above the 20000 a caller may ask for, so that limit applies to the caller's value and
  // not to the replacement.
  r.packetDelay = 5000;
  EXPECT_EQ(gige1::SetTransferParameters(handle_, &r, sizeof r), 0u);
  EXPECT_EQ(boxes, std::vector<std::string>{"Unexpected Error:|100 MBit NIC detected. Please use a GBit NIC."});
  EXPECT_EQ(Entry(0).transfer.packetDelay, 32000u);
  EXPECT_EQ(LastDelaySent(2), 32000u);
}

TEST_F(Gen1Transfer, TheModeIsNotChangedWhileRequestsArePending) {
  uint8_t mode[gige1::kImageTransferModeRecord] = {};
  mode[14] = 64;  // line length
  mode[12] = 8;   // transfer height
  // One pending buffer is enough to have the mode refused, and it appears as the first number of
  // the log line.
  Entry(0).dwPendBuf = 1;
  EXPECT_EQ(gige1::DLL_SUPPORT_Set_Image_Transfer_Mode(handle_, mode, &Entry(0)), gige2::kErrTransferModePending);
  EXPECT_EQ(log_->Count("DLL_SUPPORT_Set_Transfer_Mode: Pending Buffer 1 0."), 1u);
  // Set back so that TearDown does not run with a buffer still counted as pending.
  Entry(0).dwPendBuf = 0;
}

// The calibration tool's sync step sets bit 4 of the adapter section's
// flags; the Gen1 library reads that bit as the bandwidth mode
// all-to-maximum, and both readings stand.
TEST_F(Gen1Transfer, ASectionWrittenWithSyncOnReadsAsAllToMaximum) {
  const uint64_t mac = gige1::Nics().mac[0];
  std::string path;
  ASSERT_TRUE(gige2::GetIniFilePath(&path));
  gige2::TransferParametersGigE saved{};
  saved.packetDelay = 0;
  saved.resendPercent = 30;
  // Only bit 0 is saved here. KeepFlagsInStep then adds bit 4 in the file, which gives the 0x11
  // read below.
  saved.flags = 0x1;
  ASSERT_EQ(gige2::Save2Ini(mac, saved, path), gige2::kParamOk);
  ASSERT_EQ(gige2::KeepFlagsInStep(mac, true), gige2::kParamOk);

  gige2::TransferParametersGigE read{};
  uint32_t heartbeat = 0;
  ASSERT_EQ(gige1::DLL_SUPPORT_ReadTransParamFromIni(&read, &heartbeat, mac), 0u);
  EXPECT_EQ(read.flags, 0x11u);
  // The saved record had no adapter MAC, so this value comes from the section that was asked for.
  EXPECT_EQ(read.adapterMac, mac);
  EXPECT_EQ(heartbeat, 10000u);
  gige1::DrvEntry& e = Entry(0);
  // 0x11 with the maximum-speed bit 0x4 gives 0x15. With no delay and a 2048 x 2048 image, the
  // other conditions for maximum speed hold as well, so the 0 in bMaxSpeed below is due to the
  // mode alone.
  e.transfer.flags = read.flags | gige1::kFlagMaxSpeed;
  e.transfer.packetDelay = read.packetDelay;
  e.transfer.resendPercent = read.resendPercent;
  e.WCurSizeX = e.WCurSizeY = 2048;
  EXPECT_EQ(Current().flags, 0x15u);
  drv->ClearLog();
  ASSERT_EQ(gige1::DLL_SUPPORT_CalcTransferParameter(0), 0u);
  EXPECT_EQ(e.bMaxSpeed, 0);
  const auto sent = Sent(rec::kIoctlSetMaxSpeed);
  ASSERT_EQ(sent.size(), 1u);
  rec::MaxSpeedRecord m;
  std::memcpy(&m, sent[0].input, sizeof m);
  // The saved resend percentage reaches the driver instead of the entry's MaxSpeedPercent.
  EXPECT_EQ(m.percent, 30u);

  // A section without it, or with a key missing, is no calibration.
  EXPECT_EQ(gige1::DLL_SUPPORT_ReadTransParamFromIni(&read, &heartbeat, mac ^ 1), gige1::kErrNoSection);
  EXPECT_EQ(log_->Count("DLL_SUPPORT_ReadTransParamFromIni: Section does not exist."), 1u);
}

// ------------------------------------------------------------ image settings

struct LineCase {
  const char* name;
  // lineLength is what the library has to work out from the other two.
  uint16_t mode, txWidth, lineLength;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class Gen1LineLength : public Gen1Transfer, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Gen1LineLength, FollowsTheTransferMode) {
  const LineCase& c = GetParam();
  gige2::ImageTransferMode m{};
  m.wSize = sizeof m;
  m.wMode = c.mode;
  m.wImageWidth = m.wTxWidth = c.txWidth;
  m.wImageHeight = m.wTxHeight = 480;
  // A marker in the last parameter word. It is looked for at byte 30 of the telegram and again
  // after the read-back, to show that the parameters pass through unchanged.
  m.wParam[7] = 0x5A5A;
  EXPECT_EQ(gige1::SetImageTransferMode(handle_, &m, sizeof m), 0u);
  const auto sent = Telegrams(sim::tel::kSetImageTransferMode, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(gige1::ModeField(sent[0].data.data(), gige1::kLineLengthAt), c.lineLength);
  EXPECT_EQ(gige1::ModeField(sent[0].data.data(), 30), 0x5A5A);
  // The entry's width follows the line length and not the transfer width: 640 for a width of 1280
  // in mode 1.
  EXPECT_EQ(Entry(0).WCurSizeX, c.lineLength);
  EXPECT_EQ(Entry(0).WCurSizeY, 480);
  // Read back into the SDK's record; its size word stays as the caller set it.
  gige2::ImageTransferMode back{};
  // An impossible size as a marker: it would be lost if the read-back filled in the size word.
  back.wSize = 7;
  ASSERT_EQ(gige1::GetImageTransferMode(handle_, &back, sizeof back), 0u);
  EXPECT_EQ(back.wSize, 7);
  EXPECT_EQ(back.wMode, c.mode);
  EXPECT_EQ(back.wTxWidth, c.txWidth);
  EXPECT_EQ(back.wParam[7], 0x5A5A);
}

// Mode 1 halves the width and rounds up to an even number: 1280 gives 640, while 1282 gives 641
// and so 642. Mode 3 takes one and a half times the width, 1280 + 640 = 1920. Mode 0 keeps it.
const LineCase kLineCases[] = {
    {"HalfEven", 1, 1280, 640},
    {"HalfOddRoundsUp", 1, 1282, 642},
    {"OneAndAHalf", 3, 1280, 1920},
    {"Standard", 0, 1280, 1280},
};
INSTANTIATE_TEST_SUITE_P(Cases, Gen1LineLength, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gen1Transfer, ImageSettingsRefusals) {
  gige2::ImageTransferMode m{};
  EXPECT_EQ(gige1::SetImageTransferMode(handle_, &m, 40), gige2::kErrWrongSize);
  // The wrong size returns its own error code but logs the device line; the null handle below logs
  // a different one.
  EXPECT_EQ(log_->Count("Set_Image_Transfer_Mode: Device not availiable"), 1u);
  EXPECT_EQ(gige1::SetImageTransferMode(nullptr, &m, sizeof m), gige2::kErrDeviceNotAvailable);
  EXPECT_EQ(log_->Count("Set_Image_Transfer_Mode: Get device failure"), 1u);
  EXPECT_EQ(gige1::GetImageTransferMode(handle_, &m, 20), gige2::kErrWrongSize);  // too small for its fields
  // A camera that cannot name its active segment fails the settings check.
  sim::TelegramRule refuse;
  refuse.code = sim::tel::kGetActiveRamSegment;
  refuse.value = 0x80001234;
  cam_->AddTelegramRule(refuse);
  const gige2::ImageParameters p{640, 480, {0, 0}};
  // The caller gets the wrong-size code and not the camera's status. The status 0x80001234 appears
  // only in the log.
  EXPECT_EQ(gige1::SetImageParameters(handle_, &p, sizeof p), gige2::kErrWrongSize);
  EXPECT_EQ(log_->Count("Set_Image_Parameters: MESSAGE_OLK_GetActiveRamSegment failed 0x80001234"), 1u);
  EXPECT_EQ(log_->Count("Set_Image_Parameters: Set Image Parameters succeeded (640x480)"), 0u);
}

TEST_F(Gen1Transfer, ImageParametersKeepTheLow16Bits) {
  const gige2::ImageParameters p{70000, 1024, {0, 0}};
  EXPECT_EQ(gige1::SetImageParameters(handle_, &p, sizeof p), 0u);
  // 70000 - 65536 = 4464, what is left of the width in 16 bits.
  EXPECT_EQ(Entry(0).WCurSizeX, 4464);
  EXPECT_EQ(Entry(0).WCurSizeY, 1024);
  // The stored 16-bit value is compared with the full one asked for, so a cut width is logged as a
  // change. The height of 1024 fits and must leave no line.
  EXPECT_EQ(log_->Count("Set_Image_Parameters: Width expected by DLL changed from 4464 to 70000"), 1u);
  EXPECT_EQ(log_->Count("Set_Image_Parameters: Height expected by DLL changed from 1024 to 1024"), 0u);
  // A camera in standard mode was sent the new geometry.
  const auto sent = Telegrams(sim::tel::kSetImageTransferMode, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(gige1::ModeField(sent[0].data.data(), gige1::kTxWidthAt), 4464);
  // In standard mode the line length equals the transfer width, so both carry the cut value.
  EXPECT_EQ(gige1::ModeField(sent[0].data.data(), gige1::kLineLengthAt), 4464);
  EXPECT_EQ(gige1::ModeField(sent[0].data.data(), gige1::kTxHeightAt), 1024);
}

TEST_F(Gen1Transfer, APixelTypeSetAlreadyIsNotSentAgain) {
  // Puts the camera at the library's pixel type, so that the following call finds nothing to
  // change.
  ASSERT_EQ(gige1::MESSAGE_OLK_PixelType(handle_, gige1::kLibraryPixelType, nullptr), 0u);
  const gige2::ImageParameters p{640, 480, {0, 0}};
  ASSERT_EQ(gige1::SetImageParameters(handle_, &p, sizeof p), 0u);
  EXPECT_EQ(Telegrams(sim::tel::kSetPixelType, 1).size(), 1u);  // the test's own
  // A camera that reads another value is set to the library's.
  ASSERT_EQ(cam_->WriteRegister(sim::reg::kPixelFormat, sim::reg::kMono8), 0);
  // The register was written directly, without the library. That the type is sent again shows that
  // the camera's value is read on each call and not remembered.
  ASSERT_EQ(gige1::SetImageParameters(handle_, &p, sizeof p), 0u);
  const auto sent = Telegrams(sim::tel::kSetPixelType, 2);
  ASSERT_EQ(sent.size(), 2u);
  uint32_t value;
  std::memcpy(&value, sent[1].data.data() + 4, 4);
  EXPECT_EQ(value, gige1::kLibraryPixelType);
  EXPECT_EQ(log_->Count("Set_Image_Parameters: Pixeltype reseted from 0x1080001 to 0x1100007"), 1u);
}

// ------------------------------------------------------------ trace

class Gen1Trace : public Gen1Driver {
 protected:
  // The length a trace-setting request carried.
  uint32_t LastSetLength() const {
    const auto sets = Sent(rec::kIoctlSetProto);
    EXPECT_FALSE(sets.empty());
    uint32_t length = 0;
    // The length is the four bytes at offset 4 of the request. If no request was sent, the result
    // is 0 and the EXPECT above reports it.
    if (!sets.empty()) std::memcpy(&length, sets.back().input + 4, 4);
    return length;
  }
  // The file the last Save_Protocol named in its log line, and its text.
  std::string SavedText() const {
    std::string path;
    // The loop runs through all messages, so the last match wins when a test saves more than once.
    // The 24 characters cut off are the length of the prefix searched for; change both together.
    for (const std::string& m : log_->Messages())
      if (m.rfind("Save_Protocol: Log Path ", 0) == 0) path = m.substr(24);
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(os::FileExists(path.c_str())) << path;
    return gige1test::FileText(os::NativePath(path.c_str()));
  }
};

TEST_F(Gen1Trace, SetProtocolKeepsOrSetsTheLength) {
  // All ones asks to keep the current trace length. A null pointer, used further down, does the
  // same.
  uint32_t keep = 0xFFFFFFFFu;
  ASSERT_EQ(gige1::SetProtocol(handle_, 0x10020077, &keep), 0u);
  uint32_t mask = 0, length = 0;
  ASSERT_EQ(gige1::GetProtocol(handle_, &mask, &length), 0u);  // the driver traced the requests so far
  EXPECT_EQ(mask, 0x10020077u);
  ASSERT_GT(length, 0u);
  ASSERT_EQ(gige1::SetProtocol(handle_, 0x10020077, nullptr), 0u);
  // At least, not equal: the requests made since the length was read are traced too and can make
  // it grow. The keep marker itself must not reach the driver.
  EXPECT_GE(LastSetLength(), length);  // the driver's length, as it reported it
  EXPECT_NE(LastSetLength(), 0xFFFFFFFFu);
  // A length of zero empties the trace, and with a mask of 0 nothing is added before the next
  // read.
  uint32_t zero = 0;
  ASSERT_EQ(gige1::SetProtocol(handle_, 0, &zero), 0u);
  EXPECT_EQ(LastSetLength(), 0u);
  ASSERT_EQ(gige1::GetProtocol(handle_, &mask, &length), 0u);
  EXPECT_EQ(length, 0u);
  drv->AddFault({rec::kIoctlGetProto, FaultMode::Fail, 31});
  // Setting the trace reads the current setting first, so a failed read ends the call even though
  // the length is given.
  EXPECT_EQ(gige1::SetProtocol(handle_, 1, &zero), gige2::kErrWrongSize);
  EXPECT_EQ(log_->Count("Set_Protocol: IOCTL_PTUSERIO_GET_PROTO:  Cannot communicate with driver."), 1u);
}

TEST_F(Gen1Trace, SaveProtocolWritesTheTraceText) {
  // Starts at a wrong value to show that the call writes the length even when there is nothing to
  // save. The file is still created, empty.
  uint32_t length = 99;
  ASSERT_EQ(gige1::SaveProtocol(handle_, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(SavedText(), "");

  uint32_t keep = 0xFFFFFFFFu;
  ASSERT_EQ(gige1::SetProtocol(handle_, 0x10020077, &keep), 0u);
  // A harmless request, made only so that the driver has something to trace before the second
  // save.
  uint32_t count;
  ASSERT_EQ(gige1::DRIVER_GetNumOpens(&State().driver, &count), 0u);
  ASSERT_EQ(gige1::SaveProtocol(handle_, &length), 0u);
  ASSERT_GT(length, 0u);
  const std::string text = SavedText();
  // The reported length has to match the size of the file exactly.
  EXPECT_EQ(text.size(), length);
  EXPECT_NE(text.find("IOCTL 0x222060"), std::string::npos);
}

}  // namespace
