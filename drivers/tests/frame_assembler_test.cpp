// Frame assembly from GVSP packets: complete and incomplete blocks, resend
// runs and their waits, geometry checks, lost blocks, both id widths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_assembler.h"
#include "sim/gvsp.h"
#include "sim/pattern.h"

namespace {

namespace gvsp = sim::gvsp;
using drivers::AssemblySettings;
using drivers::Frame;
using drivers::FrameAssembler;
using drivers::ResendRequest;

// Feeds hand-made GVSP packets to a FrameAssembler and checks what comes out at its sink: frames,
// resend requests and loss counts. Camera builds the leader, payload and trailer packets of a
// block, Send and Feed pass them on with a time chosen by the case, and Sink keeps the assembler's
// calls for the checks. Time moves just by the values given to Packet and Tick, so waits can be
// tested to the millisecond without sleeping. The Assembly cases run with standard and with
// extended block ids; the wrap of the 16-bit ids has a case of its own.
constexpr uint32_t kMono16 = 0x01100007;

// Keeps what the assembler hands over. It must outlive the assembler, which calls it from Packet
// and Tick.
struct Sink : drivers::AssemblySink {
  // An empty vector means that no buffer is left. Buffers are not given back here, so the count
  // just goes down.
  std::vector<uint8_t> TakeBuffer() override {
    if (buffers == 0) return {};
    --buffers;
    return std::vector<uint8_t>(payload);
  }
  void Deliver(Frame&& f) override { frames.push_back(std::move(f)); }
  void Lost(uint32_t b, uint32_t p) override {
    lostBlocks += b;
    lostPackets += p;
  }
  // Sends nothing: the request is kept, and a case that wants the packets to arrive feeds them
  // itself.
  bool Resend(const ResendRequest& r) override {
    resends.push_back(r);
    return true;
  }
  // To be set before the first leader; at 0 each buffer would be empty, which reads as having
  // none.
  size_t payload = 0;
  int buffers = 1000;
  std::vector<Frame> frames;
  std::vector<ResendRequest> resends;
  uint32_t lostBlocks = 0, lostPackets = 0;
};

// Packets of one block as a camera sends them.
class Camera {
 public:
  Camera(uint32_t width, uint32_t height, uint32_t packetPayload, bool extended)
      : width_(width), height_(height), pp_(packetPayload), extended_(extended) {}
  // Two bytes per pixel, as Mono16 needs: 64 by 10 pixels give 1280 bytes.
  uint32_t Payload() const { return width_ * height_ * 2; }
  // Rounds up, so that a shorter last packet counts: (1280 + 499) / 500 is 3.
  uint32_t Packets() const { return (Payload() + pp_ - 1) / pp_; }

  // A sizeX other than 0 is announced in place of the real width, while the payload packets stay
  // as they are. The timestamp is the block number times 1000, which lets a case tell whose leader
  // a frame carries.
  std::vector<uint8_t> Leader(uint64_t block, uint32_t sizeX = 0) const {
    gvsp::ImageLeader l{};
    l.payloadType.set(gvsp::kPayloadImage);
    l.timestampLow.set(static_cast<uint32_t>(block * 1000));
    l.pixelFormat.set(kMono16);
    l.sizeX.set(sizeX ? sizeX : width_);
    l.sizeY.set(height_);
    return Packet(block, gvsp::kFormatLeader, 0, &l, sizeof l);
  }
  // k counts from 1, since packet id 0 is the leader. With 1280 bytes in packets of 500, packet 3
  // starts at offset 1000 and holds 280 bytes.
  std::vector<uint8_t> Data(uint64_t block, uint32_t k) const {
    std::vector<uint8_t> image(Payload());
    sim::FillPattern(block, image.data(), image.size());
    const size_t off = size_t{k - 1} * pp_;
    if (off >= image.size()) image.resize(off + pp_);  // a packet beyond the block: a full one
    const size_t n = std::min<size_t>(pp_, image.size() - off);
    return Packet(block, gvsp::kFormatPayload, k, image.data() + off, n);
  }
  // The trailer's id follows the last payload packet: 4 for a block of three.
  std::vector<uint8_t> Trailer(uint64_t block) const {
    gvsp::ImageTrailer t{};
    return Packet(block, gvsp::kFormatTrailer, Packets() + 1, &t, sizeof t);
  }
  // Leader, every payload packet but those in skip, trailer.
  void Send(FrameAssembler& a, uint64_t block, std::vector<uint32_t> skip = {}, uint64_t now = 0) const {
    Feed(a, Leader(block), now);
    for (uint32_t k = 1; k <= Packets(); ++k)
      if (std::find(skip.begin(), skip.end(), k) == skip.end()) Feed(a, Data(block, k), now);
    Feed(a, Trailer(block), now);
  }
  static void Feed(FrameAssembler& a, const std::vector<uint8_t>& p, uint64_t now = 0) {
    a.Packet(p.data(), p.size(), now);
  }

