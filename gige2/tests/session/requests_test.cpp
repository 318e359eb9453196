// Image requests through the exports: queuing, the image thread's
// transfers, retries, cancel and the blocking read, with the camera's real
// transfers and a stand-in fetch.
#include <algorithm>

#include "fake_acquisition.h"
#include "session_fixture.h"

namespace gige2test {
namespace {

using namespace gige2;

constexpr uint32_t kImageBytes = 64 * 40 * 2;

class ImageTest : public SessionTest {
 protected:
  void SetUp() override {
    UseFakeAcquisition();
    Start(Config(sim::CameraKind::Gen2Usb3), std::string(kLogging) + Section(1024));
    ResetFakeAcquisition(TransfersOf(cam.get()));
    h = Open();
    ASSERT_NE(h, nullptr);
    // A telegram may take long on a busy machine (under Wine most): the
    // command channel waits for its answer as long as it must.
    const TimeoutRecord t{5000, 0, 0};
    ASSERT_EQ(Set_Timeouts(h, &t, 4), 0u);
    cam->Log().Clear();
  }
  void TearDown() override {
    if (h) {
      EXPECT_EQ(Close_Cam(&h), 0u);
    }
    events_.clear();
    SessionTest::TearDown();
  }

  struct Request {
    os::Handle event = os::kNoHandle;
    uint32_t status = 0xDEADBEEF;
    std::vector<uint16_t> buffer = std::vector<uint16_t>(kImageBytes / 2, 0);
  };
  uint32_t Queue(Request& r, int32_t first = 0, int32_t last = 0) {
    if (!r.event) {
      events_.emplace_back(os::CreateEvent(true, false, nullptr));
      r.event = events_.back().get();
    }
    return Set_Image_Buffer(h, r.event, 1, first, last, 0, r.buffer.data(), kImageBytes, &r.status);
  }
  // One request queued and ended.
  void Transfer(Request& r) {
    ASSERT_EQ(Queue(r), 0u);
    ASSERT_TRUE(Done(r));
  }
  static bool Done(const Request& r, uint32_t timeoutMs = 30000) {
    return os::WaitForSingleObject(r.event, timeoutMs) == os::kWaitObject0;
  }
  size_t ImageRequestsSent() const {
    const std::vector<uint16_t> codes = Codes();
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), uint16_t{0x0615}));
  }
  uint32_t Pending() {
    uint32_t n = 0xFFFF;
    EXPECT_EQ(Get_Pending_Buffer(h, &n), 0u);
    return n;
  }

  CameraHandle h = nullptr;

 private:
  std::vector<os::UniqueHandle> events_;
};

TEST_F(ImageTest, QueuedBuffersAreFilledInOrderWithStatusZero) {
  std::vector<Request> r(5);
  for (Request& x : r) ASSERT_EQ(Queue(x), 0u);
  for (size_t i = 0; i < r.size(); ++i) {
    ASSERT_TRUE(Done(r[i])) << i;
    EXPECT_EQ(r[i].status, 0u) << i;
    EXPECT_EQ(r[i].buffer[0], PatternWord(static_cast<int>(i))) << i;
    EXPECT_EQ(r[i].buffer.back(), PatternWord(static_cast<int>(i), kImageBytes / 2 - 1)) << i;
  }
  EXPECT_EQ(ImageRequestsSent(), 5u);
  EXPECT_EQ(Pending(), 0u);
  EXPECT_EQ(Acq().preparedSize, kImageBytes);
  EXPECT_EQ(Acq().restarts, 0);
}

TEST_F(ImageTest, QueueLimitsAndArgumentChecks) {
  Acq().gateClosed = true;  // the first request stays in transfer
  // and does not time out while the test runs: its wait is the camera's
  // image time (an exposure of 600 s) and a second.
  ASSERT_EQ(cam->WriteRegister(sim::reg::kExposureTime, 600000000), 0);
  std::vector<Request> r(31);
  // A live image may name any last image; a segment read must name one image.
  EXPECT_EQ(Queue(r[0], 0, 6), 0u);
  EXPECT_EQ(Queue(r[30], 5, 6), kErrBadArgument);
  EXPECT_EQ(r[30].status, 0xDEADBEEFu);  // refused before the status is written
  for (int i = 1; i < 29; ++i) ASSERT_EQ(Queue(r[i]), 0u) << i;
  EXPECT_EQ(Pending(), 29u);
  EXPECT_EQ(Queue(r[29]), kErrBadArgument);
  EXPECT_EQ(r[29].status, 0u);
  EXPECT_TRUE(Logged("Set_Image_Buffer: Max. DWPendingBuffers is 30."));
  uint32_t nullStatus = Set_Image_Buffer(h, r[29].event, 1, 0, 0, 0, r[29].buffer.data(), kImageBytes, nullptr);
  EXPECT_EQ(nullStatus, kErrBadArgument);
  ImageTransferMode m{};
  EXPECT_EQ(Set_Image_Transfer_Mode(h, &m, sizeof m), kErrTransferModePending);

  // The cancel ends every request, the one in transfer too, before it returns.
  EXPECT_EQ(Cancel_Images(h), 0u);
  for (int i = 0; i < 29; ++i) {
    EXPECT_EQ(os::WaitForSingleObject(r[i].event, 0), os::kWaitObject0) << i;
    EXPECT_EQ(r[i].status, kErrCancelled) << i;
  }
  EXPECT_EQ(Pending(), 0u);

  // Requests still queued at the close end cancelled as well.
  std::vector<Request> more(3);
  for (Request& x : more) ASSERT_EQ(Queue(x), 0u);
  EXPECT_EQ(Close_Cam(&h), 0u);
  for (Request& x : more) {
    EXPECT_TRUE(Done(x, 0));
    EXPECT_EQ(x.status, kErrCancelled);
  }
}

