// Discovery over two veth adapters, FORCEIP and the network configuration,
// against simulated cameras behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/net_fixture.h"

namespace {

using gevtest::HostIp;
using gevtest::Ip;
using gevtest::NetTest;

constexpr uint8_t kFill = 0xAB;

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
std::vector<std::string> Addresses(const gev::DiscoveryRecord* records, uint8_t count) {
  std::vector<std::string> out;
  for (uint8_t i = 0; i < count; ++i) out.push_back(os::AddressToString(records[i].cameraIp));
  return out;
}

std::mutex g_progressLock;
std::vector<uint32_t> g_progress;  // guarded by g_progressLock
void Progress(uint32_t percent) {
  std::lock_guard<std::mutex> g(g_progressLock);
  g_progress.push_back(percent);
}

struct DiscoveryTest : NetTest {
  // Cameras: two behind adapter 0, one behind adapter 1 and one there in
  // another subnet. 10.10.1.20 is controlled by slot 1 (control access, so
  // that others may still read CCP: it reads 2), 10.10.2.10 held by slot 2
  // with exclusive access (others' reads are refused).
  void StartCameras() {
    c20 = AddCamera(0, "10.10.1.20", 0x20);
    c10 = AddCamera(0, "10.10.1.10", 0x10);
    c2 = AddCamera(1, "10.10.2.10", 0x02);
    sim::CameraConfig other;
    other.mask = Ip("255.255.255.0");
    c9 = AddCamera(1, "192.168.9.10", 0x09, other);
    ASSERT_TRUE(c20 && c10 && c2 && c9);
    ASSERT_EQ(Open(1, 0, "10.10.1.20", 2), 0u);
    ASSERT_EQ(Open(2, 1, "10.10.2.10", 1), 0u);
    // An acknowledge heard twice is one camera.
    sim::AckRule twice;
    twice.fault = sim::AckFault::Duplicate;
    twice.command = sim::gvcp::kDiscoveryCmd;
    twice.count = 0;
    c10->AddAckRule(twice);
  }
  sim::CameraControl *c20 = nullptr, *c10 = nullptr, *c2 = nullptr, *c9 = nullptr;
};

TEST_F(DiscoveryTest, MakerVariantListsEveryCameraOnceSortedWithItsStatus) {
  StartCameras();
  auto block = std::make_unique<gev::DISCOVERY_OLK>();
  std::memset(block.get(), kFill, sizeof *block);
  const uint64_t start = os::GetTickCount64();
  ASSERT_EQ(GEVDiscovery_OLK(block.get(), &Progress, 300, 0), 0u);
  const uint64_t took = os::GetTickCount64() - start;
  EXPECT_GE(took, 600u) << "the wait once per adapter with an address, the bare one skipped";
  EXPECT_LT(took, 30000u);  // ends at its time-out (bound far above it: the machine may be busy)

  ASSERT_EQ(block->count, 4);
  EXPECT_EQ(block->reserved1[0], kFill) << "bytes 1..3 are not written";
  // Ordered by the address read as a little-endian number.
  EXPECT_EQ(Addresses(block->records, 4),
            (std::vector<std::string>{"10.10.1.10", "10.10.2.10", "192.168.9.10", "10.10.1.20"}));
  struct Expect {
    int adapter;
    uint8_t status;
    uint8_t macLast;
    uint32_t subnetFlag, availableFlag;
  } expect[] = {{0, gev::kCameraAvailable, 0x10, 1, 1},
                {1, gev::kCameraNoAnswer, 0x02, 1, 0},
                {1, gev::kCameraOtherSubnet, 0x09, 0, 0},
                {0, gev::kCameraControlled, 0x20, 1, 0}};
  std::vector<os::Adapter> adapters;
  ASSERT_TRUE(os::GetAdapters(&adapters));
  // The adapter without address lies between (under Wine the list may also
  // hold links of earlier cases, see tools/wine-ctest); the acknowledges
  // below count it in the numbering.
  EXPECT_GE(AdapterNumber(1), AdapterNumber(0) + 2);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const gev::DiscoveryRecord& r = block->records[i];
    const gev::DiscoveryAckRecord& a = block->acks[i];
    const Expect& e = expect[i];
    const os::Adapter& adapter = adapters[AdapterNumber(e.adapter)];
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.adapterIp, net.HostAddress(e.adapter));
    EXPECT_EQ(r.adapterMask, net.HostMask(e.adapter));
    EXPECT_EQ(std::memcmp(r.adapterMac, adapter.mac, 6), 0);
    EXPECT_EQ(r.adapterMac[6], 0);
    EXPECT_EQ(Text(r.adapterName, sizeof r.adapterName), net.HostInterface(e.adapter));
    const uint8_t mac[6] = {0x00, 0x0B, 0x4F, 0x00, 0x00, e.macLast};
    EXPECT_EQ(std::memcmp(r.cameraMac, mac, 6), 0);
    EXPECT_EQ(r.cameraMask, 0xFFFFFF00u) << "host order";
    EXPECT_EQ(Text(r.manufacturer, 32), "OLK");
    EXPECT_EQ(Text(r.model, 32), "olk.raven");
    EXPECT_EQ(Text(r.deviceVersion, 32), "GigE Gen2 / USB 3.0");
    EXPECT_EQ(Text(r.serialNumber, 16), "4711");
    EXPECT_EQ(r.reserved122[0], kFill) << "not written";
    // The acknowledge as received, with the four fields of the list.
    EXPECT_EQ(os::wire::GetBe16(reinterpret_cast<const uint8_t*>(&a.answer)), 0x0003);
    EXPECT_EQ(std::memcmp(&a.macHigh, mac, 6), 0);
    EXPECT_EQ(a.currentIp, r.cameraIp);
    EXPECT_EQ(a.adapterNumber, AdapterNumber(e.adapter));
    EXPECT_EQ(a.adapterIp, r.adapterIp);
    EXPECT_EQ(a.adapterMask, r.adapterMask);
    EXPECT_EQ(a.subnetFlag, e.subnetFlag);
    EXPECT_EQ(a.availableFlag, e.availableFlag);
  }
  EXPECT_EQ(block->records[4].cameraIp, 0xABABABABu) << "entries past the count keep what was there";
  EXPECT_EQ(block->acks[4].status, 0xABAB);

  std::lock_guard<std::mutex> g(g_progressLock);
  ASSERT_GE(g_progress.size(), 4u);
  for (size_t i = 1; i < g_progress.size(); ++i) EXPECT_GE(g_progress[i], g_progress[i - 1]);
  EXPECT_LE(g_progress.back(), 100u);
  EXPECT_GE(g_progress.back(), 90u);
}