 private:
  std::vector<uint8_t> Packet(uint64_t block, uint8_t format, uint32_t id, const void* body, size_t n) const {
    std::vector<uint8_t> p;
    if (extended_) {
      gvsp::ExtendedHeader h{};
      // The flag in the format byte is what marks the longer header, so it must be set together
      // with the 64-bit id.
      h.format = static_cast<uint8_t>(gvsp::kExtendedIdFlag | format);
      h.blockIdHigh.set(static_cast<uint32_t>(block >> 32));
      h.blockIdLow.set(static_cast<uint32_t>(block));
      h.packetId.set(id);
      p.assign(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + sizeof h);
    } else {
      gvsp::Header h{};
      h.format = format;
      // The standard header keeps the low 16 bits of the block number.
      h.blockId.set(static_cast<uint16_t>(block));
      h.packetId.set(id);
      p.assign(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + sizeof h);
    }
    const auto* b = static_cast<const uint8_t*>(body);
    p.insert(p.end(), b, b + n);
    return p;
  }
  uint32_t width_, height_, pp_;
  bool extended_;
};

// The parameter chooses extended ids. Resend is off unless a case turns it on, and cases change
// the settings before they build their assembler.
struct Assembly : ::testing::TestWithParam<bool> {
  Assembly() : cam(64, 10, 500, GetParam()) {  // 1280 bytes in 3 packets
    settings.width = 64;
    settings.height = 10;
    settings.pixelFormat = kMono16;
    // Size and format must agree with the camera's leader, or the blocks end as bad format.
    settings.payloadSize = cam.Payload();
    settings.packetPayload = 500;
    settings.maxResends = 100;
    settings.resendWaitMs = 50;
    sink.payload = cam.Payload();
  }
  Camera cam;
  AssemblySettings settings;
  Sink sink;
};

TEST_P(Assembly, CompleteBlocksCarryTheCameraImage) {
  FrameAssembler a(settings, sink);
  EXPECT_EQ(a.PacketsPerBlock(), 3u);
  cam.Send(a, 7);
  cam.Send(a, 8);
  ASSERT_EQ(sink.frames.size(), 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    const Frame& f = sink.frames[i];
    EXPECT_EQ(f.error, 0u);
    EXPECT_EQ(f.info.blockId, 7 + i);
    EXPECT_EQ(f.info.timestamp, (7 + i) * 1000);
    EXPECT_EQ(f.info.sizeX, 64u);
    EXPECT_EQ(f.info.pixelFormat, kMono16);
    EXPECT_EQ(f.info.outstanding, 0u);
    EXPECT_EQ(sim::CheckPattern(7 + i, f.data.data(), f.data.size()), f.data.size());
  }
  // The first block seen sets the starting point: blocks 1 to 6 are not counted as lost before
  // block 7.
  EXPECT_EQ(sink.lostBlocks, 0u);
}

TEST_P(Assembly, LostPacketWithoutResendIsHandedOverIncomplete) {
  FrameAssembler a(settings, sink);
  cam.Send(a, 1, {2});
  ASSERT_EQ(sink.frames.size(), 1u);
  // The trailer ends the block, and the image is handed over with an error instead of being
  // withheld.
  EXPECT_EQ(sink.frames[0].error, drivers::kErrorCrc);
  EXPECT_EQ(sink.frames[0].info.outstanding, 1u);
  EXPECT_EQ(sink.frames[0].resendState, drivers::kResendNone);
  EXPECT_TRUE(sink.resends.empty());
}

TEST_P(Assembly, ResendRunsRecoverTheBlock) {
  settings.resend = true;
  // 5120 bytes in 11 packets, the last of 120 bytes, leave room for two separate gaps.
  Camera big(64, 40, 500, GetParam());  // 11 packets
  settings.height = 40;
  settings.payloadSize = big.Payload();
  sink.payload = big.Payload();
  FrameAssembler b(settings, sink);
  big.Send(b, 3, {2, 3, 7}, 100);
  ASSERT_EQ(sink.resends.size(), 2u);  // runs 2..3 and 7..7
  EXPECT_EQ(sink.resends[0].first, 2u);
  EXPECT_EQ(sink.resends[0].last, 3u);
  EXPECT_EQ(sink.resends[1].first, 7u);
  EXPECT_EQ(sink.resends[1].last, 7u);
  EXPECT_EQ(sink.resends[0].blockId, 3u);
  EXPECT_EQ(sink.resends[0].extended, GetParam());
  // The trailer has come, but block 3 is held back for its three packets.
  EXPECT_TRUE(sink.frames.empty());
  // The next block is assembled while block 3 waits for its packets.
  Camera::Feed(b, big.Leader(4), 110);
  Camera::Feed(b, big.Data(4, 1), 110);
  // These come 10 ms into the wait of 50. The last of them completes block 3 without another
  // trailer, although block 4 is already under way.
  for (uint32_t k : {2u, 3u, 7u}) Camera::Feed(b, big.Data(3, k), 110);
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.frames[0].info.blockId, 3u);
  EXPECT_EQ(sink.frames[0].error, 0u);
  EXPECT_EQ(sink.frames[0].resendState, drivers::kResendRecovered);
  EXPECT_EQ(sim::CheckPattern(3, sink.frames[0].data.data(), big.Payload()), big.Payload());
}

