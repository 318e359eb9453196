// Cameras behind veth links: discovery on two adapters and FORCEIP, observed
// with a raw GVCP client on the host side. The cameras run in this process
// or in camsim's camera service (sim/camera_net.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "os/net.h"

#include "gvcp_client.h"
#include "sim/gvcp.h"
#include "sim/camera_net.h"

using simtest::Ack;
using simtest::GvcpClient;
using simtest::Ip;

namespace {

sim::CameraConfig At(const char* ip, uint8_t macLast) {
  sim::CameraConfig c;
  c.ip = Ip(ip);
  c.mac[5] = macLast;
  return c;
}

std::set<uint32_t> Discover(GvcpClient& c, uint8_t flags = 0x01) {
  std::set<uint32_t> found;
  EXPECT_TRUE(c.Send(sim::gvcp::kDiscoveryCmd, flags, 1, {}, 0xFFFFFFFFu));
  for (;;) {
    Ack a = c.Receive(300);
    if (!a.received) break;
    if (a.answer == sim::gvcp::kDiscoveryAck && a.payload.size() == 248) found.insert(a.fromIp);
  }
  return found;
}

std::vector<uint8_t> ForceIpPayload(const sim::CameraConfig& target, const char* ip, const char* mask) {
  sim::gvcp::ForceIpPayload f{};
  f.macHigh.set(sim::wire::GetBe16(target.mac));
  f.macLow.set(sim::wire::GetBe32(target.mac + 2));
  f.ip.set(os::NetToHost32(Ip(ip)));
  f.mask.set(os::NetToHost32(Ip(mask)));
  std::vector<uint8_t> p(sizeof f);
  std::memcpy(p.data(), &f, sizeof f);
  return p;
}

struct TwoAdapters : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(net.AddAdapter("10.10.1.1"), 0) << net.Error();
    ASSERT_EQ(net.AddAdapter("10.10.2.1"), 1) << net.Error();
    a = net.AddCamera(0, At("10.10.1.10", 1));
    ASSERT_NE(a, nullptr) << net.Error();
    c = net.AddCamera(0, At("10.10.1.11", 3));
    ASSERT_NE(c, nullptr) << net.Error();
    b = net.AddCamera(1, At("10.10.2.10", 2));
    ASSERT_NE(b, nullptr) << net.Error();
  }
  std::unique_ptr<sim::CameraNet> owner = sim::OpenCameraNet();
  sim::CameraNet& net = *owner;
  sim::CameraControl *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(TwoAdapters, AdapterTableListsTheHostEnds) {
  std::vector<os::Adapter> list;
  ASSERT_TRUE(os::GetAdapters(&list));
  // The adapters with an address (under Wine the list may hold links of
  // earlier cases, without one: see tools/wine-ctest).
  std::set<std::string> names;
  for (const os::Adapter& x : list) {
    if (x.addresses.empty() || x.addresses[0].address == 0) continue;
    names.insert(x.name);
    if (x.name == net.HostInterface(0)) {
      ASSERT_FALSE(x.addresses.empty());
      EXPECT_EQ(x.addresses[0].address, Ip("10.10.1.1"));
      EXPECT_EQ(x.addresses[0].mask, Ip("255.255.255.0"));
      EXPECT_TRUE(x.operational);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{net.HostInterface(0), net.HostInterface(1)}));
}

TEST_F(TwoAdapters, DiscoveryBroadcastReachesOnlyTheCamerasBehindItsAdapter) {
  GvcpClient h0(Ip("10.10.1.1")), h1(Ip("10.10.2.1"));
  EXPECT_EQ(Discover(h0), (std::set<uint32_t>{Ip("10.10.1.10"), Ip("10.10.1.11")}));
  EXPECT_EQ(Discover(h1), (std::set<uint32_t>{Ip("10.10.2.10")}));
  // A camera outside the adapter's subnet is heard all the same.
  ASSERT_NE(net.AddCamera(1, At("192.168.9.10", 9)), nullptr) << net.Error();
  EXPECT_EQ(Discover(h1), (std::set<uint32_t>{Ip("10.10.2.10"), Ip("192.168.9.10")}));
  // Asked for broadcast acknowledges, the cameras broadcast them: a socket
  // on any address hears them (one bound to the adapter's address does on
  // Windows only).
  GvcpClient sender(Ip("10.10.1.1"), 39000, true), listener(0, 39000, true);
  Discover(sender, 0x11);
  std::set<uint32_t> got;
  for (;;) {
    Ack r = listener.Receive(300);
    if (!r.received) break;
    got.insert(r.fromIp);
  }
  EXPECT_EQ(got, (std::set<uint32_t>{Ip("10.10.1.10"), Ip("10.10.1.11")}));
  auto acks = a->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Ack && e.command == sim::gvcp::kDiscoveryAck;
  });
  ASSERT_FALSE(acks.empty());
  EXPECT_EQ(acks.back().peerIp, 0xFFFFFFFFu);
}

