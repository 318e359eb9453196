// The lens objects at a camera's close: an opened camera's close closes
// every lens object of the process, so that no lens handle outlives its
// camera.
#include <gtest/gtest.h>

#include "camsdk/error_code.h"
#include "config/interfaces.h"
#include "config/sdk_options.h"
#include "description/description.h"
#include "interface_folder.h"
#include "lens/lens_control.h"
#include "open/open_api.h"
#include "record/open_cameras.h"
#include "sim/profile.h"
#include "user_interface/user_interface.h"

namespace camsdktest {
namespace {

TEST_F(Interfaces, ClosingACameraClosesEveryLensObjectOfTheProcess) {
  for (int n = camsdk::kFirstInterface; n <= camsdk::kLastInterface; ++n)
    camsdk::TheOptions().interfaceEnable[n] = n == camsdk::kGigEInterface ? n : 0;
  ASSERT_TRUE(sim::NamedProfile("full", &control_->profile));
  camsdk::SetPortSleep([](uint32_t) {});
  void* camera = nullptr;
  ASSERT_EQ(camsdk::OpenCameraByNumber(&camera, 0), 0u);
  camsdk::strDescription d{};
  d.wSize = sizeof d;
  ASSERT_EQ(camsdk::GetCameraDescription(camera, &d), 0u);
  void* first = nullptr;
  void* second = nullptr;
  EXPECT_EQ(camsdk::InitLensControl(camera, &first), 0u) << log_.Text();
  EXPECT_EQ(camsdk::InitLensControl(camera, &second), 0u);
  EXPECT_EQ(camsdk::CloseCameraByHandle(camera), 0u);
  camsdk::SetPortSleep(nullptr);
  EXPECT_FALSE(camsdk::LensObjectsExist());
  uint16_t step = 0;
  EXPECT_EQ(camsdk::GetAperture(first, &step, nullptr), camsdk::err::kHandleInvalid);
  EXPECT_EQ(camsdk::CloseLensControl(second), camsdk::err::kHandleInvalid);
}

}  // namespace
}  // namespace camsdktest
