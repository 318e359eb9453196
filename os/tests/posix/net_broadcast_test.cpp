// A socket bound to an adapter's address hears that adapter's broadcasts, as
// on Windows: checked across veth links whose far ends lie in namespaces of
// their own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "os/net.h"
#include "os/netns.h"

namespace {

// Checks which datagrams a UDP socket receives when it is bound to one adapter's address with
// BindReceivingBroadcasts, compared with a plain bind. The fixture builds two veth links, keeps
// one end of each in the test's namespace and puts the other into a namespace of its own with a
// sending socket there. Tests send labelled texts from the far sockets with FarSend, collect what
// arrives with Drain and compare the set of labels. The links must be up and running before
// anything is sent.
uint32_t Ip(const char* dotted) { return os::AddressFromString(dotted); }
const uint32_t kMask24 = Ip("255.255.255.0");

class InterfaceBroadcasts : public ::testing::Test {
 protected:
  void SetUp() override {
    Link(0, "olkb0a", "olkb0b", "10.79.0.1", "10.79.0.2");
    Link(1, "olkb1a", "olkb1b", "10.79.1.1", "10.79.1.2");
    // A second address on the first adapter: not the socket's.
    ASSERT_TRUE(os::AddInterfaceAddress(os::kNoNetNamespace, "olkb0a", Ip("10.79.0.9"), kMask24));
  }
  // Runs even if SetUp stopped half way, which is why the members start out as invalid values.
  // Deleting the near end of a veth pair removes its far end too.
  void TearDown() override {
    for (os::Socket s : far_) os::CloseSocket(s);
    os::DeleteInterface(os::kNoNetNamespace, "olkb0a");
    os::DeleteInterface(os::kNoNetNamespace, "olkb1a");
    for (os::NetNamespace ns : ns_) os::CloseNetNamespace(ns);
  }
  void Link(int i, const char* hostEnd, const char* farEnd, const char* hostIp, const char* farIp) {
    ns_[i] = os::CreateNetNamespace();
    ASSERT_NE(ns_[i], os::kNoNetNamespace);
    ASSERT_TRUE(os::CreateVethPair(os::kNoNetNamespace, hostEnd, ns_[i], farEnd, 0));
    ASSERT_TRUE(os::AddInterfaceAddress(os::kNoNetNamespace, hostEnd, Ip(hostIp), kMask24));
    ASSERT_TRUE(os::AddInterfaceAddress(ns_[i], farEnd, Ip(farIp), kMask24));
    ASSERT_TRUE(os::SetInterfaceUp(os::kNoNetNamespace, hostEnd, true));
    ASSERT_TRUE(os::SetInterfaceUp(ns_[i], farEnd, true));
    // Both ends need a carrier before use; a datagram sent earlier could be lost and look like a
    // filtered one.
    ASSERT_TRUE(os::WaitInterfaceRunning(os::kNoNetNamespace, hostEnd, 2000));
    ASSERT_TRUE(os::WaitInterfaceRunning(ns_[i], farEnd, 2000));
    // A socket belongs to the namespace it is created in. The scope lasts until Link returns;
    // afterwards far_[i] still sends from the far side although the test runs in the near one.
    os::ScopedNetNamespace inside(ns_[i]);
    ASSERT_TRUE(inside.ok());
    far_[i] = os::UdpSocket();
    ASSERT_TRUE(os::Bind(far_[i], Ip(farIp), 0));
    ASSERT_TRUE(os::SetBroadcast(far_[i], true));
  }
  void FarSend(int i, const std::string& text, const char* to, uint16_t port) {
    ASSERT_EQ(os::SendTo(far_[i], text.data(), text.size(), Ip(to), port), static_cast<int>(text.size()));
  }
  // Texts that arrive until the socket stays quiet for 300 ms.
  static std::set<std::string> Drain(os::Socket s, uint32_t* from = nullptr) {
    std::set<std::string> got;
    char buf[64];
    // The timeout is in microseconds and starts again after each datagram. The set drops order and
    // duplicates, and from keeps the address of the last sender.
    while (os::SelectRead(s, 300000) == 1) {
      const int n = os::ReceiveFrom(s, buf, sizeof buf, from, nullptr);
      if (n > 0) got.insert(std::string(buf, static_cast<size_t>(n)));
    }
    return got;
  }

