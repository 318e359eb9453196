// Control_Command and Set_Timeouts against a first-generation camsim camera
// behind a veth adapter: answers, the sends and waits, the telegram faults,
// the refusals, the lost camera's heartbeat rule and the mirrored words.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "camera_fixture.h"
#include "command_channel.h"
#include "os/time.h"

namespace {

using namespace gige1;
using gige1test::Telegram;
using sim::TelegramFault;
using sim::TelegramRule;

constexpr uint16_t kGetCameraType = 0x0110;

// The top byte is cast before its shift, since a promoted int would be shifted into the sign bit
// for values from 0x80.
uint32_t Le32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

class CommandChannel : public gige1test::OpenedGen1Camera {};

// ------------------------------------------------------------ one exchange

struct ExchangeCase {
  const char* name;
  uint16_t code;
  uint16_t size;
  // Fault the simulated camera applies to this telegram code; empty for a camera that answers
  // normally.
  std::optional<TelegramRule> rule;
  // Room the caller offers for the answer. The camera type answer has 23 bytes, so 512 takes it
  // and 22 gets it refused without another send.
  uint32_t sizeOut;
  uint32_t result;
  size_t sends;
  // A lower bound only, so that a slow machine cannot fail the test. The heartbeat's two waits are
  // 133 ms each, 400 / 3, half as long as those of the other telegrams.
  uint32_t minMs;                // the exchange takes at least this long
  std::vector<std::string> lines;  // log lines that must be there
};
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class Exchange : public CommandChannel, public ::testing::WithParamInterface<ExchangeCase> {};

// Runs one command and checks it from both ends: the result, the answer buffer and the log on the
// caller's side, and the telegrams that the simulated camera recorded on the other.
TEST_P(Exchange, WithTheCamera) {
  const ExchangeCase& c = GetParam();
  // Must be in place before the command goes out, or the first send would be answered normally.
  if (c.rule) cam_->AddTelegramRule(*c.rule);
  std::vector<uint8_t> t = Telegram(c.code, c.size);
  uint8_t answer[kReceiveBufferSize] = {};
  const uint64_t start = os::GetTickCount64();
  EXPECT_EQ(ControlCommand(handle_, t.data(), c.size, answer, c.sizeOut), c.result);
  EXPECT_GE(os::GetTickCount64() - start, c.minMs);
  // Waits until the expected number of telegrams has arrived, then returns all that match, so that
  // a surplus send already recorded fails the comparison too.
  const std::vector<sim::LogEntry> sent = Telegrams(c.code, c.sends);
  EXPECT_EQ(sent.size(), c.sends);
  for (const sim::LogEntry& e : sent) {
    ASSERT_EQ(e.data.size(), c.size);
    // Telegram() leaves the last byte 0, so the sum found here was put in by ControlCommand. For
    // code 0x0110 and size 5 it is 0x10 + 0x01 + 0x05 + 0x00 = 0x16.
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < e.data.size(); ++i) sum = static_cast<uint8_t>(sum + e.data[i]);
    EXPECT_EQ(e.data.back(), sum) << "the check byte";
    // The command socket's local port depends on the library instance; the forged answer further
    // down is sent to the same port.
    EXPECT_EQ(e.peerPort, 1112 + State().instance);
  }
  if (c.result == 0) {
    // An answer carries the command's code with bit 0x80 set, low byte first: 0x0110 comes back as
    // 0x0190, in bytes 0x90 0x01.
    EXPECT_EQ(answer[0] | answer[1] << 8, c.code | 0x80);
    if (c.code == kGetCameraType) {
      EXPECT_EQ(Le32At(answer + 8), 4711u) << "the serial number";
    }
  } else if (c.result == 0x8000101F) {
    // The camera's own error code is both the result of the call and what Get_Camera_Error hands
    // out afterwards.
    EXPECT_EQ(Get_Camera_Error(), 0x8000101Fu);
  } else {
    // The buffer started zeroed and an answer's first byte has bit 0x80 set, so a 0 here shows
    // that no answer reached the caller.
    EXPECT_EQ(answer[0], 0) << "nothing copied";
  }
  for (const std::string& line : c.lines)
    EXPECT_GE(log_->Count(line), 1u) << line << "\n" << ::testing::PrintToString(log_->Messages());
}

