// Image requests and the image wait thread against a first-generation
// camsim camera opened through Open_Cam_Ext, the Gen1 stand-in installed:
// delivery, the request limits, cancels, packet recovery and the
// packet-delay safety mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_channel.h"
#include "image_requests.h"
#include "image_wait.h"
#include "open_fixture.h"
#include "os/kernel.h"
#include "os/testing.h"
#include "sim/pattern.h"

namespace {

using gige1test::Gen1Open;
using gige1::Entry;
using gige2::CameraHandle;

constexpr uint32_t kEventWaitMs = 20000;
constexpr uint16_t kPacketDelayCode = 0x0E1F;
constexpr uint16_t kImageRequestCode = 0x0615;
constexpr uint16_t kReadSegmentCode = 0x0515;
constexpr uint16_t kGvcpPacketResend = 0x0040;

// One queued request: its event, status word and buffer.
struct Request {
  explicit Request(size_t size) : event(os::CreateEvent(true, false, nullptr)), buffer(size, 0) {}
  ~Request() { os::CloseHandle(event); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  bool Done(uint32_t waitMs = kEventWaitMs) const { return os::WaitForSingleObject(event, waitMs) == os::kWaitObject0; }
  os::Handle event;
  uint32_t status = 0xDEADBEEF;
  std::vector<uint8_t> buffer;
};

class Gen1Images : public Gen1Open {
 protected:
  static constexpr uint32_t kWidth = 640, kHeight = 480, kImageSize = kWidth * kHeight * 2;
  void SetUp() override {
    Gen1Open::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Open(0, &h_), 0u);
    cams_[0]->SetRecordedImages(kSegment, 10);
  }
  static constexpr int32_t kSegment = 1;
  uint32_t Queue(Request* r, int32_t first = 0, int32_t last = 0) {
    return gige1::SetImageBuffer(h_, r->event, kSegment, first, last, 0, r->buffer.data(),
                                 static_cast<uint32_t>(r->buffer.size()), &r->status);
  }
  // A whole image of the camera's pattern, stamped with its block id.
  static bool HoldsAnImage(const Request& r, uint32_t size = kImageSize) {
    uint64_t block = 0;
    std::memcpy(&block, r.buffer.data(), sizeof block);
    return block != 0 && sim::CheckPattern(block, r.buffer.data(), size) == size;
  }
  // Delivers one clean image, so that later losses are recovered.
  void OneImage() {
    Request r(kImageSize);
    ASSERT_EQ(Queue(&r), 0u);
    ASSERT_TRUE(r.Done());
    ASSERT_EQ(r.status, 0u);
  }
  // Telegrams of one code the camera carried out (a busy camera refuses
  // some, and the library sends them again).
  size_t Accepted(uint16_t code) const {
    return cams_[0]->Log().Count([code](const sim::LogEntry& e) {
      return e.kind == sim::LogKind::TelegramAnswer && e.command == (code | 0x80);
    });
  }
  // The resends the camera received, once n of them came (they may still
  // be under way when the request completes).
  std::vector<sim::LogEntry> Resends(size_t n = 0) const {
    auto resend = [](const sim::LogEntry& e) {
      return e.kind == sim::LogKind::Request && e.command == kGvcpPacketResend;
    };
    if (n) {
      EXPECT_TRUE(cams_[0]->Log().WaitFor(resend, kEventWaitMs, n));
    }
    return cams_[0]->Log().Find(resend);
  }
  // The packet delays the camera was sent, in order.
  std::vector<uint32_t> Delays() const {
    std::vector<uint32_t> out;
    for (const sim::LogEntry& e : cams_[0]->Log().Find([](const sim::LogEntry& e) {
           return e.kind == sim::LogKind::Telegram && e.command == kPacketDelayCode;
         }))
      out.push_back(e.data.size() >= 8 ? e.data[4] | e.data[5] << 8 | e.data[6] << 16 | e.data[7] << 24 : 0);
    return out;
  }
  // ImgReqBusy is free: another thread of any process can take it.
  static bool MutexFree() {
    const os::Handle m = os::OpenMutex(gige1::kImgReqBusyName);
    if (!m) return false;
    const uint32_t w = os::WaitForSingleObject(m, 5000);
    const bool free = w == os::kWaitObject0;
    if (free) os::ReleaseMutex(m);
    os::CloseHandle(m);
    return free;
  }

