// The adapter table and the GVCP client against first-generation camsim
// cameras behind veth adapters: discovery, the access probe, packet resend,
// the choice of a new camera, and a second process on the next ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device_support.h"
#include "gvcp_messages.h"
#include "library.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/link_speed.h"
#include "os/netns.h"
#include "os/shm.h"
#include "sim/camera.h"
#include "sim/gvcp.h"
#include "sim/topology.h"
#include "support.h"

namespace {

using namespace gige1;

// Runs the library's adapter, discovery, probe and resend calls against simulated cameras and
// checks each call from both ends: its result and log lines, and the requests that the camera
// recorded. Gen1Net builds two adapters, attaches the library and captures its log; a test then
// adds its cameras, opens the sockets and makes the call. The adapter table and the library state
// are global, so TearDown clears them for the next test. Where a camera would not misbehave as
// needed, Answerer replies through plain sockets. Addresses occur in both byte orders, and each
// call expects a certain one.
uint32_t Ip(const char* dotted) { return os::AddressFromString(dotted); }   // net order
uint32_t HostIp(const char* dotted) { return os::NetToHost32(Ip(dotted)); }
constexpr uint64_t kMacBase = 0x000B4F000000;  // camsim's MAC with the last byte 0

// The adapters must come out as 0 and 1, because the tests pair adapter 0 with 10.10.1.x and
// adapter 1 with 10.10.2.x.
class Gen1Net : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(net_.AddAdapter("10.10.1.1"), 0) << net_.Error();
    ASSERT_EQ(net_.AddAdapter("10.10.2.1"), 1) << net_.Error();
    LibraryAttach();
    ASSERT_NE(State().view, nullptr);
    log_ = std::make_unique<gige1test::LogCapture>();
  }
  void TearDown() override {
    // UDP_WINSOCK_InitNICs keeps a table that is already initialised, so without this the next
    // test would go on with the adapters of a topology that is gone.
    ClearNicTable();
    LibraryDetach(false);
  }

  sim::Camera* AddCamera(int adapter, const char* ip, uint8_t macLast, const char* model = "olk.QUAIL_TV") {
    sim::CameraConfig c;
    c.kind = sim::CameraKind::Gen1;
    c.model = model;
    c.ip = Ip(ip);
    // The other five bytes stay at camsim's default, so a camera added with 0x10 has the MAC
    // kMacBase | 0x10.
    c.mac[5] = macLast;
    sim::Camera* cam = net_.AddCamera(adapter, c);
    EXPECT_NE(cam, nullptr) << net_.Error();
    return cam;
  }
  // The table's index of a topology adapter.
  uint8_t Nic(int adapter) const {
    // The table's order need not be the topology's, so the adapter is looked up by its address,
    // turned to host order as the table keeps it.
    for (uint8_t i = 0; i < Nics().count; ++i)
      if (Nics().ip[i] == os::NetToHost32(net_.HostAddress(adapter))) return i;
    ADD_FAILURE() << "adapter " << adapter << " not in the table";
    // ADD_FAILURE does not end the test, so a value is still needed; 0xFF lies outside a table of
    // two, and a caller that indexes with it must check first.
    return 0xFF;
  }
  // The table, and the sockets of both adapters.
  void OpenSockets() {
    // The table comes first: Nic() reads it to find the index whose sockets are opened.
    ASSERT_EQ(UDP_WINSOCK_InitNICs(1), 0u);
    for (int a = 0; a < 2; ++a) ASSERT_EQ(DLL_SUPPORT_InitSockets(Nic(a)), 0u);
  }
  // The request ids of a camera's requests of one command, once n came.
  static std::vector<uint16_t> RequestIds(sim::Camera* cam, uint16_t command, size_t n) {
    auto match = [command](const sim::LogEntry& e) { return e.kind == sim::LogKind::Request && e.command == command; };
    // The camera logs on its own time, so the ids are read only after n requests arrived or ten
    // seconds passed. The list then holds whatever is logged by that moment, so a surplus request
    // already there makes the comparison fail as well.
    EXPECT_TRUE(cam->Log().WaitFor(match, 10000, n));
    std::vector<uint16_t> ids;
    for (const sim::LogEntry& e : cam->Log().Find(match)) ids.push_back(e.reqId);
    return ids;
  }

  sim::Topology net_;
  std::unique_ptr<gige1test::LogCapture> log_;
};

// ------------------------------------------------------------ adapter table

