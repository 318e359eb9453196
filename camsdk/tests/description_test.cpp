// The camera description over the fake interface library: the standard block
// with its minimum ROI and zero-field warnings, the further blocks and their
// availability, the size bounds, and the cached copy after a failure.
#include "description/description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "sim/wire.h"

namespace {

using namespace camsdktest;
namespace err = camsdk::err;
using camsdk::GetCameraDescription;
using camsdk::GetCameraDescriptionEx;
using camsdk::strDescription;

constexpr uint32_t kNotSupported = 0x80001020;  // the camera's "not supported by this hardware"

// The 0xAB fill marks fields that a call leaves alone, as a skipped 16-bit field still reads
// 0xABAB. The size is set after the fill because the calls check it before they write.
strDescription Complete() {
  strDescription d;
  std::memset(&d, 0xAB, sizeof d);
  d.wSize = sizeof d;
  return d;
}

// ------------------------------------------------------------ minimum ROI

struct RoiCase {
  const char* name;
  uint16_t camType;
  uint16_t stepH, stepV;
  uint16_t minH, minV;
  // The expected log line without its line end, which the test adds.
  const char* line;
};

class MinimumRoi : public ::testing::TestWithParam<RoiCase> {};

// The minimum is checked in the caller's block and its horizontal part also in the cached one,
// because both must carry the same corrected value.
TEST_P(MinimumRoi, FollowsTheCameraTypeAndRoundsToTheSteps) {
  const RoiCase& c = GetParam();
  OpenLog log;
  FakeCamera cam([&](FakeControl& f) {
    f.profile.roiHorzStep = c.stepH;
    f.profile.roiVertStep = c.stepV;
  });
  // The type is written into the cached record and not into the fake's profile; the defaults are
  // picked by this cached value.
  cam.Record().general.camType.wCamType = c.camType;
  strDescription d = Complete();
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);
  EXPECT_EQ(d.wMinRoiHorzDESC, c.minH);
  EXPECT_EQ(d.wMinRoiVertDESC, c.minV);
  EXPECT_EQ(cam.Record().sensor.description.wMinRoiHorzDESC, c.minH);
  EXPECT_TRUE(log.Has(std::string(c.line) + "\r\n")) << log.Text();
}

constexpr char kDefaults[] = "OLK_GetCameraDescription Min ROI loaded from sdk internal defaults.";
// For type 0x1300 a horizontal step of 32 gives 160, five whole steps. With a step of 48, 160 is
// no multiple and goes up to 192, four steps. An unknown type gets twice its steps, 96 and 32 for
// 48 and 16, and with steps of zero the fixed values 64 and 16.
INSTANTIATE_TEST_SUITE_P(
    Description, MinimumRoi,
    ::testing::Values(RoiCase{"Type1302", 0x1302, 8, 4, 40, 16, kDefaults},
                      RoiCase{"Type1300", 0x1300, 32, 8, 160, 16, kDefaults},
                      RoiCase{"Type1300Step48RoundsUp", 0x1300, 48, 8, 192, 16, kDefaults},
                      RoiCase{"TinyType", 0x1400, 2, 1, 8, 8,
                              "OLK_GetCameraDescription Min ROI loaded from sdk internal defaults (tiny min ROI)."},
                      RoiCase{"UnknownType", 0x7777, 48, 16, 96, 32,
                              "---OLK_GetCameraDescription Min ROI not covered for this camera type."},
                      RoiCase{"UnknownTypeStepZero", 0x7777, 0, 0, 64, 16,
                              "---OLK_GetCameraDescription Min ROI not covered for this camera type."}),
    [](const auto& info) { return std::string(info.param.name); });

