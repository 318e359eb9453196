// The image ring between a receiver and readers, and the generic delivery
// out of it: circle order and overwrites, waits and time-outs, padding,
// caller buffers, slots the caller holds, the frame-rate window.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "image/filter_driver.h"
#include "image/image_delivery.h"
#include "image/ring_buffer.h"
#include "os/testing.h"
#include "os/time.h"
#include "support/image_support.h"

namespace {

using imagetest::Record;
using imagetest::WriteImage;

constexpr uint32_t kPayload = 5120;
constexpr uint32_t kPacket = 1464;

struct Ring : ::testing::Test {
  Record rec{kPayload};
  void SetUp() override { ASSERT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket), 0); }
  // The next image through the generic delivery into the image memory.
  uint64_t Next(uint32_t* status = nullptr) {
    gev::ImageInfo info{};
    uint32_t size = 0;
    const uint32_t st = gev::DeliverImage(*rec, 0, &size, &info, nullptr);
    if (status) *status = st;
    if (st == gev::GEV_ERR_TIMEOUT) return 0;
    EXPECT_EQ(size, kPayload);
    EXPECT_EQ(sim::CheckPattern(info.blockId, rec.Memory(), kPayload), kPayload) << info.blockId;
    return info.blockId;
  }
};

TEST_F(Ring, ReadInWriteOrderAndAFullRingOverwritesTheOldest) {
  for (uint64_t b = 1; b <= 3; ++b) ASSERT_TRUE(WriteImage(*rec, b));
  EXPECT_EQ(Next(), 1u);
  EXPECT_EQ(Next(), 2u);
  EXPECT_EQ(Next(), 3u);
  // Four slots and no reader: the fifth image takes the oldest image's slot,
  // so the newest comes first, then the three older ones.
  for (uint64_t b = 11; b <= 15; ++b) ASSERT_TRUE(WriteImage(*rec, b));
  EXPECT_EQ(Next(), 15u);
  EXPECT_EQ(Next(), 12u);
  EXPECT_EQ(Next(), 13u);
  EXPECT_EQ(Next(), 14u);
}

TEST_F(Ring, AReaderWaitsForTheWriterAndTimesOutOnAnEmptyRing) {
  std::thread writer([&] {
    os::Sleep(100);
    WriteImage(*rec, 7);
  });
  const uint64_t t0 = os::GetTickCount64();
  EXPECT_EQ(Next(), 7u);
  EXPECT_GE(os::GetTickCount64() - t0, 90u);
  writer.join();

  // Nothing comes: 0xC008 after the image wait, outputs untouched.
  gev::ImageInfo info{};
  info.blockId = 0x5555;
  uint32_t size = 77;
  const uint64_t t1 = os::GetTickCount64();
  EXPECT_EQ(gev::DeliverImage(*rec, 0, &size, &info, nullptr), gev::GEV_ERR_TIMEOUT);
  const uint64_t waited = os::GetTickCount64() - t1;
  EXPECT_GE(waited, 280u);
  EXPECT_LT(waited, 30000u);  // ends at its time-out (bound far above it: the machine may be busy)
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(info.blockId, 0x5555u);
  // The ring-buffer export form waits the same way.
  uint8_t index = 9;
  EXPECT_EQ(gev::TakeRingImage(*rec, &info, &index), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(index, 9);
}

TEST_F(Ring, ImageStatusAndInformationCome) {
  ASSERT_TRUE(WriteImage(*rec, 4, gev::GEV_ERR_INCOMPLETE));
  uint32_t status = 0;
  EXPECT_EQ(Next(&status), 4u);  // delivered all the same
  EXPECT_EQ(status, gev::GEV_ERR_INCOMPLETE);
  gev::ImageInfo last{};
  EXPECT_EQ(gev::LastImageHeader(*rec, &last), 0u);
  EXPECT_EQ(last.blockId, 4u);
  EXPECT_EQ(last.pixelFormat, 0x01100007u);

  // Into a caller buffer, and into the image memory at an offset.
  ASSERT_TRUE(WriteImage(*rec, 5));
  std::vector<uint8_t> mine(kPayload);
  EXPECT_EQ(gev::DeliverImage(*rec, 0, nullptr, nullptr, mine.data()), 0u);
  EXPECT_EQ(sim::CheckPattern(5, mine.data(), kPayload), kPayload);
  ASSERT_TRUE(WriteImage(*rec, 6));
  uint32_t size = 0;
  EXPECT_EQ(gev::DeliverImage(*rec, 1000, &size, nullptr, nullptr), 0u);
  EXPECT_EQ(size, kPayload);
  EXPECT_EQ(sim::CheckPattern(6, rec.Memory() + 1000, kPayload), kPayload);
  // An offset the image memory cannot hold is refused; the image stays.
  ASSERT_TRUE(WriteImage(*rec, 7));
  EXPECT_EQ(gev::DeliverImage(*rec, 65537, &size, nullptr, nullptr), gev::GEV_ERR_MEMORY);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Next(), 7u);
}

