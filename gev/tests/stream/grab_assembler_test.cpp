// Frame assembly of the receive threads, fed with GVSP packets built here:
// both header forms, lost and repeated blocks and packets, packet resend in
// gaps and at the trailer, the resend test packet, the frame limit, a full
// ring, and secure transfer's one-by-one requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "os/net.h"
#include "sim/pattern.h"
#include "stream/grab_assembler.h"
#include "stream/secure_transfer.h"
#include "stream/stream_receiver.h"
#include "support/image_support.h"
#include "wire/stream_wire.h"

namespace {

using imagetest::Logged;
using imagetest::Record;

constexpr uint32_t kWidth = 64, kHeight = 10, kMono16 = 0x01100007;
constexpr uint32_t kPayload = kWidth * kHeight * 2;  // 1280
constexpr uint32_t kPacket = 100;                     // 13 packets, the last 80 bytes
constexpr uint32_t kPackets = 13;

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) { os::wire::PutBe16(&v[at], static_cast<uint16_t>(x)); }
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { os::wire::PutBe32(&v[at], x); }

// A camera side that builds the packets of one block.
struct Sender {
  bool extended = false;
  uint32_t width = kWidth, height = kHeight, format = kMono16;
  uint64_t timestamp = 1000;

  std::vector<uint8_t> Header(uint8_t type, uint64_t block, uint32_t id, size_t body) const {
    const size_t h = extended ? 20 : 8;
    std::vector<uint8_t> v(h + body, 0);
    v[4] = static_cast<uint8_t>(type | (extended ? 0x80 : 0));
    if (extended) {
      Put32(v, 8, static_cast<uint32_t>(block >> 32));
      Put32(v, 12, static_cast<uint32_t>(block));
      Put32(v, 16, id);
    } else {
      Put16(v, 2, static_cast<uint32_t>(block & 0xFFFF));
      v[5] = static_cast<uint8_t>(id >> 16);
      Put16(v, 6, id & 0xFFFF);
    }
    return v;
  }
  std::vector<uint8_t> Leader(uint64_t block) {
    std::vector<uint8_t> v = Header(1, block, 0, 36);
    const size_t h = v.size() - 36;
    timestamp += 10;
    Put32(v, h + 4, static_cast<uint32_t>(timestamp >> 32));
    Put32(v, h + 8, static_cast<uint32_t>(timestamp));
    Put32(v, h + 12, format);
    Put32(v, h + 16, width);
    Put32(v, h + 20, height);
    return v;
  }
  std::vector<uint8_t> Payload(uint64_t block, uint32_t k) const {
    const uint32_t off = (k - 1) * kPacket;
    const uint32_t n = k <= kPackets ? std::min(kPacket, kPayload - off) : kPacket;
    std::vector<uint8_t> image(kPayload + kPacket);
    sim::FillPattern(block, image.data(), kPayload);
    std::vector<uint8_t> v = Header(3, block, k, n);
    if (k <= kPackets) std::copy_n(image.begin() + off, n, v.end() - n);
    return v;
  }
  std::vector<uint8_t> Trailer(uint64_t block) const { return Header(2, block, kPackets + 1, 8); }
};

struct Resend {
  uint64_t block;
  uint32_t first, last;
  bool operator==(const Resend&) const = default;
};

uint32_t Record_(gev::DeviceRecord&, uint64_t block, uint32_t first, uint32_t last, void* context) {
  static_cast<std::vector<Resend>*>(context)->push_back({block, first, last});
  return 0;
}

struct Assembly : ::testing::Test {
  Record rec{kPayload};
  Sender cam;
  std::vector<Resend> resends;