  CameraHandle h_ = nullptr;
};

// A live and a segment request: status 0 and the camera's image.
class Gen1Delivery : public Gen1Images, public ::testing::WithParamInterface<int32_t> {};

TEST_P(Gen1Delivery, CompletesWithTheWholeImage) {
  Request r(kImageSize + 100);
  ASSERT_EQ(Queue(&r, GetParam(), GetParam()), 0u);
  ASSERT_TRUE(r.Done());
  EXPECT_EQ(r.status, 0u);
  EXPECT_TRUE(HoldsAnImage(r));
  EXPECT_EQ(Accepted(GetParam() ? kReadSegmentCode : kImageRequestCode), 1u);
  uint32_t pending = 99;
  ASSERT_EQ(gige1::GetPendingBuffer(h_, &pending), 0u);
  EXPECT_EQ(pending, 0u);
  EXPECT_TRUE(MutexFree());
}

INSTANTIATE_TEST_SUITE_P(Requests, Gen1Delivery, ::testing::Values(0, 5),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                           return i.param ? std::string("SegmentImage5") : std::string("LiveImage");
                         });

TEST_F(Gen1Images, AnImageLargerThanTheBufferFailsAndTheNextIsServed) {
  Request small(kImageSize - 1);
  ASSERT_EQ(Queue(&small), 0u);
  ASSERT_TRUE(small.Done());
  EXPECT_EQ(small.status, gige1::kErrImageLost);
  EXPECT_EQ(std::count(small.buffer.begin(), small.buffer.end(), 0), static_cast<long>(small.buffer.size()))
      << "nothing is copied into a buffer that is too small";
  Request next(kImageSize);
  ASSERT_EQ(Queue(&next), 0u);
  ASSERT_TRUE(next.Done());
  EXPECT_EQ(next.status, 0u);
}

// A request whose first and last numbers differ fails with 0xA0322001; the
// next one is served and the mutex is free.
TEST_F(Gen1Images, ARunOfLiveImagesFailsAloneAndLaterRequestsAreServed) {
  Request run(kImageSize), next(kImageSize);
  ASSERT_EQ(Queue(&run, 0, 2), 0u);
  ASSERT_EQ(Queue(&next), 0u);
  ASSERT_TRUE(run.Done());
  EXPECT_EQ(run.status, gige2::kErrBadArgument);
  ASSERT_TRUE(next.Done());
  EXPECT_EQ(next.status, 0u);
  EXPECT_TRUE(MutexFree());
  EXPECT_EQ(log_->Count("THREAD_WaitForImage: wrong parameter start 0, end 2"), 1u);
}

// Requests queued while another process holds "ImgReqBusy" wake the wait
// thread fewer times than they are: each is still served once it is free.
TEST_F(Gen1Images, RequestsQueuedWhileTheMutexIsHeldAreAllServed) {
  const os::Handle m = os::OpenMutex(gige1::kImgReqBusyName);
  ASSERT_NE(m, 0u);
  ASSERT_EQ(os::WaitForSingleObject(m, kEventWaitMs), os::kWaitObject0);
  std::vector<std::unique_ptr<Request>> queued;
  for (int i = 0; i < 3; ++i) {
    queued.push_back(std::make_unique<Request>(kImageSize));
    EXPECT_EQ(Queue(queued.back().get()), 0u) << i;
  }
  os::ReleaseMutex(m);
  os::CloseHandle(m);
  for (size_t i = 0; i < queued.size(); ++i) {
    ASSERT_TRUE(queued[i]->Done()) << i;
    EXPECT_EQ(queued[i]->status, 0u) << i;
    EXPECT_TRUE(HoldsAnImage(*queued[i])) << i;
  }
}