// Without a filter driver a lost frame fails the statistics as a driver's
// failed resend does: until a reader takes a whole image, however it reads.
TEST_F(Ring, ALostFrameFailsTheStatisticsUntilAWholeImageIsTaken) {
  auto statistics = [&](uint32_t* errors = nullptr) {
    return gev::ReadDriverStatistics(*rec, nullptr, errors, nullptr, nullptr);
  };
  ASSERT_TRUE(WriteImage(*rec, 1, gev::GEV_ERR_INCOMPLETE));
  ASSERT_TRUE(WriteImage(*rec, 3));
  rec->imageErrorCount = 1;  // block 2 never came
  uint32_t errors = 0;
  EXPECT_EQ(statistics(&errors), gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(errors, 1u);
  uint32_t status = 0;
  EXPECT_EQ(Next(&status), 1u);
  EXPECT_EQ(status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(statistics(), gev::GEV_ERR_INCOMPLETE);  // an incomplete image ends nothing
  EXPECT_EQ(Next(), 3u);
  EXPECT_EQ(statistics(&errors), 0u);
  EXPECT_EQ(errors, 1u);  // the count stays

  // A frame lost later fails it again, until a whole image is taken to hold.
  rec->imageErrorCount = 2;
  EXPECT_EQ(statistics(), gev::GEV_ERR_INCOMPLETE);
  ASSERT_TRUE(WriteImage(*rec, 5));
  gev::ImageInfo info{};
  uint8_t index = 0xFF;
  EXPECT_EQ(gev::TakeRingImage(*rec, &info, &index), 0u);
  EXPECT_EQ(info.blockId, 5u);
  EXPECT_EQ(statistics(), 0u);
}

// Two readers never get one slot, and no image is lost or read twice.
TEST_F(Ring, ReadersShareTheImagesOncePerImage) {
  rec->bufferCount = 8;
  ASSERT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket), 0);
  std::mutex lock;
  std::multiset<uint64_t> seen;
  std::atomic<bool> done{false};
  auto reader = [&] {
    std::vector<uint8_t> buffer(kPayload);
    while (!done) {
      gev::RingSlot* s = gev::GetBufferForRead(*rec, 50);
      if (!s) continue;
      const uint64_t b = s->info.blockId;
      const bool intact = sim::CheckPattern(b, s->image, kPayload) == kPayload;
      gev::ReleaseReadBuffer(*rec, s, 50);
      std::lock_guard<std::mutex> g(lock);
      seen.insert(intact ? b : 0);
    }
  };
  std::thread r1(reader), r2(reader);
  for (uint64_t b = 1; b <= 200; ++b) {
    while (!WriteImage(*rec, b, 0, 1000)) {
    }
    if (b % 8 == 0) os::Sleep(2);  // let the readers keep up
  }
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (seen.size() >= 200) break;
    }
    os::Sleep(10);
  }
  done = true;
  r1.join();
  r2.join();
  EXPECT_EQ(seen.count(0), 0u);  // no image was read while rewritten
  for (uint64_t b : seen) EXPECT_EQ(seen.count(b), 1u) << b;
}

