// The command channel against the simulated camera's telegram port: what
// goes out, the answer checks, error answers, the transfer-done message in
// each position, foreign datagrams, the drain and the mutex.
#include <atomic>
#include <chrono>
#include <thread>

#include "camera_fixture.h"
#include "common/interface_api.h"
#include "core/session.h"
#include "sim/bootstrap.h"
#include "sim/telegram.h"

namespace gige2test {
namespace {

using namespace gige2;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kGetCameraType = 0x0110;
constexpr uint16_t kGetTriggerMode = 0x0312;
constexpr uint32_t kCameraTypeSize = 23;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST_F(CameraTest, OnlyTheSizeWordsBytesGoOutWithTheCheckByte) {
  // A longer buffer than the telegram's size word: 5 bytes go, the caller's
  // bytes stay as they were.
  Bytes t(20, 0xAA);
  os::wire::PutLe16(t.data(), kGetCameraType);
  os::wire::PutLe16(t.data() + 2, 5);
  const Bytes before = t;
  Bytes answer(kCameraTypeSize, 0);
  ASSERT_EQ(ch->Control_Command(t.data(), 20, answer.data(), kCameraTypeSize, 10), 0u);
  EXPECT_EQ(t, before);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0], (Bytes{0x10, 0x01, 0x05, 0x00, 0x16}));
  EXPECT_EQ(os::wire::GetLe16(answer.data()), 0x0190);
  EXPECT_EQ(os::wire::GetLe16(answer.data() + 2), kCameraTypeSize);
  EXPECT_EQ(os::wire::GetLe32(answer.data() + 8), 4711u);  // serial number
  EXPECT_NE(LogText().find("Control_Command: Send: 0x110 (5)*10"), std::string::npos);
  EXPECT_NE(LogText().find("Control_Command: Rec: 0x190 (23)"), std::string::npos);

  // The largest telegram and answer buffer pass the checks (the camera
  // refuses a camera-type telegram of that size).
  cam->Log().Clear();
  Bytes big = Telegram(kGetCameraType, Bytes(506, 0x01));
  ASSERT_EQ(big.size(), 511u);
  Bytes a(512, 0);
  EXPECT_EQ(ch->Control_Command(big.data(), 511, a.data(), 512, 10), 0x80001084u);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0], Framed(Bytes(big.begin(), big.end() - 1)));
}

TEST_F(CameraTest, AWrongAnswerCodeDrainsAndTheNextCommandGetsItsOwnAnswer) {
  cam->AddTelegramRule({sim::TelegramFault::WrongCode, kGetCameraType});
  EXPECT_EQ(Send(kGetCameraType), kErrWrongAnswer);
  EXPECT_NE(LogText().find("ERROR: Control_Command: Wrong ack.: Expected: 0x190, Got.:0x290 (0x8032200c)"),
            std::string::npos);
  Bytes answer;
  EXPECT_EQ(Send(kGetCameraType, {}, 10, &answer), 0u);
  EXPECT_EQ(os::wire::GetLe16(answer.data()), 0x0190);
}

// The telegram carries no sequence number: the answer of a command that
// timed out, waiting when the next command of the same code goes out, would
// pass for its answer with the old data. The channel drains it before the
// send.
TEST_F(CameraTest, ALateAnswerIsDrainedBeforeTheNextSend) {
  ch->SetTimeout(150);
  cam->AddTelegramRule({sim::TelegramFault::Delay, sim::tel::kGetPacketDelay, 0, 0, 1, 800});
  EXPECT_EQ(Send(sim::tel::kGetPacketDelay), kErrTimeout);
  ASSERT_EQ(cam->WriteRegister(sim::reg::kScpd0, 1234), 0);
  ASSERT_TRUE(DelayedDatagramSent());
  // The drained datagram's read event is still set: the receive passes over
  // it and waits for the answer.
  ch->SetTimeout(5000);
  cam->AddTelegramRule({sim::TelegramFault::Delay, sim::tel::kGetPacketDelay, 0, 0, 1, 200});
  Bytes answer;
  ASSERT_EQ(Send(sim::tel::kGetPacketDelay, {}, 1, &answer), 0u);
  EXPECT_EQ(os::wire::GetLe32(answer.data() + 4), 1234u);
  const std::vector<std::string> lines = LogLinesFrom("Control_Command: Drain:");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ERROR: Control_Command: Drain: discarded 0x189f (9)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Control_Command: Send: 0x181f (5)*10"), std::string::npos) << lines[1];
}

