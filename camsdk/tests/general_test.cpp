// The general camera functions over the fake interface library and the
// simulator's camera: health, fan, power save, head EEPROM, self test and
// reboot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "general/camera_setup.h"
#include "general/general.h"
#include "rows/rows.h"

namespace {

using namespace camsdktest;
using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace cmd = camsdk::cmd;
namespace rows = camsdk::rows;

constexpr uint32_t kIoFailure = 0x80322007;  // the GigE driver's "I/O operation failed."

TEST(HealthStatus, CachesTheWordsAndTakesTheTimingModeFromStatusBit4) {
  FakeCamera cam;
  // Starts at 0, so that the 1 expected below can only come from the status word.
  cam.Record().timing.wTimingControlMode = 0;
  uint32_t warnings = 1, errors = 1, status = 0;
  ASSERT_EQ(camsdk::GetCameraHealthStatus(cam.Handle(), &warnings, &errors, &status), 0u);
  EXPECT_EQ(warnings, 0u);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status, 0x10u);
  EXPECT_EQ(cam.Record().general.dwCamHealthStatus, 0x10u);
  // 0x10 has only bit 4 set, which makes the mode 1.
  EXPECT_EQ(cam.Record().timing.wTimingControlMode, 1);
}

TEST(HealthStatus, AFailureClearsTheCacheAndReportsTheErrorInTheErrorsOutput) {
  FakeCamera cam;
  cam.Record().general.dwCamHealthStatus = 0x10;
  cam.ChooseResult(cmd::GET_CAMERA_HEALTH_STATUS, 0x80001020);
  uint32_t warnings = 1, errors = 1, status = 1;
  EXPECT_EQ(camsdk::GetCameraHealthStatus(cam.Handle(), &warnings, &errors, &status), 0x80001020u);
  EXPECT_EQ(warnings | status, 0u);
  // On a failed command the errors output carries the command's error, while the other two outputs
  // are cleared. A caller must look at the result first, or it would read 0x80001020 as error
  // bits.
  EXPECT_EQ(errors, 0x80001020u);
  EXPECT_EQ(cam.Record().general.dwCamHealthStatus, 0u);
  // A refusal is no command error: the errors output stays as it was.
  errors = 5;
  // The missing warnings output is refused before any output is written.
  EXPECT_EQ(camsdk::GetCameraHealthStatus(cam.Handle(), nullptr, &errors, &status), camsdk::err::kMemoryInvalid);
  EXPECT_EQ(errors, 5u);
}

TEST(FanControl, CopiesAtMostFourReservedWordsAndReadsBackWhatWasSet) {
  FakeCamera cam;
  uint16_t mode = 9, value = 9;
  // Longer than the four words the answer supplies and filled with 7, so both the copied part and
  // the cleared rest can be told apart.
  uint16_t reserved[6] = {7, 7, 7, 7, 7, 7};
  auto get = [&] {
    // The second argument of Out is the array's length in words, which limits what is written.
    return RunCommand(rows::kGetFanControlParameters, cam.Handle(), {Out(&mode), Out(&value), Out(reserved, 6)});
  };
  ASSERT_EQ(get(), 0u);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(value, 50);
  // Four words from the camera, then zeros up to the given length of 6; none of the 7s may remain.
  EXPECT_EQ(std::vector<uint16_t>(reserved, reserved + 6), (std::vector<uint16_t>{1, 2, 3, 4, 0, 0}));
  // Without the optional array.
  EXPECT_EQ(RunCommand(rows::kGetFanControlParameters, cam.Handle(), {Out(&mode), Out(&value), Out<uint16_t>(nullptr, 0)}),
            0u);
  ASSERT_EQ(RunCommand(rows::kSetFanControlParameters, cam.Handle(), {In<uint16_t>(2), In<uint16_t>(70)}), 0u);
  ASSERT_EQ(get(), 0u);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(value, 70);
}

// This row has the policy that keeps the error: GET_TRIGGER_MODE is sent and answered, and the
// caller still gets the I/O failure.
TEST(FanControl, AnIoFailureKeepsItsErrorAfterGetTriggerMode) {
  OpenLog log;
  FakeCamera cam;
  cam.ChooseResult(cmd::GET_FAN_CONTROL_STATUS, kIoFailure);
  uint16_t mode = 9, value = 9;
  EXPECT_EQ(RunCommand(rows::kGetFanControlParameters, cam.Handle(), {Out(&mode), Out(&value), Out<uint16_t>(nullptr, 0)}),
            kIoFailure);
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::GET_FAN_CONTROL_STATUS, cmd::GET_TRIGGER_MODE}));
  EXPECT_EQ(mode | value, 0);
  EXPECT_TRUE(log.Has("---OLK_GetFanControlParameters IOFAILURE. Trying GetTriggerMode.\r\n"));
}