TEST_F(Ring, HeldSlotsStayTheCallersUntilQueuedOnce) {
  for (uint64_t b = 1; b <= 2; ++b) ASSERT_TRUE(WriteImage(*rec, b));
  gev::ImageInfo info{};
  uint8_t first = 0xFF, second = 0xFF;
  EXPECT_EQ(gev::TakeRingImage(*rec, &info, &first), 0u);
  EXPECT_EQ(info.blockId, 1u);
  EXPECT_EQ(gev::TakeRingImage(*rec, &info, &second), 0u);
  EXPECT_EQ(info.blockId, 2u);
  EXPECT_NE(first, second);
  // Two slots left: the writer fills them, then finds only held slots.
  ASSERT_TRUE(WriteImage(*rec, 3));
  ASSERT_TRUE(WriteImage(*rec, 4));
  EXPECT_FALSE(WriteImage(*rec, 5));
  gev::RingSlot* slots = static_cast<gev::RingSlot*>(rec->ringSlots);
  EXPECT_EQ(sim::CheckPattern(1, slots[first].image, kPayload), kPayload);

  EXPECT_EQ(gev::QueueRingImage(*rec, first), 0u);
  EXPECT_EQ(gev::QueueRingImage(*rec, first), gev::GEV_STATUS_INVALID_PARAMETER);  // once only
  EXPECT_EQ(gev::QueueRingImage(*rec, 4), gev::GEV_STATUS_INVALID_PARAMETER);      // no such slot
  EXPECT_EQ(gev::QueueRingImage(*rec, second), 0u);
  // Nothing was skipped: 3 and 4 come next.
  EXPECT_EQ(Next(), 3u);
  EXPECT_EQ(Next(), 4u);
}

// A start or stop takes the acquisition lock while a reader waits for an
// image under it: the reader gives its wait up, and readers that come while
// the lock is held return at once, whichever delivery they use.
struct ReaderKind {
  const char* name;
  uint32_t (*read)(gev::DeviceRecord& rec);
};
void PrintTo(const ReaderKind& k, std::ostream* os) { *os << k.name; }
struct WaitingReader : Ring, ::testing::WithParamInterface<ReaderKind> {
  uint32_t Read() { return GetParam().read(*rec); }
};