// A transfer-done message that came between two commands is kept by the
// drain, as the answer path keeps one.
TEST_F(CameraTest, TheDrainKeepsATransferDoneMessage) {
  cam->AddTelegramRule({sim::TelegramFault::DoneAfter, kGetCameraType, 0, 0, 1, 50, 4321});
  EXPECT_EQ(Send(kGetCameraType), 0u);
  ASSERT_TRUE(DelayedDatagramSent());
  ch->ClearTransferDone();
  Bytes answer;
  EXPECT_EQ(Send(kGetTriggerMode, {}, 1, &answer), 0u);
  EXPECT_EQ(answer, Framed({0x92, 0x03, 0x07, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(ch->TransferDone());
  EXPECT_EQ(ch->TransferDoneBytes(), 4321u);
  EXPECT_NE(LogText().find("Control_Command: Drain: IMAGE_TRANSFER_DONE_MSG set flag - Size 9"), std::string::npos);
  EXPECT_EQ(LogText().find("Control_Command: only IMAGE_TRANSFER_DONE_MSG appeared"), std::string::npos);
}

TEST_F(CameraTest, ABadCheckByteIsRefused) {
  cam->AddTelegramRule({sim::TelegramFault::BadCheck, kGetCameraType});
  EXPECT_EQ(Send(kGetCameraType), kErrChecksum);
  EXPECT_NE(LogText().find("ERROR: checksum data error is 0x"), std::string::npos);
  EXPECT_EQ(Send(kGetCameraType), 0u);
}

TEST_F(CameraTest, AnErrorAnswerReturnsTheCameraErrorForEveryThread) {
  g_lastCameraError = 0;
  cam->AddTelegramRule({sim::TelegramFault::Error, tel::kSetTriggerMode, 0, 0, 1, 0, 0x80001016});
  Bytes answer;
  EXPECT_EQ(Send(tel::kSetTriggerMode, {2, 0}, 10, &answer), 0x80001016u);
  EXPECT_EQ(answer, Framed({0xD2, 0x04, 0x09, 0x00, 0x16, 0x10, 0x00, 0x80}));
  EXPECT_NE(LogText().find("ERROR: Control_Command: RESPONSE_ERROR_CODE: 0x412 (0x80001016)"),
            std::string::npos);
  EXPECT_EQ(ch->TriggerMode(), 2);  // remembered though refused
  uint32_t seen = 0;
  std::thread([&] { seen = Get_Camera_Error(); }).join();
  EXPECT_EQ(seen, 0x80001016u);
  // A later success leaves the last camera error as it is.
  EXPECT_EQ(Send(kGetCameraType), 0u);
  EXPECT_EQ(Get_Camera_Error(), 0x80001016u);
}

TEST_F(CameraTest, ATransferDoneMessageInAnyPositionSetsTheFlagAndTheAnswerIsDelivered) {
  struct Case {
    sim::TelegramFault fault;
    const char* line;
  };
  const Case cases[] = {
      {sim::TelegramFault::DoneBefore, "Control_Command: only IMAGE_TRANSFER_DONE_MSG appeared 9"},
      {sim::TelegramFault::DoneInFront, "Control_Command: BufferCopy Image Transfer Done Message size 23"},
      {sim::TelegramFault::DoneBehind, "Control_Command: post IMAGE_TRANSFER_DONE_MSG set flag - Size 9"},
  };
  uint32_t bytes = 1000;
  for (const Case& c : cases) {
    ch->ClearTransferDone();
    ++bytes;
    cam->AddTelegramRule({c.fault, kGetCameraType, 0, 0, 1, 0, bytes});
    Bytes answer;
    EXPECT_EQ(Send(kGetCameraType, {}, 10, &answer), 0u) << c.line;
    EXPECT_EQ(answer.size(), kCameraTypeSize) << c.line;
    EXPECT_EQ(os::wire::GetLe16(answer.data()), 0x0190) << c.line;
    EXPECT_TRUE(ch->TransferDone()) << c.line;
    EXPECT_EQ(ch->TransferDoneBytes(), bytes) << c.line;
    uint8_t message[9];
    ch->TransferDoneMessage(message);
    EXPECT_EQ(os::wire::GetLe16(message), tel::kTransferDone);
    EXPECT_NE(LogText().find(c.line), std::string::npos) << c.line;
  }
  // Without one the flag stays clear.
  ch->ClearTransferDone();
  EXPECT_EQ(Send(kGetCameraType), 0u);
  EXPECT_FALSE(ch->TransferDone());
  EXPECT_TRUE(tel::IsTransferDone(0x07D7));
  EXPECT_FALSE(tel::IsTransferDone(0x0790));
}

// A datagram from another source that comes during the receive is discarded
// at the cost of one receive attempt; a timeout ends the receive whatever
// attempts are left.
TEST_F(CameraTest, AForeignDatagramCostsOneAttempt) {
  // The camera's address but another port: discarded, then the wait for
  // another datagram times out once.
  ch->SetTimeout(200);
  cam->AddTelegramRule({sim::TelegramFault::WrongPort, kGetCameraType});
  const auto start = Clock::now();
  EXPECT_EQ(Send(kGetCameraType, {}, 10), kErrTimeout);
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_NE(LogText().find("ERROR: RecUDP: Wrong UDP Port!"), std::string::npos);
  EXPECT_NE(LogText().find("ERROR: RecUDP: Timeout 0x"), std::string::npos);

  // Another address: a datagram that comes while the channel waits for the
  // answer takes one attempt, so one attempt is not enough any more. (One
  // that waits before the send is drained.)
  ch->SetTimeout(5000);
  const os::UniqueSocket foreign(os::UdpSocket());
  ASSERT_TRUE(os::Bind(foreign.get(), os::AddressFromString("127.0.0.2"), 0));
  auto foreignDuringReceive = [&](uint32_t attempts) {
    cam->Log().Clear();
    uint32_t r = 1;
    std::thread command([&] { r = Send(kGetCameraType, {}, attempts); });
    // The camera has the telegram: the channel has sent it and waits.
    EXPECT_TRUE(cam->Log().WaitFor(
        [](const sim::LogEntry& e) { return e.kind == sim::LogKind::Telegram && e.command == kGetCameraType; },
        5000));
    const uint8_t junk[5] = {0x90, 0x01, 0x05, 0x00, 0x96};  // framed like the answer
    EXPECT_EQ(os::SendTo(foreign.get(), junk, sizeof junk, os::AddressFromString(kAdapterIp), ch->LocalPort()), 5);
    command.join();
    return r;
  };
  cam->AddTelegramRule({sim::TelegramFault::Delay, kGetCameraType, 0, 0, 1, 300});
  EXPECT_EQ(foreignDuringReceive(2), 0u);
  cam->AddTelegramRule({sim::TelegramFault::Drop, kGetCameraType});
  const auto sent = Clock::now();
  EXPECT_EQ(foreignDuringReceive(1), kErrTimeout);
  EXPECT_LT(MsSince(sent), 4000);  // the datagram ended the receive, not the timeout
  EXPECT_NE(LogText().find("ERROR: Control_Command: Socket receive error 0x110: 0x8032200c"),
            std::string::npos);
}

TEST_F(CameraTest, TelegramsOfSeveralThreadsEachGetTheirOwnAnswer) {
  ch->SetTimeout(5000);  // four threads at once on a busy machine: no answer comes too late
  const uint16_t codes[] = {kGetCameraType, kGetTriggerMode, tel::kGetRecordingState,
                            tel::kGetActiveRamSegment};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (uint16_t code : codes) {
    threads.emplace_back([&, code] {
      for (int i = 0; i < 25; ++i) {
        Bytes t = Telegram(code);
        Bytes a(512, 0);
        if (ch->Control_Command(t.data(), 5, a.data(), 512, 10) != 0 ||
            os::wire::GetLe16(a.data()) != (code | 0x80))
          ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Received().size(), 100u);
}

}  // namespace
}  // namespace gige2test
