// The image functions over the fake interface library and the simulator's
// camera: bit alignment and its transfer-parameter update, hot-pixel
// correction, colour settings within the caller's size, metadata mode and
// the secondary interface's output format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "config/sdk_options.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "image/image.h"
#include "open/open_camera.h"
#include "rows/rows.h"

namespace {

using namespace camsdktest;
using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

constexpr uint32_t kNotSupported = 0x80001020;

// Both the record's description and the simulated camera announce caps.
void Announce(FakeCamera& cam, uint32_t caps) { cam.Record().sensor.description.dwGeneralCapsDESC1 |= caps; }
auto Announcing(uint32_t caps) {
  return [caps](FakeControl& c) { c.profile.generalCaps1 |= caps; };
}

TEST(BitAlignment, OnlyBitZeroIsTakenAndAChangeReappliesTheTransferParameters) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(RunCommand(rows::kSetBitAlignment, cam.Handle(), {In<uint16_t>(2)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetBitAlignment Check limits\r\n"));
  EXPECT_TRUE(cam.Calls().empty());
  ASSERT_EQ(RunCommand(rows::kSetBitAlignment, cam.Handle(), {In<uint16_t>(1)}), 0u);
  const std::vector<FakeCall> calls = cam.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, cmd::SET_BIT_ALIGNMENT);
  EXPECT_EQ(calls[1].ordinal, gige2::kOrdSetTransferParameters);
  EXPECT_EQ(calls[1].args[1], 0u);  // no parameter block ...
  EXPECT_EQ(calls[1].args[2], 0u);  // ... and no length
  EXPECT_EQ(cam.Record().image.wBitAlignment, 1);
  uint16_t alignment = 0;
  ASSERT_EQ(RunCommand(rows::kGetBitAlignment, cam.Handle(), {Out(&alignment)}), 0u);
  EXPECT_EQ(alignment, 1);
}

TEST(AfterOpen, CachesTheTransferParametersAndSwitchesADisabledHotPixelFilterOff) {
  OpenLog log;
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  camsdk::strAPIManager& m = cam.Record().apiManager;
  const uint32_t sent[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(m.functions.Set_Transfer_Parameters(m.hIfCamera, reinterpret_cast<const gige2::TransferParametersGigE*>(sent),
                                                sizeof sent),
            0u);
  ASSERT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(1)}), 0u);
  camsdk::TheOptions().disableHotPixelFilter = 1;
  const uint32_t result = camsdk::AfterOpenInit(&cam.Record(), false);
  camsdk::TheOptions().disableHotPixelFilter = 0;
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(std::memcmp(m.dwTransferParam, sent, sizeof sent), 0);
  EXPECT_TRUE(log.Has("OLK_OpenCamera OLK_SetHotPixelCorrectionMode=on is disabled. See ini-file.\r\n"));
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0);
  EXPECT_EQ(cam.Telegrams().back(), cmd::SET_HOT_PIXEL_CORRECTION_MODE);
}

TEST(HotPixelCorrection, UnannouncedIsRefusedAndClearsTheCache) {
  OpenLog log;
  FakeCamera cam;
  cam.Record().image.wHotPixelCorrectionMode = 1;
  uint16_t mode = 7;
  EXPECT_EQ(RunCommand(rows::kGetHotPixelCorrectionMode, cam.Handle(), {Out(&mode)}), err::kOptionNotAvailable);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0);
  EXPECT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(1)}), err::kOptionNotAvailable);
  EXPECT_TRUE(log.Has("---OLK_SetHotPixelCorrectionMode Check availability\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
}

TEST(HotPixelCorrection, TheSettingsFileKeepsTheFilterOffAndTheValueSentIsCached) {
  OpenLog log;
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  EXPECT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(0x0102)}), err::kWrongParameter);
  ASSERT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(0x0101)}), 0u);
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0x0101);
  camsdk::TheOptions().disableHotPixelFilter = 1;
  const uint32_t result = RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(0x0101)});
  camsdk::TheOptions().disableHotPixelFilter = 0;
  ASSERT_EQ(result, 0u);
  EXPECT_TRUE(log.Has("OLK_SetHotPixelCorrectionMode=on is disabled. See ini-file.\r\n"));
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0x0100);
  uint16_t mode = 0;
  ASSERT_EQ(RunCommand(rows::kGetHotPixelCorrectionMode, cam.Handle(), {Out(&mode)}), 0u);
  EXPECT_EQ(mode, 0x0100);  // what the camera got
  cam.ChooseResult(cmd::SET_HOT_PIXEL_CORRECTION_MODE, 0x80001030);
  EXPECT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(1)}), 0x80001030u);
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0);
}

struct ClearCase {
  const char* name;
  uint32_t chosen;  // Control_Command's result (0: the camera answers)
  uint32_t result;
};

class ClearHotPixelList : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearHotPixelList, RaisesTheTimeoutForTheTelegramAndSetsItBack) {
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  if (GetParam().chosen) cam.ChooseResult(cmd::CLEAR_HOT_PIXEL_LIST, GetParam().chosen);
  EXPECT_EQ(RunCommand(rows::kClearHotPixelList, cam.Handle(), {In<uint16_t>(1), In(0x12345678u), In(0x9ABCDEF0u)}),
            GetParam().result);
  std::vector<uint64_t> sequence;
  for (const FakeCall& c : cam.Calls())
    if (c.ordinal == gige2::kOrdSetTimeouts) sequence.push_back(c.args[1]);
    else if (c.ordinal == gige2::kOrdControlCommand && c.code == cmd::CLEAR_HOT_PIXEL_LIST) sequence.push_back(0);
  EXPECT_EQ(sequence, (std::vector<uint64_t>{10000, 0, 400}));
}

