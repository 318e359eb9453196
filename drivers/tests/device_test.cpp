// The stand-ins as devices: presence by the machine-state root, the open,
// the bind request, the version, request outcomes and the request log.
#include <gtest/gtest.h>

#include <cstring>

#include "records.h"
#include "support.h"

namespace {

using drivers::Control;
using drivers::Fault;
using drivers::FaultMode;
using drivers::LogKind;
using drivers::LogState;
using drivers::StandIn;

class Device : public ::testing::TestWithParam<StandIn> {};

TEST_P(Device, PresentOnlyWhileInstalled) {
  for (bool globals : {false, true}) {
    EXPECT_EQ(drvtest::Open(GetParam(), globals), 0u);
    EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
  }
  ASSERT_TRUE(drivers::Install(GetParam()));
  for (bool globals : {false, true}) {
    os::Handle h = drvtest::Open(GetParam(), globals);
    ASSERT_NE(h, 0u) << os::GetLastError();
    os::CloseHandle(h);
  }
  // Removed by an uninstall, although the library stays loaded.
  ASSERT_TRUE(drivers::Uninstall(GetParam()));
  EXPECT_EQ(drvtest::Open(GetParam()), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
}

TEST_P(Device, OpensAndClosesAreCountedAndLogged) {
  ASSERT_TRUE(drivers::Install(GetParam()));
  Control drv(GetParam());
  ASSERT_TRUE(drv.Loaded());
  // Without counts the fault hits one open: the next one is refused and the two after it succeed.
  drv.AddFault({drivers::kFaultOpen, FaultMode::Fail, os::kErrorAccessDenied});
  EXPECT_EQ(drvtest::Open(GetParam()), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorAccessDenied);
  os::Handle a = drvtest::Open(GetParam());
  os::Handle b = drvtest::Open(GetParam(), true);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // The refused open adds nothing here: three attempts leave two open files.
  EXPECT_EQ(drv.OpenFiles(), 2u);
  os::CloseHandle(a);
  EXPECT_EQ(drv.OpenFiles(), 1u);
  os::CloseHandle(b);
  EXPECT_EQ(drv.OpenFiles(), 0u);
  // The log does keep the refused attempt, so three opens stand against two closes, oldest first.
  auto opens = drv.Find(0, LogKind::Open);
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[0].error, os::kErrorAccessDenied);
  EXPECT_EQ(opens[1].error, 0u);
  // The | binds tighter than the ?:, so Generic expects read and write together.
  EXPECT_EQ(opens[1].access, GetParam() == StandIn::Gen2 ? os::kMaximumAllowed : os::kGenericRead | os::kGenericWrite);
  EXPECT_EQ(drv.Find(0, LogKind::Close).size(), 2u);
}

TEST_P(Device, BindRequestIsLoggedAndAnswersAStatus) {
  ASSERT_TRUE(drivers::Install(GetParam()));
  Control drv(GetParam());
  os::Handle h = drvtest::Open(GetParam());
  ASSERT_NE(h, 0u);
  // Preset to a value other than the expected one, so that the check below sees a status the
  // driver wrote.
  uint32_t status = 0xFFFF;
  drvtest::Result r = drvtest::Bind(h, "nosuchnic0", &status);
  // The request succeeds although the adapter does not exist; that failure travels in the four
  // status bytes.
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, 4u);
  EXPECT_EQ(status, os::kErrorFileNotFound);  // no such adapter
  auto binds = drv.Find(drivers::kIoctlBind);
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(Control::BindName(binds[0]), "\\DEVICE\\nosuchnic0");
  // The text goes over as UTF-16 without a terminator: 18 characters make 36 bytes.
  EXPECT_EQ(binds[0].inputSize, 2 * std::strlen("\\DEVICE\\nosuchnic0"));
  EXPECT_EQ(binds[0].state, LogState::Completed);

  // Texts of another form, odd lengths and short status buffers are refused.
  std::vector<uint8_t> other = drvtest::Utf16("\\SERVICE\\x");
  r = drvtest::Ioctl(h, drivers::kIoctlBind, other.data(), static_cast<uint32_t>(other.size()), &status, 4);
  EXPECT_EQ(r.error, os::kErrorInvalidParameter);
  // Three bytes cannot hold whole UTF-16 units.
  r = drvtest::Ioctl(h, drivers::kIoctlBind, other.data(), 3, &status, 4);
  EXPECT_EQ(r.error, os::kErrorInvalidParameter);
  r = drvtest::Ioctl(h, drivers::kIoctlBind, other.data(), 4, &status, 2);
  EXPECT_EQ(r.error, os::kErrorInvalidParameter);
  os::CloseHandle(h);
}

