// The timing functions over the fake interface library and the simulator's
// camera: the delay and exposure limits, the single-value members with
// their own checks, and the timing structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "rows/rows.h"
#include "timing/timing.h"

namespace {

using namespace camsdktest;
using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

constexpr uint32_t kNotSupported = 0x80001020;
// The trigger mode request is repeated after this error. A second one in a row is returned to the
// caller.
constexpr uint32_t kIoFailure = 0x80322007;
// An error that the camera reports for a command it does know, so no step tolerates it.
constexpr uint32_t kCameraRange = 0x80001030;

size_t Count(const std::vector<uint16_t>& codes, uint16_t code) { return std::count(codes.begin(), codes.end(), code); }

// ------------------------------------------------------------ single pair

struct PairCase {
  const char* name;
  // Changes the cached record after the fake camera is set up and before the call, as the checks
  // read their limits from there.
  std::function<void(camsdk::strCamera&)> limits;
  uint32_t delay, exposure;
  // Time bases of delay and exposure: 0 counts in ns and 2 in ms, and 3 is already out of range.
  uint16_t td, te;
  const char* refusal;  // null: accepted and sent
};

class DelayExposureLimits : public ::testing::TestWithParam<PairCase> {};

TEST_P(DelayExposureLimits, AreCheckedInNanosecondsBeforeAnyTelegram) {
  const PairCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  c.limits(r);
  const uint32_t result = camsdk::SetDelayExposureTime(cam.Handle(), c.delay, c.exposure, c.td, c.te);
  if (!c.refusal) {
    EXPECT_EQ(result, 0u);
    // The time bases go out first in a telegram of their own, followed by the values that are
    // counted in them.
    EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::SET_TIMEBASE, cmd::SET_DELAY_EXPOSURE_TIME}));
    EXPECT_EQ(r.timing.dwExposureTable[0], c.exposure);
    EXPECT_EQ(r.timing.wTimeBaseExposure, c.te);
    return;
  }
  EXPECT_EQ(result, err::kWrongParameter);
  EXPECT_TRUE(log.Has(std::string("---OLK_SetDelayExposureTime ") + c.refusal + "\r\n")) << log.Text();
  // All checks must come before the first telegram; otherwise a refused pair could leave the
  // camera with new time bases and old values.
  EXPECT_TRUE(cam.Telegrams().empty());
}

// The minima are in ns and the maxima in ms, so the exposure may run from 1000 ns to 1000 ms. A
// check has to bring both to one unit: an exposure of 1 ms is 1000000 ns and passes a maximum of
// 1.
void Standard(camsdk::strCamera& r) {
  r.sensor.description.dwMinDelayDESC = 0;
  r.sensor.description.dwMaxDelayDESC = 1000;
  r.sensor.description.dwMinExposureDESC = 1000;
  r.sensor.description.dwMaxExposureDESC = 1000;
}

