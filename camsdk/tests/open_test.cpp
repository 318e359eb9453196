// Opening and closing cameras over the fake interface libraries: the scan,
// the camera-number allocation, the open record's checks, the reopen, the
// close and the library reset.
#include <gtest/gtest.h>

#include <string>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "config/interfaces.h"
#include "config/sdk_options.h"
#include "interface_folder.h"
#include "open/open_api.h"
#include "record/open_cameras.h"

namespace camsdktest {
namespace {

using camsdk::kGigEInterface;

constexpr uint32_t kNoCamera = gige2::kErrInvalidCameraNumber;  // the driver layer's "no camera"
constexpr uint32_t kOtherFailure = 0x80322005;

// Only the GigE interface enabled, so that a scan finds it alone.
class Opens : public Interfaces {
 protected:
  Opens() { OnlyGigE(); }
  ~Opens() override {
    // Tests close some cameras themselves, and a reset closes others. CheckHandle leaves those
    // out, so none is closed twice.
    for (void* h : handles_)
      if (camsdk::CheckHandle(h)) (void)camsdk::CloseCameraByHandle(h);
  }
  // An enabled entry holds the interface's own number, not 1; for GigE that is 5 in entry 5. Zero
  // switches an interface off.
  static void OnlyGigE() {
    for (int n = camsdk::kFirstInterface; n <= camsdk::kLastInterface; ++n)
      camsdk::TheOptions().interfaceEnable[n] = n == kGigEInterface ? n : 0;
  }
  // Pass a null handle for a new camera: a handle that is already open makes the call a reopen.
  // The handle is recorded after failures too, so that the destructor sees whatever the call left
  // behind.
  uint32_t Open(void** handle) {
    handles_.push_back(nullptr);
    const uint32_t result = camsdk::OpenCameraByNumber(handle, 0);
    handles_.back() = *handle;
    return result;
  }
  // A handle is the address of the camera record itself, so this cast only holds while the camera
  // is open.
  static camsdk::strAPIManager& ManagerOf(void* handle) { return static_cast<camsdk::strCamera*>(handle)->apiManager; }

