// The control channel against simulated cameras: attempts and waits, which
// acknowledges count, request ids, status codes, memory access limits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "device/device_table.h"
#include "os/testing.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "support/camera_fixture.h"
#include "wire/gvcp.h"

namespace {

using gevtest::CameraTest;
using gevtest::CountRequests;
using gevtest::LogSink;
using gevtest::OwnRequests;
namespace sg = sim::gvcp;

// Drives the library's C interface as device 5 against a simulated camera and checks both sides of
// each exchange: what the call returns, and which requests the camera logged. A test starts and
// opens the camera, plants acknowledge faults or silence, makes its calls, then counts the log
// entries or compares their ids, addresses and times. The log is shared by everything sent to the
// camera, so it is cleared wherever a count has to start from zero. Tests of overlapping traffic
// use a second thread and wait for the log to show its request before they act. Time limits are
// loose upwards, so that a busy machine does not fail them.
constexpr uint32_t kScratch = sim::reg::kScratchBase;

// Fixture for device 5; the error log lines, the device table slot and the calls in the tests all
// use that number.
struct ControlTest : CameraTest {
  // Camera 5 at 10.10.9.5, opened with control access.
  sim::CameraControl& OpenCamera(sim::CameraConfig cfg = {}, uint8_t access = 1) {
    // The camera must be running before Open, which talks to it, and the log is cleared last so
    // that the requests made by opening do not count in the test. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    sim::CameraControl& cam = StartCamera("10.10.9.5", cfg);
    EXPECT_EQ(Open(5, "10.10.9.5", access), 0u);
    cam.Log().Clear();
    return cam;
  }
  static sim::AckRule Rule(sim::AckFault fault, uint16_t command, uint32_t address = sim::kAnyAddress,
                           uint16_t status = 0x8FFF, uint32_t delayMs = 0) {
    // The rule's count keeps its own default here; a test that needs the fault to hold for every
    // request sets it to 0 itself.
    sim::AckRule r;
    r.fault = fault;
    r.command = command;
    r.address = address;
    r.status = status;
    r.delayMs = delayMs;
    return r;
  }
};

uint64_t Since(uint64_t start) { return os::GetTickCount64() - start; }

// A READREG acknowledge with one value, as another sender fakes it.
std::vector<uint8_t> FakeAck(uint16_t id, uint32_t value) {
  // Eight bytes of header and four of value, all big-endian. The length field holds 4 because it
  // counts only what follows the header.
  std::vector<uint8_t> a(12);
  os::wire::PutBe16(&a[0], 0);
  os::wire::PutBe16(&a[2], sg::kReadRegAck);
  os::wire::PutBe16(&a[4], 4);
  os::wire::PutBe16(&a[6], id);
  os::wire::PutBe32(&a[8], value);
  return a;
}

TEST_F(ControlTest, SilentCameraTimesOutAfterThreeAttemptsWithOneId) {
  sim::CameraControl& cam = OpenCamera();
  ASSERT_EQ(GEVSetDetailedLog(5, 1), 0u);
  cam.SetSilent(true);
  uint32_t v = 0;
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(GEVReadRegister(5, 0x0934, 1, &v), gev::GEV_ERR_TIMEOUT);
  const uint64_t took = Since(start);
  // The two gap checks below vouch for only 300 ms together, so a floor of 550 ms also demands a
  // full wait after the third attempt.
  EXPECT_GE(took, 550u);
  const auto sent = OwnRequests(cam);
  ASSERT_EQ(sent.size(), 3u);
  for (const sim::LogEntry& e : sent) EXPECT_EQ(e.reqId, sent[0].reqId) << "attempts repeat the request";
  EXPECT_GE(sent[1].timeUs - sent[0].timeUs, 150000);
  EXPECT_GE(sent[2].timeUs - sent[1].timeUs, 150000);
  EXPECT_TRUE(LogSink::Has(5, "[INFO] - Read Register: No acknowledge header available"));
  EXPECT_TRUE(LogSink::Has(5, "[ERROR] - ReadRegister[0x00000934] Status: C008"));
}

TEST_F(ControlTest, LostAcknowledgeIsAskedForAgainAndStaleOnesAreIgnored) {
  sim::CameraControl& cam = OpenCamera();
  const uint32_t capability = cam.ReadRegister(sim::reg::kGvcpCapability);
  struct Case {
    sim::AckFault fault;
    // How many READREG requests one call may cost. A lost acknowledge takes a second attempt,
    // while a stale or doubled one has to be dealt with inside the first attempt's wait.
    size_t requests;
  } cases[] = {{sim::AckFault::Drop, 2}, {sim::AckFault::StaleId, 1}, {sim::AckFault::Duplicate, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.fault));
    // All three cases read the same address, so entries of the case before would be counted again.
    cam.Log().Clear();
    cam.AddAckRule(Rule(k.fault, sg::kReadRegCmd, 0x0934));
    uint32_t v = 0;
    EXPECT_EQ(GEVReadRegister(5, 0x0934, 1, &v), 0u);
    EXPECT_EQ(v, capability);
    EXPECT_EQ(CountRequests(cam, sg::kReadRegCmd, 0x0934), k.requests);
    // A duplicate left behind is a stale answer for the next command.
    EXPECT_EQ(GEVReadRegister(5, sim::reg::kHeartbeatTimeout, 1, &v), 0u);
    // The duplicate still waiting in the socket carries the capability word; taking it for this
    // answer would give that value instead of 3000.
    EXPECT_EQ(v, 3000u);
    cam.ClearFaults();
  }
}

