// The dispatcher beside the VX3_GigE2 double, with a VX3_GigE1 that is not
// there (GEN1_DOUBLE_LOADS 0) or lacks one of the 26 names (1).
#include "fixture.h"

namespace gigetest {
namespace {

using namespace gige2;

using Gen1Unusable = DispatcherTest;

TEST_F(Gen1Unusable, CamerasOpenThroughVX3GigE2AloneAndVX3GigE1IsNotTriedAgain) {
  Gen2().cameras = 0b01;
  Gen1().cameras = 0b10;
  Gen1().cameraError = 0x001;
  Gen2().cameraError = 0x100;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    CameraHandle h0 = Open(0);
    EXPECT_EQ(Gen1().loaded, 0);
    CameraHandle h1 = nullptr;
    EXPECT_EQ(Api().Open_Cam_Ext(1, &h1, nullptr), kErrInvalidCameraNumber);
    EXPECT_EQ(Api().Get_Camera_Error(), 0x100u);
    EXPECT_EQ(Api().Enable_Message_Log(0, nullptr), 0u);
    EXPECT_EQ(Api().Check_Device_Availability(1), kErrDeviceNotAvailable);
    EXPECT_EQ(Api().Close_Cam(&h0), 0u);
    EXPECT_EQ(Gen2().loaded, 0);
    EXPECT_EQ(Gen2().loads, static_cast<uint32_t>(round));
  }
  EXPECT_EQ(Gen1().loads, static_cast<uint32_t>(GEN1_DOUBLE_LOADS));
  for (const DoubleCall& call : CallsSince(0)) EXPECT_EQ(call.library, kGen2) << call.ordinal;
}

}  // namespace
}  // namespace gigetest
