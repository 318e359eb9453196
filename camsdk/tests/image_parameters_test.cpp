// The image geometry handed to the interface library: the flag rules, the
// metadata lines, the soft-ROI records of both read modes, and the image
// transfer mode, over the fake interface library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffers/buffers.h"
#include "camsdk/error_code.h"
#include "config/registry_store.h"
#include "fake_camera.h"
#include "transfer/image_parameters.h"

namespace {

using namespace camsdktest;
namespace err = camsdk::err;

// One refused flag word with the log line it must leave. The name becomes the suffix of the test's
// name, so it may hold only letters and digits.
struct FlagCase {
  const char* name;
  uint32_t flags;
  const char* line;
};

class ImageParameterFlags : public ::testing::TestWithParam<FlagCase> {};

// The error code alone does not tell the cases apart, so the log line is matched too. The count of
// 0 calls proves that the flags are checked before the interface library is reached.
TEST_P(ImageParameterFlags, AreRefusedWithTheirLine) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::SetImageParameters(cam.Handle(), 100, 100, GetParam().flags), err::kWrongParameter);
  EXPECT_TRUE(log.Has(GetParam().line)) << log.Text();
  EXPECT_EQ(cam.CallsTo(gige2::kOrdSetImageParameters), 0u);
}

// The first two cases share a line because the rule is exactly one of the two read flags: 0 sets
// neither, and 3 sets both 1 and 2. The value 5 is READ_FROM_SEGMENTS (1) together with 4, a bit
// outside the allowed pair, and gets the other line.
INSTANTIATE_TEST_SUITE_P(
    Flags, ImageParameterFlags,
    ::testing::Values(
        FlagCase{"None", 0, "---OLK_SetImageParameters Set either READ_FROM_SEGMENTS or READ_WHILE_RECORDING\r\n"},
        FlagCase{"Both", 3, "---OLK_SetImageParameters Set either READ_FROM_SEGMENTS or READ_WHILE_RECORDING\r\n"},
        FlagCase{"Unknown", 5, "---OLK_SetImageParameters Set only allowed flags.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The metadata rides behind the image, one byte per pixel, so it takes its size divided by the
// image width, rounded up, in extra lines. Both the library call and the cached height must
// include them, while the width stays as given.
TEST(SetImageParameters, HeightCarriesTheMetadataLinesOfTheWidth) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  r.recording.wMetaDataMode = 1;
  r.recording.wMetaDataSize = 300;
  // The metadata is 300 bytes: at width 128 that is 2.3 lines, so 3; at 2048 a part of one line,
  // so 1; at 300 exactly one line and not two.
  for (const auto& [x, lines] : {std::pair<uint16_t, uint32_t>{128, 3}, {2048, 1}, {300, 1}}) {
    SCOPED_TRACE(x);
    ASSERT_EQ(camsdk::SetImageParameters(cam.Handle(), x, 100, camsdk::kReadFromSegments), 0u);
    // The copy is held by name because c below refers into it and must stay valid for all the
    // checks.
    const std::vector<FakeCall> calls = cam.Calls();
    const FakeCall& c = calls.back();
    EXPECT_EQ(c.ordinal, gige2::kOrdSetImageParameters);
    EXPECT_EQ(c.args[1], x);
    EXPECT_EQ(c.args[2], 100 + lines);
    EXPECT_EQ(r.apiManager.wIfImageHeight, 100 + lines);
  }
  // A library without Set_Image_Parameters: nothing called, the cache set.
  r.apiManager.functions.Set_Image_Parameters = nullptr;
  // With the metadata off no lines are added, so the cached height below must be exactly 480.
  r.recording.wMetaDataMode = 0;
  const size_t calls = cam.Calls().size();
  ASSERT_EQ(camsdk::SetImageParameters(cam.Handle(), 640, 480, camsdk::kReadWhileRecording), 0u);
  EXPECT_EQ(cam.Calls().size(), calls);
  EXPECT_EQ(r.apiManager.wIfImageWidth, 640u);
  EXPECT_EQ(r.apiManager.wIfImageHeight, 480u);
  EXPECT_TRUE(log.Has("OLK_SetImageParameters (Set_Image_Parameters) Handle: "));
}

// The soft-ROI record with the soft ROI on: sensor ROI 1..640 x 1..480, soft
// ROI 101..300 x 51..250, segment 2 with ROI 1..800 x 1..600 and soft corner
// 201/101, metadata of 300 bytes, a 200 x 200 caller image.
struct SoftRoiCase {
  const char* name;
  uint32_t flags;
  // False sets the description's no-recorder bit, which leaves the camera without segments to read
  // from.
  bool recorder;
  uint16_t doubleImage;
  std::vector<uint32_t> record;  // camera X, Y, skip X, Y, x, y, flags, metadata offset, lines
  // Null where the case expects no extra log line.
  const char* line;
};

class SoftRoiRecord : public ::testing::TestWithParam<SoftRoiCase> {};

// Works in three steps: the sensor ROI, the soft ROI and segment 2 are written straight into the
// record, one call is made, and the words the fake library received are compared. The sensor and
// the segment have different sizes and corners, so a record built from the wrong source cannot
// match.
TEST_P(SoftRoiRecord, MatchesTheGoldenRecord) {
  const SoftRoiCase& c = GetParam();
  OpenLog log;
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  r.general.camType.wCamType = 0x1340;
  if (!c.recorder) r.sensor.description.dwGeneralCapsDESC1 |= camsdk::kGeneralCapsNoRecorder;
  r.sensor.wRoiX0 = 1;
  r.sensor.wRoiX1 = 640;
  r.sensor.wRoiY0 = 1;
  r.sensor.wRoiY1 = 480;
  r.sensor.wDoubleImage = c.doubleImage;
  // The flag in the record is what sends SetImageParameters down the soft-ROI path; the corners
  // follow by hand, so nothing stored from elsewhere takes part.
  r.apiManager.wAPIManagementFlags |= camsdk::kApiFlagSoftRoi;
  r.apiManager.wSoftROIX0 = 101;
  r.apiManager.wSoftROIX1 = 300;
  r.apiManager.wSoftROIY0 = 51;
  r.apiManager.wSoftROIY1 = 250;
  // Segments count from 1 and the array from 0, so active segment 2 is segment[1] below.
  r.storage.wActiveRamSegment = 2;
  camsdk::strSegment& s = r.image.segment[1];
  s.wRoiX0 = 1;
  s.wRoiX1 = 800;
  s.wRoiY0 = 1;
  s.wRoiY1 = 600;
  s.wRoiSoftX0 = 201;
  s.wRoiSoftY0 = 101;
  r.recording.wMetaDataMode = 1;
  r.recording.wMetaDataSize = 300;
  // 200 x 200 is exactly the soft ROI, with both corners included: 300 - 101 + 1 and 250 - 51 + 1.
  ASSERT_EQ(camsdk::SetImageParameters(cam.Handle(), 200, 200, c.flags), 0u);
  // The soft-ROI function replaces Set_Image_Parameters; the two must not both be called for one
  // geometry.
  EXPECT_EQ(cam.CallsTo(gige2::kOrdSetImageParameters), 0u);
  ASSERT_EQ(cam.CallsTo(camsdktest::kOrdSetSoftRoiParameters), 1u);
  // The length handed over is 104 bytes, which is 26 words of 4 bytes: the nine compared below and
  // 17 more.
  EXPECT_EQ(cam.Calls().back().args[3], 104u);
  const uint32_t* got = cam.Control().softRoiRecord;
  EXPECT_EQ(std::vector<uint32_t>(got, got + 9), c.record);
  // The rest of the record has to arrive zeroed, not with leftover stack contents.
  EXPECT_EQ(std::vector<uint32_t>(got + 9, got + 26), std::vector<uint32_t>(17, 0));
  if (c.line) {
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
  }
  EXPECT_TRUE(log.Has("OLK_SetImageParameters (Set_SoftROI_Parameters) Handle:"));
}

// From the sensor: 640 wide, 480 lines plus 1 of metadata make 481, and the skip is 101 - 1 and 51
// - 1. The double image doubles only the image lines, 2 x 480 + 1 = 961, and adds 2 to the flags.
// From segment 2: 800 x 601 with skip 200 and 100. The last word is 2 because 300 bytes need two
// lines of the 200-wide caller image. Without a recorder the call logs its line, still succeeds
// and uses the sensor's values.
INSTANTIATE_TEST_SUITE_P(
    Modes, SoftRoiRecord,
    ::testing::Values(
        SoftRoiCase{"WhileRecording", 2, true, 0, {640, 481, 100, 50, 200, 200, 1, 480, 2}, nullptr},
        SoftRoiCase{"WhileRecordingDouble", 2, true, 1, {640, 961, 100, 50, 200, 200, 3, 960, 2}, nullptr},
        SoftRoiCase{"FromSegments", 1, true, 0, {800, 601, 200, 100, 200, 200, 1, 600, 2}, nullptr},
        SoftRoiCase{"FromSegmentsWithoutRecorder", 1, false, 0, {640, 481, 100, 50, 200, 200, 1, 480, 2},
                    "---OLK_SetImageParameters READ_FROM_SEGMENTS not supported by this camera\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a zeroed record with its size set. The 320 x 240 transfer size is what the metadata
// arithmetic further down rests on.
gige2::ImageTransferMode Mode(uint16_t mode, uint16_t scale1, uint16_t scale2) {
  gige2::ImageTransferMode t{};
  t.wSize = sizeof t;
  t.wMode = mode;
  t.wTxWidth = 320;
  t.wTxHeight = 240;
  t.wParam[0] = scale1;
  t.wParam[1] = scale2;
  return t;
}

TEST(ImageTransferMode, ScaleWordsPendingBuffersAndRecordSizeAreChecked) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strAPIManager& m = cam.Record().apiManager;
  // 3 is no power of 2. It stands in the second word, so a check of the first one alone would let
  // it through.
  gige2::ImageTransferMode t = Mode(4, 4, 3);
  EXPECT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, sizeof t), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_SetImageTransferMode: Scale mode must be a power of 2 and <= 16.\r\n"));
  // 32 is a power of 2 but exceeds 16, the upper bound.
  t = Mode(4, 32, 2);
  EXPECT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, sizeof t), err::kWrongParameter);
  EXPECT_EQ(cam.CallsTo(gige2::kOrdSetImageTransferMode), 0u);
  // 16 is the largest scale allowed, so the bound itself must pass. The cache is checked only
  // after this success.
  t = Mode(4, 8, 16);
  ASSERT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, sizeof t), 0u) << log.Text();
  EXPECT_EQ(m.wTxMode, 4u);
  EXPECT_EQ(m.wTxParam1, 8u);
  EXPECT_EQ(m.wTxParam2, 16u);
  EXPECT_EQ(m.wTxWidth, 320u);
  // The record is built afresh before each call because the call may write to it, as the height of
  // 243 below shows.
  t = Mode(4, 8, 16);
  t.wSize = 12;  // the scale words lie beyond the record
  EXPECT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, 12), err::kWrongParameter);
  t = Mode(0, 0, 0);
  // wSize says sizeof t but the length passed is 40. The two disagree, and the call is refused.
  EXPECT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, 40), err::kBufferTooSmall);
  // The metadata lines ride on the height passed on, and come off on the way back.
  cam.Record().recording.wMetaDataMode = 1;
  cam.Record().recording.wMetaDataSize = 700;
  t = Mode(1, 0, 0);
  ASSERT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, sizeof t), 0u);
  // 700 bytes at width 320 take 3 lines, so the caller's own record comes back with 240 + 3 = 243,
  // while the cache keeps the plain 240.
  EXPECT_EQ(t.wTxHeight, 243u);
  EXPECT_EQ(m.wTxHeight, 240u);
  gige2::ImageTransferMode read{};
  read.wSize = 48;
  // The same size rule holds for reading: a wSize of 48 does not fit into 40 bytes.
  EXPECT_EQ(camsdk::GetImageTransferMode(cam.Handle(), &read, 40), err::kBufferTooSmall);
  EXPECT_TRUE(log.Has("---OLK_GetImageTransferMode Check wSize struct and ilength parameter\r\n"));
  ASSERT_EQ(camsdk::GetImageTransferMode(cam.Handle(), &read, 48), 0u);
  EXPECT_EQ(read.wMode, 1u);
  // The camera side holds 243 lines; the 3 metadata lines are taken off again before the caller
  // sees the height.
  EXPECT_EQ(read.wTxHeight, 240u);
  // Pending requests first have to be cancelled.
  int16_t n = -1;
  void* memory = nullptr;
  os::Handle event = 0;
  ASSERT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 8192, &memory, &event), 0u);
  // With no fills left the fake library completes no buffer, so the request added below stays
  // pending.
  cam.Control().fillsLeft = 0;
  // Without metadata lines the 64 x 32 image of 16 bits takes 4096 of the buffer's 8192 bytes.
  cam.Record().recording.wMetaDataMode = 0;
  ASSERT_EQ(camsdk::AddBufferEx(cam.Handle(), 0, 0, n, 64, 32, 16), 0u);
  t = Mode(0, 0, 0);
  EXPECT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, sizeof t), err::kPendingBuffers);
  EXPECT_TRUE(log.Has("---OLK_SetImageTransferMode Pending buffers found! Call CancelImages before.\r\n"));
  // The same record is refused before this call and accepted after it, so the pending request was
  // the only obstacle. The cancel also has to come before the buffer is freed.
  ASSERT_EQ(camsdk::CancelImages(cam.Handle()), 0u);
  EXPECT_EQ(camsdk::SetImageTransferMode(cam.Handle(), &t, sizeof t), 0u);
  EXPECT_EQ(camsdk::FreeBuffer(cam.Handle(), n), 0u);
}

}  // namespace