TEST_F(ImageTest, AFailedTransferIsRetriedAfterARestart) {
  Acq().results.push_back(kErrWrongSize);
  Request r;
  ASSERT_EQ(Queue(r), 0u);
  ASSERT_TRUE(Done(r));
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(Acq().restarts, 1);
  EXPECT_EQ(ImageRequestsSent(), 2u);
  EXPECT_TRUE(Logged("Image_Thread: Image Transfer failed 0x80322007 - Retry 1"));
  const std::vector<uint16_t> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), uint16_t{0x0715}), codes.end());  // cancelled on the camera
}

TEST_F(ImageTest, AnImageThatArrivesAfterAPendingAnswerIsNotRetried) {
  // The camera is still busy with a transfer when the request comes; the
  // image that then arrives whole ends the request.
  ResetFakeAcquisition([camera = TransfersOf(cam.get())] {
    auto n = camera();
    ++n.first;  // the transfer the camera is busy with, over at once
    ++n.second;
    return n;
  });
  sim::TelegramRule rule;
  rule.code = 0x0615;
  rule.value = 0x8000102A;
  cam->AddTelegramRule(rule);
  Request r;
  Transfer(r);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(Acq().restarts, 0);
  EXPECT_EQ(ImageRequestsSent(), 1u);
  EXPECT_FALSE(Logged("Retry 1"));

  // When no image comes, the pending answer is the transfer's failure.
  cam->AddTelegramRule(rule);
  Acq().results.push_back(kErrWrongSize);
  Request again;
  Transfer(again);
  EXPECT_EQ(again.status, 0u);
  EXPECT_EQ(Acq().restarts, 1);
  EXPECT_TRUE(Logged("Image_Thread: Image Transfer failed 0x8000102a - Retry 1"));
}

TEST_F(ImageTest, TheNoRetryClassesEndTheRequestAtOnce) {
  // Codes of the fetch; the device part of a code does not matter.
  for (uint32_t code : {0x80322006u, 0x8032101Fu, 0x80001020u, 0x80002010u, kErrBadArgument}) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    Acq().restarts = 0;
    Acq().results.push_back(code);
    Request r;
    ASSERT_EQ(Queue(r), 0u);
    ASSERT_TRUE(Done(r));
    EXPECT_EQ(r.status, code);
    EXPECT_EQ(Acq().restarts, 0);
  }
  // A camera that cannot read the image answers the request with an error.
  sim::TelegramRule rule;
  rule.code = 0x0615;
  rule.value = 0x8000101F;
  cam->AddTelegramRule(rule);
  cam->Log().Clear();
  Request r;
  ASSERT_EQ(Queue(r), 0u);
  ASSERT_TRUE(Done(r));
  EXPECT_EQ(r.status, 0x8000101Fu);
  EXPECT_EQ(ImageRequestsSent(), 1u);
  EXPECT_EQ(Acq().restarts, 0);
}

TEST_F(ImageTest, GetImageQueuedReadsImagesOneAfterAnother) {
  cam->SetRecordedImages(1, 10);
  std::vector<uint16_t> buffer(3 * kImageBytes / 2);
  // Images 2..4 of the segment, each into its third of the buffer.
  ASSERT_EQ(Get_Image_Queued(h, 2000, 1, 2, 4, 0, buffer.data(), 3 * kImageBytes), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(buffer[i * kImageBytes / 2], PatternWord(i)) << i;
  const std::vector<uint16_t> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), uint16_t{0x0515}), 3);

  // Timeout 0 means the image timeout.
  ASSERT_EQ(Get_Image_Queued(h, 0, 1, 5, 5, 0, buffer.data(), kImageBytes), 0u);
  EXPECT_TRUE(Logged("Get_Image_Queued: Start 5, End 5, Timeout 4000"));

  EXPECT_EQ(Get_Image_Queued(h, 1000, 1, 3, 2, 0, buffer.data(), kImageBytes), kErrBadArgument);
  EXPECT_EQ(Get_Image_Queued(h, 1000, 1, 2, 4, 0, buffer.data(), 2), kErrBadArgument);

  // An image that does not come: cancelled, and nothing of it is left running.
  Acq().gateClosed = true;
  const uint64_t t0 = os::GetTickCount64();
  EXPECT_EQ(Get_Image_Queued(h, 300, 1, 6, 6, 0, buffer.data(), kImageBytes), kErrQueuedTimeout);
  EXPECT_GE(os::GetTickCount64() - t0, 290u);
  EXPECT_EQ(Pending(), 0u);
  EXPECT_TRUE(Logged("Get_Image_Queued: Timeout in read image queued; Image(s) canceled."));
}

}  // namespace
}  // namespace gige2test
