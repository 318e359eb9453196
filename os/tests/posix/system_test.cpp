// Known folders, the OS version setting, privileges, message boxes and the
// device-change broadcast.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../helper.h"
#include "os/kernel.h"
#include "os/system.h"
#include "os/testing.h"
#include "os/ui.h"

namespace {

// Checks the system and user-interface services against state the test controls: folders under the
// root named by OLK_SYSTEM_ROOT, an OS version that can be overridden, message boxes answered
// without a user, and device-change messages between processes. Message boxes take their answer
// from a recorder's queue or fall back to the default button. A device-change watch is a waitable
// handle with its own backlog, so the tests wait on it, read until it is empty and then close it.
TEST(System, KnownFoldersLieUnderTheMachineStateRoot) {
  const std::string root = std::getenv("OLK_SYSTEM_ROOT");
  struct Row {
    os::KnownFolder folder;
    const char* path;
  } rows[] = {{os::KnownFolder::CommonAppData, "/ProgramData"},
              {os::KnownFolder::ProgramFiles, "/Program Files"},
              {os::KnownFolder::System, "/Windows/System32"},
              {os::KnownFolder::SystemX86, "/Windows/SysWOW64"},
              {os::KnownFolder::Temp, "/Temp"}};
  for (const Row& r : rows) {
    std::string p;
    ASSERT_TRUE(os::GetKnownFolder(r.folder, &p));
    EXPECT_EQ(p, root + r.path);
  }
  // A null output pointer gives false.
  EXPECT_FALSE(os::GetKnownFolder(os::KnownFolder::Windows, nullptr));
}

// The override is stored by one call and seen by the next version query, so the order of set, read
// and reset matters here.
TEST(System, OsVersionAndItsTestSetting) {
  os::OsVersion v;
  ASSERT_TRUE(os::GetOsVersion(&v));
  EXPECT_EQ(v.major, 10u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.platformId, 2u);
  ASSERT_TRUE(os::SetOsVersionOverride(6, 1, 7601));
  ASSERT_TRUE(os::GetOsVersion(&v));
  // Major and minor are folded into one number: 6 * 100 + 1 = 601.
  EXPECT_EQ(v.major * 100 + v.minor, 601u);
  EXPECT_EQ(v.build, 7601u);
  // Three zeros remove the override, and the version reads as 10 again. Leaving it set could
  // change what later code sees.
  ASSERT_TRUE(os::SetOsVersionOverride(0, 0, 0));
  ASSERT_TRUE(os::GetOsVersion(&v));
  EXPECT_EQ(v.major, 10u);
  EXPECT_TRUE(os::EnablePrivilege("SeLoadDriverPrivilege"));
}

// Each type combines a button set with an optional icon and default-button flag. The answer
// follows the chosen position, as in Abort, Retry, Ignore with the third button giving Ignore. A
// position the set does not have falls back to the first button.
TEST(MessageBoxes, DefaultAnswerIsTheDefaultButton) {
  struct Row {
    uint32_t type;
    int answer;
  } rows[] = {{os::kMbOk | os::kMbIconWarning, os::kIdOk},
              {os::kMbYesNo | os::kMbDefButton2, os::kIdNo},
              {os::kMbAbortRetryIgnore | os::kMbIconError, os::kIdAbort},
              {os::kMbAbortRetryIgnore | os::kMbDefButton3, os::kIdIgnore},
              {os::kMbOkCancel | os::kMbDefButton3, os::kIdOk},  // no third button
              {os::kMbRetryCancel | os::kMbDefButton2, os::kIdCancel}};
  // The type is printed on failure because the loop would otherwise not show which row was wrong.
  for (const Row& r : rows) EXPECT_EQ(os::MessageBoxDefaultAnswer(r.type), r.answer) << r.type;
  // Without a hook the box only goes to standard error.
  testing::internal::CaptureStderr();
  EXPECT_EQ(os::MessageBox(0, "Camera 10.0.0.2.\n Packet Size 8000 > NIC MTU 1500!",
                           "VX3_GigE2.dll: Error Packet Size!", os::kMbOk | os::kMbIconError),
            os::kIdOk);
  std::string err = testing::internal::GetCapturedStderr();
  // Caption and text are searched for separately, so the layout around them may change without
  // breaking the test.
  EXPECT_NE(err.find("VX3_GigE2.dll: Error Packet Size!"), std::string::npos);
  EXPECT_NE(err.find("Packet Size 8000 > NIC MTU 1500!"), std::string::npos);
}

// Hands the pressed button back as the thread's exit code, so the test can read the answer given
// on another thread.
uint32_t ShowFromThread(void*) {
  return static_cast<uint32_t>(os::MessageBox(0, "Delete the entry?", "netpurge", os::kMbYesNo));
}

// One recorder, made on the test thread, must catch a box shown on a second thread as well as one
// shown here.
TEST(MessageBoxes, RecorderSeesBoxesOfEveryThreadAndAnswers) {
  os::MessageBoxRecorder boxes;
  boxes.QueueAnswer(os::kIdNo);
  os::Handle t = os::CreateThread(ShowFromThread, nullptr);
  // The wait comes before reading the exit code, since that code is the box's answer only once the
  // thread has ended.
  ASSERT_EQ(os::WaitForSingleObject(t, 5000), os::kWaitObject0);
  uint32_t answer = 0;
  os::GetExitCodeThread(t, &answer);
  os::CloseHandle(t);
  EXPECT_EQ(answer, static_cast<uint32_t>(os::kIdNo));
  // The single queued No was used by the thread, so this box gets its default button, Yes. Its
  // null caption is recorded as "Error", checked below.
  EXPECT_EQ(os::MessageBox(0, "again", nullptr, os::kMbYesNo), os::kIdYes);  // queue empty: default
  auto list = boxes.Boxes();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].caption, "netpurge");
  EXPECT_EQ(list[0].text, "Delete the entry?");
  EXPECT_EQ(list[0].type, os::kMbYesNo);
  EXPECT_EQ(list[1].caption, "Error");
}

