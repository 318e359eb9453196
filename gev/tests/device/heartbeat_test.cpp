// The heartbeat threads against cameras behind a veth adapter: a pulled
// cable (a silent camera), control access lost while the camera answers,
// the channels reprogrammed, the period and its changes.
//
// The binary runs with OLK_TEST_HEARTBEAT_FAILURE_SPAN_MS=6000: the maker's
// thread gives up after 6 s of failing periods instead of a minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/net_fixture.h"

namespace {

using gevtest::CcpReads;
using gevtest::ConnectionStatus;
using gevtest::HostIp;
using gevtest::Ip;
using gevtest::LinesInOrder;
using gevtest::LogSink;
using gevtest::NetTest;
using gevtest::WaitUntil;

// Has to match the span in the environment the binary runs with. The give-up test takes it as the
// least time that may pass before the connection fails, so a constant larger than the real span
// makes that test fail, and a smaller one makes it check less.
constexpr uint32_t kFailureSpanMs = 6000;

struct HeartbeatTest : NetTest {
  sim::CameraControl* Camera(sim::CameraConfig cfg = {}) {
    cam = AddCamera(0, "10.10.1.20", 0x20, cfg);
    return cam;
  }
  // Shorter periods (and command waits) for the cases that need many.
  void SetPeriod(uint8_t camera, uint32_t periodMs, uint32_t commandMs, uint8_t attempts) {
    // The current values are read first so that the fields not set here go back unchanged. A
    // failed ASSERT leaves this helper only; the calling test goes on with the old periods.
    gev::ChannelParameters p{};
    ASSERT_EQ(GEVGetChannelParameter(camera, &p), 0u);
    p.ccHeartbeat = periodMs;
    p.ccTimeout = commandMs;
    p.ccRetry = attempts;
    ASSERT_EQ(GEVSetChannelParameter(camera, &p), 0u);
  }
  // Counts in the camera's own log, so an expiry from before the last Log().Clear() is no longer
  // seen.
  static bool Expired(sim::CameraControl& c) {
    return c.Log().Count([](const sim::LogEntry& e) { return e.kind == sim::LogKind::HeartbeatExpired; }) > 0;
  }
  // Null until Camera() has run, and null after it when AddCamera gives none; the tests assert on
  // Camera() before they use it.
  sim::CameraControl* cam = nullptr;
};

TEST_F(HeartbeatTest, PulledCableIsLostInTheFirstPeriodAndFailedInTheThird) {
  ASSERT_NE(Camera(), nullptr);
  ASSERT_EQ(Open(1, 0, "10.10.1.20", 1, false), 0u);
  // The success line marks the end of a good period. Going silent right after it puts the start of
  // the measurement at the beginning of the thread's 1000 ms wait, which the lower bound on lost
  // and the exact read count depend on.
  ASSERT_TRUE(WaitUntil([] { return gevtest::InLog(1, "[SUCCESS] ThreadHeartbeat: CCP access succeeded - 1000."); },
                        20000));
  // Silence comes before the clear, so no answered read is left in the log. The silent camera
  // still logs the requests that reach it, and CcpReads counts those below.
  cam->SetSilent(true);
  cam->Log().Clear();
  const uint64_t start = os::GetTickCount64();
  ASSERT_TRUE(WaitUntil([] { return ConnectionStatus(1) != 0; }, 20000));
  const uint64_t lost = os::GetTickCount64() - start;
  EXPECT_EQ(ConnectionStatus(1), gev::kConnectionLost);
  ASSERT_TRUE(WaitUntil([] { return ConnectionStatus(1) == gev::kConnectionFailed; }, 15000));
  const uint64_t failed = os::GetTickCount64() - start;
  // A period's wait (1000 ms) and two reads of three 200 ms attempts each.
  EXPECT_GE(lost, 1000u);
  // One whole failing period takes about 1000 + 2 * 3 * 200 = 2200 ms; the rest up to 4500 is room
  // for a slow machine.
  EXPECT_LT(lost, 4500u);
  // Works out to 4100 ms. The 300 ms are slack because polling may notice the lost state late,
  // which shortens the measured difference.
  EXPECT_GE(failed - lost, 2 * 1000u + 2 * 1200u - 300u) << "two more failing periods";
  EXPECT_EQ(CcpReads(*cam), 3u * 2u * 3u) << "three periods of two reads of three attempts";
  // The lines fall into three periods. Each has a first read that fails ("no timeout") and a
  // second one ("timeout"); the second period then also renews the socket, and the third ends in
  // the failure line instead.
  EXPECT_TRUE(LinesInOrder(1, {"[WARNING] ThreadHeartbeat: CCP lost - no timeout.",
                               "[WARNING] ThreadHeartbeat: CCP lost - timeout.",
                               "[WARNING] ThreadHeartbeat: CCP lost - no timeout.",
                               "[WARNING] ThreadHeartbeat: CCP lost - timeout.",
                               "[WARNING] ThreadHeartbeat: CCP lost - timeout - reconnect Socket.",
                               "[WARNING] ThreadHeartbeat: CCP lost - no timeout.",
                               "[WARNING] ThreadHeartbeat: CCP lost - timeout.",
                               "[ERROR] ThreadHeartbeat: CCP connection failure"}))
      << ::testing::PrintToString(LogSink::Of(1));
  // Failed: nothing is sent any more.
  const size_t before = CcpReads(*cam);
  uint32_t v = 0;
  EXPECT_EQ(GEVReadRegister(1, 0, 1, &v), gev::GEV_STATUS_ACCESS_DENIED);
  // Longer than the 1000 ms period, so a thread that was still running would have sent another CCP
  // read by now.
  os::Sleep(1500);
  EXPECT_EQ(CcpReads(*cam), before) << "the thread has ended";
}

// The silence lasts until the camera's own heartbeat timeout has run out, but has to end before
// the 6 s failure span does. After it the thread finds a camera that answers but has forgotten its
// controller and channels, and must restore both without a new open.
TEST_F(HeartbeatTest, MakerThreadRidesOutAPulledCableAndReprogramsTheChannels) {
  ASSERT_NE(Camera(), nullptr);
  ASSERT_EQ(Open(2, 0, "10.10.1.20", 1, true, 50000), 0u);
  // The stream channel's socket, as an acquisition would leave it.
  gev::SharedDeviceTable* table = Table();
  // Slot numbers start at 1 and records at 0, so slot 2 is records[1]. Comparing the address shows
  // that the section found is the one the library works on, and not a table the open never
  // touched.
  if (!table || table->records[1].cameraIp != Ip("10.10.1.20"))
    GTEST_SKIP() << "the library's shared section is not reachable from the test";
  table->records[1].streamSocket = os::UdpSocket();  // closed by the close
  const uint16_t messagePort = table->messagePort;
  ASSERT_NE(messagePort, 0);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kMcp), messagePort);
  ASSERT_TRUE(WaitUntil([] { return LogSink::HasPrefix(2, "[INFO] ThreadHeartbeat_OLK: CONNECTION_STATUS_OK ("); },
                        20000));

  cam->SetSilent(true);
  ASSERT_TRUE(WaitUntil([] { return ConnectionStatus(2) == gev::kConnectionLost; }, 20000));
  ASSERT_TRUE(WaitUntil([&] { return Expired(*cam); }, 20000)) << "the camera gives up control";
  // Losing control also clears the stream destination in the camera, so taking back CCP alone
  // would leave the stream dead.
  EXPECT_EQ(cam->ReadRegister(sim::reg::kScda0), 0u);
  EXPECT_EQ(ConnectionStatus(2), gev::kConnectionLost) << "the maker's thread keeps trying";
  // Cleared while the camera is still silent: later, a line of the recovery could be wiped out;
  // earlier, lines of the failing periods would be mixed in.
  LogSink::Clear();
  cam->SetSilent(false);
  ASSERT_TRUE(WaitUntil([] { return ConnectionStatus(2) == gev::kConnected; }, 20000));

  // These are the values from before the silence: CCP 1 for the access asked for in Open, stream
  // port 50000 from the same call, and the message port remembered from the table.
  EXPECT_EQ(cam->ReadRegister(sim::reg::kCcp), 1u);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kScda0), HostIp(kAdapter0));
  EXPECT_EQ(cam->ReadRegister(sim::reg::kScp0), 50000u);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kMcp), messagePort);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kMcda), HostIp(kAdapter0));
  const std::string port = std::to_string(messagePort);
  // The order matters as much as the lines: control is regained first, then the stream channel is
  // programmed, then the message channel.
  EXPECT_TRUE(LinesInOrder(2, {"[INFO] ThreadHeartbeat_OLK: CCP reconnection.",
                               "[WARNING] ThreadHeartbeat_OLK: CCP 0x0 != 0x1 access lost. Access mode reset.",
                               "[INFO] ReconnectStreamChannel: Set stream channel address: 10.10.1.1",
                               "[INFO] ReconnectStreamChannel: Set stream channel port: 50000",
                               "[INFO] ReconnectMessageChannel: Message channel is available.",
                               "[INFO] - Message channel port: " + port}))
      << ::testing::PrintToString(LogSink::Of(2));
  // The status turns to connected during the recovery; this line shows that an ordinary good
  // period follows it.
  EXPECT_TRUE(WaitUntil([] { return LogSink::HasPrefix(2, "[INFO] ThreadHeartbeat_OLK: CONNECTION_STATUS_OK ("); },
                        20000));
}

