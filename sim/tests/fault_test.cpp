// Fault injection on acknowledges, observed with a raw GVCP client.
#include <gtest/gtest.h>

#include "gvcp_client.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/gvcp.h"

using simtest::Ack;
using simtest::GvcpClient;
using simtest::Ip;

namespace {

struct Faults : ::testing::Test {
  void SetUp() override {
    sim::CameraConfig cfg;
    cfg.ip = Ip("127.0.0.8");
    cam = std::make_unique<sim::Camera>(cfg);
    std::string err;
    ASSERT_TRUE(cam->Start(&err)) << err;
    c.SetTarget(cfg.ip);
  }
  // Sends one READREG of the version register and collects what comes back.
  std::vector<Ack> Ask(uint16_t id, uint32_t waitMs = 300) {
    // Send is used instead of Exchange, which would pass over stale ids and pending acknowledges
    // and stop at the first match, hiding just what these tests count.
    EXPECT_TRUE(c.Send(sim::gvcp::kReadRegCmd, 0x01, id, simtest::Be32(sim::reg::kVersion)));
    std::vector<Ack> got;
    // The wait starts anew after each acknowledge and the loop ends on the first silence, so every
    // call takes at least waitMs, even when the answer comes at once.
    for (Ack a = c.Receive(waitMs); a.received; a = c.Receive(waitMs)) got.push_back(a);
    return got;
  }
  std::unique_ptr<sim::Camera> cam;
  GvcpClient c{Ip("127.0.0.1")};
};

TEST_F(Faults, AcknowledgeRulesTable) {
  // Each row gives the number of acknowledges for one request with id 10 and the fields of the
  // first. StaleId, for example, yields two: one with id 9, then the proper one with id 10.
  struct Case {
    sim::AckFault fault;
    uint32_t delayMs;
    size_t acks;
    uint16_t firstId, firstAnswer, firstStatus;
  } cases[] = {
      {sim::AckFault::Drop, 0, 0, 0, 0, 0},
      {sim::AckFault::StaleId, 0, 2, 9, sim::gvcp::kReadRegAck, 0},
      {sim::AckFault::Duplicate, 0, 2, 10, sim::gvcp::kReadRegAck, 0},
      {sim::AckFault::WrongAnswer, 0, 1, 10, sim::gvcp::kReadRegAck + 2, 0},
      {sim::AckFault::Status, 0, 1, 10, sim::gvcp::kReadRegAck, 0x8007},
      {sim::AckFault::Pending, 150, 2, 10, sim::gvcp::kPendingAck, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.fault));
    sim::AckRule r;
    r.fault = k.fault;
    r.command = sim::gvcp::kReadRegCmd;
    r.delayMs = k.delayMs;
    // Set for every rule, yet only the Status row expects to see it in an acknowledge; the others
    // expect status 0.
    r.status = 0x8007;
    cam->AddAckRule(r);
    std::vector<Ack> got = Ask(10);
    ASSERT_EQ(got.size(), k.acks);
    // The Drop row leaves the list empty, so there is no first or last acknowledge to look at.
    if (!got.empty()) {
      EXPECT_EQ(got[0].ackId, k.firstId);
      EXPECT_EQ(got[0].answer, k.firstAnswer);
      EXPECT_EQ(got[0].status, k.firstStatus);
      EXPECT_EQ(got.back().ackId, 10);
    }
    // The cases share one camera, so a rule that outlived its case would spoil the next row; a
    // plain single answer shows that it is gone.
    EXPECT_EQ(Ask(11).size(), 1u);  // a rule of count 1 is used up
  }
}

TEST_F(Faults, NthAcknowledgeDelayedAndSilence) {
  sim::AckRule r;
  r.fault = sim::AckFault::Delay;
  r.skip = 2;  // the third acknowledge
  r.delayMs = 400;
  cam->AddAckRule(r);
  EXPECT_EQ(Ask(1, 100).size(), 1u);
  EXPECT_EQ(Ask(2, 100).size(), 1u);
  EXPECT_EQ(Ask(3, 100).size(), 0u);  // not within 100 ms
  // Ask(3) gave up after about 100 ms and the acknowledge is due at about 400 ms, so a further 600
  // ms catches it with room to spare.
  Ack late = c.Receive(600);
  ASSERT_TRUE(late.received);
  EXPECT_EQ(late.ackId, 3);
  cam->SetSilent(true);
  EXPECT_EQ(Ask(4).size(), 0u);
  cam->SetSilent(false);
  EXPECT_EQ(Ask(5).size(), 1u);
  // A forced status on one address only.
  sim::AckRule s;
  s.fault = sim::AckFault::Status;
  s.address = sim::reg::kCcp;
  // With a count of 0 the rule answers both reads of the address below, while the read of the
  // version register shows that other addresses are left alone.
  s.count = 0;
  s.status = 0x8006;
  cam->AddAckRule(s);
  uint32_t v;
  EXPECT_EQ(c.ReadReg(sim::reg::kCcp, &v), 0x8006);
  EXPECT_EQ(c.ReadReg(sim::reg::kCcp, &v), 0x8006);
  EXPECT_EQ(c.ReadReg(sim::reg::kVersion, &v), 0);
}

