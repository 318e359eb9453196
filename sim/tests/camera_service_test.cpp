// camsim's camera service and its client (sim/remote.h, sim/camera_net.h)
// in one process: a camera behind an adapter of the service, driven through
// the control channel as a Windows test program drives it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gvcp_client.h"
#include "os/net.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "sim/camera_net.h"
#include "sim/gvcp.h"
#include "sim/remote.h"

using simtest::GvcpClient;
using simtest::Ip;

namespace {

// Picks out register reads in the camera's log; the log test hands it to both Count and WaitFor,
// so both go by the same rule.
bool IsRead(const sim::LogEntry& e) { return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kReadRegCmd; }

struct CameraService : ::testing::Test {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(service.Start(0, &error)) << error;
    net = sim::ConnectCameraService(service.Port());
    ASSERT_EQ(net->AddAdapter("10.10.1.1"), 0) << net->Error();
    cfg.ip = Ip("10.10.1.10");
    cam = net->AddCamera(0, cfg);
    ASSERT_NE(cam, nullptr) << net->Error();
    host = std::make_unique<GvcpClient>(Ip("10.10.1.1"));
    host->SetTarget(cfg.ip);
  }

  sim::CameraService service;
  std::unique_ptr<sim::CameraNet> net;
  sim::CameraConfig cfg;
  sim::CameraControl* cam = nullptr;
  std::unique_ptr<GvcpClient> host;  // on the adapter's address
};

// Every query takes what the camera logged up to then, a reply of many
// datagrams included; Clear empties the camera's log too.
TEST_F(CameraService, TheLogMirrorsTheCamerasOwn) {
  uint32_t v = 0;
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(host->ReadReg(sim::reg::kCcp, &v), 0) << i;
  EXPECT_EQ(cam->Log().Count(IsRead), 1500u);
  cam->Log().Clear();
  EXPECT_TRUE(cam->Log().Snapshot().empty());
  ASSERT_EQ(host->ReadReg(sim::reg::kCcp, &v), 0);
  EXPECT_EQ(cam->Log().Count(IsRead), 1u);
  // The thread brings a client of its own, with its own socket and request ids, and sleeps first
  // so that the wait below has begun before the second read is made.
  std::thread later([this] {
    GvcpClient other(Ip("10.10.1.1"));
    other.SetTarget(cfg.ip);
    uint32_t x = 0;
    os::Sleep(100);
    other.ReadReg(sim::reg::kCcp, &x);
  });
  // One read has been logged since Clear, so a count of 2 is met only by the read from the thread.
  EXPECT_TRUE(cam->Log().WaitFor(IsRead, 20000, 2));
  later.join();
}

TEST_F(CameraService, CallsCarryTheCamerasStateBothWays) {
  EXPECT_EQ(cam->Config().mask, Ip("255.255.255.0")) << "the configuration as the camera holds it";
  EXPECT_EQ(cam->CurrentIp(), cfg.ip);
  // A local camera built from the same configuration and never started supplies the text to
  // compare with.
  EXPECT_EQ(cam->DescriptionText(), sim::Camera(cfg).DescriptionText());
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScratchBase, 0x01020304), 0);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kScratchBase), 0x01020304u);
  // Memory shows a register in network byte order, so 0x01020304 reads back as the bytes 1, 2, 3,
  // 4.
  uint8_t bytes[4] = {};
  ASSERT_EQ(cam->ReadMemory(sim::reg::kScratchBase, bytes, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  cam->SetRecordedImages(2, 7);
  // Segments are numbered from 1 in the call and from 0 in the array, so segment 2 is found at
  // index 1.
  EXPECT_EQ(cam->Telegrams().segmentImages[1], 7u);
  EXPECT_TRUE(cam->TransferWindows().empty());

  sim::AckRule drop;
  drop.command = sim::gvcp::kReadRegCmd;
  // A count of 0 keeps the rule in force until ClearFaults, however many reads it meets.
  drop.count = 0;
  cam->AddAckRule(drop);
  uint32_t v = 0;
  EXPECT_EQ(host->ReadReg(sim::reg::kCcp, &v), 0xFFFF) << "no acknowledge";
  cam->ClearFaults();
  EXPECT_EQ(host->ReadReg(sim::reg::kCcp, &v), 0);
}

TEST_F(CameraService, CameraSideSocketsAndARemovedCamerasAddress) {
  std::unique_ptr<sim::CameraSideSocket> far = net->OpenCameraSideSocket(0, Ip("10.10.1.99"), 0);
  ASSERT_TRUE(far) << net->Error();
  simtest::UdpEndpoint near(Ip("10.10.1.1"), 0, false);
  ASSERT_TRUE(far->SendTo({1, 2, 3}, Ip("10.10.1.1"), near.port()));
  uint8_t buf[16];
  uint32_t from = 0;
  uint16_t fromPort = 0;
  ASSERT_EQ(near.Receive(buf, sizeof buf, 2000, &from, &fromPort), 3);
  EXPECT_EQ(from, Ip("10.10.1.99"));
  EXPECT_EQ(fromPort, far->Port());
  // Only two of the three bytes go back, so the reply can't be mistaken for the datagram that was
  // sent.
  ASSERT_EQ(os::SendTo(near.socket(), buf, 2, from, fromPort), 2);
  std::vector<uint8_t> back;
  ASSERT_TRUE(far->Receive(2000, &back, &from));
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(from, Ip("10.10.1.1"));

  net->RemoveCamera(cam);
  // The old pointer is replaced at once because its camera is gone; host needs no change, as the
  // new camera takes the same address.
  cam = net->AddCamera(0, cfg);
  ASSERT_NE(cam, nullptr) << "the address is free again: " << net->Error();
  uint32_t v = 0;
  EXPECT_EQ(host->ReadReg(sim::reg::kCcp, &v), 0);
}

}  // namespace