// Follows one message from a helper process to this one, then checks ordering and where a new
// watch starts.
TEST(DeviceChange, BroadcastOfAnotherProcessWakesTheWatch) {
  os::Handle watch = os::CreateDeviceChangeWatch();
  ASSERT_NE(watch, 0u);
  os::Handle stop = os::CreateEvent(true, false, nullptr);
  // The stop event is never set. It takes index 0, so a wake-up by the watch must return the base
  // value plus 1.
  os::Handle both[2] = {stop, watch};
  // A short wait first shows that a new watch starts unsignalled; otherwise the later wake-up
  // would prove nothing.
  EXPECT_EQ(os::WaitForMultipleObjects(2, both, 50), os::kWaitTimeout);
  os::Handle helper = ostest::StartHelper({"broadcast", "7"});
  ASSERT_NE(helper, 0u);
  EXPECT_EQ(os::WaitForMultipleObjects(2, both, 10000), os::kWaitObject0 + 1);
  os::DeviceChangeMessage m{};
  ASSERT_TRUE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(m.wParam, os::kDbtDevNodesChanged);
  EXPECT_EQ(m.lParam, 0);
  EXPECT_NE(m.senderProcessId, os::GetCurrentProcessId());
  // One broadcast gives one message. Reading it empties the backlog, and the zero-length wait
  // confirms that the handle is no longer signalled.
  EXPECT_FALSE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(os::WaitForSingleObject(watch, 0), os::kWaitTimeout);
  os::WaitForSingleObject(helper, 5000);
  os::CloseHandle(helper);

  // Own broadcasts too, in order; a watch made later sees only later ones.
  ASSERT_TRUE(os::BroadcastDeviceChange(7, 0));
  // Created between the two broadcasts, so it gets 8 but not 7, while the older watch gets both in
  // order.
  os::Handle late = os::CreateDeviceChangeWatch();
  ASSERT_TRUE(os::BroadcastDeviceChange(8, -1));
  ASSERT_TRUE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(m.wParam, 7u);
  ASSERT_TRUE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(m.wParam, 8u);
  EXPECT_EQ(m.lParam, -1);
  ASSERT_TRUE(os::ReadDeviceChange(late, &m));
  EXPECT_EQ(m.wParam, 8u);
  EXPECT_FALSE(os::ReadDeviceChange(late, &m));
  os::CloseHandle(late);
  os::CloseHandle(watch);
  os::CloseHandle(stop);
}

// Overfills a watch that is not read meanwhile. Of the messages 0 to 99 the newest 64 remain, so
// the first one read is 100 - 64 = 36.
TEST(DeviceChange, SlowWatchKeepsTheNewest) {
  os::Handle watch = os::CreateDeviceChangeWatch();
  for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(os::BroadcastDeviceChange(i, 0));
  os::DeviceChangeMessage m{};
  uint32_t count = 0, first = 0;
  while (os::ReadDeviceChange(watch, &m)) {
    // The increment happens after the comparison, so the value is taken from the first message
    // alone.
    if (count++ == 0) first = static_cast<uint32_t>(m.wParam);
  }
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(first, 36u);
  os::CloseHandle(watch);
}

}  // namespace
