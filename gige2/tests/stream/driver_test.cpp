// The stream channel with the maker's filter driver (its stand-in) bound to
// the camera's adapter, a veth pair: the driver is used, asked for its
// version and closed with the channel.
#include <gtest/gtest.h>

#include "drivers/standin.h"
#include "gev_fixture.h"
#include "os/testing.h"

namespace gige2test {
namespace {

class DriverTest : public GevTest {
 protected:
  void SetUp() override { ASSERT_TRUE(drivers::Install(drivers::StandIn::Gen2)); }
};

TEST_F(DriverTest, TheStreamGoesThroughTheDriverAndTheChannelClosesIt) {
  StartBehindAdapter(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  os::MessageBoxRecorder boxes;
  drivers::Control drv(drivers::StandIn::Gen2);
  ASSERT_TRUE(drv.Loaded());
  {
    auto ch = Stream(0);
    EXPECT_TRUE(ch->UseFilterDriver());
    EXPECT_EQ(drv.OpenFiles(), 1u);
  }
  EXPECT_EQ(drv.OpenFiles(), 0u);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: First GEVInitFilterDriver_OLK succeeded!"));
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: GEVInitFilterDriver V2.4 succeeded!"));
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: GEVCloseFilterDriver succeeded!"));
  EXPECT_FALSE(Logged("Win Version"));
}

TEST_F(DriverTest, ADriverThatDoesNotTellItsVersionEndsTheCreation) {
  StartBehindAdapter(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  drivers::Control drv(drivers::StandIn::Gen2);
  drv.AddFault({0x120824, drivers::FaultMode::Fail, os::kErrorGenFailure});
  {
    auto ch = Stream(0xC011);
  }
  EXPECT_TRUE(Logged("CGEV_STREAM_CH: GEVGetFilterDriverVersion failed - 0xc011!"));
  EXPECT_EQ(drv.OpenFiles(), 0u);  // the channel closed the driver it had opened
}

}  // namespace
}  // namespace gige2test