// The camera refuses every image request: requests stay pending until the
// limit, and a cancel ends them all as cancelled.
TEST_F(Gen1Images, TheThirtiethPendingRequestIsRefusedAndACancelEndsThemAll) {
  cams_[0]->AddTelegramRule({.fault = sim::TelegramFault::Error, .code = kImageRequestCode, .count = 0, .value = 0x80001234});
  std::vector<std::unique_ptr<Request>> queued;
  for (int i = 0; i < 29; ++i) {
    queued.push_back(std::make_unique<Request>(16));
    ASSERT_EQ(Queue(queued.back().get()), 0u) << i;
  }
  Request extra(16);
  EXPECT_EQ(Queue(&extra), gige1::kErrTooManyRequests);
  EXPECT_EQ(Queue(&extra), gige1::kErrTooManyRequests);
  EXPECT_EQ(log_->Count("Set_Image_Buffer: Max. buffer Entries are 30"), 2u);
  uint32_t pending = 0;
  ASSERT_EQ(gige1::GetPendingBuffer(h_, &pending), 0u);
  EXPECT_EQ(pending, 29u);
  ASSERT_EQ(gige1::CancelImages(h_), 0u);
  for (const auto& r : queued) {
    EXPECT_TRUE(r->Done(0));
    EXPECT_EQ(r->status, gige2::kErrCancelled);
  }
  ASSERT_EQ(gige1::GetPendingBuffer(h_, &pending), 0u);
  EXPECT_EQ(pending, 0u);
  EXPECT_TRUE(MutexFree());
}

// Status 0 only for a whole image: a loss with packet resend off fails the
// request; a block that lacks a packet and whose trailer never comes (the
// driver names no lost packet, so no packet map) is given up and a later
// whole image delivered.
struct FailingCase {
  const char* name;
  bool resend;
  std::vector<sim::BlockRule> rules;
  uint32_t status;
};