  std::vector<void*> handles_;
};

TEST_F(Opens, ScanningOpensTakeTheLowestFreeNumberAtTheInterface) {
  control_->cameraCount = 2;
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(Open(&first), 0u);
  ASSERT_EQ(Open(&second), 0u);
  EXPECT_EQ(ManagerOf(first).wIfType, kGigEInterface);
  EXPECT_EQ(ManagerOf(first).wCameraNumAtInterface, 0);
  EXPECT_EQ(ManagerOf(second).wIfType, kGigEInterface);
  EXPECT_EQ(ManagerOf(second).wCameraNumAtInterface, 1);
  EXPECT_EQ(ManagerOf(first).wCamState, 0x0005);
  EXPECT_EQ(camsdk::ScanPosition(), kGigEInterface);
  EXPECT_TRUE(log_.Has("Found olk.raven Type: 1340 Serial-Nr: 4711\r\n"));
  EXPECT_TRUE(log_.Has("******** OPEN DONE SUCCESSFULL ***********************************\r\n"));

  // Closing the first camera frees number 0 while 1 stays in use. The next open must take 0 again
  // rather than count on to 2.
  ASSERT_EQ(camsdk::CloseCameraByHandle(first), 0u);
  EXPECT_EQ(camsdk::OpenCameraCount(), 1u);
  void* third = nullptr;
  ASSERT_EQ(Open(&third), 0u);
  EXPECT_EQ(ManagerOf(third).wCameraNumAtInterface, 0);
}

// Each case breaks one rule of the open record and expects its own error, log line and camera
// number afterwards. Only the invalid camera number is overwritten with 0xFFFF; the other refusals
// leave the field as it was.
TEST_F(Opens, OpenRecordRefusalsLoadNothing) {
  struct Case {
    const char* what;
    uint16_t size, cameraNumber, atInterface;
    uint32_t result;
    uint16_t cameraNumberAfter;
    const char* line;
  };
  // The size must fit one of the accepted values exactly enough that both 2 and one byte above the
  // full record are refused.
  const uint16_t full = sizeof(OpenRecord);
  const Case cases[] = {
      {"size 2", 2, 0, 0, camsdk::err::kBufferTooSmall, 0, "  Size set is 2. Current struct size is "},
      {"one above the size", static_cast<uint16_t>(full + 1), 0, 0, camsdk::err::kBufferTooSmall, 0,
       "---OLK_OpenCameraEx"},
      {"number with bit 12", full, 0x1005, 0, camsdk::err::kWrongParameter, 0xFFFF,
       "---OLK_OpenCameraEx invalid wCameraNumber\r\n"},
      {"number at interface 65", full, 0, 65, camsdk::err::kWrongParameter, 0,
       "---OLK_OpenCameraEx invalid wCameraNumAtInterface\r\n"},
  };
  for (const Case& c : cases) {
    OpenRecord open{};
    open.wSize = c.size;
    open.wIfType = kGigEInterface;
    open.wCameraNumber = c.cameraNumber;
    open.wCameraNumAtInterface = c.atInterface;
    void* handle = nullptr;
    EXPECT_EQ(camsdk::OpenCameraEx(&handle, &open), c.result) << c.what;
    EXPECT_EQ(open.wCameraNumber, c.cameraNumberAfter) << c.what;
    EXPECT_TRUE(log_.Has(c.line)) << c.what;
    EXPECT_EQ(handle, nullptr) << c.what;
  }
  void* handle = nullptr;
  EXPECT_EQ(camsdk::OpenCameraEx(&handle, nullptr), camsdk::err::kMemoryInvalid);
  EXPECT_TRUE(log_.Has("Current struct size is " + std::to_string(sizeof(OpenRecord)) + ".\r\n"));
  // No library was loaded and no driver function called, so all the checks come before the first
  // contact with an interface.
  EXPECT_EQ(control_->loaded, 0u);
  EXPECT_EQ(control_->callCount, 0u);
}

TEST_F(Opens, AGivenInterfaceOpensItsNumberAndFailsWithTheLibrarysError) {
  control_->cameraCount = 2;
  // A camera that does not tell its name gets the fixed one.
  control_->results[control_->resultCount++] = FakeResult{camsdk::cmd::GET_CAMERA_NAME, 0, 1, kOtherFailure};
  OpenRecord open{};
  open.wSize = sizeof open;
  // With the interface given, wCameraNumber is used as the number there: 1 opens the second camera
  // although 0 is free.
  open.wIfType = kGigEInterface;
  open.wCameraNumber = 1;
  void* handle = nullptr;
  // Open() always goes through OpenCameraByNumber, so this test has to record its handle itself
  // for the cleanup.
  handles_.push_back(nullptr);
  ASSERT_EQ(camsdk::OpenCameraEx(&handle, &open), 0u);
  handles_.back() = handle;
  EXPECT_EQ(open.wCameraNumAtInterface, 1);
  EXPECT_EQ(ManagerOf(handle).wCameraNumber, 1);
  EXPECT_TRUE(log_.Has("Found Missing in vx3_cam.dll Type: 1340 Serial-Nr: 4711\r\n"));
  EXPECT_FALSE(log_.Has("Found interface"));  // no presence scan for a given interface

  // Number 3 is beyond the two cameras. The driver's error comes back unchanged, both number
  // fields are set to 0xFFFF, and the camera opened before stays open.
  OpenRecord absent = open;
  absent.wCameraNumber = 3;
  void* none = nullptr;
  EXPECT_EQ(camsdk::OpenCameraEx(&none, &absent), kNoCamera);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(absent.wCameraNumber, 0xFFFF);
  EXPECT_EQ(absent.wCameraNumAtInterface, 0xFFFF);
  EXPECT_EQ(camsdk::OpenCameraCount(), 1u);
}

TEST_F(Opens, AFailingCameraTypeLeavesNoHandleAndNoRecord) {
  // The type is asked after the interface camera has been opened. The failure therefore has to
  // undo that open, which the single close call shows, and the driver's error is what the caller
  // gets.
  control_->results[control_->resultCount++] = FakeResult{camsdk::cmd::GET_CAMERA_TYPE, 0, 1, kOtherFailure};
  void* handle = nullptr;
  EXPECT_EQ(Open(&handle), kOtherFailure);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(camsdk::OpenCameraCount(), 0u);
  EXPECT_EQ(CallsOf(gige2::kOrdCloseCam), 1);
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera GET_CAMERA_TYPE command\r\n"));
}

TEST_F(Opens, AReopenClosesTheOldInterfaceCameraOnce) {
  void* handle = nullptr;
  ASSERT_EQ(Open(&handle), 0u);
  void* const record = handle;
  // Clears the recorded calls of the first open, so the counts below belong to the reopen alone.
  control_->callCount = 0;
  ASSERT_EQ(camsdk::OpenCameraByNumber(&handle, 0), 0u);
  // A reopen keeps the record and its address, so the caller's handle stays valid; only the
  // interface camera below it is closed and opened anew.
  EXPECT_EQ(handle, record);
  EXPECT_EQ(CallsOf(gige2::kOrdCloseCam), 1);
  EXPECT_EQ(CallsOf(gige2::kOrdOpenCamExt), 1);
  EXPECT_EQ(camsdk::OpenCameraCount(), 1u);
}

// The close reports the error but still finishes: the interface camera is closed and the record is
// gone. A caller must not repeat the close, as the second one finds an invalid handle.
TEST_F(Opens, AFailingGenerationCountStillClosesTheInterfaceCamera) {
  void* handle = nullptr;
  ASSERT_EQ(Open(&handle), 0u);
  control_->generationResult = kOtherFailure;
  control_->callCount = 0;
  EXPECT_EQ(camsdk::CloseCameraByHandle(handle), kOtherFailure);
  EXPECT_EQ(CallsOf(gige2::kOrdCloseCam), 1);
  EXPECT_EQ(camsdk::OpenCameraCount(), 0u);
  EXPECT_EQ(camsdk::CloseCameraByHandle(handle), camsdk::err::kHandleInvalid);
}

// "No camera" is tried once for each new number, then the scan moves on and
// ends where no further interface can be bound.
TEST_F(Opens, NoCameraIsTriedOncePerNumberThenTheScanMovesOn) {
  control_->cameraCount = 0;
  void* handle = nullptr;
  // The scan ends with the error of the last step, the interface that could not be bound, and not
  // with the driver's "no camera".
  EXPECT_EQ(Open(&handle), camsdk::err::kDllNotFound);
  EXPECT_EQ(CallsOf(gige2::kOrdOpenCamExt), camsdk::kCameraNumbersPerInterface);
  // The low byte of the open word carries the camera number, so the calls must count up from 0
  // without a gap or a repeat.
  for (uint32_t i = 0; i < camsdk::kCameraNumbersPerInterface; ++i)
    EXPECT_EQ(control_->calls[i].args[0] & 0xFF, i);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(camsdk::OpenCameraCount(), 0u);
}

// Camera 0 failing otherwise unloads the library: later scans skip the
// interface until the reset.
TEST_F(Opens, AFailureOfCameraZeroUnloadsTheLibraryUntilTheReset) {
  // Any result but "no camera" will do here; that one would only make the scan try the next
  // number.
  control_->openResult = kOtherFailure;
  void* handle = nullptr;
  EXPECT_EQ(Open(&handle), camsdk::err::kDllNotFound);  // no interface after 5 could be bound
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera Error 80322005. Failed with camera 0 at interface 5.\r\n\r\n"));
  // A failed scan leaves its position at the last interface.
  EXPECT_EQ(camsdk::ScanPosition(), camsdk::kLastInterface);
  control_->openResult = 0;
  // The driver would now succeed, but the interface stays blocked: binding keeps returning -15
  // until the library is reset.
  EXPECT_EQ(Bind(kGigEInterface), -15);
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera LoadLibrary LoadLib VX3_GigE. File(s) found, but error 0x0 while loading!"));
  camsdk::ResetLibrary(true);  // no camera open: no question
  EXPECT_TRUE(boxes_.Boxes().empty());
  // Set again after the reset, so that the next scan does not depend on what the reset leaves in
  // the table.
  OnlyGigE();
  EXPECT_EQ(Open(&handle), 0u);
}

TEST_F(Opens, ResetLibAsksWhileACameraIsOpen) {
  void* handle = nullptr;
  ASSERT_EQ(Open(&handle), 0u);
  // The No is used up by the first reset, which then leaves the camera and its handle as they
  // were. The second reset gets the default Yes, closes the camera and puts the scan position back
  // to 1.
  boxes_.QueueAnswer(os::kIdNo);
  camsdk::ResetLibrary(true);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].caption, "VX3_Cam.dll");
  EXPECT_EQ(boxes_.Boxes()[0].type, os::kMbYesNo);
  EXPECT_TRUE(log_.Has("OLK_ResetLib refused due to 1 active connection(s)."));
  EXPECT_EQ(camsdk::CheckHandle(handle), handle);

