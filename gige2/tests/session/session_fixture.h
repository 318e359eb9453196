// A simulated camera opened through the library's exports with the real
// camera sessions: the camera on 127.0.0.1 (telegrams on 1111, GVCP on
// 3956), listed by a discovery that reports it, the real OLKTesselLib bound,
// an interface table that lists the camera's adapter as the test sets it,
// message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/library.h"
#include "api/session_table.h"
#include "common/interface_api.h"
#include "common/param_file.h"
#include "core/camera_list.h"
#include "core/tessel.h"
#include "fakes.h"
#include "helper.h"
#include "install_folder.h"
#include "os/net.h"
#include "os/testing.h"
#include "os/time.h"
#include "os/ui.h"
#include "session/cgige2.h"
#include "sim/camera.h"

namespace gige2test {

// Base of tests that drive the library end to end: a test calls Start once, then works through the
// exports and checks the camera's registers and log, the library's log file and the message boxes.
// Some of what it sets outlives the test object (the library's attachment, the interface table
// source, the static camera list), so TearDown or the next Start resets it. A derived fixture with
// its own TearDown closes its handles first and calls this one last, as the camera is destroyed
// here.
class SessionTest : public ::testing::Test {
 public:
  static constexpr char kIp[] = "127.0.0.1";
  // The lowest byte is the first octet: physAddr becomes 11 22 33 44 55 66. Section writes the
  // same address as two literals, so a change here must be made there too.
  static constexpr uint64_t kAdapterMac = 0x665544332211ull;
  static constexpr char kLogging[] = "[Logging]\r\nLOGGING=0x0008004F\r\n";

 protected:
  void TearDown() override {
    // Only a library that Start attached is detached. This comes first, while the simulated camera
    // and the message box recorder still exist for whatever the detach does.
    if (attached_) gige2::LibraryDetach(false);
    gige2::SetInterfaceTableSource(nullptr);
    gige2::SetAcquisitionFactory(nullptr);
    boxes_.reset();
    cam.reset();
  }

  static sim::CameraConfig Config(sim::CameraKind kind) {
    sim::CameraConfig cfg;
    cfg.kind = kind;
    cfg.model = "olk.edge";
    cfg.manufacturerInfo = "olk.edge";
    cfg.ip = os::AddressFromString(kIp);
    cfg.width = 64;
    cfg.height = 40;
    cfg.frameRate = 0;
    cfg.heartbeatTimeoutMs = 10000;
    return cfg;
  }

  // An adapter section with every key; packetSize < 0 leaves it out.
  static std::string Section(int packetSize, uint32_t heartbeat = 10000) {
    std::ostringstream s;
    // The stream prints the two MAC halves in decimal: 0x44332211 is written as 1144201745 and
    // 0x6655 as 26197.
    s << "[" << gige2::AdapterSectionName(kAdapterMac) << "]\r\n"
      << "EthernetHeartbeatTimoutMs=" << heartbeat << "\r\nEthernetPacketDelay=4000\r\nEthernetResendPercent=30"
      << "\r\nEthernetFlags=1\r\nEthernetMAC_low=" << 0x44332211 << "\r\nEthernetMAC_high=" << 0x6655 << "\r\n";
    // A packet size of 0 is still written; only a negative one drops the key.
    if (packetSize >= 0) s << "EthernetPacketSize=" << packetSize << "\r\n";
    return s.str();
  }

  // The parameter file, the library, the camera and its discovery.
  void Start(const sim::CameraConfig& cfg, const std::string& paramFile, uint32_t mtu = 1500,
             uint64_t speed = 1000000000ull) {
    // A failed ASSERT in here leaves only Start, not its caller, so a helper that goes on to use
    // the camera has to ask HasFatalFailure() first.
    const std::string folder = OlkFolder();
    WriteBytes(folder + "/VX3_GigE_param.ini", paramFile);
    // Emptied before the attach, so that Logged and TimesLogged find only lines of the current
    // test.
    WriteBytes(folder + "/VX3_GigE2.log", "");
    SetAdapter(mtu, speed);
    // Released before the next one is made: a plain assignment would construct the new recorder
    // while the old one still exists.
    boxes_.reset();
    boxes_ = std::make_unique<os::MessageBoxRecorder>();
    gige2::LibraryAttach();
    // Set ahead of the first assertion, so that TearDown detaches even when a later step of Start
    // fails.
    attached_ = true;
    ASSERT_NE(gige2::CameraTable(), nullptr);
    cam = std::make_unique<sim::Camera>(cfg);
    std::string error;
    ASSERT_TRUE(cam->Start(&error)) << error;
    Listed() = {Entry(cfg)};
    ASSERT_TRUE(gige2::BindTessel(gige2::kTesselLibraryName, &gige2::TesselState()));
    InstallFolderBesideTheLibraries();
    // Comes after BindTessel, which fills this table and would put the library's own discovery
    // back.
    gige2::TesselState().api.GEVDiscovery_OLK = &SessionTest::Discovery;
  }

