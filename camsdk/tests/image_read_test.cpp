// Synchronous reads into SDK buffers, the metadata block behind an image,
// the soft ROI switch with its stored corners, and the management data, over
// the fake interface library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffers/buffers.h"
#include "buffers/image_read.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "general/general.h"
#include "image/soft_roi.h"
#include "os/wire.h"

namespace {

using namespace camsdktest;
namespace err = camsdk::err;

// Length of the camera's metadata block in bytes, two more than the 18 the caller asks for below,
// so that the cut to the caller's size shows.
constexpr uint16_t kMetaLength = 20;

// One SDK buffer of 4096 bytes for 32 x 16 16-bit images of segment 1.
class ImageRead : public ::testing::Test {
 protected:
  // Each test starts with one allocated buffer and a segment whose images take 32 x 16 x 2 = 1024
  // bytes, so four of them fill it.
  void SetUp() override {
    void* memory = nullptr;
    os::Handle event = 0;
    ASSERT_EQ(camsdk::AllocateBuffer(cam_.Handle(), &number_, 4096, &memory, &event), 0u);
    camsdk::strCamera& r = cam_.Record();
    r.image.segment[0].wXRes = 32;
    r.image.segment[0].wYRes = 16;
    r.sensor.description.wDynResDESC = 16;
    // Drops the calls made by the allocation, so that a test sees only its own.
    cam_.Control().callCount = 0;
  }
  void TearDown() override { (void)camsdk::FreeBuffer(cam_.Handle(), number_); }
  // The buffer number is also the index into the record's table, so this is valid only after SetUp
  // has replaced the -1.
  uint8_t* Memory() { return static_cast<uint8_t*>(cam_.Record().apiManager.olkBuf[number_].pBuffer); }
  // Keeps only the image requests; an empty result proves that a refusal came before the read.
  std::vector<FakeCall> Reads() {
    std::vector<FakeCall> calls;
    for (const FakeCall& c : cam_.Calls())
      if (c.ordinal == gige2::kOrdGetImageQueued) calls.push_back(c);
    return calls;
  }
  // The camera's block (length, version 2, bytes 4.. counting up) one byte
  // per 16-bit word in the low byte, behind the image.
  void PlaceLsbBlock() {
    // The block starts right behind the image, at the size recorded for the buffer, so a read must
    // have gone before.
    uint8_t* at = Memory() + cam_.Record().apiManager.olkBuf[number_].dwImageSize;
    // Twice the length, since each metadata byte takes a 16-bit word. Clearing it also sets the
    // high bytes of the length and of the version, which are not written below.
    std::memset(at, 0, 2 * kMetaLength);
    at[0] = kMetaLength;
    at[4] = 2;
    // Byte k lies at offset 2k: byte 4 has the value 0x44 and lies at offset 8.
    for (int k = 4; k < kMetaLength; ++k) at[2 * k] = static_cast<uint8_t>(0x40 + k);
  }

