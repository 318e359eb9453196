// What the Win32 layer adds to the system's own calls: a test's machine in
// the registry (with the 32-bit view of HKLM\SOFTWARE) and its folders under
// the machine-state root, boxes that never wait, the broadcast queue, and
// absent drivers' device paths.
#include <gtest/gtest.h>

#include <string>

#include "os/file.h"
#include "os/registry.h"
#include "os/system.h"
#include "os/testing.h"
#include "os/ui.h"

namespace {

// The value is written in the registry view of the other process width, so one test covers both
// builds: a 64-bit build writes to the 32-bit view, a 32-bit build to the 64-bit one.
TEST(Win32Registry, TestMachineWithThe32BitViewOfSoftware) {
  const char* key = "SOFTWARE\\OLK Test\\Views";
  // Written in the other width's view: this width's own view does not see it.
  const uint32_t other = sizeof(void*) == 8 ? os::kKeyWow64_32Key : os::kKeyWow64_64Key;
  ASSERT_EQ(os::RegSetDword(os::kHkeyLocalMachine, key, "Width", other, 1), 0u);
  uint32_t v = 0;
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, key, "Width", 0, &v), os::kErrorFileNotFound);
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, key, "Width", other, &v), 0u);
  // In a 64-bit build the value went to the 32-bit view, which the 64-bit view shows below
  // Wow6432Node. In a 32-bit build it went to the plain 64-bit path, so nothing is found here.
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\OLK Test\\Views", "Width",
                            os::kKeyWow64_64Key, &v),
            sizeof(void*) == 8 ? 0u : os::kErrorFileNotFound);

  // Keys with sub-keys are deleted as a tree only.
  ASSERT_EQ(os::RegSetString(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test\\A\\B", "Name", 0, "value"), 0u);
  os::RegKey k = 0;
  ASSERT_EQ(os::RegOpenKeyEx(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test", os::kKeyRead, &k), 0u);
  char name[32];
  uint32_t size = sizeof name;
  // The size goes in as the buffer's capacity, 32, and comes back as the name's length without its
  // terminator, 1 for "A".
  ASSERT_EQ(os::RegEnumKeyEx(k, 0, name, &size), 0u);
  EXPECT_STREQ(name, "A");
  EXPECT_EQ(size, 1u);
  os::RegCloseKey(k);
  // A still holds B, so the plain delete is refused, while the tree delete one level up takes
  // both.
  EXPECT_EQ(os::RegDeleteKeyEx(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test\\A", 0), os::kErrorAccessDenied);
  EXPECT_EQ(os::RegDeleteTree(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test"), 0u);
  std::string s;
  EXPECT_EQ(os::RegGetString(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test\\A\\B", "Name", 0, &s),
            os::kErrorFileNotFound);
}

TEST(Win32System, FoldersLiveUnderTheMachineStateRoot) {
  const std::string root = os::SystemRoot();
  ASSERT_FALSE(root.empty());
  for (auto f : {os::KnownFolder::CommonAppData, os::KnownFolder::ProgramFiles, os::KnownFolder::System,
                 os::KnownFolder::Temp}) {
    std::string path;
    ASSERT_TRUE(os::GetKnownFolder(f, &path));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The added backslash keeps out a sibling folder whose name merely begins with the
    // root's.
    EXPECT_EQ(path.rfind(root + "\\", 0), 0u) << path;
    EXPECT_TRUE(os::DirectoryExists(path.c_str())) << path;
  }
  os::OsVersion v{};
  ASSERT_TRUE(os::SetOsVersionOverride(6, 1, 7601));
  ASSERT_TRUE(os::GetOsVersion(&v));
  // The three parts are packed into one number: 6 * 1000000 + 1 * 100000 + 7601 = 6107601.
  EXPECT_EQ(v.major * 1000000 + v.minor * 100000 + v.build, 6107601u);
  EXPECT_TRUE(os::SetOsVersionOverride(0, 0, 0));
}

TEST(Win32Ui, BoxesOfATestNeverWaitAndBroadcastsReachWatches) {
  // No recorder exists yet, so the answer is the default button: the second of Yes, No and Cancel.
  EXPECT_EQ(os::MessageBox(0, "text", "caption", os::kMbYesNoCancel | os::kMbDefButton2), os::kIdNo);
  {
    os::MessageBoxRecorder boxes;
    boxes.QueueAnswer(os::kIdRetry);
    // The queued answer is returned, and the null caption is recorded as "Error".
    EXPECT_EQ(os::MessageBox(0, "again?", nullptr, os::kMbRetryCancel), os::kIdRetry);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
  }
  os::Handle watch = os::CreateDeviceChangeWatch();
  ASSERT_NE(watch, 0u);
  // A zero timeout only polls, and shows that nothing is pending before the broadcast.
  EXPECT_EQ(os::WaitForSingleObject(watch, 0), os::kWaitTimeout);
  ASSERT_TRUE(os::BroadcastDeviceChange(os::kDbtDevNodesChanged, 5));
  ASSERT_EQ(os::WaitForSingleObject(watch, 2000), os::kWaitObject0);
  os::DeviceChangeMessage m{};
  ASSERT_TRUE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(m.wParam, os::kDbtDevNodesChanged);
  EXPECT_EQ(m.lParam, 5);
  EXPECT_EQ(m.senderProcessId, os::GetCurrentProcessId());
  // One broadcast gives one message: the second read finds none and the handle is no longer
  // signalled.
  EXPECT_FALSE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(os::WaitForSingleObject(watch, 0), os::kWaitTimeout);
  EXPECT_TRUE(os::CloseHandle(watch));
  EXPECT_FALSE(os::ReadDeviceChange(watch, &m));
}

TEST(Win32Devices, AbsentDriverInBothPathForms) {
  for (const char* absent : {"\\\\.\\OLKNoSuchDevice", "\\\\.\\Globals\\OLKNoSuchDevice"}) {
    // A failed open gives 0 here, not the system's own invalid handle value of -1.
    EXPECT_EQ(os::CreateFile(absent, os::kGenericRead, 0, os::kOpenExisting, 0), 0u);
    EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound) << absent;
  }
}

}  // namespace
