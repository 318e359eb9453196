// The image buffers over the fake interface library: allocation in SDK and
// caller memory, the events, the request size of an image, queueing, the
// wait and the status words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffers/added_buffers.h"
#include "buffers/buffer_list.h"
#include "buffers/buffers.h"
#include "buffers/request_size.h"
#include "camsdk/error_code.h"
#include "fake_camera.h"
#include "os/kernel.h"

namespace {

using namespace camsdktest;
namespace err = camsdk::err;

// A camera whose buffers are freed when the test ends.
struct BufferCamera : FakeCamera {
  // Runs before the FakeCamera base is destroyed, so the handle can still be used. Numbers without
  // memory are skipped, which lets a test free some of its buffers itself.
  ~BufferCamera() {
    for (int16_t n = 0; n < camsdk::kBufferNumbers; ++n)
      if (Record().apiManager.olkBuf[n].pBuffer) (void)camsdk::FreeBuffer(Handle(), n);
  }
  // A new buffer of size bytes (SDK memory when memory is null); its number.
  int16_t Allocate(uint32_t size, void* memory = nullptr, os::Handle event = 0) {
    // -1 asks for a new number. The address and event that come back land in this function's own
    // parameters and are lost to the caller, so tests read them through Buf.
    int16_t n = -1;
    EXPECT_EQ(camsdk::AllocateBuffer(Handle(), &n, size, &memory, &event), 0u);
    return n;
  }
  // A reference into the live record: it shows later changes. A test that needs the earlier state
  // must copy it.
  const camsdk::strOLKBuf& Buf(int16_t n) { return Record().apiManager.olkBuf[n]; }
  // Picks the queueing calls out of all recorded library calls, oldest first. Nothing is reset
  // between calls, so a count that stays the same shows that a refused request did not reach the
  // library.
  std::vector<FakeCall> Queued() {
    std::vector<FakeCall> calls;
    for (const FakeCall& c : Calls())
      if (c.ordinal == gige2::kOrdSetImageBuffer) calls.push_back(c);
    return calls;
  }
};

// Fills all the numbers, checks the refusal of one more, then frees number 5 in the middle to see
// it handed out again.
TEST(AllocateBuffer, SixteenNumbersThenRefusedAndAFreedNumberComesBack) {
  OpenLog log;
  BufferCamera cam;
  std::vector<void*> seen;
  for (int16_t i = 0; i < camsdk::kBufferNumbers; ++i) {
    ASSERT_EQ(cam.Allocate(4096), i);
    const camsdk::strOLKBuf& b = cam.Buf(i);
    // Compared as a whole, so a stray extra status bit fails the test as well.
    EXPECT_EQ(b.dwStatusDll, camsdk::kBufAllocated | camsdk::kBufSdkEvent);
    EXPECT_NE(b.hEvent, 0u);
    EXPECT_EQ(os::WaitForSingleObject(b.hEvent, 0), os::kWaitTimeout);  // created clear
    EXPECT_TRUE(camsdk::IsListedBuffer(b.pBuffer));
    // Writing the last byte shows that the full 4096 bytes are usable, not just the start.
    static_cast<uint8_t*>(b.pBuffer)[4095] = 1;
    seen.push_back(b.pBuffer);
  }
  int16_t n = -1;
  void* memory = nullptr;
  os::Handle event = 0;
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 4096, &memory, &event), err::kBuffersExhausted);
  EXPECT_TRUE(log.Has("---OLK_AllocateBuffer CheckBuffer availability\r\n")) << log.Text();
  EXPECT_EQ(n, -1);
  ASSERT_EQ(camsdk::FreeBuffer(cam.Handle(), 5), 0u);
  EXPECT_FALSE(camsdk::IsListedBuffer(seen[5]));
  // The second free of the same number is refused, so the first one must have emptied its entry.
  EXPECT_EQ(camsdk::FreeBuffer(cam.Handle(), 5), err::kBufferNotAvailable);
  EXPECT_EQ(cam.Allocate(100), 5);
  // The field follows the number handed out last, not how many are in use: 16 buffers are held
  // here, yet number 5 gives 6.
  EXPECT_EQ(cam.Record().apiManager.wAllocatedBuffers, 6u);  // the number + 1
}

