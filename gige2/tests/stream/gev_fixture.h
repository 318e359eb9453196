// A simulated camera opened in OLKTesselLib as the camera open leaves it for
// the GigE Vision channels: the camera list holding it (127.0.0.1 on the
// adapter 127.0.0.1), the real OLKTesselLib bound and library camera number
// 1 opened with control access; the log file on with every class the
// channels write.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/library.h"
#include "common/param_file.h"
#include "core/camera_list.h"
#include "core/tessel.h"
#include "fakes.h"
#include "helper.h"
#include "install_folder.h"
#include "os/net.h"
#include "os/system.h"
#include "sim/camera.h"
#include "sim/camera_net.h"
#include "stream/gev_open.h"
#include "stream/stream_ch.h"

namespace gige2test {

class GevTest : public ::testing::Test {
 public:
  static constexpr char kIp[] = "127.0.0.1";
  static constexpr char kVethAdapterIp[] = "10.77.1.1";
  static constexpr char kVethCameraIp[] = "10.77.1.10";

 protected:
  static constexpr uint64_t kAdapterMac = 0x665544332211ull;
  static constexpr uint8_t kCamera = 1;
  static constexpr char kLogging[] = "[Logging]\r\nLOGGING=0x0000004F\r\n";

  void TearDown() override {
    if (opened_) gige2::TesselState().api.GEVClose_OLK(kCamera);
    if (attached_) gige2::LibraryDetach(false);
    cam = nullptr;
    ownedCam_.reset();
    net_.reset();
    os::SetOsVersionOverride(0, 0, 0);
  }

  // A camera of the kind, with the manufacturer information given.
  static sim::CameraConfig Config(sim::CameraKind kind, const std::string& info = "olk.edge") {
    sim::CameraConfig cfg;
    cfg.kind = kind;
    cfg.manufacturerInfo = info;
    cfg.ip = os::AddressFromString(kIp);
    cfg.width = 64;
    cfg.height = 40;
    cfg.heartbeatTimeoutMs = 10000;
    return cfg;
  }

  // An adapter section of the parameter file with every key; packetSize < 0
  // leaves EthernetPacketSize out.
  static std::string Section(int packetSize, uint32_t flags = 1, uint32_t delay = 4000) {
    std::ostringstream s;
    s << "[" << gige2::AdapterSectionName(kAdapterMac) << "]\r\n"
      << "EthernetHeartbeatTimoutMs=10000\r\nEthernetPacketDelay=" << delay
      << "\r\nEthernetResendPercent=30\r\nEthernetFlags=" << flags << "\r\nEthernetMAC_low=" << 0x44332211
      << "\r\nEthernetMAC_high=" << 0x6655 << "\r\n";
    if (packetSize >= 0) s << "EthernetPacketSize=" << packetSize << "\r\n";
    return s.str();
  }

  // Writes the parameter file (the log section and what is given), starts
  // the library and the camera, lists it and opens it in OLKTesselLib.
  void Start(const sim::CameraConfig& cfg, const std::string& paramFile = "") {
    StartLibrary(paramFile);
    ownedCam_ = std::make_unique<sim::Camera>(cfg);
    std::string error;
    ASSERT_TRUE(ownedCam_->Start(&error)) << error;
    cam = ownedCam_.get();
    ListAndOpen(cfg, kIp, "eth-test");
  }
  // The same with the camera behind a veth adapter (sim/camera_net.h), as
  // the filter driver needs a network card to bind to.
  void StartBehindAdapter(sim::CameraConfig cfg, const std::string& paramFile = "") {
    StartLibrary(paramFile);
    net_ = sim::OpenCameraNet();
    ASSERT_EQ(net_->AddAdapter(kVethAdapterIp), 0) << net_->Error();
    cfg.ip = os::AddressFromString(kVethCameraIp);
    cam = net_->AddCamera(0, cfg);
    ASSERT_NE(cam, nullptr) << net_->Error();
    ListAndOpen(cfg, kVethAdapterIp, net_->HostInterface(0));
  }
  gige2::StreamChannelSetup StreamSetup(uint16_t mtu = 1500) const {
    gige2::StreamChannelSetup s;
    s.discoveryNr = 1;
    s.boardNr = 1;
    s.gevCameraNr = kCamera;
    s.adapterAddress = adapterAddress_;
    s.sectionMac = kAdapterMac;
    s.useFilterDriver = true;
    s.adapterMtu = mtu;
    return s;
  }
  std::unique_ptr<gige2::CGEV_STREAM_CH> Stream(uint32_t expected = 0, uint16_t mtu = 1500) {
    uint32_t result = 0xFFFFFFFF;
    auto ch = std::make_unique<gige2::CGEV_STREAM_CH>(StreamSetup(mtu), &result);
    EXPECT_EQ(result, expected);
    return ch;
  }

  static uintptr_t LogId() { return gige2::HandleOfListNumber(1); }
  static void TesselLine(uint64_t, const char*) {}

  static std::string LogText() { return ReadBytes(OlkFolder() + "/VX3_GigE2.log"); }
  static std::string ParamText() { return ReadBytes(OlkFolder() + "/VX3_GigE_param.ini"); }
  static bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }
  // The log's lines, without line ends.
  static std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  uint32_t Register(uint32_t address) const { return cam->ReadRegister(address); }

  sim::CameraControl* cam = nullptr;

 private:
  void StartLibrary(const std::string& paramFile) {
    const std::string folder = OlkFolder();
    WriteBytes(folder + "/VX3_GigE_param.ini", std::string(kLogging) + paramFile);
    WriteBytes(folder + "/VX3_GigE2.log", "");
    gige2::LibraryAttach();
    attached_ = true;
  }
  void ListAndOpen(const sim::CameraConfig& cfg, const char* adapterIp, const std::string& adapterName) {
    ASSERT_NE(gige2::CameraTable(), nullptr);
    FakeCamera entry;
    entry.ip = os::AddressToString(cfg.ip);
    entry.adapterIp = adapterIp;
    entry.adapterMac = kAdapterMac;
    entry.deviceVersion = sim::DeviceVersionText(cfg.kind);
    entry.model = cfg.model;
    entry.info = cfg.manufacturerInfo;
    std::vector<uint8_t> block(gige2::kDiscoveryBlockSize);
    WriteDiscoveryBlock(block.data(), {entry});
    uint8_t* name = block.data() + gige2::kDiscoveryRecordsOffset + gige2::kRecAdapterName;
    std::memset(name, 0, 260);
    std::memcpy(name, adapterName.data(), adapterName.size());
    gige2::RefreshCameraList(block.data(), 1);
    adapterAddress_ = os::AddressFromString(adapterIp);

    ASSERT_TRUE(gige2::BindTessel(gige2::kTesselLibraryName, &gige2::TesselState()));
    InstallFolderBesideTheLibraries();
    gev::ConnectionRecord record = gige2::ConnectionRecordOf(1, 0, 0);
    ASSERT_EQ(gige2::InitGevCamera(kCamera, LogId(), &record, &TesselLine), 0u);
    opened_ = true;
  }

  std::unique_ptr<sim::Camera> ownedCam_;
  std::unique_ptr<sim::CameraNet> net_;
  uint32_t adapterAddress_ = 0;
  bool attached_ = false;
  bool opened_ = false;
};

}  // namespace gige2test
