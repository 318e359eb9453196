// The tool's adapter table, its discovery over all adapters, FORCEIP and the
// probe, against camsim cameras behind veth adapters; and the adapter of a
// record that OLKTesselLib's discovery wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/param_file.h"
#include "core/camera_discovery.h"
#include "core/tessel_port.h"
#include "gige1/gvcp_wire.h"
#include "os/netns.h"
#include "os/testing.h"
#include "sim/camera.h"
#include "sim/faults.h"
#include "sim/gvcp.h"
#include "sim/topology.h"

namespace {

using namespace linkbench;
namespace gvcp = gige1::gvcp;

uint32_t Ip(const char* dotted) { return os::AddressFromString(dotted); }  // net order
// The tool's calls and its NicRecord take addresses in host order, while camsim and the record
// fields use network order; mixing Ip and HostIp swaps the bytes.
uint32_t HostIp(const char* dotted) { return os::NetToHost32(Ip(dotted)); }

// Notes each requested wait and returns at once, so a test can check the 2000 and 10000 waits
// without spending them.
class RecordingClock : public Clock {
 public:
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
  std::vector<uint32_t> sleeps;
};

struct CameraSpec {
  int adapter;
  const char* ip;
  uint8_t macLast;
  sim::CameraKind kind;
  const char* model;
  bool refusesReadReg = false;
  const uint8_t* mac = nullptr;  // the whole MAC; else camsim's with macLast
};

class ToolNet : public ::testing::Test {
 protected:
  // The asserted indices 0 and 1 are what CameraSpec::adapter, HostAdapter and Nic refer to.
  // ASSERT needs a void function, hence no return value.
  void AddAdapters(const char* first, const char* second) {
    ASSERT_EQ(net_.AddAdapter(first), 0) << net_.Error();
    ASSERT_EQ(net_.AddAdapter(second), 1) << net_.Error();
  }
  // Returns null, with a non-fatal failure, when the topology refuses the camera; a test that uses
  // the pointer has to check it first.
  sim::Camera* AddCamera(const CameraSpec& s) {
    sim::CameraConfig c;
    c.kind = s.kind;
    c.model = s.model;
    c.ip = Ip(s.ip);
    c.mac[5] = s.macLast;
    if (s.mac) std::memcpy(c.mac, s.mac, 6);
    sim::Camera* cam = net_.AddCamera(s.adapter, c);
    EXPECT_NE(cam, nullptr) << net_.Error();
    // Such a camera answers READREG with status 0x8006; the Discover test expects its record to be
    // listed all the same, with access 0.
    if (cam && s.refusesReadReg)
      cam->AddAckRule(sim::AckRule{.fault = sim::AckFault::Status, .command = sim::gvcp::kReadRegCmd,
                                   .count = 0, .status = 0x8006});
    return cam;
  }
  // The host end of a topology adapter as the system lists it.
  os::Adapter HostAdapter(int adapter) const {
    std::vector<os::Adapter> list;
    EXPECT_TRUE(os::GetAdapters(&list));
    for (const os::Adapter& a : list)
      if (a.name == net_.HostInterface(adapter)) return a;
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty adapter goes back to the caller.
    ADD_FAILURE() << "no adapter " << net_.HostInterface(adapter);
    return {};
  }
  static uint64_t MacOf(const os::Adapter& a) {
    uint64_t mac = 0;
    // Going down from index 5 leaves mac[0] in the lowest byte: 00 11 22 33 44 55 becomes
    // 0x554433221100. MacFromParts packs its boxes the other way round.
    for (int i = 5; i >= 0; --i) mac = mac << 8 | a.mac[i];
    return mac;
  }
  // The tool's number of a topology adapter.
  int Nic(const CameraNetwork& tool, int adapter) const {
    // The match is by address, with the topology's network-order value converted first, so it
    // holds whatever position the tool gave the adapter. The table must have been filled by
    // DiscoverCameras before.
    for (uint8_t i = 0; i < tool.Nics().count; ++i)
      if (tool.Nics().records[i].ip == os::NetToHost32(net_.HostAddress(adapter))) return i;
    ADD_FAILURE() << "adapter " << adapter << " not in the table";
    return -1;
  }
  // A link that is down, before the topology's adapters in the system's lists.
  void AddDownLinkFirst() {
    // Has to run before AddAdapters, or the extra link would not come first in the lists. One end
    // stays in the host's namespace, the other goes into a namespace of its own.
    bare_ = os::CreateNetNamespace();
    ASSERT_TRUE(os::CreateVethPair(os::kNoNetNamespace, "olkzd0", bare_, "olkzd1", 0));
  }
  // Runs for each test of the fixture, so it acts only if AddDownLinkFirst made a namespace.
  // Deleting one end of a veth pair removes its peer as well.
  void TearDown() override {
    if (bare_ != os::kNoNetNamespace) {
      os::DeleteInterface(os::kNoNetNamespace, "olkzd0");
      os::CloseNetNamespace(bare_);
    }
  }

