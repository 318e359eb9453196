// The image functions over the fake interface library and the simulator's
// camera: bit alignment and its transfer-parameter update, hot-pixel
// correction, colour settings within the caller's size, metadata mode and
// the secondary interface's output format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "config/sdk_options.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "image/hot_pixels.h"
#include "image/image.h"
#include "image/segments.h"
#include "open/open_camera.h"
#include "rows/rows.h"
#include "sensor/sensor.h"

namespace {

using namespace camsdktest;
using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

// The camera's answer for a command it does not know. ClearHotPixelList turns it into success,
// unlike other errors.
constexpr uint32_t kNotSupported = 0x80001020;

// Both the record's description and the simulated camera announce caps.
void Announce(FakeCamera& cam, uint32_t caps) { cam.Record().sensor.description.dwGeneralCapsDESC1 |= caps; }
// The counterpart for the simulated camera, to be passed to the FakeCamera constructor. A test
// that sends real telegrams needs both: the SDK checks the record's description first, and the
// camera then checks its own profile. The value is captured by copy, since the function has
// returned by the time it is used.
auto Announcing(uint32_t caps) {
  return [caps](FakeControl& c) { c.profile.generalCaps1 |= caps; };
}

TEST(BitAlignment, OnlyBitZeroIsTakenAndAChangeReappliesTheTransferParameters) {
  OpenLog log;
  FakeCamera cam;
  // 2 has bit 0 clear but another bit set, so it is refused and not masked to 0.
  EXPECT_EQ(RunCommand(rows::kSetBitAlignment, cam.Handle(), {In<uint16_t>(2)}), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetBitAlignment Check limits\r\n"));
  EXPECT_TRUE(cam.Calls().empty());
  ASSERT_EQ(RunCommand(rows::kSetBitAlignment, cam.Handle(), {In<uint16_t>(1)}), 0u);
  const std::vector<FakeCall> calls = cam.Calls();
  // The order matters: first the telegram to the camera, then the interface library is told to
  // apply its transfer parameters again, with neither a block nor a length.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, cmd::SET_BIT_ALIGNMENT);
  EXPECT_EQ(calls[1].ordinal, gige2::kOrdSetTransferParameters);
  EXPECT_EQ(calls[1].args[1], 0u);  // no parameter block ...
  EXPECT_EQ(calls[1].args[2], 0u);  // ... and no length
  EXPECT_EQ(cam.Record().image.wBitAlignment, 1);
  // Starts at 0 so that the 1 read back must have been written by the call.
  uint16_t alignment = 0;
  ASSERT_EQ(RunCommand(rows::kGetBitAlignment, cam.Handle(), {Out(&alignment)}), 0u);
  EXPECT_EQ(alignment, 1);
}

// The initialisation has to read the camera's state before it can act on it: it finds the filter
// on although the settings disable it, and sends the command that turns it off.
TEST(AfterOpen, CachesTheTransferParametersAndSwitchesADisabledHotPixelFilterOff) {
  OpenLog log;
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  camsdk::strAPIManager& m = cam.Record().apiManager;
  const uint32_t sent[5] = {1, 2, 3, 4, 5};
  // Goes straight to the library function and past the SDK, so that the cache can hold these five
  // words only if the initialisation read them itself.
  ASSERT_EQ(m.functions.Set_Transfer_Parameters(m.hIfCamera, reinterpret_cast<const gige2::TransferParametersGigE*>(sent),
                                                sizeof sent),
            0u);
  // Sent while the option is still off; with the option on, the setter would clear the filter bit
  // and there would be nothing left to switch off.
  ASSERT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(1)}), 0u);
  camsdk::TheOptions().disableHotPixelFilter = 1;
  const uint32_t result = camsdk::AfterOpenInit(&cam.Record(), false);
  // The options are shared by the whole process. The reset stands before the ASSERT because a
  // failing ASSERT leaves the test at once and would pass the setting on to the tests after it.
  camsdk::TheOptions().disableHotPixelFilter = 0;
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(std::memcmp(m.dwTransferParam, sent, sizeof sent), 0);
  EXPECT_TRUE(log.Has("OLK_OpenCamera OLK_SetHotPixelCorrectionMode=on is disabled. See ini-file.\r\n"));
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0);
  // The filter is switched off last, after all the structures have been read.
  EXPECT_EQ(cam.Telegrams().back(), cmd::SET_HOT_PIXEL_CORRECTION_MODE);
  // The structures in their order: sensor, timing, storage, recording, image.
  const std::vector<uint16_t> t = cam.Telegrams();
  // The position of a telegram's first occurrence; one that was never sent gives t.size().
  const auto at = [&t](uint16_t code) { return std::find(t.begin(), t.end(), code) - t.begin(); };
  EXPECT_LT(at(cmd::GET_ADC_OPERATION), at(cmd::GET_TRIGGER_MODE));
  EXPECT_LT(at(cmd::GET_TRIGGER_MODE), at(cmd::GET_CAMERA_RAM_SIZE));
  EXPECT_LT(at(cmd::GET_CAMERA_RAM_SIZE), at(cmd::GET_RECORDING_STATE));
  EXPECT_LT(at(cmd::GET_RECORDING_STATE), at(cmd::GET_SEGMENT_IMAGE_SETTINGS));
  // Closes the chain: since each position is below the next and the last is below the size, all
  // five telegrams were really sent.
  EXPECT_LT(at(cmd::GET_SEGMENT_IMAGE_SETTINGS), static_cast<std::ptrdiff_t>(t.size()));
  EXPECT_NE(cam.Record().sensor.wRoiX1, 0);
  EXPECT_EQ(cam.Record().sensor.wSize, sizeof(camsdk::strSensor));
}