TEST_F(HeartbeatTest, ControlLostWhileTheCameraAnswersIsTakenBack) {
  // The two heartbeat threads log the same events in different words. The text in good is matched
  // as a prefix, since the maker's line goes on after its bracket.
  struct Case {
    bool maker;
    std::string accessLost, good;
  } cases[] = {
      {false, "[WARNING] ThreadHeartbeat: CCP access lost. Access mode reset.",
       "[SUCCESS] ThreadHeartbeat: CCP access succeeded - 200."},
      {true, "[WARNING] ThreadHeartbeat_OLK: CCP 0x0 != 0x1 access lost. Access mode reset.",
       "[INFO] ThreadHeartbeat_OLK: CONNECTION_STATUS_OK ("},
  };
  ASSERT_NE(Camera(), nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.maker);
    ASSERT_EQ(Open(4, 0, "10.10.1.20", 1, k.maker, 50001), 0u);
    // The generic thread's success line ends in the period, so the "200." expected above also
    // shows that the shorter period was taken up.
    SetPeriod(4, 200, 200, 3);
    gev::SharedDeviceTable* table = Table();
    // Slot 4 is records[3]. Where the table can't be reached, the stream registers go unchecked,
    // but control and the message channel are still tested.
    if (table) table->records[3].streamSocket = os::UdpSocket();
    os::Sleep(300);
    LogSink::Clear();
    // Unlike SetSilent, this leaves the camera answering: the CCP read succeeds and returns 0, so
    // the thread has to act on the value and not on a failed read. The loop over the log lines
    // below confirms that no read failed.
    cam->LoseControl();
    ASSERT_TRUE(WaitUntil([&] { return gevtest::InLog(4, k.accessLost); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return LogSink::HasPrefix(4, k.good); }, 20000));
    EXPECT_EQ(ConnectionStatus(4), gev::kConnected);
    EXPECT_EQ(cam->ReadRegister(sim::reg::kCcp), 1u);
    EXPECT_NE(cam->ReadRegister(sim::reg::kMcp), 0u);
    if (table) {
      EXPECT_EQ(cam->ReadRegister(sim::reg::kScp0), 50001u);
      EXPECT_EQ(cam->ReadRegister(sim::reg::kScda0), HostIp(kAdapter0));
    }
    for (const std::string& line : LogSink::Of(4))
      EXPECT_EQ(line.find("CCP lost - "), std::string::npos) << "no read failed: " << line;
    // The next pass opens slot 4 on the same camera, so the slot has to be given up here, with the
    // close that belongs to the open used.
    ASSERT_EQ(k.maker ? GEVClose_OLK(4) : GEVClose(4), 0u);
  }
}

