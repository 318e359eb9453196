// Sockets with Winsock behaviour, event selection, and the adapter and
// interface tables of a namespace with veth pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "os/kernel.h"
#include "os/net.h"
#include "os/time.h"

namespace {

// Checks UDP sockets, event selection and the adapter and interface tables against the behaviour
// Windows programs expect. The socket tests run over loopback with BoundSocket pairs; the event
// tests add a thread that waits on a stop event and a socket's event together. The table tests use
// the VethPairs fixture, which calls the ip tool to build two links with known addresses, sizes
// and states, and removes them afterwards. They compare exact counts, so they need a network
// namespace without other adapters.
const uint32_t kLoopback = os::HostToNet32(0x7F000001);

// Owns its socket: opened by the member initialiser, bound to a loopback port that the system
// picks, closed by the destructor. It must not be copied, or the same socket would be closed
// twice.
struct BoundSocket {
  os::Socket s = os::UdpSocket();
  uint16_t port = 0;
  BoundSocket() {
    EXPECT_NE(s, os::kInvalidSocket);
    EXPECT_TRUE(os::Bind(s, kLoopback, 0));
    EXPECT_TRUE(os::GetSockName(s, nullptr, &port));
  }
  ~BoundSocket() { os::CloseSocket(s); }
  // Sends the text without its terminator, so receivers see exactly strlen bytes.
  void SendTo(const BoundSocket& to, const char* text) const {
    ASSERT_EQ(os::SendTo(s, text, std::strlen(text), kLoopback, to.port),
              static_cast<int>(std::strlen(text)));
  }
};

TEST(Sockets, BufferSizesReadBackAsSet) {
  BoundSocket a;
  for (int bytes : {8192, 1 << 20, 4 << 20}) {
    ASSERT_TRUE(os::SetReceiveBuffer(a.s, bytes));
    int back = 0;
    ASSERT_TRUE(os::GetReceiveBuffer(a.s, &back));
    // Linux reports twice the size that was set with SO_RCVBUF or SO_SNDBUF, so equality here
    // holds only if the os layer allows for that.
    EXPECT_EQ(back, bytes);
    ASSERT_TRUE(os::SetSendBuffer(a.s, bytes));
    ASSERT_TRUE(os::GetSendBuffer(a.s, &back));
    EXPECT_EQ(back, bytes);
  }
}

TEST(Sockets, TruncatedDatagramAndTimeoutErrors) {
  BoundSocket a, b;
  b.SendTo(a, "0123456789");
  char buf[4];
  // Ten bytes don't fit into four, which counts as an error as in Winsock, where plain POSIX would
  // return the shortened data.
  EXPECT_EQ(os::ReceiveFrom(a.s, buf, sizeof buf, nullptr, nullptr), os::kSocketError);
  EXPECT_EQ(os::SocketLastError(), os::kWsaEMsgSize);
  // The rest of the cut datagram is dropped and not kept for the next call, so the next receive
  // finds nothing and ends after 50 ms.
  ASSERT_TRUE(os::SetReceiveTimeout(a.s, 50));
  EXPECT_EQ(os::ReceiveFrom(a.s, buf, sizeof buf, nullptr, nullptr), os::kSocketError);
  EXPECT_EQ(os::SocketLastError(), os::kWsaETimedOut);
  EXPECT_EQ(os::SendTo(os::kInvalidSocket, "x", 1, kLoopback, 1), os::kSocketError);
  EXPECT_EQ(os::SocketLastError(), os::kWsaENotSock);
}

TEST(Sockets, BatchedReceiveTakesWhatWaitsAndPlacesPartsOfIt) {
  BoundSocket rx, tx;
  for (const char* text : {"hello", "0123456789", "abcdefghij"}) tx.SendTo(rx, text);
  ASSERT_EQ(os::SelectRead(rx.s, 5000000), 1);
  char plain[16] = {}, split[16] = {}, place[8] = {}, small[4] = {};
  os::ReceiveSlot slots[4] = {};
  slots[0].buffer = plain;
  slots[0].size = sizeof plain;
  // Bytes 2..6 go to place; the rest keep their positions in the buffer.
  slots[1].buffer = split;
  slots[1].size = sizeof split;
  slots[1].place = place;
  slots[1].split = 2;
  slots[1].placeSize = 5;
  slots[2].buffer = small;
  slots[2].size = sizeof small;
  // Shares the buffer of slot 0, which does no harm because only three datagrams wait and this
  // slot stays unused.
  slots[3] = slots[0];
  ASSERT_EQ(os::ReceiveBatch(rx.s, slots, 4), 3);
  EXPECT_EQ(std::string(plain, slots[0].length), "hello");
  EXPECT_FALSE(slots[0].truncated);
  // The length counts the whole datagram, including the part placed elsewhere: "01" stays at 0,
  // "23456" goes to place and "789" stays at 7, with the gap at 2 to 6 left as it was.
  EXPECT_EQ(slots[1].length, 10u);
  EXPECT_EQ(std::string(split, 2), "01");
  EXPECT_EQ(std::string(place, 5), "23456");
  EXPECT_EQ(std::string(split + 2, 5), std::string(5, '\0'));
  EXPECT_EQ(std::string(split + 7, 3), "789");
  // Unlike ReceiveFrom, a batch doesn't fail on a datagram that is too long: the slot is marked,
  // and its length is the 4 bytes stored, not the 10 sent.
  EXPECT_TRUE(slots[2].truncated);
  EXPECT_EQ(std::string(small, slots[2].length), "abcd");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(slots[i].address, kLoopback);
    EXPECT_EQ(slots[i].port, tx.port);
  }
  EXPECT_EQ(os::ReceiveBatch(rx.s, slots, 4), 0);  // nothing waits: no block
}