TEST_F(DiscoveryTest, GenericVariantKeepsToTheAdaptersSubnetUnlessAskedForAll) {
  StartCameras();
  auto result = std::make_unique<gev::DiscoveryResult>();
  std::memset(result.get(), kFill, sizeof *result);
  ASSERT_EQ(GEVDiscovery(result.get(), nullptr, 300, 0), 0u);
  ASSERT_EQ(result->count, 3);
  EXPECT_EQ(Addresses(result->records, 3), (std::vector<std::string>{"10.10.1.10", "10.10.2.10", "10.10.1.20"}));
  EXPECT_EQ(result->records[0].status, gev::kCameraAvailable);
  EXPECT_EQ(result->records[1].status, gev::kCameraNoAnswer);
  EXPECT_EQ(result->records[2].status, gev::kCameraControlled);
  EXPECT_EQ(result->records[0].adapterMac[0], kFill) << "written by the maker variant only";

  // All subnets: the cameras answer by broadcast, which the adapter's
  // socket hears.
  c9->Log().Clear();
  ASSERT_EQ(GEVDiscovery(result.get(), nullptr, 300, 1), 0u);
  ASSERT_EQ(result->count, 4);
  EXPECT_EQ(os::AddressToString(result->records[2].cameraIp), "192.168.9.10");
  EXPECT_EQ(result->records[2].status, gev::kCameraOtherSubnet);
  const auto acks = c9->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Ack && e.command == sim::gvcp::kDiscoveryAck;
  });
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].peerIp, 0xFFFFFFFFu);
}