TEST_P(Device, VersionAndRequestsWithoutAStream) {
  ASSERT_TRUE(drivers::Install(GetParam()));
  os::Handle h = drvtest::Open(GetParam());
  ASSERT_NE(h, 0u);
  uint8_t zero = 0;
  uint8_t version[2] = {};
  drvtest::Result r = drvtest::Ioctl(h, drivers::kIoctlVersion, &zero, 1, version, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 2u);
  if (GetParam() == StandIn::Gen2) {
    EXPECT_EQ(version[0], drivers::kGen2VersionMajor);
    EXPECT_EQ(version[1], drivers::kGen2VersionMinor);
  } else {
    EXPECT_EQ(version[0], drivers::kGenericVersionMajor);
    EXPECT_EQ(version[1], drivers::kGenericVersionMinor);
  }

  // Not bound: no start. No stream: no image.
  drivers::StartRecord start{};
  // A valid camera number, so that the missing bind is what the start is refused for.
  start.camera = 1;
  r = drvtest::Ioctl(h, drivers::kIoctlStart, &start, sizeof start, nullptr, 0);
  EXPECT_EQ(r.error, drivers::kErrorNotReady);
  std::vector<uint8_t> image(4096);
  r = drvtest::Ioctl(h, drivers::kIoctlReadImage, nullptr, 0, image.data(), 4096);
  EXPECT_EQ(r.error, os::kErrorInvalidParameter);

  // Statistics in both forms; the camera number must be 1..32.
  drivers::StatisticsRecord stats{};
  stats.camera = 3;
  // One record serves as input and output: the camera number goes in and must come back. The byte
  // count shows which of the two forms was answered.
  r = drvtest::Ioctl(h, drivers::kIoctlStatistics, &stats, 28, &stats, 28);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 28u);
  EXPECT_EQ(stats.camera, 3);
  r = drvtest::Ioctl(h, drivers::kIoctlStatistics, &stats, 32, &stats, 32);
  EXPECT_EQ(r.bytes, 32u);
  stats.camera = 0;
  EXPECT_EQ(drvtest::Ioctl(h, drivers::kIoctlStatistics, &stats, 32, &stats, 32).error, os::kErrorInvalidParameter);
  stats.camera = 3;
  // The input is whole, but the output is one byte short of the smaller form.
  EXPECT_EQ(drvtest::Ioctl(h, drivers::kIoctlStatistics, &stats, 28, &stats, 27).error, os::kErrorInvalidParameter);
  // An unknown request code gets an error of its own, not the one for bad parameters.
  EXPECT_EQ(drvtest::Ioctl(h, 0x120840, nullptr, 0, nullptr, 0).error, os::kErrorInvalidFunction);
  os::CloseHandle(h);
}

