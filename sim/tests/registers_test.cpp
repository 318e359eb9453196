// The GVCP server of a camera on a loopback address, observed with a raw
// client: register map, access control and heartbeat, limits, the log.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "gvcp_client.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/gvcp.h"

using simtest::Ack;
using simtest::GvcpClient;
using simtest::Ip;

namespace {

// Both clients are built with the same local address, so the port is what lets the camera tell the
// controlling application from the other one.
struct CameraFixture : ::testing::Test {
  void Start(sim::CameraConfig cfg = {}) {
    if (cfg.ip == 0) cfg.ip = Ip("127.0.0.5");
    cam = std::make_unique<sim::Camera>(cfg);
    std::string err;
    ASSERT_TRUE(cam->Start(&err)) << err;
    client.SetTarget(cfg.ip);
    other.SetTarget(cfg.ip);
  }
  std::unique_ptr<sim::Camera> cam;
  GvcpClient client{Ip("127.0.0.1")};
  GvcpClient other{Ip("127.0.0.1")};
};

TEST_F(CameraFixture, BootstrapRegistersReadAsConfigured) {
  sim::CameraConfig cfg;
  cfg.versionMajor = 1;
  cfg.versionMinor = 2;
  cfg.heartbeatTimeoutMs = 3000;
  // The value needs more than 32 bits, so the two words read at the end differ and neither is
  // zero; swapped or missing halves would show.
  cfg.tickFrequency = 0x123456789ull;
  Start(cfg);
  // The version word holds the major number in its upper half and the minor in its lower one, so 1
  // and 2 give 0x00010002. The packet size counts headers: 1280 payload bytes and 36 for IP (20),
  // UDP (8) and the short GVSP header (8) make 1316, beside the flag bit 0x40000000.
  struct Row {
    uint32_t address, expected;
  } rows[] = {
      {sim::reg::kVersion, 0x00010002},
      {sim::reg::kMacHigh, 0x0000000B},
      {sim::reg::kMacLow, 0x4F000001},
      {sim::reg::kCurrentIp, 0x7F000005},
      {sim::reg::kCurrentMask, 0xFF000000},
      {sim::reg::kMessageChannels, 1},
      {sim::reg::kStreamChannels, 1},
      {sim::reg::kGvcpCapability, cfg.gvcpCapability},
      {sim::reg::kHeartbeatTimeout, 3000},
      {sim::reg::kCcp, 0},
      {sim::reg::kScps0, 0x40000000 | (1280 + 36)},  // version 1.x: standard ids
  };
  for (const Row& r : rows) {
    // Preset to a value no row expects. Without it a read that stored nothing could pass in the
    // row whose register should be 0.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(client.ReadReg(r.address, &v), 0) << std::hex << r.address;
    EXPECT_EQ(v, r.expected) << std::hex << r.address;
  }
  // Two registers in one request, as the tick frequency is read.
  std::vector<uint32_t> v;
  // The high word has the lower address: 0x123456789 comes back as 0x1 and then 0x23456789.
  ASSERT_EQ(client.ReadRegs({0x093C, 0x0940}, &v), 0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], 0x1u);
  EXPECT_EQ(v[1], 0x23456789u);
}

TEST_F(CameraFixture, TextsAndUrlInMemory) {
  sim::CameraConfig cfg;
  cfg.kind = sim::CameraKind::Gen2Usb2;
  Start(cfg);
  std::vector<uint8_t> d;
  // One read of 176 bytes spans the four texts, which begin 0, 32, 64 and 96 bytes after the start
  // address. The string comparisons stop at the first zero byte, so what pads the rest of a field
  // is not checked.
  ASSERT_EQ(client.ReadMem(sim::reg::kManufacturerName, 256 - 80, &d), 0);
  ASSERT_EQ(d.size(), 176u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&d[0]), "OLK");
  EXPECT_STREQ(reinterpret_cast<const char*>(&d[32]), "olk.raven");
  EXPECT_STREQ(reinterpret_cast<const char*>(&d[64]), "GigE Gen2 / USB 2.0");
  EXPECT_STREQ(reinterpret_cast<const char*>(&d[96]), "olk.raven CS");
  ASSERT_EQ(client.ReadMem(sim::reg::kFirstUrl, 512, &d), 0);
  std::string url(reinterpret_cast<const char*>(d.data()));
  char expected[64];
  // The URL ends with the length of the description in upper-case hex without a prefix: 4096 bytes
  // would read as 1000. The length is taken from the running camera, so editing the description
  // does not break the test.
  std::snprintf(expected, sizeof expected, "Local:olk_camera.xml;200000;%X",
                static_cast<unsigned>(cam->DescriptionText().size()));
  EXPECT_EQ(url, expected);
}

