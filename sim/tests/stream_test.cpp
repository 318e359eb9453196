// The GVSP face: blocks, both header forms, frame limits, packet resend, the
// test packet; received with a raw socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "gvcp_client.h"
#include "gvsp_receiver.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/gvcp.h"
#include "sim/gvsp.h"
#include "sim/pattern.h"

using simtest::Block;
using simtest::Collect;
using simtest::GvcpClient;
using simtest::Ip;
using simtest::Packet;
using simtest::Receiver;

namespace {

// Start leaves a camera that is controlled by gvcp and streams to rx, so a test has just to add
// its faults and call Acquire. Settings that Start overwrites, such as the image size and frame
// rate, cannot be chosen through the configuration; a test that needs others writes the registers
// afterwards.
struct StreamFixture : ::testing::Test {
  void Start(sim::CameraConfig cfg = {}) {
    cfg.ip = Ip("127.0.0.7");
    cfg.width = 64;
    cfg.height = 40;  // 5120 bytes of Mono16
    cfg.frameRate = 100;
    cam = std::make_unique<sim::Camera>(cfg);
    std::string err;
    ASSERT_TRUE(cam->Start(&err)) << err;
    gvcp.SetTarget(cfg.ip);
    // Control comes first, because the two writes of the stream destination are refused without
    // it.
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kScda0, 0x7F000001), 0);
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kScp0, rx.port()), 0);
  }
  // As the tests use it, mode 0 runs until stopped, 1 sends one frame and 2 sends count frames.
  // The start command is written last, when the mode and the count are already in place.
  void Acquire(uint32_t mode, uint32_t count = 1) {
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionMode, mode), 0);
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionFrameCount, count), 0);
    ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionStart, 1), 0);
  }
  // The stream channel field defaults to the maker's library's.
  void Resend(bool extended, uint64_t block, uint32_t first, uint32_t last, uint16_t channel = 1) {
    std::vector<uint8_t> p = {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel)};
    // With extended ids the 16-bit field stays 0, the flag 0x10 is set and the 64-bit id follows
    // the packet range. Block 0x100000001 is then sent as the two words 1 and 1 at the end.
    uint16_t b16 = extended ? 0 : static_cast<uint16_t>(block);
    p.push_back(static_cast<uint8_t>(b16 >> 8));
    p.push_back(static_cast<uint8_t>(b16));
    for (uint32_t w : {first, last}) {
      auto x = simtest::Be32(w);
      p.insert(p.end(), x.begin(), x.end());
    }
    if (extended)
      for (uint32_t w : {static_cast<uint32_t>(block >> 32), static_cast<uint32_t>(block)}) {
        auto x = simtest::Be32(w);
        p.insert(p.end(), x.begin(), x.end());
      }
    ASSERT_TRUE(gvcp.Send(sim::gvcp::kPacketResendCmd, extended ? 0x10 : 0x00, gvcp.NextId(), p));
  }
  std::unique_ptr<sim::Camera> cam;
  GvcpClient gvcp{Ip("127.0.0.1")};
  Receiver rx;
};

TEST_F(StreamFixture, SingleFrameStandardIdsCarriesThePattern) {
  sim::CameraConfig cfg;
  cfg.versionMajor = 1;
  cfg.versionMinor = 2;
  cfg.firstBlockId = 0x1234;
  Start(cfg);
  Acquire(1);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  ASSERT_EQ(blocks.size(), 1u);
  const Block& b = blocks.begin()->second;
  EXPECT_EQ(blocks.begin()->first, 0x1234u);
  EXPECT_TRUE(b.leader);
  EXPECT_TRUE(b.trailer);
  EXPECT_EQ(b.sizeX, 64u);
  EXPECT_EQ(b.sizeY, 40u);
  EXPECT_EQ(b.pixelFormat, sim::reg::kMono16);
  // 5120 image bytes at 1280 per packet fill exactly four packets, so none is short.
  EXPECT_EQ(b.payload.size(), 4u);  // 1280 bytes per packet
  std::vector<uint8_t> img = b.Image();
  ASSERT_EQ(img.size(), 5120u);
  EXPECT_EQ(sim::CheckPattern(0x1234, img.data(), img.size()), img.size());
  EXPECT_FALSE(cam->Transmitting());
}