TEST(HotPixelCorrection, UnannouncedIsRefusedAndClearsTheCache) {
  OpenLog log;
  FakeCamera cam;
  // A stale value in the cache, which the refused read has to clear.
  cam.Record().image.wHotPixelCorrectionMode = 1;
  // A value that the camera could not have given, so the 0 below proves that the output is written
  // even on refusal.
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
  // Each of the two bytes is checked by itself: 0x0102 has a low byte of 2 and is refused, while
  // 0x0101 is taken.
  EXPECT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(0x0102)}), err::kWrongParameter);
  ASSERT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(0x0101)}), 0u);
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0x0101);
  camsdk::TheOptions().disableHotPixelFilter = 1;
  // The option clears only the low bit: 0x0101 goes out as 0x0100. The call still succeeds and
  // says so in the log, so the caller learns of the change only there or by reading back.
  const uint32_t result = RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(0x0101)});
  camsdk::TheOptions().disableHotPixelFilter = 0;
  ASSERT_EQ(result, 0u);
  EXPECT_TRUE(log.Has("OLK_SetHotPixelCorrectionMode=on is disabled. See ini-file.\r\n"));
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0x0100);
  uint16_t mode = 0;
  ASSERT_EQ(RunCommand(rows::kGetHotPixelCorrectionMode, cam.Handle(), {Out(&mode)}), 0u);
  EXPECT_EQ(mode, 0x0100);  // what the camera got
  // A failed telegram leaves 0 in the cache, neither the 0x0100 from before nor the 1 that was
  // asked for.
  cam.ChooseResult(cmd::SET_HOT_PIXEL_CORRECTION_MODE, 0x80001030);
  EXPECT_EQ(RunCommand(rows::kSetHotPixelCorrectionMode, cam.Handle(), {In<uint16_t>(1)}), 0x80001030u);
  EXPECT_EQ(cam.Record().image.wHotPixelCorrectionMode, 0);
}

struct ClearCase {
  const char* name;
  // Set through ChooseResult only if it is not 0, so the first case runs against the simulated
  // camera itself.
  uint32_t chosen;  // Control_Command's result (0: the camera answers)
  uint32_t result;
};

class ClearHotPixelList : public ::testing::TestWithParam<ClearCase> {};

