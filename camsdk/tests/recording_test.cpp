// The recording functions over the fake interface library and the
// simulator's camera: the watched recording state (a camera that reports a
// set state late or never), the clock's checks, the acquire control's
// numbering and the recording structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "buffers/added_buffers.h"
#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "config/sdk_options.h"
#include "frame/frame.h"
#include "open/clock.h"
#include "open/open_camera.h"
#include "recording/recording.h"
#include "rows/rows.h"

namespace {

using namespace camsdktest;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;

constexpr uint32_t kCameraRange = 0x80001030;

size_t Count(const std::vector<uint16_t>& codes, uint16_t code) { return std::count(codes.begin(), codes.end(), code); }

// A camera without recorder memory, so that the wait only watches the state.
FakeControl& NoRecorder(FakeControl& c) {
  // This sets the simulator's side alone. The tests that use it also set the bit in the record's
  // description, so that both sides agree.
  c.profile.generalCaps1 |= camsdk::GENERALCAPS1_NO_RECORDER;
  return c;
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(RecordingState, AStartReportedLateIsWaitedForAndResetsTheAddedBuffers) {
  FakeCamera cam([](FakeControl& c) { NoRecorder(c).profile.recordingStateLagMs = 300; });
  cam.Record().sensor.description.dwGeneralCapsDESC1 = camsdk::GENERALCAPS1_NO_RECORDER;
  // A count other than 0 beforehand, so that the reset by the start can be seen.
  camsdk::AddedBufferCount() = 5;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(camsdk::SetRecordingState(cam.Handle(), 1), 0u);
  EXPECT_GE(MsSince(start), 300);
  EXPECT_EQ(cam.Record().recording.wRecState, 1);
  // At least three state requests within the lag show that the wait polls the camera instead of
  // relying on the accepted command.
  EXPECT_GE(Count(cam.Telegrams(), cmd::GET_RECORDING_STATE), 3u);
  EXPECT_EQ(camsdk::AddedBufferCount().load(), 0u);
}

TEST(RecordingState, AStartNeverReportedTimesOutAfterAboutASecond) {
  OpenLog log;
  FakeCamera cam([](FakeControl& c) { NoRecorder(c).profile.recordingStateLagMs = sim::kNeverMs; });
  cam.Record().sensor.description.dwGeneralCapsDESC1 = camsdk::GENERALCAPS1_NO_RECORDER;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(camsdk::SetRecordingState(cam.Handle(), 1), err::kTimeout);
  // The bound lies below the full second to allow for coarse timing, and there is no upper bound,
  // so a slow machine does not fail the test.
  EXPECT_GE(MsSince(start), 850);
  EXPECT_TRUE(log.Has("---OLK_SetRecordingState on failed\r\n"));
}

TEST(RecordingState, AStopWaitsOneImageTimeMoreThanASecond) {
  OpenLog log;
  FakeCamera cam([](FakeControl& c) {
    c.profile.recordingStateAtPowerUp = 1;
    c.profile.recordingStateLagMs = sim::kNeverMs;
    c.profile.cocRuntimeMs = 2500;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(camsdk::SetRecordingState(cam.Handle(), 0), err::kTimeout);
  // The image time of 2500 ms and the second give about 3500 ms; 3300 leaves a margin of 200 ms.
  EXPECT_GE(MsSince(start), 3300);
  EXPECT_TRUE(log.Has("---OLK_SetRecordingState off failed\r\n"));
  // The run time was asked with the longer time-out, then the standard one.
  EXPECT_EQ(cam.CommandTimeouts(), (std::vector<uint64_t>{2000, 400}));
}

// The refusal comes before both the log line and the telegram, so a caller learns of it from the
// return value alone.
TEST(RecordingState, ValuesAbove1AreRefusedSilently) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::SetRecordingState(cam.Handle(), 2), err::kWrongParameter);
  EXPECT_TRUE(cam.Telegrams().empty());
  EXPECT_FALSE(log.Has("OLK_SetRecordingState"));
}

struct DateCase {
  const char* name;
  uint8_t day, month;
  uint16_t year, hour;
  uint8_t minute, second;
  // The field check expected in the log; null means that the date is accepted.
  const char* refusal;
};

class DateTime : public ::testing::TestWithParam<DateCase> {};

// A refused date must leave the camera untouched: the log names the failing field and no telegram
// goes out. An accepted one is checked in the record, which then holds the new date.
TEST_P(DateTime, IsCheckedFieldByFieldBeforeTheTelegram) {
  const DateCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  const uint32_t result = camsdk::SetDateTime(cam.Handle(), c.day, c.month, c.year, c.hour, c.minute, c.second);
  if (!c.refusal) {
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(cam.Record().recording.ucDay, c.day);
    EXPECT_EQ(cam.Record().recording.wYear, c.year);
    return;
  }
  EXPECT_EQ(result, err::kWrongParameter);
  EXPECT_TRUE(log.Has(std::string("---OLK_SetDateTime ") + c.refusal + "\r\n")) << log.Text();
  EXPECT_TRUE(cam.Telegrams().empty());
}

// The day is checked against the length of its month, leap years included: 29 February passes in
// 2024 and fails in 2023. Month13BeforeTheDay has day 0 and month 13, both wrong, and the month is
// the one reported, so it is checked first.
INSTANTIATE_TEST_SUITE_P(Cases, DateTime,
                         ::testing::Values(DateCase{"Feb29In2023", 29, 2, 2023, 12, 0, 0, "Check ucDay"},
                                           DateCase{"Feb29In2024", 29, 2, 2024, 12, 0, 0, nullptr},
                                           DateCase{"Hour24", 1, 1, 2024, 24, 0, 0, "Check wHour"},
                                           DateCase{"Month13BeforeTheDay", 0, 13, 2024, 1, 0, 0, "Check ucMonth"},
                                           DateCase{"Year1979", 1, 1, 1979, 1, 0, 0, "Check wYear"},
                                           DateCase{"April31", 31, 4, 2024, 1, 0, 0, "Check ucDay"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AcquireControl, EightSendsOneTwoZeroAndStopsAtTheFirstFailure) {
  FakeCamera cam;
  ASSERT_EQ(camsdk::SetAcquireControl(cam.Handle(), 8), 0u);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_ACQUIRE_CONTROL), 3u);
  // The first of the three telegrams now fails, so the count goes from 3 to 4 and not to 6. The
  // chosen result has to serve a single telegram, because the next call, with 4, must succeed.
  cam.ChooseResult(cmd::SET_ACQUIRE_CONTROL, kCameraRange);
  EXPECT_EQ(camsdk::SetAcquireControl(cam.Handle(), 8), kCameraRange);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_ACQUIRE_CONTROL), 4u);
  // The camera's 1 is the API's 4, its 0 the API's 1.
  ASSERT_EQ(camsdk::SetAcquireControl(cam.Handle(), 4), 0u);
  uint32_t control = 0;
  ASSERT_EQ(camsdk::GetAcquireControl(cam.Handle(), &control), 0u);
  EXPECT_EQ(control, 4u);
  ASSERT_EQ(camsdk::SetAcquireControl(cam.Handle(), 1), 0u);
  ASSERT_EQ(camsdk::GetAcquireControl(cam.Handle(), &control), 0u);
  EXPECT_EQ(control, 1u);
}