TEST_P(Assembly, ResendRequestsStopAtTheMaximumAndTheWaitEnds) {
  settings.resend = true;
  // The maximum counts packets, not requests: the missing run 1..2 is cut to 1..1.
  settings.maxResends = 1;
  FrameAssembler a(settings, sink);
  cam.Send(a, 5, {1, 2}, 1000);
  ASSERT_EQ(sink.resends.size(), 1u);
  EXPECT_EQ(sink.resends[0].first, 1u);
  EXPECT_EQ(sink.resends[0].last, 1u);
  // The request went out at 1000 and the wait is 50 ms, so 1049 is still too early and 1050 ends
  // it.
  a.Tick(1049);
  EXPECT_TRUE(sink.frames.empty());
  a.Tick(1050);
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.frames[0].error, drivers::kErrorCrc);
  // Packet 2 was not asked for, but it is missing all the same and counts beside packet 1.
  EXPECT_EQ(sink.frames[0].info.outstanding, 2u);
  EXPECT_EQ(sink.frames[0].resendState, drivers::kResendFailed);
}

TEST_P(Assembly, ImagesLeaveInBlockOrder) {
  settings.resend = true;
  FrameAssembler a(settings, sink);
  cam.Send(a, 1, {2});
  cam.Send(a, 2);  // complete while block 1 still waits
  Camera::Feed(a, cam.Leader(3));
  Camera::Feed(a, cam.Data(3, 1));
  cam.Send(a, 4, {3});  // block 3 never got its trailer
  cam.Send(a, 5);
  // Four blocks held back are too many: block 1 goes without its packets.
  EXPECT_EQ(sink.frames.size(), 3u);
  // Blocks 2 and 3 left behind block 1, having nothing of their own to wait for. Block 4 asked for
  // its packet at time 0 and holds back the complete block 5 until 50.
  a.Tick(49);
  EXPECT_EQ(sink.frames.size(), 3u);
  a.Tick(50);
  ASSERT_EQ(sink.frames.size(), 5u);
  for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(sink.frames[i].info.blockId, i + 1);
  EXPECT_EQ(sink.frames[0].resendState, drivers::kResendFailed);
  EXPECT_EQ(sink.frames[3].resendState, drivers::kResendFailed);
  EXPECT_EQ(sink.frames[4].error, 0u);
}

TEST_P(Assembly, GeometryOtherThanStartedIsBadFormat) {
  FrameAssembler a(settings, sink);
  Camera::Feed(a, cam.Leader(2, 65));
  for (uint32_t k = 1; k <= cam.Packets(); ++k) Camera::Feed(a, cam.Data(2, k));
  Camera::Feed(a, cam.Trailer(2));
  ASSERT_EQ(sink.frames.size(), 1u);
  // The block is handed over with an error, not dropped, and its information shows the 65 pixels
  // the leader announced.
  EXPECT_EQ(sink.frames[0].error, drivers::kErrorBadExeFormat);
  EXPECT_EQ(sink.frames[0].info.sizeX, 65u);
}

TEST_P(Assembly, BlockGapsCountLostBlocksAndTheirPackets) {
  FrameAssembler a(settings, sink);
  cam.Send(a, 5);
  cam.Send(a, 9);
  // Blocks 6, 7 and 8 are missing between 5 and 9; at three packets a block that makes nine.
  EXPECT_EQ(sink.lostBlocks, 3u);
  EXPECT_EQ(sink.lostPackets, 9u);
  // A leader before the trailer hands the unfinished block over.
  Camera::Feed(a, cam.Leader(10));
  Camera::Feed(a, cam.Data(10, 1));
  cam.Send(a, 11);
  ASSERT_EQ(sink.frames.size(), 4u);
  EXPECT_EQ(sink.frames[2].info.blockId, 10u);
  EXPECT_EQ(sink.frames[2].info.outstanding, 2u);
  // Block 10 lacks two packets but was handed over, so it does not count as a lost block.
  EXPECT_EQ(sink.lostBlocks, 3u);
}

