// VX3_GigE with the real generation libraries of bin/ and a first-
// generation camsim camera, the Gen1 stand-in installed: VX3_GigE2 finds no
// camera of its own, VX3_GigE1 opens the camera and delivers its image; an
// open that finds no camera frees VX3_GigE1, so that its detach runs (its
// shared list "GIGE_DLL" is gone) and the next open loads it anew.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drivers/standin.h"
#include "os/shm.h"
#include "programs.h"
#include "sim/camera_net.h"
#include "sim/pattern.h"

namespace {

constexpr uint32_t kImageSize = 640 * 480 * 2;

class Gen1Chain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(net_->AddAdapter("10.10.1.1"), 0) << net_->Error();
    ASSERT_EQ(gigetest::RunProgram("demo_machine", {}), 0u);
    ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen1));
    ASSERT_EQ(library_.Load(), gige::InterfaceLibrary::LoadResult::Complete);
  }
  void TearDown() override {
    if (handle_) Api().Close_Cam(&handle_);
    library_.Free();
  }
  void AddGen1Camera() {
    sim::CameraConfig c;
    c.kind = sim::CameraKind::Gen1;
    c.versionMajor = 1;
    c.versionMinor = 2;
    c.model = "olk.QUAIL_TV";
    c.manufacturerInfo = "olk.quail CS";
    c.ip = os::AddressFromString("10.10.1.10");
    ASSERT_NE(net_->AddCamera(0, c), nullptr) << net_->Error();
  }
  static bool Gen1Attached() {
    const os::Handle mapping = os::OpenFileMapping("GIGE_DLL");
    if (mapping) os::CloseHandle(mapping);
    return mapping != 0;
  }
  const gige::EntryPoints& Api() const { return library_.Entries(); }

  gige2::CameraHandle handle_ = nullptr;
  std::unique_ptr<sim::CameraNet> net_ = sim::OpenCameraNet();
  gige::InterfaceLibrary library_{"VX3_GigE.dll"};
};

TEST_F(Gen1Chain, OpensTheCameraThroughVX3GigE1AndDeliversAnImage) {
  AddGen1Camera();
  ASSERT_EQ(Api().Open_Cam(0, &handle_), 0u);
  EXPECT_TRUE(Gen1Attached());
  const os::Handle event = os::CreateEvent(true, false, nullptr);
  std::vector<uint8_t> buffer(kImageSize);
  uint32_t status = 0xDEADBEEF;
  ASSERT_EQ(Api().Set_Image_Buffer(handle_, event, 1, 0, 0, 0, buffer.data(), kImageSize, &status), 0u);
  ASSERT_EQ(os::WaitForSingleObject(event, 20000), os::kWaitObject0);
  os::CloseHandle(event);
  EXPECT_EQ(status, 0u);
  uint64_t block = 0;
  std::memcpy(&block, buffer.data(), sizeof block);
  EXPECT_EQ(sim::CheckPattern(block, buffer.data(), kImageSize), kImageSize);
  EXPECT_EQ(Api().Close_Cam(&handle_), 0u);
  handle_ = nullptr;
}

TEST_F(Gen1Chain, AnOpenWithoutACameraFreesVX3GigE1AndTheNextLoadsItAnew) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Api().Open_Cam(0, &handle_), gige2::kErrInvalidCameraNumber) << attempt;
    EXPECT_EQ(handle_, nullptr);
    EXPECT_FALSE(Gen1Attached()) << attempt;
  }
  AddGen1Camera();
  EXPECT_EQ(Api().Open_Cam(0, &handle_), 0u);
}

}  // namespace