struct NicCase {
  const char* name;
  uint32_t warn;
  uint64_t speed;  // of adapter 1; 0: as the link reports it
  uint32_t mbps;
  bool warned;
};
void PrintTo(const NicCase& c, std::ostream* os) { *os << c.name; }

class NicTableTest : public Gen1Net, public ::testing::WithParamInterface<NicCase> {};

TEST_P(NicTableTest, ListsTheOperationalEthernetAdapters) {
  const NicCase& c = GetParam();
  // A link that is down is no adapter of the table.
  os::NetNamespace bare = os::CreateNetNamespace();
  ASSERT_TRUE(os::CreateVethPair(os::kNoNetNamespace, "olkzd0", bare, "olkzd1", 0));
  if (c.speed) {
    // This has to precede UDP_WINSOCK_InitNICs, which reads the speed once and keeps it. Adapter 0
    // is left alone and must show 10000 in each row.
    ASSERT_TRUE(os::SetLinkSpeedOverride(net_.HostInterface(1).c_str(), c.speed));
  }
  ASSERT_EQ(UDP_WINSOCK_InitNICs(c.warn), 0u);
  const NicTable& t = Nics();
  EXPECT_TRUE(t.initialised);
  ASSERT_EQ(t.count, 2u);
  std::vector<os::Adapter> adapters;
  ASSERT_TRUE(os::GetAdapters(&adapters));
  for (int a = 0; a < 2; ++a) {
    const uint8_t i = Nic(a);
    ASSERT_LT(i, 2);
    EXPECT_EQ(t.mask[i], 0xFFFFFF00u);
    EXPECT_EQ(t.speed[i], a == 1 ? c.mbps : 10000u);
    for (const os::Adapter& ad : adapters) {
      if (ad.name != net_.HostInterface(a)) continue;
      uint64_t mac = 0;
      // Folding from byte 5 down leaves byte 0 in the lowest eight bits, so 02:00:00:00:00:05
      // gives 0x050000000002. This is the reverse of kMacBase, where the last byte is the lowest.
      for (int b = 5; b >= 0; --b) mac = mac << 8 | ad.mac[b];
      EXPECT_EQ(t.mac[i], mac);
    }
  }
  EXPECT_EQ(log_->Count("UDP_WINSOCK_InitNICs: Mbps 100!"), c.warned ? 1u : 0u);
  size_t infos = 0;
  // Finding the prefix at position 0 is a test for how the line starts; the truth value adds 1 for
  // each adapter's line.
  for (const std::string& m : log_->Messages()) infos += m.rfind("    UDP_WINSOCK_InitNICs: NIC Info ", 0) == 0;
  EXPECT_EQ(infos, 2u);
  // Later calls keep the table.
  EXPECT_EQ(UDP_WINSOCK_InitNICs(c.warn), 0u);
  EXPECT_EQ(Nics().count, 2u);
  os::DeleteInterface(os::kNoNetNamespace, "olkzd0");
  os::CloseNetNamespace(bare);
}