// With count 0 the rule stays in force, as the silent cases need for all three sends; count 1
// spoils a single telegram and lets the next one through.
TelegramRule Rule(TelegramFault fault, uint16_t code, uint32_t count = 0, uint32_t value = 0) {
  TelegramRule r;
  r.fault = fault;
  r.code = code;
  r.count = count;
  r.value = value;
  return r;
}

// Six waits of 400 * 2 / 3 = 266 ms for three sends; two for the telegrams
// that are not sent again.
INSTANTIATE_TEST_SUITE_P(
    Gen1, Exchange,
    ::testing::Values(
        ExchangeCase{"GoodAnswer", kGetCameraType, 5, std::nullopt, 512, 0, 1, 0, {"Control_Command: Rec: 0x190 (23)"}},
        ExchangeCase{"SilentCameraThreeSendsSixWaits", kGetCameraType, 5, Rule(TelegramFault::Drop, kGetCameraType), 512,
                     0x8032200C, 3, 6 * 266,
                     {"Control_Command: MESSAGE COULD NOT BE RECEIVED - WAIT AGAIN! 0x110",
                      "Control_Command: MESSAGE COULD NOT BE RECEIVED - SEND AGAIN! 0x110"}},
        ExchangeCase{"SilentImageRequestNotSentAgain", 0x0615, 5, Rule(TelegramFault::Drop, 0x0615), 512, 0xA0322005, 1,
                     2 * 266, {"Control_Command: MESSAGE COULD NOT BE RECEIVED! 0x615"}},
        ExchangeCase{"SilentHeartbeatNotSentAgain", 0x091F, 9, Rule(TelegramFault::Drop, 0x091F), 512, 0xA0322005, 1,
                     2 * 133, {}},
        ExchangeCase{"SilentSegmentReadSentOnce", 0x0515, 15, Rule(TelegramFault::Drop, 0x0515), 512, 0xA0322005, 1,
                     2 * 266, {"Control_Command: Send: 1 Message Resends 0x515"}},
        ExchangeCase{"ErrorAnswerKeptForGetCameraError", kGetCameraType, 5,
                     Rule(TelegramFault::Error, kGetCameraType, 1, 0x8000101F), 512, 0x8000101F, 1, 0,
                     {"Control_Command: RESPONSE_ERROR_CODE: 0x110 (0x8000101f)"}},
        ExchangeCase{"AnswersFromAnotherPortIgnored", kGetCameraType, 5, Rule(TelegramFault::WrongPort, kGetCameraType),
                     512, 0x8032200C, 3, 3 * 266, {}},
        ExchangeCase{"AnswersWithABadCheckByteIgnored", kGetCameraType, 5, Rule(TelegramFault::BadCheck, kGetCameraType),
                     512, 0x8032200C, 3, 3 * 266, {}},
        // A wrong code restarts the send's two waits; the camera's next
        // answer (after the waits ran out and the telegram went again) counts.
        ExchangeCase{"WrongCodeRestartsTheWaits", kGetCameraType, 5, Rule(TelegramFault::WrongCode, kGetCameraType, 1),
                     512, 0, 2, 2 * 266, {"Control_Command: Wrong ack.: Expected: 0x190, Got.:0x290 (0x110)"}},
        ExchangeCase{"WrongCodeThenTheAnswerInOneSend", kGetCameraType, 5,
                     Rule(TelegramFault::DoneBefore, kGetCameraType, 1, 64), 512, 0, 1, 0,
                     {"Control_Command: Wrong ack.: Expected: 0x190, Got.:0x797 (0x110)"}},
        ExchangeCase{"AnswerLargerThanTheBuffer", kGetCameraType, 5, std::nullopt, 22, 0x8032200C, 1, 0,
                     {"Control_Command: Valid Message, but wrong size: 0x110"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer of the right code from the camera's port on another address is
// not the camera's.
TEST_F(CommandChannel, AnswerFromAnotherAddressIgnored) {
  // Holds the real answer back for 100 ms so that the forged one can arrive first. That is well
  // below the first wait of 266 ms, so the command is not expected to go out again.
  TelegramRule late = Rule(TelegramFault::Delay, kGetCameraType, 1);
  late.delayMs = 100;
  cam_->AddTelegramRule(late);
  os::UniqueSocket forger(os::UdpSocket());
  ASSERT_TRUE(forger);
  ASSERT_TRUE(os::Bind(forger.get(), net_.HostAddress(0), 1111));
  std::thread forge([&] {
    // Forges only after the camera has the telegram, when ControlCommand has already sent and an
    // answer is due.
    Telegrams(kGetCameraType, 1);
    // Parameters start at offset 4, so 0xAD 0xDE land at offset 8, the place of the serial number,
    // and would read as 0xDEAD instead of 4711.
    std::vector<uint8_t> a = Telegram(kGetCameraType | 0x80, 23, {0x40, 0x13, 0, 0, 0xAD, 0xDE, 0, 0});
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < a.size(); ++i) sum = static_cast<uint8_t>(sum + a[i]);
    // With a correct check byte, code and port, the sender's address is all that is left to reject
    // the datagram by.
    a.back() = sum;
    os::SendTo(forger.get(), a.data(), a.size(), net_.HostAddress(0), static_cast<uint16_t>(1112 + State().instance));
  });
  std::vector<uint8_t> t = Telegram(kGetCameraType, 5);
  uint8_t answer[64] = {};
  EXPECT_EQ(ControlCommand(handle_, t.data(), 5, answer, sizeof answer), 0u);
  // Joined before the checks end, as destroying a thread that is still joinable terminates the
  // process.
  forge.join();
  EXPECT_EQ(Le32At(answer + 8), 4711u) << "the camera's answer, not the forged one";
}

// ------------------------------------------------------------ refusals

struct RefusalCase {
  const char* name;
  std::vector<uint8_t> telegram;
  // Passed apart from the telegram's own size word, so that a case can make the two disagree.
  uint32_t sizeIn;
  uint32_t sizeOut;
  bool foreignHandle;
  uint32_t result;
  // Start of the expected log line; the handle case ends at "(0x" because the digits that follow
  // vary from run to run.
  const char* line;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public CommandChannel, public ::testing::WithParamInterface<RefusalCase> {};

// Makes one refused call, then a good one on the same handle. The good one shows both that the
// camera saw nothing earlier and that a refusal leaves the channel usable.
TEST_P(Refusal, SendsNothing) {
  const RefusalCase& c = GetParam();
  std::vector<uint8_t> t = c.telegram;
  // Both buffers are one byte larger than the channel's own, so that the sizes at and above the
  // limit still lie within real memory.
  t.resize(kReceiveBufferSize + 1);
  uint64_t foreign = Entry(0).ui64MAC;  // the MAC, but not at a record's place
  uint8_t answer[kReceiveBufferSize + 1] = {};
  EXPECT_EQ(ControlCommand(c.foreignHandle ? &foreign : handle_, t.data(), c.sizeIn, answer, c.sizeOut), c.result);
  size_t lines = 0;
  // rfind with position 0 can match only at the start of the message, which makes it a prefix
  // test.
  for (const std::string& m : log_->Messages()) lines += m.rfind(c.line, 0) == 0;
  EXPECT_EQ(lines, 1u) << ::testing::PrintToString(log_->Messages());
  // The next telegram is the first the camera sees.
  std::vector<uint8_t> good = Telegram(kGetCameraType, 5);
  EXPECT_EQ(ControlCommand(handle_, good.data(), 5, answer, 512), 0u);
  EXPECT_EQ(cam_->Log().TelegramCodes(), std::vector<uint16_t>{kGetCameraType});
}

// The limits are tried from the refused side: sizeIn 4 and 512, and sizeOut 513, while 512 is
// accepted for sizeOut in the good call. The 272 in two of the lines is the command code 0x0110 in
// decimal.
INSTANTIATE_TEST_SUITE_P(
    Gen1, Refusal,
    ::testing::Values(
        RefusalCase{"SizeInBelowATelegram", Telegram(kGetCameraType, 5), 4, 512, false, 0xA0322001,
                    "Control_Command: wrongvalue size_in 4"},
        RefusalCase{"SizeInOfTheWholeBuffer", Telegram(kGetCameraType, 5), 512, 512, false, 0xA0322001,
                    "Control_Command: wrongvalue size_in 512"},
        RefusalCase{"CommandCodeZero", Telegram(0, 5), 5, 512, false, 0xA0322001, "Control_Command: wrongvalue command 0"},
        RefusalCase{"SizeWordAboveSizeIn", Telegram(kGetCameraType, 7), 6, 512, false, 0xA0322001,
                    "Control_Command: wrongvalue command size 272"},
        RefusalCase{"SizeWordBelowATelegram", Telegram(kGetCameraType, 4), 5, 512, false, 0xA0322001,
                    "Control_Command: wrongvalue command size 272"},
        RefusalCase{"AnswerBufferAbove512", Telegram(kGetCameraType, 5), 5, 513, false, 0xA0320001,
                    "Control_Command: wrong sizes"},
        RefusalCase{"HandleOfNoRecord", Telegram(kGetCameraType, 5), 5, 512, true, 0x80322006,
                    "Control_Command: Device not available (0x"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null handle gives the result of an unknown device, a null telegram or answer buffer that of a
// wrong value. None of the three calls may reach the camera.
TEST_F(CommandChannel, NullHandleIsNoCamera) {
  std::vector<uint8_t> t = Telegram(kGetCameraType, 5);
  uint8_t answer[32];
  EXPECT_EQ(ControlCommand(nullptr, t.data(), 5, answer, sizeof answer), 0x80322006u);
  EXPECT_EQ(ControlCommand(handle_, nullptr, 5, answer, sizeof answer), 0xA0322001u);
  EXPECT_EQ(ControlCommand(handle_, t.data(), 5, nullptr, sizeof answer), 0xA0322001u);
  EXPECT_TRUE(cam_->Log().TelegramCodes().empty());
}

// A camera that is not reachable takes only the heartbeat telegrams.
TEST_F(CommandChannel, LostCameraTakesOnlyHeartbeats) {
  // Only the record says that the camera is lost; the simulated one still answers, so the
  // heartbeats below succeed through a real exchange.
  record_->bReachable = 0;
  uint8_t answer[32];
  // The parameters are two little-endian words, 0xFDE8 = 65000 and 0x0F74 = 3956. With four header
  // bytes and the check byte they make up the size of 9.
  std::vector<uint8_t> set = Telegram(0x091F, 9, {0xE8, 0xFD, 0x74, 0x0F});
  std::vector<uint8_t> get = Telegram(0x151F, 5);
  std::vector<uint8_t> type = Telegram(kGetCameraType, 5);
  EXPECT_EQ(ControlCommand(handle_, set.data(), 9, answer, sizeof answer), 0u);
  EXPECT_EQ(ControlCommand(handle_, get.data(), 5, answer, sizeof answer), 0u);
  // The first word set by the 0x091F telegram comes back at offset 4 of the 0x151F answer.
  EXPECT_EQ(answer[4] | answer[5] << 8, 65000);
  EXPECT_EQ(ControlCommand(handle_, type.data(), 5, answer, sizeof answer), 0x80322006u);
  EXPECT_EQ(log_->Count("Control_Command: Get device failure (" + std::to_string(State().instance) + "; 0)."), 1u);
  // The camera type telegram is absent, so it was refused before sending and not merely left
  // unanswered.
  EXPECT_EQ(cam_->Log().TelegramCodes(), (std::vector<uint16_t>{0x091F, 0x151F}));
}

// Trigger mode, image transfer mode and recording state are mirrored in the
// device entry, from the telegram sent or the answer received.
TEST_F(CommandChannel, MirrorsTheModeWords) {
  DrvEntry& e = Entry(0);
  uint8_t answer[64];
  std::vector<uint8_t> setTrigger = Telegram(0x0412, 7, {2, 0});
  EXPECT_EQ(ControlCommand(handle_, setTrigger.data(), 7, answer, sizeof answer), 0u);
  EXPECT_EQ(e.wTriggerMode, 2);
  // Cleared, so that the 2 expected after the next command can come only from the camera's answer.
  e.wTriggerMode = 0;
  std::vector<uint8_t> getTrigger = Telegram(0x0312, 5);
  EXPECT_EQ(ControlCommand(handle_, getTrigger.data(), 5, answer, sizeof answer), 0u);
  EXPECT_EQ(e.wTriggerMode, 2);
  // The telegram has 33 bytes, but the mirrored mode is the word at offset 4; the remaining
  // parameters stay 0.
  std::vector<uint8_t> mode = Telegram(0x1316, 33, {3, 0});
  EXPECT_EQ(ControlCommand(handle_, mode.data(), 33, answer, sizeof answer), 0u);
  EXPECT_EQ(e.wImageTransferMode, 3);
  std::vector<uint8_t> record = Telegram(0x0614, 7, {1, 0});
  EXPECT_EQ(ControlCommand(handle_, record.data(), 7, answer, sizeof answer), 0u);
  // Cleared after the set command for the same reason as the trigger mode: the 1 must come from
  // the answer to 0x0514.
  e.wRecordingState = 0;
  std::vector<uint8_t> state = Telegram(0x0514, 5);
  EXPECT_EQ(ControlCommand(handle_, state.data(), 5, answer, sizeof answer), 0u);
  EXPECT_EQ(e.wRecordingState, 1);
  EXPECT_EQ(log_->Count("Control_Command: Set Trigger Mode 2"), 1u);
  EXPECT_EQ(log_->Count("Control_Command: Get Trigger Mode 2"), 1u);
  EXPECT_EQ(log_->Count("Control_Command: Img Trans Mode 3"), 1u);
}

// ------------------------------------------------------------ Set_Timeouts

TEST_F(CommandChannel, SetTimeoutsTakesTheFieldsItsSizeCovers) {
  struct Case {
    uint32_t size;
    uint32_t command, image, transfer;
  };
  const gige2::TimeoutRecord given{700, 800, 900};
  // Each field has four bytes, so the sizes 4, 8 and 12 cover one, two and three of them. Fields
  // beyond the size must keep the marks 1 and 2 set below.
  for (const Case& c : {Case{4, 700, 1, 2}, Case{8, 700, 800, 2}, Case{12, 700, 800, 900}}) {
    SCOPED_TRACE(c.size);
    DrvEntry& e = Entry(0);
    // Reset in each round, because the entry outlives the round and would otherwise still hold the
    // values of the one before.
    e.dwCommandTimeout = kCommandTimeoutMs;
    e.dwImageTimeout = 1;
    e.dwTransferTimeout = 2;
    EXPECT_EQ(Set_Timeouts(handle_, &given, c.size), 0u);
    EXPECT_EQ(e.dwCommandTimeout, c.command);
    EXPECT_EQ(e.dwImageTimeout, c.image);
    EXPECT_EQ(e.dwTransferTimeout, c.transfer);
    // The command time-out also goes to the camera, with one 0x251F telegram per call; the count
    // after the loop confirms the three.
    EXPECT_EQ(cam_->Telegrams().commandTimeoutMs, 700u);
  }
  EXPECT_EQ(cam_->Log().CountTelegrams(0x251F), 3u);
  // Only the 12-byte round covers the transfer field, hence a single line.
  EXPECT_EQ(log_->Count("Set_Timeouts:: transfer 900"), 1u);
  // Holds the right MAC but lies outside the records, so a handle is judged by its place and not
  // by its content. It gives the same result as a null handle, and only the log line tells them
  // apart.
  uint64_t foreign = Entry(0).ui64MAC;
  EXPECT_EQ(Set_Timeouts(&foreign, &given, 12), 0x80322006u);
  EXPECT_EQ(log_->Count("Set_Timeouts: Device not availiable"), 1u);
  EXPECT_EQ(Set_Timeouts(nullptr, &given, 12), 0x80322006u);
  EXPECT_EQ(log_->Count("Set_Timeouts: Get device failure"), 1u);
}

// The camera answers the 0x251F telegram with an error. The call still returns 0 and the entry
// takes the 600 ms, so the refusal shows only in the log.
TEST_F(CommandChannel, SetTimeoutsKeepsTheValueTheCameraRefuses) {
  cam_->AddTelegramRule(Rule(TelegramFault::Error, 0x251F, 1));
  const gige2::TimeoutRecord given{600, 0, 0};
  EXPECT_EQ(Set_Timeouts(handle_, &given, 4), 0u);
  EXPECT_EQ(Entry(0).dwCommandTimeout, 600u);
  EXPECT_EQ(log_->Count("Set_Timeouts:: Set Timout to GigE Interface failed."), 1u);
}

}  // namespace