TEST_P(Assembly, WithoutABufferTheBlockIsLost) {
  // Block 1 takes the single buffer. Block 2 finds none and is counted with all three of its
  // packets, although they arrived.
  sink.buffers = 1;
  FrameAssembler a(settings, sink);
  cam.Send(a, 1);
  cam.Send(a, 2);
  EXPECT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.lostBlocks, 1u);
  EXPECT_EQ(sink.lostPackets, 3u);
}

TEST_P(Assembly, StrayPacketsAreIgnoredAndRepeatsCountOnce) {
  FrameAssembler a(settings, sink);
  Camera::Feed(a, cam.Data(1, 1));  // before any leader
  Camera::Feed(a, cam.Leader(1));
  Camera::Feed(a, cam.Data(1, 1));
  Camera::Feed(a, cam.Data(1, 1));
  Camera::Feed(a, cam.Data(1, 4));  // beyond the block
  Camera::Feed(a, cam.Data(2, 2));  // another block
  auto bad = cam.Data(1, 2);
  bad[1] = 1;  // nonzero status
  Camera::Feed(a, bad);
  Camera::Feed(a, cam.Trailer(1));
  ASSERT_EQ(sink.frames.size(), 1u);
  // Packet 1 counts once, packet 2 came with a bad status and packet 3 not at all. Counting the
  // repeat would leave one outstanding.
  EXPECT_EQ(sink.frames[0].info.outstanding, 2u);
}

// A packet shorter than its share of the image is not received: it is asked
// for again and its whole copy completes the block; without resend the block
// fails, also for a last packet one byte short of its (shorter) share.
TEST_P(Assembly, AShortPacketStaysMissing) {
  // Takes bytes off the end, so the header stays whole and just the image data is short.
  auto cut = [](std::vector<uint8_t> packet, size_t bytes) {
    packet.resize(packet.size() - bytes);
    return packet;
  };
  settings.resend = true;
  FrameAssembler a(settings, sink);
  Camera::Feed(a, cam.Leader(4), 100);
  Camera::Feed(a, cam.Data(4, 1), 100);
  Camera::Feed(a, cut(cam.Data(4, 2), 400), 100);  // 100 of its 500 bytes
  Camera::Feed(a, cam.Data(4, 3), 100);
  Camera::Feed(a, cam.Trailer(4), 100);
  ASSERT_EQ(sink.resends.size(), 1u);
  EXPECT_EQ(sink.resends[0].first, 2u);
  EXPECT_EQ(sink.resends[0].last, 2u);
  EXPECT_TRUE(sink.frames.empty());
  Camera::Feed(a, cam.Data(4, 2), 110);
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.frames[0].error, 0u);
  EXPECT_EQ(sink.frames[0].resendState, drivers::kResendRecovered);
  EXPECT_EQ(sim::CheckPattern(4, sink.frames[0].data.data(), cam.Payload()), cam.Payload());

  // Switches resend off in the running assembler. Block 4 is out by now, so nothing waits while
  // the times below start again at 0.
  a.SetResend(false);
  Camera::Feed(a, cam.Leader(5));
  Camera::Feed(a, cam.Data(5, 1));
  Camera::Feed(a, cam.Data(5, 2));
  Camera::Feed(a, cut(cam.Data(5, 3), 1));  // 279 of its 280 bytes
  Camera::Feed(a, cam.Trailer(5));
  ASSERT_EQ(sink.frames.size(), 2u);
  EXPECT_EQ(sink.frames[1].error, drivers::kErrorCrc);
  EXPECT_EQ(sink.frames[1].info.outstanding, 1u);
}

INSTANTIATE_TEST_SUITE_P(Ids, Assembly, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Extended" : "Standard"; });

// Id 0 is not used for a block, so 1 follows 0xFFFF without a gap, while 3 after 1 means that
// block 2 was lost.
TEST(Assembly16, BlockIdsWrapPastZero) {
  Camera cam(64, 10, 500, false);
  AssemblySettings s;
  s.width = 64;
  s.height = 10;
  s.pixelFormat = kMono16;
  s.payloadSize = cam.Payload();
  s.packetPayload = 500;
  Sink sink;
  sink.payload = cam.Payload();
  FrameAssembler a(s, sink);
  cam.Send(a, 0xFFFE);
  cam.Send(a, 0xFFFF);
  cam.Send(a, 1);
  EXPECT_EQ(sink.lostBlocks, 0u);
  cam.Send(a, 3);
  EXPECT_EQ(sink.lostBlocks, 1u);
  EXPECT_EQ(sink.frames.size(), 4u);
}

}  // namespace
