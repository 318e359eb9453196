// What the Win32 layer adds to the system's own calls: a test's machine in
// the registry (with the 32-bit view of HKLM\SOFTWARE) and its folders under
// the machine-state root, boxes that never wait, the broadcast queue, and
// stand-in drivers behind CreateFile and DeviceIoControl.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/devdriver.h"
#include "os/devio.h"
#include "os/file.h"
#include "os/registry.h"
#include "os/system.h"
#include "os/testing.h"
#include "os/ui.h"

namespace {

TEST(Win32Registry, TestMachineWithThe32BitViewOfSoftware) {
  const char* key = "SOFTWARE\\OLK Test\\Views";
  // Written in the other width's view: this width's own view does not see it.
  const uint32_t other = sizeof(void*) == 8 ? os::kKeyWow64_32Key : os::kKeyWow64_64Key;
  ASSERT_EQ(os::RegSetDword(os::kHkeyLocalMachine, key, "Width", other, 1), 0u);
  uint32_t v = 0;
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, key, "Width", 0, &v), os::kErrorFileNotFound);
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, key, "Width", other, &v), 0u);
  EXPECT_EQ(os::RegGetDword(os::kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\OLK Test\\Views", "Width",
                            os::kKeyWow64_64Key, &v),
            sizeof(void*) == 8 ? 0u : os::kErrorFileNotFound);

  // Keys with sub-keys are deleted as a tree only.
  ASSERT_EQ(os::RegSetString(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test\\A\\B", "Name", 0, "value"), 0u);
  os::RegKey k = 0;
  ASSERT_EQ(os::RegOpenKeyEx(os::kHkeyLocalMachine, "SOFTWARE\\OLK Test", os::kKeyRead, &k), 0u);
  char name[32];
  uint32_t size = sizeof name;
  ASSERT_EQ(os::RegEnumKeyEx(k, 0, name, &size), 0u);
  EXPECT_STREQ(name, "A");
  EXPECT_EQ(size, 1u);
  os::RegCloseKey(k);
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
    EXPECT_EQ(path.rfind(root + "\\", 0), 0u) << path;
    EXPECT_TRUE(os::DirectoryExists(path.c_str())) << path;
  }
  os::OsVersion v{};
  ASSERT_TRUE(os::SetOsVersionOverride(6, 1, 7601));
  ASSERT_TRUE(os::GetOsVersion(&v));
  EXPECT_EQ(v.major * 1000000 + v.minor * 100000 + v.build, 6107601u);
  EXPECT_TRUE(os::SetOsVersionOverride(0, 0, 0));
}

TEST(Win32Ui, BoxesOfATestNeverWaitAndBroadcastsReachWatches) {
  EXPECT_EQ(os::MessageBox(0, "text", "caption", os::kMbYesNoCancel | os::kMbDefButton2), os::kIdNo);
  {
    os::MessageBoxRecorder boxes;
    boxes.QueueAnswer(os::kIdRetry);
    EXPECT_EQ(os::MessageBox(0, "again?", nullptr, os::kMbRetryCancel), os::kIdRetry);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
  }
  os::Handle watch = os::CreateDeviceChangeWatch();
  ASSERT_NE(watch, 0u);
  EXPECT_EQ(os::WaitForSingleObject(watch, 0), os::kWaitTimeout);
  ASSERT_TRUE(os::BroadcastDeviceChange(os::kDbtDevNodesChanged, 5));
  ASSERT_EQ(os::WaitForSingleObject(watch, 2000), os::kWaitObject0);
  os::DeviceChangeMessage m{};
  ASSERT_TRUE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(m.wParam, os::kDbtDevNodesChanged);
  EXPECT_EQ(m.lParam, 5);
  EXPECT_EQ(m.senderProcessId, os::GetCurrentProcessId());
  EXPECT_FALSE(os::ReadDeviceChange(watch, &m));
  EXPECT_EQ(os::WaitForSingleObject(watch, 0), os::kWaitTimeout);
  EXPECT_TRUE(os::CloseHandle(watch));
  EXPECT_FALSE(os::ReadDeviceChange(watch, &m));
}

