// Multi-camera sync across processes: two processes, each with its camera,
// never have two image transfers running at the same time. The transfer
// windows are the cameras' own; both cameras run on one machine (in camsim's
// camera service in the Windows builds), so their clocks compare.
#include <fstream>

#include "os/module.h"
#include "os/testing.h"

#include "session_fixture.h"

namespace gige2test {
namespace {

using Window = std::pair<int64_t, int64_t>;

os::UniqueHandle StartPeer(const std::vector<std::string>& args) {
  static int anchor;
  return os::UniqueHandle(os::StartTestProgram(os::ModuleFolderOf(&anchor) + "/gige2_camsync_peer", args));
}

std::vector<Window> ReadWindows(const std::string& path) {
  std::vector<Window> out;
  std::ifstream in(os::NativePath(path.c_str()));
  int64_t b = 0, e = 0;
  while (in >> b >> e) out.push_back({b, e});
  return out;
}

TEST(CamSyncTest, TwoProcessesNeverOverlapTheirTransfers) {
  const std::string folder = OlkFolder();
  std::ostringstream file;
  file << "[Logging]\r\nLOGGING=0x00080001\r\n[CamSync]\r\nMultiCameraSync=1\r\n"
       << "[" << gige2::AdapterSectionName(SessionTest::kAdapterMac) << "]\r\n"
       << "EthernetHeartbeatTimoutMs=10000\r\nEthernetPacketDelay=4000\r\nEthernetResendPercent=30\r\n"
       << "EthernetFlags=17\r\nEthernetMAC_low=" << 0x44332211 << "\r\nEthernetMAC_high=" << 0x6655
       << "\r\nEthernetPacketSize=1024\r\n";
  WriteBytes(folder + "/VX3_GigE_param.ini", file.str());
  // Each process's camera behind an adapter of its own.
  const char* ips[2] = {"10.77.2.10", "10.77.3.10"};
  const int kImages = 12;
  const os::UniqueHandle go(os::CreateEvent(true, false, "camsync_go"));
  os::UniqueHandle ready[2];
  os::UniqueHandle peers[2];
  std::string outs[2];
  // One open after the other: an open waits only so long for another
  // process's discovery, which a busy machine may exceed. The transfers then
  // start together.
  for (int i = 0; i < 2; ++i) {
    ready[i].reset(os::CreateEvent(true, false, (std::string("camsync_ready_") + ips[i]).c_str()));
    outs[i] = folder + "/windows" + std::to_string(i) + ".txt";
    peers[i] = StartPeer({ips[i], ips[1 - i], std::to_string(kImages), outs[i]});
    ASSERT_TRUE(peers[i]);
    EXPECT_EQ(os::WaitForSingleObject(ready[i].get(), 60000), os::kWaitObject0);
  }
  os::SetEvent(go.get());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(os::WaitForSingleObject(peers[i].get(), 60000), os::kWaitObject0);
    uint32_t code = 0xFFFFFFFF;
    os::GetExitCodeProcess(peers[i].get(), &code);
    EXPECT_EQ(code, 0u) << ips[i];
  }
  const std::vector<Window> a = ReadWindows(outs[0]), b = ReadWindows(outs[1]);
  ASSERT_EQ(a.size(), static_cast<size_t>(kImages));
  ASSERT_EQ(b.size(), static_cast<size_t>(kImages));
  for (const Window& x : a) {
    ASSERT_NE(x.second, 0);
    for (const Window& y : b) {
      ASSERT_NE(y.second, 0);
      EXPECT_TRUE(x.second < y.first || y.second < x.first)
          << "[" << x.first << ", " << x.second << "] and [" << y.first << ", " << y.second << "]";
    }
  }
}

}  // namespace
}  // namespace gige2test