// Three sockets share a port, two of them connected to a peer each, the
// unconnected one bound last: each peer's datagrams reach only the socket
// connected to it, the unconnected one keeps the others. A peer is an
// address and port, or with port 0 an address with any of its ports (two
// senders each). Wine binds a socket on a loopback address to the whole
// loopback device, so its senders cannot take other loopback addresses.
struct PeerCase {
  const char* name;
  bool anyPort;
};

// gtest finds this by argument lookup and prints the case's name instead of its raw bytes. The
// parameter os hides the namespace of that name inside the function.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class ConnectedPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ConnectedPeers, TakeTheirDatagramsFromASharedPort) {
  const bool anyPort = GetParam().anyPort;
  const size_t perPeer = anyPort ? 2 : 1;
  std::vector<os::Socket> tx;
  for (size_t i = 0; i < 3 * perPeer; ++i) {
    tx.push_back(os::UdpSocket());
    const uint32_t from = anyPort ? os::HostToNet32(0x7F000002 + static_cast<uint32_t>(i / perPeer)) : kLoopback;
    ASSERT_TRUE(os::Bind(tx.back(), from, 0)) << os::SocketLastError();
  }
  os::Socket rx[3];
  uint16_t port = 0;
  for (int i = 0; i < 3; ++i) {
    rx[i] = os::UdpSocket();
    ASSERT_NE(rx[i], os::kInvalidSocket);
    // Must come before the bind; without it the second socket couldn't take the port of the first.
    ASSERT_TRUE(os::SetReuseAddress(rx[i], true));
    // The first round binds to port 0 and learns the port the system chose; the other two then
    // bind to that same one.
    ASSERT_TRUE(os::Bind(rx[i], 0, port)) << os::SocketLastError();
    if (i == 0) {
      ASSERT_TRUE(os::GetSockName(rx[0], nullptr, &port));
    }
    uint32_t peer = 0;
    uint16_t peerPort = 0;
    // The first sender of group i stands for the group: with any port its address alone is the
    // peer, which also covers the second sender.
    ASSERT_TRUE(os::GetSockName(tx[i * perPeer], &peer, &peerPort));
    if (i < 2) {
      ASSERT_TRUE(os::ConnectPeer(rx[i], peer, anyPort ? 0 : peerPort)) << os::SocketLastError();
    }
  }
  EXPECT_FALSE(os::ConnectPeer(os::kInvalidSocket, kLoopback, port));
  for (size_t i = 0; i < tx.size(); ++i) {
    // Each sender sends one letter of its own, so a received letter tells who sent it.
    const char text[] = {static_cast<char>('a' + i)};
    ASSERT_EQ(os::SendTo(tx[i], text, 1, kLoopback, port), 1);
  }
  for (size_t i = 0; i < 3; ++i) {
    std::string got;
    while (got.size() < perPeer && os::SelectRead(rx[i], 10000000) == 1) {
      char c = 0;
      ASSERT_EQ(os::ReceiveFrom(rx[i], &c, 1, nullptr, nullptr), 1);
      got += c;
    }
    // The order in which two senders' datagrams arrive doesn't matter; sorting makes the
    // comparison depend on the senders alone.
    std::sort(got.begin(), got.end());
    std::string sent;
    // Socket i must hold its group's letters: "ab", "cd" and "ef" with two senders each, or "a",
    // "b" and "c" with one.
    for (size_t k = 0; k < perPeer; ++k) sent += static_cast<char>('a' + i * perPeer + k);
    EXPECT_EQ(got, sent) << i;
  }
  for (os::Socket s : tx) os::CloseSocket(s);
  for (os::Socket s : rx) os::CloseSocket(s);
}

