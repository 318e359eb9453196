// Open_Cam_Ext, Close_Cam and the handle lookup at the API level.
#include <fstream>
#include <sstream>

#include "api_fixture.h"
#include "os/file.h"
#include "os/system.h"
#include "os/ui.h"

namespace gige2test {
namespace {

using namespace gige2;

using OpenCloseTest = ApiTest;

TEST_F(OpenCloseTest, NumberOutOfRangeOrFlagBitZeroesTheHandle) {
  Discover(Standard(2));
  for (OpenWord word : {32u, 0x100u, 0x1000u | 1u, 0xFFFFFFFFu}) {
    CameraHandle h = reinterpret_cast<CameraHandle>(uintptr_t{0x1234});
    EXPECT_EQ(Open_Cam_Ext(word, &h, nullptr), kErrInvalidCameraNumber) << Hex(word);
    EXPECT_EQ(h, nullptr) << Hex(word);
  }
  EXPECT_EQ(Tessel().discoveries, 0);
  EXPECT_EQ(Open_Cam_Ext(32, nullptr, nullptr), kErrInvalidCameraNumber);
  EXPECT_EQ(Open_Cam_Ext(0, nullptr, nullptr), kErrBadArgument);
}

TEST_F(OpenCloseTest, ReopenGivesTheSameHandleOnlyToItsNumber) {
  Discover(Standard(2));
  CameraHandle first = Open(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first), HandleOfListNumber(1));
  CameraHandle second = Open(1);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);

  // Handle 0: the open camera's handle again, nothing opened anew.
  const int discoveries = Tessel().discoveries;
  CameraHandle again = nullptr;
  EXPECT_EQ(Open_Cam_Ext(0, &again, nullptr), 0u);
  EXPECT_EQ(again, first);
  // The caller's own handle: accepted as it is.
  EXPECT_EQ(Open_Cam_Ext(0, &again, nullptr), 0u);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Tessel().discoveries, discoveries);

  // A handle of another number, or of a number that is not open.
  CameraHandle wrong = second;
  EXPECT_EQ(Open_Cam_Ext(0, &wrong, nullptr), kErrHandleMismatch);
  EXPECT_EQ(wrong, second);
  EXPECT_EQ(Open_Cam_Ext(2, &wrong, nullptr), kErrHandleMismatch);
}

TEST_F(OpenCloseTest, OpenByNumberPrefersAFreeCameraToOneAnotherApplicationHolds) {
  std::vector<FakeCamera> cameras = Standard(3);
  cameras[0].available = 0;  // held by another application
  cameras[1].deviceVersion = "GigE Gen1";
  Discover(cameras);
  Open(0);
  EXPECT_EQ(RecordedListNumber(0), 3u);
  // With no free camera left, the held one is taken as it is.
  Open(1);
  EXPECT_EQ(RecordedListNumber(1), 1u);
}

TEST_F(OpenCloseTest, OpenByAddressTakesThatCamera) {
  Discover(Standard(3));
  OpenParams params{};
  params.dwOpenOptions[0] = 0xC0A80116;  // 192.168.1.22, camera 3
  CameraHandle h = nullptr;
  ASSERT_EQ(Open_Cam_Ext(5, &h, &params), 0u);
  EXPECT_EQ(RecordedListNumber(5), 3u);
  // Taken: a second open by that address finds no camera.
  CameraHandle other = nullptr;
  EXPECT_EQ(Open_Cam_Ext(6, &other, &params), kErrInvalidCameraNumber);
  EXPECT_EQ(other, nullptr);
}

TEST_F(OpenCloseTest, CloseCamOfUnknownOrClosedHandle) {
  Discover(Standard(1));
  CameraHandle never = reinterpret_cast<CameraHandle>(HandleOfListNumber(1));
  EXPECT_EQ(Close_Cam(&never), kErrDeviceNotAvailable);

  CameraHandle h = Open(0);
  CameraHandle copy = h;
  ASSERT_EQ(Close_Cam(&h), 0u);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Sessions().closes, 1);
  EXPECT_FALSE(OpenFlag(0));
  EXPECT_EQ(Raw32(12), 0u);  // cameras open in all processes
  // The same variable again holds 0; a copy of the old value is unknown now.
  EXPECT_EQ(Close_Cam(&h), kErrDeviceNotAvailable);
  EXPECT_EQ(Close_Cam(&copy), kErrDeviceNotAvailable);
  EXPECT_EQ(Close_Cam(nullptr), kErrBadArgument);
  EXPECT_EQ(Sessions().closes, 1);
}