// A value equal to its maximum is accepted, as the first row shows with 1 ms against 1. In the
// all-ones row 4294967295 ms is about 4.3e15 ns, which does not fit in 32 bits, so the conversion
// needs a wider type.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayExposureLimits,
    ::testing::Values(
        PairCase{"OneMsAgainstAMaximumOfOneMs", [](auto& r) { Standard(r); r.sensor.description.dwMaxExposureDESC = 1; },
                 0, 1, 2, 2, nullptr},
        PairCase{"ZeroNsBelowAMinimumAboveZero", Standard, 0, 0, 0, 0, "Check limits Exposure"},
        PairCase{"AMaximumOfAllOnesMsDoesNotWrap",
                 [](auto& r) { Standard(r); r.sensor.description.dwMaxDelayDESC = 0xFFFFFFFF; }, 0xFFFFFFFF, 10, 2, 1,
                 nullptr},
        PairCase{"ADelayAboveItsMaximum", Standard, 1001, 10, 2, 1, "Check limits Delay"},
        PairCase{"ATimeBaseAbove2", Standard, 0, 10, 3, 1, "Check limits Timebase"},
        PairCase{"TheIrLimitsWhileIrIsOn",
                 [](auto& r) {
                   Standard(r);
                   // Selects the IR limits: an exposure of 3 ms is refused against their maximum
                   // of 2 ms, although the standard maximum is 1000 ms.
                   r.sensor.wIR = 1;
                   r.sensor.description.dwMinExposureIRDESC = 0;
                   r.sensor.description.dwMaxExposureIRDESC = 2;
                   r.sensor.description.dwMaxDelayIRDESC = 1;
                 },
                 0, 3, 0, 2, "Check limits Exposure"},
        PairCase{"TheModulationLimitsWhileModulationIsOn",
                 [](auto& r) {
                   Standard(r);
                   r.sensor.description2.dwModulationCapsDESC = 1;
                   // The capability alone does not select the modulation limits; the mode has to
                   // be on as well. The next row leaves this line out, and the same 3 ms pass.
                   r.timing.wModulationMode = 1;
                   r.sensor.description2.dwMaxDelayModDESC = 1;
                   r.sensor.description2.dwMinExposureModDESC = 0;
                   r.sensor.description2.dwMaxExposureModDESC = 2;
                 },
                 0, 3, 0, 2, "Check limits Exposure"},
        PairCase{"TheStandardLimitsWithModulationOff",
                 [](auto& r) {
                   Standard(r);
                   r.sensor.description2.dwModulationCapsDESC = 1;
                   // Below the 3 ms of this row, so the call would be refused if these limits were
                   // used by mistake.
                   r.sensor.description2.dwMaxExposureModDESC = 2;
                 },
                 0, 3, 0, 2, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DelayExposure, AFailingDelayTelegramAfterItsTimeBasesLeavesTheCacheAsItWas) {
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  Standard(r);
  // Gives the cache known values, which the failing call below must leave alone.
  ASSERT_EQ(camsdk::SetDelayExposureTime(cam.Handle(), 5, 7, 1, 1), 0u);
  // Only the second telegram of the set fails. The time base telegram before it gets through, so
  // camera and cache differ afterwards: the cache keeps time base 1 while the camera has 2.
  cam.ChooseResult(cmd::SET_DELAY_EXPOSURE_TIME, kCameraRange);
  EXPECT_EQ(camsdk::SetDelayExposureTime(cam.Handle(), 1, 1, 2, 2), kCameraRange);
  EXPECT_EQ(r.timing.wTimeBaseDelay, 1);
  EXPECT_EQ(r.timing.wTimeBaseExposure, 1);
  EXPECT_EQ(r.timing.dwDelayTable[0], 5u);
  EXPECT_EQ(r.timing.dwExposureTable[0], 7u);
  // The camera took the new time bases: a read shows them.
  uint32_t delay = 0, exposure = 0;
  uint16_t td = 0, te = 0;
  // Reading is what brings the two together again. The camera kept its delay of 5 but now counts
  // it in time base 2, so the failed call has changed the real delay.
  ASSERT_EQ(camsdk::GetDelayExposureTime(cam.Handle(), &delay, &exposure, &td, &te), 0u);
  EXPECT_EQ(td, 2);
  EXPECT_EQ(delay, 5u);
}

// ------------------------------------------------------------ table

struct TableCase {
  const char* name;
  std::vector<uint32_t> delays;  // ns; the exposures are 1000 ns each
  const char* refusal;
  // Lets a row pass a count that differs from its list: NoEntries hands over one delay but a count
  // of 0.
  int count = -1;  // -1: all delays
};

class DelayTable : public ::testing::TestWithParam<TableCase> {};

// The minimum and the maximum work differently: one entry that reaches the minimum is enough for
// the whole table, while the maximum holds for each entry and also for the sum.
TEST_P(DelayTable, NeedsOneEntryAtTheMinimumAndNoneNorTheirSumAboveTheMaximum) {
  const TableCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  Standard(cam.Record());
  // Replaces the minimum of 0 from Standard, against which a table of zeros could not be too
  // short.
  cam.Record().sensor.description.dwMinDelayDESC = 100;
  cam.Record().sensor.description.dwMaxDelayDESC = 1;  // 1 ms
  // Each exposure equals the minimum of 1000 ns, so the exposures pass and only the delays decide.
  const std::vector<uint32_t> exposures(c.delays.size(), 1000);
  const auto count = static_cast<uint16_t>(c.count >= 0 ? c.count : static_cast<int>(c.delays.size()));
  const uint32_t result =
      camsdk::SetDelayExposureTimeTable(cam.Handle(), c.delays.data(), exposures.data(), 0, 0, count);
  if (!c.refusal) {
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::SET_TIMEBASE, cmd::SET_DELAY_EXPOSURE_TIME_TABLE}));
    // Reads the third entry, so an accepted row needs at least three delays.
    EXPECT_EQ(cam.Record().timing.dwDelayTable[2], c.delays[2]);
    return;
  }
  EXPECT_EQ(result, err::kWrongParameter);
  EXPECT_TRUE(log.Has(std::string("---OLK_SetDelayExposureTimeTable ") + c.refusal + "\r\n")) << log.Text();
  EXPECT_TRUE(cam.Telegrams().empty());
}