TEST_F(StreamFixture, MultiFrameExtendedIdsAndBlockIdWrap) {
  sim::CameraConfig cfg;  // version 2.0: extended ids
  cfg.firstBlockId = 0xFFFFFFFFull;
  Start(cfg);
  // The extended header is 12 bytes longer, so 48 bytes come off the packet size: 2048 leaves
  // 2000, and 5120 bytes travel as 2000, 2000 and 1120.
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kScps0, 0x40000000 | 2048), 0);
  Acquire(2, 3);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  ASSERT_EQ(blocks.size(), 3u);
  // The ids run over the 32-bit border without a gap. The map iterates in ascending order, so the
  // blocks can be compared with this list one by one.
  uint64_t expect[] = {0xFFFFFFFFull, 0x100000000ull, 0x100000001ull};
  int i = 0;
  for (auto& [id, b] : blocks) {
    EXPECT_EQ(id, expect[i++]);
    std::vector<uint8_t> img = b.Image();
    EXPECT_EQ(b.payload.size(), 3u);  // 2000 bytes per packet
    EXPECT_EQ(sim::CheckPattern(id, img.data(), img.size()), 5120u);
  }
}

TEST_F(StreamFixture, SixteenBitBlockIdsSkipZero) {
  sim::CameraConfig cfg;
  cfg.extendedIds = 0;
  // The largest 16-bit id is followed by 1. Id 0 is left out of the count of images; the test
  // packet carries it.
  cfg.firstBlockId = 0xFFFF;
  Start(cfg);
  Acquire(2, 2);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks.count(0xFFFF), 1u);
  EXPECT_EQ(blocks.count(1), 1u);
}

TEST_F(StreamFixture, ContinuousUntilStopped) {
  Start();
  Acquire(0);
  // At 100 frames a second about 20 frames fit in here. The test asks for 5, which leaves room for
  // a slow machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kAcquisitionStop, 1), 0);
  std::map<uint64_t, Block> blocks;
  Collect(rx, &blocks);
  EXPECT_GE(blocks.size(), 5u);
  EXPECT_FALSE(cam->Transmitting());
  // A stop lets the block in progress finish, so no block may lack its trailer.
  for (auto& [id, b] : blocks) EXPECT_TRUE(b.trailer) << id;
}

// A camera interleaves resent packets with the block it is sending: a
// receiver that asks during the block has them before that block's trailer.
TEST_F(StreamFixture, ResendDuringABlockComesBeforeItsTrailer) {
  sim::CameraConfig cfg;
  cfg.firstBlockId = 9;
  Start(cfg);
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kWidth, 1024), 0);
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kHeight, 140), 0);
  // The image has 1024 * 140 * 2 = 286720 bytes. Thirty-two packets of 8952 hold 286464, and the
  // last 256 bytes need packet 33.
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kScps0, 9000), 0);    // 33 packets of up to 8952 bytes
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kScpd0, 200000), 0);  // paced: batches of 7 packets
  sim::BlockRule drop;
  drop.fault = sim::BlockFault::Drop;
  drop.first = drop.last = 2;
  cam->AddBlockRule(drop);
  // The camera goes on after packet 3 only once the request is there, so
  // however late this reader is, the request comes during the block.
  sim::BlockRule await;
  await.fault = sim::BlockFault::AwaitResend;
  await.first = await.last = 3;
  cam->AddBlockRule(await);
  Acquire(1);
  std::vector<uint32_t> order;  // packet ids as they came
  Packet p;
  while (rx.Next(&p) && p.format != sim::gvsp::kFormatTrailer) {
    if (p.format == sim::gvsp::kFormatPayload) {
      // Packet 3 is the first sign of the gap, and the camera holds the block there until this
      // request arrives.
      if (p.id == 3) Resend(true, 9, 2, 2);
      order.push_back(p.id);
    }
  }
  // The loop also ends when no packet comes, so the trailer has to be confirmed before the order
  // is judged.
  ASSERT_EQ(p.format, sim::gvsp::kFormatTrailer);
  ASSERT_EQ(order.size(), 33u);
  EXPECT_EQ(order[0], 1u);
  // Packet 3 directly after 1 proves that packet 2 was really left out at first. With 33 packets
  // in all, its one later arrival can only be the resent one.
  EXPECT_EQ(order[1], 3u);
  EXPECT_NE(std::find(order.begin(), order.end(), 2u), order.end());
}