INSTANTIATE_TEST_SUITE_P(Sockets, ConnectedPeers,
                         ::testing::Values(PeerCase{"AddressAndPort", false}, PeerCase{"AnyPortOfAnAddress", true}),
                         [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.name); });

// Shared between the test and the waiting thread. The test reads result and wokenAt only after it
// has seen the thread end, so no lock is needed.
struct Waiter {
  os::Handle objects[2];
  uint32_t result = 0;
  uint64_t wokenAt = 0;
};

uint32_t WaitBoth(void* p) {
  auto* w = static_cast<Waiter*>(p);
  // Ends when either object is set; the result is kWaitObject0 plus the object's index, so 0 means
  // stop and 1 means readable.
  w->result = os::WaitForMultipleObjects(2, w->objects, 5000);
  w->wokenAt = os::GetTickCount64();
  return 0;
}

TEST(EventSelect, DatagramAndStopEventWakeTheWait) {
  BoundSocket rx, tx;
  os::Handle readable = os::CreateEvent(true, false, nullptr);
  os::Handle stop = os::CreateEvent(true, false, nullptr);
  ASSERT_TRUE(os::EventSelectRead(rx.s, readable));

  // A datagram wakes a thread that waits on both.
  Waiter w{{stop, readable}};
  os::Handle t = os::CreateThread(WaitBoth, &w);
  // Gives the thread time to enter its wait, so that the datagram wakes a waiting thread and isn't
  // just found on entry.
  os::Sleep(100);
  tx.SendTo(rx, "ping");
  ASSERT_EQ(os::WaitForSingleObject(t, 3000), os::kWaitObject0);
  EXPECT_EQ(w.result, os::kWaitObject0 + 1);
  os::CloseHandle(t);
  // The event is manual-reset and is cleared before the receive: a receive sets it again if more
  // data waits, and clearing it afterwards could wipe out that notice.
  os::ResetEvent(readable);
  char buf[64];
  EXPECT_EQ(os::ReceiveFrom(rx.s, buf, sizeof buf, nullptr, nullptr), 4);

  // Nothing left to read: the stop event ends the wait.
  Waiter w2{{stop, readable}};
  t = os::CreateThread(WaitBoth, &w2);
  os::Sleep(150);
  // Taken before the event is set, so the unsigned difference from wokenAt can't wrap below zero.
  uint64_t stopAt = os::GetTickCount64();
  os::SetEvent(stop);
  ASSERT_EQ(os::WaitForSingleObject(t, 3000), os::kWaitObject0);
  EXPECT_EQ(w2.result, os::kWaitObject0);
  EXPECT_LT(w2.wokenAt - stopAt, 1000u);
  os::CloseHandle(t);

  // The socket became non-blocking, as WSAEventSelect makes it.
  EXPECT_EQ(os::ReceiveFrom(rx.s, buf, sizeof buf, nullptr, nullptr), os::kSocketError);
  EXPECT_EQ(os::SocketLastError(), os::kWsaEWouldBlock);
  os::CloseHandle(stop);
  os::CloseHandle(readable);
}

