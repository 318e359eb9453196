// The storage functions over the fake interface library and the simulator's
// camera: segment sizes, the active segment, the compression mode and the
// storage structure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "config/sdk_options.h"
#include "fake_camera.h"
#include "frame/frame.h"
#include "open/open_camera.h"
#include "rows/rows.h"
#include "storage/storage_struct.h"

namespace {

using namespace camsdktest;
using camsdk::In;
using camsdk::InOut;
using camsdk::Out;
using camsdk::RunCommand;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
namespace rows = camsdk::rows;

// A single command hands this code back to its caller, while GetStorageStruct counts it as success
// and goes on to its next step.
constexpr uint32_t kNotSupported = 0x80001020;

TEST(RamSegments, SizesReadBackAndTheArrayIsCheckedAfterTheHandle) {
  OpenLog log;
  FakeCamera cam;
  uint32_t sizes[4] = {100, 200, 300, 400};
  ASSERT_EQ(RunCommand(rows::kSetCameraRamSegmentSize, cam.Handle(), {InOut(sizes, 0)}), 0u);
  // The ones make sure that all four sizes come from the read and not from the initial values.
  uint32_t read[4] = {1, 1, 1, 1};
  ASSERT_EQ(RunCommand(rows::kGetCameraRamSegmentSize, cam.Handle(), {Out(read, 4)}), 0u);
  EXPECT_EQ(std::vector<uint32_t>(read, read + 4), (std::vector<uint32_t>{100, 200, 300, 400}));
  EXPECT_EQ(cam.Record().storage.dwRamSegSize[3], 400u);
  // The null handle is paired with a null array on purpose: getting kHandleInvalid shows that the
  // handle is checked first. Only with a good handle does the missing array decide the result.
  for (const camsdk::CommandRow* row : {&rows::kGetCameraRamSegmentSize, &rows::kSetCameraRamSegmentSize}) {
    EXPECT_EQ(RunCommand(*row, nullptr, {Out<uint32_t>(nullptr, 4)}), err::kHandleInvalid);
    EXPECT_EQ(RunCommand(*row, cam.Handle(), {Out<uint32_t>(nullptr, 4)}), err::kMemoryInvalid);
    EXPECT_TRUE(log.Has(std::string("---") + row->function + " Check existence\r\n")) << row->function;
  }
  // The two telegrams are the successful set and get above; the four refused calls added none.
  EXPECT_EQ(cam.Telegrams().size(), 2u);
  // A failed read must not leave old sizes in the cache: the fourth one goes from 400 to 0.
  cam.ChooseResult(cmd::GET_CAMERA_RAM_SEGMENT_SIZE, kNotSupported);
  EXPECT_EQ(RunCommand(rows::kGetCameraRamSegmentSize, cam.Handle(), {Out(read, 4)}), kNotSupported);
  EXPECT_EQ(cam.Record().storage.dwRamSegSize[3], 0u);
}

class ActiveSegmentOutOfRange : public ::testing::TestWithParam<uint16_t> {};

// The values 0 and 5 lie just outside the range; its upper end, 4, is accepted in the next test.
// The refusal comes from the limit check, so the camera is never asked.
TEST_P(ActiveSegmentOutOfRange, IsRefusedWithoutATelegram) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(RunCommand(rows::kSetActiveRamSegment, cam.Handle(), {In(GetParam())}), err::kWrongParameter);
  EXPECT_TRUE(cam.Telegrams().empty());
  EXPECT_TRUE(log.Has("---OLK_SetActiveRamSegment Check limits\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Segments, ActiveSegmentOutOfRange, ::testing::Values(0, 5));

TEST(ActiveSegment, ASetSegmentReadsBackAndAFailedReadLeavesSegmentOne) {
  FakeCamera cam;
  ASSERT_EQ(RunCommand(rows::kSetActiveRamSegment, cam.Handle(), {In<uint16_t>(4)}), 0u);
  uint16_t segment = 0;
  ASSERT_EQ(RunCommand(rows::kGetActiveRamSegment, cam.Handle(), {Out(&segment)}), 0u);
  EXPECT_EQ(segment, 4);
  // The rule matches only the read of the active segment, so that request fails while the rest of
  // the connection keeps working.
  sim::TelegramRule drop;
  drop.fault = sim::TelegramFault::Drop;
  drop.code = cmd::GET_ACTIVE_RAM_SEGMENT;
  cam.AddRule(drop);
  // Cleared so that the 1 expected below can only have been written by the failing call.
  segment = 0;
  const uint32_t result = RunCommand(rows::kGetActiveRamSegment, cam.Handle(), {Out(&segment)});
  EXPECT_NE(result, 0u);
  EXPECT_EQ(segment, 1);
  // The cache follows the output: it held 4 after the set and falls back to 1 with the failed
  // read.
  EXPECT_EQ(cam.Record().storage.wActiveRamSegment, 1);
  // A refusal is no failed read: the output stays cleared.
  EXPECT_EQ(RunCommand(rows::kGetActiveRamSegment, nullptr, {Out(&segment)}), err::kHandleInvalid);
  EXPECT_EQ(segment, 0);
}

// Compression on a camera with bit 9 (compression) but without bit 10 (mode 2).
TEST(Compression, ModesAreCheckedByRangeThenByTheDescription) {
  OpenLog log;
  // The bit is set twice, in the simulator's profile and in the cached description, so that camera
  // and record agree on what is supported.
  FakeCamera cam([](FakeControl& c) { c.profile.extCaps = camsdk::EXTCAPS_MEMORY_COMPRESSION; });
  cam.Record().sensor.description.dwExtCapsDESC = camsdk::EXTCAPS_MEMORY_COMPRESSION;
  uint32_t reserved[8] = {};
  auto set = [&](uint16_t mode) {
    return RunCommand(rows::kSetCompressionMode, cam.Handle(), {In(mode), InOut(reserved, 0)});
  };
  // Mode 2 is inside the range but needs bit 10, so it gives a different error from mode 3, which
  // no description could allow.
  EXPECT_EQ(set(2), err::kOptionNotAvailable);
  EXPECT_TRUE(log.Has("---OLK_SetCompressionMode Check availability\r\n"));
  EXPECT_EQ(set(3), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetCompressionMode wrong value\r\n"));
  // Mode 1 is valid on this camera, which leaves the null reserved array as the only reason to
  // refuse.
  EXPECT_EQ(RunCommand(rows::kSetCompressionMode, cam.Handle(), {In<uint16_t>(1), InOut<uint32_t>(nullptr, 0)}),
            err::kMemoryInvalid);
  // Has to stand before the accepted set below, which does send a telegram.
  EXPECT_TRUE(cam.Telegrams().empty());
  ASSERT_EQ(set(1), 0u);
  EXPECT_EQ(cam.Record().storage.wCompressionMode, 1);
  uint16_t mode = 0;
  // The fill shows how far the read clears the array: six words are asked for, so six become 0 and
  // the last two keep 0xEEEEEEEE.
  std::memset(reserved, 0xEE, sizeof reserved);
  ASSERT_EQ(RunCommand(rows::kGetCompressionMode, cam.Handle(), {Out(&mode), Out(reserved, 6)}), 0u);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(std::vector<uint32_t>(reserved, reserved + 8),
            (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0xEEEEEEEE, 0xEEEEEEEE}));
}

TEST(Compression, WithoutBit9NeitherFunctionSendsATelegram) {
  OpenLog log;
  FakeCamera cam;
  // A stale mode is planted in the cache, and 9 in the output, to show that a refused read clears
  // both.
  cam.Record().storage.wCompressionMode = 1;
  uint16_t mode = 9;
  uint32_t reserved[1] = {};
  EXPECT_EQ(RunCommand(rows::kGetCompressionMode, cam.Handle(), {Out(&mode), Out(reserved, 1)}),
            err::kOptionNotAvailable);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(cam.Record().storage.wCompressionMode, 0);
  EXPECT_TRUE(log.Has("---OLK_GetCompressionMode Check availability\r\n"));
  // Even mode 0 is refused here: without the capability bit there is no valid value to set.
  EXPECT_EQ(RunCommand(rows::kSetCompressionMode, cam.Handle(), {In<uint16_t>(0), InOut(reserved, 0)}),
            err::kOptionNotAvailable);
  EXPECT_TRUE(cam.Telegrams().empty());
}

struct StorageStructCase {
  const char* name;
  uint32_t ramSizeResult;  // GET_CAMERA_RAM_SIZE's result
  uint32_t expected;
  // A tolerated error still leads to all three requests, while any other error in the first one
  // ends the function after a single telegram.
  size_t telegrams;
};

class GetStorageStruct : public ::testing::TestWithParam<StorageStructCase> {};

TEST_P(GetStorageStruct, ToleratesOnlyACommandTheCameraDoesNotKnow) {
  FakeCamera cam;
  // A result of 0 leaves the fake's normal answer in place.
  if (GetParam().ramSizeResult) cam.ChooseResult(cmd::GET_CAMERA_RAM_SIZE, GetParam().ramSizeResult);
  camsdk::strStorage storage{};
  storage.wSize = sizeof storage;
  EXPECT_EQ(camsdk::GetStorageStruct(cam.Handle(), &storage), GetParam().expected);
  EXPECT_EQ(cam.Telegrams().size(), GetParam().telegrams);
  if (GetParam().expected == 0) {
    // A quarter of the RAM size: 0x00100000 / 4 = 0x40000. It is expected in the NotSupported row
    // too, because the segment sizes come from a request of their own.
    EXPECT_EQ(storage.dwRamSegSize[0], 0x00100000u / 4);
    EXPECT_EQ(storage.wActiveRamSegment, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Results, GetStorageStruct,
                         ::testing::Values(StorageStructCase{"Success", 0, 0, 3},
                                           StorageStructCase{"NotSupported", kNotSupported, 0, 3},
                                           StorageStructCase{"OtherFirmwareError", 0x80001030, 0x80001030, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StorageStruct, ReadsAndWritesStayWithinTheCallersSize) {
  FakeCamera cam;
  camsdk::strStorage storage;
  std::memset(&storage, 0xEE, sizeof storage);
  storage.wSize = 14;  // RAM size, page size and half of the first segment size
  // The segment size field starts at byte 12, so a size of 14 cuts it in two. Such a field is left
  // out as a whole: all four of its bytes keep the fill, including the two inside the caller's
  // size.
  ASSERT_EQ(camsdk::GetStorageStruct(cam.Handle(), &storage), 0u);
  EXPECT_EQ(storage.dwRamSize, 0x00100000u);
  EXPECT_EQ(storage.wPageSize, 4096);
  EXPECT_EQ(storage.dwRamSegSize[0], 0xEEEEEEEEu);
  EXPECT_EQ(storage.wActiveRamSegment, 0xEEEE);
  // Both functions report kBufferTooSmall for either size, so the code does not tell a caller in
  // which direction the size is wrong.
  for (uint16_t size : {2, 189}) {
    storage.wSize = size;
    EXPECT_EQ(camsdk::GetStorageStruct(cam.Handle(), &storage), err::kBufferTooSmall) << size;
    EXPECT_EQ(camsdk::SetStorageStruct(cam.Handle(), &storage), err::kBufferTooSmall) << size;
  }
}

TEST(StorageStruct, AnUninitialisedStructureIsSentAfterTheWarning) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strStorage storage;
  // Every byte looks like uncleared memory, and only the three fields set below get real values.
  // The call must still succeed, since the warning is no refusal.
  std::memset(&storage, 0xCD, sizeof storage);
  storage.wSize = sizeof storage;
  storage.dwRamSegSize[0] = 7;
  storage.wActiveRamSegment = 2;
  ASSERT_EQ(camsdk::SetStorageStruct(cam.Handle(), &storage), 0u);
  EXPECT_TRUE(
      log.Has("---OLK_SetStorageStruct warning! Set struct to zero!!\r\n"
              "       Please do a memset(&strStorage.wSize, 0, sizeof(strStorage));\r\n"));
  // Only the segment sizes and the active segment are sent, in this order; the RAM and page size
  // in the structure lead to no telegram.
  EXPECT_EQ(cam.Telegrams(), (std::vector<uint16_t>{cmd::SET_CAMERA_RAM_SEGMENT_SIZE, cmd::SET_ACTIVE_RAM_SEGMENT}));
  EXPECT_EQ(cam.Record().storage.dwRamSegSize[0], 7u);
  // The fill is passed on like any other value, so an uncleared structure really changes the
  // camera's second segment.
  EXPECT_EQ(cam.Record().storage.dwRamSegSize[1], 0xCDCDCDCDu);
  EXPECT_EQ(cam.Record().storage.wActiveRamSegment, 2);
  // Words beyond the caller's size are not looked at.
  const size_t before = log.Text().size();
  storage.wSize = 112;
  ASSERT_EQ(camsdk::SetStorageStruct(cam.Handle(), &storage), 0u);
  // The search starts at the old end of the log, because the warning of the first call is still in
  // the text before it.
  EXPECT_EQ(log.Text().find("warning", before), std::string::npos);
}

TEST(AfterOpen, ReadsTheStorageStructAndSwitchesADisabledNoiseFilterOff) {
  OpenLog log;
  FakeCamera cam([](FakeControl& c) { c.profile.generalCaps1 |= camsdk::GENERALCAPS1_NOISE_FILTER; });
  cam.Record().sensor.description.dwGeneralCapsDESC1 |= camsdk::GENERALCAPS1_NOISE_FILTER;
  // The filter is switched on first, so that the mode 0 expected at the end proves a change.
  ASSERT_EQ(RunCommand(rows::kSetNoiseFilterMode, cam.Handle(), {In<uint16_t>(1)}), 0u);
  camsdk::TheOptions().disableNoiseFilter = 1;
  const uint32_t result = camsdk::AfterOpenInit(&cam.Record(), false);
  // The options are shared by the whole process. They are put back before the ASSERT, which would
  // leave the test on a failure and hand the setting to later tests.
  camsdk::TheOptions().disableNoiseFilter = 0;
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(cam.Record().storage.dwRamSize, 0x00100000u);
  EXPECT_EQ(cam.Record().storage.wActiveRamSegment, 1);
  EXPECT_TRUE(log.Has("OLK_OpenCamera OLK_SetNoiseFilterMode=on is disabled. See ini-file.\r\n"));
  EXPECT_EQ(cam.Record().sensor.wNoiseFilterMode, 0);
  const std::vector<uint16_t> sent = cam.Telegrams();
  // Looking for the command anywhere in the list would prove nothing, as the set at the start of
  // the test sent it too. It has to be the last telegram.
  EXPECT_EQ(sent.back(), cmd::SET_NOISE_FILTER_MODE);
}

}  // namespace