// The timeout must come back to its normal value on every way out, also after an error; otherwise
// later commands would go on waiting up to 10000.
TEST_P(ClearHotPixelList, RaisesTheTimeoutForTheTelegramAndSetsItBack) {
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  if (GetParam().chosen) cam.ChooseResult(cmd::CLEAR_HOT_PIXEL_LIST, GetParam().chosen);
  EXPECT_EQ(RunCommand(rows::kClearHotPixelList, cam.Handle(), {In<uint16_t>(1), In(0x12345678u), In(0x9ABCDEF0u)}),
            GetParam().result);
  // Puts timeouts and the telegram into one list, with 0 marking the telegram, so that a single
  // comparison checks the order: raised to 10000, sent, set back to 400.
  std::vector<uint64_t> sequence;
  for (const FakeCall& c : cam.Calls())
    if (c.ordinal == gige2::kOrdSetTimeouts) sequence.push_back(c.args[1]);
    else if (c.ordinal == gige2::kOrdControlCommand && c.code == cmd::CLEAR_HOT_PIXEL_LIST) sequence.push_back(0);
  EXPECT_EQ(sequence, (std::vector<uint64_t>{10000, 0, 400}));
}

// The second case answers with an error and expects 0: a camera that does not know the command
// counts as done. The third shows that other errors reach the caller unchanged.
INSTANTIATE_TEST_SUITE_P(Results, ClearHotPixelList,
                         ::testing::Values(ClearCase{"Answered", 0, 0}, ClearCase{"NotSupportedIsDone", kNotSupported, 0},
                                           ClearCase{"OtherErrorReturned", 0x80001030, 0x80001030}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorSettings, AShortStructureGetsTheWarningAndOnlyItsOwnBytes) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strColorSet set{};
  set.wSize = sizeof set;
  // Every word gets its own value, so a shifted or shortened copy would show: word 13 is 0x110D.
  for (uint16_t i = 0; i < 14; ++i) set.wColorParam[i] = static_cast<uint16_t>(0x1100 + i);
  ASSERT_EQ(camsdk::SetColorSettings(cam.Handle(), &set), 0u);
  EXPECT_EQ(cam.Record().image.colorSet.wColorParam[13], 0x110D);
  // A byte array in place of the structure, so that each byte past the caller's size can be looked
  // at.
  std::vector<uint8_t> caller(sizeof(camsdk::strColorSet), 0xEE);
  // 2 bytes of wSize plus 6 words of 2 bytes make 14.
  caller[0] = 14;  // wSize: the first six words
  caller[1] = 0;
  ASSERT_EQ(camsdk::GetColorSettings(cam.Handle(), reinterpret_cast<camsdk::strColorSet*>(caller.data())), 0u);
  EXPECT_TRUE(log.Has("---OLK_GetColorSettings Check wSize parameter\r\n"));
  // Word i lies at offset 2 + 2i with its low byte first, and the low byte of 0x1100 + i is i.
  for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(caller[2 + 2 * i], 0x00 + i) << i;
  // The high byte of the sixth word, 0x1105: the last byte inside the caller's size is still
  // filled.
  EXPECT_EQ(caller[13], 0x11);
  EXPECT_EQ(caller[14], 0xEE);  // nothing past the caller's size
  // Setting is stricter than getting. A short structure would leave settings undefined, so here it
  // is an error and not a warning.
  set.wSize = 100;
  EXPECT_EQ(camsdk::SetColorSettings(cam.Handle(), &set), err::kBufferTooSmall);
  EXPECT_TRUE(log.Has("---OLK_SetColorSettings Check wSize parameter\r\n"));
  // A size of 2 holds only wSize itself and no setting, so even the lenient read refuses it.
  for (uint16_t size : {2, 217}) {
    set.wSize = size;
    EXPECT_EQ(camsdk::GetColorSettings(cam.Handle(), &set), err::kBufferTooSmall) << size;
  }
  cam.ChooseResult(cmd::GET_COLOR_SETTINGS, 0x80001030);
  set.wSize = sizeof set;
  EXPECT_EQ(camsdk::GetColorSettings(cam.Handle(), &set), 0x80001030u);
  // After a failed read the cache holds 0, not the 0x1100 set earlier, so old settings cannot pass
  // for current ones.
  EXPECT_EQ(cam.Record().image.colorSet.wColorParam[0], 0);
}