// A stand-in that answers code 1 at once and keeps every other request.
class HoldingFile : public os::driver::File {
 public:
  void Submit(std::shared_ptr<os::driver::Request> r) override {
    if (r->Code() == 1) {
      uint32_t v = 42;
      r->WriteOutput(0, &v, sizeof v);
      r->Complete(0, sizeof v);
    } else {
      held = r;
    }
  }
  std::shared_ptr<os::driver::Request> held;
};
class HoldingDevice : public os::driver::Device {
 public:
  uint32_t Open(uint32_t, uint32_t, std::unique_ptr<os::driver::File>* file) override {
    auto f = std::make_unique<HoldingFile>();
    last = f.get();
    *file = std::move(f);
    return 0;
  }
  HoldingFile* last = nullptr;
};

TEST(Win32Devices, StandInAnswersSynchronousAndOverlappedRequests) {
  for (const char* absent : {"\\\\.\\OLKNoSuchDevice", "\\\\.\\Globals\\OLKNoSuchDevice"}) {
    EXPECT_EQ(os::CreateFile(absent, os::kGenericRead, 0, os::kOpenExisting, 0), 0u);
    EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound) << absent;
  }
  auto device = std::make_shared<HoldingDevice>();
  ASSERT_TRUE(os::driver::RegisterDevice("OLKWin32Test", device));
  os::Handle h = os::CreateFile("\\\\.\\Globals\\olkwin32test", os::kGenericRead | os::kGenericWrite, 0,
                                os::kOpenExisting, os::kFileFlagOverlapped);
  ASSERT_NE(h, 0u) << os::GetLastError();
  uint32_t out = 0, bytes = 0;
  EXPECT_TRUE(os::DeviceIoControl(h, 1, nullptr, 0, &out, sizeof out, &bytes));
  EXPECT_EQ(out, 42u);
  EXPECT_EQ(bytes, 4u);

  os::Overlapped ov{};
  ov.event = os::CreateEvent(true, false, nullptr);
  EXPECT_FALSE(os::DeviceIoControl(h, 2, "in", 2, &out, sizeof out, &bytes, &ov));
  EXPECT_EQ(os::GetLastError(), os::kErrorIoPending);
  EXPECT_FALSE(os::GetOverlappedResult(h, &ov, &bytes, false));
  EXPECT_EQ(os::GetLastError(), os::kErrorIoIncomplete);
  // Completed later by the driver: result and event as the system gives them.
  ASSERT_TRUE(device->last && device->last->held);
  EXPECT_EQ(device->last->held->InputSize(), 2u);
  uint32_t late = 7;
  EXPECT_TRUE(device->last->held->WriteOutput(0, &late, sizeof late));
  EXPECT_TRUE(device->last->held->Complete(0, sizeof late));
  EXPECT_EQ(os::WaitForSingleObject(ov.event, 0), os::kWaitObject0);
  EXPECT_TRUE(os::GetOverlappedResult(h, &ov, &bytes, true));
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(out, 7u);

  // Cancelled: the driver can neither write nor complete any more.
  EXPECT_FALSE(os::DeviceIoControl(h, 3, nullptr, 0, &out, sizeof out, &bytes, &ov));
  EXPECT_TRUE(os::CancelIoEx(h, &ov));
  EXPECT_FALSE(os::GetOverlappedResult(h, &ov, &bytes, true));
  EXPECT_EQ(os::GetLastError(), os::kErrorOperationAborted);
  EXPECT_TRUE(device->last->held->Cancelled());
  EXPECT_FALSE(device->last->held->WriteOutput(0, &late, sizeof late));
  EXPECT_FALSE(device->last->held->Complete(0, 0));
  EXPECT_FALSE(os::CancelIoEx(h, &ov));
  EXPECT_EQ(os::GetLastError(), os::kErrorNotFound);
  EXPECT_FALSE(os::WriteFile(h, "x", 1, &bytes));
  EXPECT_TRUE(os::CloseHandle(h));
  os::CloseHandle(ov.event);
  EXPECT_TRUE(os::driver::UnregisterDevice("OLKWIN32TEST"));
}

}  // namespace