TEST_F(ControlTest, OnlyTheCameraAtPort3956Answers) {
  sim::CameraControl& cam = OpenCamera();
  // The right id from another address (behind another adapter: the
  // camera's port 3956 is taken on its whole link), and from the camera's
  // address but another port.
  ASSERT_EQ(net->AddAdapter("10.10.8.1"), 1) << net->Error();
  std::unique_ptr<sim::CameraSideSocket> other = net->OpenCameraSideSocket(1, os::AddressFromString("10.10.8.6"), 3956);
  std::unique_ptr<sim::CameraSideSocket> samePlace = net->OpenCameraSideSocket(0, cam.Config().ip, 0);
  ASSERT_TRUE(other && samePlace) << net->Error();
  // The acknowledge comes late, within a wait that a busy machine cannot
  // exceed: the strays arrive while the command waits.
  ASSERT_EQ(GEVSetReadWriteParameter(5, 10000, 3), 0u);
  cam.AddAckRule(Rule(sim::AckFault::Delay, sg::kReadRegCmd, 0x0934, 0, 1000));
  uint32_t value = 0, result = 1;
  std::thread reader([&] { result = GEVReadRegister(5, 0x0934, 1, &value); });
  ASSERT_TRUE(cam.Log().WaitFor(
      [](const sim::LogEntry& e) { return e.kind == sim::LogKind::Request && e.address == 0x0934; }, 20000));
  // The fakes copy the id of the request in flight, so only their sender tells them from the real
  // acknowledge. Their value 0xBAD would show up in the result if one were accepted.
  const uint16_t id = OwnRequests(cam).back().reqId;
  const std::vector<uint8_t> fake = FakeAck(id, 0xBAD);
  for (sim::CameraSideSocket* s : {other.get(), samePlace.get()})
    EXPECT_TRUE(s->SendTo(fake, AdapterAddress(), connection.ControlPort));
  reader.join();
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(value, cam.ReadRegister(sim::reg::kGvcpCapability));
  EXPECT_EQ(CountRequests(cam, sg::kReadRegCmd, 0x0934), 1u) << "strays use up no attempt";
}

// The receive thread asks for lost packets while a command waits for its
// acknowledge: PACKETRESEND goes out at once, for stream channel 0.
TEST_F(ControlTest, PacketResendDoesNotWaitForACommandInFlight) {
  sim::CameraControl& cam = OpenCamera();
  cam.AddAckRule(Rule(sim::AckFault::Delay, sg::kReadRegCmd, 0x0934, 0, 4000));
  std::atomic<bool> answered{false};
  uint32_t value = 0;
  std::thread reader([&] {
    GEVReadRegister(5, 0x0934, 1, &value);
    answered = true;
  });
  // Without this wait the resend could go out before the read has taken hold of the channel, and
  // the test would prove nothing.
  ASSERT_TRUE(cam.Log().WaitFor(
      [](const sim::LogEntry& e) { return e.kind == sim::LogKind::Request && e.address == 0x0934; }, 20000));
  const uint64_t t0 = os::GetTickCount64();
  EXPECT_EQ(GEVPacketResend(5, 0, 7, 1, 2), 0u);
  EXPECT_LT(os::GetTickCount64() - t0, 2000u) << "well before the command's acknowledge";
  // This has to be looked at before the join, after which the flag is set in any case.
  EXPECT_FALSE(answered.load()) << "the read was still waiting";
  reader.join();
  // The log is waited on and not read once, because the camera takes in the datagram in its own
  // time.
  EXPECT_TRUE(cam.Log().WaitFor(
      [](const sim::LogEntry& e) {
        return e.kind == sim::LogKind::Request && e.command == sg::kPacketResendCmd && e.channel == 0;
      },
      20000));
}

