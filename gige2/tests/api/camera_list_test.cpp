// The shared camera list: what other processes see at the format's raw
// offsets, the discovery refresh, the discovery-running word and the DLL
// numbers.
#include "api_fixture.h"
#include "os/time.h"

namespace gige2test {
namespace {

using namespace gige2;

using CameraListTest = ApiTest;

// Offsets of the format, as another process reads them.
constexpr size_t kOpenCountAll = 12;
constexpr size_t kOwners = 16;
size_t AckIp(uint32_t n) { return 1016 + (n - 1) * 256 + 44; }
size_t Identifier(uint32_t n) { return 22904 + (n - 1) * 8; }
constexpr size_t kListCount = 23288;
constexpr size_t kDiscoveryRunning = 23289;
size_t ListNumber(uint32_t d, uint32_t i) { return 23549 + (d - 1) * 128 + i * 4; }
size_t OpenFlagAt(uint32_t d, uint32_t i) { return 24573 + (d - 1) * 128 + i * 4; }

std::vector<std::string> Check(size_t offset, size_t size, uint64_t value) {
  return {std::to_string(offset), std::to_string(size), Hex(value)};
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all{"check"};
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string Unique(const char* base) { return std::string(base) + std::to_string(os::GetTickCount64()); }

TEST_F(CameraListTest, TwoProcessesSeeOneCameraList) {
  Discover(Standard(3));
  ASSERT_EQ(Check_Device_Availability(0), 0u);
  // A process that knows only the format finds the list at its offsets.
  std::vector<std::vector<std::string>> checks{Check(kListCount, 1, 3)};
  for (uint32_t n = 1; n <= 3; ++n) {
    checks.push_back(Check(AckIp(n), 4, Ip(("192.168.1." + std::to_string(19 + n)).c_str())));
    checks.push_back(Check(Identifier(n), 8, 0x0000001234560000ull + n));  // MAC 00-12-34-56-00-0n
  }
  EXPECT_EQ(RunProgram("gige2_raw_list", Join(checks)), 0u);

  // A second process of the library opens number 0 and gets the first camera.
  const std::string ready = Unique("peer.ready"), done = Unique("peer.done");
  const os::UniqueHandle readyEvent(os::CreateEvent(true, false, ready.c_str()));
  const os::UniqueHandle doneEvent(os::CreateEvent(true, false, done.c_str()));
  const os::UniqueHandle peer = StartProgram("gige2_api_peer", {"open", "3", "0", "1", ready, done});
  ASSERT_TRUE(peer);
  ASSERT_EQ(os::WaitForSingleObject(readyEvent.get(), 20000), os::kWaitObject0);
  EXPECT_EQ(RunProgram("gige2_raw_list", Join({Check(OpenFlagAt(2, 0), 4, 1), Check(ListNumber(2, 0), 4, 1),
                                               Check(kOpenCountAll, 4, 1)})),
            0u);

  // This process's number 0 takes the next vacant camera; the peer's handle
  // value means nothing here, and this process's handle nothing there.
  CameraHandle mine = Open(0);
  EXPECT_EQ(RecordedListNumber(0), 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mine), HandleOfListNumber(2));
  EXPECT_EQ(RunProgram("gige2_api_peer", {"close", Hex(reinterpret_cast<uintptr_t>(mine)), Hex(kErrDeviceNotAvailable)}),
            0u);
  EXPECT_TRUE(OpenFlag(0));

  os::SetEvent(doneEvent.get());
  ASSERT_EQ(os::WaitForSingleObject(peer.get(), 20000), os::kWaitObject0);
  uint32_t code = 99;
  os::GetExitCodeProcess(peer.get(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Raw32(OpenFlagAt(2, 0)), 0u);
  EXPECT_EQ(Raw32(ListNumber(2, 0)), 0u);
  EXPECT_EQ(Raw32(kOpenCountAll), 1u);
}

TEST_F(CameraListTest, RefreshKeepsOpenEntriesAndAddsNewCameras) {
  Discover({StandardCamera(2), StandardCamera(3)});
  CameraHandle h = Open(0);  // camera 2 at list number 1
  ASSERT_EQ(RecordedListNumber(0), 1u);
  const uint64_t identifier = CameraTable()->identifiers[0];

  // Camera 1 sorts first now, camera 3 is gone, camera 4 is new.
  Discover({StandardCamera(1), StandardCamera(2), StandardCamera(4)});
  ASSERT_EQ(Check_Device_Availability(1), 0u);
  EXPECT_EQ(CameraTable()->listCount, 3);
  EXPECT_EQ(Raw32(AckIp(1)), Ip("192.168.1.21"));
  EXPECT_EQ(CameraTable()->identifiers[0], identifier);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h), HandleOfListNumber(1));
  EXPECT_EQ(Raw32(AckIp(2)), Ip("192.168.1.20"));
  EXPECT_EQ(Raw32(AckIp(3)), Ip("192.168.1.23"));
  // The new cameras can be opened.
  Open(1);
  Open(2);
  EXPECT_EQ(RecordedListNumber(1), 2u);
  EXPECT_EQ(RecordedListNumber(2), 3u);
  CameraHandle none = nullptr;
  EXPECT_EQ(Open_Cam(3, &none), kErrDeviceNotAvailable);