  void SetUp() override {
    rec->width = kWidth;
    rec->height = kHeight;
    rec->pixelFormat = kMono16;
    rec->packetPayload = kPacket;
    ASSERT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket), 0);
    ASSERT_EQ(gev::AllocIndexBuffer(*rec, kPayload, kPacket), 0);
  }
  template <class A>
  void Feed(A& a, const std::vector<uint8_t>& d) {
    a.OnDatagram(d.data(), d.size());
  }
  // One block, without the packets listed in lost.
  template <class A>
  void Block(A& a, uint64_t block, std::vector<uint32_t> lost = {}, bool trailer = true) {
    Feed(a, cam.Leader(block));
    for (uint32_t k = 1; k <= kPackets; ++k)
      if (std::find(lost.begin(), lost.end(), k) == lost.end()) Feed(a, cam.Payload(block, k));
    if (trailer) Feed(a, cam.Trailer(block));
  }
  // The next filled slot: block id and status; byte-exact check of complete images.
  struct Image {
    uint64_t block = 0;
    uint32_t status = 0xFFFF;
    uint32_t outstanding = 0;
    bool exact = false;
  };
  Image Next() {
    Image i;
    gev::RingSlot* s = gev::GetBufferForRead(*rec, 0);
    if (!s) return i;
    i.block = s->info.blockId;
    i.status = s->status;
    i.outstanding = s->info.outstanding;
    i.exact = sim::CheckPattern(i.block, s->image, kPayload) == kPayload;
    gev::ReleaseReadBuffer(*rec, s, 100);
    return i;
  }
  gev::GrabAssembler Grab(gev::GrabVariant v = gev::GrabVariant::Generic) {
    return gev::GrabAssembler(*rec, v, &Record_, &resends);
  }
};

TEST_F(Assembly, CleanBlocksInBothHeaderFormsAreByteExact) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    cam.extended = extended;
    gev::GrabAssembler a(*rec, gev::GrabVariant::Generic, &Record_, &resends);
    const uint64_t first = extended ? 0x123456789ull : 7;
    for (uint64_t b = first; b < first + 3; ++b) {
      Block(a, b);
      Image i = Next();
      EXPECT_EQ(i.block, b);
      EXPECT_EQ(i.status, 0u);
      EXPECT_TRUE(i.exact);
    }
    EXPECT_EQ(rec->blockIdMode, extended ? 2 : 1);
    EXPECT_EQ(rec->imageCount, 3u);
    EXPECT_EQ(rec->imageErrorCount + rec->resendCount, 0u);
    rec->imageCount = 0;
  }
  EXPECT_TRUE(resends.empty());
}

TEST_F(Assembly, ThePacketPayloadFollowsTheHeaderFormOfTheFirstPacket) {
  // The start assumed 48 bytes of overhead (a GigE Vision 2 camera); the
  // camera sends standard headers and so 12 image bytes more per packet.
  rec->packetPayload = kPacket - 12;
  gev::FreeRingBuffer(*rec);
  ASSERT_EQ(gev::AllocRingBuffer(*rec, kPayload, kPacket - 12), 0);
  ASSERT_EQ(gev::AllocIndexBuffer(*rec, kPayload, kPacket - 12), 0);
  gev::SetAssumedOverhead(rec->cameraNumber, 48);
  {
    gev::GrabAssembler a = Grab();
    Block(a, 1);
    Image i = Next();
    EXPECT_EQ(i.status, 0u);
    EXPECT_TRUE(i.exact);
    EXPECT_EQ(rec->packetPayload, kPacket);
  }
  gev::SetAssumedOverhead(rec->cameraNumber, 0);
}

TEST_F(Assembly, BlockGapsCountMissingFramesAndPackets) {
  rec->detailedLog = 7;
  gev::GrabAssembler a = Grab();
  Block(a, 5);
  Block(a, 9);
  EXPECT_EQ(rec->imageCount, 2u + 3u);
  EXPECT_EQ(rec->imageErrorCount, 3u);
  EXPECT_EQ(rec->resendCount, 3u * kPackets);
  EXPECT_TRUE(Logged("[ERROR] - Missing frames: 6 -> 8"));
  Block(a, 11);
  EXPECT_TRUE(Logged("[ERROR] - Missing frame: 10"));

  // 16-bit ids: after 0xFFFF comes 1; a camera sending 0 there loses one frame.
  Block(a, 0xFFFF);
  const uint32_t lost = rec->imageErrorCount;
  Block(a, 1);
  EXPECT_EQ(rec->imageErrorCount, lost);
  Block(a, 0xFFFF - 0);  // back to 0xFFFF: counted, then 0 instead of 1
  const uint32_t before = rec->imageErrorCount;
  Block(a, 0);
  EXPECT_EQ(rec->imageErrorCount, before + 1);
}