// Each error an outcome mapping relies on reaches the caller as the request's error.
TEST_P(Device, InjectedErrorsReachTheCaller) {
  ASSERT_TRUE(drivers::Install(GetParam()));
  Control drv(GetParam());
  os::Handle h = drvtest::Open(GetParam());
  ASSERT_NE(h, 0u);
  struct Case {
    uint32_t code;
    uint32_t error;
  } cases[] = {
      {drivers::kIoctlBind, os::kErrorAccessDenied},      {drivers::kIoctlStart, os::kErrorInvalidHandle},
      {drivers::kIoctlStart, os::kErrorNotEnoughMemory},  {drivers::kIoctlStop, os::kErrorGenFailure},
      {drivers::kIoctlResend, os::kErrorGenFailure},      {drivers::kIoctlVersion, os::kErrorGenFailure},
      {drivers::kIoctlImageInfo, os::kErrorGenFailure},   {drivers::kIoctlStatistics, os::kErrorGenFailure},
      {drivers::kFaultAnyRead, os::kErrorSemTimeout},     {drivers::kFaultAnyRead, os::kErrorInvalidParameter},
      {drivers::kFaultAnyRead, drivers::kErrorBadExeFormat},
  };
  std::vector<uint8_t> buffer(64, 0);
  for (const Case& c : cases) {
    // The fault has to win over the request's own checks: this handle is not bound, so a start
    // would otherwise end with kErrorNotReady.
    drv.AddFault({c.code, FaultMode::Fail, c.error});
    // The buffer is also the output of the requests, so its first byte is set again for each case.
    buffer[0] = 1;
    drvtest::Result r;
    // kFaultAnyRead is a fault selector and not a request to send, so an image read is sent in its
    // place.
    if (c.code == drivers::kFaultAnyRead) {
      r = drvtest::Ioctl(h, drivers::kIoctlReadImage, nullptr, 0, buffer.data(), 64);
    } else {
      r = drvtest::Ioctl(h, c.code, buffer.data(), 56, buffer.data(), 56);
    }
    EXPECT_FALSE(r.ok) << std::hex << c.code;
    EXPECT_EQ(r.error, c.error) << std::hex << c.code;
    // Drops what is left of the fault, so that it cannot hit the request of the next case.
    drv.ClearFaults();
  }
  // A status answer of the bind, and a fault that skips the first request.
  uint32_t status = 0;
  // In this mode the request itself succeeds and the error arrives as the bind's status.
  drv.AddFault({drivers::kIoctlBind, FaultMode::Status, os::kErrorAccessDenied});
  drvtest::Result r = drvtest::Bind(h, "x", &status);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(status, os::kErrorAccessDenied);
  // The last two numbers are the requests to skip and the requests to hit: the first version
  // request passes, the second fails, the third passes again.
  drv.AddFault({drivers::kIoctlVersion, FaultMode::Fail, os::kErrorGenFailure, 1, 1});
  uint8_t zero = 0, version[2];
  EXPECT_TRUE(drvtest::Ioctl(h, drivers::kIoctlVersion, &zero, 1, version, 2).ok);
  EXPECT_FALSE(drvtest::Ioctl(h, drivers::kIoctlVersion, &zero, 1, version, 2).ok);
  EXPECT_TRUE(drvtest::Ioctl(h, drivers::kIoctlVersion, &zero, 1, version, 2).ok);
  os::CloseHandle(h);
}

// Follows a request that stays pending: the call returns at once, a wait runs out, and the cancel
// ends it with an abort that the log shows as cancelled.
TEST(DeviceHold, HeldRequestEndsOnlyByCancel) {
  ASSERT_TRUE(drivers::Install(StandIn::Gen2));
  Control drv(StandIn::Gen2);
  os::Handle h = drvtest::Open(StandIn::Gen2);
  ASSERT_NE(h, 0u);
  drv.AddFault({drivers::kIoctlStop, FaultMode::Hold});
  drivers::StartRecord stop{};
  stop.camera = 1;
  os::Overlapped ov{};
  ov.event = os::CreateEvent(true, false, nullptr);
  uint32_t bytes = 0;
  // False with kErrorIoPending is the normal start of an overlapped request, not a failure.
  ASSERT_FALSE(os::DeviceIoControl(h, drivers::kIoctlStop, &stop, sizeof stop, &stop, sizeof stop, &bytes, &ov));
  ASSERT_EQ(os::GetLastError(), os::kErrorIoPending);
  EXPECT_EQ(os::WaitForSingleObject(ov.event, 200), os::kWaitTimeout);
  EXPECT_TRUE(os::CancelIoEx(h, &ov));
  // Waits for the cancelled request to end. Its record, overlapped structure and byte count are
  // locals, which must outlive the request.
  EXPECT_FALSE(os::GetOverlappedResult(h, &ov, &bytes, true));
  EXPECT_EQ(os::GetLastError(), os::kErrorOperationAborted);
  auto stops = drv.Find(drivers::kIoctlStop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].state, LogState::Cancelled);
  os::CloseHandle(ov.event);
  os::CloseHandle(h);
}

// The last argument names the runs, so a failure reads as Both/Device.<case>/Gen2 instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(Both, Device, ::testing::Values(StandIn::Gen2, StandIn::Generic),
                         [](const auto& info) { return info.param == StandIn::Gen2 ? "Gen2" : "Generic"; });

}  // namespace