TEST_F(Faults, ControlLostClearsTheChannels) {
  ASSERT_EQ(c.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kScp0, 5000), 0);
  cam->LoseControl();
  // Starts at 1 because ReadReg leaves the value alone on failure; a 0 afterwards must have come
  // from the camera.
  uint32_t v = 1;
  EXPECT_EQ(c.ReadReg(sim::reg::kCcp, &v), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(c.ReadReg(sim::reg::kScp0, &v), 0);
  EXPECT_EQ(v, 0u);
  // The same write succeeded above while the client held control, so the refusal comes from the
  // loss of control and not from the value.
  EXPECT_EQ(c.WriteReg(sim::reg::kScp0, 5000), sim::gvcp::kAccessDenied);
}

TEST_F(Faults, ActionOnlyWhenKeysMatch) {
  ASSERT_EQ(c.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kActionDeviceKey, 0x11), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kActionGroupKey0, 0x22), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kActionGroupMask0, 0x1), 0);
  // Sends device key, group key and group mask as three big-endian words, 12 bytes in all. The
  // camera's mask is 1: a mask of 2 shares no bit with it (2 & 1 = 0), while 3 does (3 & 1 = 1).
  auto action = [&](uint32_t dev, uint32_t group, uint32_t mask) {
    std::vector<uint8_t> p;
    for (uint32_t w : {dev, group, mask}) {
      auto b = simtest::Be32(w);
      p.insert(p.end(), b.begin(), b.end());
    }
    return c.Exchange(sim::gvcp::kActionCmd, p, 0x01, 300);
  };
  EXPECT_FALSE(action(0x12, 0x22, 1).received);  // other device key: no acknowledge
  EXPECT_FALSE(action(0x11, 0x22, 2).received);  // mask does not meet the group's
  Ack a = action(0x11, 0x22, 3);
  ASSERT_TRUE(a.received);
  EXPECT_EQ(a.answer, sim::gvcp::kActionAck);
  EXPECT_EQ(a.status, 0);
  // The two actions that did not match must leave no Action entry, so the count is 1 and not 3.
  EXPECT_EQ(cam->Log().Count([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Action; }), 1u);
}

TEST_F(Faults, EventsReachTheMessageChannelAndAreAcknowledged) {
  // A second socket plays the message channel's receiver, so the event can't get mixed up with the
  // acknowledges that c waits for.
  GvcpClient host(Ip("127.0.0.1"));
  ASSERT_EQ(c.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kMcda, 0x7F000001), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kMcp, host.port()), 0);
  sim::EventSpec e;
  e.eventId = 0x9001;
  e.withData = true;
  e.extendedIds = true;
  // Needs more than 32 bits, so that the high word, 1, can be told from the low word, 2, in the
  // payload.
  e.blockId = 0x100000002ull;
  e.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bool acked = false;
  // SendEvent's result depends on an acknowledge that this thread has yet to send, so the call
  // runs on a thread of its own.
  std::thread t([&] { acked = cam->SendEvent(e); });
  Ack cmd = host.Receive(1000);  // the command, read with the acknowledge layout
  ASSERT_TRUE(cmd.received);
  EXPECT_EQ(cmd.answer, sim::gvcp::kEventDataCmd);  // bytes 2..3
  EXPECT_EQ(cmd.length, 40);                          // 24 + 16 bytes of data
  ASSERT_EQ(cmd.payload.size(), 40u);
  EXPECT_EQ(simtest::GetBe32(cmd.payload, 8), 1u);  // block id high
  // Eight header bytes: status 0, answer 0x00C3, length 0, and the command's own id, high byte
  // first. It goes back to the port the command came from, not to the default command port.
  std::vector<uint8_t> ack = {0, 0, 0x00, 0xC3, 0, 0, static_cast<uint8_t>(cmd.ackId >> 8),
                              static_cast<uint8_t>(cmd.ackId)};
  host.SendRaw(ack, cmd.fromIp, cmd.fromPort);
  // acked is written by the other thread, so it may be read only after the join.
  t.join();
  EXPECT_TRUE(acked);
  EXPECT_EQ(cam->Log().Count([](const sim::LogEntry& x) { return x.kind == sim::LogKind::EventAck; }), 1u);
}

}  // namespace