  // Cameras that are gone and not open leave the list.
  Discover({StandardCamera(2)});
  ASSERT_EQ(Close_Cam(&h), 0u);
  CameraHandle third = reinterpret_cast<CameraHandle>(HandleOfListNumber(3));
  ASSERT_EQ(Close_Cam(&third), 0u);
  EXPECT_EQ(Check_Device_Availability(5), 0u);  // camera 2, now vacant at list number 1
  EXPECT_EQ(CameraTable()->listCount, 2);       // number 1 still holds camera 1 at list number 2
  EXPECT_EQ(Raw32(AckIp(2)), Ip("192.168.1.20"));
  EXPECT_EQ(Raw32(AckIp(3)), 0u);
}

TEST_F(CameraListTest, OnlySecondGenerationCamerasAreOpened) {
  FakeCamera gen1 = StandardCamera(1);
  gen1.deviceVersion = "GigE Gen1";
  Discover({gen1, StandardCamera(2)});
  Open(0);
  EXPECT_EQ(RecordedListNumber(0), 2u);
  CameraHandle h = nullptr;
  EXPECT_EQ(Open_Cam(1, &h), kErrDeviceNotAvailable);  // all second-generation cameras taken
  EXPECT_EQ(Check_Device_Availability(32), kErrInvalidCameraNumber);
}

TEST_F(CameraListTest, DiscoveryFailureLeavesTheList) {
  Discover(Standard(2));
  ASSERT_EQ(Check_Device_Availability(0), 0u);
  Tessel().discoveryResult = 0xC018;
  EXPECT_EQ(Check_Device_Availability(0), kErrDeviceNotAvailable);
  EXPECT_EQ(CameraTable()->listCount, 2);
  EXPECT_EQ(Raw32(kDiscoveryRunning), 0u);
}

TEST_F(CameraListTest, WaitsForAnotherProcessesDiscovery) {
  Discover(Standard(1));
  const std::string ready = Unique("flag.ready");
  const os::UniqueHandle readyEvent(os::CreateEvent(true, false, ready.c_str()));
  const os::UniqueHandle holder = StartProgram("gige2_raw_list", {"hold-flag", ready, "600"});
  ASSERT_TRUE(holder);
  ASSERT_EQ(os::WaitForSingleObject(readyEvent.get(), 20000), os::kWaitObject0);
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(Check_Device_Availability(0), 0u);
  EXPECT_GE(os::GetTickCount64() - start, 300u);
  EXPECT_EQ(Tessel().discoveries, 1);
  EXPECT_EQ(Raw32(kDiscoveryRunning), 0u);
  os::WaitForSingleObject(holder.get(), 20000);
}

TEST_F(CameraListTest, StaleDiscoveryWordIsTakenOver) {
  Discover(Standard(1));
  // A process that died while discovering left the word set.
  SetRaw32(kDiscoveryRunning, 1);
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(Check_Device_Availability(0), kErrDeviceNotAvailable);
  const uint64_t waited = os::GetTickCount64() - start;
  EXPECT_GE(waited, 2000u);
  EXPECT_LT(waited, 30000u);  // ends at its time-out (bound far above it: the machine may be busy)
  EXPECT_EQ(Raw32(kDiscoveryRunning), 0u);
  EXPECT_EQ(Tessel().discoveries, 0);
  // The next call discovers at once.
  EXPECT_EQ(Check_Device_Availability(0), 0u);
  EXPECT_EQ(Tessel().discoveries, 1);
}

TEST_F(CameraListTest, DllNumbersAreUniqueAndANinthProcessIsRefused) {
  EXPECT_EQ(DllNumber(), 1u);
  // Seven more live processes (this one stands in for them): no number left.
  for (uint32_t d = 2; d <= 8; ++d) SetRaw32(kOwners + (d - 1) * 4, os::GetCurrentProcessId());
  EXPECT_EQ(RunProgram("gige2_api_peer", {"has-list", "0"}), 0u);

  // The process of number 8 ended without detaching, a camera open: its
  // number is given out again and its row cleared.
  uint32_t deadPid = 0;
  {
    const os::UniqueHandle p = StartProgram("gige2_raw_list", {"exit"}, &deadPid);
    ASSERT_TRUE(p);
    ASSERT_EQ(os::WaitForSingleObject(p.get(), 20000), os::kWaitObject0);
  }
  SetRaw32(kOwners + 7 * 4, deadPid);
  SetRaw32(OpenFlagAt(8, 0), 1);
  SetRaw32(ListNumber(8, 0), 1);
  SetRaw32(kOpenCountAll, 1);
  EXPECT_EQ(RunProgram("gige2_api_peer", {"has-list", "1"}), 0u);
  EXPECT_EQ(Raw32(OpenFlagAt(8, 0)), 0u);
  EXPECT_EQ(Raw32(ListNumber(8, 0)), 0u);
  EXPECT_EQ(Raw32(kOpenCountAll), 0u);
  EXPECT_EQ(Raw32(kOwners + 7 * 4), 0u);  // the peer gave it back when it ended
}

}  // namespace
}  // namespace gige2test