TEST_F(HeartbeatTest, MakerThreadGivesUpAfterItsFailureSpan) {
  ASSERT_NE(Camera(), nullptr);
  ASSERT_EQ(Open(5, 0, "10.10.1.20"), 0u);
  // 6000 / 300: twenty failing periods, as a minute's worth at 3000 ms.
  SetPeriod(5, 300, 50, 1);
  os::Sleep(400);
  cam->SetSilent(true);
  cam->Log().Clear();
  const uint64_t start = os::GetTickCount64();
  ASSERT_TRUE(WaitUntil([] { return ConnectionStatus(5) == gev::kConnectionLost; }, 20000));
  ASSERT_TRUE(WaitUntil([] { return ConnectionStatus(5) == gev::kConnectionFailed; }, 30000));
  // Twenty periods of 300 ms plus two 50 ms reads come to about 8000 ms. The span itself is the
  // lower bound, as the periods are counted without the time their reads take.
  EXPECT_GE(os::GetTickCount64() - start, kFailureSpanMs);
  // A read in flight when the camera fell silent may count once more.
  EXPECT_NEAR(static_cast<double>(CcpReads(*cam)), 20.0 * 2, 1.0) << "two one-attempt reads per period";
  EXPECT_TRUE(LinesInOrder(5, {"[WARNING] ThreadHeartbeat_OLK: CCP lost - no timeout.",
                               "[WARNING] ThreadHeartbeat_OLK: CCP lost - timeout.",
                               "[WARNING] ThreadHeartbeat_OLK: CCP lost - timeout - reconnect Socket.",
                               "[ERROR] ThreadHeartbeat_OLK: CCP connection failure",
                               "[INFO] - exit ThreadHeartbeat_OLK !!!!!!!!!!!!!!!!!!!!!!!!!!! "}));
  // A failed slot is opened anew.
  cam->SetSilent(false);
  // There is no close in between: the open itself has to clear up the failed slot.
  ASSERT_EQ(Open(5, 0, "10.10.1.20"), 0u);
  EXPECT_EQ(ConnectionStatus(5), gev::kConnected);
}