TEST_F(StreamFixture, DroppedPacketsComeBackOnResend) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    sim::CameraConfig cfg;
    cfg.extendedIds = extended;
    cfg.firstBlockId = 77;
    Start(cfg);
    sim::BlockRule drop;
    drop.fault = sim::BlockFault::Drop;
    drop.first = 2;
    drop.last = 3;
    cam->AddBlockRule(drop);
    Acquire(1);
    std::map<uint64_t, Block> blocks;
    Collect(rx, &blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[77].payload.size(), 2u);
    // The resent packets are collected into the same map, so they fill the gap in the block
    // already there: two packets become four.
    Resend(extended, 77, 2, 3);
    Collect(rx, &blocks);
    ASSERT_EQ(blocks[77].payload.size(), 4u);
    std::vector<uint8_t> img = blocks[77].Image();
    EXPECT_EQ(sim::CheckPattern(77, img.data(), img.size()), 5120u);
    // First 0 and last all ones ask for the whole block again.
    blocks.clear();
    // The last packet id is a 24-bit number in the standard form and a 32-bit one in the extended
    // form, so all ones differs between them. The map was emptied before, which makes the leader,
    // the trailer and the four packets count only if they were sent again.
    Resend(extended, 77, 0, extended ? 0xFFFFFFFFu : 0xFFFFFFu);
    Collect(rx, &blocks);
    EXPECT_TRUE(blocks[77].leader);
    EXPECT_TRUE(blocks[77].trailer);
    EXPECT_EQ(blocks[77].payload.size(), 4u);
    // A block no longer held: a packet with status PACKET_UNAVAILABLE.
    Resend(extended, 5000, 1, 1);
    Packet p;
    ASSERT_TRUE(rx.Next(&p));
    EXPECT_EQ(p.status, sim::gvcp::kPacketUnavailable);
    EXPECT_EQ(p.block, 5000u);
    auto resent = cam->Log().Find([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Resent; });
    ASSERT_GE(resent.size(), 1u);
    // One request for a range is logged as one entry that holds both of its ends.
    EXPECT_EQ(resent[0].packetId, 2u);
    EXPECT_EQ(resent[0].lastPacketId, 3u);
    // Destroyed here so that the camera of the next round, which uses the same address, is not
    // built while this one still exists.
    cam.reset();
  }
}

// A strict camera serves resends of its own channel only.
TEST_F(StreamFixture, StrictCameraRefusesResendsOfAnotherChannel) {
  sim::CameraConfig cfg;
  cfg.extendedIds = 0;
  cfg.firstBlockId = 77;
  cfg.strictResendChannel = 0;
  Start(cfg);
  cam->AddBlockRule({sim::BlockFault::Drop, 77, 1, 2, 2});
  Acquire(1);
  Packet p;
  while (rx.Next(&p) && p.format != sim::gvsp::kFormatTrailer) {
  }
  ASSERT_EQ(p.format, sim::gvsp::kFormatTrailer);
  Resend(false, 77, 2, 2, 1);
  // Waiting for the refusal in the log shows that the first request has been dealt with before the
  // second goes out, so the packet that comes next can be put down to channel 0.
  ASSERT_TRUE(cam->Log().WaitFor(
      [](const sim::LogEntry& e) {
        return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kPacketResendCmd &&
               e.note == "no such stream channel";
      },
      2000));
  Resend(false, 77, 2, 2, 0);
  ASSERT_TRUE(rx.Next(&p, 2000));
  EXPECT_EQ(p.block, 77u);
  EXPECT_EQ(p.id, 2u);
  const auto resent = [](const sim::LogEntry& e) { return e.kind == sim::LogKind::Resent; };
  ASSERT_TRUE(cam->Log().WaitFor(resent, 2000));
  EXPECT_EQ(cam->Log().Count(resent), 1u) << "only the resend of channel 0";
}