  // Declared before the camera and therefore destroyed after it, so the log is still there while
  // the camera is torn down.
  OpenLog log_;
  FakeCamera cam_;
  // AllocateBuffer overwrites this with the number it gives out.
  int16_t number_ = -1;
};

TEST_F(ImageRead, SegmentNumberAndSizeAreCheckedBeforeTheRead) {
  // Segments run from 1 to 4, so 0 and 5 are the nearest values outside.
  EXPECT_EQ(camsdk::GetImage(cam_.Handle(), 0, 1, 1, number_), err::kWrongParameter);
  EXPECT_EQ(camsdk::GetImage(cam_.Handle(), 5, 1, 1, number_), err::kWrongParameter);
  EXPECT_TRUE(log_.Has("---OLK_GetImage CheckSegmentNumber\r\n"));
  // 16 is outside the buffer table; 7 is inside it but not allocated, which is a different error.
  EXPECT_EQ(camsdk::GetImage(cam_.Handle(), 1, 1, 1, 16), err::kBufferNumberRange);
  EXPECT_EQ(camsdk::GetImage(cam_.Handle(), 1, 1, 1, 7), err::kBufferNotAvailable);
  // Images 1 to 10 need 10 x 1024 = 10240 bytes, more than the 4096 allocated.
  EXPECT_EQ(camsdk::GetImageEx(cam_.Handle(), 1, 1, 10, number_, 32, 16, 16), err::kCommonBufferSmall);
  EXPECT_TRUE(log_.Has("---OLK_GetImageEx Buffer allocated externally: Please call OLK_GetImageEx!\r\n"));
  // One image larger than the buffer is refused as well.
  camsdk::strSegment& s = cam_.Record().image.segment[0];
  s.wXRes = s.wYRes = 64;
  // 64 x 64 pixels of 2 bytes are 8192 bytes. The segment was enlarged first so that its size
  // agrees with the one passed and only the buffer is too small.
  EXPECT_EQ(camsdk::GetImageEx(cam_.Handle(), 1, 1, 1, number_, 64, 64, 16), err::kCommonBufferSmall);
  EXPECT_TRUE(Reads().empty());
  s.wXRes = 32;
  s.wYRes = 16;
  ASSERT_EQ(camsdk::GetImageEx(cam_.Handle(), 1, 3, 4, number_, 32, 16, 16), 0u) << log_.Text();
  const std::vector<FakeCall> reads = Reads();
  ASSERT_EQ(reads.size(), 1u);
  const FakeCall& c = reads[0];
  // The first argument, the handle, is compared with itself and so left open. Segment 1 and images
  // 3 to 4 pass through unchanged, and the length is that of two images, 2048 bytes.
  EXPECT_EQ(std::vector<uint64_t>(c.args, c.args + 8),
            (std::vector<uint64_t>{c.args[0], 0, 1, 3, 4, 0x00010001u, reinterpret_cast<uintptr_t>(Memory()),
                                   2 * 32 * 16 * 2}));
  EXPECT_TRUE(log_.Has("OK 0\r\nData "));
}

// The block is rewritten in place, from one byte per word to consecutive bytes, and marked as
// done. A second request must find the mark and only copy, because compacting it again would drop
// every other byte.
TEST_F(ImageRead, LsbMetadataIsShiftedAndCompactedOnceThenOnlyCopied) {
  camsdk::strCamera& r = cam_.Record();
  // Reads an image first, so that the buffer has an image size behind which the block can be
  // found.
  ASSERT_EQ(camsdk::GetImageEx(cam_.Handle(), 1, 1, 1, number_, 32, 16, 16), 0u);
  r.image.wBitAlignment = 1;
  r.recording.wMetaDataSize = kMetaLength;
  // The first two bytes are the caller's size, 18, and the request must not write beyond it.
  uint8_t meta[18] = {sizeof meta};
  EXPECT_EQ(camsdk::GetMetaData(cam_.Handle(), number_, meta), err::kOptionNotAvailable);
  EXPECT_TRUE(log_.Has("---OLK_GetMetaData is not enabled.\r\n"));
  r.recording.wMetaDataMode = 1;
  PlaceLsbBlock();
  // The copy starts with the caller's own size, 18, not the camera's 20, followed by version 2 and
  // the bytes 0x44 to 0x51.
  std::vector<uint8_t> expected = {sizeof meta, 0, 2, 0};
  for (int k = 4; k < 18; ++k) expected.push_back(static_cast<uint8_t>(0x40 + k));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // The filler shows that every byte is written anew in each pass; it also wipes the size, which
    // has to be set again before the call.
    std::memset(meta, 0xEE, sizeof meta);
    meta[0] = sizeof meta;
    meta[1] = 0;
    ASSERT_EQ(camsdk::GetMetaData(cam_.Handle(), number_, meta), 0u) << log_.Text();
    EXPECT_EQ(std::vector<uint8_t>(meta, meta + sizeof meta), expected);
    const uint8_t* block = Memory() + r.apiManager.olkBuf[number_].dwImageSize;
    // The mark is the top two bits of the version word: 0xC000 | 2. The caller still gets the
    // plain 2.
    EXPECT_EQ(os::wire::GetLe16(block + 2), 0xC002);  // compacted and marked
    // Byte 19 now lies at offset 19, not 38, with its value 0x53: the whole block was compacted,
    // not just the 18 bytes asked for.
    EXPECT_EQ(block[kMetaLength - 1], 0x40 + kMetaLength - 1);
  }
  // A block whose length is not the camera's.
  PlaceLsbBlock();
  // The block says 20 and the record 22, so it is treated as absent.
  r.recording.wMetaDataSize = kMetaLength + 2;
  EXPECT_EQ(camsdk::GetMetaData(cam_.Handle(), number_, meta), err::kOptionNotAvailable);
  EXPECT_TRUE(log_.Has("---OLK_GetMetaData Got zero length. Check availability\r\n"));
  // A size of 0 leaves no room even for the size field itself.
  meta[0] = 0;
  EXPECT_EQ(camsdk::GetMetaDataExtern(cam_.Handle(), Memory(), meta), err::kBufferTooSmall);
  EXPECT_EQ(camsdk::GetMetaDataExtern(cam_.Handle(), nullptr, meta), err::kMemoryInvalid);
  // A block that would lie past the buffer.
  r.recording.wMetaDataSize = 2048;
  // 2048 bytes at one per word take 4096 bytes, which behind the 1024-byte image would end at
  // 5120, past the 4096 of the buffer.
  EXPECT_EQ(camsdk::GetMetaData(cam_.Handle(), number_, meta), err::kCommonBufferSmall);
}

