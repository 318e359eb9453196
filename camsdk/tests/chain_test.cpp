// VX3_Cam as an application uses it, over the real interface libraries of
// bin/ (VX3_GigE, VX3_GigE2, OLKTesselLib) and a simulated camera behind a
// veth link: the scanning open finds only the GigE interface there, binds it,
// opens the camera, runs the whole post-open sequence and closes it again.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "camsdk/camera_api.h"
#include "helper.h"
#include "os/module.h"
#include "os/net.h"
#include "os/testing.h"
#include "record/camera_record.h"
#include "sim/camera_net.h"
#include "sim/profile.h"

namespace {

using namespace camsdktest;

std::string BinFolder() {
  static int anchor;
  return os::ModuleFolderOf(&anchor);
}

// One camera behind an adapter, the machine as an installation leaves it,
// the SDK log on, VX3_Cam loaded.
class Chain : public ::testing::Test {
 protected:
  virtual void Configure(sim::CameraConfig&) {}
  void SetUp() override {
    ASSERT_EQ(net_->AddAdapter("10.10.1.1"), 0) << net_->Error();
    sim::CameraConfig cfg;
    Configure(cfg);
    cfg.ip = os::AddressFromString("10.10.1.10");
    camera_ = cfg;
    ASSERT_NE(net_->AddCamera(0, cfg), nullptr) << net_->Error();
    ASSERT_EQ(os::RunTestProgram(BinFolder() + "/demo_machine", {}, 90000), 0u);
    Write(Olk() / "vx3_cam.log", "");
    module_ = os::LoadLibrary("VX3_Cam.dll");
    ASSERT_NE(module_, 0u) << os::GetLastError();
    open_ = Find<decltype(&OLK_OpenCamera)>("OLK_OpenCamera");
    close_ = Find<decltype(&OLK_CloseCamera)>("OLK_CloseCamera");
  }
  void TearDown() override {
    if (module_) os::FreeLibrary(module_);
  }
  template <class Fn>
  Fn Find(const char* name) const {
    void* p = os::GetProcAddress(module_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }
  static std::string Log() { return Read(Olk() / "vx3_cam.log"); }

  sim::CameraConfig camera_;
  decltype(&OLK_OpenCamera) open_ = nullptr;
  decltype(&OLK_CloseCamera) close_ = nullptr;

 private:
  std::unique_ptr<sim::CameraNet> net_ = sim::OpenCameraNet();
  os::Handle module_ = 0;
};

TEST_F(Chain, ScanningOpenBindsTheGigEInterfaceAndClosesTheCamera) {
  void* handle = nullptr;
  ASSERT_EQ(open_(&handle, 0), 0u) << Log();
  ASSERT_NE(handle, nullptr);
  const camsdk::strAPIManager& m = static_cast<camsdk::strCamera*>(handle)->apiManager;
  EXPECT_EQ(m.wIfType, 5);
  EXPECT_EQ(m.wCameraNumAtInterface, 0);
  EXPECT_NE(m.hIfCamera, nullptr);

  const std::string log = Log();
  for (const char* absent : {"VX3_1394", "VX3_CL_MTX", "VX3_GENICAM", "VX3_CL_NAT", "VX3_USB", "VX3_CL_ME4", "VX3_USB3",
                             "VX3_WLAN", "VX3_CL_SER", "VX3_CLHS"})
    EXPECT_NE(log.find(std::string("---Disabled interface ") + absent + " due to missing interface dll"),
              std::string::npos)
        << absent;
  EXPECT_NE(log.find("Found interface VX3_GigE.\r\n"), std::string::npos);
  EXPECT_EQ(log.find("---Disabled interface VX3_GigE "), std::string::npos);
  char found[100];
  std::snprintf(found, sizeof found, "Found %s Type: %x Serial-Nr: %d\r\n", camera_.model.c_str(),
                static_cast<unsigned>(camera_.cameraType), static_cast<int>(camera_.serialNumber));
  EXPECT_NE(log.find(found), std::string::npos) << log;
  EXPECT_NE(log.find("******** OPEN DONE SUCCESSFULL"), std::string::npos);

  EXPECT_EQ(close_(handle), 0u) << Log();
}

struct Milestone {
  const char* name;
  sim::CameraKind kind;
  const char* profile;
};

class ChainOpen : public Chain, public ::testing::WithParamInterface<Milestone> {
 protected:
  void Configure(sim::CameraConfig& cfg) override {
    cfg.kind = GetParam().kind;
    ASSERT_TRUE(sim::NamedProfile(GetParam().profile, &cfg.telegram.profile));
  }
};

// Every exchange of the sequence is traced under its command's name: the
// camera knows every command the open asks.
TEST_P(ChainOpen, RunsThePostOpenSequenceAndTracesEveryExchangeByName) {
  void* handle = nullptr;
  ASSERT_EQ(open_(&handle, 0), 0u) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("******** OPEN DONE SUCCESSFULL"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unknown or internal command!"), std::string::npos) << log;
  for (const char* name : {"GET_TRIGGER_MODE", "GET_DELAY_EXPOSURE_TIME_TABLE", "GET_FRAMERATE", "GET_CMOS_LINETIMING",
                           "GET_STORAGE_MODE", "GET_RECORDING_STATE", "GET_TIMESTAMP_MODE", "SET_DATE_TIME"})
    EXPECT_NE(log.find(std::string(name) + " "), std::string::npos) << name;
  // The full profile's signals: counted and described with the sensor
  // structure, read with the timing structure.
  if (std::string(GetParam().profile) == "full") {
    for (const char* name : {"GET_NUMBER_HW_IO_SIGNALS", "GET_HW_IO_SIGNAL_DESCRIPTION", "GET_HW_IO_SIGNAL"})
      EXPECT_NE(log.find(std::string(name) + " "), std::string::npos) << name;
  }
  const auto* camera = static_cast<const camsdk::strCamera*>(handle);
  EXPECT_NE(camera->timing.dwExposureTable[0], 0u);
  EXPECT_EQ(camera->apiManager.wAPIManagementFlags & 0x0002, 0x0002);
  EXPECT_NE(camera->recording.wYear, 0);
  EXPECT_EQ(close_(handle), 0u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChainOpen,
                         ::testing::Values(Milestone{"Usb2Plain", sim::CameraKind::Gen2Usb2, "plain"},
                                           Milestone{"Usb2Full", sim::CameraKind::Gen2Usb2, "full"},
                                           Milestone{"Usb3Plain", sim::CameraKind::Gen2Usb3, "plain"},
                                           Milestone{"Usb3Full", sim::CameraKind::Gen2Usb3, "full"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