TEST_F(TwoAdapters, ForceIpMovesOnlyTheCameraWithThatMac) {
  GvcpClient h0(Ip("10.10.1.1"));
  ASSERT_TRUE(h0.Send(sim::gvcp::kForceIpCmd, 0x01, 7, ForceIpPayload(a->Config(), "10.10.1.50", "255.255.255.0"),
                      0xFFFFFFFFu));
  Ack ack = h0.Receive(1000);
  ASSERT_TRUE(ack.received);
  EXPECT_EQ(ack.answer, sim::gvcp::kForceIpAck);
  EXPECT_EQ(ack.ackId, 7);
  EXPECT_EQ(ack.fromIp, Ip("10.10.1.50"));
  EXPECT_EQ(a->CurrentIp(), Ip("10.10.1.50"));
  EXPECT_EQ(c->CurrentIp(), Ip("10.10.1.11"));
  h0.SetTarget(Ip("10.10.1.50"));
  uint32_t v = 0;
  ASSERT_EQ(h0.ReadReg(sim::reg::kCurrentIp, &v), 0);
  EXPECT_EQ(v, 0x0A0A0132u);
  EXPECT_EQ(Discover(h0), (std::set<uint32_t>{Ip("10.10.1.50"), Ip("10.10.1.11")}));

  // Address 0 restarts the IP configuration: back to the persistent address,
  // without an acknowledge.
  ASSERT_TRUE(h0.Send(sim::gvcp::kForceIpCmd, 0x01, 8, ForceIpPayload(a->Config(), "0.0.0.0", "0.0.0.0"),
                      0xFFFFFFFFu));
  EXPECT_FALSE(h0.Receive(300).received);
  EXPECT_EQ(a->CurrentIp(), Ip("10.10.1.10"));

  // An address another device holds is refused: the camera goes link-local.
  a->SetIpCollision(Ip("10.10.1.60"));
  ASSERT_TRUE(h0.Send(sim::gvcp::kForceIpCmd, 0x01, 9, ForceIpPayload(a->Config(), "10.10.1.60", "255.255.255.0"),
                      0xFFFFFFFFu));
  EXPECT_FALSE(h0.Receive(300).received);
  EXPECT_EQ(a->CurrentIp(), Ip("169.254.0.1"));
}

TEST_F(TwoAdapters, ForceIpIntoAnotherSubnetAcknowledgesByBroadcast) {
  // With a default route a socket on any address can broadcast (through it).
  ASSERT_TRUE(net.SetDefaultRoute(1)) << net.Error();
  GvcpClient any(0);
  EXPECT_TRUE(any.Send(sim::gvcp::kDiscoveryCmd, 0x01, 1, {}, 0xFFFFFFFFu));
  Ack d = any.Receive(500);
  ASSERT_TRUE(d.received);
  EXPECT_EQ(d.fromIp, Ip("10.10.2.10"));
  GvcpClient sender(Ip("10.10.2.1"), 39001, true), listener(0, 39001, true);
  ASSERT_TRUE(sender.Send(sim::gvcp::kForceIpCmd, 0x01, 3, ForceIpPayload(b->Config(), "192.168.7.20", "255.255.255.0"),
                          0xFFFFFFFFu, 3956));
  Ack ack = listener.Receive(1000);
  ASSERT_TRUE(ack.received);
  EXPECT_EQ(ack.answer, sim::gvcp::kForceIpAck);
  EXPECT_EQ(ack.fromIp, Ip("192.168.7.20"));
  EXPECT_EQ(b->CurrentIp(), Ip("192.168.7.20"));
}

}  // namespace
