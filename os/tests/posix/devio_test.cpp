// Device I/O through the stand-in driver seam, with the test driver library
// (probe/ostestdrv.cpp) that the registry names as installed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os/devdriver.h"
#include "os/devio.h"
#include "os/file.h"
#include "os/module.h"
#include "os/registry.h"

namespace {

// Exercises opening, controlling, reading, cancelling and closing devices against a test driver
// library that is found through its service key, and once against a device registered in-process.
// The fixture writes that key before each of its tests, so a later CreateFile on the device name
// can find the library. Overlapped requests stay pending until a kRelease control is issued on the
// handle, which lets the tests look at the pending state without racing the driver. Counters reads
// the driver's open, close and cancel totals through a function the library exports.
constexpr uint32_t kEcho = os::CtlCode(0x12, 0x900, os::kMethodBuffered, 0);
constexpr uint32_t kFail = os::CtlCode(0x12, 0x901, os::kMethodBuffered, 0);
constexpr uint32_t kPend = os::CtlCode(0x12, 0x902, os::kMethodBuffered, 0);
constexpr uint32_t kRelease = os::CtlCode(0x12, 0x903, os::kMethodBuffered, 0);
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\OlkTestDrv";

TEST(Devices, AbsentDriverFailsAsOnWindows) {
  // The name is tried with and without the Globals prefix; both forms must end in the same error.
  for (const char* path : {"\\\\.\\OlkNoSuchDrv", "\\\\.\\Globals\\OlkNoSuchDrv"}) {
    EXPECT_EQ(os::CreateFile(path, os::kGenericRead | os::kGenericWrite,
                             os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting, 0),
              0u);
    EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound) << path;
  }
  // A service key without a stand-in library is no driver either.
  ASSERT_EQ(os::RegSetDword(os::kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\OlkNoSuchDrv",
                            "Start", 0, 3),
            0u);
  // The key now exists but holds only Start, with no StandInModule value, so the open must still
  // report a missing file.
  EXPECT_EQ(os::CreateFile("\\\\.\\OlkNoSuchDrv", os::kGenericRead, 0, os::kOpenExisting, 0), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
}

using CountersFn = void (*)(uint32_t*, uint32_t*, uint32_t*);

class TestDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The assertion is fatal: if the value can't be written, gtest skips the test body instead of
    // letting the open fail for a less clear reason.
    ASSERT_EQ(os::RegSetString(os::kHkeyLocalMachine, kServiceKey, "StandInModule", 0, "ostestdrv.dll"), 0u);
  }
  // Returns 0 on failure, which callers check. Without the overlapped flag a request finishes
  // before the call returns; with it, a request may be left pending.
  os::Handle Open(bool overlapped) {
    return os::CreateFile("\\\\.\\Globals\\OlkTestDrv", os::kMaximumAllowed,
                          os::kFileShareRead | os::kFileShareWrite, os::kOpenExisting,
                          overlapped ? os::kFileFlagOverlapped : 0);
  }
  // Loads the library by the same name as the StandInModule value, so the totals read are those of
  // the driver under test. It returns void because ASSERT_ macros can only be used in functions
  // that return nothing.
  void Counters(uint32_t* opens, uint32_t* closes, uint32_t* cancels) {
    os::Handle lib = os::LoadLibrary("ostestdrv.dll");
    ASSERT_NE(lib, 0u);
    auto fn = reinterpret_cast<CountersFn>(os::GetProcAddress(lib, "testdrv_counters"));
    ASSERT_NE(fn, nullptr);
    fn(opens, closes, cancels);
    os::FreeLibrary(lib);
  }
};

