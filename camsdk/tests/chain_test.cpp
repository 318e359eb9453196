// VX3_Cam as an application uses it, over the real interface libraries of
// bin/ (VX3_GigE, VX3_GigE2, OLKTesselLib) and a simulated camera behind a
// veth link: the scanning open finds only the GigE interface there, binds it,
// opens the camera and closes it again.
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
  void SetUp() override {
    ASSERT_EQ(net_->AddAdapter("10.10.1.1"), 0) << net_->Error();
    sim::CameraConfig cfg;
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

}  // namespace