class Gen1Failing : public Gen1Images, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(Gen1Failing, NeverReportsAnIncompleteImage) {
  OneImage();
  Entry(0).bPacketResend = GetParam().resend;
  for (const sim::BlockRule& rule : GetParam().rules) cams_[0]->AddBlockRule(rule);
  Request r(kImageSize);
  ASSERT_EQ(Queue(&r), 0u);
  ASSERT_TRUE(r.Done());
  EXPECT_EQ(r.status, GetParam().status);
  if (r.status == 0) {
    EXPECT_TRUE(HoldsAnImage(r));
  }
  if (!GetParam().resend) {
    EXPECT_TRUE(Resends().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, Gen1Failing,
    ::testing::Values(FailingCase{"ResendOff", false, {{.fault = sim::BlockFault::DropAlways, .first = 30, .last = 30}},
                                  gige1::kErrImageLost},
                      FailingCase{"NoTrailerAndAPacketGone", true,
                                  {{.fault = sim::BlockFault::NoTrailer},
                                   {.fault = sim::BlockFault::DropAlways, .first = 30, .last = 30}},
                                  0}),
    [](const ::testing::TestParamInfo<FailingCase>& i) { return std::string(i.param.name); });

// Recovery of lost packets after a first image: the ranges asked for again,
// a false alarm, a lost leader.
struct RecoveryCase {
  const char* name;
  std::function<void(sim::Camera*, drivers::Control*)> fault;
  std::vector<std::pair<uint32_t, uint32_t>> resends;  // first..last packet ids asked for
  size_t imageRequests;                                 // of the second image
};

class Gen1Recovery : public Gen1Images, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Gen1Recovery, DeliversTheImage) {
  const RecoveryCase& c = GetParam();
  drivers::Control drv(drivers::StandIn::Gen1);
  OneImage();
  const size_t before = Accepted(kImageRequestCode);
  c.fault(cams_[0], &drv);
  Request r(kImageSize);
  ASSERT_EQ(Queue(&r), 0u);
  ASSERT_TRUE(r.Done());
  EXPECT_EQ(r.status, 0u);
  EXPECT_TRUE(HoldsAnImage(r));
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  for (const sim::LogEntry& e : Resends(c.resends.size())) asked.emplace_back(e.packetId, e.lastPacketId);
  EXPECT_EQ(asked, c.resends);
  EXPECT_EQ(Accepted(kImageRequestCode) - before, c.imageRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Gen1Recovery,
    ::testing::Values(
        RecoveryCase{"Packets11And12And20",
                     [](sim::Camera* cam, drivers::Control*) {
                       cam->AddBlockRule({.fault = sim::BlockFault::Drop, .first = 11, .last = 12});
                       cam->AddBlockRule({.fault = sim::BlockFault::Drop, .first = 20, .last = 20});
                     },
                     {{11, 12}, {20, 20}},
                     1},
        RecoveryCase{"FalseAlarm",
                     [](sim::Camera*, drivers::Control* drv) {
                       drv->AddFault({.code = drivers::kFaultGen1FalseAlarm, .error = 7});
                     },
                     {{7, 7}},
                     1},
        RecoveryCase{"LostLeader",
                     [](sim::Camera*, drivers::Control* drv) { drv->AddFault({.code = drivers::kFaultGen1DropLeader}); },
                     {},
                     2}),
    [](const ::testing::TestParamInfo<RecoveryCase>& i) { return std::string(i.param.name); });

// Safety mode from an image time-out of 4000 ms: the configured delay 4000 is
// sent on the first request; three images losing 16 packets each raise it to
// 6000, 15 do not. Below 4000 ms the delay is never touched.
struct SafetyCase {
  const char* name;
  uint32_t imageTimeoutMs;
  uint32_t lostPerImage;
  std::vector<uint32_t> delays;  // the delays the thread sent
};

class Gen1Safety : public Gen1Images, public ::testing::WithParamInterface<SafetyCase> {};

TEST_P(Gen1Safety, AdaptsThePacketDelay) {
  const SafetyCase& c = GetParam();
  const gige2::TimeoutRecord t{400, c.imageTimeoutMs, 1000};
  ASSERT_EQ(gige1::SetTimeouts(h_, &t, sizeof t), 0u);
  Entry(0).transfer.packetDelay = 4000;
  Entry(0).bMaxSpeed = 1;
  const size_t before = Delays().size();
  OneImage();
  for (int i = 0; i < 3 && c.lostPerImage; ++i) {
    cams_[0]->AddBlockRule({.fault = sim::BlockFault::Drop, .first = 40, .last = 39 + c.lostPerImage});
    OneImage();
  }
  OneImage();
  const std::vector<uint32_t> all = Delays();
  EXPECT_EQ(std::vector<uint32_t>(all.begin() + static_cast<long>(before), all.end()), c.delays);
  EXPECT_EQ(Entry(0).bMaxSpeed, c.imageTimeoutMs >= 4000 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, Gen1Safety,
                         ::testing::Values(SafetyCase{"Below4000", 3000, 16, {}},
                                           SafetyCase{"Lost16Raises", 4000, 16, {4000, 6000}},
                                           SafetyCase{"Lost15Stays", 4000, 15, {4000}}),
                         [](const ::testing::TestParamInfo<SafetyCase>& i) { return std::string(i.param.name); });

// Get_Image_Queued: images 1..4 into four slices of a 1000-byte buffer.
class Gen1SmallImages : public Gen1Images {
  void Configure(sim::CameraConfig* c) const override {
    c->width = 10;
    c->height = 10;
  }
};

TEST_F(Gen1SmallImages, GetImageQueuedFillsOneSlicePerImage) {
  std::vector<uint8_t> buffer(1000, 0);
  ASSERT_EQ(gige1::GetImageQueued(h_, 0, kSegment, 1, 4, 0, buffer.data(), 1000), 0u);
  const auto reads = cams_[0]->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Telegram && e.command == kReadSegmentCode;
  });
  ASSERT_EQ(reads.size(), 4u);
  for (uint32_t k = 0; k < 4; ++k) {
    const uint8_t* slice = buffer.data() + 250 * k;
    uint64_t block = 0;
    std::memcpy(&block, slice, sizeof block);
    EXPECT_EQ(sim::CheckPattern(block, slice, 200), 200u) << k;
    EXPECT_EQ(reads[k].data[6], k + 1) << "image number of read " << k;
  }
  EXPECT_EQ(gige1::GetImageQueued(h_, 0, kSegment, 1, 4, 0, buffer.data(), 3), gige2::kErrBadArgument);
}

// Two cameras (10.10.1.10 with block ids from 1, .11 from 1000001) and a
// second process: this one streams from the camera it opened while the
// peer streams from the other.
class Gen1ImagesInTwoProcesses : public Gen1Images {
 protected:
  static constexpr uint64_t kBlockSpan = 30000;  // the block ids are 16 bits wide
  static constexpr int kImages = 8, kPeerImages = 20;
  int Cameras() const override { return 2; }
  void Configure(sim::CameraConfig* c) const override { c->firstBlockId = FirstBlock(os::NetToHost32(c->ip) & 0xFF); }
  static uint64_t FirstBlock(uint32_t octet) { return (octet - 10) * kBlockSpan + 1; }
  // Each process's images are its own camera's, whole; this one's requests
  // all complete and leave none pending.
  void StreamInBothProcesses() {
    const uint32_t mine = Entry(0).dwIP & 0xFF;  // the cameras answer the broadcast in either order
    ASSERT_TRUE(mine == 10 || mine == 11) << mine;
    const uint32_t other = 21 - mine;
    const os::Handle peer = gige1test::StartPeer({"images", std::to_string(kPeerImages), std::to_string(kImageSize),
                                                  std::to_string(FirstBlock(other)),
                                                  std::to_string(FirstBlock(other) + kBlockSpan)});
    ASSERT_NE(peer, 0u);
    // Ours are queued once the peer streams, so that both transfer at once.
    EXPECT_TRUE(os::WaitUntil([&] { return !cams_[other - 10]->TransferWindows().empty(); }, 60000));
    std::vector<std::unique_ptr<Request>>& requests = requests_;
    for (int i = 0; i < kImages; ++i) {
      requests.push_back(std::make_unique<Request>(kImageSize));
      EXPECT_EQ(Queue(requests.back().get()), 0u) << i;
    }
    for (size_t i = 0; i < requests.size(); ++i) {
      const Request& r = *requests[i];
      ASSERT_TRUE(r.Done()) << i;
      EXPECT_EQ(r.status, 0u) << i;
      uint64_t block = 0;
      std::memcpy(&block, r.buffer.data(), sizeof block);
      EXPECT_TRUE(HoldsAnImage(r)) << i;
      EXPECT_GE(block, FirstBlock(mine)) << i;
      EXPECT_LT(block, FirstBlock(mine) + kBlockSpan) << i;
    }
    EXPECT_EQ(gige1test::PeerResult(peer), other) << "3: the peer got a failed or foreign image";
    uint32_t pending = 0xFFFFFFFFu;
    EXPECT_EQ(gige1::GetPendingBuffer(h_, &pending), 0u);
    EXPECT_EQ(pending, 0u);
  }
  std::vector<std::unique_ptr<Request>> requests_;  // outlive the close of TearDown
};

TEST_F(Gen1ImagesInTwoProcesses, EachProcessGetsOnlyItsCamerasImages) { StreamInBothProcesses(); }

// "ImgReqBusy" serialises the requests of both processes: on the cameras'
// common clock, no transfer begins before the last packets of the one
// before it went out.
TEST_F(Gen1ImagesInTwoProcesses, TransfersOfTheTwoCamerasNeverOverlap) {
  StreamInBothProcesses();
  if (HasFatalFailure()) return;
  std::vector<sim::TransferWindow> all;
  for (int i = 0; i < 2; ++i) {
    const std::vector<sim::TransferWindow> w = cams_[i]->TransferWindows();
    EXPECT_GE(w.size(), static_cast<size_t>(std::min(kImages, kPeerImages))) << i;
    all.insert(all.end(), w.begin(), w.end());
  }
  EXPECT_EQ(sim::TransfersOverlap(all), "");
}

}  // namespace
