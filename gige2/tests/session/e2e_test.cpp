// The image path end to end: the camera's images through OLKTesselLib's
// acquisition and the stream channel into the caller's buffers.
#include <cstring>

#include "session_fixture.h"
#include "sim/pattern.h"

namespace gige2test {
namespace {

using namespace gige2;

constexpr uint32_t kWidth = 64, kHeight = 40, kImageBytes = kWidth * kHeight * 2;

class EndToEndTest : public SessionTest {
 protected:
  void Open(sim::CameraKind kind) {
    sim::CameraConfig cfg = Config(kind);
    cfg.frameRate = 20;
    Start(cfg, std::string(kLogging) + Section(1024));
    h = SessionTest::Open();
    ASSERT_NE(h, nullptr);
    // The application's image size, as the SDK hands it over.
    ImageParameters p{kWidth, kHeight, {0, 0}};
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

}  // namespace
}  // namespace gige2test
