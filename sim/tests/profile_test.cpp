// The camera SDK's side of the simulated camera: the rows that answer from
// its description profile and its settings store, alike over UDP and
// in-process, and the in-process call with the port's fault rules.
#include "sim/profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/camera.h"
#include "telegram_client.h"

using simtest::Cat;
using simtest::Frame;
using simtest::Ip;
using simtest::Le16;
using simtest::TelegramClient;
using simtest::TelegramReply;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kNotSupported = 0x80001020;
constexpr uint32_t kValueRange = 0x80001016;
constexpr uint32_t kAnswerWaitMs = 5000;  // returns as soon as the answer is there

sim::CameraConfig Config(const char* profile, uint16_t ir = 0) {
  sim::CameraConfig cfg;
  cfg.ip = Ip("127.0.0.9");
  EXPECT_TRUE(sim::NamedProfile(profile, &cfg.telegram.profile));
  // Set after the profile has been filled in, so that the argument decides and not the named
  // profile.
  cfg.telegram.profile.ir = ir;
  return cfg;
}

// The first datagram of an in-process call.
TelegramReply InProcess(sim::Camera& cam, const Bytes& telegram) {
  TelegramReply r;
  std::vector<sim::TelegramDatagram> sent = cam.CallTelegram(telegram.data(), telegram.size());
  if (sent.empty()) return r;
  r.received = true;
  r.bytes = sent.front().bytes;
  return r;
}

// One telegram and the answer expected for it. Rows that expect an error stop after error; the
// size and the words are then zero and empty and are not looked at.
struct RowCase {
  const char* name;
  const char* profile;
  uint16_t ir;
  uint16_t code;
  Bytes params;
  uint32_t error;  // 0: a done answer of answerSize bytes
  uint16_t answerSize;
  std::vector<std::pair<size_t, uint16_t>> words;  // answer offset, u16 expected there
};

// GoogleTest finds this by argument lookup and prints the row's name in messages instead of the
// bytes of the struct.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class ProfileRows : public ::testing::TestWithParam<RowCase> {};

// The same telegram goes to one camera twice, first through the socket and then by direct call.
// Once the two answers are known to be equal byte for byte, checking the local one covers both.
TEST_P(ProfileRows, AnswerAlikeOverUdpAndInProcess) {
  const RowCase& c = GetParam();
  sim::Camera cam(Config(c.profile, c.ir));
  std::string err;
  ASSERT_TRUE(cam.Start(&err)) << err;
  TelegramClient tc{Ip("127.0.0.1")};
  tc.SetTarget(cam.CurrentIp());
  const Bytes telegram = Frame(c.code, c.params);
  const TelegramReply udp = tc.ExchangeRaw(telegram, kAnswerWaitMs);
  const TelegramReply local = InProcess(cam, telegram);
  ASSERT_TRUE(udp.received);
  ASSERT_TRUE(local.received);
  EXPECT_EQ(udp.bytes, local.bytes);
  EXPECT_TRUE(local.CheckOk());
  if (c.error) {
    // An answer repeats the request's code with 0x80 set, and an error sets 0x40 as well: 0x0010
    // would come back as 0x0090 when done and as 0x00D0 when refused. The error code is the 32-bit
    // value at offset 4.
    EXPECT_EQ(local.code(), c.code | 0xC0);
    EXPECT_EQ(local.U32(4), c.error);
    return;
  }
  EXPECT_EQ(local.code(), c.code | 0x80);
  // Sizes count the whole telegram: 4 bytes in front, the data and 1 check byte. The temperatures
  // are three words, so 4 + 6 + 1 = 11.
  EXPECT_EQ(local.size(), c.answerSize);
  for (const auto& [at, value] : c.words) EXPECT_EQ(local.U16(at), value) << "offset " << at;
  // Both calls are in the camera's log.
  EXPECT_EQ(cam.Log().TelegramCodes(), (std::vector<uint16_t>{c.code, c.code}));
}