TEST_F(StreamFixture, BlockFaults) {
  Start();
  // The same rule object is reused, so fields set for one fault carry over to the next: the packet
  // range 1 to 1 of the status fault is still set when the geometry rule is added.
  sim::BlockRule r;
  r.fault = sim::BlockFault::NoTrailer;
  cam->AddBlockRule(r);
  r.fault = sim::BlockFault::Status;
  r.first = r.last = 1;
  r.value = 0x8FFF;
  cam->AddBlockRule(r);
  r.fault = sim::BlockFault::WrongGeometry;
  r.value = 8;
  cam->AddBlockRule(r);
  Acquire(1);
  std::vector<Packet> got;
  Packet p;
  while (rx.Next(&p, 300)) got.push_back(p);
  ASSERT_EQ(got.size(), 5u);  // leader, 4 payload packets, no trailer
  EXPECT_EQ(got[0].format, sim::gvsp::kFormatLeader);
  // The width is a big-endian word at offset 16 of the leader: the real 64 plus the rule's 8 gives
  // 72.
  EXPECT_EQ(sim::wire::GetBe32(&got[0].body[16]), 72u);
  EXPECT_EQ(got[1].status, 0x8FFF);
  EXPECT_EQ(got[4].format, sim::gvsp::kFormatPayload);
}

TEST_F(StreamFixture, ReorderDuplicateTruncate) {
  Start();
  sim::BlockRule r;
  r.fault = sim::BlockFault::Reorder;
  r.first = 1;
  r.last = 3;
  cam->AddBlockRule(r);
  r.fault = sim::BlockFault::Duplicate;
  r.first = r.last = 4;
  cam->AddBlockRule(r);
  r.fault = sim::BlockFault::Truncate;
  r.first = r.last = 2;
  r.value = 100;
  cam->AddBlockRule(r);
  Acquire(1);
  std::vector<uint32_t> ids;
  std::vector<size_t> sizes;
  Packet p;
  while (rx.Next(&p, 300)) {
    ids.push_back(p.id);
    sizes.push_back(p.body.size());
  }
  // Id 0 is the leader and 5 the trailer. Reordering 1 to 3 moves packet 1 behind 3, and packet 4
  // comes twice. The sizes below use positions in this list, so sizes[1] belongs to packet 2 and
  // sizes[3] to packet 1.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 3, 1, 4, 4, 5}));
  ASSERT_EQ(sizes.size(), 7u);
  EXPECT_EQ(sizes[1], 100u);   // packet 2 cut
  EXPECT_EQ(sizes[3], 1280u);  // packet 1 whole, late
}

TEST_F(StreamFixture, TestPacketFollowsTheLfsr) {
  Start();
  ASSERT_EQ(gvcp.WriteReg(sim::reg::kScps0, 0xC0000000u | 1500), 0);
  Packet p;
  ASSERT_TRUE(rx.Next(&p));
  EXPECT_EQ(p.block, 0u);
  // 1500 less 36 bytes of headers. The test packet has the short header even though this camera
  // uses extended ids for its images.
  ASSERT_EQ(p.body.size(), 1464u);
  uint16_t lfsr = 0xFFFF;
  for (size_t i = 0; i < p.body.size(); ++i) {
    // Each byte is the low half of the register, which then shifts right by one and is combined
    // with 0x8016 if a 1 fell out. From 0xFFFF the first byte is 0xFF, the register becomes 0x7FFF
    // ^ 0x8016 = 0xFFE9, and the second byte is 0xE9.
    ASSERT_EQ(p.body[i], static_cast<uint8_t>(lfsr)) << i;
    bool out = lfsr & 1;
    lfsr = static_cast<uint16_t>(lfsr >> 1);
    if (out) lfsr ^= 0x8016;
  }
  uint32_t v = 0;
  ASSERT_EQ(gvcp.ReadReg(sim::reg::kScps0, &v), 0);
  EXPECT_EQ(v, 0x40000000u | 1500);  // the fire bit does not stay set
  EXPECT_EQ(gvcp.WriteReg(sim::reg::kScps0, 20000), sim::gvcp::kInvalidParameter);
}

}  // namespace