  sim::Topology net_;
  // kNoNetNamespace doubles as the mark that no extra link was made.
  os::NetNamespace bare_ = os::kNoNetNamespace;
};

// ------------------------------------------------------------ adapter table

TEST_F(ToolNet, AdapterTableHoldsTheOperationalAdaptersInListOrder) {
  AddDownLinkFirst();
  AddAdapters("10.10.1.1", "10.10.2.1");
  NicTable first, second;
  ASSERT_EQ(EnumerateNics(&first), 1);
  ASSERT_EQ(EnumerateNics(&second), 1);
  ASSERT_EQ(first.count, 2) << "the link that is down is left out";
  EXPECT_EQ(second.count, first.count);
  // Index a serves both the table and the topology, which works only while the table keeps list
  // order and leaves out the link that is down.
  for (int a = 0; a < 2; ++a) {
    SCOPED_TRACE(a);
    const NicRecord& r = first.records[a];
    const os::Adapter host = HostAdapter(a);
    EXPECT_EQ(r.ip, os::NetToHost32(net_.HostAddress(a)));
    EXPECT_EQ(r.mask, 0xFFFFFF00u);
    EXPECT_EQ(r.mac, MacOf(host));
    EXPECT_EQ(std::string(r.name), host.guid);
    // memcmp covers the whole record, including padding and what follows the name's terminator, so
    // EnumerateNics must leave those bytes the same on each run.
    EXPECT_EQ(std::memcmp(&second.records[a], &r, sizeof r), 0) << "the same table again";
  }
  EXPECT_EQ(CountNics(), 2);
}

// ------------------------------------------------------------ discovery

// Two adapters: a Gen2 USB 3.0 camera and an unknown model inside the first;
// behind the second a Gen2 USB 2.0 camera that refuses READREG and a first-
// generation camera outside the subnet; and one camera on both links, in the
// first adapter's subnet only.
const std::vector<CameraSpec> kCameras = {
    {0, "10.10.1.10", 0x10, sim::CameraKind::Gen2Usb3, "olk_camera"},
    {0, "10.10.1.40", 0x40, sim::CameraKind::Gen2Usb3, "olk.raven"},
    {1, "10.10.2.20", 0x20, sim::CameraKind::Gen2Usb2, "MOCKCAM GigE & Osprey", true},
    {1, "192.168.7.30", 0x30, sim::CameraKind::Gen1, "olk.QUAIL_TV"},
    {0, "10.10.1.50", 0x50, sim::CameraKind::Gen2Usb3, "olk.cedar"},
    {1, "10.10.1.50", 0x50, sim::CameraKind::Gen2Usb3, "olk.cedar"},
};

struct Listed {
  int adapter;
  std::string ip;
  std::string model;
  uint32_t subnet, access;
  bool operator<(const Listed& o) const { return std::tie(adapter, ip) < std::tie(o.adapter, o.ip); }
  bool operator==(const Listed& o) const {
    return std::tie(adapter, ip, model, subnet, access) == std::tie(o.adapter, o.ip, o.model, o.subnet, o.access);
  }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Listed.
void PrintTo(const Listed& l, std::ostream* os) {
  *os << "{" << l.adapter << ", " << l.ip << ", " << l.model << ", subnet " << l.subnet << ", access " << l.access
      << "}";
}

struct RegionCase {
  const char* name;
  uint32_t capacity;
  // Non-zero says that the region already holds that many records.
  uint32_t countIn;
  uint32_t result;
  uint32_t countOut;
  bool written;   // the records are in the region
  bool refreshed;  // the adapter table was filled
};
void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

// ToolNet already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Discover : public ToolNet, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(Discover, OverBothAdapters) {
  const RegionCase& c = GetParam();
  AddAdapters("10.10.1.1", "10.10.2.1");
  for (const CameraSpec& s : kCameras) AddCamera(s);
  CameraNetwork tool;
  // One byte above the limit keeps the largest capacity passed within real memory and leaves a
  // byte to check behind a full region. The 0xAB fill makes stray writes visible.
  std::vector<uint8_t> region(kMaxRegionBytes + 1, 0xAB);
  uint32_t count = c.countIn;
  EXPECT_EQ(tool.DiscoverCameras(region.data(), c.capacity, &count, 300), c.result);
  EXPECT_EQ(count, c.countOut);
  EXPECT_EQ(tool.Nics().count, c.refreshed ? 2 : 0);
  // A failed or skipped discovery must leave the region whole, not partly filled: in the case with
  // room for four records, count still reports five but no byte changes.
  if (!c.written) {
    EXPECT_TRUE(std::all_of(region.begin(), region.end(), [](uint8_t b) { return b == 0xAB; }));
    return;
  }
  std::vector<Listed> listed;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = region.data() + size_t{i} * gvcp::kDiscoveryAckSize;
    const int adapter = gvcp::AckAdapterIndex(r);
    // Guards the index into the adapter table on the next line.
    ASSERT_LT(adapter, 2);
    const NicRecord& nic = tool.Nics().records[adapter];
    EXPECT_EQ(os::NetToHost32(gvcp::NetField(r + gvcp::kAckAdapterIp)), nic.ip);
    EXPECT_EQ(os::NetToHost32(gvcp::NetField(r + gvcp::kAckAdapterMask)), nic.mask);
    // In records the tool wrote, the stored index and the lookup by address must agree; for
    // library records they may differ.
    EXPECT_EQ(AdapterOfRecord(tool.Nics(), r), adapter);
    // Nic turns the tool's adapter number back into the topology's, so the expected list does not
    // depend on table order. The flags are read as little-endian, unlike the addresses.
    listed.push_back({adapter == Nic(tool, 0) ? 0 : 1, os::AddressToString(gvcp::NetField(r + gvcp::kAckCurrentIp)),
                      reinterpret_cast<const char*>(r + gvcp::kAckModel), gvcp::Le32(r + gvcp::kAckSubnetFlag),
                      gvcp::Le32(r + gvcp::kAckAccessWord)});
  }
  EXPECT_EQ(region[size_t{count} * gvcp::kDiscoveryAckSize], 0xAB) << "nothing written beyond the records";
  std::sort(listed.begin(), listed.end());
  const std::vector<Listed> expected = {
      {0, "10.10.1.10", "olk_camera", 1, 1},
      {0, "10.10.1.50", "olk.cedar", 1, 1},
      {1, "10.10.1.50", "olk.cedar", 0, 1},
      {1, "10.10.2.20", "MOCKCAM GigE & Osprey", 1, 0},
      {1, "192.168.7.30", "olk.RAVEN_TV", 0, 1},
  };
  EXPECT_EQ(listed, expected);
}