  camsdk::ResetLibrary(true);  // the default answer: Yes
  EXPECT_EQ(camsdk::OpenCameraCount(), 0u);
  EXPECT_TRUE(log_.Has("OLK_ResetLib despite 1 active connection(s). 0 cameras active now."));
  EXPECT_EQ(camsdk::ScanPosition(), 1);
}

// Entry 5 works only with the value 5: with 1, binding returns -15. Unlike a failed camera 0, this
// is lifted by simply writing the right value.
TEST_F(Opens, EnableInterfaceTakesItsValueForEntriesUpToEleven) {
  camsdk::EnableInterface(kGigEInterface, 1);
  EXPECT_EQ(Bind(kGigEInterface), -15);
  camsdk::EnableInterface(kGigEInterface, kGigEInterface);
  EXPECT_EQ(Bind(kGigEInterface), 0);
  camsdk::EnableInterface(12, 12);  // beyond the table: nothing written
  camsdk::EnableInterface(0xFFFF, 1);
  // The last entry must still be 0, so an index past the end is dropped and not moved to the
  // nearest valid one.
  EXPECT_EQ(camsdk::TheOptions().interfaceEnable[camsdk::kLastInterface], 0);
}

// The Open_Cam_Ext flags are ORed into the open word; Open_Cam gets none.
TEST_F(Opens, OpenWordFlagsAreOredIn) {
  OpenRecord open{};
  open.wIfType = 10;
  open.wOpenOptions[0] = 0x30FF;  // only the high byte is taken
  open.wOpenOptions[1] = 0xFFFF;
  char text[] = "x";
  open.pOpenArgs[0] = text;
  open.pOpenArgs[1] = text;
  // Traced: 0x30FF gives 0x3000, 0x107 gives only its low byte 0x07, and 0xFFFF fills the upper
  // half. The extended form adds 0x4000, which makes 0xFFFF7007; without it the word is
  // 0xFFFF3007.
  EXPECT_EQ(camsdk::BuildOpenWord(open, 0x107, true), 0xFFFF7007u);
  EXPECT_EQ(camsdk::BuildOpenWord(open, 0x107, false), 0xFFFF3007u);
  open.dwOpenOptions[4] = 0x12345678;
  const gige2::OpenParams p = camsdk::BuildOpenParams(open);
  // Compares addresses, not text: the pointers are handed on as they are, so the caller's strings
  // must outlive the parameters.
  EXPECT_EQ(p.pOpenArgs[0], text);
  EXPECT_EQ(p.dwOpenOptions[4], 0x12345678u);
}

}  // namespace
}  // namespace camsdktest