TEST_F(DiscoveryTest, ThirtyThirdCameraIsIgnored) {
  std::set<uint32_t> started;
  for (int i = 0; i < 33; ++i) {
    const std::string ip = "10.10.1." + std::to_string(100 + i);
    ASSERT_NE(AddCamera(0, ip.c_str(), static_cast<uint8_t>(i)), nullptr);
    started.insert(Ip(ip.c_str()));
  }
  // A guard behind the block shows that nothing is written past it.
  struct Guarded {
    gev::DISCOVERY_OLK block;
    uint8_t guard[512];
  };
  auto g = std::make_unique<Guarded>();
  std::memset(g.get(), kFill, sizeof *g);
  ASSERT_EQ(GEVDiscovery_OLK(&g->block, nullptr, 500, 0), 0u);
  ASSERT_EQ(g->block.count, 32);
  std::set<uint32_t> listed;
  for (int i = 0; i < 32; ++i) {
    listed.insert(g->block.records[i].cameraIp);
    EXPECT_EQ(g->block.records[i].status, gev::kCameraAvailable);
    if (i > 0) {
      EXPECT_LT(g->block.records[i - 1].cameraIp >> 24, g->block.records[i].cameraIp >> 24);
    }
  }
  EXPECT_EQ(listed.size(), 32u);
  for (uint32_t ip : listed) EXPECT_TRUE(started.count(ip));
  for (uint8_t b : g->guard) ASSERT_EQ(b, kFill);

  auto result = std::make_unique<gev::DiscoveryResult>();
  ASSERT_EQ(GEVDiscovery(result.get(), nullptr, 500, 0), 0u);
  EXPECT_EQ(result->count, 32);
}

TEST_F(DiscoveryTest, NoCameraGivesAnEmptyList) {
  gev::DiscoveryResult result{};
  result.count = 7;
  ASSERT_EQ(GEVDiscovery(&result, nullptr, 200, 0), 0u);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(GEVDiscovery(nullptr, nullptr, 200, 0), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVDiscovery_OLK(nullptr, nullptr, 200, 0), gev::GEV_STATUS_INVALID_PARAMETER);
}

struct ForceIpTest : NetTest {};