INSTANTIATE_TEST_SUITE_P(Results, ClearHotPixelList,
                         ::testing::Values(ClearCase{"Answered", 0, 0}, ClearCase{"NotSupportedIsDone", kNotSupported, 0},
                                           ClearCase{"OtherErrorReturned", 0x80001030, 0x80001030}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorSettings, AShortStructureGetsTheWarningAndOnlyItsOwnBytes) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strColorSet set{};
  set.wSize = sizeof set;
  for (uint16_t i = 0; i < 14; ++i) set.wColorParam[i] = static_cast<uint16_t>(0x1100 + i);
  ASSERT_EQ(camsdk::SetColorSettings(cam.Handle(), &set), 0u);
  EXPECT_EQ(cam.Record().image.colorSet.wColorParam[13], 0x110D);
  std::vector<uint8_t> caller(sizeof(camsdk::strColorSet), 0xEE);
  caller[0] = 14;  // wSize: the first six words
  caller[1] = 0;
  ASSERT_EQ(camsdk::GetColorSettings(cam.Handle(), reinterpret_cast<camsdk::strColorSet*>(caller.data())), 0u);
  EXPECT_TRUE(log.Has("---OLK_GetColorSettings Check wSize parameter\r\n"));
  for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(caller[2 + 2 * i], 0x00 + i) << i;
  EXPECT_EQ(caller[13], 0x11);
  EXPECT_EQ(caller[14], 0xEE);  // nothing past the caller's size
  set.wSize = 100;
  EXPECT_EQ(camsdk::SetColorSettings(cam.Handle(), &set), err::kBufferTooSmall);
  EXPECT_TRUE(log.Has("---OLK_SetColorSettings Check wSize parameter\r\n"));
  for (uint16_t size : {2, 217}) {
    set.wSize = size;
    EXPECT_EQ(camsdk::GetColorSettings(cam.Handle(), &set), err::kBufferTooSmall) << size;
  }
  cam.ChooseResult(cmd::GET_COLOR_SETTINGS, 0x80001030);
  set.wSize = sizeof set;
  EXPECT_EQ(camsdk::GetColorSettings(cam.Handle(), &set), 0x80001030u);
  EXPECT_EQ(cam.Record().image.colorSet.wColorParam[0], 0);
}

TEST(MetaDataMode, TheCamerasSizeAndVersionAreCachedAndReturned) {
  FakeCamera cam;
  Announce(cam, camsdk::GENERALCAPS1_METADATA);
  uint16_t size = 0, version = 0;
  ASSERT_EQ(RunCommand(rows::kSetMetaDataMode, cam.Handle(), {In<uint16_t>(1), Out(&size), Out(&version)}), 0u);
  EXPECT_NE(size, 0);
  EXPECT_NE(version, 0);
  const camsdk::strRecording& r = cam.Record().recording;
  EXPECT_EQ(r.wMetaDataMode, 1);
  EXPECT_EQ(r.wMetaDataSize, size);
  uint16_t mode = 0;
  ASSERT_EQ(RunCommand(rows::kGetMetaDataMode, cam.Handle(), {Out(&mode), Out(&size), Out(&version)}), 0u);
  EXPECT_EQ(mode, 1);
  cam.Record().sensor.description.dwGeneralCapsDESC1 = 0;
  EXPECT_EQ(RunCommand(rows::kGetMetaDataMode, cam.Handle(), {Out(&mode), Out(&size), Out(&version)}),
            err::kOptionNotAvailable);
  EXPECT_EQ(r.wMetaDataMode, 0);
  EXPECT_EQ(r.wMetaDataSize, 0);
}

TEST(InterfaceOutputFormat, AChangeRereadsTheTransferParametersAndReadsBack) {
  OpenLog log;
  FakeCamera cam;
  ASSERT_EQ(RunCommand(rows::kSetInterfaceOutputFormat, cam.Handle(), {In<uint16_t>(2), In<uint16_t>(0x30),
                                                                        In<uint16_t>(0), In<uint16_t>(1)}),
            0u);
  EXPECT_TRUE(log.Has("---Warning OLK_SetInterfaceOutputFormat wReserved is not zero!!! Set to zero please.\r\n"));
  EXPECT_EQ(cam.Calls().back().ordinal, gige2::kOrdGetTransferParameters);
  EXPECT_EQ(cam.Calls().back().args[2], 20u);
  uint16_t interface = 2, format = 0, reserved = 9;
  ASSERT_EQ(camsdk::GetInterfaceOutputFormat(cam.Handle(), &interface, &format, &reserved, nullptr), 0u);
  EXPECT_EQ(interface, 2);
  EXPECT_EQ(format, 0x30);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(camsdk::GetInterfaceOutputFormat(cam.Handle(), nullptr, &format, nullptr, nullptr), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---OLK_GetInterfaceOutputFormat Check pointer\r\n"));
}

TEST(WhiteBalance, ANullParameterPointerIsRefused) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::DoWhiteBalance(cam.Handle(), 1, nullptr, 4), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---OLK_DoWhiteBalance Check pointer\r\n"));
  const uint16_t params[2] = {3, 4};
  EXPECT_EQ(camsdk::DoWhiteBalance(cam.Handle(), 1, params, 2), 0u);
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::DO_WHITE_BALANCE}));
}

}  // namespace