TEST(MetaDataMode, TheCamerasSizeAndVersionAreCachedAndReturned) {
  FakeCamera cam;
  Announce(cam, camsdk::GENERALCAPS1_METADATA);
  uint16_t size = 0, version = 0;
  // The mode goes in; size and version come back in the same answer. Both start at 0 so that the
  // checks below show they were filled.
  ASSERT_EQ(RunCommand(rows::kSetMetaDataMode, cam.Handle(), {In<uint16_t>(1), Out(&size), Out(&version)}), 0u);
  EXPECT_NE(size, 0);
  EXPECT_NE(version, 0);
  // A reference into the camera's record, so the checks at the end see what the last call changed.
  const camsdk::strRecording& r = cam.Record().recording;
  EXPECT_EQ(r.wMetaDataMode, 1);
  EXPECT_EQ(r.wMetaDataSize, size);
  uint16_t mode = 0;
  ASSERT_EQ(RunCommand(rows::kGetMetaDataMode, cam.Handle(), {Out(&mode), Out(&size), Out(&version)}), 0u);
  EXPECT_EQ(mode, 1);
  // Takes the feature away while the cache still says it is on. The refused read must clear mode
  // and size, or images would go on being given metadata lines.
  cam.Record().sensor.description.dwGeneralCapsDESC1 = 0;
  EXPECT_EQ(RunCommand(rows::kGetMetaDataMode, cam.Handle(), {Out(&mode), Out(&size), Out(&version)}),
            err::kOptionNotAvailable);
  EXPECT_EQ(r.wMetaDataMode, 0);
  EXPECT_EQ(r.wMetaDataSize, 0);
}

TEST(InterfaceOutputFormat, AChangeRereadsTheTransferParametersAndReadsBack) {
  OpenLog log;
  FakeCamera cam;
  // The last argument is the reserved word. Its 1 only causes the warning; the format is set all
  // the same.
  ASSERT_EQ(RunCommand(rows::kSetInterfaceOutputFormat, cam.Handle(), {In<uint16_t>(2), In<uint16_t>(0x30),
                                                                        In<uint16_t>(0), In<uint16_t>(1)}),
            0u);
  EXPECT_TRUE(log.Has("---Warning OLK_SetInterfaceOutputFormat wReserved is not zero!!! Set to zero please.\r\n"));
  // Another output format can change the transfer parameters, so the cached ones are fetched
  // again, all 20 bytes of them, as the last step.
  EXPECT_EQ(cam.Calls().back().ordinal, gige2::kOrdGetTransferParameters);
  EXPECT_EQ(cam.Calls().back().args[2], 20u);
  // The interface number is input as well: it selects whose format is read. The 9 shows that the
  // reserved word is written.
  uint16_t interface = 2, format = 0, reserved = 9;
  // The fourth pointer may be null.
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
  // Exactly one telegram for the two calls: the null pointer was refused before anything was sent.
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::DO_WHITE_BALANCE}));
}

// ------------------------------------------------------------ hot-pixel lists

