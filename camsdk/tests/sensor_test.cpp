// The sensor functions over the fake interface library and the simulator's
// camera.
#include "sensor/sensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "config/sdk_options.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "rows/rows.h"
#include "sim/profile.h"

namespace {

using namespace camsdktest;
using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

// A camera whose description (and the simulator's profile) has the caps1 bits.
void WithCaps1(FakeCamera& cam, uint32_t bits) { cam.Record().sensor.description.dwGeneralCapsDESC1 |= bits; }
// Sets the simulator's profile alone, as WithCaps1 sets the record alone. Tests whose telegram is
// to reach the feature use both, so that the SDK's check and the simulated camera agree.
auto ProfileCaps1(uint32_t bits) {
  return [bits](FakeControl& c) { c.profile.generalCaps1 |= bits; };
}

// The settings file's switch for one test.
class DisabledNoiseFilter {
 public:
  // TheOptions is shared by the whole program, so the switch goes back to 0 when the scope ends,
  // even when an assertion returns early.
  DisabledNoiseFilter() { camsdk::TheOptions().disableNoiseFilter = 1; }
  ~DisabledNoiseFilter() { camsdk::TheOptions().disableNoiseFilter = 0; }
};

TEST(NoiseFilter, TheSettingsFileKeepsTheFilterOff) {
  OpenLog log;
  FakeCamera cam(ProfileCaps1(camsdk::GENERALCAPS1_NOISE_FILTER));
  WithCaps1(cam, camsdk::GENERALCAPS1_NOISE_FILTER);
  uint16_t mode = 0;
  // Bits 0 and 8 are the two permitted ones, and both reach the camera and come back while the
  // switch is off.
  ASSERT_EQ(RunCommand(rows::kSetNoiseFilterMode, cam.Handle(), {In<uint16_t>(0x0101)}), 0u);
  ASSERT_EQ(RunCommand(rows::kGetNoiseFilterMode, cam.Handle(), {Out(&mode)}), 0u);
  EXPECT_EQ(mode, 0x0101);
  EXPECT_FALSE(log.Has("is disabled"));
  {
    DisabledNoiseFilter disabled;
    // The call succeeds although the filter stays off: the switch turns the requested 1 into a 0,
    // which is then sent.
    ASSERT_EQ(RunCommand(rows::kSetNoiseFilterMode, cam.Handle(), {In<uint16_t>(1)}), 0u);
  }
  EXPECT_TRUE(log.Has("OLK_SetNoiseFilterMode=on is disabled. See ini-file.\r\n"));
  EXPECT_EQ(cam.Record().sensor.wNoiseFilterMode, 0);  // the camera's answer to the 0 it was sent
  ASSERT_EQ(RunCommand(rows::kGetNoiseFilterMode, cam.Handle(), {Out(&mode)}), 0u);
  EXPECT_EQ(mode, 0);
}

TEST(NoiseFilter, ModesOutsideBits0And8AndCamerasWithoutTheFilterAreRefused) {
  OpenLog log;
  FakeCamera cam;
  // Availability comes before the limits: without the capability bit even the valid mode 1 is
  // refused, and with it mode 2, which is bit 1, fails on the limits. Neither refusal sends a
  // telegram.
  EXPECT_EQ(RunCommand(rows::kSetNoiseFilterMode, cam.Handle(), {In<uint16_t>(1)}), err::kOptionNotAvailable);
  EXPECT_TRUE(log.Has("---OLK_SetNoiseFilterMode Check availability\r\n"));
  WithCaps1(cam, camsdk::GENERALCAPS1_NOISE_FILTER);
  EXPECT_EQ(RunCommand(rows::kSetNoiseFilterMode, cam.Handle(), {In<uint16_t>(2)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetNoiseFilterMode Check limits\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
}

// ------------------------------------------------------------ ROI

// A 640 x 480 camera (the simulator's sensor as large) without binning.
void Sensor640x480(FakeControl& c) {
  c.profile.maxHorzResStd = 640;
  c.profile.maxVertResStd = 480;
}

struct RoiCamera {
  // Type and sensor size are given to the simulator and repeated in the record, because the checks
  // work on the record's copy. Both have to agree, or a ROI could pass on one side and fail on the
  // other.
  explicit RoiCamera(uint16_t type = 0x1340)
      : cam([type](FakeControl& c) {
          Sensor640x480(c);
          c.cameraType = type;
        }) {
    camsdk::strCamera& r = cam.Record();
    r.general.camType.wCamType = type;
    r.sensor.description.wMaxHorzResStdDESC = 640;
    r.sensor.description.wMaxVertResStdDESC = 480;
    r.sensor.wBinHorz = r.sensor.wBinVert = 1;
  }
  // Turns the soft ROI on. From then on SetROI sends a ROI widened to the steps and the minimum
  // size, and keeps the requested one in the API manager.
  void SoftRoi(uint16_t stepH, uint16_t stepV, uint16_t minH, uint16_t minV) {
    camsdk::strCamera& r = cam.Record();
    r.apiManager.wAPIManagementFlags |= camsdk::kApiFlagSoftRoi;
    r.sensor.description.wRoiHorzStepDESC = stepH;
    r.sensor.description.wRoiVertStepDESC = stepV;
    r.sensor.description.wMinRoiHorzDESC = minH;
    r.sensor.description.wMinRoiVertDESC = minV;
  }
  std::vector<uint16_t> CameraRoi() {
    const camsdk::strSensor& s = cam.Record().sensor;
    return {s.wRoiX0, s.wRoiY0, s.wRoiX1, s.wRoiY1};
  }
  std::vector<uint16_t> StoredSoftRoi() {
    const camsdk::strAPIManager& m = cam.Record().apiManager;
    return {m.wSoftROIX0, m.wSoftROIY0, m.wSoftROIX1, m.wSoftROIY1};
  }
  FakeCamera cam;
};

TEST(SetRoi, TheOrderAndTheLimitsAreCheckedBeforeAnyTelegram) {
  OpenLog log;
  RoiCamera c;
  // Equal corners are refused as well: x0 must be less than x1, so 10 to 10 fails, as 5 to 5 does
  // for y further down.
  EXPECT_EQ(camsdk::SetROI(c.cam.Handle(), 10, 1, 10, 100), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetROI Check ROIX order\r\n"));
  // 641 is one beyond the 640 columns. With a binning of 1 the binned width is 640 too, so both
  // limit lines are logged.
  EXPECT_EQ(camsdk::SetROI(c.cam.Handle(), 1, 1, 641, 100), err::kWrongParameter);
  EXPECT_TRUE(log.Has("ERROR A00A3001:\r\n---OLK_SetROI Check ROIX limits\r\n"));
  EXPECT_TRUE(log.Has("ERROR A00A3001:\r\n---OLK_SetROI Check ROIX limits related to binning\r\n"));
  EXPECT_EQ(camsdk::SetROI(c.cam.Handle(), 1, 5, 100, 5), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetROI Check ROIY order\r\n"));
  EXPECT_TRUE(c.cam.Telegrams().empty());
  // Beyond the binned sensor only: logged, and sent.
  c.cam.Record().sensor.wBinHorz = 2;
  ASSERT_EQ(camsdk::SetROI(c.cam.Handle(), 1, 1, 400, 100), 0u);
  EXPECT_EQ(c.CameraRoi(), (std::vector<uint16_t>{1, 1, 400, 100}));
}

struct SoftRoiCase {
  const char* name;
  uint16_t type;
  uint16_t steps[2];
  uint16_t binning[2];
  // The order is x0, y0, x1, y1, as in sent; steps and binning are horizontal, then vertical.
  uint16_t requested[4];
  std::vector<uint16_t> sent;
};

class SoftRoi : public ::testing::TestWithParam<SoftRoiCase> {};

// The camera ROI sent (the simulator's answer is what it was sent) and the
// soft ROI stored, with the minimum ROI 64 x 16 of every case.
TEST_P(SoftRoi, TheCameraRoiIsWidenedAndTheRequestedOneStored) {
  OpenLog log;
  const SoftRoiCase& p = GetParam();
  RoiCamera c(p.type);
  c.SoftRoi(p.steps[0], p.steps[1], 64, 16);
  c.cam.Record().sensor.wBinHorz = p.binning[0];
  c.cam.Record().sensor.wBinVert = p.binning[1];
  const uint16_t* r = p.requested;
  ASSERT_EQ(camsdk::SetROI(c.cam.Handle(), r[0], r[1], r[2], r[3]), 0u);
  EXPECT_EQ(c.CameraRoi(), p.sent);
  EXPECT_EQ(c.StoredSoftRoi(), std::vector<uint16_t>(r, r + 4));
  EXPECT_TRUE(log.Has("***OLK_SetROI SoftROI x0: " + std::to_string(r[0])));
}

// With step 8, x0 goes from 5 down to 1 and x1 from 20 up to 24; 24 columns are fewer than 64, so
// x1 grows by a step to 32. With step 2, y0 5 and y1 10 already fit, and the extra step moves y0
// to 3. A mirrored axis ends at size + 1 - start: 480 + 1 - 3 = 478, binned 240 + 1 - 3 = 238, and
// with step 1 640 + 1 - 4 = 637.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoftRoi,
    ::testing::Values(
        // x0 onto the grid, x1 up to 24, then one step more on each axis (the width stays below 64).
        SoftRoiCase{"NoSymmetry", 0x1340, {8, 2}, {1, 1}, {5, 5, 20, 10}, {1, 3, 32, 10}},
        // Both axes centred on the sensor: 1..32 becomes 1..640, 3..10 becomes 3..478.
        SoftRoiCase{"BothAxesSymmetric", 0x1000, {8, 2}, {1, 1}, {5, 5, 20, 10}, {1, 3, 640, 478}},
        // Vertically only, about the binned height of 240.
        SoftRoiCase{"VerticalBinned", 0x1300, {8, 2}, {1, 2}, {5, 5, 20, 10}, {1, 3, 32, 238}},
        // A step of 0 counts as 1, a cached binning of 0 as 1.
        SoftRoiCase{"ZeroStepsAndBinning", 0x1000, {0, 0}, {0, 0}, {5, 5, 20, 10}, {4, 4, 637, 477}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetRoi, TheSoftRoiIsReportedUnlessTheCameraRoiIsAskedFor) {
  OpenLog log;
  RoiCamera c;
  c.SoftRoi(8, 2, 64, 16);
  ASSERT_EQ(camsdk::SetROI(c.cam.Handle(), 5, 5, 20, 10), 0u);
  uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(camsdk::GetROI(c.cam.Handle(), &x0, &y0, &x1, &y1), 0u);
  EXPECT_EQ((std::vector<uint16_t>{x0, y0, x1, y1}), (std::vector<uint16_t>{5, 5, 20, 10}));
  const std::string text = log.Text();
  // The second search starts at the first hit, which fixes the order: soft ROI line, then camera
  // ROI line.
  const size_t soft = text.find("***OLK_GetROI SoftROI x0: 5 y0: 5 x1: 20 y1: 10\r\n");
  ASSERT_NE(soft, std::string::npos) << text;
  EXPECT_NE(text.find("***OLK_GetROI Cam.ROI x0: 1 y0: 3 x1: 32 y1: 10\r\n", soft), std::string::npos) << text;
  // The four outputs are read before they are written: the request value in all of them asks for
  // the ROI that was sent to the camera.
  x0 = y0 = x1 = y1 = camsdk::kCameraRoiRequest;
  ASSERT_EQ(camsdk::GetROI(c.cam.Handle(), &x0, &y0, &x1, &y1), 0u);
  EXPECT_EQ((std::vector<uint16_t>{x0, y0, x1, y1}), (std::vector<uint16_t>{1, 3, 32, 10}));
  // Three of the four are no request.
  x0 = y0 = x1 = camsdk::kCameraRoiRequest;
  y1 = 0;
  ASSERT_EQ(camsdk::GetROI(c.cam.Handle(), &x0, &y0, &x1, &y1), 0u);
  // 20 is the soft ROI's x1; the camera's would be 32.
  EXPECT_EQ(x1, 20);
  c.cam.ChooseResult(cmd::GET_ROI, 0x80001020);
  EXPECT_EQ(camsdk::GetROI(c.cam.Handle(), &x0, &y0, &x1, &y1), 0x80001020u);
  // A failed read clears the cached camera ROI, so old corners are not taken for current ones.
  EXPECT_EQ(c.CameraRoi(), (std::vector<uint16_t>{0, 0, 0, 0}));
}

// ------------------------------------------------------------ binning

struct BinningCase {
  const char* name;
  // Passed as whole words: mode bits may stand above the factor, as in 0x1002.
  uint16_t horizontal, vertical;
  uint32_t expected;
  const char* line;  // logged with the refusal
};

class SetBinning : public ::testing::TestWithParam<BinningCase> {};

// A camera up to binning 4 x 4, horizontally without odd binnings, without
// binning modes.
TEST_P(SetBinning, ChecksModeBitsLimitsAndStepping) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strDescription& d = cam.Record().sensor.description;
  d.wMaxBinHorzDESC = d.wMaxBinVertDESC = 4;
  // The 0 makes a factor of 3 fail horizontally, while the 1 on the next line lets the same 3 pass
  // vertically.
  d.wBinHorzSteppingDESC = 0;
  d.wBinVertSteppingDESC = 1;
  const BinningCase& p = GetParam();
  EXPECT_EQ(RunCommand(rows::kSetBinning, cam.Handle(), {In(p.horizontal), In(p.vertical)}), p.expected);
  if (p.line) {
    EXPECT_TRUE(log.Has(std::string("---OLK_SetBinning ") + p.line + "\r\n"));
    EXPECT_TRUE(cam.Telegrams().empty());
  } else {
    EXPECT_EQ(cam.Record().sensor.wBinHorz, p.horizontal);
    EXPECT_EQ(cam.Record().sensor.wBinVert, p.vertical);
  }
}

// 0x1002 is factor 2 with a mode bit, refused because this camera's extended capabilities do not
// announce binning modes; 8 exceeds the maximum of 4. Accepted cases have a null line and are
// checked in the record.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetBinning,
    ::testing::Values(BinningCase{"OddWithoutStepping", 3, 1, err::kWrongParameter, "Check stepping horizontal"},
                      BinningCase{"Even", 2, 1, 0, nullptr}, BinningCase{"OddVerticalWithStepping", 2, 3, 0, nullptr},
                      BinningCase{"ModeBitsWithoutBit11", 0x1002, 1, err::kWrongParameter,
                                  "Mode parameter in wBinHorz not supported by camera"},
                      BinningCase{"AboveTheMaximum", 1, 8, err::kWrongParameter,
                                  "Check limits in strCam->strSensor.strDescription.wMaxBinHorz(Vert)DESC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetBinning, ModeBitsStayOnlyWhenAnInputAsksForThem) {
  FakeCamera cam;
  camsdk::strDescription& d = cam.Record().sensor.description;
  d.dwExtCapsDESC = camsdk::EXTCAPS_BINNING_MODES;
  d.wMaxBinHorzDESC = d.wMaxBinVertDESC = 0x2000;
  d.wBinHorzSteppingDESC = d.wBinVertSteppingDESC = 1;
  ASSERT_EQ(RunCommand(rows::kSetBinning, cam.Handle(), {In<uint16_t>(0x1002), In<uint16_t>(0x1001)}), 0u);
  // Here h alone brings mode bits in, yet v keeps its own too: one input is enough for both
  // outputs.
  uint16_t h = 0xF000, v = 0;
  ASSERT_EQ(camsdk::GetBinning(cam.Handle(), &h, &v), 0u);
  EXPECT_EQ(h, 0x1002);
  EXPECT_EQ(v, 0x1001);
  // Without mode bits in either input they are cut off: 0x1002 becomes 2 and 0x1001 becomes 1.
  h = v = 0;
  ASSERT_EQ(camsdk::GetBinning(cam.Handle(), &h, &v), 0u);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 1);
  cam.ChooseResult(cmd::GET_BINNING, 0x80001020);
  EXPECT_EQ(camsdk::GetBinning(cam.Handle(), &h, &v), 0x80001020u);
  // After a failed read the values fall back to no binning: the sum goes from 2 + 1 = 3 to 1 + 1 =
  // 2, in the outputs and in the record's cache.
  EXPECT_EQ(h + v, 2);
  EXPECT_EQ(cam.Record().sensor.wBinHorz + cam.Record().sensor.wBinVert, 2);
}

// ------------------------------------------------------------ rows checked against the description

TEST(PixelRate, ARateNotInTheDescriptionIsRefusedWithTheZeroRatesText) {
  OpenLog log;
  FakeCamera cam;
  cam.Record().sensor.description.dwPixelRateDESC[0] = 100000000;
  cam.Record().sensor.description.dwPixelRateDESC[1] = 50000000;
  // 75000000 matches none of the entries. The logged text speaks of zero rates although two are
  // set here, so seeing it in a log does not prove an empty table.
  EXPECT_EQ(RunCommand(rows::kSetPixelRate, cam.Handle(), {In<uint32_t>(75000000)}), err::kWrongParameter);
  EXPECT_TRUE(
      log.Has("---OLK_SetPixelRate All dwPixelRateDESC are zero. Check pixelrate values in camera "
              "description.\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
  ASSERT_EQ(RunCommand(rows::kSetPixelRate, cam.Handle(), {In<uint32_t>(50000000)}), 0u);
  EXPECT_EQ(cam.Record().sensor.dwPixelRate, 50000000u);
}

TEST(ConversionFactor, AnUnknownFactorSendsTheDescriptionsFirst) {
  OpenLog log;
  FakeCamera cam;
  cam.Record().sensor.description.wConvFactDESC[0] = 100;
  cam.Record().sensor.description.wConvFactDESC[1] = 150;
  ASSERT_EQ(RunCommand(rows::kSetConversionFactor, cam.Handle(), {In<uint16_t>(150)}), 0u);
  EXPECT_EQ(cam.Record().sensor.wConvFact, 150);
  // Unlike a pixel rate, a factor that is not in the table is no error: 120 is replaced by the
  // first entry, 100, and the call returns 0. The change shows in the record and the log, not in
  // the result.
  ASSERT_EQ(RunCommand(rows::kSetConversionFactor, cam.Handle(), {In<uint16_t>(120)}), 0u);
  EXPECT_TRUE(log.Has("---OLK_SetConversionFactor wrong value, setting to wConvFactDESC[0]\r\n"));
  EXPECT_EQ(cam.Record().sensor.wConvFact, 100);
}

struct UnavailableCase {
  const char* name;
  const camsdk::CommandRow& getter;
  // False for the double image getter alone, which refuses without a log line.
  bool logged;
};

class Unavailable : public ::testing::TestWithParam<UnavailableCase> {};

// A camera whose description announces none of these features.
TEST_P(Unavailable, TheGetterClearsItsCacheAndSendsNothing) {
  OpenLog log;
  FakeCamera cam;
  const camsdk::CommandRow& row = GetParam().getter;
  camsdk::strDescription& d = cam.Record().sensor.description;
  d.sMinCoolSetDESC = d.sMaxCoolSetDESC = d.sDefaultCoolSetDESC = 0;  // the record's defaults have cooling
  // The row says where in the record its first answer is cached. That place is filled with 0x55,
  // so that the 0 expected later has to come from the refusal itself and not from the record's
  // defaults.
  const camsdk::RecordField cache = row.answer[0].cache;
  std::memset(reinterpret_cast<uint8_t*>(&cam.Record()) + cache.offset, 0x55, cache.width);
  uint32_t value[2] = {9, 9};
  std::vector<camsdk::Arg> args;
  // Five arguments suit the MCP getter with its five outputs; the same list is passed for the
  // shorter rows. What ends up behind the pointers is not checked.
  for (size_t i = 0; i < 5; ++i) args.push_back(camsdk::Arg{&value[0], 0, 2, 1});
  args[1].out = &value[1];
  EXPECT_EQ(RunCommand(row, cam.Handle(), args), err::kOptionNotAvailable);
  EXPECT_EQ(camsdk::LoadValue(reinterpret_cast<uint8_t*>(&cam.Record()) + cache.offset, cache.width), 0u);
  EXPECT_EQ(log.Has(std::string("---") + row.function + " Check availability\r\n"), GetParam().logged);
  EXPECT_TRUE(cam.Telegrams().empty());
}

INSTANTIATE_TEST_SUITE_P(Getters, Unavailable,
                         ::testing::Values(UnavailableCase{"DoubleImage", rows::kGetDoubleImageMode, false},
                                           UnavailableCase{"IR", rows::kGetIRSensitivity, true},
                                           UnavailableCase{"Cooling", rows::kGetCoolingSetpointTemperature, true},
                                           UnavailableCase{"Offset", rows::kGetOffsetMode, true},
                                           UnavailableCase{"NoiseFilter", rows::kGetNoiseFilterMode, true},
                                           UnavailableCase{"GatingMode", rows::kGetIntensifiedGatingMode, true},
                                           UnavailableCase{"MCP", rows::kGetIntensifiedMCP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Read as an unsigned word, -15 would be 65521 and fall above the maximum of 10. The refused
// values, -21 and 11, lie one degree outside the range on either side.
TEST(Cooling, TheSetpointIsCheckedAsASignedValue) {
  OpenLog log;
  FakeCamera cam([](FakeControl& c) {
    c.profile.minCoolSet = -20;
    c.profile.maxCoolSet = 10;
  });
  camsdk::strDescription& d = cam.Record().sensor.description;
  d.sMinCoolSetDESC = -20;
  d.sMaxCoolSetDESC = 10;
  ASSERT_EQ(RunCommand(rows::kSetCoolingSetpointTemperature, cam.Handle(), {In<int16_t>(-15)}), 0u);
  EXPECT_EQ(cam.Record().sensor.sCoolSet, -15);
  EXPECT_EQ(RunCommand(rows::kSetCoolingSetpointTemperature, cam.Handle(), {In<int16_t>(-21)}), err::kWrongParameter);
  EXPECT_EQ(RunCommand(rows::kSetCoolingSetpointTemperature, cam.Handle(), {In<int16_t>(11)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetCoolingSetpointTemperature Check limits\r\n"));
}

TEST(CoolingSetpoints, AtMostTheCapacityAndTenAreCopiedAndTheCamerasCountReported) {
  FakeCamera cam([](FakeControl& c) {
    c.profile.generalCaps1 |= camsdk::GENERALCAPS1_COOLING_SETPOINTS;
    // The camera counts 12 setpoints, but ten are filled in, so the count and the number of values
    // delivered differ.
    c.profile.coolingSetpointCount = 12;
    for (int i = 0; i < 10; ++i) c.profile.coolingSetpoints[i] = static_cast<int16_t>(-5 * i);
  });
  WithCaps1(cam, camsdk::GENERALCAPS1_COOLING_SETPOINTS);
  // Six entries against a capacity of 4: the last two must still be 7, which shows that nothing is
  // written past the capacity.
  int16_t setpoints[6] = {7, 7, 7, 7, 7, 7};
  // In and out: the capacity goes in and the camera's count comes back, 12 here, although four
  // values were copied. A caller must not take it for the number of entries filled.
  uint16_t count = 4;
  ASSERT_EQ(camsdk::GetCoolingSetpoints(cam.Handle(), 0, &count, setpoints), 0u);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(std::vector<int16_t>(setpoints, setpoints + 6), (std::vector<int16_t>{0, -5, -10, -15, 7, 7}));
  const camsdk::strDescription& d = cam.Record().sensor.description;
  EXPECT_EQ(d.wNumCoolingSetpointsDESC, 12);
  // The cache takes ten values, not the caller's four: index 9 is -5 * 9 = -45.
  EXPECT_EQ(d.sCoolingSetpointsDESC[9], -45);
  count = 4;
  EXPECT_EQ(camsdk::GetCoolingSetpoints(nullptr, 0, &count, setpoints), err::kHandleInvalid);
  // With an invalid handle the count is cleared, so a caller that ignores the result loops over
  // nothing.
  EXPECT_EQ(count, 0);
  cam.ChooseResult(cmd::GET_COOLING_SETPOINTS, 0x80001020);
  count = 4;
  EXPECT_EQ(camsdk::GetCoolingSetpoints(cam.Handle(), 0, &count, setpoints), 0x80001020u);
  EXPECT_EQ(d.wNumCoolingSetpointsDESC, 12);  // a failed read leaves the cache
}

// ------------------------------------------------------------ time-outs

std::vector<uint64_t> CommandTimeouts(const FakeCamera& cam) {
  // Collects the second argument of each time-out call in order, so a test sees the longer value
  // set before a command and the standard one after it.
  std::vector<uint64_t> ms;
  for (const FakeCall& c : cam.Calls())
    if (c.ordinal == gige2::kOrdSetTimeouts) ms.push_back(c.args[1]);
  return ms;
}

TEST(CommandTimeout, TheAdcOperationAndTheBayerMultipliersSetItBackAfterAFailure) {
  FakeCamera cam;
  // Two converters are needed for operation 2 to pass the check and reach the failing telegram.
  cam.Record().sensor.description.wNumADCsDESC = 2;
  cam.ChooseResult(cmd::SET_ADC_OPERATION, 0x80001020);
  EXPECT_EQ(camsdk::SetADCOperation(cam.Handle(), 2), 0x80001020u);
  // The 400 after the 5000 has to be there although the command failed; otherwise later commands
  // would run with the long time-out.
  EXPECT_EQ(CommandTimeouts(cam), (std::vector<uint64_t>{5000, 400}));
  // Empties the call list, so that the next comparison sees the second command's time-outs alone.
  cam.Control().callCount = 0;
  cam.ChooseResult(cmd::SET_BAYER_MULTIPLIER, 0x80001020);
  uint16_t multipliers[4] = {1000, 2000, 3000, 3999};
  EXPECT_EQ(camsdk::SetBayerMultiplier(cam.Handle(), 1, multipliers), 0x80001020u);
  EXPECT_EQ(CommandTimeouts(cam), (std::vector<uint64_t>{10000, 400}));
}

TEST(BayerMultiplier, AMultiplierOf4000IsRefusedAndTheOthersReadBack) {
  OpenLog log;
  FakeCamera cam;
  // The limit is exclusive: 3999 passes and 4000 does not, although the logged range ends at 4000.
  uint16_t multipliers[4] = {1000, 4000, 3000, 3999};
  EXPECT_EQ(camsdk::SetBayerMultiplier(cam.Handle(), 1, multipliers), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetBayerMultiplier Check wMul[x]: 0...4000\r\n"));
  // The array still holds 4000 here, yet the mode line is logged, so a bad mode is reported even
  // beside a bad multiplier.
  EXPECT_EQ(camsdk::SetBayerMultiplier(cam.Handle(), 3, multipliers), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetBayerMultiplier Check mode\r\n"));
  EXPECT_EQ(camsdk::SetBayerMultiplier(cam.Handle(), 2, nullptr), err::kMemoryInvalid);
  EXPECT_TRUE(cam.Telegrams().empty());
  multipliers[1] = 0;
  ASSERT_EQ(camsdk::SetBayerMultiplier(cam.Handle(), 2, multipliers), 0u);
  uint16_t mode = 0, read[4] = {};
  ASSERT_EQ(camsdk::GetBayerMultiplier(cam.Handle(), &mode, read), 0u);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(std::vector<uint16_t>(read, read + 4), (std::vector<uint16_t>{1000, 0, 3000, 3999}));
}

// ------------------------------------------------------------ lookup tables, matrix

TEST(LookupTableInfo, TheCountIsBoundedByTheAnswersTenRecords) {
  OpenLog log;
  FakeCamera cam([](FakeControl& c) {
    // The camera claims 30 tables, but its answer has room for ten. The number is checked against
    // the smaller of the two: 12 and 10 are refused, 9 is the last that works, and the count
    // reported is 10.
    c.profile.lookupTableCount = 30;
    std::strcpy(c.profile.lookupTables[9].description, "gamma 0.45");
    c.profile.lookupTables[9].identifier = 0x1234;
    c.profile.lookupTables[9].inputWidth = 12;
    c.profile.lookupTables[9].outputWidth = 8;
    c.profile.lookupTables[9].format = 3;
  });
  uint16_t count = 0, identifier = 0, format = 0;
  uint8_t in = 0, out = 0;
  char text[16];
  auto info = [&](uint16_t number, uint16_t size) {
    return camsdk::GetLookupTableInfo(cam.Handle(), number, &count, text, size, &identifier, &in, &out, &format);
  };
  EXPECT_EQ(info(12, sizeof text), err::kWrongParameter);
  EXPECT_EQ(info(10, sizeof text), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_GetLookupTableInfo wLUTNum out of range\r\n"));
  EXPECT_EQ(count, 10);
  ASSERT_EQ(info(9, sizeof text), 0u);
  EXPECT_STREQ(text, "gamma 0.45");
  EXPECT_EQ(identifier, 0x1234);
  EXPECT_EQ(in, 12);
  EXPECT_EQ(out, 8);
  EXPECT_EQ(format, 3);
  // gamma 0.45 has ten characters and needs eleven bytes.
  EXPECT_EQ(info(9, 10), err::kWrongParameter);  // no room for the terminator
  EXPECT_TRUE(log.Has("---OLK_GetLookupTableInfo Description buffer too small\r\n"));
  // A size of 0xFFFF is refused as an invalid memory argument, not as a buffer too small.
  EXPECT_EQ(info(0xFFFF, sizeof text), err::kMemoryInvalid);
  // Only the count.
  EXPECT_EQ(camsdk::GetLookupTableInfo(cam.Handle(), 25, &count, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0u);
  // Table number 25 passed in the call before, since it is not checked when the count alone is
  // asked for. With no pointer at all the call still succeeds and just leaves a log line.
  EXPECT_EQ(camsdk::GetLookupTableInfo(cam.Handle(), 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_TRUE(log.Has("---OLK_GetLookupTableInfo All pointers are NULL. Eh! What's up, dude?\r\n"));
}

TEST(LoadLookupTable, APacketAbove256BytesIsRefusedAndTheAnswerWordsAreWrittenBack) {
  OpenLog log;
  FakeCamera cam;
  std::vector<uint8_t> data(300, 0xAB);
  // 257 is one above the limit; the data is 300 bytes long, so the length word alone is at fault.
  uint16_t identifier = 1, packet = 0, word = 0, length = 257;
  EXPECT_EQ(camsdk::LoadLookupTable(cam.Handle(), &identifier, &packet, &word, &length, data.data()),
            err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_LoadLookupTable Check limits\r\n"));
  EXPECT_EQ(camsdk::LoadLookupTable(cam.Handle(), &identifier, &packet, &word, &length, nullptr), err::kMemoryInvalid);
  EXPECT_TRUE(cam.Telegrams().empty());
  // The camera's answer (here: the fake's, all zero) comes back into the words.
  cam.ChooseResult(cmd::LOAD_LOOKUPTABLE, 0);
  length = 256;
  ASSERT_EQ(camsdk::LoadLookupTable(cam.Handle(), &identifier, &packet, &word, &length, data.data()), 0u);
  // Both were nonzero before the call, 1 and 256, so a sum of 0 shows them overwritten. The words
  // are therefore in and out, and a caller must set them again before the next packet.
  EXPECT_EQ(identifier + length, 0);
  // 269 is the packet's 256 data bytes plus 13 bytes around them.
  EXPECT_EQ(cam.Calls().back().args[2], 269u);
}

TEST(ActiveLookupTable, ASetTableReadsBackAndEitherOutputSuffices) {
  FakeCamera cam;
  uint16_t identifier = 0x0102, parameter = 7;
  ASSERT_EQ(camsdk::SetActiveLookupTable(cam.Handle(), &identifier, &parameter), 0u);
  // Setting needs both words, while reading is content with one pointer and fails when both are
  // null.
  EXPECT_EQ(camsdk::SetActiveLookupTable(cam.Handle(), &identifier, nullptr), err::kMemoryInvalid);
  // Cleared so that the values read back cannot be left over from the set.
  identifier = parameter = 0;
  ASSERT_EQ(camsdk::GetActiveLookupTable(cam.Handle(), nullptr, &parameter), 0u);
  EXPECT_EQ(parameter, 7);
  ASSERT_EQ(camsdk::GetActiveLookupTable(cam.Handle(), &identifier, nullptr), 0u);
  EXPECT_EQ(identifier, 0x0102);
  EXPECT_EQ(camsdk::GetActiveLookupTable(cam.Handle(), nullptr, nullptr), err::kMemoryInvalid);
}

TEST(ColorCorrectionMatrix, TheNineTextsAreReadAsNumbers) {
  FakeCamera cam;
  double matrix[9];
  // 5.0 occurs in neither expected result, so each element proves to be written: the identity
  // matrix on success, zeros after a failure.
  std::fill(matrix, matrix + 9, 5.0);
  ASSERT_EQ(camsdk::GetColorCorrectionMatrix(cam.Handle(), matrix), 0u);
  EXPECT_EQ(std::vector<double>(matrix, matrix + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  cam.ChooseResult(cmd::GET_COLOR_CORRECTION_MATRIX, 0x80001020);
  EXPECT_EQ(camsdk::GetColorCorrectionMatrix(cam.Handle(), matrix), 0x80001020u);
  EXPECT_EQ(std::vector<double>(matrix, matrix + 9), std::vector<double>(9, 0.0));
}

// ------------------------------------------------------------ intensifier

// Voltages 500..1000 (600 with flags bit 0), decays 1000..5000 of the
// description's unit.
void Intensified(FakeCamera& cam) {
  WithCaps1(cam, camsdk::GENERALCAPS1_INTENSIFIED);
  camsdk::strDescriptionIntensified& d = cam.Record().sensor.descriptionIntensified;
  // Words 2 and 3 bound the voltage; word 5 replaces word 2 as the lower bound when bit 0 of the
  // flags is set.
  d.wWords[2] = 500;
  d.wWords[3] = 1000;
  d.wWords[5] = 600;
  d.dwMinDecayDESC = 1000;
  d.dwMaxDecayDESC = 5000;
}

struct McpCase {
  const char* name;
  uint16_t voltage, flags;
  uint32_t decay;
  const char* refusal;  // null: accepted
};

class SetIntensifiedMcp : public ::testing::TestWithParam<McpCase> {};

TEST_P(SetIntensifiedMcp, ChecksVoltageAndDecayWithoutWrapping) {
  OpenLog log;
  FakeCamera cam(ProfileCaps1(camsdk::GENERALCAPS1_INTENSIFIED));
  Intensified(cam);
  const McpCase& p = GetParam();
  const uint32_t result = RunCommand(rows::kSetIntensifiedMCP, cam.Handle(),
                                     {In(p.voltage), In(p.flags), In<uint16_t>(0), In(p.decay), In(0u), In(0u)});
  if (p.refusal) {
    EXPECT_EQ(result, err::kWrongParameter);
    EXPECT_TRUE(log.Has(std::string("---OLK_SetIntensifiedMCP ") + p.refusal + "\r\n"));
    EXPECT_TRUE(cam.Telegrams().empty());
    return;
  }
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(cam.Record().sensor.wIntensifiedVoltage, p.voltage);
  EXPECT_EQ(cam.Record().sensor.dwIntensifiedDecay, p.decay);
  uint16_t voltage = 0, reserved16 = 9;
  // Preset to 9 because the getter has to write the reserved outputs as well, with 0.
  uint32_t decay = 0, reserved32[2] = {9, 9};
  ASSERT_EQ(RunCommand(rows::kGetIntensifiedMCP, cam.Handle(),
                       {Out(&voltage), Out(&reserved16), Out(&decay), Out(&reserved32[0]), Out(&reserved32[1])}),
            0u);
  EXPECT_EQ(voltage, p.voltage);
  EXPECT_EQ(decay, p.decay);
  EXPECT_EQ(reserved16 + reserved32[0] + reserved32[1], 0u);
}

// 550 lies above 500, but bit 0 raises the minimum to 600. A decay of 1 counts as 1 * 1000 = 1000
// and just meets the minimum; 0 misses it. The upper bound is 5000 * 1000 = 5000000, which 4294968
// keeps and 5001000 exceeds.
INSTANTIATE_TEST_SUITE_P(Cases, SetIntensifiedMcp,
                         ::testing::Values(McpCase{"Lowest", 500, 0, 1, nullptr},
                                           McpCase{"BelowTheSecondMinimum", 550, 1, 1, "Check voltage"},
                                           McpCase{"AboveTheMaximum", 1001, 0, 1, "Check voltage"},
                                           McpCase{"DecayBelowTheMinimum", 800, 0, 0, "Check decay"},
                                           // 4294968 x 1000 wraps to 704 in 32 bits, below the minimum.
                                           McpCase{"DecayThatWouldWrap", 800, 0, 4294968, nullptr},
                                           McpCase{"DecayAboveTheMaximum", 800, 0, 5001000, "Check decay"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntensifiedGatingMode, AModeNeedsItsBitInTheDescription) {
  OpenLog log;
  FakeCamera cam(ProfileCaps1(camsdk::GENERALCAPS1_INTENSIFIED));
  Intensified(cam);
  // The mode works as a mask: 1 & 0x2 is 0, so mode 1 is refused; 2 & 0x2 is not 0, so mode 2
  // passes.
  cam.Record().sensor.descriptionIntensified.dwGatingModesDESC = 0x2;
  EXPECT_EQ(RunCommand(rows::kSetIntensifiedGatingMode, cam.Handle(), {In<uint16_t>(1)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetIntensifiedGatingMode Check gating mode\r\n"));
  ASSERT_EQ(RunCommand(rows::kSetIntensifiedGatingMode, cam.Handle(), {In<uint16_t>(2)}), 0u);
  uint16_t mode = 0;
  ASSERT_EQ(RunCommand(rows::kGetIntensifiedGatingMode, cam.Handle(), {Out(&mode), Out<uint16_t>(nullptr)}), 0u);
  EXPECT_EQ(mode, 2);
}

// ------------------------------------------------------------ DSNU, dark offset

TEST(Dsnu, AReservedWordIsSentAfterAWarning) {
  OpenLog log;
  FakeCamera cam;
  // A nonzero reserved word is no error: the call returns 0 and the 5 goes out unchanged, as
  // reading it back shows.
  ASSERT_EQ(RunCommand(rows::kSetDSNUAdjustMode, cam.Handle(), {In<uint16_t>(1), In<uint16_t>(5)}), 0u);
  EXPECT_TRUE(log.Has("---Warning OLK_SetDSNUAdjustMode wReserved is not zero!!! Set to zero please.\r\n"));
  uint16_t mode = 0, reserved = 0;
  ASSERT_EQ(RunCommand(rows::kGetDSNUAdjustMode, cam.Handle(), {Out(&mode), Out(&reserved)}), 0u);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(reserved, 5);
}

struct DarkOffsetCase {
  uint16_t type, subType;
  uint32_t caps1;
  uint16_t offset;
};

class DarkOffset : public ::testing::TestWithParam<DarkOffsetCase> {};

TEST_P(DarkOffset, ComesFromDescription3OrTheCameraType) {
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  r.general.camType.wCamType = GetParam().type;
  r.general.camType.wCamSubType = GetParam().subType;
  r.sensor.description.dwGeneralCapsDESC1 = GetParam().caps1;
  // Set in all cases, though used only with the DESCRIPTION3 bit: type 0x1340 gives 77 with the
  // bit and 100 without it.
  r.sensor.description3.wDarkOffsetDESC3 = 77;
  uint16_t offset = 0;
  ASSERT_EQ(camsdk::GetSensorDarkOffset(cam.Handle(), &offset), 0u);
  EXPECT_EQ(offset, GetParam().offset);
  // The offset is worked out from the record, so no telegram may appear.
  EXPECT_TRUE(cam.Telegrams().empty());
}

INSTANTIATE_TEST_SUITE_P(Types, DarkOffset,
                         ::testing::Values(DarkOffsetCase{0x1340, 0, camsdk::GENERALCAPS1_DESCRIPTION3, 77},
                                           DarkOffsetCase{0x1010, 0, 0, 32}, DarkOffsetCase{0x0900, 0, 0, 200},
                                           DarkOffsetCase{0x1310, 0, 0, 300}, DarkOffsetCase{0x1600, 0, 0, 60},
                                           DarkOffsetCase{0x1800, 1, 0, 1200}, DarkOffsetCase{0x1340, 0, 0, 100}),
                         [](const auto& info) {
                           // Test names must be unique. Type 0x1340, printed as 4928, occurs
                           // twice, so the capability adds the Description3 suffix.
                           const DarkOffsetCase& p = info.param;
                           return "Type" + std::to_string(p.type) + "Sub" + std::to_string(p.subType) +
                                  (p.caps1 ? "Description3" : "");
                         });

// ------------------------------------------------------------ sensor structure

constexpr uint32_t kNotSupported = 0x80001020;

// A camera that announces every member of the sensor structure: the further
// descriptions, four signals, the optional settings and twelve cooling
// setpoints (more than a block carries).
void EveryMember(FakeControl& c) {
  sim::NamedProfile("full", &c.profile);
  c.profile.generalCaps1 |= camsdk::GENERALCAPS1_NOISE_FILTER | camsdk::GENERALCAPS1_CDI_MODE |
                            camsdk::GENERALCAPS1_COOLING_SETPOINTS;
  c.profile.doubleImage = 1;
  c.profile.ir = 1;
  c.profile.offsetRegulation = 1;
  c.profile.minCoolSet = -20;
  c.profile.maxCoolSet = 20;
  c.profile.coolingSetpointCount = 12;
}

// A caller's structure of size bytes (wSize set), 0xEE behind the size word.
std::vector<uint8_t> CallerSensor(uint16_t size, size_t capacity = sizeof(camsdk::strSensor)) {
  // At least size bytes, and by default room for the full structure. The 0xEE filler makes bytes
  // that the SDK leaves alone recognisable.
  std::vector<uint8_t> bytes(std::max<size_t>(capacity, size), 0xEE);
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}
camsdk::strSensor* AsSensor(std::vector<uint8_t>& bytes) { return reinterpret_cast<camsdk::strSensor*>(bytes.data()); }

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); }
uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

TEST(GetSensorStruct, ReadsTheAnnouncedMembersInOrderAndTheCoolingSetpointsLast) {
  OpenLog log;
  FakeCamera cam(EveryMember);
  std::vector<uint8_t> caller = CallerSensor(sizeof(camsdk::strSensor));
  ASSERT_EQ(camsdk::GetSensorStruct(cam.Handle(), AsSensor(caller)), 0u);
  std::vector<uint16_t> expected = {cmd::GET_CAMERA_DESCRIPTION, cmd::GET_CAMERA_DESCRIPTION_EX,
                                    cmd::GET_CAMERA_DESCRIPTION_EX, cmd::GET_CAMERA_DESCRIPTION_EX,
                                    cmd::GET_NUMBER_HW_IO_SIGNALS};
  expected.insert(expected.end(), 4, cmd::GET_HW_IO_SIGNAL_DESCRIPTION);
  expected.insert(expected.end(),
                  {cmd::GET_SENSOR_FORMAT, cmd::GET_ROI, cmd::GET_BINNING, cmd::GET_PIXELRATE,
                   cmd::GET_CONVERSION_FACTOR, cmd::GET_ADC_OPERATION, cmd::GET_DOUBLE_IMAGE_MODE,
                   cmd::GET_IR_SENSITIVITY, cmd::GET_COOLING_SETPOINT_TEMPERATURE, cmd::GET_OFFSET_MODE,
                   cmd::GET_NOISE_FILTER_MODE, cmd::GET_CDI_MODE, cmd::GET_COOLING_SETPOINTS});
  // The whole sequence is compared, so an added, missing or moved request fails. The descriptions
  // come first, since they tell which optional settings may be asked for.
  EXPECT_EQ(cam.Telegrams(), expected);
  EXPECT_TRUE(log.Has("Attention: More than COOLING_SETPOINTS_BLOCKSIZE cooling points available!!!\r\n"));
  const camsdk::strSensor& got = *AsSensor(caller);
  const camsdk::strSensor& cached = cam.Record().sensor;
  EXPECT_EQ(got.wSize, sizeof(camsdk::strSensor));
  EXPECT_EQ(got.signalDesc.wNumOfSignals, 4);
  EXPECT_STREQ(got.signalDesc.singleSignalDesc[2].szSignalName[1], "Status Line");
  // Slot 19 has its size although four signals were read: unused slots are prepared as well.
  EXPECT_EQ(got.signalDesc.singleSignalDesc[19].wSize, 200);
  EXPECT_EQ(got.description3.wDarkOffsetDESC3, 100);
  EXPECT_EQ(std::vector<uint16_t>({got.wRoiX0, got.wRoiY0, got.wRoiX1, got.wRoiY1}),
            std::vector<uint16_t>({cached.wRoiX0, cached.wRoiY0, cached.wRoiX1, cached.wRoiY1}));
  // Guards the comparison above, which two zero ROIs would pass as well.
  EXPECT_NE(got.wRoiX1, 0);
  EXPECT_EQ(got.dwPixelRate, 100000000u);
}

TEST(GetSensorStruct, APlainCameraGetsEmptyBlocksAndNoOptionalReads) {
  FakeCamera cam;
  std::vector<uint8_t> caller = CallerSensor(sizeof(camsdk::strSensor));
  ASSERT_EQ(camsdk::GetSensorStruct(cam.Handle(), AsSensor(caller)), 0u);
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::GET_CAMERA_DESCRIPTION, cmd::GET_SENSOR_FORMAT, cmd::GET_ROI,
                                                    cmd::GET_BINNING, cmd::GET_PIXELRATE, cmd::GET_CONVERSION_FACTOR,
                                                    cmd::GET_ADC_OPERATION}));
  const camsdk::strSensor& got = *AsSensor(caller);
  // The blocks that the camera does not announce still carry their sizes, although no request was
  // sent for them.
  EXPECT_EQ(got.description2.wSize, 296);
  EXPECT_EQ(got.descriptionIntensified.wSize, 160);
  EXPECT_EQ(got.description3.wSize, 192);
  EXPECT_EQ(got.signalDesc.wNumOfSignals, 0);
  EXPECT_EQ(got.signalDesc.singleSignalDesc[0].wSize, 200);
  EXPECT_EQ(got.wDoubleImage, 0);
  EXPECT_EQ(got.wCDIMode, 0);
}

struct LayoutCase {
  const char* name;
  uint16_t size;
  uint16_t description;   // the caller's embedded description wSize (436: set)
  uint16_t description2;  // the same of description 2 (296: set)
  uint32_t result;
  bool reads;     // the settings were read
  size_t roiAt;   // where the layout holds the ROI's x1 (0: nothing copied)
};

class SensorStructLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SensorStructLayout, CopiesByTheCallersLayoutOnlyWithItsEmbeddedSizesSet) {
  const LayoutCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  // The buffer is exactly as long as its size word says, so a copy by a longer layout would run
  // past its end.
  std::vector<uint8_t> caller = CallerSensor(c.size, c.size);
  // Position 4 holds the embedded description's size and 440 that of description 2: 4 + 436 = 440.
  // In the old layout the settings words begin at 440 instead.
  PutWord(caller, 4, c.description);
  if (c.size > 442) PutWord(caller, 440, c.description2);
  const std::vector<uint8_t> before = caller;
  EXPECT_EQ(camsdk::GetSensorStruct(cam.Handle(), AsSensor(caller)), c.result);
  const std::vector<uint16_t> telegrams = cam.Telegrams();
  // The ADC operation is the last request for a plain camera, so it marks a complete read of the
  // settings.
  EXPECT_EQ(!telegrams.empty() && telegrams.back() == cmd::GET_ADC_OPERATION, c.reads);
  if (c.roiAt == 0) {
    // Nothing is copied in part: after a refusal the caller's bytes are the same as before, even
    // when the settings were read.
    EXPECT_EQ(caller, before);
    return;
  }
  EXPECT_EQ(WordAt(caller, 4), 436);
  EXPECT_EQ(WordAt(caller, c.roiAt), cam.Record().sensor.wRoiX1);
  EXPECT_NE(WordAt(caller, c.roiAt), 0);
  EXPECT_EQ(WordAt(caller, 0), c.size);
}

// Size 8000 needs no embedded sizes, 1872 needs that of description 2 and 552 that of the
// description. With a needed size missing the camera is still read and the copy refused, whereas
// an unknown size such as 1000 is refused before the settings are read.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SensorStructLayout,
    ::testing::Values(LayoutCase{"Full", 8000, 0, 0, 0, true, 1766}, LayoutCase{"Short", 1872, 436, 296, 0, true, 1766},
                      LayoutCase{"ShortWithoutDescription2Size", 1872, 436, 0, err::kBufferTooSmall, true, 0},
                      LayoutCase{"Old", 552, 436, 0, 0, true, 446},
                      LayoutCase{"OldWithoutDescriptionSize", 552, 0, 0, err::kEmbeddedTooSmall, true, 0},
                      LayoutCase{"OtherSize", 1000, 436, 296, err::kBufferTooSmall, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The old layout's settings words and the embedded descriptions' gates.
std::vector<uint8_t> OldLayoutSettings() {
  std::vector<uint8_t> caller = CallerSensor(552, 552);
  std::fill(caller.begin() + 2, caller.end(), 0);
  const uint16_t words[] = {0, 11, 21, 110, 70, 1, 1};
  // Seven words from 440: the format, then x0, y0, x1, y1 and the two binnings. x1 is word 3, at
  // 440 + 2 * 3 = 446, where the layout test looks for it. The words end at 454, and the 32-bit
  // rate follows, aligned, at 456.
  for (size_t i = 0; i < 7; ++i) PutWord(caller, 440 + 2 * i, words[i]);
  const uint32_t rate = 100000000;
  std::memcpy(caller.data() + 456, &rate, 4);
  PutWord(caller, 460, 100);  // conversion factor
  // The caller's embedded description announces IR here, as the record's does in the test below,
  // so that the setting at 466 is sent.
  PutWord(caller, 4 + offsetof(camsdk::strDescription, wIRDESC), 1);
  PutWord(caller, 466, 1);  // IR on
  return caller;
}

struct SetCase {
  const char* name;
  uint32_t binningResult;  // what SET_BINNING gives
  uint32_t result;
};

class SetSensorStruct : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetSensorStruct, AppliesTheOldLayoutInOrderPastCommandsTheCameraDoesNotKnow) {
  const SetCase& c = GetParam();
  FakeCamera cam([](FakeControl& f) {
    Sensor640x480(f);
    f.profile.ir = 1;
  });
  camsdk::strSensor& s = cam.Record().sensor;
  s.description.wMaxHorzResStdDESC = 640;
  s.description.wMaxVertResStdDESC = 480;
  s.description.wMaxBinHorzDESC = s.description.wMaxBinVertDESC = 1;
  s.description.dwPixelRateDESC[0] = 100000000;
  s.description.wConvFactDESC[0] = 100;
  s.description.wIRDESC = 1;
  if (c.binningResult) cam.ChooseResult(cmd::SET_BINNING, c.binningResult);
  std::vector<uint8_t> caller = OldLayoutSettings();
  EXPECT_EQ(camsdk::SetSensorStruct(cam.Handle(), AsSensor(caller)), c.result);
  // These three go out in each case. A firmware error at the binning ends the sequence there,
  // while the not-supported code is passed over and the call still returns 0.
  std::vector<uint16_t> expected = {cmd::SET_SENSOR_FORMAT, cmd::SET_ROI, cmd::SET_BINNING};
  if (c.result == 0)
    expected.insert(expected.end(), {cmd::SET_PIXELRATE, cmd::SET_CONVERSION_FACTOR, cmd::SET_IR_SENSITIVITY,
                                     cmd::SET_COOLING_SETPOINT_TEMPERATURE});  // the record's range
  EXPECT_EQ(cam.Telegrams(), expected);
  // The ROI sent before the binning stays in force even when the call fails there; nothing is
  // undone.
  EXPECT_EQ(std::vector<uint16_t>({s.wRoiX0, s.wRoiY0, s.wRoiX1, s.wRoiY1}), (std::vector<uint16_t>{11, 21, 110, 70}));
}

INSTANTIATE_TEST_SUITE_P(Results, SetSensorStruct,
                         ::testing::Values(SetCase{"AllPass", 0, 0}, SetCase{"NotSupportedIsIgnored", kNotSupported, 0},
                                           SetCase{"FirmwareErrorStops", 0x80001030, 0x80001030}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetSensorStructChecks, OtherSizesAreRefusedAndOnlyAFullStructureIsScannedForFill) {
  OpenLog log;
  FakeCamera cam;
  std::vector<uint8_t> other = CallerSensor(1000, 1000);
  EXPECT_EQ(camsdk::SetSensorStruct(cam.Handle(), AsSensor(other)), err::kBufferTooSmall);
  EXPECT_TRUE(log.Has("---OLK_SetSensorStruct\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
  const char* warning = "---OLK_SetSensorStruct warning! Set struct to zero!!";
  std::vector<uint8_t> old = OldLayoutSettings();  // exactly 552 bytes: nothing past them is read
  (void)camsdk::SetSensorStruct(cam.Handle(), AsSensor(old));
  EXPECT_FALSE(log.Has(warning));
  std::vector<uint8_t> full = CallerSensor(sizeof(camsdk::strSensor));
  std::fill(full.begin() + 2, full.end(), 0);
  // The fill stands in the last four bytes, so the scan has to reach the very end of the structure
  // to find it.
  std::fill(full.end() - 4, full.end(), 0xCD);
  (void)camsdk::SetSensorStruct(cam.Handle(), AsSensor(full));
  EXPECT_TRUE(log.Has(warning));
}

}  // namespace