TEST_F(OpenCloseTest, FailedOpenLeavesNothingTaken) {
  Discover(Standard(1));
  struct Case {
    uint32_t result;
    bool afterBookkeeping;
  };
  for (Case c : {Case{kErrDeviceOpened, false}, Case{kErrDeviceNotAvailable, true}}) {
    Sessions().openResult = c.result;
    Sessions().openFailsAfterBookkeeping = c.afterBookkeeping;
    CameraHandle h = nullptr;
    EXPECT_EQ(Open_Cam(0, &h), c.result);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(OpenFlag(0));
    EXPECT_EQ(RecordedListNumber(0), 0u);
    EXPECT_EQ(Raw32(12), 0u);
    for (uint32_t k = 1; k <= kMaxCameras; ++k) EXPECT_EQ(int32_t{CameraTable()->inUse[k - 1]}, 0) << k;
  }
  // A session that cannot be created gives 0x80322001.
  ResetFakeSessions();
  Sessions().createError = kErrDeviceNotAvailable;
  CameraHandle h = nullptr;
  EXPECT_EQ(Open_Cam(0, &h), kErrInvalidCameraNumber);
  ResetFakeSessions();
  EXPECT_NE(Open(0), nullptr);
}

TEST_F(OpenCloseTest, UnavailableCameraIsRefusedWhereAvailabilityCounts) {
  Discover(Standard(1));
  CameraHandle h = Open(0);
  uint32_t count = 0;
  EXPECT_EQ(Get_Pending_Buffer(h, &count), 0u);
  // Connection lost: commands and image requests are refused, the lookup-only
  // exports still find the camera.
  SetConnectionOk(1, 0);
  uint8_t telegram[5] = {0x01, 0x10, 5, 0, 0}, answer[16];
  EXPECT_EQ(Control_Command(h, telegram, 5, answer, sizeof answer), kErrDeviceNotAvailable);
  EXPECT_EQ(Get_Pending_Buffer(h, &count), kErrDeviceNotAvailable);
  EXPECT_EQ(Driver_Status_Info(h), 0u);
  EXPECT_EQ(Cancel_Images(h), 0u);
  EXPECT_EQ(Get_Generation_Count(h, &count), 0u);
  EXPECT_EQ(count, 1u);
  SetConnectionOk(1, 1);
  EXPECT_EQ(Control_Command(h, telegram, 5, answer, sizeof answer), 0u);
  EXPECT_EQ(Control_Command(h, nullptr, 5, answer, sizeof answer), kErrBadArgument);
  EXPECT_EQ(Sessions().controlCommands, 1);

  count = 77;
  EXPECT_EQ(Get_Generation_Count(nullptr, &count), kErrDeviceNotAvailable);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Get_Generation_Count(h, nullptr), kErrBadArgument);
  EXPECT_EQ(Driver_Status_Info(nullptr), kErrDeviceNotAvailable);
}