size_t Sent(const FakeCamera& cam, uint16_t code) {
  // Taken once into a local, so that both ends of the range belong to the same vector.
  const std::vector<uint16_t> codes = cam.Telegrams();
  return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

struct ListWrite {
  const char* name;
  uint16_t count;
  // The expected number of write telegrams, counting the closing packet even when it is empty.
  size_t packets;
};

class HotPixelListWrite : public ::testing::TestWithParam<ListWrite> {};

// Writes n pairs, reads them back and compares. Every packet holds up to 64 pairs, and a packet
// with fewer than 64 tells the camera that the list is complete.
TEST_P(HotPixelListWrite, SendsPacketsOfSixtyFourAndReadsBack) {
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  const uint16_t n = GetParam().count;
  std::vector<uint16_t> x(n), y(n);
  for (uint16_t i = 0; i < n; ++i) {
    // The x values start at 1 and the y values at 1000, so swapped arrays or a packet stored at
    // the wrong place would show.
    x[i] = static_cast<uint16_t>(i + 1);
    y[i] = static_cast<uint16_t>(1000 + i);
  }
  ASSERT_EQ(camsdk::WriteHotPixelList(cam.Handle(), 0, n, x.data(), y.data()), 0u);
  EXPECT_EQ(Sent(cam, cmd::WRITE_HOT_PIXEL_LIST), GetParam().packets);
  // The timeout is raised once for the whole list and set back once, not for each packet.
  EXPECT_EQ(cam.CommandTimeouts(), (std::vector<uint64_t>{10000, 400}));
  // One element more than asked for, to catch a write past the end. It also keeps the pointers
  // non-null for n = 0, since null arrays would mean that only the counts are wanted.
  std::vector<uint16_t> rx(n + 1, 7), ry(n + 1, 7);
  uint16_t valid = 0, maximum = 0;
  ASSERT_EQ(camsdk::ReadHotPixelList(cam.Handle(), 0, n, &valid, &maximum, rx.data(), ry.data()), 0u);
  EXPECT_EQ(valid, n);
  EXPECT_EQ(std::vector<uint16_t>(rx.begin(), rx.begin() + n), x);
  EXPECT_EQ(std::vector<uint16_t>(ry.begin(), ry.begin() + n), y);
  EXPECT_EQ(rx[n], 7);
}

// The number of packets is n / 64 rounded down, plus 1: 130 is 64 + 64 + 2, so 3; 70 is 64 + 6, so
// 2. 128 fills two packets exactly and needs a third, empty one to end the list, and a count of 0
// still sends one empty packet.
INSTANTIATE_TEST_SUITE_P(Counts, HotPixelListWrite,
                         ::testing::Values(ListWrite{"Pairs130", 130, 3}, ListWrite{"Pairs128LastPacketEmpty", 128, 3},
                                           ListWrite{"Pairs70", 70, 2}, ListWrite{"None", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HotPixelListRead, SeventyPixelsIntoArraysOfAHundredFillTheRestWithNoPixel) {
  FakeCamera cam(Announcing(camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION));
  Announce(cam, camsdk::GENERALCAPS1_HOT_PIXEL_CORRECTION);
  std::vector<uint16_t> x(70), y(70);
  for (uint16_t i = 0; i < 70; ++i) x[i] = y[i] = static_cast<uint16_t>(i + 10);
  ASSERT_EQ(camsdk::WriteHotPixelList(cam.Handle(), 1, 70, x.data(), y.data()), 0u);
  // Starts the call list afresh, so that only the reading is counted from here on.
  cam.Control().callCount = 0;
  std::vector<uint16_t> rx(101, 7), ry(101, 7);
  uint16_t valid = 0, maximum = 0;
  // Asks for 100 although the camera holds only 70: 100 is the room in the arrays, not the length
  // of the list.
  ASSERT_EQ(camsdk::ReadHotPixelList(cam.Handle(), 1, 100, &valid, &maximum, rx.data(), ry.data()), 0u);
  // 70 pixels come in packets of 64 and 6. The short one ends the reading, so the 30 free places
  // cost no further telegram.
  EXPECT_EQ(Sent(cam, cmd::READ_HOT_PIXEL_LIST), 2u);
  EXPECT_EQ(valid, 70);
  EXPECT_NE(maximum, 0);
  EXPECT_EQ(std::vector<uint16_t>(rx.begin(), rx.begin() + 70), x);
  // Places 70 to 99 get 0xFFFF, so a caller that goes through the whole array cannot take an old
  // value for a pixel.
  EXPECT_EQ(std::vector<uint16_t>(rx.begin() + 70, rx.begin() + 100), std::vector<uint16_t>(30, 0xFFFF));
  EXPECT_EQ(std::vector<uint16_t>(ry.begin() + 70, ry.begin() + 100), std::vector<uint16_t>(30, 0xFFFF));
  // The array has 101 elements and 100 were asked for, so the last must keep its 7.
  EXPECT_EQ(rx[100], 7);
  EXPECT_EQ(ry[100], 7);
  // Without arrays only the counts are read.
  ASSERT_EQ(camsdk::ReadHotPixelList(cam.Handle(), 1, 100, &valid, &maximum, nullptr, nullptr), 0u);
  // The count goes on from the two above, so one telegram was enough to fetch the counts.
  EXPECT_EQ(Sent(cam, cmd::READ_HOT_PIXEL_LIST), 3u);
}

TEST(HotPixelList, WithoutTheFeatureNothingIsSentAndTheTimeoutIsSetBack) {
  OpenLog log;
  FakeCamera cam;
  const uint16_t x[1] = {1}, y[1] = {1};
  EXPECT_EQ(camsdk::WriteHotPixelList(cam.Handle(), 0, 1, x, y), err::kOptionNotAvailable);
  EXPECT_TRUE(log.Has("---OLK_WriteHotPixelList Check availability\r\n"));
  // Only the setting back appears: the refusal comes before the timeout is raised, but the way out
  // restores it regardless.
  EXPECT_EQ(cam.CommandTimeouts(), (std::vector<uint64_t>{400}));
  uint16_t valid = 1, maximum = 1;
  // The second count pointer is null. This check comes before the one for the feature, which is
  // missing here too and would give the other error.
  EXPECT_EQ(camsdk::ReadHotPixelList(cam.Handle(), 0, 0, &valid, nullptr, nullptr, nullptr), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---OLK_ReadHotPixelList Check pointer wNumValid and/or wNumMax\r\n"));
  EXPECT_EQ(camsdk::ReadHotPixelList(cam.Handle(), 0, 0, &valid, &maximum, nullptr, nullptr), err::kOptionNotAvailable);
  EXPECT_TRUE(log.Has("---OLK_ReadHotPixelList Check availability\r\n"));
  EXPECT_TRUE(cam.Telegrams().empty());
}

// ------------------------------------------------------------ segments

TEST(Segments, WithoutRecorderTheSettingsAreZeroAndTheStructureReadsAsSuccess) {
  OpenLog log;
  FakeCamera cam;
  // Only the record's description says so. That is enough, because the decision is made without
  // asking the camera.
  Announce(cam, camsdk::GENERALCAPS1_NO_RECORDER);
  uint16_t w[8];
  // A filler other than 0, so the zeros below must have been written by the call.
  std::fill(std::begin(w), std::end(w), uint16_t{9});
  uint16_t* const settings[8] = {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7]};
  // A result of its own, neither plain success nor a value left unexplained: the settings are
  // valid zeros, and the log names the reason.
  EXPECT_EQ(camsdk::GetSegmentImageSettings(cam.Handle(), 1, settings), camsdk::kNoRecorder);
  EXPECT_EQ(std::vector<uint16_t>(w, w + 8), std::vector<uint16_t>(8, 0));
  EXPECT_TRUE(log.Has("---OLK_GetSegmentImageSettings: No camera internal recorder. Please check "
                      "dwGeneralCapsDESC1 for GENERALCAPS1_NO_RECORDER\r\n"));
  camsdk::strSegment segment{};
  segment.wSize = sizeof segment;
  // An old count that has to disappear, or the caller would try to read five images that do not
  // exist.
  segment.dwValidImageCnt = 5;
  // The structure call turns kNoRecorder into 0, so a caller that reads all segments need not
  // treat such cameras specially.
  EXPECT_EQ(camsdk::GetSegmentStruct(cam.Handle(), 2, &segment), 0u);
  EXPECT_EQ(segment.dwValidImageCnt, 0u);
  EXPECT_TRUE(cam.Telegrams().empty());
  // The number is checked even without a recorder, just outside the range of 1 to 4 at both ends.
  for (uint16_t number : {0, 5}) {
    EXPECT_EQ(camsdk::GetSegmentStruct(cam.Handle(), number, &segment), err::kWrongParameter);
    EXPECT_TRUE(log.Has("---OLK_GetSegmentStruct CheckSegmentParameter\r\n"));
  }
}

TEST(Segments, ACameraTypeWithoutRecorderStillCountsItsImages) {
  FakeCamera cam;
  // Here the camera type rules out the recorder, while the capability bit stays clear, so this is
  // the other way to the same result.
  cam.Record().general.camType.wCamType = 0x1300;
  uint16_t w[8];
  uint16_t* const settings[8] = {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7]};
  EXPECT_EQ(camsdk::GetSegmentImageSettings(cam.Handle(), 1, settings), camsdk::kNoRecorder);
  uint32_t valid = 1, maximum = 0;
  EXPECT_EQ(camsdk::GetNumberOfImagesInSegment(cam.Handle(), 1, &valid, &maximum), 0u);
  // The settings call has sent nothing; only the image count goes to the camera, since it is
  // available for such a type.
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::GET_NUMBER_OF_IMAGES_IN_SEGMENT}));
  EXPECT_NE(maximum, 0u);
}

