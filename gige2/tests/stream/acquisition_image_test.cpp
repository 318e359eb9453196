// Images through OLKTesselLib from the simulated camera: on the library's
// socket and through the filter driver's stand-in, byte for byte as the
// camera sent them; a block id the camera repeats; the stream after a cancel
// and after a restart.
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition_fixture.h"
#include "drivers/standin.h"
#include "os/net.h"
#include "os/testing.h"
#include "sim/bootstrap.h"
#include "sim/pattern.h"

namespace gige2test {
namespace {

using gige2::CGEV_STREAM_CH;

// One image fetched: its block id, and whether it is the camera's image of
// that block byte for byte.
struct Fetched {
  uint32_t result;
  int64_t blockId;
  bool camerasImage;
};

Fetched Fetch(CGEV_STREAM_CH& ch, uint32_t size) {
  std::vector<uint8_t> buffer(size, 0xEE);
  Fetched f{};
  // A busy machine may deliver an image later than the library waits for
  // one: a time-out is asked again, for a bounded time.
  const uint64_t end = os::GetTickCount64() + 20000;
  do f.result = ch.GetImage(buffer.data(), &f.blockId);
  while (f.result == gige2::kErrTimeout && os::GetTickCount64() < end);
  f.camerasImage = sim::CheckPattern(static_cast<uint64_t>(f.blockId), buffer.data(), size) == size;
  return f;
}

class AcquisitionImageTest : public AcquisitionTest {
 protected:
  // REQUEST_IMAGE to the camera's telegram port, as the image path sends
  // it; true when the camera answered it as done.
  bool RequestImage() {
    // The camera refuses a request while the last one's transfer is still
    // ending on its side, after the image has arrived here.
    if (!os::WaitUntil([&] { return !cam->Telegrams().imagePending; }, 20000)) return false;
    const os::UniqueSocket owner(os::UdpSocket());
    const os::Socket s = owner.get();
    if (!owner) return false;
    const uint8_t telegram[5] = {0x15, 0x06, 0x05, 0x00, static_cast<uint8_t>(0x15 + 0x06 + 0x05)};
    uint8_t answer[64] = {};
    bool done = os::Bind(s, os::AddressFromString(kIp), 0) &&
                os::SendTo(s, telegram, sizeof telegram, cam->CurrentIp(), 1111) == sizeof telegram &&
                os::SelectRead(s, 20000000) > 0 && os::ReceiveFrom(s, answer, sizeof answer, nullptr, nullptr) >= 5;
    return done && answer[0] == 0x95 && answer[1] == 0x06;
  }
};

TEST_F(AcquisitionImageTest, Usb3ImagesArriveAsSentAlsoAfterACancelAndARestart) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  int64_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    const Fetched f = Fetch(*ch, kSize);
    ASSERT_EQ(f.result, 0u) << i;
    EXPECT_TRUE(f.camerasImage) << f.blockId;
    EXPECT_GT(f.blockId, previous);
    previous = f.blockId;
  }
  // After a cancel the stream starts afresh; the next image is taken
  // whatever its block id.
  mark = 1;
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  EXPECT_TRUE(Logged("PrepareAcquisition: Cancel Image before - Acquisition restarted!"));
  Fetched f = Fetch(*ch, kSize);
  EXPECT_EQ(f.result, 0u);
  EXPECT_TRUE(f.camerasImage);
  // And after a restart.
  ASSERT_EQ(ch->RestartAcquisition(1000), 0u);
  f = Fetch(*ch, kSize);
  EXPECT_EQ(f.result, 0u);
  EXPECT_TRUE(f.camerasImage);
  EXPECT_TRUE(cam->Transmitting());
}

TEST_F(AcquisitionImageTest, Usb2ImagesComeByRequestAndARepeatedBlockIdFails) {
  sim::CameraConfig cfg = Config(sim::CameraKind::Gen2Usb2);
  cfg.versionMajor = 1;  // 16-bit block ids: 36 header bytes, as the Gen1 start counts them
  auto ch = ReadyStream(cfg);
  ASSERT_TRUE(ch);
  // The camera's stream as the session's telegrams program it: 1460 image
  // bytes per packet.
  cam->WriteRegister(sim::reg::kScps0, sim::reg::kScpsDoNotFragment | (1460 + 36));
  ch->SetImageSize(kWidth, kHeight);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);

  ASSERT_TRUE(RequestImage());
  const Fetched first = Fetch(*ch, kSize);
  ASSERT_EQ(first.result, 0u);
  EXPECT_TRUE(first.camerasImage);
  ASSERT_TRUE(RequestImage());
  const Fetched second = Fetch(*ch, kSize);
  ASSERT_EQ(second.result, 0u);
  EXPECT_EQ(second.blockId, first.blockId + 1);
  EXPECT_TRUE(second.camerasImage);

  sim::TelegramRule repeat;
  repeat.fault = sim::TelegramFault::RepeatBlockId;
  repeat.code = 0x0615;
  cam->AddTelegramRule(repeat);
  ASSERT_TRUE(RequestImage());
  const Fetched same = Fetch(*ch, kSize);
  EXPECT_EQ(same.result, 0x80322007u);
  EXPECT_EQ(same.blockId, second.blockId);
  char line[80];
  std::snprintf(line, sizeof line, "GetImage: Same image error: should %lld, is %lld",
                static_cast<long long>(second.blockId + 1), static_cast<long long>(second.blockId));
  EXPECT_TRUE(Logged(line));
  EXPECT_EQ(ch->LastBlockId(), second.blockId);

  // The camera's next block follows.
  ASSERT_TRUE(RequestImage());
  const Fetched next = Fetch(*ch, kSize);
  EXPECT_EQ(next.result, 0u);
  EXPECT_TRUE(next.camerasImage);
}

// The filter driver's stand-in receives the stream on the camera's adapter.
class DriverImageTest : public AcquisitionImageTest {
 protected:
  void SetUp() override { ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen2)); }
};

TEST_F(DriverImageTest, ImagesArriveThroughTheDriverAsSent) {
  auto ch = ReadyStream(Config(sim::CameraKind::Gen2Usb3), true);
  ASSERT_TRUE(ch);
  ASSERT_TRUE(ch->UseFilterDriver());
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  EXPECT_EQ(ch->DriverBufferSize(), ch->MaxImageSize());
  drivers::Control drv(drivers::StandIn::Gen2);
  for (int i = 0; i < 2; ++i) {
    const Fetched f = Fetch(*ch, kSize);
    ASSERT_EQ(f.result, 0u) << i;
    EXPECT_TRUE(f.camerasImage) << f.blockId;
  }
  EXPECT_GE(drv.Find(0x120832).size(), 2u);  // one read-image request per image
  mark = 1;
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  const Fetched f = Fetch(*ch, kSize);
  EXPECT_EQ(f.result, 0u);
  EXPECT_TRUE(f.camerasImage);
}

}  // namespace
}  // namespace gige2test