// With a minimum of 100 ns and a maximum of 1 ms, {0, 0, 5000} passes through its last entry.
// 1000001 is one ns too long, and 600000 twice gives 1200000, too long although each entry alone
// would fit.
INSTANTIATE_TEST_SUITE_P(Cases, DelayTable,
                         ::testing::Values(TableCase{"OneEntryReachesTheMinimum", {0, 0, 5000}, nullptr},
                                           TableCase{"AllZeros", {0, 0, 0}, "Check limits Delay (too short)"},
                                           TableCase{"NoEntries", {5000}, "Check limits Delay (too short)", 0},
                                           TableCase{"AnEntryAboveTheMaximum", {1000001}, "Check limits Delay (too long)"},
                                           TableCase{"TheirSumAboveTheMaximum",
                                                     {600000, 600000},
                                                     "Check limits Delay (too long)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ single members

TEST(TimingMembers, FastTimingMode2IsSentAnd3Refused) {
  OpenLog log;
  FakeCamera cam;
  ASSERT_EQ(RunCommand(rows::kSetFastTimingMode, cam.Handle(), {In<uint16_t>(2)}), 0u);
  EXPECT_EQ(cam.Record().timing.wFastTimingMode, 2);
  EXPECT_EQ(RunCommand(rows::kSetFastTimingMode, cam.Handle(), {In<uint16_t>(3)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetFastTimingMode, Allowed values: 0-off, 1-on\r\n"));
  // The one telegram is that of mode 2; mode 3 was refused before sending.
  EXPECT_EQ(cam.Telegrams().size(), 1u);
}

TEST(TimingMembers, CmosLineTimingWithZeroExtrasGivesTheDefaults) {
  FakeCamera cam;
  // Nothing starts at 0 or at a default, so each value checked below must have been written by the
  // call.
  uint16_t parameter = 9, timeBase = 9;
  uint32_t lineTime = 9;
  uint32_t extra[4] = {9, 9, 9, 9};
  ASSERT_EQ(RunCommand(rows::kGetCmosLineTiming, cam.Handle(),
                       {Out(&parameter), Out(&timeBase), Out(&lineTime), Out(extra, 4)}),
            0u);
  // The fake camera leaves the extra words at zero. The first three are then replaced by 40000,
  // 100 and 1, while the fourth has no default and stays 0.
  EXPECT_EQ(std::vector<uint32_t>(extra, extra + 4), (std::vector<uint32_t>{40000, 100, 1, 0}));
  const camsdk::strTiming& t = cam.Record().timing;
  // The cache receives the defaults as well, not the zeros of the answer.
  EXPECT_EQ(t.dwCmosLineTimeMax, 40000u);
  EXPECT_EQ(t.dwCmosLineTimeMin, 100u);
  EXPECT_EQ(t.dwCmosLineTimeStep, 1u);
}

TEST(TimingMembers, ImageTimingNeedsSize80AndLeavesASmallerStructureAlone) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strImageTiming timing;
  std::memset(&timing, 0xEE, sizeof timing);
  // Smaller than the 80 bytes needed. The refusal must leave the fill untouched, because the
  // caller may own no more than the 60 bytes it stated.
  timing.wSize = 60;
  EXPECT_EQ(RunCommand(rows::kGetImageTiming, cam.Handle(), {camsdk::InOut(&timing, 0)}), err::kBufferTooSmall);
  EXPECT_TRUE(log.Has("---OLK_GetImageTiming  Check wsize parameter\r\n"));
  EXPECT_EQ(timing.dwTiming[0], 0xEEEEEEEEu);
  EXPECT_TRUE(cam.Telegrams().empty());
  timing.wSize = 80;
  ASSERT_EQ(RunCommand(rows::kGetImageTiming, cam.Handle(), {camsdk::InOut(&timing, 0)}), 0u);
  EXPECT_EQ(timing.dwTiming[7], 8u);
  // The reserved bytes are cleared on success, since they held 0xEE before.
  EXPECT_EQ(timing.ucReserved2[0], 0);
  cam.ChooseResult(cmd::GET_IMAGE_TIMING, kCameraRange);
  EXPECT_EQ(RunCommand(rows::kGetImageTiming, cam.Handle(), {camsdk::InOut(&timing, 0)}), kCameraRange);
  // A failed read replaces the earlier timings with all ones, so a caller that ignores the result
  // does not take old values for new ones.
  EXPECT_EQ(timing.dwTiming[3], 0xFFFFFFFFu);
}

// ------------------------------------------------------------ structure

camsdk::strTiming FullTiming() {
  // Zeroed, so that a set finds no stray values, and with the full size, so that no step is left
  // out for want of room.
  camsdk::strTiming t{};
  t.wSize = sizeof t;
  return t;
}

TEST(TimingStruct, FallsBackToTheSinglePairAndEndsWithoutTheFlagWhenCmosIsUnknown) {
  FakeCamera cam;
  // Both refusals are used up by the first GetTimingStruct. The second call in this test therefore
  // gets real answers.
  cam.ChooseResult(cmd::GET_DELAY_EXPOSURE_TIME_TABLE, kNotSupported);
  cam.ChooseResult(cmd::GET_CMOS_LINETIMING, kNotSupported);
  camsdk::strTiming t = FullTiming();
  ASSERT_EQ(camsdk::GetTimingStruct(cam.Handle(), &t), 0u);
  EXPECT_EQ(t.dwExposureTable[0], 10000u);
  // The table request was not known, so the exposure of 10000 above comes from this one request
  // for the single pair.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_DELAY_EXPOSURE_TIME), 1u);
  // The line exposure delay is asked for only after the line timing was read.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_CMOS_LINE_EXPOSURE_DELAY), 0u);
  EXPECT_EQ(cam.Record().apiManager.wAPIManagementFlags & 0x0002, 0);
  // With the CMOS line timing read the flag is set.
  ASSERT_EQ(camsdk::GetTimingStruct(cam.Handle(), &t), 0u);
  EXPECT_EQ(cam.Record().apiManager.wAPIManagementFlags & 0x0002, 0x0002);
  EXPECT_EQ(cam.Record().timing.dwCmosLineTimeMax, 40000u);
}

TEST(TimingStruct, ASmallerStructureIsFilledOnlyWithinItsSize) {
  FakeCamera cam;
  // The buffer has the full size although wSize will claim less, so a write past the claimed end
  // lands in the fill and can be seen.
  std::vector<uint8_t> bytes(sizeof(camsdk::strTiming), 0xEE);
  auto* t = reinterpret_cast<camsdk::strTiming*>(bytes.data());
  // Ends exactly behind the first exposure entry: that entry must be filled, and the byte at index
  // wSize must not.
  t->wSize = offsetof(camsdk::strTiming, dwExposureTable) + 4;
  ASSERT_EQ(camsdk::GetTimingStruct(cam.Handle(), t), 0u);
  EXPECT_EQ(t->dwDelayTable[0], 0u);
  EXPECT_EQ(t->dwExposureTable[0], 10000u);
  EXPECT_EQ(bytes[t->wSize], 0xEE);
  // The frame rate belongs to the part the caller has no room for, so its request is not sent
  // either.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_FRAMERATE), 0u);
}

// The trigger mode after an I/O failure is asked once more; its second
// answer decides. The frame rate, once the full structure is asked, is
// tolerated only when the camera does not know it.
struct StructFault {
  const char* name;
  uint16_t code;
  uint32_t error;
  // How many times in a row the error is given before the camera answers normally. For the trigger
  // mode, 1 lets the repeated request succeed and 2 makes it fail too.
  uint32_t count;
  uint32_t expected;
};

class TimingStructFaults : public ::testing::TestWithParam<StructFault> {};

TEST_P(TimingStructFaults, EndOrGoOnAsDecided) {
  const StructFault& f = GetParam();
  OpenLog log;
  FakeCamera cam;
  cam.ChooseResult(f.code, f.error, f.count);
  camsdk::strTiming t = FullTiming();
  EXPECT_EQ(camsdk::GetTimingStruct(cam.Handle(), &t), f.expected);
  const bool wentOn = f.expected == 0;
  // The CMOS line timing request serves as the marker: it is sent once when the function goes on
  // after the fault, and not at all when it stops.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_CMOS_LINETIMING), wentOn ? 1u : 0u);
  if (f.error == kIoFailure) {
    EXPECT_TRUE(log.Has("---OLK_GetTimingStruct IOFAILURE. Trying GetTriggerMode.\r\n"));
    // Two requests in both I/O failure rows: the repeat happens once, whatever its answer is.
    EXPECT_EQ(Count(cam.Telegrams(), cmd::GET_TRIGGER_MODE), 2u);
  }
}

// The same request can end either way: an unknown frame rate is passed over, while a range error
// from it is returned. A table request that fails with a range error does not fall back to the
// single pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimingStructFaults,
    ::testing::Values(StructFault{"TriggerModeIoFailureThenAnAnswer", cmd::GET_TRIGGER_MODE, kIoFailure, 1, 0},
                      StructFault{"TriggerModeIoFailureTwice", cmd::GET_TRIGGER_MODE, kIoFailure, 2, kIoFailure},
                      StructFault{"FrameRateUnknown", cmd::GET_FRAMERATE, kNotSupported, 1, 0},
                      StructFault{"FrameRateFails", cmd::GET_FRAMERATE, kCameraRange, 1, kCameraRange},
                      StructFault{"BusyStatusUnknown", cmd::GET_CAMERA_BUSY_STATUS, kNotSupported, 1, 0},
                      StructFault{"TableFails", cmd::GET_DELAY_EXPOSURE_TIME_TABLE, kCameraRange, 1, kCameraRange}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimingStruct, SetReplaysTheFrameRateOnlyInFrameRateControlAndASingleExposureAsAPair) {
  FakeCamera cam;
  // Wide limits, so that the exposures set below are not refused.
  Standard(cam.Record());
  camsdk::strTiming t = FullTiming();
  t.wTimeBaseDelay = t.wTimeBaseExposure = 1;
  // Only the first entry is set, which makes this a single exposure and sends it as a pair instead
  // of a table.
  t.dwExposureTable[0] = 5;
  ASSERT_EQ(camsdk::SetTimingStruct(cam.Handle(), &t), 0u);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_DELAY_EXPOSURE_TIME), 1u);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_DELAY_EXPOSURE_TIME_TABLE), 0u);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_FRAMERATE), 0u);
  // Turns on frame rate control. Without it the first call sent no frame rate.
  t.wTimingControlMode = 1;
  t.wFrameRateMode = 1;
  t.dwFrameRate = 25000;
  // A second exposure that is not 0 is enough to switch from the pair to the table.
  t.dwExposureTable[1] = 6;
  ASSERT_EQ(camsdk::SetTimingStruct(cam.Handle(), &t), 0u);
  // The counts cover both calls. As the first call sent neither a frame rate nor a table, each 1
  // here belongs to the second.
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_FRAMERATE), 1u);
  EXPECT_EQ(Count(cam.Telegrams(), cmd::SET_DELAY_EXPOSURE_TIME_TABLE), 1u);
  // The set leaves the frame rate in the caller's structure as it was.
  EXPECT_EQ(t.dwFrameRate, 25000u);
  EXPECT_EQ(cam.Record().timing.wTimingControlMode, 1);
}

}  // namespace