TEST_P(WaitingReader, NeverHoldsUpTheAcquisitionLock) {
  rec->scTimeoutImg = 60000;  // far beyond every bounded wait below
  std::atomic<bool> returned{false};
  std::atomic<uint32_t> result{0};
  std::thread reader([&] {
    result = Read();
    returned = true;
  });
  // The reader holds the lock once it waits on the empty ring.
  ASSERT_TRUE(os::WaitUntil([&] {
    if (!os::TryEnterCriticalSection(&rec->imageLock)) return true;
    os::LeaveCriticalSection(&rec->imageLock);
    return false;
  }, 20000));

  const os::UniqueHandle release(os::CreateEvent(true, false, nullptr));
  std::atomic<bool> locked{false};
  std::thread control([&] {
    gev::AcquisitionLock lock(*rec);
    locked = true;
    os::WaitForSingleObject(release.get(), os::kInfinite);
  });
  const bool gotLock = os::WaitUntil([&] { return locked.load(); }, 20000);
  EXPECT_TRUE(gotLock);
  EXPECT_TRUE(os::WaitUntil([&] { return returned.load(); }, 20000));
  if (returned) {
    EXPECT_EQ(result.load(), gev::GEV_ERR_TIMEOUT);
  }

  // A reader that comes while the lock is held does not wait for it.
  if (gotLock) {
    std::atomic<bool> late{false};
    std::thread second([&] {
      EXPECT_EQ(Read(), gev::GEV_ERR_TIMEOUT);
      late = true;
    });
    EXPECT_TRUE(os::WaitUntil([&] { return late.load(); }, 20000));
    os::SetEvent(release.get());
    second.join();
  }
  os::SetEvent(release.get());
  control.join();
  reader.join();
  // Once the lock is free, readers wait and read as before.
  ASSERT_TRUE(WriteImage(*rec, 8));
  EXPECT_EQ(Read(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ring, WaitingReader,
                         ::testing::Values(ReaderKind{"DeliverImage",
                                                      [](gev::DeviceRecord& r) {
                                                        return gev::DeliverImage(r, 0, nullptr, nullptr, nullptr);
                                                      }},
                                           ReaderKind{"TakeRingImage",
                                                      [](gev::DeviceRecord& r) {
                                                        uint8_t index = 0;
                                                        return gev::TakeRingImage(r, nullptr, &index);
                                                      }}),
                         [](const ::testing::TestParamInfo<ReaderKind>& i) { return std::string(i.param.name); });

TEST(RingCallers, CallerBuffersBecomeTheSlots) {
  Record rec(kPayload);
  std::vector<std::vector<uint8_t>> mine(3, std::vector<uint8_t>(kPayload));
  for (auto& m : mine) ASSERT_EQ(gev::AddCallerBuffer(*rec, m.data()), 0u);
  EXPECT_EQ(rec->bufferCount, 3);
  EXPECT_EQ(gev::AddCallerBuffer(*rec, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
  ASSERT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket), 0);
  gev::RingSlot* slots = static_cast<gev::RingSlot*>(rec->ringSlots);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(slots[i].image, mine[i].data());
    EXPECT_EQ(slots[i].index, i);
    EXPECT_EQ(slots[i].next, &slots[(i + 1) % 3]);
  }
  ASSERT_TRUE(WriteImage(*rec, 9));
  EXPECT_EQ(sim::CheckPattern(9, mine[0].data(), kPayload), kPayload);

  // Released while the ring runs: the list goes, the slots keep the
  // caller's memory, and freeing the ring leaves it alone.
  gev::FreeCallerBuffers(*rec);
  EXPECT_EQ(rec->callerBufferCount, 0);
  EXPECT_EQ(rec->bufferCount, 3);
  gev::FreeRingBuffer(*rec);
  mine[0][0] = 1;  // still the caller's
  // The next ring has library memory for its 3 slots.
  ASSERT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket), 0);
  slots = static_cast<gev::RingSlot*>(rec->ringSlots);
  EXPECT_TRUE(slots[2].ownsImage);
  EXPECT_EQ(slots[2].capacity, kPayload + gev::kSlotMemoryExtra);
  EXPECT_EQ(slots[2].next, &slots[0]);

  // More slots than caller buffers: no ring.
  ASSERT_EQ(gev::AddCallerBuffer(*rec, mine[0].data()), 0u);
  rec->bufferCount = 2;
  EXPECT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket), gev::GEV_ERR_MEMORY);
  EXPECT_EQ(rec->ringReady, 0u);
  EXPECT_EQ(gev::GetBufferForWrite(*rec, 10), nullptr);
}

TEST(RingPadding, LinePaddingIsRemovedWithinTheSlot) {
  constexpr uint32_t kSizeX = 100, kSizeY = 10, kPad = 16;
  Record rec(kSizeX * kSizeY * 2);
  ASSERT_EQ(gev::AllocRingBuffer(*rec, rec->payloadSize, 1000), 0);
  gev::RingSlot* s = gev::GetBufferForWrite(*rec, 40);
  ASSERT_NE(s, nullptr);
  for (uint32_t y = 0; y < kSizeY; ++y)
    for (uint32_t x = 0; x < kSizeX * 2 + kPad; ++x)
      s->image[y * (kSizeX * 2 + kPad) + x] = x < kSizeX * 2 ? static_cast<uint8_t>(y * 7 + x) : 0xEE;
  s->info.pixelFormat = 0x01100007;  // 16 bits per pixel
  s->info.sizeX = kSizeX;
  s->info.sizeY = kSizeY;
  s->info.paddingX = kPad;
  gev::ReleaseWriteBuffer(*rec, s, 40);
  std::vector<uint8_t> out(rec->payloadSize + 64, 0x11);
  EXPECT_EQ(gev::DeliverImage(*rec, 0, nullptr, nullptr, out.data()), 0u);
  for (uint32_t y = 0; y < kSizeY; ++y)
    for (uint32_t x = 0; x < kSizeX * 2; ++x) ASSERT_EQ(out[y * kSizeX * 2 + x], static_cast<uint8_t>(y * 7 + x));
  EXPECT_EQ(out[2000], 0x11);  // 2000 bytes, nothing beyond

  // Padding that runs past the slot's memory: the lines that fit, one line logged.
  rec->detailedLog = 1;
  s = gev::GetBufferForWrite(*rec, 40);
  s->info.pixelFormat = 0x01100007;
  s->info.sizeX = kSizeX;
  s->info.sizeY = kSizeY;
  s->info.paddingX = 2000;
  gev::ReleaseWriteBuffer(*rec, s, 40);
  EXPECT_EQ(gev::DeliverImage(*rec, 0, nullptr, nullptr, out.data()), 0u);
  EXPECT_TRUE(imagetest::Logged("[INFO] - Wrong value of Padding X: 2000"));
  EXPECT_EQ(imagetest::Lines().size(), 1u);
}