// The minimum arrives in two stages. The standard call still hands out the default of 40 and only
// logs that description 3 will supply the value; reading description 3 then overwrites the minimum
// in the cached standard block.
TEST(Description, WithDescription3AnnouncedItsMinimumRoiReplacesTheDefaults) {
  OpenLog log;
  FakeCamera cam([](FakeControl& f) {
    f.profile.generalCaps1 |= sim::kCapsDescription3;
    // The profile's array is indexed four bytes lower than the offsets 20 and 22, so the two
    // values go to indexes 16 and 18. They come back as the minimum ROI 200 by 20.
    sim::wire::PutLe16(&f.profile.description3[20 - 4], 200);
    sim::wire::PutLe16(&f.profile.description3[22 - 4], 20);
  });
  cam.Record().general.camType.wCamType = 0x1302;
  strDescription d = Complete();
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);
  EXPECT_EQ(d.wMinRoiHorzDESC, 40);
  EXPECT_TRUE(log.Has("OLK_GetCameraDescription Min ROI will be loaded from Descriptor 3.\r\n"));
  camsdk::strDescription3 d3{};
  d3.wSize = sizeof d3;
  ASSERT_EQ(GetCameraDescriptionEx(cam.Handle(), &d3, camsdk::kDescription3), 0u);
  EXPECT_EQ(d3.wMinRoiHorzDESC3, 200);
  const strDescription& cached = cam.Record().sensor.description;
  // These two fields belong to the standard block although the last call asked for description 3.
  // The caller's d from the first call still holds 40.
  EXPECT_EQ(cached.wMinRoiHorzDESC, 200);
  EXPECT_EQ(cached.wMinRoiVertDESC, 20);
}

// ------------------------------------------------------------ the standard block

TEST(Description, StoresTheAnswerClearsTheZeroedWordAndWarnsAboutZeroFields) {
  OpenLog log;
  FakeCamera cam([](FakeControl& f) {
    f.profile.sensorType = 0x5001;
    f.profile.dynRes = 0;
    f.profile.maxDelayMs = 0;
    f.profile.maxExposureIrMs = 0;  // not checked without the IR switch
    f.profile.pixelRate[1] = 50000000;
    f.profile.convFact[3] = 77;
    f.profile.defaultCoolSet = -15;
    f.profile.generalCaps1 = 0x00004000;
    f.profile.extCaps = 0x800;
  });
  // With the 0xAB fill, the zeros expected below can only have been written by the call.
  strDescription d = Complete();
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);
  EXPECT_EQ(d.wSensorTypeDESC, 0x5001);
  EXPECT_EQ(d.dwPixelRateDESC[1], 50000000u);
  EXPECT_EQ(d.wConvFactDESC[3], 77);
  EXPECT_EQ(d.sDefaultCoolSetDESC, -15);
  EXPECT_EQ(d.dwGeneralCapsDESC1, 0x00004000u);
  EXPECT_EQ(d.dwExtCapsDESC, 0x800u);
  EXPECT_EQ(d.wZeroedOnRead, 0);
  EXPECT_EQ(d.dwReserved3[0], 0u);  // not in the answer: the cached block's zero
  // The comparison starts behind the two bytes of wSize, because that field is the caller's own
  // and need not match the cached block.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&d) + 2,
                        reinterpret_cast<const uint8_t*>(&cam.Record().sensor.description) + 2, sizeof d - 2),
            0);
  const std::string text = log.Text();
  const size_t maxDelay = text.find("---OLK_GetCameraDescription dwMaxDelayDESC should not be zero.\r\n");
  const size_t dynRes = text.find("---OLK_GetCameraDescription wDynResDESC should not be zero.\r\n");
  ASSERT_NE(maxDelay, std::string::npos) << text;
  ASSERT_NE(dynRes, std::string::npos) << text;
  // The warnings follow a fixed order, the maximum delay before the dynamic resolution, and one
  // zero field does not end the checks.
  EXPECT_LT(maxDelay, dynRes);
  EXPECT_EQ(text.find("dwMaxExposureIRDESC"), std::string::npos);
}

