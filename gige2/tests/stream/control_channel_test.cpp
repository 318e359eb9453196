// The GigE Vision control channel: the heartbeat and the message-channel
// callback that its creation sets in OLKTesselLib, its life-cycle lines and
// the events the callback logs.
#include <gtest/gtest.h>

#include <algorithm>

#include "gev_fixture.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "stream/gev_cmd_ch.h"

namespace gige2test {
namespace {

// The numbers match what the fixture sets up: the camera is entry 1 of the list and open as
// library camera 1, on the adapter kIp. Start must therefore have run before a channel is built
// from this record.
gige2::CommandChannelSetup ControlSetup() {
  gige2::CommandChannelSetup s;
  s.discoveryNr = 1;
  s.boardNr = 1;
  s.gevCameraNr = 1;
  s.adapterAddress = os::AddressFromString(GevTest::kIp);
  s.cameraPort = gige2::kGvcpPort;
  s.timeoutMs = 300;
  return s;
}

// The lines from the first one equal to first, as many as expected has.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first, size_t n) {
  // When first is not in the log the result is empty, and near the log's end it is shorter than n,
  // so a missing line shows up as a failed comparison and not as a read past the end.
  auto it = std::find(lines.begin(), lines.end(), first);
  std::vector<std::string> out;
  for (; it != lines.end() && out.size() < n; ++it) out.push_back(*it);
  return out;
}

TEST_F(GevTest, ControlChannelSetsTheHeartbeatAndTheMessageCallback) {
  sim::CameraConfig cfg = Config(sim::CameraKind::Gen2Usb3);
  // Config gives 10000, the very value the channel writes. Starting from 3000 shows that the
  // register was changed by the creation.
  cfg.heartbeatTimeoutMs = 3000;
  Start(cfg);
  {
    uint32_t result = 1;
    gige2::CGEV_CMD_CH ch(ControlSetup(), &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Register(sim::reg::kHeartbeatTimeout), 10000u);
    EXPECT_EQ(ch.CameraPort(), 3956);
  }
  // The base's lines first, then the channel's own.
  const std::vector<std::string> lines = LogLines();
  // The log was read after the block above ended, so it holds the destructor lines as well.
  auto base = std::find(lines.begin(), lines.end(), "CCMD_CH: Constructor.");
  auto own = std::find(lines.begin(), lines.end(), "CGEV_CMD_CH: Constructor.");
  // own must be found because own - 1 is dereferenced below. A missing base line leaves base at
  // end(), behind own, and fails the order check.
  ASSERT_NE(own, lines.end());
  EXPECT_LT(base, own);
  EXPECT_EQ(*(own - 1), " ");
  EXPECT_EQ(LinesFrom(lines, "CGEV_CMD_CH: Constructor.", 3),
            (std::vector<std::string>{"CGEV_CMD_CH: Constructor.", "CGEV_CMD_CH: GEVSetHeartbeatRate 10000 succeeded.",
                                      "CGEV_CMD_CH: GEVSetMessageChannelCallback succeeded."}));
  EXPECT_EQ(LinesFrom(lines, "CGEV_CMD_CH: Destructor.", 4),
            (std::vector<std::string>{"CGEV_CMD_CH: Destructor.", " ", " ", "CCMD_CH: Destructor."}));
}

TEST_F(GevTest, ACameraWithoutMessageChannelFailsTheCreationButTheHeartbeatIsSet) {
  sim::CameraConfig cfg = Config(sim::CameraKind::Gen2Usb3);
  cfg.messageChannels = 0;
  Start(cfg);
  // Starts as the success value, so the error code can only come from the constructor.
  uint32_t result = 0;
  gige2::CGEV_CMD_CH ch(ControlSetup(), &result);
  EXPECT_EQ(result, gige2::kErrDeviceNotAvailable);
  // The heartbeat is written before the callback is set, so it stays in the camera although the
  // creation fails at the later step.
  EXPECT_EQ(Register(sim::reg::kHeartbeatTimeout), 10000u);
  EXPECT_TRUE(Logged("CGEV_CMD_CH: GEVSetMessageChannelCallback failed 0x"));
}

TEST_F(GevTest, EventsWithDataReachTheLog) {
  Start(Config(sim::CameraKind::Gen2Usb3));
  uint32_t result = 1;
  gige2::CGEV_CMD_CH ch(ControlSetup(), &result);
  ASSERT_EQ(result, 0u);
  // Sent ahead of the event with data, so that its absence is checked once the later event has
  // reached the log. Its number 0x9001 would be logged as 36865.
  sim::EventSpec plain;
  plain.eventId = 0x9001;
  EXPECT_TRUE(cam->SendEvent(plain));
  sim::EventSpec event;
  event.eventId = 0x9000;
  event.data = {0xAB, 0x01, 0x02};
  event.withData = true;
  EXPECT_TRUE(cam->SendEvent(event));
  // 0x9000 is 36864 in decimal. All three bytes are counted in DataLen, but only the first one is
  // printed.
  const std::string line = "CALLBACK: CamNr 1, Event 36864, DataLen 3, Data 0xab";
  // The line need not be in the log when SendEvent returns, so this polls for at most 100 x 20 ms,
  // about two seconds.
  for (int i = 0; i < 100 && !Logged(line); ++i) os::Sleep(20);
  EXPECT_TRUE(Logged(line));
  EXPECT_FALSE(Logged("Event 36865"));  // an event without data is not logged
}

}  // namespace
}  // namespace gige2test
