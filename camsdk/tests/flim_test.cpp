// The modulation (FLIM) functions over the fake interface library and the
// simulator's camera, one case per setting: its words pass through
// unchanged in both directions, optional outputs may be left out, and
// refusals send nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "rows/rows.h"

namespace {

using namespace camsdktest;
using camsdk::Arg;
using camsdk::CommandRow;
using camsdk::RunCommand;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

struct FlimCase {
  const char* name;
  const CommandRow& getter;
  const CommandRow& setter;
  size_t count;     // values
  size_t required;  // leading outputs the getter needs
  uint8_t width;    // bytes of one value
};

const FlimCase kCases[] = {
    {"ModulationParameter", rows::kGetFlimModulationParameter, rows::kSetFlimModulationParameter, 4, 2, 2},
    {"PhaseSequenceParameter", rows::kGetFlimPhaseSequenceParameter, rows::kSetFlimPhaseSequenceParameter, 6, 4, 2},
    {"ImageProcessingFlow", rows::kGetFlimImageProcessingFlow, rows::kSetFlimImageProcessingFlow, 10, 6, 2},
    {"MasterModulationFrequency", rows::kGetFlimMasterModulationFrequency, rows::kSetFlimMasterModulationFrequency, 1,
     1, 4},
    {"RelativePhase", rows::kGetFlimRelativePhase, rows::kSetFlimRelativePhase, 1, 1, 4},
};

class Flim : public ::testing::TestWithParam<FlimCase> {
 protected:
  // Distinct values that use every byte of their width.
  uint32_t Value(size_t i) const {
    return GetParam().width == 4 ? 0xFEDCBA98u - uint32_t(i) : 0xA5C3u + 0x0101u * uint32_t(i);
  }

  uint32_t Set(const void* handle) const {
    std::vector<Arg> args;
    for (size_t i = 0; i < GetParam().count; ++i) args.push_back(Arg{nullptr, Value(i), GetParam().width, 1});
    return RunCommand(GetParam().setter, handle, args);
  }
  // The getter into out, with the first given outputs only.
  uint32_t Get(const void* handle, std::vector<uint32_t>& out, size_t given) const {
    out.assign(GetParam().count, 0x77777777u);
    std::vector<Arg> args;
    for (size_t i = 0; i < GetParam().count; ++i)
      args.push_back(Arg{i < given ? &out[i] : nullptr, 0, GetParam().width, 1});
    return RunCommand(GetParam().getter, handle, args);
  }
  // The value as an output of width bytes left it (the rest of the word untouched).
  uint32_t Written(uint32_t v) const { return GetParam().width == 4 ? v : (0x77770000u | v); }
};

TEST_P(Flim, TheSetterSendsItsWordsUnchangedAndTheGetterReadsThemBack) {
  FakeCamera cam;
  ASSERT_EQ(Set(cam.Handle()), 0u);
  std::vector<uint32_t> out;
  ASSERT_EQ(Get(cam.Handle(), out, GetParam().count), 0u);
  for (size_t i = 0; i < GetParam().count; ++i) EXPECT_EQ(out[i], Written(Value(i))) << "value " << i;
}

TEST_P(Flim, OnlyTheRequiredOutputsAreEnoughAndTheOthersAreDropped) {
  FakeCamera cam;
  ASSERT_EQ(Set(cam.Handle()), 0u);
  std::vector<uint32_t> out;
  ASSERT_EQ(Get(cam.Handle(), out, GetParam().required), 0u);
  for (size_t i = 0; i < GetParam().required; ++i) EXPECT_EQ(out[i], Written(Value(i))) << "value " << i;
  for (size_t i = GetParam().required; i < GetParam().count; ++i) EXPECT_EQ(out[i], 0x77777777u) << "value " << i;
}

TEST_P(Flim, RefusalsSendNothingAndACameraErrorLeavesTheOutputsZero) {
  OpenLog log;
  FakeCamera cam;
  std::vector<uint32_t> out;
  const std::string name = GetParam().getter.function;
  EXPECT_EQ(Get(cam.Handle(), out, GetParam().required - 1), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---" + name + " Check pointer\r\n"));
  EXPECT_EQ(Set(&out), err::kHandleInvalid);
  EXPECT_EQ(Get(&out, out, GetParam().count), err::kHandleInvalid);
  EXPECT_TRUE(cam.Telegrams().empty());
  cam.ChooseResult(GetParam().getter.code, 0x80001020);
  EXPECT_EQ(Get(cam.Handle(), out, GetParam().count), 0x80001020u);
  for (size_t i = 0; i < GetParam().count; ++i) EXPECT_EQ(out[i], Written(0)) << "value " << i;
  cam.ChooseResult(GetParam().setter.code, 0x80001020);
  EXPECT_EQ(Set(cam.Handle()), 0x80001020u);
}

INSTANTIATE_TEST_SUITE_P(Settings, Flim, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