TEST(Description, SizeFourGivesOnlyTheSensorTypeAndOversizeIsRefusedBeforeAnyTelegram) {
  OpenLog log;
  FakeCamera cam;
  strDescription d = Complete();
  // Four bytes cover wSize and the sensor type, so the copy must end there.
  d.wSize = 4;
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);
  EXPECT_EQ(d.wSensorTypeDESC, 0x5000);
  EXPECT_EQ(d.wSensorSubTypeDESC, 0xABAB);  // behind wSize: untouched

  // 3 is one below the size just accepted, 437 is too large. Both entry points must refuse them
  // with the same error.
  for (uint16_t size : {uint16_t{3}, uint16_t{437}}) {
    // Resetting the count drops the telegrams of the earlier successful call, so the list shows
    // only what the refused calls send.
    cam.Control().callCount = 0;
    d.wSize = size;
    EXPECT_EQ(GetCameraDescription(cam.Handle(), &d), err::kBufferTooSmall) << size;
    EXPECT_EQ(GetCameraDescriptionEx(cam.Handle(), &d, camsdk::kDescriptionStandard), err::kBufferTooSmall) << size;
    EXPECT_TRUE(cam.Telegrams().empty()) << size;
  }
  EXPECT_TRUE(log.Has("---OLK_GetCameraDescription wrong structure size 'wsize'.\r\n"));
  EXPECT_TRUE(log.Has("---OLK_GetCameraDescriptionEx wrong structure size 'wsize'.\r\n"));
  EXPECT_EQ(GetCameraDescription(cam.Handle(), nullptr), err::kMemoryInvalid);
  strDescription other = Complete();
  // The address of a description block is not null but is no camera handle.
  EXPECT_EQ(GetCameraDescription(&other, &other), err::kHandleInvalid);
}

// A failure is reported, yet the block is filled from the cache, so the output alone does not tell
// a caller whether the camera answered.
TEST(Description, AFailedTelegramStillHandsOverTheCachedBlock) {
  FakeCamera cam([](FakeControl& f) { ASSERT_TRUE(sim::NamedProfile("full", &f.profile)); });
  strDescription d = Complete();
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);
  camsdk::strDescription2 d2{};
  d2.wSize = sizeof d2;
  ASSERT_EQ(GetCameraDescriptionEx(cam.Handle(), &d2, camsdk::kDescription2), 0u);
  ASSERT_EQ(d2.dwMaxDelayModDESC, 100u);

  // The failures are set only after both reads have filled the cache; before that there would be
  // no earlier values to hand over.
  cam.ChooseResult(camsdk::cmd::GET_CAMERA_DESCRIPTION, kNotSupported);
  cam.ChooseResult(camsdk::cmd::GET_CAMERA_DESCRIPTION_EX, kNotSupported);
  strDescription again = Complete();
  EXPECT_EQ(GetCameraDescription(cam.Handle(), &again), kNotSupported);
  // Both blocks started with the same fill and size, so the whole structure can be compared, wSize
  // included.
  EXPECT_EQ(std::memcmp(&again, &d, sizeof d), 0);
  // The block starts at zero, so the 100 and 1 found below must come from the cached copy.
  camsdk::strDescription2 again2{};
  again2.wSize = sizeof again2;
  EXPECT_EQ(GetCameraDescriptionEx(cam.Handle(), &again2, camsdk::kDescription2), kNotSupported);
  EXPECT_EQ(again2.dwMaxDelayModDESC, 100u);
  EXPECT_EQ(again2.dwModulationCapsDESC, 1u);
}

// ------------------------------------------------------------ the further blocks