TEST(PowerSave, ReadsBackModeAndDelayAndTheDelayIsOptional) {
  FakeCamera cam;
  ASSERT_EQ(RunCommand(rows::kSetPowerSaveMode, cam.Handle(), {In<uint16_t>(1), In<uint16_t>(300)}), 0u);
  uint16_t mode = 0, delay = 0;
  ASSERT_EQ(RunCommand(rows::kGetPowerSaveMode, cam.Handle(), {Out(&mode), Out(&delay)}), 0u);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(delay, 300);
  // Reset so that the 1 below comes from the second read.
  mode = 0;
  // The type must be spelled out, because a bare nullptr gives the template nothing to deduce
  // from.
  ASSERT_EQ(RunCommand(rows::kGetPowerSaveMode, cam.Handle(), {Out(&mode), Out<uint16_t>(nullptr)}), 0u);
  EXPECT_EQ(mode, 1);
}

TEST(HeadEeprom, AWrittenByteReadsBackAndAFailedReadClearsTheByte) {
  FakeCamera cam;
  ASSERT_EQ(RunCommand(rows::kWriteHeadEEProm, cam.Handle(), {In<uint16_t>(0x0107), In<uint8_t>(0x5A)}), 0u);
  uint8_t data = 0;
  ASSERT_EQ(RunCommand(rows::kReadHeadEEProm, cam.Handle(), {In<uint16_t>(0x0107), Out(&data)}), 0u);
  EXPECT_EQ(data, 0x5A);
  // The neighbouring address shows that the write changed just the one byte.
  ASSERT_EQ(RunCommand(rows::kReadHeadEEProm, cam.Handle(), {In<uint16_t>(0x0106), Out(&data)}), 0u);
  EXPECT_EQ(data, 0xFF);  // never written
  cam.ChooseResult(cmd::READ_HEAD_EEPROM, 0x80001020);
  EXPECT_EQ(RunCommand(rows::kReadHeadEEProm, cam.Handle(), {In<uint16_t>(0x0107), Out(&data)}), 0x80001020u);
  // The byte held 0xFF from the read before, so the 0 comes from the failed read.
  EXPECT_EQ(data, 0);
}

TEST(SelfTest, ReturnsTheCommandsResult) {
  FakeCamera cam;
  // No arguments at all: the row needs only the handle, and the camera's result is passed through.
  EXPECT_EQ(RunCommand(rows::kInitiateSelftestProcedure, cam.Handle(), {}), 0u);
  cam.ChooseResult(cmd::INITIATE_SELFTEST_PROCEDURE, 0x80001020);
  EXPECT_EQ(RunCommand(rows::kInitiateSelftestProcedure, cam.Handle(), {}), 0x80001020u);
}

TEST(Reboot, ReturnsZeroWhenTheCameraDropsTheAnswer) {
  FakeCamera cam;
  sim::TelegramRule drop;
  // The camera takes the command but its answer is lost, as happens when it restarts at once.
  drop.fault = sim::TelegramFault::Drop;
  drop.code = cmd::REBOOT;
  cam.AddRule(drop);
  EXPECT_EQ(camsdk::RebootCamera(cam.Handle()), 0u);
  // The lost answer is not followed by a GET_TRIGGER_MODE, which would go to a camera that is
  // restarting.
  EXPECT_EQ(cam.Telegrams(), std::vector<uint16_t>{cmd::REBOOT});
}

TEST(ResetSettings, ResetsTheCameraAndReadsItAgainWhateverTheResetGave) {
  OpenLog log;
  FakeCamera cam;
  // Moves the camera away from its defaults, so that the zeros read after the reset prove
  // something.
  ASSERT_EQ(RunCommand(rows::kSetPowerSaveMode, cam.Handle(), {In<uint16_t>(1), In<uint16_t>(300)}), 0u);
  ASSERT_EQ(camsdk::ResetSettingsToDefault(cam.Handle()), 0u);
  uint16_t mode = 9, delay = 9;
  ASSERT_EQ(RunCommand(rows::kGetPowerSaveMode, cam.Handle(), {Out(&mode), Out(&delay)}), 0u);
  EXPECT_EQ(mode | delay, 0);
  EXPECT_TRUE(log.Has("******** REINITIALIZED TO DEFAULT ********************************\r\n"));
  cam.ChooseResult(cmd::RESET_SETTINGS_TO_DEFAULT, 0x80001020);
  // The reset itself is refused here. The 0 is the result of reading the camera again, so a caller
  // cannot learn from it that the settings were kept.
  EXPECT_EQ(camsdk::ResetSettingsToDefault(cam.Handle()), 0u);
  const std::vector<uint16_t> sent = cam.Telegrams();
  // One for the reset that worked and one for the refused one: the refusal is not retried.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), cmd::RESET_SETTINGS_TO_DEFAULT), 2);
  // Only the reset command's result is ignored; an invalid handle is still an error.
  EXPECT_EQ(camsdk::ResetSettingsToDefault(nullptr), camsdk::err::kHandleInvalid);
}

