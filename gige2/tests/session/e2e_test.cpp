// The image path end to end: the camera's images through OLKTesselLib's
// acquisition and the stream channel into the caller's buffers.
#include <cstring>
#include <future>

#include "session_fixture.h"
#include "sim/pattern.h"

namespace gige2test {
namespace {

using namespace gige2;

constexpr uint32_t kWidth = 64, kHeight = 40, kImageBytes = kWidth * kHeight * 2;

class EndToEndTest : public SessionTest {
 protected:
  void Open(sim::CameraKind kind, float frameRate = 20, uint32_t width = kWidth, uint32_t height = kHeight) {
    sim::CameraConfig cfg = Config(kind);
    cfg.frameRate = frameRate;
    cfg.width = width;
    cfg.height = height;
    Start(cfg, std::string(kLogging) + Section(1024));
    h = SessionTest::Open();
    ASSERT_NE(h, nullptr);
    // The application's image size, as the SDK hands it over.
    ImageParameters p{width, height, {0, 0}};
    ASSERT_EQ(Set_Image_Parameters(h, &p, sizeof p), 0u);
  }
  void TearDown() override {
    if (h) {
      EXPECT_EQ(Close_Cam(&h), 0u);
    }
    SessionTest::TearDown();
  }
  CameraHandle h = nullptr;
};

TEST_F(EndToEndTest, QueuedBuffersReceiveTheCamerasImagesInOrder) {
  Open(sim::CameraKind::Gen2Usb2);
  constexpr int kCount = 5;
  std::vector<std::vector<uint8_t>> buffers(kCount, std::vector<uint8_t>(kImageBytes, 0));
  uint32_t status[kCount];
  os::UniqueHandle events[kCount];
  for (int i = 0; i < kCount; ++i) {
    status[i] = 0xDEADBEEF;
    events[i].reset(os::CreateEvent(true, false, nullptr));
    ASSERT_EQ(Set_Image_Buffer(h, events[i].get(), 1, 0, 0, 0, buffers[i].data(), kImageBytes, &status[i]), 0u);
  }
  uint64_t previous = 0;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(os::WaitForSingleObject(events[i].get(), 10000), os::kWaitObject0) << i;
    EXPECT_EQ(status[i], 0u) << i;
    uint64_t blockId = 0;
    std::memcpy(&blockId, buffers[i].data(), 8);
    EXPECT_GT(blockId, previous) << i;
    previous = blockId;
    EXPECT_EQ(sim::CheckPattern(blockId, buffers[i].data(), kImageBytes), kImageBytes) << i;
    events[i].reset();
  }
  std::vector<uint8_t> more(kImageBytes);
  EXPECT_EQ(Get_Image_Queued(h, 3000, 1, 0, 0, 0, more.data(), kImageBytes), 0u);
  uint64_t blockId = 0;
  std::memcpy(&blockId, more.data(), 8);
  EXPECT_EQ(sim::CheckPattern(blockId, more.data(), kImageBytes), kImageBytes);
}

// The first image after the start comes later than one fetch waits: the
// request waits on for it (its own time-out is far off) instead of taking the
// fetch's time-out for a newer, incomplete frame and retrying.
TEST_F(EndToEndTest, AFirstImageThatComesLateEndsTheRequestWithoutARetry) {
  Open(sim::CameraKind::Gen2Usb3);
  sim::BlockRule gone;  // every frame until the first fetch has timed out
  gone.fault = sim::BlockFault::DropAlways;
  gone.count = 0;
  gone.first = 0;
  gone.last = sim::kAfterTrailer;
  cam->AddBlockRule(gone);
  std::vector<uint8_t> image(kImageBytes);
  auto read = std::async(std::launch::async,
                         [&] { return Get_Image_Queued(h, 60000, 1, 0, 0, 0, image.data(), kImageBytes); });
  EXPECT_TRUE(os::WaitUntil([] { return Logged("Get_Image_Queued_Bulk 0: GetImage timeout"); }, 30000));
  cam->ClearFaults();
  ASSERT_EQ(read.get(), 0u);
  uint64_t blockId = 0;
  std::memcpy(&blockId, image.data(), 8);
  EXPECT_EQ(sim::CheckPattern(blockId, image.data(), kImageBytes), kImageBytes);
  EXPECT_FALSE(Logged("Image_Thread: Image Transfer failed"));
}

// The camera streams as fast as it can while every image is asked for, so
// that a request often finds the camera still sending the last requested
// image (a pending answer): the image that then comes ends the transfer,
// no retry follows. (Packets a busy machine drops may still cost retries of
// their own.)
TEST_F(EndToEndTest, AFaultFreeRunRetriesNoTransfer) {
  constexpr uint32_t kSide = 256, kBytes = kSide * kSide * 2;
  Open(sim::CameraKind::Gen2Usb3, 0, kSide, kSide);
  constexpr int kCount = 30, kQueued = 4;
  std::vector<std::vector<uint8_t>> buffers(kQueued, std::vector<uint8_t>(kBytes));
  std::vector<os::UniqueHandle> events;
  uint32_t status[kQueued];
  for (int i = 0; i < kQueued; ++i) events.emplace_back(os::CreateEvent(false, false, nullptr));
  auto queue = [&](int i) {
    status[i % kQueued] = 0xDEADBEEF;
    return Set_Image_Buffer(h, events[i % kQueued].get(), 1, 0, 0, 0, buffers[i % kQueued].data(), kBytes,
                            &status[i % kQueued]);
  };
  for (int i = 0; i < kQueued; ++i) ASSERT_EQ(queue(i), 0u);
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(os::WaitForSingleObject(events[i % kQueued].get(), 10000), os::kWaitObject0) << i;
    EXPECT_EQ(status[i % kQueued], 0u) << i;
    if (i + kQueued < kCount) {
      ASSERT_EQ(queue(i), 0u);
    }
  }
  EXPECT_EQ(TimesLogged("Image Transfer failed 0x8000102a - Retry"), 0u);
}

}  // namespace
}  // namespace gige2test