TEST(DescriptionEx, EachBlockLandsAtItsOffsets) {
  FakeCamera cam([](FakeControl& f) { ASSERT_TRUE(sim::NamedProfile("full", &f.profile)); });
  // The standard block is read before the further ones. The next test shows that a missing block
  // is refused without a telegram, so availability is judged from what is already held.
  strDescription d = Complete();
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);

  camsdk::strDescription2 d2;
  std::memset(&d2, 0xAB, sizeof d2);
  d2.wSize = sizeof d2;
  ASSERT_EQ(GetCameraDescriptionEx(cam.Handle(), &d2, camsdk::kDescription2), 0u);
  EXPECT_EQ(d2.wReserved, 0);  // cleared, not copied
  EXPECT_EQ(d2.dwMaxDelayModDESC, 100u);
  EXPECT_EQ(d2.dwMinExposureModDESC, 1000u);
  EXPECT_EQ(d2.dwModulationCapsDESC, 1u);

  camsdk::strDescriptionIntensified di{};
  di.wSize = sizeof di;
  ASSERT_EQ(GetCameraDescriptionEx(cam.Handle(), &di, camsdk::kDescriptionIntensified), 0u);
  EXPECT_EQ(di.wWords[2], 500);  // wMinVoltageDESC
  EXPECT_EQ(di.wWords[5], 600);  // wMinVoltage2DESC
  EXPECT_EQ(di.dwMaxDecayDESC, 1000u);
  EXPECT_EQ(di.dwGatingModesDESC, 3u);

  camsdk::strDescription3 d3{};
  d3.wSize = sizeof d3;
  ASSERT_EQ(GetCameraDescriptionEx(cam.Handle(), &d3, camsdk::kDescription3), 0u);
  EXPECT_EQ(d3.wDarkOffsetDESC3, 100);
  EXPECT_EQ(d3.wMinRoiHorzDESC3, 64);
  EXPECT_EQ(d3.wMinRoiVertDESC3, 16);
  // The block is kept in the camera record as well as handed to the caller.
  EXPECT_EQ(cam.Record().sensor.description3.wDarkOffsetDESC3, 100);
}

TEST(DescriptionEx, UnknownTypesAndMissingBlocksAreRefusedWithoutATelegram) {
  OpenLog log;
  FakeCamera cam;  // the plain profile: no further blocks
  strDescription d = Complete();
  ASSERT_EQ(GetCameraDescription(cam.Handle(), &d), 0u);
  cam.Control().callCount = 0;

  const std::string before = log.Text();
  camsdk::strDescription2 d2;
  std::memset(&d2, 0xAB, sizeof d2);
  // A size smaller than the structure shows where the clearing ends.
  d2.wSize = 100;
  // Type 4 names no block. It gets the same error as a missing block but leaves no log line, as
  // the comparison with the earlier text shows.
  EXPECT_EQ(GetCameraDescriptionEx(cam.Handle(), &d2, 4), err::kOptionNotAvailable);
  EXPECT_EQ(log.Text(), before);

  EXPECT_EQ(GetCameraDescriptionEx(cam.Handle(), &d2, camsdk::kDescription2), err::kOptionNotAvailable);
  EXPECT_TRUE(log.Has("---OLK_GetCameraDescriptionEx DESCRIPTION_2 Check availability\r\n"));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d2);
  // The clearing starts at byte 2 to keep wSize and ends at byte 99, the last one the caller's
  // size covers; byte 100 keeps its fill.
  for (size_t i = 2; i < 100; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[100], 0xAB);
  EXPECT_TRUE(cam.Telegrams().empty());

  struct Bound {
    uint16_t type, size;
    const char* line;
  };
  // The plain profile has none of these blocks, yet the size error is returned, so the size is
  // checked before the availability. One buffer can serve for all three types because each call is
  // refused.
  for (const Bound& b : {Bound{1, 297, "wrong desc 2 structure size 'wsize'."},
                         Bound{2, 161, "wrong intensified desc structure size 'wsize'."},
                         Bound{3, 193, "wrong desc 3 structure size 'wsize'."}}) {
    d2.wSize = b.size;
    EXPECT_EQ(GetCameraDescriptionEx(cam.Handle(), &d2, b.type), err::kBufferTooSmall) << b.type;
    EXPECT_TRUE(log.Has(std::string("---OLK_GetCameraDescriptionEx ") + b.line + "\r\n")) << b.type;
  }
}

}  // namespace