TEST_F(TestDriver, SynchronousControlCodes) {
  os::Handle dev = Open(false);
  ASSERT_NE(dev, 0u) << os::GetLastError();
  const char in[] = "abc";
  char out[8] = {};
  uint32_t got = 0;
  // Three bytes go in, without the terminator, and come back reversed: "abc" gives "cba" and got
  // is 3.
  ASSERT_TRUE(os::DeviceIoControl(dev, kEcho, in, 3, out, sizeof out, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(out, 3), "cba");
  // The driver's errors reach the caller as the thread's last error.
  EXPECT_FALSE(os::DeviceIoControl(dev, kEcho, in, 3, out, 2, &got));
  EXPECT_EQ(os::GetLastError(), os::kErrorInsufficientBuffer);
  uint32_t error = os::kErrorSemTimeout;
  // The input carries the error number the driver is to fail with, so reading kErrorSemTimeout
  // back shows that the code came from the driver and not from the layer above it.
  EXPECT_FALSE(os::DeviceIoControl(dev, kFail, &error, 4, nullptr, 0, &got));
  EXPECT_EQ(os::GetLastError(), os::kErrorSemTimeout);
  EXPECT_FALSE(os::DeviceIoControl(dev, 0x1234, nullptr, 0, nullptr, 0, &got));
  EXPECT_EQ(os::GetLastError(), os::kErrorInvalidFunction);
  EXPECT_FALSE(os::DeviceIoControl(0x7777770, kEcho, in, 3, out, sizeof out, &got));
  EXPECT_EQ(os::GetLastError(), os::kErrorInvalidHandle);
  EXPECT_TRUE(os::CloseHandle(dev));
}

TEST_F(TestDriver, OverlappedReadCompletesLaterAndSetsItsEvent) {
  os::Handle dev = Open(true);
  ASSERT_NE(dev, 0u);
  // Zeroed first, so that the 0xA5 bytes checked at the end can only come from the completed read.
  std::vector<unsigned char> image(4096, 0);
  os::Overlapped ov{};
  ov.event = os::CreateEvent(true, true, nullptr);  // set: the issue must reset it
  uint32_t got = 0;
  ASSERT_FALSE(os::ReadFile(dev, image.data(), static_cast<uint32_t>(image.size()), &got, &ov));
  ASSERT_EQ(os::GetLastError(), os::kErrorIoPending);
  // The event was created set, so this timeout shows both that issuing the read reset it and that
  // the read is still pending.
  EXPECT_EQ(os::WaitForSingleObject(ov.event, 100), os::kWaitTimeout);
  // With wait false this only polls, and a pending request is reported as incomplete rather than
  // as failed.
  EXPECT_FALSE(os::GetOverlappedResult(dev, &ov, &got, false));
  EXPECT_EQ(os::GetLastError(), os::kErrorIoIncomplete);

  // A synchronous-looking control on the same handle completes at once.
  uint32_t released = 0;
  // The pending read still owns ov and its event, so the second request needs an Overlapped of its
  // own.
  os::Overlapped ov2{};
  ov2.event = os::CreateEvent(true, false, nullptr);
  // Ends the pending read; released comes back as 1 because exactly one request was waiting.
  ASSERT_TRUE(os::DeviceIoControl(dev, kRelease, nullptr, 0, &released, 4, &got, &ov2));
  EXPECT_EQ(released, 1u);
  EXPECT_EQ(os::WaitForSingleObject(ov2.event, 0), os::kWaitObject0);

  ASSERT_EQ(os::WaitForSingleObject(ov.event, 2000), os::kWaitObject0);
  ASSERT_TRUE(os::GetOverlappedResult(dev, &ov, &got, true));
  EXPECT_EQ(got, image.size());
  EXPECT_EQ(image[0], 0xA5);
  // The last byte is checked as well as the first, so a transfer that stops short of 4096 is
  // noticed.
  EXPECT_EQ(image[4095], 0xA5);
  os::CloseHandle(ov.event);
  os::CloseHandle(ov2.event);
  os::CloseHandle(dev);
}

TEST_F(TestDriver, CancelledRequestsNeverTouchTheBuffer) {
  uint32_t opens0, closes0, cancels0;
  // The totals keep growing over the life of the loaded driver, so the test compares differences
  // from these starting values.
  Counters(&opens0, &closes0, &cancels0);
  os::Handle dev = Open(true);
  ASSERT_NE(dev, 0u);
  unsigned char a[16] = {}, b[16] = {};
  os::Overlapped ova{}, ovb{};
  // Manual reset matters here: the event is waited on directly and must still be set when
  // GetOverlappedResult waits for the same request.
  ova.event = os::CreateEvent(true, false, nullptr);
  ovb.event = os::CreateEvent(false, false, nullptr);
  uint32_t got = 0;
  EXPECT_FALSE(os::DeviceIoControl(dev, kPend, nullptr, 0, a, sizeof a, &got, &ova));
  EXPECT_EQ(os::GetLastError(), os::kErrorIoPending);
  EXPECT_FALSE(os::ReadFile(dev, b, sizeof b, &got, &ovb));
  EXPECT_EQ(os::GetLastError(), os::kErrorIoPending);

  // Cancel only the first: it ends aborted, its event set; the second runs on.
  ASSERT_TRUE(os::CancelIoEx(dev, &ova));
  EXPECT_EQ(os::WaitForSingleObject(ova.event, 1000), os::kWaitObject0);
  EXPECT_FALSE(os::GetOverlappedResult(dev, &ova, &got, true));
  EXPECT_EQ(os::GetLastError(), os::kErrorOperationAborted);
  // The request has already ended, so a second cancel finds nothing to act on.
  EXPECT_FALSE(os::CancelIoEx(dev, &ova));
  EXPECT_EQ(os::GetLastError(), os::kErrorNotFound);

  // The wait on both ends with the second once released; a stays untouched.
  uint32_t released = 0;
  ASSERT_TRUE(os::DeviceIoControl(dev, kRelease, nullptr, 0, &released, 4, &got, nullptr));
  // Only the read is counted; the cancelled request no longer waits for a release.
  EXPECT_EQ(released, 1u);
  ASSERT_TRUE(os::GetOverlappedResult(dev, &ovb, &got, true));
  EXPECT_EQ(b[0], 0xA5);
  EXPECT_EQ(a[0], 0);

  // Close cancels what is still pending and tells the driver.
  os::Overlapped ovc{};
  EXPECT_FALSE(os::DeviceIoControl(dev, kPend, nullptr, 0, a, sizeof a, &got, &ovc));
  os::CloseHandle(dev);
  // Read without any wait, so CloseHandle must have ended the request before it returned. The
  // error number sits in the low 16 bits.
  EXPECT_EQ(ovc.internal & 0xFFFF, os::kErrorOperationAborted);
  uint32_t opens, closes, cancels;
  Counters(&opens, &closes, &cancels);
  EXPECT_EQ(opens - opens0, 1u);
  EXPECT_EQ(closes - closes0, 1u);
  // The two cancels are the one for ova and the one made by the close; the CancelIoEx that found
  // nothing adds none.
  EXPECT_EQ(cancels - cancels0, 2u);
  os::CloseHandle(ova.event);
  os::CloseHandle(ovb.event);
}

// A driver registered in-process answers without the registry.
class Answer : public os::driver::Device {
 public:
  // Refuses each open, so the File pointer is never filled in; the returned code must become the
  // caller's last error.
  uint32_t Open(uint32_t, uint32_t, std::unique_ptr<os::driver::File>*) override { return os::kErrorAccessDenied; }
};

TEST(Devices, InProcessRegistrationAndOpenErrors) {
  ASSERT_TRUE(os::driver::RegisterDevice("OlkDenyDrv", std::make_shared<Answer>()));
  // Registered as OlkDenyDrv, opened as olkdenydrv and removed as OLKDENYDRV: device names match
  // without regard to case.
  EXPECT_EQ(os::CreateFile("\\\\.\\olkdenydrv", os::kGenericRead, 0, os::kOpenExisting, 0), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorAccessDenied);
  ASSERT_TRUE(os::driver::UnregisterDevice("OLKDENYDRV"));
  EXPECT_EQ(os::CreateFile("\\\\.\\OlkDenyDrv", os::kGenericRead, 0, os::kOpenExisting, 0), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
}

}  // namespace