TEST_F(CameraFixture, ControlAccessRules) {
  Start();
  // Without control nobody writes; the CCP write takes control.
  EXPECT_EQ(client.WriteReg(sim::reg::kScp0, 5000), sim::gvcp::kAccessDenied);
  // The control register is the one register that can be written while nobody holds control. Later
  // writes in this file depend on this step having succeeded.
  EXPECT_EQ(client.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  EXPECT_EQ(client.WriteReg(sim::reg::kScp0, 5000), 0);
  // Control mode: another application reads but does not write or take over.
  uint32_t v = 0;
  EXPECT_EQ(other.ReadReg(sim::reg::kCcp, &v), 0);
  EXPECT_EQ(v, sim::reg::kCcpControl);
  EXPECT_EQ(other.WriteReg(sim::reg::kScp0, 6000), sim::gvcp::kAccessDenied);
  EXPECT_EQ(other.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), sim::gvcp::kAccessDenied);
  std::vector<uint8_t> d;
  EXPECT_EQ(other.WriteMem(sim::reg::kScratchBase, {1, 2, 3, 4}), sim::gvcp::kAccessDenied);
  // Exclusive mode: reads are refused too.
  EXPECT_EQ(client.WriteReg(sim::reg::kCcp, sim::reg::kCcpExclusive), 0);
  EXPECT_EQ(other.ReadReg(sim::reg::kCcp, &v), sim::gvcp::kAccessDenied);
  EXPECT_EQ(other.ReadMem(sim::reg::kFirstUrl, 16, &d), sim::gvcp::kAccessDenied);
  // Release: the stream destination goes with control.
  EXPECT_EQ(client.WriteReg(sim::reg::kCcp, 0), 0);
  // The port was 5000 before the release. Reading 0 shows that it was cleared, and the read being
  // answered at all shows that exclusive mode has ended.
  EXPECT_EQ(other.ReadReg(sim::reg::kScp0, &v), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(other.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
}

TEST_F(CameraFixture, HeartbeatExpiryReleasesControlAndChannels) {
  sim::CameraConfig cfg;
  // Set to 100 so that the timeout of 400 below is taken as written, while the 10 at the end of
  // the test falls under the minimum.
  cfg.minHeartbeatTimeoutMs = 100;
  Start(cfg);
  ASSERT_EQ(client.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  ASSERT_EQ(client.WriteReg(sim::reg::kHeartbeatTimeout, 400), 0);
  ASSERT_EQ(client.WriteReg(sim::reg::kScp0, 5000), 0);
  ASSERT_EQ(client.WriteReg(sim::reg::kScda0, 0x7F000001), 0);
  ASSERT_EQ(client.WriteReg(sim::reg::kMcp, 5001), 0);
  ASSERT_EQ(client.WriteReg(sim::reg::kMcda, 0x7F000001), 0);
  // Commands from the primary keep it alive (reads of others do not count).
  for (int i = 0; i < 8; ++i) {
    uint32_t v;
    // Eight pauses of 100 ms add up to 800 ms, twice the timeout, so control would be lost within
    // the loop if the reads did not renew it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(client.ReadReg(sim::reg::kCcp, &v), 0);
    ASSERT_EQ(v, sim::reg::kCcpControl);
  }
  uint32_t v = 0;
  // The primary is now silent for about a second. Early polls may still see control; v keeps the
  // last value read, and that one must be 0.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.ReadReg(sim::reg::kCcp, &v);
  }
  EXPECT_EQ(v, 0u);
  for (uint32_t a : {sim::reg::kScp0, sim::reg::kScda0, sim::reg::kMcp}) {
    EXPECT_EQ(other.ReadReg(a, &v), 0);
    EXPECT_EQ(v, 0u) << std::hex << a;
  }
  // One expiry gives one log entry, although the camera stayed without a primary for several
  // polls.
  EXPECT_EQ(cam->Log().Count([](const sim::LogEntry& e) { return e.kind == sim::LogKind::HeartbeatExpired; }), 1u);
  // A heartbeat timeout below the camera's minimum is raised to it.
  ASSERT_EQ(client.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  ASSERT_EQ(client.WriteReg(sim::reg::kHeartbeatTimeout, 10), 0);
  EXPECT_EQ(client.ReadReg(sim::reg::kHeartbeatTimeout, &v), 0);
  EXPECT_EQ(v, 100u);
}

TEST_F(CameraFixture, StandardLimitsAndErrors) {
  Start();
  ASSERT_EQ(client.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  // The limits in this test agree with a payload of 540 bytes: 135 addresses of 4 bytes fill it,
  // 67 address and value pairs take 536, and a memory block of 536 bytes has 4 bytes of address in
  // front. One entry more is refused as a whole.
  std::vector<uint32_t> addrs(135, sim::reg::kVersion), v;
  EXPECT_EQ(client.ReadRegs(addrs, &v), 0);
  EXPECT_EQ(v.size(), 135u);
  addrs.push_back(0);
  EXPECT_EQ(client.ReadRegs(addrs, &v), sim::gvcp::kInvalidParameter);
  std::vector<uint8_t> pairs;
  for (int i = 0; i < 68; ++i)
    for (uint32_t w : {sim::reg::kScratchBase, uint32_t(i)}) {
      auto b = simtest::Be32(w);
      pairs.insert(pairs.end(), b.begin(), b.end());
    }
  Ack a = client.Exchange(sim::gvcp::kWriteRegCmd, pairs);
  EXPECT_EQ(a.status, sim::gvcp::kInvalidParameter);
  // Dropping the last pair brings the request from 544 to 536 bytes. The pairs all name the same
  // register, so the acknowledged 67 counts writes and not different addresses.
  pairs.resize(67 * 8);
  a = client.Exchange(sim::gvcp::kWriteRegCmd, pairs);
  EXPECT_EQ(a.status, 0);
  ASSERT_EQ(a.payload.size(), 4u);
  EXPECT_EQ(a.payload[3], 67);  // index: registers written
  std::vector<uint8_t> d;
  // Each refused read breaks one rule only: here the size 8 is fine and the address is not a
  // multiple of four, next the size 10 is not, and then 540 is a multiple of four but too long.
  EXPECT_EQ(client.ReadMem(sim::reg::kFirstUrl + 2, 8, &d), sim::gvcp::kBadAlignment);
  EXPECT_EQ(client.ReadMem(sim::reg::kFirstUrl, 10, &d), sim::gvcp::kInvalidParameter);
  EXPECT_EQ(client.ReadMem(sim::reg::kFirstUrl, 540, &d), sim::gvcp::kInvalidParameter);
  EXPECT_EQ(client.ReadMem(sim::reg::kFirstUrl, 536, &d), 0);
  EXPECT_EQ(d.size(), 536u);
  EXPECT_EQ(client.WriteMem(sim::reg::kScratchBase, std::vector<uint8_t>(540)), sim::gvcp::kInvalidParameter);
  EXPECT_EQ(client.WriteMem(sim::reg::kScratchBase, std::vector<uint8_t>(536, 7)), 0);
  uint32_t x;
  EXPECT_EQ(client.ReadReg(0x00300000, &x), sim::gvcp::kInvalidAddress);
  EXPECT_EQ(client.ReadReg(0x0002, &x), sim::gvcp::kBadAlignment);
  EXPECT_EQ(client.WriteReg(sim::reg::kVersion, 1), sim::gvcp::kWriteProtect);
  EXPECT_EQ(client.WriteReg(sim::reg::kWidth, 1022), sim::gvcp::kInvalidParameter);  // Inc 4
  // The answer to an unknown command still carries the command code plus one, so a client can
  // match it to its request.
  Ack u = client.Exchange(0x0222, {});
  EXPECT_EQ(u.status, sim::gvcp::kNotImplemented);
  EXPECT_EQ(u.answer, 0x0223);
}

TEST_F(CameraFixture, LogRecordsRequestsAndAcks) {
  Start();
  uint32_t v;
  std::vector<uint32_t> two;
  ASSERT_EQ(client.ReadRegs({0x093C, 0x0940}, &two), 0);
  ASSERT_EQ(client.ReadReg(sim::reg::kVersion, &v), 0);
  auto reqs = cam->Log().Find([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Request; });
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].command, sim::gvcp::kReadRegCmd);
  // A request for several registers is one log entry, with the first address and the number of
  // registers.
  EXPECT_EQ(reqs[0].address, 0x093Cu);
  EXPECT_EQ(reqs[0].count, 2u);
  EXPECT_EQ(reqs[0].peerIp, Ip("127.0.0.1"));
  EXPECT_EQ(reqs[0].peerPort, client.port());
  EXPECT_LE(reqs[0].timeUs, reqs[1].timeUs);
  EXPECT_EQ(reqs[1].reqId, reqs[0].reqId + 1);
  auto acks = cam->Log().Find([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Ack; });
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].command, sim::gvcp::kReadRegAck);
  // A command without the acknowledge flag is carried out, not answered.
  ASSERT_EQ(client.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  // The parameters are the big-endian address 0x00100010 and the value 4. Control was taken just
  // before, since a refused write would look the same from outside: no answer.
  client.Send(sim::gvcp::kWriteRegCmd, 0x00, client.NextId(), {0, 0x10, 0, 0x10, 0, 0, 0, 4});
  // The 200 ms spent waiting for silence also give the camera time to do the write before the
  // register is read from the object itself.
  EXPECT_FALSE(client.Receive(200).received);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kOffsetX), 4u);
}