// Four records take 4 * 256 = 1024 bytes and five need 1280, hence kErrBufferSize. A capacity
// above the limit is refused before the adapter table is filled, while existing records still let
// it be filled.
INSTANTIATE_TEST_SUITE_P(
    Linkbench, Discover,
    ::testing::Values(RegionCase{"RecordsIntoTheRegion", kMaxRegionBytes, 0, 0, 5, true, true},
                      RegionCase{"MoreCamerasThanTheRegionHolds", 4 * 256, 0, kErrBufferSize, 5, false, true},
                      RegionCase{"LibraryRecordsAreLeftAlone", kMaxRegionBytes, 3, 0, 3, false, true},
                      RegionCase{"CapacityAboveTheLimit", kMaxRegionBytes + 1, 0, kErrBufferSize, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// OLKTesselLib numbers adapters by its own list, which holds the link that is
// down: the tool finds a library record's adapter by its address.
TEST_F(ToolNet, AdapterOfALibraryRecordIsTheToolsEntry) {
  AddDownLinkFirst();
  AddAdapters("10.10.1.1", "10.10.2.1");
  AddCamera({1, "10.10.2.20", 0x20, sim::CameraKind::Gen2Usb3, "olk_camera"});
  BoundTessel tessel;
  ASSERT_TRUE(tessel.Bind());
  DiscoveryBuffer buffer;
  LibraryDiscovery(tessel, &buffer);
  ASSERT_EQ(buffer.Count(), 1);
  uint8_t* record = buffer.Records();
  // The down link takes 0 and the topology's adapters 1 and 2, whereas the tool's table has just
  // two entries, so this index must not be used with it.
  EXPECT_EQ(gvcp::AckAdapterIndex(record), 2) << "the library's own numbering";
  CameraNetwork tool;
  // Passing the library's count makes DiscoverCameras keep the record and just fill the adapter
  // table, which AdapterOfRecord needs.
  uint32_t count = buffer.Count();
  ASSERT_EQ(tool.DiscoverCameras(record, kDiscoveryRegionCapacity, &count, 300), 0u);
  EXPECT_EQ(count, 1u);
  const int adapter = AdapterOfRecord(tool.Nics(), record);
  ASSERT_EQ(adapter, Nic(tool, 1));
  EXPECT_EQ(tool.GetNicMac(adapter), MacOf(HostAdapter(1)));
  EXPECT_EQ(gige2::AdapterSectionName(tool.GetNicMac(adapter)), gige2::AdapterSectionName(MacOf(HostAdapter(1))));
  // kMaxNics is one past the last valid index and yields 0 rather than a MAC.
  EXPECT_EQ(tool.GetNicMac(kMaxNics), 0u);
}

// ------------------------------------------------------------ FORCEIP

// The FORCEIP datagrams a camera received.
std::vector<sim::LogEntry> ForceIps(sim::Camera* cam, size_t n) {
  auto match = [](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kForceIpCmd;
  };
  // With n = 0 there is no wait, and the result is what the log holds at that moment. Otherwise
  // the result may exceed n, so a size check also catches duplicates.
  if (n) {
    EXPECT_TRUE(cam->Log().WaitFor(match, 10000, n));
  }
  return cam->Log().Find(match);
}

TEST_F(ToolNet, ForceIpDirectInsideTheSubnetBroadcastOutside) {
  AddAdapters("192.168.144.1", "10.10.2.1");
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  sim::Camera* inside = AddCamera({0, "192.168.144.10", 0, sim::CameraKind::Gen2Usb3, "olk_camera", false, mac});
  sim::Camera* besideInside = AddCamera({0, "192.168.144.11", 0x02, sim::CameraKind::Gen2Usb3, "olk_camera"});
  sim::Camera* outside = AddCamera({1, "172.16.0.5", 0x03, sim::CameraKind::Gen1, "olk.alder"});
  sim::Camera* besideOutside = AddCamera({1, "10.10.2.12", 0x04, sim::CameraKind::Gen1, "olk.alder"});
  ASSERT_TRUE(inside && besideInside && outside && besideOutside);
  RecordingClock clock;
  CameraNetwork tool(clock);
  uint8_t region[kMaxRegionBytes];
  uint32_t count = 0;
  ASSERT_EQ(tool.DiscoverCameras(region, sizeof region, &count, 300), 0u);
  ASSERT_EQ(count, 4u);
  // The pointer leads into region, so changes through it alter the record itself. On failure it
  // falls back to the first record to stay valid.
  auto recordOf = [&](const char* ip) -> uint8_t* {
    for (uint32_t i = 0; i < count; ++i)
      if (gvcp::NetField(region + i * 256 + gvcp::kAckCurrentIp) == Ip(ip)) return region + i * 256;
    ADD_FAILURE() << "no record of " << ip;
    return region;
  };
  uint8_t* first = recordOf("192.168.144.10");
  ASSERT_EQ(gvcp::Le32(first + gvcp::kAckSubnetFlag), 1u);

  EXPECT_EQ(tool.ForceIpOnAdapter(first, 256, HostIp("192.168.144.200"), 0xFFFFFF00u, HostIp("192.168.144.1")), 0u);
  // One wait per FORCEIP that was sent.
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{2000});
  const std::vector<sim::LogEntry> got = ForceIps(inside, 1);
  ASSERT_EQ(got.size(), 1u);
  const std::vector<uint8_t>& d = got[0].data;
  // 8 header bytes and a 56-byte payload; the header's length field below says the same, 0x0038 =
  // 56.
  ASSERT_EQ(d.size(), 64u);
  // The MAC starts two bytes into the payload, and each address fills the last four bytes of a
  // 16-byte field, as in 16 + 12 = 28.
  const std::vector<uint8_t> header(d.begin(), d.begin() + 8), macBytes(d.begin() + 10, d.begin() + 16),
      ip(d.begin() + 28, d.begin() + 32), mask(d.begin() + 44, d.begin() + 48), gateway(d.begin() + 60, d.end());
  EXPECT_EQ(header, (std::vector<uint8_t>{0x42, 0x01, 0x00, 0x04, 0x00, 0x38, 0x00, 0x02}));
  EXPECT_EQ(macBytes, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(ip, (std::vector<uint8_t>{0xC0, 0xA8, 0x90, 0xC8}));
  EXPECT_EQ(mask, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(gateway, (std::vector<uint8_t>{0xC0, 0xA8, 0x90, 0x01}));

  uint8_t* second = recordOf("172.16.0.5");
  ASSERT_EQ(gvcp::Le32(second + gvcp::kAckSubnetFlag), 0u);
  EXPECT_EQ(tool.ForceIpOnAdapter(second, 256, HostIp("10.10.2.50"), 0xFFFFFF00u, HostIp("10.10.2.1")), 0u);
  EXPECT_EQ(ForceIps(outside, 1).size(), 1u);
  // The broadcast reached the camera beside it too, which kept its address;
  // the direct FORCEIP did not.
  EXPECT_EQ(ForceIps(besideOutside, 1).size(), 1u);
  // The payload names the target's MAC, so a camera that receives the broadcast with another MAC
  // ignores the new address.
  EXPECT_EQ(besideOutside->CurrentIp(), Ip("10.10.2.12"));
  // Checked after the other cameras have logged their requests, because n = 0 does not wait for a
  // late one.
  EXPECT_EQ(ForceIps(besideInside, 0).size(), 0u);

  // Both answer at their new addresses.
  ASSERT_TRUE(os::WaitUntil([&] { return inside->CurrentIp() == Ip("192.168.144.200"); }, 10000));
  ASSERT_TRUE(os::WaitUntil([&] { return outside->CurrentIp() == Ip("10.10.2.50"); }, 10000));
  // Drops the two 2000 waits of the FORCEIP calls, so that what follows counts the probes' waits
  // alone.
  clock.sleeps.clear();
  EXPECT_EQ(tool.ProbeCameraAtIp(HostIp("192.168.144.200"), Nic(tool, 0)), 1);
  EXPECT_EQ(tool.ProbeCameraAtIp(HostIp("10.10.2.50"), Nic(tool, 1)), 1);
  // A probe that finds its camera waits 10000 once; the probe of the old address below finds none
  // and adds no wait.
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{10000, 10000}));
  EXPECT_EQ(tool.ProbeCameraAtIp(HostIp("192.168.144.10"), Nic(tool, 0)), 0) << "nobody at the old address";
  EXPECT_EQ(clock.sleeps.size(), 2u);

  // Records the sequence cannot take.
  EXPECT_EQ(tool.ForceIpOnAdapter(first, 255, HostIp("192.168.144.201"), 0xFFFFFF00u, 0), kErrBufferSize);
  // Overwrites the record in place, so it has to follow the last use of first as a valid record.
  // With address 0 it matches no adapter in the table, and the call ends in kErrForceIpSend.
  std::memset(first + gvcp::kAckAdapterIp, 0, 4);
  EXPECT_EQ(tool.ForceIpOnAdapter(first, 256, HostIp("192.168.144.201"), 0xFFFFFF00u, 0), kErrForceIpSend);
  // Neither refused call reached the wait.
  EXPECT_EQ(clock.sleeps.size(), 2u);
}

}  // namespace