  static FakeCamera Entry(const sim::CameraConfig& cfg) {
    FakeCamera e;
    e.ip = os::AddressToString(cfg.ip);
    e.adapterIp = kIp;
    e.adapterMac = kAdapterMac;
    e.deviceVersion = sim::DeviceVersionText(cfg.kind);
    e.model = cfg.model;
    e.info = cfg.manufacturerInfo;
    e.serial = cfg.serialNumber;
    return e;
  }
  static std::vector<FakeCamera>& Listed() {
    static std::vector<FakeCamera> cameras;
    return cameras;
  }
  static uint32_t Discovery(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback, uint32_t, uint8_t) {
    // The list is read at each call, so a test can change Listed() after Start and the next
    // discovery reports the change.
    WriteDiscoveryBlock(reinterpret_cast<uint8_t*>(block), Listed());
    return 0;
  }

  // The interface table: loopback and the camera's adapter.
  static void SetAdapter(uint32_t mtu, uint64_t speed) {
    // The values are captured by copy because the source is called long after SetAdapter has
    // returned.
    gige2::SetInterfaceTableSource([mtu, speed](std::vector<os::InterfaceRow>* rows) {
      os::InterfaceRow lo;
      lo.type = os::kIfTypeLoopback;
      lo.operStatus = os::kIfOperStatusOperational;
      os::InterfaceRow nic;
      nic.type = os::kIfTypeEthernet;
      nic.mtu = mtu;
      nic.speedBitsPerSecond = speed;
      nic.physAddrLength = 6;
      for (int i = 0; i < 6; ++i) nic.physAddr[i] = static_cast<uint8_t>(kAdapterMac >> (8 * i));
      nic.operStatus = os::kIfOperStatusOperational;
      *rows = {lo, nic};
      return true;
    });
  }

  // The message boxes shown with caption.
  std::vector<os::MessageBoxRecorder::Box> Boxes(const std::string& caption) const {
    std::vector<os::MessageBoxRecorder::Box> out;
    for (const auto& b : boxes_->Boxes())
      if (b.caption == caption) out.push_back(b);
    return out;
  }

  static gige2::CameraHandle Open(uint32_t number = 0, uint32_t expected = 0) {
    gige2::CameraHandle h = nullptr;
    // A test of a refused open passes the error code as expected; the handle returned is then
    // whatever Open_Cam left in h, null if it wrote nothing.
    EXPECT_EQ(Open_Cam(number, &h), expected);
    return h;
  }
  // The session behind an open handle.
  static gige2::CGIGE2* SessionOf(gige2::CameraHandle h) {
    uint32_t error = 0;
    gige2::SessionRef s = gige2::LookupSession("test", h, false, &error);
    // The reference s ends with this function, so the plain pointer does not hold the session: use
    // it only while the handle is open.
    return static_cast<gige2::CGIGE2*>(s.get());
  }

  // The telegram codes the camera received since the log was last cleared.
  std::vector<uint16_t> Codes() const { return cam->Log().TelegramCodes(); }

  static std::string LogText() { return ReadBytes(OlkFolder() + "/VX3_GigE2.log"); }
  static std::string ParamText() { return ReadBytes(OlkFolder() + "/VX3_GigE_param.ini"); }
  static bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }
  static size_t TimesLogged(const std::string& line) {
    const std::string text = LogText();
    size_t n = 0;
    // The search goes on behind each match, so overlapping matches count once: "aa" is found twice
    // in "aaaa".
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
  }
  static uint8_t* Raw() { return reinterpret_cast<uint8_t*>(gige2::CameraTable()); }
  static int32_t Raw32(size_t offset) {
    int32_t v;
    // Copied bytewise, as a byte offset into the table need not be aligned for an int32_t.
    std::memcpy(&v, Raw() + offset, 4);
    return v;
  }

  std::unique_ptr<sim::Camera> cam;

 private:
  bool attached_ = false;
  std::unique_ptr<os::MessageBoxRecorder> boxes_;
};

}  // namespace gige2test