// The simulated camera's name is "olk.raven": nine characters and the
// terminator.
TEST(CameraName, ABufferWithoutRoomForTheTerminatorIsRefusedAndLeftZero) {
  OpenLog log;
  FakeCamera cam;
  char text[12];
  std::memset(text, 'x', sizeof text);
  // The name would fit into nine bytes but its terminator would not. It is refused, not shortened.
  EXPECT_EQ(camsdk::GetCameraName(cam.Handle(), text, 9), camsdk::err::kMemoryInvalid);
  EXPECT_EQ(std::string(text, 9), std::string(9, '\0'));
  EXPECT_EQ(text[9], 'x');  // cleared over the given length only
  EXPECT_TRUE(log.Has("---OLK_GetCameraName wSZCameraNameLen too short\r\n"));
  ASSERT_EQ(camsdk::GetCameraName(cam.Handle(), text, 10), 0u);
  EXPECT_STREQ(text, "olk.raven");
}

TEST(BatteryStatus, EveryOutputIsOptionalButOneMustBeGiven) {
  FakeCamera cam;
  // With nothing to fill there is no reason to ask the camera, and no telegram is sent.
  EXPECT_EQ(camsdk::GetBatteryStatus(cam.Handle(), nullptr, nullptr, nullptr, nullptr, 0), camsdk::err::kMemoryInvalid);
  EXPECT_TRUE(cam.Telegrams().empty());
  uint16_t level = 0;
  uint16_t reserved[5] = {5, 5, 5, 5, 5};
  ASSERT_EQ(camsdk::GetBatteryStatus(cam.Handle(), nullptr, &level, nullptr, reserved, 5), 0u);
  EXPECT_EQ(level, 80);
  // The answer has three reserved words; the other two of the given five are cleared.
  EXPECT_EQ(std::vector<uint16_t>(reserved, reserved + 5), (std::vector<uint16_t>{7, 8, 9, 0, 0}));
}

TEST(CameraSetup, TheGetterCopiesAtMostFourWordsAndAlwaysReportsFour) {
  FakeCamera cam;
  uint32_t words[7] = {0x11, 0x22, 0x33, 0x44, 9, 9, 9};
  uint16_t length = 4;
  // Seven words are offered and a setup holds four: the 9s do not come back below.
  ASSERT_EQ(camsdk::SetCameraSetup(cam.Handle(), 2, words, 7), 0u);
  std::memset(words, 0xEE, sizeof words);
  uint16_t type = 2;
  // The length is input and output: the room in the caller's array going in, the camera's number
  // of words coming out.
  length = 7;
  ASSERT_EQ(camsdk::GetCameraSetup(cam.Handle(), &type, words, &length), 0u);
  // The array is cleared over the given length of 7 before or beyond the four copied words, so the
  // 0xEE pattern is gone everywhere.
  EXPECT_EQ(std::vector<uint32_t>(words, words + 7), (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44, 0, 0, 0}));
  EXPECT_EQ(type, 2);
  EXPECT_EQ(length, 4);
  // A length of 0: no word, but the type and the length 4.
  std::memset(words, 0xEE, sizeof words);
  length = 0;
  ASSERT_EQ(camsdk::GetCameraSetup(cam.Handle(), &type, words, &length), 0u);
  // A length of 0 means that the array is not touched, not even cleared, which makes it a way to
  // ask for the length alone.
  EXPECT_EQ(words[0], 0xEEEEEEEEu);
  EXPECT_EQ(length, 4);
  // The length is required; without a type the camera is asked for type 0.
  EXPECT_EQ(camsdk::GetCameraSetup(cam.Handle(), &type, words, nullptr), camsdk::err::kMemoryInvalid);
  length = 4;
  ASSERT_EQ(camsdk::GetCameraSetup(cam.Handle(), nullptr, words, &length), 0u);
  // Type 0 was not written in this test, so its first word is 0 and not the 0x11 stored under type
  // 2.
  EXPECT_EQ(words[0], 0u);
}

TEST(CameraSetup, TheSetterSendsTheFirstWordsOfTheLengthAndTakesTheAnswerBack) {
  FakeCamera cam;
  uint32_t words[4] = {1, 2, 3, 4};
  // A length of 2 sends the 1 and the 2; the 3 and 4 in the array must not reach the camera.
  ASSERT_EQ(camsdk::SetCameraSetup(cam.Handle(), 5, words, 2), 0u);
  uint32_t read[4] = {};
  uint16_t type = 5, length = 4;
  ASSERT_EQ(camsdk::GetCameraSetup(cam.Handle(), &type, read, &length), 0u);
  // Read under the same type 5, the two words that were not sent are 0.
  EXPECT_EQ(std::vector<uint32_t>(read, read + 4), (std::vector<uint32_t>{1, 2, 0, 0}));
  EXPECT_EQ(camsdk::SetCameraSetup(cam.Handle(), 5, nullptr, 2), camsdk::err::kMemoryInvalid);
}

}  // namespace