TEST_F(ControlTest, StraysDoNotHoldTheWaitOpen) {
  sim::CameraControl& cam = OpenCamera();
  cam.SetSilent(true);
  std::atomic<bool> stop{false};
  std::unique_ptr<sim::CameraSideSocket> s = net->OpenCameraSideSocket(0, os::AddressFromString("10.10.9.6"), 0);
  ASSERT_TRUE(s) << net->Error();
  std::thread flood([&] {
    const std::vector<uint8_t> stray = FakeAck(0x7777, 1);
    while (!stop) {
      s->SendTo(stray, AdapterAddress(), connection.ControlPort);
      // Strays come every 5 ms, far closer together than the wait of one attempt. If each datagram
      // started the wait anew, it would not run out as long as the flood lasts.
      os::Sleep(5);
    }
  });
  uint32_t v = 0;
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(GEVReadRegister(5, 0x0934, 1, &v), gev::GEV_ERR_TIMEOUT);
  EXPECT_LT(Since(start), 6000u) << "strays do not prolong the waits";
  stop = true;
  flood.join();
}

TEST_F(ControlTest, RequestIdRunsTo0xFFFFThenStartsAt1) {
  sim::CameraControl& cam = StartCamera("10.10.9.5");
  ASSERT_EQ(Open(5, "10.10.9.5", 0), 0u);  // monitor: no heartbeat takes ids meanwhile
  // From here on next mirrors the id the library will use for its next command. Repeated attempts
  // keep their id, so a retry would not put the two out of step.
  uint32_t next = OwnRequests(cam).back().reqId + 1u;
  // Where the library's shared section is reachable, its counter starts near
  // the end of the range instead of 65,000 round trips.
  if (auto* table = static_cast<gev::SharedDeviceTable*>(
          os::LoadedLibrarySection("OLKTesselLib", sizeof(gev::SharedDeviceTable)))) {
    // Fifteen reads then use up 0xFFF0 to 0xFFFE, and the three checked reads get 0xFFFF, 1 and 2.
    // Zero is left out, as GVCP does not allow it as a request id.
    next = 0xFFF0;
    // The counter lies in a section shared with the library, hence the atomic store; the slot is 5
    // - 1 because device numbers start at 1.
    std::atomic_ref<uint32_t>(table->records[5 - 1].requestId).store(next);
  }
  uint32_t v = 0;
  for (; next < 0xFFFF; ++next) {
    ASSERT_EQ(GEVReadRegister(5, 0x0934, 1, &v), 0u) << next;
    // Keeps the log from growing to some 65,000 entries when the counter could not be moved ahead.
    if (next % 8192 == 0) cam.Log().Clear();
  }
  cam.Log().Clear();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(GEVReadRegister(5, 0x0934, 1, &v), 0u);
  const auto sent = OwnRequests(cam);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].reqId, 0xFFFF);
  EXPECT_EQ(sent[1].reqId, 1);
  EXPECT_EQ(sent[2].reqId, 2);
}

