// One of the two processes of the multi-camera sync test: has its own
// simulated camera behind an adapter of its own (OWN-IP with host part 1,
// sim/camera_net.h), opens it by address through the library (the camera
// list holds both processes' cameras), waits for the go event, reads images
// and writes the camera's transfer windows to a file.
//   gige2_camsync_peer OWN-IP OTHER-IP IMAGES OUT-FILE
// Exit code: 0, or the step that failed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/library.h"
#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/tessel.h"
#include "fake_acquisition.h"
#include "fakes.h"
#include "install_folder.h"
#include "os/kernel.h"
#include "os/net.h"
#include "session/cgige2.h"
#include "sim/camera_net.h"

using namespace gige2;
using namespace gige2test;

namespace {

constexpr uint64_t kAdapterMac = 0x665544332211ull;
std::vector<FakeCamera> g_listed;

uint32_t Discovery(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback, uint32_t, uint8_t) {
  WriteDiscoveryBlock(reinterpret_cast<uint8_t*>(block), g_listed);
  return 0;
}

// The adapter of the camera at ip (net order): host part 1 of its /24.
uint32_t AdapterOf(uint32_t ip) { return (ip & os::HostToNet32(0xFFFFFF00u)) | os::HostToNet32(1); }

FakeCamera Entry(const std::string& ip) {
  FakeCamera e;
  e.ip = ip;
  e.adapterIp = os::AddressToString(AdapterOf(os::AddressFromString(ip.c_str())));
  e.adapterMac = kAdapterMac;
  e.deviceVersion = kDeviceVersionUsb3;
  e.macLow = os::NetToHost32(os::AddressFromString(ip.c_str()));
  return e;
}

int Fail(int step, const char* what) {
  std::fprintf(stderr, "gige2_camsync_peer: %s failed\n", what);
  return step;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail(1, "arguments");
  const std::string own = argv[1], other = argv[2];
  const int images = std::atoi(argv[3]);
  sim::CameraConfig cfg;
  cfg.kind = sim::CameraKind::Gen2Usb3;
  cfg.model = "olk.edge";
  cfg.manufacturerInfo = "olk.edge";
  cfg.ip = os::AddressFromString(own.c_str());
  cfg.width = 64;
  cfg.height = 40;
  cfg.heartbeatTimeoutMs = 10000;
  std::unique_ptr<sim::CameraNet> net = sim::OpenCameraNet();
  if (net->AddAdapter(os::AddressToString(AdapterOf(cfg.ip)).c_str()) != 0) return Fail(2, net->Error().c_str());
  sim::CameraControl* cam = net->AddCamera(0, cfg);
  if (!cam) return Fail(2, net->Error().c_str());

  // Both processes list the cameras in the same order.
  g_listed = {Entry(std::min(own, other)), Entry(std::max(own, other))};
  SetInterfaceTableSource([](std::vector<os::InterfaceRow>* rows) {
    os::InterfaceRow nic;
    nic.type = os::kIfTypeEthernet;
    nic.mtu = 1500;
    nic.speedBitsPerSecond = 1000000000ull;
    nic.physAddrLength = 6;
    for (int i = 0; i < 6; ++i) nic.physAddr[i] = static_cast<uint8_t>(kAdapterMac >> (8 * i));
    nic.operStatus = os::kIfOperStatusOperational;
    *rows = {nic};
    return true;
  });
  UseFakeAcquisition();
  ResetFakeAcquisition(TransfersOf(cam));
  LibraryAttach();
  if (!CameraTable()) return Fail(3, "camera list");
  if (!BindTessel(kTesselLibraryName, &TesselState())) return Fail(3, "OLKTesselLib");
  InstallFolderBesideTheLibraries();
  TesselState().api.GEVDiscovery_OLK = &Discovery;

  OpenParams params{};
  params.dwOpenOptions[0] = os::NetToHost32(cfg.ip);
  CameraHandle h = nullptr;
  if (Open_Cam_Ext(0, &h, &params)) return Fail(4, "open");
  if (CamSyncFlag() != 1) return Fail(5, "multi-camera sync");

  // Ready, then all at once.
  const os::UniqueHandle ready(os::CreateEvent(true, false, ("camsync_ready_" + own).c_str()));
  const os::UniqueHandle go(os::CreateEvent(true, false, "camsync_go"));
  os::SetEvent(ready.get());
  if (os::WaitForSingleObject(go.get(), 20000) != os::kWaitObject0) return Fail(6, "go");

  const uint32_t size = 64 * 40 * 2;
  std::vector<std::vector<uint8_t>> buffers(images, std::vector<uint8_t>(size));
  std::vector<uint32_t> status(images, 0xFFFFFFFF);
  std::vector<os::UniqueHandle> events(images);
  int result = 0;
  for (int i = 0; i < images; ++i) {
    events[i].reset(os::CreateEvent(true, false, nullptr));
    if (Set_Image_Buffer(h, events[i].get(), 1, 0, 0, 0, buffers[i].data(), size, &status[i])) result = 7;
  }
  for (int i = 0; i < images && !result; ++i)
    if (os::WaitForSingleObject(events[i].get(), 10000) != os::kWaitObject0 || status[i] != 0) result = 8;
  if (Close_Cam(&h)) result = 9;

  std::ofstream out(argv[4], std::ios::trunc);
  for (const sim::TransferWindow& w : cam->TransferWindows()) out << w.beginUs << " " << w.endUs << "\n";
  out.close();
  LibraryDetach(false);
  return result ? Fail(result, "images") : 0;
}