TEST(RecordingStruct, AZeroDateFailsAfterTheFirstFourSettings) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strRecording r{};
  r.wSize = sizeof r;
  r.wStorageMode = 1;
  r.wAcquMode = 2;
  EXPECT_EQ(camsdk::SetRecordingStruct(cam.Handle(), &r), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetDateTime Check ucMonth\r\n"));
  const std::vector<uint16_t> codes = cam.Telegrams();
  // The four settings before the date have reached the camera and stay there; the failure does not
  // roll them back, as the storage mode kept in the record shows.
  for (uint16_t code : {cmd::SET_STORAGE_MODE, cmd::SET_RECORDER_SUBMODE, cmd::SET_RECORDING_STATE, cmd::SET_ACQUIRE_MODE})
    EXPECT_EQ(Count(codes, code), 1u) << code;
  EXPECT_EQ(Count(codes, cmd::SET_DATE_TIME), 0u);
  EXPECT_EQ(cam.Record().recording.wStorageMode, 1);
}

TEST(RecordingStruct, ReadsBackWhatWasSetAndWithoutTheExtendedModeOnlyTheModeWord) {
  FakeCamera cam;
  camsdk::strRecording r{};
  r.wSize = sizeof r;
  r.wAcquMode = 3;
  // A valid date is needed, since a zero one would end the call before the settings that follow
  // it.
  r.ucDay = 1;
  r.ucMonth = 3;
  r.wYear = 2026;
  r.wTimeStampMode = 2;
  ASSERT_EQ(camsdk::SetRecordingStruct(cam.Handle(), &r), 0u);
  camsdk::strRecording read{};
  read.wSize = sizeof read;
  // A marker: without the extended mode this field has to come back as 77, and no request for it
  // may be sent.
  read.dwAcquModeExNumberImages = 77;
  ASSERT_EQ(camsdk::GetRecordingStruct(cam.Handle(), &read), 0u);
  EXPECT_EQ(read.wAcquMode, 3);
  EXPECT_EQ(read.wTimeStampMode, 2);
  EXPECT_EQ(read.dwAcquModeExNumberImages, 77u);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_ACQUIRE_MODE_EX), 0u);
}