TEST_F(OpenCloseTest, ExportsWithoutOperationReturnZero) {
  EXPECT_EQ(Get_Byterate_Data(nullptr), 0u);
  EXPECT_EQ(Set_Driver_Event(nullptr, 0), 0u);
  EXPECT_EQ(Camera_Debug_Info(nullptr), 0u);
  EXPECT_EQ(Save_Protocol(nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(Set_Protocol(nullptr, 0, nullptr), 0u);
  EXPECT_EQ(Get_Protocol(nullptr, nullptr, nullptr), 0u);
}

TEST_F(OpenCloseTest, ErrorMessagesGoToTheCallbackOnlyWhenSwitchedOn) {
  static std::vector<std::string> texts;
  texts.clear();
  auto callback = [](const char* text) { texts.push_back(text); };
  Enable_Error_Messages(kErrorMessagesCallback, callback);  // output off
  EXPECT_TRUE(texts.empty());
  Enable_Error_Messages(kErrorMessagesOn | kErrorMessagesCallback, callback);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Error Messages will appear");
  Enable_Error_Messages(kErrorMessagesOn | kErrorMessagesCallback, nullptr);
  EXPECT_EQ(texts.size(), 1u);

  // The box: a task-modal warning without title.
  struct Box {
    std::string text, caption;
    uint32_t type = 0;
    int shown = 0;
  } box;
  os::SetMessageBoxHook(
      [](void* context, uintptr_t, const char* text, const char* caption, uint32_t type) {
        auto* b = static_cast<Box*>(context);
        b->text = text;
        b->caption = caption ? caption : "(null)";
        b->type = type;
        ++b->shown;
        return os::kIdOk;
      },
      &box);
  Enable_Error_Messages(kErrorMessagesBox, nullptr);  // output off
  EXPECT_EQ(box.shown, 0);
  Enable_Error_Messages(kErrorMessagesOn | kErrorMessagesBox | kErrorMessagesCallback, callback);
  os::SetMessageBoxHook(nullptr, nullptr);
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(box.text, "Error Messages will appear");
  EXPECT_EQ(box.caption, "");
  EXPECT_EQ(box.type, os::kMbIconWarning | os::kMbTaskModal);
  EXPECT_EQ(texts.size(), 2u);
}

std::string FileText(const std::string& path) {
  std::ifstream in(os::NativePath(path.c_str()), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(os::NativePath(path.c_str()), std::ios::binary) << text;
}

TEST_F(OpenCloseTest, LinesGoToTheLibrarysLogAndTheMessageLogToItsFile) {
  // The log is written only when its file exists, with the mask of the
  // parameter file (0x800: the log id in front).
  LibraryDetach(false);
  std::string folder;
  ASSERT_TRUE(os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder));
  folder += "/olk";
  os::CreateDirectory(folder.c_str());
  WriteFile(folder + "/VX3_GigE_param.ini", "[Logging]\r\nLOGGING=0x801\r\n");
  WriteFile(folder + "/VX3_GigE2.log", "");
  InstallFakeTessel();
  LibraryAttach();
  Discover(Standard(1));
  CameraHandle h = Open(0);
  CameraHandle unknown = reinterpret_cast<CameraHandle>(uintptr_t{0x5678});
  EXPECT_EQ(Close_Cam(&unknown), kErrDeviceNotAvailable);
  EXPECT_EQ(Set_Timeouts(h, nullptr, 4), kErrBadArgument);
  const std::string log = FileText(folder + "/VX3_GigE2.log");
  EXPECT_NE(log.find("0x0001 ERROR: Close_Cam: Unknown device handle"), std::string::npos) << log;
  char line[64];
  std::snprintf(line, sizeof line, "0x%04x ERROR: Set_Timeouts: record is null",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(h) & 0xFFFF));
  EXPECT_NE(log.find(line), std::string::npos) << log;

  const std::string messages = folder + "/messages.log";
  EXPECT_EQ(Enable_Message_Log(1, messages.c_str()), 0u);
  EXPECT_EQ(Enable_Message_Log(0, messages.c_str()), 0u);
  EXPECT_EQ(FileText(messages).find(messages + "GigE2 logfile log started"), 0u);
  EXPECT_EQ(Enable_Message_Log(1, (folder + "/missing/messages.log").c_str()), kErrMessageLog);
}

// Library stop: an unload closes the process's cameras; a process exit while
// other processes stay only gives up their shared bookkeeping.
TEST_F(OpenCloseTest, UnloadClosesSessionsAndExitReleasesTheirFlags) {
  Discover(Standard(2));
  Open(0);
  Open(3);
  LibraryDetach(false);
  EXPECT_EQ(Sessions().closes, 2);

  InstallFakeTessel();
  Discover(Standard(2));
  LibraryAttach();
  Open(0);
  // Another process holds a DLL number: the exit is not the last.
  SetRaw32(16 + 7 * 4, os::GetCurrentProcessId());
  SetRaw32(0, Raw32(0) + 1);
  const int closes = Sessions().closes;
  SharedCameraTable* table = CameraTable();
  const uint32_t d = DllNumber();
  LibraryDetach(true);
  EXPECT_EQ(Sessions().closes, closes);
  EXPECT_EQ(int32_t{table->openFlag[d - 1][0]}, 0);  // packed: no reference
  EXPECT_EQ(int32_t{table->listNumber[d - 1][0]}, 0);
  EXPECT_EQ(table->openCountAll, 0);
  // The view stays mapped at process exit; the library starts again for
  // the fixture's own stop.
  table->dllOwner[7] = 0;
  LibraryAttach();
}

}  // namespace
}  // namespace gige2test