  os::NetNamespace ns_[2] = {os::kNoNetNamespace, os::kNoNetNamespace};
  os::Socket far_[2] = {os::kInvalidSocket, os::kInvalidSocket};
};

TEST_F(InterfaceBroadcasts, AdapterBoundSocketHearsItsAdaptersBroadcastsAndNothingElse) {
  os::Socket rx = os::UdpSocket();
  ASSERT_TRUE(os::BindReceivingBroadcasts(rx, Ip("10.79.0.1"), 0));
  ASSERT_TRUE(os::SetBroadcast(rx, true));
  uint32_t address = 0;
  uint16_t port = 0;
  // The socket must report the adapter's address whatever it needs underneath to hear broadcasts;
  // the port chosen by the system is the target of the sends below.
  ASSERT_TRUE(os::GetSockName(rx, &address, &port));
  EXPECT_EQ(address, Ip("10.79.0.1"));
  ASSERT_NE(port, 0);
  ASSERT_TRUE(os::JoinMulticast(rx, Ip("239.192.9.9"), Ip("10.79.0.1")));

  FarSend(0, "limited", "255.255.255.255", port);
  FarSend(0, "subnet", "10.79.0.255", port);
  FarSend(0, "unicast", "10.79.0.1", port);
  FarSend(0, "group", "239.192.9.9", port);
  FarSend(0, "other address", "10.79.0.9", port);
  FarSend(1, "other adapter", "255.255.255.255", port);
  EXPECT_EQ(Drain(rx), (std::set<std::string>{"limited", "subnet", "unicast", "group"}));

  // What it sends leaves with its address; broadcasts need no route.
  uint16_t farPort = 0;
  ASSERT_TRUE(os::GetSockName(far_[0], nullptr, &farPort));
  ASSERT_EQ(os::SendTo(rx, "reply", 5, Ip("10.79.0.2"), farPort), 5);
  uint32_t from = 0;
  EXPECT_EQ(Drain(far_[0], &from), (std::set<std::string>{"reply"}));
  EXPECT_EQ(from, Ip("10.79.0.1"));
  EXPECT_EQ(os::SendTo(rx, "broadcast", 9, 0xFFFFFFFFu, farPort), 9);

  // A plain bind keeps the POSIX rule; a descriptor used again forgets the address.
  os::CloseSocket(rx);
  os::Socket plain = os::UdpSocket();
  // Same address and port as before, but now only the unicast arrives.
  ASSERT_TRUE(os::Bind(plain, Ip("10.79.0.1"), port));
  ASSERT_TRUE(os::GetSockName(plain, &address, nullptr));
  EXPECT_EQ(address, Ip("10.79.0.1"));
  FarSend(0, "limited", "255.255.255.255", port);
  FarSend(0, "unicast", "10.79.0.1", port);
  EXPECT_EQ(Drain(plain), (std::set<std::string>{"unicast"}));
  os::CloseSocket(plain);
  os::Socket any = os::UdpSocket();
  ASSERT_TRUE(os::Bind(any, 0, 0));
  // POSIX hands out the lowest free descriptor number, so this socket may well have the number of
  // a closed one; an address remembered from then would show here instead of 0.
  ASSERT_TRUE(os::GetSockName(any, &address, nullptr));
  EXPECT_EQ(address, 0u);
  os::CloseSocket(any);
}

TEST_F(InterfaceBroadcasts, WildcardLoopbackAndTakenPortsBindAsBefore) {
  os::Socket a = os::UdpSocket(), b = os::UdpSocket(), c = os::UdpSocket();
  ASSERT_TRUE(os::BindReceivingBroadcasts(a, Ip("127.0.0.1"), 0));
  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_TRUE(os::GetSockName(a, &address, &port));
  EXPECT_EQ(address, Ip("127.0.0.1"));
  // The port a received is used again on the same address, so the bind must fail.
  EXPECT_FALSE(os::BindReceivingBroadcasts(b, Ip("127.0.0.1"), port));
  ASSERT_TRUE(os::BindReceivingBroadcasts(c, Ip("10.79.0.1"), 0));
  ASSERT_TRUE(os::GetSockName(c, nullptr, &port));
  os::Socket d = os::UdpSocket();
  EXPECT_FALSE(os::BindReceivingBroadcasts(d, Ip("10.79.0.1"), port)) << "the port is taken";
  os::Socket e = os::UdpSocket();
  EXPECT_FALSE(os::BindReceivingBroadcasts(e, Ip("10.79.5.5"), 0)) << "no such address";
  for (os::Socket s : {a, b, c, d, e}) os::CloseSocket(s);
}

}  // namespace