TEST_F(ControlTest, CameraStatusPassesThroughEveryCommand) {
  sim::CameraControl& cam = OpenCamera();
  // A camera answers an action command only if its keys and group mask match. Without these three
  // registers the last call in the table would time out even with no fault set.
  cam.WriteRegister(sim::reg::kActionDeviceKey, 0x1234);
  cam.WriteRegister(sim::reg::kActionGroupKey0, 0x55);
  cam.WriteRegister(sim::reg::kActionGroupMask0, 1);
  // Static, so that the lambdas in the table can use it without a capture.
  static uint32_t words[4] = {1, 2, 3, 4};
  struct Case {
    uint16_t command;
    uint16_t status;
    std::function<uint32_t()> call;
  } cases[] = {
      {sg::kReadRegCmd, 0x8001, [] { return GEVReadRegister(5, 0x0934, 1, words); }},
      {sg::kWriteRegCmd, 0x8004, [] { return GEVWriteRegister(5, kScratch, 1, words); }},
      {sg::kReadMemCmd, 0x8003, [] { return GEVReadMemory(5, 0x0200, 16, words); }},
      {sg::kWriteMemCmd, 0x800F, [] { return GEVWriteMemory(5, kScratch, 16, words); }},
      {sg::kActionCmd, 0x8FFF, [] { return GEVSetActionCommand(5, 0x1234, 0x55, 1, 0); }},
  };
  // Each fault holds for every request until cleared: a late repeat of the
  // call before (an attempt that timed out on a busy machine) cannot use it up.
  auto always = [](sim::AckRule r) {
    r.count = 0;
    return r;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    // The clean call comes first, so that the codes seen afterwards can only come from the planted
    // faults.
    EXPECT_EQ(k.call(), 0u) << "works without the fault";
    cam.AddAckRule(always(Rule(sim::AckFault::Status, k.command, sim::kAnyAddress, k.status)));
    EXPECT_EQ(k.call(), k.status);
    cam.ClearFaults();
    cam.AddAckRule(always(Rule(sim::AckFault::WrongAnswer, k.command)));
    EXPECT_EQ(k.call(), gev::GEV_ERR_WRONG_ANSWER);
    cam.ClearFaults();
  }
  cam.AddAckRule(Rule(sim::AckFault::Pending, sg::kReadRegCmd, sim::kAnyAddress, 0, 50));
  EXPECT_EQ(GEVReadRegister(5, 0x0934, 1, words), gev::GEV_ERR_WRONG_ANSWER) << "PENDING_ACK is no answer";
  EXPECT_TRUE(LogSink::Has(5, "[ERROR] - WriteMemory[0x00110000]"));
  EXPECT_TRUE(LogSink::Has(5, "[ERROR] - ReadMemory[0x00000200]"));
  // The status is the one planted in the WRITEREG row of the table, and 0x00110000 is the scratch
  // address.
  EXPECT_TRUE(LogSink::Has(5, "[ERROR] - WriteRegister[0x00110000] Status: 8004"));
}

TEST_F(ControlTest, ReadMemoryTakesWholeWordsAndCopiesTheBytesAskedFor) {
  sim::CameraControl& cam = OpenCamera();
  uint8_t words[12], got[12];
  // Read from the simulator directly, which gives the reference bytes and leaves no request in the
  // log, as the count of one below relies on.
  ASSERT_EQ(cam.ReadMemory(0x0200, words, 12), 0u);
  std::memset(got, 0xCC, sizeof got);
  // The request starts at the word boundary 0x0200, two bytes early, so it needs 2 + 10 = 12
  // bytes, which is already a whole number of words. The caller gets only the last ten of them.
  ASSERT_EQ(GEVReadMemory(5, 0x0202, 10, got), 0u);
  EXPECT_EQ(std::memcmp(got, words + 2, 10), 0) << "the bytes from 0x0202 on";
  EXPECT_EQ(got[10], 0xCC) << "nothing beyond the count";
  const auto sent = OwnRequests(cam);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, 0x0200u);
  EXPECT_EQ(sent[0].count, 12u);
}