// Each refusal has its own code; the end of the test looks at the record to see that a late
// refusal left nothing half assigned.
TEST(AllocateBuffer, RefusalsChangeNothing) {
  OpenLog log;
  BufferCamera cam;
  int16_t n = -1;
  void* memory = nullptr;
  os::Handle event = 0;
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 100, &memory, nullptr), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("---OLK_AllocateBuffer Check pointer (*sBufNr, **wBuf or *hEvent invalid)\r\n"));
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 0, &memory, &event), err::kWrongParameter);
  // A number from 0 up means reallocation, so it must already hold a buffer; only -1 asks for a
  // new one, and -2 is out of range.
  n = 3;  // never allocated
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 100, &memory, &event), err::kBufferNotAvailable);
  n = -2;
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 100, &memory, &event), err::kBufferNumberRange);
  EXPECT_TRUE(log.Has("---OLK_AllocateBuffer CheckBuffer number\r\n"));
  // A caller address that a number holds already.
  std::vector<uint8_t> own(256);
  ASSERT_EQ(cam.Allocate(256, own.data()), 0);
  n = -1;
  memory = own.data();
  event = 0;
  // The next free number would be 1. After the refusal it must hold neither memory nor an event,
  // and the allocated count must still be the 1 left by buffer 0.
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &n, 256, &memory, &event), err::kBufferAssigned);
  EXPECT_EQ(cam.Record().apiManager.wAllocatedBuffers, 1u);
  EXPECT_EQ(cam.Buf(1).pBuffer, nullptr);
  EXPECT_EQ(cam.Buf(1).hEvent, 0u);
}

TEST(AllocateBuffer, ReallocationKeepsNumberAndEventAndClearsTheMemory) {
  OpenLog log;
  BufferCamera cam;
  const int16_t n = cam.Allocate(3 * 4096);
  // A copy, not a reference, because the reallocation below changes the record's entry.
  const camsdk::strOLKBuf before = cam.Buf(n);
  // A non-zero fill, so that the zero read after the reallocation proves the memory was cleared.
  std::memset(before.pBuffer, 0x77, 3 * 4096);
  int16_t again = n;
  void* memory = nullptr;
  os::Handle event = 0;
  ASSERT_EQ(camsdk::AllocateBuffer(cam.Handle(), &again, 2 * 4096, &memory, &event), 0u);
  EXPECT_EQ(again, n);
  // Two blocks of 4096 fit into the three allocated before, so the address must not change.
  EXPECT_EQ(memory, before.pBuffer);  // committed again at its address
  EXPECT_EQ(static_cast<uint8_t*>(memory)[0], 0);
  EXPECT_EQ(cam.Buf(n).hEvent, before.hEvent);
  EXPECT_EQ(cam.Buf(n).dwBufferSize, 2u * 4096);
  // The SDK's address handed back is the SDK's memory still: it moves when
  // its pages do not take the new size.
  ASSERT_EQ(camsdk::AllocateBuffer(cam.Handle(), &again, 64 * 4096, &memory, &event), 0u);
  EXPECT_EQ(cam.Buf(n).dwStatusDll & camsdk::kBufCallerMemory, 0u);
  EXPECT_EQ(static_cast<uint8_t*>(memory)[64 * 4096 - 1], 0);
  EXPECT_TRUE(camsdk::IsListedBuffer(memory));
  // The list must hold the buffer once, with no entry left behind for the address it had before.
  EXPECT_EQ(camsdk::ListedBufferCount(), 1u);
}

// One kind of caller event: how it is created, and whether the allocation is expected to log the
// warning.
struct EventCase {
  const char* name;
  bool manualReset;
  bool warned;
};

class GivenEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(GivenEvent, AutoResetWarnsAndManualIsLeftSet) {
  OpenLog log;
  BufferCamera cam;
  os::UniqueHandle event(os::CreateEvent(GetParam().manualReset, false, nullptr));
  const int16_t n = cam.Allocate(512, nullptr, event.get());
  ASSERT_EQ(n, 0);
  EXPECT_EQ(cam.Buf(n).hEvent, event.get());
  // The event stays the caller's, so the bit that marks an SDK event must be clear.
  EXPECT_EQ(cam.Buf(n).dwStatusDll & camsdk::kBufSdkEvent, 0u);
  EXPECT_EQ(log.Has("Warning: OLK_AllocateBuffer Passed in event is set to auto reset. This avoids further checking "
                    "in OLK_GetBufferStatus.\r\n         Please use manual reset event. Validating with "
                    "OLK_GetBufferStatus is mandatory in case more than\r\n         one buffer is used and you get "
                    "more than one buffer in signaled state after WaitForMultipleObjects call.\r\n"),
            GetParam().warned)
      << log.Text();
  // The event was created clear, so finding the manual one set shows that the allocation set it.
  // The auto-reset one must read as clear by now.
  EXPECT_EQ(os::WaitForSingleObject(event.get(), 0) == os::kWaitObject0, GetParam().manualReset);
  // One event serves one number.
  int16_t other = -1;
  // No memory is given, so the shared event is the only reason left for the refusal.
  void* memory = nullptr;
  os::Handle same = event.get();
  EXPECT_EQ(camsdk::AllocateBuffer(cam.Handle(), &other, 512, &memory, &same), err::kEventAssigned);
  EXPECT_TRUE(log.Has("---OLK_AllocateBuffer EventAssignment. Event is already assigned.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Events, GivenEvent,
                         ::testing::Values(EventCase{"AutoReset", false, true}, EventCase{"ManualReset", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddBuffer, CallerMemoryNeedsItsImageSizeAndTheRequestMustFit) {
  OpenLog log;
  BufferCamera cam;
  // Exactly one 64 x 48 image at two bytes a pixel, 6144 bytes: one more line no longer fits.
  std::vector<uint8_t> own(64 * 48 * 2);
  const int16_t n = cam.Allocate(static_cast<uint32_t>(own.size()), own.data());
  EXPECT_EQ(cam.Buf(n).dwStatusDll, camsdk::kBufAllocated | camsdk::kBufSdkEvent | camsdk::kBufCallerMemory);
  // This call carries no image size, so it is refused for caller memory, where AddBufferEx is
  // required.
  EXPECT_EQ(camsdk::AddBuffer(cam.Handle(), 0, 0, n), err::kCommonBufferSmall);
  EXPECT_TRUE(log.Has("---OLK_AddBuffer Buffer allocated externally: Please call OLK_AddBufferEx!\r\n"));
  EXPECT_TRUE(cam.Queued().empty());
  // The counter may already be above zero, so the test compares the difference and not the value.
  const uint32_t added = camsdk::AddedBufferCount();
  // 12-bit pixels take two bytes each, so the request is 64 * 48 * 2 = 6144 bytes and just fits.
  ASSERT_EQ(camsdk::AddBufferEx(cam.Handle(), 1, 1, n, 64, 48, 12), 0u) << log.Text();
  const std::vector<FakeCall> queued = cam.Queued();
  ASSERT_EQ(queued.size(), 1u);
  const FakeCall& q = queued[0];
  EXPECT_EQ(q.args[1], cam.Buf(n).hEvent);
  // Two values of 1 packed into the halves of one 32-bit word; as both are equal, this does not
  // show which half is which.
  EXPECT_EQ(q.args[5], 0x00010001u);
  EXPECT_EQ(q.args[6], reinterpret_cast<uintptr_t>(own.data()));
  EXPECT_EQ(q.args[7], 64u * 48 * 2);  // the given image size is the limit
  // The library is given the address of the status field inside the record itself, so a queued
  // buffer depends on the record staying where it is.
  EXPECT_EQ(q.args[8], reinterpret_cast<uintptr_t>(&cam.Buf(n).dwStatusDrv));
  EXPECT_EQ(camsdk::AddedBufferCount(), added + 1);
  // The two bytes are joined because one of them alone may be 0 in the pattern.
  EXPECT_NE(own[0] | own[1], 0);  // the fake's pattern
  EXPECT_TRUE(log.Has("OLK_AddBufferEx Handle: "));
  // A request larger than the buffer, and a freed number, are never queued.
  EXPECT_EQ(camsdk::AddBufferEx(cam.Handle(), 1, 1, n, 64, 49, 16), err::kCommonBufferSmall);
  ASSERT_EQ(camsdk::FreeBuffer(cam.Handle(), n), 0u);
  EXPECT_EQ(camsdk::AddBufferEx(cam.Handle(), 1, 1, n, 64, 48, 16), err::kBufferNotAvailable);
  EXPECT_EQ(cam.Queued().size(), 1u);
  EXPECT_EQ(own.size(), 64u * 48 * 2);  // caller memory is not released
}

TEST(AddBufferExtern, PassesTheCallersRequestAndCounts) {
  OpenLog log;
  BufferCamera cam;
  std::vector<uint8_t> own(1000);
  // Starts non-zero, so the 0 checked below shows that the call cleared it.
  uint32_t status = 0xFFFF;
  os::UniqueHandle event(os::CreateEvent(true, false, nullptr));
  const uint32_t added = camsdk::AddedBufferCount();
  ASSERT_EQ(camsdk::AddBufferExtern(cam.Handle(), event.get(), 2, 3, 4, 7, own.data(), 1000, &status), 0u);
  const std::vector<FakeCall> queued = cam.Queued();
  ASSERT_EQ(queued.size(), 1u);
  const FakeCall& q = queued[0];
  // The end of the range is exclusive: these are arguments 1 to 7, in the order in which the
  // caller gave them.
  EXPECT_EQ(std::vector<uint64_t>(q.args + 1, q.args + 8),
            (std::vector<uint64_t>{event.get(), 2, 3, 4, 7, reinterpret_cast<uintptr_t>(own.data()), 1000}));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(camsdk::AddedBufferCount(), added + 1);
  // Takes away only the interface-valid bit while the handle stays the same: the call must look at
  // the camera's state and refuse before anything is queued. This test allocates no buffers, so
  // the destructor has none to free through the invalid interface.
  cam.Record().apiManager.wCamState &= ~camsdk::kCamStateInterfaceValid;
  EXPECT_EQ(camsdk::AddBufferExtern(cam.Handle(), event.get(), 2, 3, 4, 7, own.data(), 1000, &status),
            err::kHandleInvalid);
  EXPECT_TRUE(log.Has("---OLK_AddBufferExtern Tried to call function, but handle is invalid.\r\n"));
  EXPECT_EQ(cam.Queued().size(), 1u);
}

// The request size over a record's cached settings.
struct SizeCase {
  const char* name;
  uint16_t txMode;
  uint16_t txParam1;
  bool softRoi;
  uint16_t softX, softY;  // the segment's soft-ROI size
  bool doubleImage;       // with no segment size: the sensor ROI doubled
  uint16_t metaSize;      // metadata on when not 0
  uint16_t dynRes;
  uint32_t imageSize;
  uint32_t expected;
};

class RequestSize : public ::testing::TestWithParam<SizeCase> {};

// Works on a bare record without an open camera: the size comes from the cached settings alone, so
// each case is just a set of fields.
TEST_P(RequestSize, FollowsSegmentModeAndMetadata) {
  const SizeCase& c = GetParam();
  auto camera = std::make_unique<camsdk::strCamera>();
  camsdk::strCamera& r = *camera;
  // The active segment counts from 1, so segment 2 is entry 1 of the array.
  r.storage.wActiveRamSegment = 2;
  camsdk::strSegment& s = r.image.segment[1];
  // A width of 0 stands for a segment without a size, which makes the calculation turn to the
  // sensor ROI.
  s.wXRes = c.doubleImage ? 0 : 640;
  s.wYRes = 480;
  s.wRoiSoftXRes = c.softX;
  s.wRoiSoftYRes = c.softY;
  // The corners are inclusive, so the width is 110 - 11 + 1 = 100. They are used when the
  // segment's own soft size is not usable, as with the 1 x 0 of SoftRoiCorners.
  r.apiManager.wSoftROIX0 = 11;
  r.apiManager.wSoftROIX1 = 110;  // 100 wide
  r.apiManager.wSoftROIY0 = 1;
  r.apiManager.wSoftROIY1 = 50;  // 50 high
  if (c.softRoi) r.apiManager.wAPIManagementFlags |= camsdk::kApiFlagSoftRoi;
  r.sensor.wRoiX0 = 1;
  r.sensor.wRoiX1 = 320;
  r.sensor.wRoiY0 = 1;
  r.sensor.wRoiY1 = 240;
  // Doubling applies to the height: 320 x 240 becomes 320 x 480, and two bytes a pixel give
  // 307200.
  r.sensor.wDoubleImage = c.doubleImage;
  // Sets the bytes per pixel in the plain mode: 16 gives two. With 0 the calculation is left out
  // and the image size is returned as given.
  r.sensor.description.wDynResDESC = c.dynRes;
  // Modes 4 and 5 divide both sides by the parameter: 640 x 480 with 2 is 320 x 240, one byte a
  // pixel. A parameter of 0 counts as 1, which leaves 640 x 480.
  r.apiManager.wTxMode = c.txMode;
  r.apiManager.wTxParam1 = c.txParam1;
  // Metadata adds whole lines, one byte to a pixel and rounded up: 300 bytes need one line of 640
  // pixels, 1281 need three, so 480 lines become 483.
  r.recording.wMetaDataMode = c.metaSize ? 1 : 0;
  r.recording.wMetaDataSize = c.metaSize;
  EXPECT_EQ(camsdk::ImageRequestSize(r, camsdk::RequestKind::Queued, 0, c.imageSize), c.expected);
}

// Larger than every computed size below, so the image size does not act as the limit;
// ImageSizeIsTheLimit passes 1000 instead to show that it can.
constexpr uint32_t kBig = 0xFFFFFFF0u;
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestSize,
    ::testing::Values(SizeCase{"Plain16Bit", 0, 0, false, 0, 0, false, 0, 16, kBig, 640u * 480 * 2},
                      SizeCase{"ImageSizeIsTheLimit", 0, 0, false, 0, 0, false, 0, 16, 1000, 1000},
                      SizeCase{"Mode1", 1, 0, false, 0, 0, false, 0, 16, kBig, 320u * 240},
                      SizeCase{"Mode2", 2, 0, false, 0, 0, false, 0, 16, kBig, 320u * 240},
                      SizeCase{"Mode3", 3, 0, false, 0, 0, false, 0, 8, kBig, 640u * 480 * 3},
                      SizeCase{"Mode4Scale2", 4, 2, false, 0, 0, false, 0, 16, kBig, 320u * 240},
                      SizeCase{"Mode5ScaleZeroIsOne", 5, 0, false, 0, 0, false, 0, 16, kBig, 640u * 480},
                      SizeCase{"SoftRoiSegmentSize", 0, 0, true, 200, 100, false, 0, 16, kBig, 200u * 100 * 2},
                      SizeCase{"SoftRoiCorners", 0, 0, true, 1, 0, false, 0, 16, kBig, 100u * 50 * 2},
                      SizeCase{"SensorRoiDoubled", 0, 0, false, 0, 0, true, 0, 16, kBig, 320u * 480 * 2},
                      SizeCase{"MetadataOneLine", 0, 0, false, 0, 0, false, 300, 16, kBig, 640u * 481 * 2},
                      SizeCase{"MetadataThreeLines", 0, 0, false, 0, 0, false, 1281, 16, kBig, 640u * 483 * 2},
                      SizeCase{"BelowTenIsTheImageSize", 0, 0, false, 0, 0, false, 0, 0, 5000, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

// Four buffers queued, of which the fake fills two.
class Waiting : public ::testing::Test {
 protected:
  // The fill limit must be set before the first buffer is queued. Buffers 0 and 1 are then done
  // and 2 and 3 stay pending, which the tests below rely on. Each request is 64 * 32 * 2 = 4096
  // bytes, half of its buffer.
  void SetUp() override {
    cam_.Control().fillsLeft = 2;
    for (int16_t i = 0; i < 4; ++i) {
      ASSERT_EQ(cam_.Allocate(8192), i);
      ASSERT_EQ(camsdk::AddBufferEx(cam_.Handle(), 0, 0, i, 64, 32, 16), 0u);
    }
  }
  // Declared before the camera, so it is destroyed after it and the log is still there while the
  // camera's buffers are freed.
  OpenLog log_;
  BufferCamera cam_;
};

TEST_F(Waiting, ListAndTimeOutAreChecked) {
  // One entry more than the 16 buffer numbers, to match the count of 17 that must be refused.
  camsdk::OLK_Buflist list[17] = {};
  EXPECT_EQ(camsdk::WaitforBuffer(cam_.Handle(), 17, list, 0), err::kWrongParameter);
  EXPECT_TRUE(log_.Has("---OLK_WaitforBuffer Check nr_of_buffer\r\n"));
  EXPECT_EQ(camsdk::WaitforBuffer(cam_.Handle(), 1, nullptr, 0), err::kMemoryInvalid);
  // 9 is a valid number without a buffer, while 16 is just past the last one: two different codes.
  list[0].sBufNr = 9;
  EXPECT_EQ(camsdk::WaitforBuffer(cam_.Handle(), 1, list, 0), err::kBufferNotAvailable);
  list[0].sBufNr = 16;
  EXPECT_EQ(camsdk::WaitforBuffer(cam_.Handle(), 1, list, 0), err::kBufferNumberRange);
  // Only the two buffers that are not filled, so a wait of 0 ms has to time out.
  list[0].sBufNr = 2;
  list[1].sBufNr = 3;
  EXPECT_EQ(camsdk::WaitforBuffer(cam_.Handle(), 2, list, 0), err::kTimeout);
  EXPECT_TRUE(log_.Has("---OLK_WaitforBuffer: WaitForMultipleObjects timeout\r\n"));
  uint32_t pending = 0;
  ASSERT_EQ(camsdk::GetPendingBuffer(cam_.Handle(), &pending), 0u);
  // Buffers 0 and 1 are done and no longer count. The cancel below removes the other two.
  EXPECT_EQ(pending, 2u);
  ASSERT_EQ(camsdk::CancelImages(cam_.Handle()), 0u);
  ASSERT_EQ(camsdk::GetPendingBuffer(cam_.Handle(), &pending), 0u);
  EXPECT_EQ(pending, 0u);
}

TEST_F(Waiting, DoneBuffersReportTheirEventAndTheResetRequest) {
  // The order matters: the first pass must leave the events set, as the second finds the same two
  // buffers done and then resets them. The other way round, the second wait would find no event
  // set.
  for (const bool reset : {false, true}) {
    camsdk::OLK_Buflist list[4] = {};
    for (int16_t i = 0; i < 4; ++i) {
      list[i].sBufNr = i;
      // The low half is filled with ones, so the zero check on 0x3FFF below shows that stale bits
      // from the caller are cleared.
      list[i].dwStatusDll = 0xFFFF | (reset ? camsdk::kBufResetEventRequest : 0);
    }
    // Returns although buffers 2 and 3 are still pending: one finished buffer is enough to end the
    // wait.
    ASSERT_EQ(camsdk::WaitforBuffer(cam_.Handle(), 4, list, 5000), 0u) << log_.Text();
    for (int16_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const bool done = i < 2;
      const uint32_t s = list[i].dwStatusDll;
      EXPECT_EQ((s & camsdk::kBufEventSet) != 0, done);
      EXPECT_EQ((s & camsdk::kBufEventWasReset) != 0, done && reset);
      EXPECT_EQ(s & 0x3FFF, 0u);
      EXPECT_NE(s & camsdk::kBufAllocated, 0u);
      EXPECT_EQ(list[i].dwStatusDrv, 0u);
      // The events themselves must agree with the reported bits. In the first pass this probe must
      // not clear them, since the second pass waits on them again.
      EXPECT_EQ(os::WaitForSingleObject(cam_.Buf(i).hEvent, 0) == os::kWaitObject0, done && !reset);
    }
  }
  EXPECT_TRUE(log_.Has("ResetEvent called for bl[1].sBufNr 1\r\n"));
  // drv starts at 1, so reading 0 afterwards shows that the call wrote it.
  uint32_t dll = 0, drv = 1;
  ASSERT_EQ(camsdk::GetBufferStatus(cam_.Handle(), 0, &dll, &drv), 0u);
  EXPECT_EQ(dll & camsdk::kBufEventSet, 0u);  // reset above
  EXPECT_EQ(drv, 0u);
}

}  // namespace