TEST(Segments, TheStructuresAreFilledOnlyAsFarAsTheirSize) {
  FakeCamera cam;
  std::vector<uint8_t> segment(sizeof(camsdk::strSegment), 0xEE);
  // 2 bytes of wSize and four words make 10.
  segment[0] = 10;  // wSize: wXRes .. wBinVert
  segment[1] = 0;
  ASSERT_EQ(camsdk::GetSegmentStruct(cam.Handle(), 1, reinterpret_cast<camsdk::strSegment*>(segment.data())), 0u);
  const camsdk::strSegment& cached = cam.Record().image.segment[0];
  EXPECT_NE(cached.wXRes, 0);
  // Compared with the cache, which holds the whole answer; the caller gets the first 8 bytes
  // behind wSize, and byte 10 keeps its pattern.
  EXPECT_EQ(std::memcmp(segment.data() + 2, &cached.wXRes, 8), 0);
  EXPECT_EQ(segment[10], 0xEE);
  std::vector<uint8_t> image(sizeof(camsdk::strImage), 0xEE);
  // Ends exactly behind the first of the four segments, so the cut falls between two array
  // elements.
  const uint16_t size = offsetof(camsdk::strImage, segment) + sizeof(camsdk::strSegment);
  std::memcpy(image.data(), &size, sizeof size);
  ASSERT_EQ(camsdk::GetImageStruct(cam.Handle(), reinterpret_cast<camsdk::strImage*>(image.data())), 0u);
  // All four segments are read into the cache even though the caller has room for only one: the
  // size limits the copy, not the reading.
  EXPECT_EQ(Sent(cam, cmd::GET_SEGMENT_IMAGE_SETTINGS), 5u);  // the segment, then all four
  // The 2 steps over the segment's own wSize, which the comparison leaves out.
  EXPECT_EQ(std::memcmp(image.data() + offsetof(camsdk::strImage, segment) + 2, &cached.wXRes, 16), 0);
  EXPECT_EQ(image[size], 0xEE);
  EXPECT_EQ(image.back(), 0xEE);
  // One byte more than the structure has is refused, since the SDK could not fill it.
  reinterpret_cast<camsdk::strImage*>(image.data())->wSize = sizeof(camsdk::strImage) + 1;
  EXPECT_EQ(camsdk::GetImageStruct(cam.Handle(), reinterpret_cast<camsdk::strImage*>(image.data())),
            err::kBufferTooSmall);
}