TEST(SoftRoi, FlagsAndTheInterfaceFunctionAreChecked) {
  OpenLog log;
  FakeCamera cam;
  EXPECT_EQ(camsdk::EnableSoftROI(cam.Handle(), 0x0002), err::kWrongParameter);
  EXPECT_TRUE(log.Has("---OLK_EnableSoftROI Wrong value. Check wSoftROIFlags.\r\n"));
  camsdk::strAPIManager& m = cam.Record().apiManager;
  // Kept so that the fake's function can be put back at the end of the test.
  const auto bound = m.functions.Set_SoftROI_Parameters;
  m.functions.Set_SoftROI_Parameters = nullptr;
  EXPECT_EQ(camsdk::EnableSoftROI(cam.Handle(), 1), err::kOptionNotAvailable);
  // A refusal must leave the flag clear, or SetImageParameters would take the soft-ROI path
  // without a function to call.
  EXPECT_EQ(m.wAPIManagementFlags & camsdk::kApiFlagSoftRoi, 0);
  EXPECT_TRUE(log.Has("---OLK_EnableSoftROI error: SoftROI is not enabled, because the interface dll does not "
                      "support it.\r\n"));
  m.functions.Set_SoftROI_Parameters = bound;
}

// Follows the corners through a full cycle: enabled with nothing stored, disabled, which stores
// them, and enabled again under a smaller sensor ROI, which clips them.
TEST(SoftRoi, StoredCornersComeBackWithinTheSensorRoi) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strCamera& r = cam.Record();
  r.general.camType.wCamType = 0x1340;
  r.general.camType.dwSerialNumber = 4711;
  // A sensor step of 4 makes the soft ROI's finer step of 1 distinguishable from it.
  r.sensor.description.wRoiHorzStepDESC = 4;
  ASSERT_EQ(camsdk::EnableSoftROI(cam.Handle(), 1), 0u) << log.Text();
  EXPECT_TRUE(log.Has("OLK_EnableSoftROI: SoftROI re-initialized.\r\n"));
  camsdk::strAPIManager& m = r.apiManager;
  EXPECT_EQ(r.sensor.description.wReserved2[8], 1u);  // the soft ROI's horizontal step
  // The corners set below go up to 600 and 400, and must fit into the sensor ROI for the clipping
  // at the end to mean anything.
  ASSERT_GT(r.sensor.wRoiX1, 600);
  ASSERT_GT(r.sensor.wRoiY1, 400);
  EXPECT_EQ(m.wSoftROIX1, r.sensor.wRoiX1);
  m.wSoftROIX0 = 100;
  m.wSoftROIY0 = 50;
  m.wSoftROIX1 = 600;
  m.wSoftROIY1 = 400;
  ASSERT_EQ(camsdk::EnableSoftROI(cam.Handle(), 0), 0u);  // stores the corners, as a close does
  EXPECT_EQ(r.sensor.description.wReserved2[8], 0u);
  // The sensor ROI now lies inside the stored 100 to 600 horizontally, so both of those corners
  // have to move.
  r.sensor.wRoiX0 = 200;
  r.sensor.wRoiX1 = 500;
  const uint16_t sensorY0 = r.sensor.wRoiY0;
  // Throwaway corners in the record: whatever differs from them later must have come from the
  // store.
  m.wSoftROIX0 = m.wSoftROIY0 = 1;
  m.wSoftROIX1 = m.wSoftROIY1 = 2;
  // The 0x0100 bit skips loading the stored corners, so the throwaway 2 survives.
  ASSERT_EQ(camsdk::EnableSoftROI(cam.Handle(), 0x0101), 0u);  // on, corners kept
  EXPECT_EQ(m.wSoftROIX1, 2u);
  EXPECT_NE(m.wAPIManagementFlags & camsdk::kApiFlagSoftRoi, 0);
  // Without that bit the stored corners are loaded and clipped: 100 rises to 200 and 600 falls to
  // 500, while the lower Y corner of 400 was within range and stays.
  ASSERT_EQ(camsdk::EnableSoftROI(cam.Handle(), 1), 0u);
  EXPECT_EQ(m.wSoftROIX0, 200u);
  EXPECT_EQ(m.wSoftROIX1, 500u);
  EXPECT_EQ(m.wSoftROIY0, std::max<uint16_t>(50, sensorY0));
  EXPECT_EQ(m.wSoftROIY1, 400u);
}