// Follows one number through the library: the camera's timeout is what the rate calls read and
// write, and a third of it becomes ccHeartbeat. The steps are 3000 to 1000, 9000 to 3000, and 0 to
// 0, where the thread needs a floor of its own.
TEST_F(HeartbeatTest, HeartbeatRateIsTheCamerasTimeoutAndAThirdOfItThePeriod) {
  ASSERT_NE(Camera(), nullptr);
  ASSERT_EQ(Open(6, 0, "10.10.1.20"), 0u);
  uint32_t ms = 0;
  ASSERT_EQ(GEVGetHeartbeatRate(6, &ms), 0u);
  EXPECT_EQ(ms, 3000u);
  gev::ChannelParameters p{};
  ASSERT_EQ(GEVGetChannelParameter(6, &p), 0u);
  EXPECT_EQ(p.ccHeartbeat, 1000u);
  ASSERT_TRUE(WaitUntil([] { return LogSink::HasPrefix(6, "[INFO] ThreadHeartbeat_OLK: CONNECTION_STATUS_OK ("); },
                        20000));
  os::Sleep(200);  // the thread waits its 1000 ms

  // The maker's setter wakes the thread: it takes the new period at once (a
  // wait that ends by itself logs no refresh).
  ASSERT_EQ(GEVSetHeartbeatRate_OLK(6, 9000), 0u);
  ASSERT_TRUE(WaitUntil([] { return gevtest::InLog(6, "[INFO] ThreadHeartbeat_OLK: HeartbeatTimeout refresh from 1000 to 3000!"); },
                        20000));
  ASSERT_EQ(GEVGetHeartbeatRate(6, &ms), 0u);
  EXPECT_EQ(ms, 9000u);
  EXPECT_EQ(cam->ReadRegister(sim::reg::kHeartbeatTimeout), 9000u);
  // Cleared after the refresh line, so that both reads compared below belong to the new period.
  cam->Log().Clear();
  ASSERT_TRUE(WaitUntil([&] { return CcpReads(*cam) >= 2; }, 20000));
  const auto reads = cam->Log().Find([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.address == sim::reg::kCcp;
  });
  // The times are the camera's own stamps in microseconds, so delays in polling don't count.
  // 2800000 is the 3000 ms period less 200 ms of slack.
  EXPECT_GE(reads[1].timeUs - reads[0].timeUs, 2800000) << "one read per 3000 ms";

  // A timeout whose third is 0: the thread goes on at its working minimum
  // of 100 ms, not at once.
  LogSink::Clear();
  ASSERT_EQ(GEVSetHeartbeatRate_OLK(6, 0), 0u);
  ASSERT_EQ(GEVGetChannelParameter(6, &p), 0u);
  EXPECT_EQ(p.ccHeartbeat, 0u);
  ASSERT_TRUE(WaitUntil([] { return gevtest::InLog(6, "[INFO] ThreadHeartbeat_OLK: HeartbeatTimeout == 0!"); }, 20000));
  cam->Log().Clear();
  const uint64_t t0 = os::GetTickCount64();
  ASSERT_TRUE(WaitUntil([&] { return CcpReads(*cam) >= 5; }, 20000));
  // The first read may come at once, as t0 can fall anywhere in a wait. That leaves four waits of
  // 100 ms, less 50 ms of slack.
  EXPECT_GE(os::GetTickCount64() - t0, 350u) << "five reads take four waits";
  EXPECT_EQ(ConnectionStatus(6), gev::kConnected);

  // The generic setter leaves the running wait alone; without access there is nothing to set.
  ASSERT_EQ(GEVSetHeartbeatRate(6, 3000), 0u);
  ASSERT_EQ(GEVGetChannelParameter(6, &p), 0u);
  EXPECT_EQ(p.ccHeartbeat, 1000u);
  ASSERT_EQ(GEVClose_OLK(6), 0u);
  // Access 0 opens the slot without control.
  ASSERT_EQ(Open(6, 0, "10.10.1.20", 0), 0u);
  EXPECT_EQ(GEVSetHeartbeatRate(6, 3000), gev::GEV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(GEVGetHeartbeatRate(6, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVGetConnectionStatus(6, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
  // Slot 7 was not opened, and its null pointer is not what gets reported: the open check comes
  // before the parameter check.
  EXPECT_EQ(GEVGetConnectionStatus(7, nullptr), gev::GEV_ERR_NOT_OPEN);
}

}  // namespace