// ------------------------------------------------------------ image sizes

struct SizesCase {
  const char* name;
  bool recorder;         // the camera has a recorder (its active segment holds no images)
  uint16_t doubleImage;  // the camera's mode, with the description's 1
};

class Sizes : public ::testing::TestWithParam<SizesCase> {};

TEST_P(Sizes, AnEmptySegmentGivesTheCurrentRoiAndDoubleImagesAreTwiceAsHigh) {
  const SizesCase& c = GetParam();
  // The simulated camera has to support double images as well, or setting the mode below would
  // fail.
  FakeCamera cam([](FakeControl& f) { f.profile.doubleImage = 1; });
  camsdk::strDescription& d = cam.Record().sensor.description;
  d.wMaxHorzResStdDESC = 1280;
  d.wMaxVertResStdDESC = 1024;
  // With no extended resolution the maximum can come only from the standard one, 1280 x 1024.
  d.wMaxHorzResExtDESC = d.wMaxVertResExtDESC = 0;
  d.wDoubleImageDESC = 1;
  if (!c.recorder) Announce(cam, camsdk::GENERALCAPS1_NO_RECORDER);
  // Both corners are included: 110 - 11 + 1 = 100 wide and 70 - 21 + 1 = 50 high.
  ASSERT_EQ(camsdk::SetROI(cam.Handle(), 11, 21, 110, 70), 0u);
  ASSERT_EQ(RunCommand(rows::kSetDoubleImageMode, cam.Handle(), {In(c.doubleImage)}), 0u);
  uint16_t x = 0, y = 0, xMax = 0, yMax = 0;
  ASSERT_EQ(camsdk::GetSizes(cam.Handle(), &x, &y, &xMax, &yMax), 0u);
  if (c.recorder) {
    // Guards the index in the next line.
    ASSERT_GT(cam.Telegrams().size(), 3u);
    EXPECT_EQ(cam.Telegrams()[3], cmd::GET_ACTIVE_RAM_SEGMENT);  // after the two sets and the mode
  }
  EXPECT_EQ(x, 100);
  // The current height follows the mode that is set: 50 lines, or 100 with double images.
  EXPECT_EQ(y, 50 * (c.doubleImage == 1 ? 2 : 1));
  EXPECT_EQ(xMax, 1280);
  // The maximum follows the description and not the mode: 2 x 1024 even in the cases where double
  // images are switched off.
  EXPECT_EQ(yMax, 2048);  // the description's double image
  EXPECT_EQ(cam.Record().sensor.wDoubleImage, c.doubleImage);
  EXPECT_EQ(camsdk::GetSizes(cam.Handle(), &x, nullptr, &xMax, &yMax), err::kMemoryInvalid);
}