TEST(SoftRoi, ResetSettingsStartsAgainFromTheCameraRoi) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strAPIManager& m = cam.Record().apiManager;
  // Switches on without loading stored corners, so that x1 below does not depend on what another
  // test has stored.
  ASSERT_EQ(camsdk::EnableSoftROI(cam.Handle(), 0x0101), 0u);
  const uint16_t x1 = m.wSoftROIX1;
  ASSERT_GT(x1, 10);
  // A small ROI of 5 to 9, which cannot be mistaken for x1 since that is above 10.
  m.wSoftROIX0 = 5;
  m.wSoftROIX1 = 9;
  ASSERT_EQ(camsdk::ResetSettingsToDefault(cam.Handle()), 0u) << log.Text();
  // The reset renews the corners but must not switch the soft ROI off.
  EXPECT_NE(m.wAPIManagementFlags & camsdk::kApiFlagSoftRoi, 0);
  EXPECT_EQ(m.wSoftROIX1, x1);
  EXPECT_EQ(m.wSoftROIX0, cam.Record().sensor.wRoiX0);
}

TEST(ApiManagement, TheStructureIsWrittenOnlyAsFarAsItsSize) {
  OpenLog log;
  FakeCamera cam;
  camsdk::strAPIManager& m = cam.Record().apiManager;
  m.wCameraNumber = 3;
  m.wAPIManagementFlags = camsdk::kApiFlagSoftRoi;
  // The flags pointer is required; the structure behind it is optional, as the next call shows.
  EXPECT_EQ(camsdk::GetAPIManagement(cam.Handle(), nullptr, nullptr), err::kMemoryInvalid);
  uint16_t flags = 0;
  ASSERT_EQ(camsdk::GetAPIManagement(cam.Handle(), &flags, nullptr), 0u);
  EXPECT_EQ(flags, camsdk::kApiFlagSoftRoi);
  auto out = std::make_unique<camsdk::strAPIManager>();
  auto* bytes = reinterpret_cast<uint8_t*>(out.get());
  // Fills the structure with a pattern that shows which bytes are written. It overwrites wSize as
  // well, so that is set afterwards.
  std::memset(bytes, 0xEE, sizeof *out);
  out->wSize = 16;
  ASSERT_EQ(camsdk::GetAPIManagement(cam.Handle(), &flags, out.get()), 0u);
  EXPECT_EQ(out->wCameraNumber, 3u);
  // With a size of 16 the bytes from offset 16 on must keep the pattern.
  for (size_t i = 16; i < sizeof *out; ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
  out->wSize = sizeof *out;
  ASSERT_EQ(camsdk::GetAPIManagement(cam.Handle(), &flags, out.get()), 0u);
  EXPECT_EQ(out->hIfCamera, m.hIfCamera);
  EXPECT_EQ(out->wAPIManagementFlags, camsdk::kApiFlagSoftRoi);
  EXPECT_EQ(out->wCamState, 0xEEEE);  // not a management field of the copy
}

}  // namespace
