// The dispatcher where neither generation library can be found.
#include "fixture.h"

namespace gigetest {
namespace {

using namespace gige2;

using NoLibrary = DispatcherTest;

// With no double to answer, the results and handle writes checked here are the dispatcher's own.
// The opens run twice to show that one failure does not change the next.
TEST_F(NoLibrary, EveryOpenFailsWith0x80322001AndNothingIsForwarded) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    CameraHandle h = H(0x1234);
    EXPECT_EQ(Api().Open_Cam_Ext(0, &h, nullptr), kErrInvalidCameraNumber);
    EXPECT_EQ(Api().Open_Cam(19, &h), kErrInvalidCameraNumber);
    EXPECT_EQ(h, H(0x1234));  // not written
  }
  CameraHandle h = H(0x1234);
  // Number 19 above and 20 here lie on either side of a limit: 20 gets another error, and its
  // handle is nulled.
  EXPECT_EQ(Api().Open_Cam_Ext(20, &h, nullptr), kErrDeviceNotAvailable);
  EXPECT_EQ(h, nullptr);

  uint8_t telegram[8] = {}, answer[8] = {};
  h = H(0x1234);
  EXPECT_EQ(Api().Close_Cam(&h), kErrDeviceNotAvailable);
  EXPECT_EQ(Api().Control_Command(h, telegram, 7, answer, 8), kErrDeviceNotAvailable);
  EXPECT_EQ(Api().Check_Device_Availability(0), kErrDeviceNotAvailable);
  EXPECT_EQ(Api().Get_Camera_Error(), 0u);
  EXPECT_EQ(Api().Enable_Message_Log(1, nullptr), 0u);
  EXPECT_EQ(Api().Enable_Error_Messages(1, nullptr), 0u);
}

}  // namespace
}  // namespace gigetest