TEST_F(CameraFixture, DiscoveryAcknowledgeFields) {
  sim::CameraConfig cfg;
  cfg.serialNumber = 123456;
  cfg.cameraType = 0x1340;
  Start(cfg);
  Ack a = client.Exchange(sim::gvcp::kDiscoveryCmd, {});
  ASSERT_TRUE(a.received);
  EXPECT_EQ(a.answer, sim::gvcp::kDiscoveryAck);
  ASSERT_EQ(a.payload.size(), 248u);
  // The client hands over the payload without the 8-byte header, but the structure begins with it.
  // Eight zero bytes in front put the fields at their offsets: 8 + 248 = 256.
  std::vector<uint8_t> full(8);
  full.insert(full.end(), a.payload.begin(), a.payload.end());
  sim::gvcp::DiscoveryAck d;
  std::memcpy(&d, full.data(), sizeof d);
  EXPECT_EQ(d.versionMajor.get(), 2);
  EXPECT_EQ(d.macHigh.get(), 0x000B);
  EXPECT_EQ(d.macLow.get(), 0x4F000001u);
  EXPECT_EQ(d.currentIp.get(), 0x7F000005u);
  EXPECT_EQ(d.subnetMask.get(), 0xFF000000u);
  EXPECT_EQ(d.cameraType.get(), 0x1340u);  // little-endian words, as the maker's software reads them
  EXPECT_EQ(d.serialNumber32.get(), 123456u);
  EXPECT_STREQ(d.deviceVersion, "GigE Gen2 / USB 3.0");
  EXPECT_STREQ(d.manufacturerInfo, "olk.raven CS");
  EXPECT_EQ(a.fromPort, 3956);
}

}  // namespace