// A recorded segment keeps the geometry of its images, so its size wins over a ROI set later,
// until the camera's health status says that the images no longer match the settings.
TEST(Sizes, ImagesInTheActiveSegmentGiveItsSizeUntilTheyAreStale) {
  FakeCamera cam([](FakeControl& f) {
    f.profile.maxHorzResStd = 640;
    f.profile.maxVertResStd = 480;
    f.profile.recordedImages[0] = 3;  // the active segment at power-up
  });
  camsdk::strDescription& d = cam.Record().sensor.description;
  d.wMaxHorzResStdDESC = 640;
  d.wMaxVertResStdDESC = 480;
  // Set after the three images were recorded, so segment and sensor ROI now differ.
  ASSERT_EQ(camsdk::SetROI(cam.Handle(), 11, 21, 110, 70), 0u);
  uint16_t x = 0, y = 0, xMax = 0, yMax = 0;
  ASSERT_EQ(camsdk::GetSizes(cam.Handle(), &x, &y, &xMax, &yMax), 0u);
  const camsdk::strSegment& segment = cam.Record().image.segment[0];
  EXPECT_EQ(segment.dwValidImageCnt, 3u);
  EXPECT_EQ(x, segment.wRoiX1 - segment.wRoiX0 + 1);
  EXPECT_EQ(y, segment.wRoiY1 - segment.wRoiY0 + 1);
  EXPECT_NE(x, 100);  // recorded before the ROI was set
  // Health status bit 1: the segment's images do not stand for the settings.
  cam.AddRule(sim::TelegramRule{.fault = sim::TelegramFault::Count, .code = cmd::GET_CAMERA_HEALTH_STATUS,
                                .count = 0, .value = 0x02, .fieldAt = 12, .fieldWidth = 4});
  ASSERT_EQ(camsdk::GetSizes(cam.Handle(), &x, &y, &xMax, &yMax), 0u);
  // The same call with the status bit set falls back to the ROI, 100 x 50, although the segment
  // still holds its images.
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
}

// A camera answering an inverted corner pair gets a size of 0, not a
// wrapped one.
TEST(Sizes, InvertedCornersSpanNothing) {
  FakeCamera cam;
  // Without a recorder the size comes from the ROI alone, which is the answer falsified below.
  Announce(cam, camsdk::GENERALCAPS1_NO_RECORDER);
  ASSERT_EQ(camsdk::SetROI(cam.Handle(), 11, 21, 110, 70), 0u);
  // The camera now answers x1 = 5 with x0 = 11. 5 - 11 + 1 is -5, which in 16 bits without a sign
  // would be 65531.
  cam.AddRule(sim::TelegramRule{.fault = sim::TelegramFault::Count, .code = cmd::GET_ROI, .count = 0, .value = 5,
                                .fieldAt = 8, .fieldWidth = 2});  // x1 left of x0
  uint16_t x = 7, y = 0, xMax = 0, yMax = 0;
  ASSERT_EQ(camsdk::GetSizes(cam.Handle(), &x, &y, &xMax, &yMax), 0u);
  // Only the inverted direction becomes 0; the call succeeds and the height is still computed as
  // 50.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 50);
}

// All four combinations, because the recorder decides where the size comes from and the mode
// decides the doubling, and neither may affect the other.
INSTANTIATE_TEST_SUITE_P(Cases, Sizes,
                         ::testing::Values(SizesCase{"Recorder", true, 0}, SizesCase{"RecorderDouble", true, 1},
                                           SizesCase{"NoRecorder", false, 0}, SizesCase{"NoRecorderDouble", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