TEST_F(ControlTest, MemoryRequestsBeyondOneDatagramAreRefused) {
  sim::CameraControl& cam = OpenCamera();
  std::vector<uint8_t> buffer(700, 0x5A);
  // The largest read that is accepted: with the 4-byte address, 536 bytes of data make a payload
  // of 540.
  EXPECT_EQ(GEVReadMemory(5, 0x0200, 536, buffer.data()), 0u);
  EXPECT_EQ(GEVReadMemory(5, 0x0200, 537, buffer.data()), gev::GEV_STATUS_INVALID_PARAMETER);
  // A count below the limit can still fail: starting at 0x0200 makes it 2 + 535 = 537 bytes,
  // rounded up to 540 in whole words.
  EXPECT_EQ(GEVReadMemory(5, 0x0202, 535, buffer.data()), gev::GEV_STATUS_INVALID_PARAMETER) << "540 on the wire";
  EXPECT_EQ(GEVReadMemory(5, 0x0200, 0, buffer.data()), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVWriteMemory(5, kScratch, 600, buffer.data()), gev::GEV_STATUS_INVALID_PARAMETER);
  // Unlike a read, a write is not moved down to the word boundary; its address has to be a
  // multiple of 4.
  EXPECT_EQ(GEVWriteMemory(5, kScratch + 2, 4, buffer.data()), gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(GEVReadRegister(5, 0, 0, nullptr), gev::GEV_STATUS_INVALID_PARAMETER);
  // One register over the limit: 136 addresses of 4 bytes take 544 bytes, while 135 would fill the
  // 540 exactly.
  EXPECT_EQ(GEVReadRegister(5, 0, 136, reinterpret_cast<uint32_t*>(buffer.data())),
            gev::GEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(cam.Log().CountRequests(sg::kReadMemCmd), 1u);
  EXPECT_EQ(cam.Log().CountRequests(sg::kWriteMemCmd), 0u);
  // The accepted read of 536 bytes is the only request, so the refused calls are turned down
  // before anything is sent.
  EXPECT_EQ(OwnRequests(cam).size(), 1u);

  // Six bytes go out zero-padded to eight.
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(GEVWriteMemory(5, kScratch, 6, six), 0u);
  uint8_t back[8];
  ASSERT_EQ(cam.ReadMemory(kScratch, back, 8), 0u);
  // The padding is written like data, so a caller whose length is not a multiple of 4 also sets
  // the rest of the last word to zero.
  EXPECT_EQ(std::vector<uint8_t>(back, back + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(CountRequests(cam, sg::kWriteMemCmd, kScratch), 1u);
}

TEST_F(ControlTest, WriteMemoryNeedsTheCapability) {
  sim::CameraConfig cfg;
  cfg.gvcpCapability &= ~sim::reg::kCapWriteMem;
  sim::CameraControl& cam = OpenCamera(cfg);
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(GEVWriteMemory(5, kScratch, 4, data), gev::GEV_ERR_NOT_SUPPORTED);
  // The log was cleared after opening, so this read belongs to the write call, which asks the
  // camera for its capabilities before it decides.
  EXPECT_EQ(CountRequests(cam, sg::kReadRegCmd, sim::reg::kGvcpCapability), 1u);
  EXPECT_EQ(cam.Log().CountRequests(sg::kWriteMemCmd), 0u);
}

TEST_F(ControlTest, WithoutControlAccessWritesAreRefusedUnsent) {
  sim::CameraControl& cam = OpenCamera({}, 0);
  const uint32_t v = 7;
  EXPECT_EQ(GEVWriteRegister(5, kScratch, 1, &v), gev::GEV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(GEVWriteMemory(5, kScratch, 4, &v), gev::GEV_ERR_NOT_SUPPORTED);
  uint32_t r = 0;
  EXPECT_EQ(GEVReadRegister(5, sim::reg::kHeartbeatTimeout, 1, &r), 0u);
  // The one request is the register read, which needs no control access.
  EXPECT_EQ(OwnRequests(cam).size(), 1u);
}

TEST_F(ControlTest, ZeroAttemptsSendNothingAndReportNoAnswer) {
  sim::CameraControl& cam = OpenCamera();
  ASSERT_EQ(GEVSetReadWriteParameter(5, 5000, 0), 0u);
  uint32_t v = 0;
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(GEVReadRegister(5, 0x0934, 1, &v), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(GEVWriteRegister(5, kScratch, 1, &v), gev::GEV_ERR_TIMEOUT);
  // The limit lies below a single wait, so neither of the two calls may have waited even once.
  EXPECT_LT(Since(start), 4000u) << "no wait of 5000 ms";
  EXPECT_EQ(OwnRequests(cam).size(), 0u);
}

TEST_F(ControlTest, ReadWriteParameterSetsTheWaitOfEachAttempt) {
  sim::CameraControl& cam = OpenCamera();
  ASSERT_EQ(GEVSetReadWriteParameter(5, 1500, 2), 0u);
  uint32_t ms = 0;
  uint8_t attempts = 0;
  ASSERT_EQ(GEVGetReadWriteParameter(5, &ms, &attempts), 0u);
  EXPECT_EQ(ms, 1500u);
  EXPECT_EQ(attempts, 2);
  cam.SetSilent(true);
  uint32_t v = 0;
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(GEVReadRegister(5, 0x0934, 1, &v), gev::GEV_ERR_TIMEOUT);
  // Two attempts of 1500 ms make 3000, less 100 ms for the coarse tick count; the gap check at the
  // end allows the same 100 ms on one wait.
  EXPECT_GE(Since(start), 2900u);
  // The heartbeat thread's own read of the silent camera may hold the command
  // lock for up to one more such read first.
  EXPECT_LT(Since(start), 9500u);
  const auto sent = OwnRequests(cam);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_GE(sent[1].timeUs - sent[0].timeUs, 1400000);
}

TEST_F(ControlTest, ChannelParametersKeepTheHeartbeatBelowTheCamerasTimeout) {
  struct Case {
    // The stored heartbeat is the asked value or the camera's timeout less 200 ms, whichever is
    // smaller: 5000 becomes 2800, and 2000 stays. With a timeout of 150 the subtraction would fall
    // below zero, and 50 is stored.
    uint32_t cameraTimeout, asked, stored;
  } cases[] = {{3000, 5000, 2800}, {3000, 2000, 2000}, {150, 5000, 50}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.asked);
    sim::CameraConfig cfg;
    cfg.heartbeatTimeoutMs = k.cameraTimeout;
    cfg.minHeartbeatTimeoutMs = 100;
    // Each pass starts its camera at the same address, so the one from the pass before has to go
    // first.
    RemoveCameras();
    OpenCamera(cfg);
    // The values all differ, so two fields mixed up on the way in or out would be noticed.
    const gev::ChannelParameters set{k.asked, 400, 5, 250, 77, 1500};
    ASSERT_EQ(GEVSetChannelParameter(5, &set), 0u);
    gev::ChannelParameters got{};
    ASSERT_EQ(GEVGetChannelParameter(5, &got), 0u);
    EXPECT_EQ(got.ccHeartbeat, k.stored);
    EXPECT_EQ(got.ccTimeout, 400u);
    EXPECT_EQ(got.ccRetry, 5);
    EXPECT_EQ(got.scTimeoutTrans, 250u);
    EXPECT_EQ(got.scPckResend, 77);
    EXPECT_EQ(got.scTimeoutImg, 1500u);
    // Device 5 is opened again in the next pass, against a camera with another timeout.
    ASSERT_EQ(GEVClose_OLK(5), 0u);
  }
}

TEST_F(ControlTest, ActionCommandNowAndScheduled) {
  sim::CameraControl& cam = OpenCamera();
  cam.WriteRegister(sim::reg::kActionDeviceKey, 0x1234);
  cam.WriteRegister(sim::reg::kActionGroupKey0, 0x55);
  cam.WriteRegister(sim::reg::kActionGroupMask0, 1);
  EXPECT_EQ(GEVSetActionCommand(5, 0x1234, 0x55, 1, 0), 0u);
  // Taken before the scheduled command is sent, so the time the library works out cannot lie
  // before nowS + 2; the checks leave a second below that and two above.
  const auto nowS = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  EXPECT_EQ(GEVSetActionCommand(5, 0x1234, 0x55, 1, 2), 0u);
  const auto actions = cam.Log().Find([](const sim::LogEntry& e) { return e.kind == sim::LogKind::Action; });
  ASSERT_EQ(actions.size(), 2u);
  // The log keeps the action's time in blockId, in nanoseconds; an action to be done at once
  // carries 0.
  EXPECT_EQ(actions[0].blockId, 0u);
  const int64_t when = static_cast<int64_t>(actions[1].blockId / 1000000000ull);
  EXPECT_GE(when, nowS + 1);
  EXPECT_LE(when, nowS + 4);
  const auto sent = OwnRequests(cam);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].flags, 0x01);
  // Bit 0x01 asks for an acknowledge and 0x80 marks the command as scheduled, with the time in its
  // payload.
  EXPECT_EQ(sent[1].flags, 0x81);

  // A device key of another camera: nobody answers, and there is one attempt.
  cam.Log().Clear();
  EXPECT_EQ(GEVSetActionCommand(5, 0x9999, 0x55, 1, 0), gev::GEV_ERR_TIMEOUT);
  EXPECT_EQ(cam.Log().CountRequests(sg::kActionCmd), 1u);
}

TEST_F(ControlTest, CommandsOfTwoThreadsDoNotMix) {
  sim::CameraControl& cam = OpenCamera();
  const uint32_t capability = cam.ReadRegister(sim::reg::kGvcpCapability);
  std::atomic<int> bad{0};
  // Each thread reads a register of its own with a known value, so an acknowledge handed to the
  // wrong thread is counted as bad.
  auto worker = [&](uint32_t address, uint32_t expected) {
    for (int i = 0; i < 300; ++i) {
      uint32_t v = 0;
      if (GEVReadRegister(5, address, 1, &v) != 0 || v != expected) ++bad;
    }
  };
  std::thread a(worker, sim::reg::kGvcpCapability, capability), b(worker, sim::reg::kHeartbeatTimeout, 3000u);
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0);
  // Two threads of 300 reads each. An acknowledge lost to the other thread would cost a repeat and
  // push the count over 600, even if the value came out right in the end.
  EXPECT_EQ(OwnRequests(cam).size(), 600u) << "no attempt repeated";
}

}  // namespace