TEST(RingPadding, BytesPerPixel) {
  EXPECT_EQ(gev::BytesPerPixelOf(0x01080001), 1u);  // 8 bits
  EXPECT_EQ(gev::BytesPerPixelOf(0x010C0047), 2u);  // 12 bits
  EXPECT_EQ(gev::BytesPerPixelOf(0x010A0046), 2u);  // 10 bits
  EXPECT_EQ(gev::BytesPerPixelOf(0x01100007), 2u);  // 16 bits
  EXPECT_EQ(gev::BytesPerPixelOf(0x02180014), 3u);  // 24 bits
}

TEST(RingTables, PacketTablesPlaceEveryPacket) {
  Record rec(kPayload);
  ASSERT_EQ(gev::AllocIndexBuffer(*rec, kPayload, kPacket), 0);  // 4 packets, the last of 728 bytes
  const uint32_t* off = gev::PacketOffsets(*rec);
  const uint32_t* len = gev::PacketLengths(*rec);
  EXPECT_EQ(off[0], 0u);
  EXPECT_EQ(off[3], 3 * kPacket);
  EXPECT_EQ(len[2], kPacket);
  EXPECT_EQ(len[3], kPayload - 3 * kPacket);
  // A payload of whole packets: the extra entry copies nothing.
  ASSERT_EQ(gev::AllocIndexBuffer(*rec, 4000, 1000), 0);
  EXPECT_EQ(gev::PacketLengths(*rec)[3], 1000u);
  EXPECT_EQ(gev::PacketLengths(*rec)[4], 0u);
  gev::FreeIndexBuffer(*rec);
  EXPECT_EQ(rec->packetOffsets, nullptr);
}

TEST(RingRate, FrameRateWindowFollowsTheRate) {
  Record rec(kPayload);
  EXPECT_EQ(gev::FrameRate(*rec), 0.0);  // no delivery yet
  rec->perfFrequency = 1000000;          // 1 tick = 1 us
  auto deliver = [&](int n, int64_t intervalUs) {
    for (int i = 0; i < n; ++i) {
      rec->currentCounter = rec->lastImageCounter + intervalUs;
      gev::FrameRateStep(*rec);
    }
  };
  deliver(10, 20000);  // 50 fps
  EXPECT_NEAR(gev::FrameRate(*rec), 50.0, 0.01);
  EXPECT_EQ(rec->fpsWindow, 50u);
  // The window now spans 50 deliveries: it starts over at the 50th.
  const uint32_t before = rec->fpsFrames;
  deliver(50 - before - 1, 20000);
  EXPECT_EQ(rec->fpsFrames, 49u);
  deliver(1, 20000);
  EXPECT_EQ(rec->fpsFrames, 1u);
  deliver(9, 40000);  // the window holds the 50th interval and nine slower ones
  EXPECT_NEAR(gev::FrameRate(*rec), 1e6 / 38000, 0.01);
  EXPECT_EQ(rec->fpsWindow, 27u);
  gev::ResetFrameRate(*rec);
  EXPECT_EQ(gev::FrameRate(*rec), 0.0);
}

}  // namespace