TEST(EventSelect, EachReceiveRearmsWhileDataRemains) {
  BoundSocket rx, tx;
  tx.SendTo(rx, "one");
  tx.SendTo(rx, "two");
  os::Sleep(20);
  os::Handle readable = os::CreateEvent(true, false, nullptr);
  // Data that waits already sets the event at selection.
  ASSERT_TRUE(os::EventSelectRead(rx.s, readable));
  ASSERT_EQ(os::WaitForSingleObject(readable, 2000), os::kWaitObject0);
  os::ResetEvent(readable);
  // Without a receive the notice is not repeated.
  EXPECT_EQ(os::WaitForSingleObject(readable, 150), os::kWaitTimeout);
  char buf[16];
  // Takes "one" and leaves "two", which is what must set the event again on the next line.
  EXPECT_EQ(os::ReceiveFrom(rx.s, buf, sizeof buf, nullptr, nullptr), 3);
  EXPECT_EQ(os::WaitForSingleObject(readable, 2000), os::kWaitObject0);  // "two" waits
  os::ResetEvent(readable);
  EXPECT_EQ(os::ReceiveFrom(rx.s, buf, sizeof buf, nullptr, nullptr), 3);
  // The last datagram is gone, so this receive had nothing left to announce.
  EXPECT_EQ(os::WaitForSingleObject(readable, 150), os::kWaitTimeout);

  // Closing the event's handle while selected is safe; deselecting stops it.
  os::Handle other = os::CreateEvent(false, false, nullptr);
  // Selecting again replaces the earlier event, so the old handle can be closed and the next
  // datagram is announced on other alone.
  ASSERT_TRUE(os::EventSelectRead(rx.s, other));
  os::CloseHandle(readable);
  tx.SendTo(rx, "three");
  EXPECT_EQ(os::WaitForSingleObject(other, 2000), os::kWaitObject0);
  // Event 0 ends the selection. As other is auto-reset, the wait above has already cleared it, and
  // the timeout below shows that "four" set nothing.
  ASSERT_TRUE(os::EventSelectRead(rx.s, 0));
  EXPECT_EQ(os::ReceiveFrom(rx.s, buf, sizeof buf, nullptr, nullptr), 5);
  tx.SendTo(rx, "four");
  EXPECT_EQ(os::WaitForSingleObject(other, 150), os::kWaitTimeout);
  // A handle value that names no event must be refused.
  EXPECT_FALSE(os::EventSelectRead(rx.s, 0x7777770));
  os::CloseHandle(other);
}

// ------------------------------------------------------------ adapter table

std::string IpTool() {
  // Being able to open the file for reading is taken as its presence, and the first hit wins. An
  // empty result makes the fixture's SetUp fail with a clear message.
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (FILE* f = std::fopen(p, "rb")) {
      std::fclose(f);
      return p;
    }
  }
  return std::string();
}

// Runs ip with the words of args; true when it exits with 0.
bool Ip(const std::string& args) {
  // Looked up once for the process; later calls use the same path.
  static const std::string tool = IpTool();
  std::vector<std::string> words{tool};
  size_t pos = 0;
  // Splits at single spaces with no quoting, so a word can't contain a space and two spaces in a
  // row would produce an empty word.
  while (pos < args.size()) {
    size_t end = args.find(' ', pos);
    if (end == std::string::npos) end = args.size();
    words.push_back(args.substr(pos, end - pos));
    pos = end + 1;
  }
  // Holds pointers into the strings of words, which therefore must not change from here on. The
  // closing null marks the end of the list.
  std::vector<const char*> argv;
  for (auto& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  os::Handle p = os::CreateProcess(argv.data());
  if (!p) return false;
  // Starts as a failure, so a tool that doesn't finish within 10 seconds counts as failed.
  uint32_t code = 1;
  if (os::WaitForSingleObject(p, 10000) == os::kWaitObject0) os::GetExitCodeProcess(p, &code);
  os::CloseHandle(p);
  return code == 0;
}

class VethPairs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(IpTool().empty()) << "ip (iproute2) not found";
    // The order matters: links before their addresses, and olkt0a up with its address before the
    // default route, whose gateway must lie on a reachable subnet. The first command that fails
    // stops the setup.
    for (const char* cmd : {
             "link add olkt0a address 02:4f:4c:00:00:0a type veth peer name olkt0b address 02:4f:4c:00:00:0b",
             "link add olkt1a address 02:4f:4c:00:01:0a type veth peer name olkt1b address 02:4f:4c:00:01:0b",
             "link set olkt0a mtu 9000", "link set olkt0b mtu 9000",
             "addr add 10.77.0.1/24 dev olkt0a", "addr add 10.77.0.9/24 dev olkt0a",
             "addr add 10.77.0.2/24 dev olkt0b", "addr add 172.30.1.1/16 dev olkt1a",
             "link set olkt0a up", "link set olkt0b up", "link set olkt1a up",
             "route add default via 10.77.0.254 dev olkt0a"})
      ASSERT_TRUE(Ip(cmd)) << "ip " << cmd;
    // olkt1b stays down, so olkt1a has no carrier.
  }
  void TearDown() override {
    // Deleting one end removes its peer, so two commands clear all four ends.
    Ip("link del olkt0a");
    Ip("link del olkt1a");
  }
};