// A clock whose local time reads 700 ms into a second, then 60 ms past the
// next one (too late), then 10 ms past the one after.
struct ScriptedClock {
  static inline int reads = 0;
  static inline int64_t ticks = 0;
  static os::LocalTime LocalTime() {
    static constexpr uint16_t kMs[] = {700, 60, 10};
    // The seconds count with the reads: 20, 21, 22. The time set is that of the third read, hence
    // the ucSec of 22 below.
    os::LocalTime t{2026, 3, 0, 14, 9, 30, static_cast<uint16_t>(20 + reads), 0};
    t.milliseconds = kMs[std::min(reads, 2)];
    ++reads;
    return t;
  }
  // 50 ticks a read at 1000 per second move the counter on by 50 ms each time, so a wait measured
  // with it ends without real waiting.
  static int64_t Counter() { return ticks += 50; }
  static int64_t Frequency() { return 1000; }
};

TEST(AfterOpen, AdjustTimeSetsTheClockAtTheFirstReadCloseEnoughAfterAFullSecond) {
  OpenLog log;
  FakeCamera cam;
  const camsdk::Clock clock{ScriptedClock::LocalTime, ScriptedClock::Counter, ScriptedClock::Frequency};
  camsdk::SetClock(&clock);
  camsdk::TheOptions().adjustTime = 1;
  const uint32_t result = camsdk::AfterOpenInit(&cam.Record(), true);
  // Options and clock are global. Both are put back before the result is asserted, so that a
  // failed open neither leaks adjustTime into later tests nor leaves a pointer to the local clock
  // behind.
  camsdk::TheOptions().adjustTime = 0;
  camsdk::SetClock(nullptr);
  ASSERT_EQ(result, 0u) << log.Text();
  EXPECT_EQ(ScriptedClock::reads, 3);
  EXPECT_TRUE(log.Has("Adjusted time is set 10ms after zero.\r\n"));
  const camsdk::strRecording& r = cam.Record().recording;
  EXPECT_EQ(r.ucSec, 22);
  EXPECT_EQ(r.ucDay, 14);
  EXPECT_EQ(r.wYear, 2026);
  EXPECT_EQ(cam.Record().timing.wPowerDownMode, 0);
  EXPECT_TRUE(log.Has("******** OPEN DONE SUCCESSFULL"));
}

}  // namespace