// Words are little-endian, so 0xFFF6 is -10 and 'S' | 't' << 8 is the text "St". A firmware answer
// has room for ten devices, 6 + 10 * 20 + 1 = 207 bytes, and with 14 devices the rest are in block
// 1. There the first version is at 6 + 16 = 22, where 0x030A means 3.10, the fourth is at 6 + 3 *
// 20 + 16 = 82, and offset 86, where a fifth would begin, is 0.
INSTANTIATE_TEST_SUITE_P(
    Sdk, ProfileRows,
    ::testing::Values(
        RowCase{"Temperatures", "plain", 0, sim::tel::kGetTemperature, {}, 0, 11, {{4, 0xFFF6}, {6, 31}, {8, 42}}},
        RowCase{"Description2", "full", 0, sim::tel::kGetCameraDescriptionEx, Le16(1), 0, 133, {{44, 100}, {64, 1}}},
        RowCase{"Intensified", "full", 0, sim::tel::kGetCameraDescriptionEx, Le16(2), 0, 99, {{8, 500}, {26, 3}}},
        RowCase{"Description3", "full", 0, sim::tel::kGetCameraDescriptionEx, Le16(3), 0, 195, {{20, 64}, {32, 100}}},
        RowCase{"Description2Unannounced", "plain", 0, sim::tel::kGetCameraDescriptionEx, Le16(1), kNotSupported},
        RowCase{"DescriptionUnknownType", "full", 0, sim::tel::kGetCameraDescriptionEx, Le16(4), kValueRange},
        RowCase{"SignalCount", "full", 0, sim::tel::kGetNumberHwIoSignals, {}, 0, 7, {{4, 4}}},
        RowCase{"SignalCountUnannounced", "plain", 0, sim::tel::kGetNumberHwIoSignals, {}, kNotSupported},
        RowCase{"SignalDescription",
                "full",
                0,
                sim::tel::kGetHwIoSignalDescription,
                Le16(2),
                0,
                109,
                {{4, 'S' | 't' << 8}, {28, 'S' | 't' << 8}, {100, 0x0020}, {104, 3}}},
        RowCase{"SignalBeyondCount", "full", 0, sim::tel::kGetHwIoSignalDescription, Le16(4), kValueRange},
        RowCase{"IrSetterEchoes", "plain", 1, sim::tel::kSetIrSensitivity, Le16(1), 0, 7, {{4, 1}}},
        RowCase{"IrWithoutTheSwitch", "plain", 0, sim::tel::kSetIrSensitivity, Le16(1), kNotSupported},
        // Records from offset 6: boards of 22 bytes (batch at 16, revision at
        // 18), devices of 20 (minor and major revision at 16).
        RowCase{"HardwareVersions", "plain", 0, sim::tel::kGetHardwareVersions, {}, 0, 227,
                {{4, 2}, {22, 3}, {24, 12}, {46, 5}, {50, 0}}},
        RowCase{"FirmwareBlock0", "no-firmware-ext", 0, sim::tel::kGetFirmwareVersions, {}, 0, 207,
                {{4, 14}, {22, 0x0100}, {202, 0x0309}}},
        RowCase{"FirmwareExtLastBlock", "many-devices", 0, sim::tel::kGetFirmwareVersionsExt, {1}, 0, 207,
                {{4, 14}, {22, 0x030A}, {82, 0x040D}, {86, 0}}},
        RowCase{"FirmwareExtUnknown", "no-firmware-ext", 0, sim::tel::kGetFirmwareVersionsExt, {0}, kNotSupported}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, AGetterReportsWhatTheSetterStoredFromItsPowerUpValue) {
  // The 1 turns on the infrared switch; without it the setter is refused, as the
  // IrWithoutTheSwitch row shows.
  sim::Camera cam(Config("plain", 1));
  EXPECT_EQ(InProcess(cam, Frame(sim::tel::kGetIrSensitivity, {})).U16(4), 0);
  EXPECT_EQ(InProcess(cam, Frame(sim::tel::kSetIrSensitivity, Le16(1))).U16(4), 1);
  EXPECT_EQ(InProcess(cam, Frame(sim::tel::kGetIrSensitivity, {})).U16(4), 1);
  // The store is keyed by the getter's code, not the setter's, and keeps the value as the bytes of
  // the telegram, low byte first.
  EXPECT_EQ(cam.Telegrams().settings.at(sim::tel::kGetIrSensitivity), Bytes({1, 0}));
}

// Each rule is used up by the call that follows it, so the next one starts from a camera without
// faults; a new step has to keep to this order.
TEST(InProcessCall, TakesThePortsChecksAndFaultRules) {
  sim::Camera cam(Config("full"));  // never started: no socket at all
  const Bytes count = Frame(sim::tel::kGetNumberHwIoSignals, {});
  // The port's own checks: a wrong check byte.
  Bytes bad = count;
  // The check byte comes last; one flipped bit is enough to make it wrong.
  bad.back() ^= 1;
  EXPECT_EQ(InProcess(cam, bad).U32(4), 0x80001002u);

  sim::TelegramRule rule;
  rule.fault = sim::TelegramFault::Count;
  rule.code = sim::tel::kGetNumberHwIoSignals;
  rule.value = 25;
  cam.AddTelegramRule(rule);
  const TelegramReply replaced = InProcess(cam, count);
  EXPECT_EQ(replaced.U16(4), 25);
  // The check byte fits the replaced count, so a client would take 25 for a genuine answer and not
  // for a damaged one.
  EXPECT_TRUE(replaced.CheckOk());
  EXPECT_EQ(InProcess(cam, count).U16(4), 4);  // the rule was used up

  // Starting from a fresh rule clears the code and value set above. With no code given, the rule
  // still applies to this telegram.
  rule = sim::TelegramRule{};
  rule.fault = sim::TelegramFault::Drop;
  cam.AddTelegramRule(rule);
  EXPECT_TRUE(cam.CallTelegram(count.data(), count.size()).empty());

  // A delayed answer says when it would come; the call itself does not wait.
  rule.fault = sim::TelegramFault::Delay;
  // Ten minutes: if the call did wait, the test would visibly hang.
  rule.delayMs = 600000;
  cam.AddTelegramRule(rule);
  std::vector<sim::TelegramDatagram> sent = cam.CallTelegram(count.data(), count.size());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_GT(sent[0].delayMs, 0u);
  EXPECT_LE(sent[0].delayMs, 600000u);

  // Clears the long delay, which would otherwise stay in the rule for the steps that follow.
  rule = sim::TelegramRule{};
  rule.fault = sim::TelegramFault::WrongPort;
  cam.AddTelegramRule(rule);
  sent = cam.CallTelegram(count.data(), count.size());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].otherPort);

  rule.fault = sim::TelegramFault::DoneBefore;
  cam.AddTelegramRule(rule);
  sent = cam.CallTelegram(count.data(), count.size());
  ASSERT_EQ(sent.size(), 2u);
  // The extra answer comes first, with four bytes of data (4 + 4 + 1 = 9), followed by the usual
  // count answer of 4 + 2 + 1 = 7 bytes.
  EXPECT_EQ(sent[0].bytes.size(), 9u);
  EXPECT_EQ(sent[1].bytes.size(), 7u);
}

}  // namespace