TEST_F(VethPairs, AdapterTableListsExactlyTheVethEnds) {
  std::vector<os::Adapter> list;
  ASSERT_TRUE(os::GetAdapters(&list));
  // Two pairs make four ends; loopback isn't counted.
  ASSERT_EQ(list.size(), 4u);
  struct Expect {
    const char* name;
    uint8_t macTail[2];
    uint32_t mtu;
    const char* address;
    const char* mask;
    bool operational;
  } expect[] = {
      {"olkt0a", {0x00, 0x0a}, 9000, "10.77.0.1", "255.255.255.0", true},
      {"olkt0b", {0x00, 0x0b}, 9000, "10.77.0.2", "255.255.255.0", true},
      {"olkt1a", {0x01, 0x0a}, 1500, "172.30.1.1", "255.255.0.0", false},
      {"olkt1b", {0x01, 0x0b}, 1500, "0.0.0.0", "0.0.0.0", false},
  };
  // Stable order: by interface index.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].index, list[i].index);
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.name);
    auto it = std::find_if(list.begin(), list.end(), [&](const os::Adapter& a) { return a.name == e.name; });
    ASSERT_NE(it, list.end());
    // The first four bytes are the same for all ends; only the last two tell them apart.
    const uint8_t mac[6] = {0x02, 0x4f, 0x4c, 0x00, e.macTail[0], e.macTail[1]};
    EXPECT_EQ(it->macLength, 6u);
    EXPECT_EQ(std::memcmp(it->mac, mac, 6), 0);
    EXPECT_EQ(it->mtu, e.mtu);
    EXPECT_EQ(it->speedBitsPerSecond, 10000000000ull);  // veth reports 10 Gbit/s
    EXPECT_EQ(it->operational, e.operational);
    ASSERT_FALSE(it->addresses.empty());
    EXPECT_EQ(os::AddressToString(it->addresses[0].address), e.address);
    EXPECT_EQ(os::AddressToString(it->addresses[0].mask), e.mask);
    EXPECT_EQ(it->description, std::string("veth Ethernet Adapter (") + e.name + ")");
    EXPECT_EQ(it->type, os::kIfTypeEthernet);
  }
  // Dereferences the search result unchecked, so it may only be asked for names that the loop
  // above has found.
  auto named = [&](const char* name) {
    return *std::find_if(list.begin(), list.end(), [&](const os::Adapter& a) { return a.name == name; });
  };
  const os::Adapter first = named("olkt0a");
  ASSERT_EQ(first.addresses.size(), 2u);  // the secondary address follows the primary
  EXPECT_EQ(os::AddressToString(first.addresses[1].address), "10.77.0.9");
  EXPECT_EQ(os::AddressToString(first.gateway), "10.77.0.254");
  // The only default route leaves through olkt0a, so the other end of that link has no gateway.
  EXPECT_EQ(named("olkt0b").gateway, 0u);
}

TEST_F(VethPairs, InterfaceListNamesEveryEndByAGuidOfItsOwn) {
  std::vector<os::InterfaceListEntry> list, again;
  ASSERT_TRUE(os::GetInterfaceList(&list));
  ASSERT_TRUE(os::GetInterfaceList(&again));
  std::vector<os::Adapter> adapters;
  ASSERT_TRUE(os::GetAdapters(&adapters));
  ASSERT_EQ(list.size(), 4u) << "every end, up or down";
  ASSERT_EQ(again.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(again[i].name, list[i].name) << "the same GUID in every call";
    // Both calls must list the ends in the same order, since the entries are compared by position
    // here and in the name check below.
    EXPECT_EQ(list[i].index, adapters[i].index);
    EXPECT_EQ(list[i].name, "\\DEVICE\\TCPIP_" + adapters[i].guid);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(list[j].name, list[i].name);
  }
}