TEST_F(ForceIpTest, MovesTheCameraAndASecondDiscoveryFindsIt) {
  sim::CameraControl* a = AddCamera(0, "10.10.1.20", 0x20);
  sim::CameraControl* b = AddCamera(1, "10.10.2.10", 0x02);
  ASSERT_TRUE(a && b);
  const uint8_t macA[6] = {0x00, 0x0B, 0x4F, 0x00, 0x00, 0x20}, macB[6] = {0x00, 0x0B, 0x4F, 0x00, 0x00, 0x02};

  // Into the subnet of adapter 0: sent from that adapter, answered from the new address.
  ASSERT_EQ(GEVForceIp(HostIp("10.10.1.50"), HostIp("255.255.255.0"), 0, macA), 0u);
  EXPECT_EQ(a->CurrentIp(), Ip("10.10.1.50"));
  EXPECT_EQ(b->CurrentIp(), Ip("10.10.2.10")) << "only the camera with that MAC";
  const auto sent = a->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kForceIpCmd;
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].peerIp, Ip(kAdapter0));
  EXPECT_EQ(sent[0].flags, 0x01);
  auto block = std::make_unique<gev::DISCOVERY_OLK>();
  ASSERT_EQ(GEVDiscovery_OLK(block.get(), nullptr, 300, 0), 0u);
  EXPECT_EQ(Addresses(block->records, block->count), (std::vector<std::string>{"10.10.2.10", "10.10.1.50"}));

  // Into a subnet no adapter has: sent from any address (the default route
  // leads to adapter 1), answered by broadcast.
  ASSERT_TRUE(net.SetDefaultRoute(1)) << net.Error();
  ASSERT_EQ(GEVForceIp(HostIp("192.168.7.20"), HostIp("255.255.255.0"), HostIp("192.168.7.1"), macB), 0u);
  EXPECT_EQ(b->CurrentIp(), Ip("192.168.7.20"));
  ASSERT_EQ(GEVDiscovery_OLK(block.get(), nullptr, 300, 0), 0u);
  EXPECT_EQ(Addresses(block->records, block->count), (std::vector<std::string>{"192.168.7.20", "10.10.1.50"}));
  EXPECT_EQ(block->records[0].status, gev::kCameraOtherSubnet);
  EXPECT_EQ(block->records[0].cameraGateway, HostIp("192.168.7.1"));

  // Address 0 restarts the IP configuration: one send, no acknowledge (the
  // camera sends none, so a wait for one would end in a time-out).
  a->Log().Clear();
  ASSERT_EQ(GEVForceIp(0, 0, 0, macA), 0u);
  ASSERT_TRUE(gevtest::WaitUntil([&] { return a->CurrentIp() == Ip("10.10.1.20"); }, 20000));
  EXPECT_EQ(a->Log().CountRequests(sim::gvcp::kForceIpCmd), 1u);

  // Nobody has that MAC: three attempts of a second each.
  const uint8_t nobody[6] = {0x00, 0x0B, 0x4F, 0x00, 0x00, 0x77};
  a->Log().Clear();
  EXPECT_EQ(GEVForceIp(HostIp("10.10.1.60"), HostIp("255.255.255.0"), 0, nobody), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(a->Log().CountRequests(sim::gvcp::kForceIpCmd), 3u);
  EXPECT_EQ(GEVForceIp(HostIp("10.10.1.60"), HostIp("255.255.255.0"), 0, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
}

TEST_F(ForceIpTest, NetworkConfigurationIsWrittenAndTheCloseRestartsIt) {
  sim::CameraControl* cam = AddCamera(0, "10.10.1.20", 0x20);
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(Open(3, 0, "10.10.1.20"), 0u);
  uint8_t dhcp = 9;
  uint32_t ip = 0, mask = 0, gateway = 0;
  ASSERT_EQ(GEVGetNetConfig(3, &dhcp, &ip, &mask, &gateway), 0u);
  EXPECT_EQ(dhcp, 0);
  EXPECT_EQ(ip, HostIp("10.10.1.20"));
  EXPECT_EQ(mask, HostIp("255.255.255.0"));
  EXPECT_EQ(GEVGetNetConfig(3, &dhcp, &ip, &mask, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);

  // DHCP on, then the persistent address after all.
  ASSERT_EQ(GEVSetNetConfig(3, 1, 0, 0, 0), 0u);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kIpConfigCurrent) & 3u, 2u);
  ASSERT_EQ(GEVGetNetConfig(3, &dhcp, &ip, &mask, &gateway), 0u);
  EXPECT_EQ(dhcp, 1);
  ASSERT_EQ(GEVSetNetConfig(3, 0, HostIp("10.10.1.77"), HostIp("255.255.255.0"), HostIp("10.10.1.254")), 0u);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kIpConfigCurrent) & 3u, 1u);
  ASSERT_EQ(GEVGetNetConfig(3, &dhcp, &ip, &mask, &gateway), 0u);
  EXPECT_EQ(dhcp, 0);
  EXPECT_EQ(ip, HostIp("10.10.1.77"));
  EXPECT_EQ(gateway, HostIp("10.10.1.254"));
  EXPECT_EQ(cam->CurrentIp(), Ip("10.10.1.20")) << "nothing changes before the close";

  // The close restarts the camera's IP configuration through its adapter.
  cam->Log().Clear();
  ASSERT_EQ(GEVClose_OLK(3), 0u);
  ASSERT_TRUE(gevtest::WaitUntil([&] { return cam->CurrentIp() == Ip("10.10.1.77"); }, 20000));
  const auto forceIp = cam->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kForceIpCmd;
  });
  ASSERT_EQ(forceIp.size(), 1u);
  EXPECT_EQ(forceIp[0].address, 0u) << "address 0.0.0.0";
  EXPECT_EQ(forceIp[0].flags, 0x00) << "no acknowledge asked for";
  EXPECT_EQ(forceIp[0].peerIp, Ip(kAdapter0));

  // Without control access nothing would reach the camera.
  ASSERT_EQ(Open(3, 0, "10.10.1.77", 0), 0u);
  EXPECT_EQ(GEVSetNetConfig(3, 1, 0, 0, 0), gev::GEV_ERR_NOT_SUPPORTED);
  cam->Log().Clear();
  ASSERT_EQ(GEVClose_OLK(3), 0u);
  EXPECT_EQ(cam->Log().CountRequests(sim::gvcp::kForceIpCmd), 0u);
}

}  // namespace