INSTANTIATE_TEST_SUITE_P(Gen1, NicTableTest,
                         ::testing::Values(NicCase{"VethLinkSpeed", 1, 0, 10000, false},
                                           NicCase{"HundredMbitIsWarned", 1, 100000000, 100, true},
                                           NicCase{"HundredMbitWithoutWarning", 0, 100000000, 100, false},
                                           NicCase{"GigabitLink", 1, 1000000000, 1000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ discovery

struct CameraSpec {
  const char* ip;
  uint8_t macLast;
  const char* model;
};

// One row describes the cameras, the call and its traces at both ends. countBefore is the caller's
// count on entry, and new records are expected from that index on.
struct DiscoveryCase {
  const char* name;
  std::vector<CameraSpec> cameras;  // behind adapter 0
  const char* target;               // null: broadcast
  uint32_t countBefore;
  uint32_t result;
  std::vector<std::string> stored;  // models of the new records, sorted
  std::vector<uint16_t> requestIds;  // that every camera saw
  size_t sends;
  std::vector<std::string> lines;  // log lines that must be there
};
void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class Discovery : public Gen1Net, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(Discovery, OnOneAdapter) {
  const DiscoveryCase& c = GetParam();
  std::vector<sim::Camera*> cams;
  for (const CameraSpec& s : c.cameras) cams.push_back(AddCamera(0, s.ip, s.macLast, s.model));
  OpenSockets();
  DiscoveryBuffer& records = State().accepted;
  uint32_t count = c.countBefore;
  EXPECT_EQ(MESSAGE_GIGE_Discovery_Cmd(records, &count, Nic(0), c.target ? HostIp(c.target) : 0), c.result);
  // 0xFFFFFFFF stands for a count not yet set, which the call treats as 0; the first new record is
  // then record 0.
  const uint32_t first = c.countBefore == 0xFFFFFFFFu ? 0 : c.countBefore;
  ASSERT_GE(count, first);
  std::vector<std::string> stored;
  for (uint32_t i = first; i < count; ++i) {
    stored.emplace_back(reinterpret_cast<const char*>(records[i] + gvcp::kAckModel));
    EXPECT_NE(gvcp::Le32(records[i] + gvcp::kAckAccessWord), 0u) << "the camera's word at 36 as it came";
  }
  // Cameras answer in no fixed order, so both lists are compared sorted.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, c.stored);
  // A camera whose answer is refused still receives each broadcast, so the unknown model beside a
  // known one must have seen 0, 1 and 2 too.
  for (sim::Camera* cam : cams) EXPECT_EQ(RequestIds(cam, sim::gvcp::kDiscoveryCmd, c.requestIds.size()), c.requestIds);
  size_t sends = 0;
  for (const std::string& m : log_->Messages()) sends += m.rfind("MESSAGE_GIGE_Discovery_Cmd: Send via NIC 10.10.1.1 to ", 0) == 0;
  EXPECT_EQ(sends, c.sends);
  for (const std::string& line : c.lines) EXPECT_GE(log_->Count(line), 1u) << line << "\n" << ::testing::PrintToString(log_->Messages());
}

const CameraSpec kQuailTv{"10.10.1.10", 0x10, "olk.QUAIL_TV"};
const CameraSpec kQuailTv2{"10.10.1.11", 0x11, "olk.QUAIL_TV"};
// It has the address and MAC byte of kQuailTv2, so a row can use one of them but not both.
const CameraSpec kQuailStd{"10.10.1.11", 0x11, "olk.QUAIL_STD"};
const CameraSpec kUnknown{"10.10.1.12", 0x12, "olk.raven"};

INSTANTIATE_TEST_SUITE_P(
    Gen1, Discovery,
    ::testing::Values(
        DiscoveryCase{"KnownModelStoredOnceUnderItsAlias", {kQuailTv}, nullptr, 0, 0, {"olk.RAVEN_TV"}, {0, 1, 2}, 3,
                      {"MESSAGE_GIGE_Discovery_Cmd: Succeeded 10.10.1.10 (0x1340).",
                       "MESSAGE_GIGE_Discovery_Cmd: Same MAC Address."}},
        DiscoveryCase{"UnknownModelNeverStored", {kUnknown}, nullptr, 0, 0x80322006, {}, {0}, 1, {}},
        DiscoveryCase{"UnknownModelBesideAKnownOne", {kQuailStd, kUnknown}, nullptr, 0, 0, {"olk.RAVEN_STD"}, {0, 1, 2}, 3, {}},
        DiscoveryCase{"NoCameraOnePass", {}, nullptr, 0, 0x80322006, {}, {}, 1,
                      {"MESSAGE_GIGE_Discovery_Cmd: Send via NIC 10.10.1.1 to Camera 255.255.255.255"}},
        DiscoveryCase{"DirectedToTheCamera", {kQuailTv}, "10.10.1.10", 0, 0, {"olk.RAVEN_TV"}, {0}, 1, {}},
        DiscoveryCase{"DirectedAndAnsweredByAnotherAddress", {kQuailTv}, "10.10.1.255", 0, 0x80322006, {}, {0}, 1,
                      {"MESSAGE_GIGE_Discovery_Cmd: Same IP Address."}},
        DiscoveryCase{"RecordsStopAtTheBuffersEnd", {kQuailTv, kQuailTv2}, nullptr, 47, 0, {"olk.RAVEN_TV"}, {0, 1, 2}, 3,
                      {}},
        DiscoveryCase{"NoCountYetCountsAsZero", {kQuailTv}, nullptr, 0xFFFFFFFFu, 0, {"olk.RAVEN_TV"}, {0, 1, 2}, 3, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gen1Net, DiscoveriesOfTwoAdaptersAppendToOneBuffer) {
  AddCamera(0, "10.10.1.10", 0x10);
  AddCamera(1, "10.10.2.10", 0x20, "olk.spruce");
  OpenSockets();
  DiscoveryBuffer& records = State().accepted;
  uint32_t count = 0;
  ASSERT_EQ(MESSAGE_GIGE_Discovery_Cmd(records, &count, Nic(0), 0), 0u);
  // The count of 1 left by the first call is where this one appends, so the second camera lands in
  // record 1 and the first record stays.
  ASSERT_EQ(MESSAGE_GIGE_Discovery_Cmd(records, &count, Nic(1), 0), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(gvcp::AckIp(records[0]), HostIp("10.10.1.10"));
  EXPECT_EQ(gvcp::AckIp(records[1]), HostIp("10.10.2.10"));
  EXPECT_EQ(gvcp::AckMac(records[1]), kMacBase | 0x20);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[1] + gvcp::kAckModel), "olk.spruce");
}

// ------------------------------------------------------------ the variants

struct VariantCase {
  const char* name;
  const gvcp::Variant* variant;
  const char* model;  // of the camera behind adapter 0; null: none
  uint32_t result;
  uint32_t stored;
  std::vector<uint16_t> requestIds;
  size_t noDeviceLines;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class Variants : public Gen1Net, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(Variants, RunTheirRowsOfRules) {
  const VariantCase& c = GetParam();
  sim::Camera* cam = c.model ? AddCamera(0, "10.10.1.10", 0x10, c.model) : nullptr;
  gvcp::Endpoint endpoint;
  ASSERT_EQ(gvcp::OpenEndpoint(c.variant->socket, &Log(), HostIp("10.10.1.1"), 3966, &endpoint), 0u);
  uint8_t records[4][gvcp::kDiscoveryAckSize] = {};
  // Two records are taken as held, which tells the variants apart: one that resets the count
  // writes record 0, another appends at record 2. The capacity of 4 leaves room for either.
  uint32_t count = 2;  // what the caller held
  gvcp::DiscoveryCall call;
  call.records = &records[0][0];
  call.capacity = 4;
  call.count = &count;
  call.waitMs = 300;
  EXPECT_EQ(gvcp::Discover(*c.variant, &Log(), endpoint, call), c.result);
  const uint32_t first = c.variant->discovery.resetCount ? 0 : 2;
  // Taking off the start index makes the rows alike: a count of 1 after a reset and a count of 3
  // after appending both mean one new record.
  EXPECT_EQ(count - first, c.stored);
  if (c.stored) {
    EXPECT_STREQ(reinterpret_cast<const char*>(records[first] + gvcp::kAckModel), c.model);
  }
  // Without a camera nobody logged the requests, so only the result and the log lines speak for
  // that row.
  if (cam) {
    EXPECT_EQ(RequestIds(cam, sim::gvcp::kDiscoveryCmd, c.requestIds.size()), c.requestIds);
  }
  EXPECT_EQ(log_->Count("MESSAGE_GIGE_Discovery_Cmd: No device found"), c.noDeviceLines);
  gvcp::CloseEndpoint(&endpoint);
}

// The list of known models belongs to the variant: the same model is stored by kLinkbench and
// refused by kGige1. Request ids differ as well: kGige1 starts at 0, the others at 1, and
// kInstallerAllCameras repeats 1 in each of its three sends instead of counting up.
INSTANTIATE_TEST_SUITE_P(
    Client, Variants,
    ::testing::Values(VariantCase{"LinkbenchOnePassWithRequestIdOne", &gvcp::kLinkbench, "olk_camera", 0, 1, {1}, 0},
                      VariantCase{"LinkbenchKnowsOneModelMore", &gvcp::kLinkbench, "MOCKCAM GigE & Osprey", 0, 1, {1}, 0},
                      VariantCase{"Gen1LibraryDoesNotKnowIt", &gvcp::kGige1, "MOCKCAM GigE & Osprey", 0x80322006, 0, {0}, 0},
                      VariantCase{"InstallerFirstCameraEndsAtTheFirst", &gvcp::kInstallerFirstCamera, "olk.larch", 0, 1, {1}, 0},
                      VariantCase{"InstallerAllCamerasSendsThrice", &gvcp::kInstallerAllCameras, "olk.larch", 0, 1, {1, 1, 1},
                                  15},
                      VariantCase{"InstallerFirstCameraWithoutCamera", &gvcp::kInstallerFirstCamera, nullptr, 0x80322006, 0,
                                  {}, 24}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ access probe

struct ProbeCase {
  const char* name;
  std::vector<sim::AckRule> rules;
  bool silent;
  uint32_t result;
  std::vector<uint16_t> requestIds;
  size_t denials;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class Probe : public Gen1Net, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probe, OfRegisterZero) {
  const ProbeCase& c = GetParam();
  sim::Camera* cam = AddCamera(0, "10.10.1.10", 0x10);
  for (const sim::AckRule& r : c.rules) cam->AddAckRule(r);
  // A silent camera still logs what it receives, so the row can check that a single request was
  // sent although no answer came.
  cam->SetSilent(c.silent);
  OpenSockets();
  EXPECT_EQ(Message_OLK_CheckAccess(Ip("10.10.1.10"), 0xFFFFFF00, 1111, Nic(0)), c.result);
  const std::vector<uint16_t> ids = RequestIds(cam, sim::gvcp::kReadRegCmd, c.requestIds.size());
  EXPECT_EQ(ids, c.requestIds);
  // Comparing the ids alone would not show which register was read, so each logged request is
  // checked for address 0.
  for (const sim::LogEntry& e : cam->Log().Find([](const sim::LogEntry& e) {
         return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kReadRegCmd;
       }))
    EXPECT_EQ(e.address, 0u);
  EXPECT_EQ(log_->Count("Open_Cam_Ext: Camera access denied 10.10.1.10."), c.denials);
}

// A count of 0 makes the rule last for the whole test, while 1 denies only the first read and lets
// the next one through.
sim::AckRule DeniedReads(uint32_t count) {
  sim::AckRule r;
  r.fault = sim::AckFault::Status;
  r.command = sim::gvcp::kReadRegCmd;
  r.address = 0;
  r.count = count;
  r.status = sim::gvcp::kAccessDenied;
  return r;
}

// A denial is tried again, up to three passes with ids 16, 17 and 18, and an allowed read ends the
// passes at once. Silence is not retried and has a result of its own, 0x000E0000 against
// 0x80322001 for a denial, so callers can tell the two apart.
INSTANTIATE_TEST_SUITE_P(Gen1, Probe,
                         ::testing::Values(ProbeCase{"Allowed", {}, false, 0, {16}, 0},
                                           ProbeCase{"DeniedInEveryPass", {DeniedReads(0)}, false, 0x80322001, {16, 17, 18}, 3},
                                           ProbeCase{"DeniedThenAllowed", {DeniedReads(1)}, false, 0, {16, 17}, 1},
                                           ProbeCase{"Silent", {}, true, 0x000E0000, {16}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ datagrams of others

// Answers the library's discovery and probe from an address and port of the
// test's choice, behind adapter 1 (where no camera is).
class Answerer {
 public:
  Answerer(sim::Topology& net, const char* from, uint16_t fromPort) : from_(Ip(from)), fromPort_(fromPort) {
    for (const char* a : {"10.10.2.50", "10.10.2.51"})
      EXPECT_TRUE(os::AddInterfaceAddress(net.CameraNamespace(1), net.CameraInterface(1).c_str(), Ip(a), Ip("255.255.255.0")));
    thread_ = std::thread([this, ns = net.CameraNamespace(1)] { Run(ns); });
    // The sockets must be bound before the test sends, or its first request would find nobody
    // listening.
    EXPECT_TRUE(os::WaitUntil([this] { return ready_.load(); }, 10000));
  }
  ~Answerer() {
    // The thread uses the object's fields, so it is stopped and joined before they go. The timeout
    // of SelectRead brings the loop back to this flag even when no datagram arrives.
    stop_.store(true);
    thread_.join();
  }

 private:
  void Run(os::NetNamespace ns) {
    // A socket belongs to the namespace its thread is in when it is created, so this comes before
    // both UdpSocket calls.
    os::ScopedNetNamespace inside(ns);
    const os::Socket listen = os::UdpSocket(), answer = os::UdpSocket();
    // With fromPort_ 3956 both sockets bind the same port, one on any address and one on from_,
    // which needs address reuse on both.
    os::SetReuseAddress(listen, true);
    os::SetReuseAddress(answer, true);
    os::SetBroadcast(listen, true);
    // Binding the answer socket fixes the sender address and port that the library sees. If a bind
    // fails, ready_ is still set so that the constructor need not wait in vain; the loop is then
    // skipped and requests stay unanswered.
    const bool bound = os::Bind(listen, 0, gvcp::kPort) && os::Bind(answer, from_, fromPort_);
    ready_.store(true);
    uint8_t in[1500];
    const os::Socket sockets[2] = {listen, answer};
    while (bound && !stop_.load()) {
      bool ready[2] = {};
      if (os::SelectRead(sockets, 2, 50000, ready) <= 0) continue;
      uint32_t ip = 0;
      uint16_t port = 0;
      // A probe of from_ on port 3956 goes to the socket bound to that very address and a
      // broadcast to the other, so both are read. One datagram is taken per round; what waits on
      // the second socket is still ready in the next.
      const int n = os::ReceiveFrom(ready[0] ? listen : answer, in, sizeof in, &ip, &port);
      // The request id ends at byte 7, so anything shorter has no full header; a negative error
      // result is dropped here too.
      if (n < 8) continue;
      const uint16_t command = gvcp::Be16(in + 2);
      const uint8_t id[2] = {in[6], in[7]};
      if (command == gvcp::kDiscoveryCmd) {
        // The record names from_ itself, so address and sender agree and only the port can make
        // discovery refuse it.
        gige1test::Ack ack = gige1test::MakeAck(kMacBase | 0x50, os::NetToHost32(from_), 0);
        ack[6] = id[0];
        ack[7] = id[1];
        os::SendTo(answer, ack.data(), ack.size(), ip, port);
      } else if (command == gvcp::kReadRegCmd) {
        // Eight header bytes with the request's id repeated at 6 and 7, then the four data bytes
        // that the length field announces.
        const uint8_t reply[12] = {0, 0, 0, 0x81, 0, 4, id[0], id[1], 0, 2, 0, 0};
        os::SendTo(answer, reply, sizeof reply, ip, port);
      }
    }
    os::CloseSocket(listen);
    os::CloseSocket(answer);
  }

  uint32_t from_;
  uint16_t fromPort_;
  std::atomic<bool> ready_{false}, stop_{false};
  std::thread thread_;
};

struct OthersCase {
  const char* name;
  const char* from;
  uint16_t port;
  uint32_t discovery;  // result of a broadcast discovery on adapter 1
  uint32_t probe;      // result of a probe of 10.10.2.50
};
void PrintTo(const OthersCase& c, std::ostream* os) { *os << c.name; }

class Others : public Gen1Net, public ::testing::WithParamInterface<OthersCase> {};

TEST_P(Others, DatagramsCountOnlyFromTheGvcpPortOfTheCamera) {
  const OthersCase& c = GetParam();
  // It must be running before the first request and live through the probe as well, since it
  // answers both.
  Answerer answerer(net_, c.from, c.port);
  OpenSockets();
  uint32_t count = 0;
  EXPECT_EQ(MESSAGE_GIGE_Discovery_Cmd(State().accepted, &count, Nic(1), 0), c.discovery);
  EXPECT_EQ(count, c.discovery == 0 ? 1u : 0u);
  EXPECT_EQ(Message_OLK_CheckAccess(Ip("10.10.2.50"), 0xFFFFFF00, 1111, Nic(1)), c.probe);
}

INSTANTIATE_TEST_SUITE_P(Gen1, Others,
                         ::testing::Values(OthersCase{"FromTheGvcpPort", "10.10.2.50", 3956, 0, 0},
                                           OthersCase{"FromTheTelegramPort", "10.10.2.50", 1111, 0x80322006, 0x000E0000},
                                           OthersCase{"ProbeAnsweredByAnotherAddress", "10.10.2.51", 3956, 0, 0x000E0000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ packet resend

TEST_F(Gen1Net, PacketResendNamesChannelBlockAndPackets) {
  sim::Camera* cam = AddCamera(0, "10.10.1.10", 0x10);
  OpenSockets();
  DrvEntry entry;
  entry.dwIP = HostIp("10.10.1.10");
  entry.byNIC = Nic(0);
  // Block and packet numbers are distinct values, so swapped fields would show; 0 to 0xFFFFFF
  // spans the full 24-bit packet range.
  ASSERT_EQ(Message_GIGE_PacketResend(entry, 1, 0x1234, 0, 0xFFFFFF), 0u);
  auto match = [](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kPacketResendCmd;
  };
  ASSERT_TRUE(cam->Log().WaitFor(match, 10000));
  const sim::LogEntry e = cam->Log().Find(match).front();
  EXPECT_EQ(e.reqId, 1);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(e.channel, 1);
  EXPECT_EQ(e.blockId, 0x1234u);
  EXPECT_EQ(e.packetId, 0u);
  EXPECT_EQ(e.lastPacketId, 0xFFFFFFu);
  // An adapter without a socket.
  entry.byNIC = 5;
  EXPECT_EQ(Message_GIGE_PacketResend(entry, 1, 1, 0, 0xFFFFFF), 0x80322006u);
  // A count of exactly one also shows that the successful resend above logged neither line.
  EXPECT_EQ(log_->Count("Send_Data_Dll: Winsocket not installed"), 1u);
  EXPECT_EQ(log_->Count("Message_GIGE_PacketResend: Socket send error"), 1u);
}

// ------------------------------------------------------------ a new camera

struct NewDeviceCase {
  const char* name;
  std::vector<int> buffer;  // camera 0 (.10), 1 (.11, denies access), 2 (.12); -1 a hole
  uint32_t count;
  std::vector<std::pair<uint64_t, const char*>> used;  // MAC (0: none) and IP
  uint32_t result;
  uint8_t index;
};
void PrintTo(const NewDeviceCase& c, std::ostream* os) { *os << c.name; }

class NewDevice : public Gen1Net, public ::testing::WithParamInterface<NewDeviceCase> {};

TEST_P(NewDevice, FirstAccessibleUnusedCamera) {
  const NewDeviceCase& c = GetParam();
  const char* ips[] = {"10.10.1.10", "10.10.1.11", "10.10.1.12"};
  for (uint8_t k = 0; k < 3; ++k) {
    sim::Camera* cam = AddCamera(0, ips[k], static_cast<uint8_t>(k + 1));
    ASSERT_NE(cam, nullptr);
    if (k == 1) cam->AddAckRule(DeniedReads(0));
  }
  OpenSockets();
  DiscoveryBuffer& buffer = State().accepted;
  // An all-zero record is a hole, so the buffer is cleared first; a leftover record would
  // otherwise be taken for a camera.
  std::memset(buffer, 0, sizeof buffer);
  for (size_t i = 0; i < c.buffer.size(); ++i) {
    if (c.buffer[i] < 0) continue;
    // The MAC has to match the one given to AddCamera above: entry 2 becomes kMacBase | 3 at
    // 10.10.1.12.
    const gige1test::Ack a = gige1test::MakeAck(kMacBase | (c.buffer[i] + 1), HostIp(ips[c.buffer[i]]), Nic(0));
    std::memcpy(buffer[i], a.data(), a.size());
  }
  std::vector<uint64_t> macs;
  std::vector<uint32_t> usedIps;
  for (const auto& [mac, ip] : c.used) {
    macs.push_back(mac);
    usedIps.push_back(HostIp(ip));
  }
  // 0xEE is no index used here, so finding it afterwards shows that a failed search left the
  // caller's value alone.
  uint8_t index = 0xEE;
  // Without used cameras both pointers may be null, and the length of 0 must keep them from being
  // read.
  EXPECT_EQ(DLL_SUPPORT_GetNewDevice(c.count, buffer, macs.data(), usedIps.data(), static_cast<uint32_t>(macs.size()), &index),
            c.result);
  EXPECT_EQ(index, c.result == 0 ? c.index : 0xEE);
}

const uint64_t kMacOf0 = kMacBase | 1;

// In HolesUsedAndDenied the search passes a hole at 0, the used camera at 1, a hole at 2 and the
// denied camera at 3, and ends at 4. Either a matching MAC or a matching IP makes a camera used.
// The last row claims 48 filled records in an empty buffer, so the search must end with the buffer
// and not wait for the count.
INSTANTIATE_TEST_SUITE_P(
    Gen1, NewDevice,
    ::testing::Values(NewDeviceCase{"FirstCamera", {0}, 1, {}, 0, 0},
                      NewDeviceCase{"HoleIsPassedOver", {-1, 0}, 1, {}, 0, 1},
                      NewDeviceCase{"DeniedCameraIsPassedOver", {1, 2}, 2, {}, 0, 1},
                      NewDeviceCase{"UsedMacIsPassedOver", {0, 2}, 2, {{kMacOf0, "10.10.1.99"}}, 0, 1},
                      NewDeviceCase{"UsedIpIsPassedOver", {0, 2}, 2, {{0, "10.10.1.10"}}, 0, 1},
                      NewDeviceCase{"HolesUsedAndDenied", {-1, 0, -1, 1, 2}, 3, {{kMacOf0, "10.10.1.10"}}, 0, 4},
                      NewDeviceCase{"NoneLeft", {0}, 1, {{kMacOf0, "10.10.1.10"}}, 0x80000000, 0},
                      NewDeviceCase{"HolesNeverLeadPastTheBuffer", {}, 48, {}, 0x80000000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ a second process

TEST_F(Gen1Net, SecondProcessTakesTheNextPortsAndEventsOfItsOwn) {
  // The sockets are opened before the peer starts, so this process has the first ports and block 0
  // and the peer has block 1.
  OpenSockets();
  EXPECT_EQ(Nics().telegram[Nic(0)].localPort, 1112);
  EXPECT_EQ(Nics().gvcp[Nic(0)].localPort, 3956);
  SharedDevList* list = State().view;
  os::Handle mapping = os::OpenFileMapping(kSharedDevListName);
  // A second view of the same memory keeps it readable after LibraryDetach, when the library's own
  // pointer may no longer be used.
  auto* seen = static_cast<SharedDevList*>(os::MapViewOfFile(mapping));
  ASSERT_NE(seen, nullptr);

  const os::Handle ready = os::CreateEvent(true, false, "gige1_peer_ready");
  const os::Handle done = os::CreateEvent(true, false, "gige1_peer_done");
  const os::Handle peer = gige1test::StartPeer({"sockets", "gige1_peer_ready", "gige1_peer_done"});
  ASSERT_NE(peer, 0u);
  ASSERT_EQ(os::WaitForSingleObject(ready, 60000), os::kWaitObject0);
  EXPECT_EQ(AttachedProcesses(list).load(), 2u);
  // Packed fields are read into values of their own.
  const SharedDevRecord& theirs = list->blocks[1].records[0];
  const uint64_t theirMac = theirs.ui64MAC;
  EXPECT_EQ(theirs.bInUse, 1);
  EXPECT_EQ(theirMac, 0x000B4F000077u);

  const gige1test::Ack ack = gige1test::MakeAck(kMacBase | 0x10, HostIp("10.10.1.10"), Nic(0));
  // This fills the record of this process, including the driver events that the loop below waits
  // on.
  ASSERT_EQ(DLL_SUPPORT_SetSharedDevList(OwnRecord(0), ack.data(), 0), 0u);
  const SharedDevRecord& ours = list->blocks[0].records[0];
  const uint16_t heartbeat = ours.wHeartbeatTimeout;
  const uint32_t ip = ours.dwIP;
  EXPECT_EQ(ours.bReachable, 1);
  EXPECT_EQ(heartbeat, 65000);
  EXPECT_STREQ(ours.szModel, "olk.birch");
  EXPECT_EQ(ip, HostIp("10.10.1.10"));
  for (uint8_t e = 0; e < kDriverEvents; ++e) {
    SCOPED_TRACE(kDriverEventNames[e]);
    char name[64];
    DriverEventName(static_cast<DriverEvent>(e), 0, 1, name, sizeof name);
    const os::Handle other = os::OpenEvent(name);
    const os::Handle mine = static_cast<os::Handle>(ours.driverEvents[e]);
    ASSERT_NE(other, 0u);
    ASSERT_NE(mine, 0u);
    // Raised in the other process's event, it stays unseen in ours.
    os::SetEvent(other);
    // A timeout of 0 only polls: had both processes opened one event under a shared name, the wait
    // would succeed at once.
    EXPECT_EQ(os::WaitForSingleObject(mine, 0), os::kWaitTimeout);
    os::CloseHandle(other);
  }

  // The peer was given this event's name and stays attached until it is raised, so it comes before
  // PeerResult and before the count is expected to drop to 1.
  os::SetEvent(done);
  EXPECT_EQ(gige1test::PeerResult(peer), 0u);
  EXPECT_EQ(AttachedProcesses(list).load(), 1u);
  ClearNicTable();
  LibraryDetach(false);
  // The count is read through the separate view, as this process has just detached.
  EXPECT_EQ(AttachedProcesses(seen).load(), 0u);
  LibraryAttach();  // for TearDown
  os::UnmapViewOfFile(seen);
  os::CloseHandle(mapping);
  os::CloseHandle(ready);
  os::CloseHandle(done);
}

}  // namespace