TEST_F(Assembly, LeaderBeforeTrailerHandsTheBlockOverIncomplete) {
  rec->detailedLog = 7;
  gev::GrabAssembler a = Grab();
  Block(a, 1, {4}, false);
  Block(a, 2);
  Image i = Next();
  EXPECT_EQ(i.block, 1u);
  EXPECT_EQ(i.status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(i.outstanding, 1u);
  EXPECT_TRUE(Logged("[WARNING] - Leader before finishing current image"));
  EXPECT_EQ(Next().status, 0u);
  EXPECT_EQ(rec->resendCount, 1u);
}

TEST_F(Assembly, StrayDuplicateShortAndOutOfRangePackets) {
  rec->detailedLog = 7;
  gev::GrabAssembler a = Grab();
  Feed(a, cam.Leader(1));
  // Out of range: ignored, one warning per block.
  Feed(a, cam.Payload(1, kPackets + 1));
  Feed(a, cam.Payload(1, kPackets + 5));
  std::vector<uint8_t> zero = cam.Payload(1, 1);
  zero[7] = 0;  // packet 0
  Feed(a, zero);
  size_t warnings = 0;
  for (const auto& l : imagetest::Lines()) warnings += l.find("Packet number is larger than maximum") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(Logged("[WARNING] - [BlockID 1] Packet number is larger than maximum (14 > 13)"));
  // Nonzero status, too short, and another block's packets change nothing.
  std::vector<uint8_t> bad = cam.Payload(1, 2);
  bad[1] = 1;
  Feed(a, bad);
  const uint8_t tiny[5] = {};
  a.OnDatagram(tiny, sizeof tiny);
  Feed(a, cam.Payload(2, 3));
  // A short packet fills what it carries and stays missing; the whole copy counts.
  std::vector<uint8_t> shortPacket = cam.Payload(1, 5);
  shortPacket.resize(shortPacket.size() - 10);
  Feed(a, shortPacket);
  for (uint32_t k = 1; k <= kPackets; ++k) Feed(a, cam.Payload(1, k));
  Feed(a, cam.Payload(1, 6));  // twice: copied again, counted once
  Feed(a, cam.Trailer(1));
  Image i = Next();
  EXPECT_EQ(i.status, 0u);
  EXPECT_EQ(i.outstanding, 0u);
  EXPECT_TRUE(i.exact);
}

TEST_F(Assembly, ShortPacketLeavesTheBlockIncomplete) {
  gev::GrabAssembler a = Grab();
  Feed(a, cam.Leader(1));
  for (uint32_t k = 1; k <= kPackets; ++k) {
    std::vector<uint8_t> p = cam.Payload(1, k);
    if (k == 3) p.resize(p.size() - 1);
    Feed(a, p);
  }
  Feed(a, cam.Trailer(1));
  Image i = Next();
  EXPECT_EQ(i.status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(i.outstanding, 1u);
}

TEST_F(Assembly, ResendRecoversGapsAndTrailerRuns) {
  rec->packetResend = 1;
  rec->detailedLog = 1;
  gev::GrabAssembler a = Grab();
  // Packets 3-4 lost: packet 5 shows the gap at once; 12-13 lost: asked for
  // at the trailer; the block waits as the previous slot.
  Block(a, 1, {3, 4, 12, 13});
  EXPECT_EQ(resends, (std::vector<Resend>{{1, 3, 4}, {1, 12, 13}}));
  EXPECT_EQ(Next().status, 0xFFFFu);  // not handed over yet
  for (uint32_t k : {3u, 4u, 12u}) Feed(a, cam.Payload(1, k));
  EXPECT_EQ(Next().status, 0xFFFFu);
  Feed(a, cam.Payload(1, 13));
  Image i = Next();
  EXPECT_EQ(i.block, 1u);
  EXPECT_EQ(i.status, 0u);
  EXPECT_TRUE(i.exact);
  EXPECT_TRUE(Logged("[INFO] - Packet resend [BlockID 1] -> requested: 4, received: 4 packets"));
  EXPECT_EQ(rec->resendCount, 0u);

  // A resent packet that never comes: the next leader hands the block over.
  resends.clear();
  Block(a, 2, {7});
  Block(a, 3);
  i = Next();
  EXPECT_EQ(i.block, 2u);
  EXPECT_EQ(i.status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(Next().status, 0u);
  EXPECT_EQ(rec->resendCount, 1u);
}

TEST_F(Assembly, ResendLimitAndQuietWaits) {
  rec->packetResend = 1;
  rec->scPckResend = 3;
  gev::GrabAssembler a = Grab();
  Block(a, 1, {2, 3, 4, 5, 9, 10});
  // Gap 2..4 asked for at packet 6 (3 = the limit); nothing more.
  EXPECT_EQ(resends, (std::vector<Resend>{{1, 2, 4}}));
  a.OnQuiet();
  Image i = Next();
  EXPECT_EQ(i.status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(i.outstanding, 6u);
  EXPECT_EQ(rec->resendCount, 6u);
}

TEST_F(Assembly, TrailerRunsStayWithinTheLimit) {
  rec->packetResend = 1;
  rec->scPckResend = 4;
  gev::GrabAssembler a = Grab();
  Feed(a, cam.Leader(1));
  Feed(a, cam.Payload(1, 1));
  Feed(a, cam.Payload(1, 7));
  Feed(a, cam.Trailer(1));
  // Packet 7 showed the gap 2..6 (4 asked for); the trailer asks no more.
  EXPECT_EQ(resends, (std::vector<Resend>{{1, 2, 5}}));
  resends.clear();
  rec->scPckResend = 1000;
  Block(a, 2, {2, 3, 9, 13}, true);
  // In order: 2-3 asked for at 4, 9 at 10; 13 at the trailer.
  EXPECT_EQ(resends, (std::vector<Resend>{{2, 2, 3}, {2, 9, 9}, {2, 13, 13}}));
}

TEST_F(Assembly, ResendOffHandsTheBlockOverAtItsTrailer) {
  gev::GrabAssembler a = Grab();
  Block(a, 1, {5});
  Image i = Next();
  EXPECT_EQ(i.status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_TRUE(resends.empty());
  EXPECT_EQ(rec->resendCount, 1u);
}

TEST_F(Assembly, TheResendTestPacketIsDroppedOnceAndRequested) {
  rec->packetResend = 1;
  rec->testResendValue = 3;
  gev::GrabAssembler a = Grab();
  for (uint64_t b = 1; b <= 2; ++b) {
    Block(a, b);
    EXPECT_EQ(Next().status, 0xFFFFu);
    Feed(a, cam.Payload(b, 3));
    Image i = Next();
    EXPECT_EQ(i.block, b);
    EXPECT_EQ(i.status, 0u);
    EXPECT_TRUE(i.exact);
  }
  EXPECT_EQ(resends, (std::vector<Resend>{{1, 3, 3}, {2, 3, 3}}));
}

TEST_F(Assembly, GeometryMismatchAndTheMakerStatusRule) {
  rec->detailedLog = 7;
  for (gev::GrabVariant v : {gev::GrabVariant::Generic, gev::GrabVariant::Maker}) {
    gev::GrabAssembler a = Grab(v);
    cam.width = kWidth + 2;
    Block(a, 1, {4});
    Image i = Next();
    // The maker thread keeps the geometry error; the generic one reports the loss.
    EXPECT_EQ(i.status, v == gev::GrabVariant::Maker ? gev::GEV_ERR_GEOMETRY : gev::GEV_ERR_INCOMPLETE);
    cam.width = kWidth;
  }
  EXPECT_TRUE(Logged("[ERROR] - Width expected -> 64, actual -> 66"));
  EXPECT_TRUE(Logged("[Error] - Missing Packet and Stream Header Wrong [BlockID 1]"));
}

TEST_F(Assembly, FrameLimitLeavesAfterTheBlockThatReachesIt) {
  rec->acquisitionMode = 2;
  rec->packetResend = 1;
  gev::GrabAssembler a = Grab();
  Block(a, 1);
  EXPECT_FALSE(a.Leave());
  Block(a, 2, {6});
  // The second block reached the limit but still waits for packet 6.
  EXPECT_FALSE(a.Leave());
  Feed(a, cam.Payload(2, 6));
  EXPECT_TRUE(a.Leave());
  EXPECT_EQ(Next().status, 0u);
  EXPECT_EQ(Next().status, 0u);
  EXPECT_EQ(rec->imageCount, 2u);
}

TEST_F(Assembly, WithoutAFreeSlotTheWholeBlockIsLost) {
  gev::GrabAssembler a = Grab();
  for (uint64_t b = 1; b <= 4; ++b) Block(a, b);
  // The oldest image is being read: the writer may not take its slot.
  gev::RingSlot* reading = gev::GetBufferForRead(*rec, 0);
  ASSERT_TRUE(reading);
  Block(a, 5);
  EXPECT_EQ(rec->imageCount, 5u);
  EXPECT_EQ(rec->imageErrorCount, 1u);
  EXPECT_EQ(rec->resendCount, kPackets);
  gev::ReleaseReadBuffer(*rec, reading, 100);
  Block(a, 6);
  for (uint64_t b : {2u, 3u, 4u, 6u}) EXPECT_EQ(Next().block, b);
}

TEST_F(Assembly, AFullRingLosesTheOldestImage) {
  gev::GrabAssembler a = Grab();
  for (uint64_t b = 1; b <= 5; ++b) Block(a, b);
  EXPECT_EQ(Next().block, 5u);
  EXPECT_EQ(Next().block, 2u);
  EXPECT_EQ(Next().block, 3u);
  EXPECT_EQ(Next().block, 4u);
  EXPECT_EQ(rec->imageErrorCount, 0u);
}

// ------------------------------------------------------------ placed receive

// The receiver with the assembler as its placement, over loopback.
struct LoopbackReceive : Assembly {
  const uint32_t loopback = os::AddressFromString("127.0.0.1");
  os::UniqueSocket rx{os::UdpSocket()}, tx{os::UdpSocket()};
  uint16_t port = 0;
  size_t placed = 0;

  void SetUp() override {
    Assembly::SetUp();
    ASSERT_TRUE(os::Bind(rx.get(), loopback, 0));
    ASSERT_TRUE(os::GetSockName(rx.get(), nullptr, &port));
    ASSERT_TRUE(os::Bind(tx.get(), loopback, 0));
    rec->streamSocket = rx.get();
    rec->cameraIp = loopback;
    rec->scTimeoutTrans = 5000;
  }
  void TearDown() override { rec->streamSocket = os::kInvalidSocket; }
  void Send(const std::vector<uint8_t>& d) {
    ASSERT_EQ(os::SendTo(tx.get(), d.data(), d.size(), loopback, port), static_cast<int>(d.size()));
  }
  // Takes n datagrams through the receiver, in the batches they come in.
  void Take(gev::StreamReceiver& r, gev::GrabAssembler& a, size_t n) {
    for (size_t got = 0; got < n;) {
      ASSERT_EQ(r.Wait(&a), 1);
      gev::Datagram d;
      for (; r.Next(&d); ++got) {
        if (d.payload) ++placed;
        a.OnDatagram(d.data, d.size, d.payload);
      }
    }
  }
};

// Packets that come as planned are received at their place, the others are
// put back together and copied, and no packet's bytes end up in another's
// place.
struct PlacedCase {
  const char* name;
  bool extended;
  std::vector<int> order;  // after the leader: k packet k, -k packet k of the next block, 0 the trailer
  bool allPlaced;          // every packet of the block lands at its place
};
void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.name; }

struct PlacedReceive : LoopbackReceive, ::testing::WithParamInterface<PlacedCase> {};

TEST_P(PlacedReceive, EveryPacketEndsAtItsOwnPlace) {
  const PlacedCase& c = GetParam();
  cam.extended = c.extended;
  const uint64_t block = c.extended ? 0x200000001ull : 5;
  gev::StreamReceiver r(*rec, kPacket + 100);
  ASSERT_TRUE(r.Ready());
  gev::GrabAssembler a = Grab();
  Send(cam.Leader(block));
  Take(r, a, 1);
  // The rest at once, so that it arrives in as few batches as the socket allows.
  for (int k : c.order)
    Send(k == 0 ? cam.Trailer(block) : k > 0 ? cam.Payload(block, k) : cam.Payload(block + 1, -k));
  Take(r, a, c.order.size());
  if (c.allPlaced) {
    EXPECT_EQ(placed, kPackets);
  }
  const Image i = Next();
  EXPECT_EQ(i.block, block);
  EXPECT_EQ(i.status, 0u);
  EXPECT_TRUE(i.exact);
}

std::vector<int> Packets(std::initializer_list<int> head, int from) {
  std::vector<int> v(head);
  for (int k = from; k <= static_cast<int>(kPackets); ++k) v.push_back(k);
  v.push_back(0);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Assembly, PlacedReceive,
    ::testing::Values(PlacedCase{"InOrder", false, Packets({}, 1), true},
                      PlacedCase{"InOrderExtended", true, Packets({}, 1), true},
                      // 4, 5 and 6 arrive where 3, 4 and 5 were planned, and 3 where 6 was.
                      PlacedCase{"LateThird", false, Packets({1, 2, 4, 5, 6, 3}, 7), false},
                      PlacedCase{"Reversed", true, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, false},
                      PlacedCase{"RepeatsAndTheNextBlock", false, Packets({1, 2, -3, 3, 3, -4, 2}, 4), false}),
    [](const ::testing::TestParamInfo<PlacedCase>& i) { return std::string(i.param.name); });

// Random streams (lost, repeated, swapped and resent packets, lost leaders
// and trailers, packets past the block's end, 16-bit block ids that wrap),
// sent in bursts that the receiver takes in batches of any size and place:
// with the assembler as placement they end exactly as when every datagram
// is copied (the same images, statuses, counts and resend requests).
struct StreamCase {
  const char* name;
  bool extended, resend;
  gev::GrabVariant variant;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

struct AsWhenCopied : LoopbackReceive, ::testing::WithParamInterface<StreamCase> {
  std::mt19937 rng;
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

  std::vector<std::vector<uint8_t>> RandomStream(uint64_t first) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<std::pair<uint64_t, uint32_t>> lost;
    for (uint64_t block = first; block < first + 12; ++block) {
      const uint64_t id = cam.extended ? block : block & 0xFFFF;
      if (id == 0) continue;
      if (!Chance(0.05)) out.push_back(cam.Leader(id));
      std::vector<uint32_t> order;
      for (uint32_t k = 1; k <= kPackets; ++k) order.push_back(k);
      for (size_t i = 0; i + 1 < order.size(); ++i)
        if (Chance(0.05)) std::swap(order[i], order[i + 1]);
      for (uint32_t k : order) {
        if (Chance(0.1)) {
          lost.push_back({id, k});
          continue;
        }
        out.push_back(cam.Payload(id, k));
        if (Chance(0.04)) out.push_back(cam.Payload(id, k));
        if (Chance(0.01)) out.push_back(cam.Payload(id, kPackets + 3));
        if (!lost.empty() && Chance(0.3)) {
          const auto [b, p] = lost[Below(lost.size())];
          out.push_back(cam.Payload(b, p));
        }
      }
      if (!Chance(0.05)) out.push_back(cam.Trailer(id));
      for (; !lost.empty() && Chance(0.5); lost.pop_back()) out.push_back(cam.Payload(lost.back().first, lost.back().second));
      if (Chance(0.1)) lost.clear();
    }
    return out;
  }
  struct Outcome {
    std::vector<std::pair<uint64_t, uint32_t>> images;  // block, status
    bool exact = true;                                  // every complete image
    std::vector<Resend> resends;
    uint32_t frames = 0, lostFrames = 0, lostPackets = 0;
    bool operator==(const Outcome&) const = default;
  };
  static void Drain(gev::DeviceRecord& r, Outcome* o) {
    while (gev::RingSlot* s = gev::GetBufferForRead(r, 0)) {
      o->images.push_back({s->info.blockId, s->status});
      if (s->status == 0 && sim::CheckPattern(s->info.blockId, s->image, kPayload) != kPayload) o->exact = false;
      gev::ReleaseReadBuffer(r, s, 100);
    }
  }
  static void Counts(const gev::DeviceRecord& r, Outcome* o) {
    o->frames = r.imageCount;
    o->lostFrames = r.imageErrorCount;
    o->lostPackets = r.resendCount;
  }
};

TEST_P(AsWhenCopied, RandomStreamsEndAsWhenEveryDatagramIsCopied) {
  const StreamCase& c = GetParam();
  cam.extended = c.extended;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    rng.seed(seed);
    Record copied{kPayload};
    for (gev::DeviceRecord* r : {&*rec, &*copied}) {
      r->width = kWidth;
      r->height = kHeight;
      r->pixelFormat = kMono16;
      r->packetPayload = kPacket;
      r->packetResend = c.resend;
      r->imageCount = r->imageErrorCount = r->resendCount = 0;
    }
    gev::FreeRingBuffer(*rec);
    for (gev::DeviceRecord* r : {&*rec, &*copied}) {
      ASSERT_EQ(gev::AllocRingBuffer(*r, kPayload, kPacket), 0);
      ASSERT_EQ(gev::AllocIndexBuffer(*r, kPayload, kPacket), 0);
    }
    Outcome placedOutcome, copiedOutcome;
    {
      gev::StreamReceiver r(*rec, kPacket + 100);
      ASSERT_TRUE(r.Ready());
      gev::GrabAssembler a(*rec, c.variant, &Record_, &placedOutcome.resends);
      gev::GrabAssembler b(*copied, c.variant, &Record_, &copiedOutcome.resends);
      const auto stream = RandomStream(c.extended ? 0xFFFFFFF8ull : 0xFFF8);
      for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min(stream.size() - at, 1 + Below(90));
        for (size_t i = at; i < at + n; ++i) Send(stream[i]);
        Take(r, a, n);
        for (size_t i = at; i < at + n; ++i) b.OnDatagram(stream[i].data(), stream[i].size());
        at += n;
        Drain(*rec, &placedOutcome);
        Drain(*copied, &copiedOutcome);
      }
      a.OnQuiet();
      b.OnQuiet();
    }
    Drain(*rec, &placedOutcome);
    Drain(*copied, &copiedOutcome);
    Counts(*rec, &placedOutcome);
    Counts(*copied, &copiedOutcome);
    EXPECT_TRUE(placedOutcome.exact);
    EXPECT_TRUE(copiedOutcome.exact);
    EXPECT_TRUE(placedOutcome == copiedOutcome);
    if (HasFailure()) return;
  }
  EXPECT_GT(placed, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Assembly, AsWhenCopied,
    ::testing::Values(StreamCase{"Standard", false, false, gev::GrabVariant::Generic},
                      StreamCase{"StandardResend", false, true, gev::GrabVariant::Generic},
                      StreamCase{"ExtendedResend", true, true, gev::GrabVariant::Generic},
                      StreamCase{"MakerStandardResend", false, true, gev::GrabVariant::Maker},
                      StreamCase{"MakerExtended", true, false, gev::GrabVariant::Maker}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ secure transfer

struct Secure : Assembly {
  static std::vector<uint32_t>& Calls() {
    static std::vector<uint32_t> c;
    return c;
  }
  static void Callback(uint8_t camera, uint32_t value, uint32_t packets) {
    EXPECT_EQ(camera, 3);
    EXPECT_EQ(packets, kPackets);
    Calls().push_back(value);
  }
  void SetUp() override {
    Assembly::SetUp();
    Calls().clear();
    gev::SetSecureTransfer(*rec, true, &Callback);
  }
};

TEST_F(Secure, LostPacketsAreAskedForOneByOne) {
  rec->driverOpen = 1;
  gev::SetSecureTransfer(*rec, true, &Callback);
  EXPECT_EQ(rec->driverOpen, 0u);
  EXPECT_EQ(rec->packetResend, 1u);
  gev::SecureAssembler a(*rec, &Record_, &resends);
  Block(a, 1, {7, 9});
  a.RequestNext();
  EXPECT_EQ(resends, (std::vector<Resend>{{1, 7, 7}}));
  Feed(a, cam.Payload(1, 7));
  a.RequestNext();
  EXPECT_EQ(resends.back(), (Resend{1, 9, 9}));
  EXPECT_EQ(Next().status, 0xFFFFu);
  Feed(a, cam.Payload(1, 9));
  Image i = Next();
  EXPECT_EQ(i.status, 0u);
  EXPECT_TRUE(i.exact);
  EXPECT_EQ(Calls(), (std::vector<uint32_t>{0, 1}));
  a.RequestNext();
  EXPECT_EQ(resends.size(), 2u);
}

TEST_F(Secure, AskingAgainEndsAtTheResendLimitOfTheImage) {
  rec->scPckResend = 3;
  gev::SecureAssembler a(*rec, &Record_, &resends);
  Block(a, 1, {5});
  for (int round = 0; round < 6; ++round) a.RequestNext();
  EXPECT_EQ(resends, (std::vector<Resend>(3, Resend{1, 5, 5})));
  // The next image has its own budget.
  Block(a, 2, {6});
  a.RequestNext();
  EXPECT_EQ(resends.back(), (Resend{2, 6, 6}));
}

TEST_F(Secure, AnImageWithoutTrailerCompletesAfterAQuietWait) {
  rec->detailedLog = 7;
  gev::SecureAssembler a(*rec, &Record_, &resends);
  Block(a, 1, {}, false);
  a.OnQuiet();
  EXPECT_EQ(Next().status, 0u);
  EXPECT_TRUE(Logged("[WARNING] - Trailer is missing."));
  // Incomplete and quiet: it asks for the missing packet.
  Block(a, 2, {4}, false);
  a.OnQuiet();
  a.RequestNext();
  EXPECT_EQ(resends, (std::vector<Resend>{{2, 4, 4}}));
  // A new leader gives the incomplete image up.
  Block(a, 3);
  Image i = Next();
  EXPECT_EQ(i.block, 2u);
  EXPECT_EQ(i.status, gev::GEV_ERR_INCOMPLETE);
  EXPECT_EQ(Next().block, 3u);
}

TEST_F(Secure, FrameLimitAndTheUnusedSlotAtTheEnd) {
  rec->acquisitionMode = 1;
  {
    gev::SecureAssembler a(*rec, &Record_, &resends);
    Block(a, 1, {2});
    EXPECT_FALSE(a.Leave());
    a.RequestNext();
    Feed(a, cam.Payload(1, 2));
    EXPECT_TRUE(a.Leave());
  }
  EXPECT_EQ(Next().block, 1u);
  EXPECT_EQ(Next().status, 0xFFFFu);  // nothing else handed over
}

}  // namespace
