// The structure-step routine through a structure function of the tests' own
// over strTiming: its refusals in their order, every read and write of the
// caller's structure inside its wSize (the buffers are exactly that large, so
// that AddressSanitizer catches a byte past them), the uncleared-structure
// warning, the tolerance of commands the camera does not know, and the stop
// at a reduced size.
#include "frame/structure_steps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "rows/rows.h"

namespace {

using namespace camsdktest;
using camsdk::strTiming;
namespace err = camsdk::err;

constexpr char kFillWarning[] = "---OLK_TestTimingStruct warning! Set struct to zero!!";
constexpr uint16_t kFull = sizeof(strTiming);

constexpr camsdk::StructurePolicy kGetPolicy{.function = "OLK_TestTimingStruct", .minSize = 3, .fullSize = kFull};
// The setter warns about reserved words that were never cleared.
constexpr camsdk::StructurePolicy kSetPolicy{
    .function = "OLK_TestTimingStruct",
    .minSize = 3,
    .fullSize = kFull,
    .sizeReason = "",
    .fillFirst = offsetof(strTiming, wReserved5),
    .fillEnd = kFull,
    .fillWidth = 2,
    .fillWarning = kFillWarning,
};

// Reads the trigger mode, copies the cached member to the caller, and for a
// full-size caller only writes one more field.
uint32_t GetTestTimingStruct(const void* handle, void* caller) {
  camsdk::StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, caller, kGetPolicy)) return refused;
  uint16_t mode = 0;
  if (!run.Step(camsdk::RunCommand(camsdk::rows::kGetTriggerMode, handle, {camsdk::Out(&mode)}))) return run.Result();
  run.Caller().CopyFrom(&run.Camera().timing, sizeof(strTiming));
  if (!run.Full()) return run.Result();
  run.Caller().Put(offsetof(strTiming, wFastTimingMode), 2, 7);
  return run.Result();
}

// Takes the caller's structure into the cache.
uint32_t SetTestTimingStruct(const void* handle, void* caller) {
  camsdk::StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, caller, kSetPolicy)) return refused;
  run.Caller().CopyTo(&run.Camera().timing, sizeof(strTiming));
  return run.Result();
}

// A caller structure of exactly size bytes, every byte 0xCD (a debug heap's
// fill) but its wSize.
std::unique_ptr<uint8_t[]> Uncleared(uint16_t size) {
  auto s = std::make_unique<uint8_t[]>(size);
  std::memset(s.get(), 0xCD, size);
  s[0] = static_cast<uint8_t>(size);
  s[1] = static_cast<uint8_t>(size >> 8);
  return s;
}

class CallerSize : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CallerSize, ReadsAndWritesStayInsideTheCallersWSize) {
  const uint16_t size = GetParam();
  OpenLog log;
  FakeCamera cam;
  cam.Record().timing.wFastTimingMode = 3;
  auto caller = Uncleared(size);
  ASSERT_EQ(GetTestTimingStruct(cam.Handle(), caller.get()), 0u);
  const uint8_t* cached = reinterpret_cast<const uint8_t*>(&cam.Record().timing);
  const size_t fast = offsetof(strTiming, wFastTimingMode);
  for (size_t i = 2; i < size; ++i) {
    const uint8_t want = size == kFull && (i == fast || i == fast + 1) ? (i == fast ? 7 : 0) : cached[i];
    ASSERT_EQ(caller[i], want) << "byte " << i;
  }
  // The scan looks at the reserved words at the end as far as the caller's
  // structure reaches them.
  auto uncleared = Uncleared(size);
  ASSERT_EQ(SetTestTimingStruct(cam.Handle(), uncleared.get()), 0u);
  EXPECT_EQ(log.Has(kFillWarning), size >= offsetof(strTiming, wReserved5) + 2);
  EXPECT_EQ(cached[size - 1], 0xCD);
  if (size < kFull) {
    EXPECT_NE(cached[size], 0xCD);
  }
}

INSTANTIATE_TEST_SUITE_P(StructureSteps, CallerSize,
                         ::testing::Values(uint16_t{3}, uint16_t{4}, uint16_t{1049}, uint16_t{1050},
                                           uint16_t{kFull - 1}, kFull),
                         [](const auto& info) { return "Size" + std::to_string(info.param); });

TEST(StructureSteps, RefusesPointerHandleAndSizeInThatOrder) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(GetTestTimingStruct(cam.Handle(), nullptr), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("ERROR 800A3006:\r\n---OLK_TestTimingStruct Check pointer\r\n"));
  auto tooLarge = Uncleared(kFull + 1);
  EXPECT_EQ(GetTestTimingStruct(nullptr, tooLarge.get()), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_TestTimingStruct CheckHandle\r\n"));
  EXPECT_EQ(GetTestTimingStruct(cam.Handle(), tooLarge.get()), err::kBufferTooSmall);
  auto tooSmall = Uncleared(2);
  EXPECT_EQ(GetTestTimingStruct(cam.Handle(), tooSmall.get()), err::kBufferTooSmall);
  EXPECT_TRUE(log.Has("ERROR 800A3002:\r\n---OLK_TestTimingStruct\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
  EXPECT_EQ(tooSmall[1], 0);  // nothing written
}

TEST(StructureSteps, OnlyTheListedSizesPassWhenAPolicyListsThem) {
  FakeCamera cam;
  constexpr uint16_t kSizes[] = {552, 1872, 8000};
  const camsdk::StructurePolicy listed{.function = "OLK_TestSensorStruct", .fullSize = 8000, .sizes = kSizes};
  for (uint16_t size : {uint16_t{552}, uint16_t{553}, uint16_t{1872}, uint16_t{7999}}) {
    auto caller = Uncleared(size);
    camsdk::StructureSteps run;
    const bool listedSize = size == 552 || size == 1872;
    EXPECT_EQ(run.Begin(cam.Handle(), caller.get(), listed), listedSize ? 0u : err::kBufferTooSmall) << size;
  }
}

struct ToleranceCase {
  uint32_t triggerResult;
  uint32_t expected;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << std::hex << c.triggerResult; }

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(Tolerance, OnlyCommandsTheCameraDoesNotKnowCountAsSuccess) {
  FakeCamera cam;
  cam.ChooseResult(camsdk::cmd::GET_TRIGGER_MODE, GetParam().triggerResult);
  auto caller = Uncleared(kFull);
  EXPECT_EQ(GetTestTimingStruct(cam.Handle(), caller.get()), GetParam().expected);
  // A tolerated step goes on to the copy.
  EXPECT_EQ(caller[2] == 0xCD, GetParam().expected != 0);
}

INSTANTIATE_TEST_SUITE_P(StructureSteps, Tolerance,
                         ::testing::Values(ToleranceCase{0x80001020, 0}, ToleranceCase{0x80011020, 0},
                                           ToleranceCase{0x80001030, 0x80001030},
                                           ToleranceCase{0x800A3020, 0x800A3020}),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Code%08X", info.param.triggerResult);
                           return std::string(name);
                         });

TEST(StructureSteps, AStrictStepTakesNoTolerance) {
  camsdk::StructureSteps run;
  EXPECT_FALSE(run.Step(0x80001020, true));
  EXPECT_EQ(run.Result(), 0x80001020u);
}

}  // namespace