TEST_F(VethPairs, InterfaceTableHasLoopbackAndStates) {
  std::vector<os::InterfaceRow> rows;
  ASSERT_TRUE(os::GetInterfaceTable(&rows));
  // The four veth ends plus loopback, which this table includes, and as its first row.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].type, os::kIfTypeLoopback);
  EXPECT_EQ(rows[0].operStatus, os::kIfOperStatusOperational);
  for (const auto& r : rows) {
    if (r.type == os::kIfTypeLoopback) continue;
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.type, os::kIfTypeEthernet);
    EXPECT_EQ(r.physAddrLength, 6u);
    EXPECT_EQ(r.speedBitsPerSecond, 10000000000ull);
    // Three states are told apart: olkt1b was never set up, olkt1a is up without a carrier, and
    // the first pair is up and connected.
    uint32_t want = r.name == "olkt1b"   ? os::kIfOperStatusNonOperational
                    : r.name == "olkt1a" ? os::kIfOperStatusDisconnected
                                         : os::kIfOperStatusOperational;
    EXPECT_EQ(r.operStatus, want);
    // The administrative state is only what was asked for, so olkt1a counts as up (1) although its
    // link is dead; 2 means down.
    EXPECT_EQ(r.adminStatus, r.name == "olkt1b" ? 2u : 1u);
  }
}

TEST(Adapters, LoopbackIsNoAdapter) {
  std::vector<os::Adapter> list;
  ASSERT_TRUE(os::GetAdapters(&list));
  for (const auto& a : list) EXPECT_NE(a.name, "lo");
  // A null list pointer must be refused with false.
  EXPECT_FALSE(os::GetAdapters(nullptr));
}

// Discovery-style broadcast between the two ends of a pair.
TEST_F(VethPairs, BroadcastReachesTheOtherEnd) {
  os::Socket rx = os::UdpSocket();
  ASSERT_TRUE(os::SetReuseAddress(rx, true));
  // Bound to any address, so the broadcast isn't filtered by destination; the sender is bound to
  // olkt0a's address, which the receiver must then see as the source.
  ASSERT_TRUE(os::Bind(rx, 0, 39561));
  os::Socket tx = os::UdpSocket();
  ASSERT_TRUE(os::Bind(tx, os::AddressFromString("10.77.0.1"), 0));
  ASSERT_TRUE(os::SetBroadcast(tx, true));
  ASSERT_EQ(os::SendTo(tx, "disc", 4, 0xFFFFFFFFu, 39561), 4);
  ASSERT_EQ(os::SelectRead(rx, 2000000), 1);
  char buf[8];
  uint32_t from = 0;
  EXPECT_EQ(os::ReceiveFrom(rx, buf, sizeof buf, &from, nullptr), 4);
  EXPECT_EQ(os::AddressToString(from), "10.77.0.1");
  os::CloseSocket(tx);
  os::CloseSocket(rx);
}

// A stream sent to a multicast group reaches a member behind the other end.
TEST_F(VethPairs, MulticastGroupMemberReceives) {
  // Both ends live in this namespace: let olkt0b take datagrams whose source
  // is one of its own host's addresses.
  std::ofstream("/proc/sys/net/ipv4/conf/olkt0b/accept_local") << "1\n";
  const uint32_t group = os::AddressFromString("239.192.7.7");
  os::Socket rx = os::UdpSocket();
  ASSERT_TRUE(os::SetReuseAddress(rx, true));
  ASSERT_TRUE(os::Bind(rx, 0, 39562));
  ASSERT_TRUE(os::JoinMulticast(rx, group, os::AddressFromString("10.77.0.2")));
  EXPECT_FALSE(os::JoinMulticast(rx, os::AddressFromString("10.0.0.1"), 0));  // no group address
  os::Socket tx = os::UdpSocket();
  ASSERT_TRUE(os::Bind(tx, os::AddressFromString("10.77.0.1"), 0));
  // Makes the group's datagrams leave through olkt0a, so that they cross the link to olkt0b; a TTL
  // of 1 is enough because no router lies between.
  ASSERT_TRUE(os::SetMulticastInterface(tx, os::AddressFromString("10.77.0.1")));
  ASSERT_TRUE(os::SetMulticastTtl(tx, 1));
  ASSERT_EQ(os::SendTo(tx, "gvsp", 4, group, 39562), 4);
  ASSERT_EQ(os::SelectRead(rx, 2000000), 1);
  char buf[8];
  EXPECT_EQ(os::ReceiveFrom(rx, buf, sizeof buf, nullptr, nullptr), 4);
  // UDP has no stream to end, but the call must still succeed on a socket that was never
  // connected.
  EXPECT_TRUE(os::ShutdownSend(tx));
  os::CloseSocket(tx);
  os::CloseSocket(rx);
}

}  // namespace
