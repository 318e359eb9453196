// The command channel without a camera: its creation and destruction, the
// argument checks, the mutex, the remembered parameters and the session's
// side of the channel.
#include <chrono>
#include <thread>

#include "api/session_table.h"
#include "channel_fixture.h"
#include "common/interface_api.h"

namespace gige2test {
namespace {

using namespace gige2;
using Clock = std::chrono::steady_clock;

// A port that takes the channel's datagrams and never answers.
class Listener {
 public:
  explicit Listener(const char* ip, uint16_t port = 1111) {
    s_.reset(os::UdpSocket());
    EXPECT_TRUE(os::Bind(s_.get(), os::AddressFromString(ip), port));
    os::SetReceiveTimeout(s_.get(), 50);
  }
  // Datagrams that arrived, oldest first.
  std::vector<std::vector<uint8_t>> Take() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t b[600];
    for (int n; (n = os::ReceiveFrom(s_.get(), b, sizeof b, nullptr, nullptr)) >= 0;)
      out.emplace_back(b, b + n);
    return out;
  }

 private:
  os::UniqueSocket s_;
};

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST_F(ChannelTest, CreationAndDestructionAreBracketedInTheLog) {
  uint16_t port = 0;
  {
    auto ch = Channel();
    port = ch->LocalPort();
    EXPECT_NE(port, 0);
    EXPECT_EQ(ch->Timeout(), 300u);
  }
  const std::vector<std::string> lines = LogLinesFrom("CCMD_CH: Constructor.");
  const std::vector<std::string> expected{
      "CCMD_CH: Constructor.", " ",
      "",  // CreateMutex with the handle
      " ", "COLK_CMD_CH: Constructor.", " ",
      " ", "COLK_UDP_SOCKET: Constructor.", " ",
      "COLK_CMD_CH: COLK_UDP_SOCKET " + std::to_string(port) + " created.",
      " ", "COLK_CMD_CH: Destructor.", " ",
      " ", "COLK_UDP_SOCKET: Destructor.", " ",
      "COLK_CMD_CH: OLK UDP Socket closed!",
      " ", "CCMD_CH: Destructor.", " "};
  ASSERT_GE(lines.size(), expected.size()) << LogText();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].empty())
      EXPECT_EQ(lines[i].rfind("CCMD_CH: CreateMutex ", 0), 0u) << lines[i];
    else
      EXPECT_EQ(lines[i], expected[i]) << i;
  }
}

TEST_F(ChannelTest, ASocketThatCannotBeBoundFailsTheCreationAndEveryCommand) {
  CommandChannelSetup setup = Setup();
  setup.adapterAddress = os::AddressFromString("10.99.0.1");  // no such adapter here
  uint32_t result = 0;
  COLK_CMD_CH ch(setup, &result);
  EXPECT_EQ(result, 0xFFFFFFFFu);
  EXPECT_NE(LogText().find("ERROR: COLK_CMD_CH: create COLK_UDP_SOCKET failed 0xffffffff."),
            std::string::npos);
  std::vector<uint8_t> t = Telegram(0x0110);
  uint8_t answer[32];
  EXPECT_EQ(ch.Control_Command(t.data(), 5, answer, sizeof answer, 1), kErrSendFailed);
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "ERROR: SendUDP: Socket Error"), 10u);
  EXPECT_NE(log.find("ERROR: Control_Command: Socket send error 0x110: 0xffffffff"), std::string::npos);
}

// Wrong sizes and codes are refused before the command mutex is taken: they
// return at once while another telegram holds it, and send nothing.
TEST_F(ChannelTest, BadSizesAndCodesAreRefusedBeforeTheMutex) {
  Listener camera(kCameraIp);
  auto ch = Channel(1500);
  std::vector<uint8_t> held = Telegram(0x0110);
  uint32_t heldResult = 0;
  std::thread holder([&] {
    uint8_t answer[32];
    heldResult = ch->Control_Command(held.data(), 5, answer, sizeof answer, 1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  struct Case {
    uint32_t length;   // telegram length given
    uint16_t code;
    uint16_t size;     // the telegram's size word
    uint32_t answerLength;
    const char* line;
  };
  const Case cases[] = {
      {4, 0x0110, 4, 32, "Control_Command: wrong value size_in 4"},
      {512, 0x0110, 5, 32, "Control_Command: wrong value size_in 512"},
      {5, 0x0000, 5, 32, "Control_Command: wrong value command in 0"},
      {8, 0x0110, 4, 32, "Control_Command: wrong value command size in 272"},
      {511, 0x0110, 512, 32, "Control_Command: wrong value command size in 272"},
      {6, 0x0110, 7, 32, "Control_Command: wrong value command size in 272"},
      {5, 0x0110, 5, 4, "Control_Command: wrong value size_out 4"},
      {5, 0x0110, 5, 513, "Control_Command: wrong value size_out 513"},
  };
  std::vector<uint8_t> t(600, 0);
  std::vector<uint8_t> answer(600, 0);
  for (const Case& c : cases) {
    os::wire::PutLe16(t.data(), c.code);
    os::wire::PutLe16(t.data() + 2, c.size);
    const auto start = Clock::now();
    EXPECT_EQ(ch->Control_Command(t.data(), c.length, answer.data(), c.answerLength, 10), kErrBadArgument)
        << c.line;
    EXPECT_LT(MsSince(start), 500) << c.line;
    EXPECT_NE(LogText().find(std::string("ERROR: ") + c.line), std::string::npos) << c.line;
  }
  // A good telegram waits for the mutex, up to the channel's timeout.
  ch->SetTimeout(100);
  std::vector<uint8_t> good = Telegram(0x0210);
  EXPECT_EQ(ch->Control_Command(good.data(), 5, answer.data(), 32, 1), kErrTimeout);
  EXPECT_NE(LogText().find("ERROR: Control_Command: Timeout waiting for Mutex"), std::string::npos);
  holder.join();
  EXPECT_EQ(heldResult, kErrTimeout);
  EXPECT_NE(LogText().find("ERROR: Control_Command: Socket receive error 0x110: 0x102"), std::string::npos);
  // Only the telegram that held the mutex went out.
  const auto sent = camera.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{0x10, 0x01, 0x05, 0x00, 0x16}));
}

// The trigger and acquire modes and the reboot flag are taken before the
// telegram goes out, whatever the camera makes of it.
TEST_F(ChannelTest, ParametersAreRememberedEvenWithoutAnAnswer) {
  Listener camera(kCameraIp);
  auto ch = Channel(30);
  auto send = [&](std::vector<uint8_t> t) {
    uint8_t answer[16];
    EXPECT_EQ(ch->Control_Command(t.data(), static_cast<uint32_t>(t.size()), answer, sizeof answer, 1),
              kErrTimeout);
  };
  EXPECT_FALSE(ch->RebootMessageSent());
  send(Telegram(tel::kSetTriggerMode, {3, 0}));
  send(Telegram(tel::kSetAcquireMode, {2, 0}));
  send(Telegram(tel::kSetAcquireModeEx, {0x05, 0x01, 0, 0, 0, 0}));
  EXPECT_EQ(ch->TriggerMode(), 3);
  EXPECT_EQ(ch->AcquireMode(), 2);
  EXPECT_EQ(ch->AcquireModeEx(), 0x105);
  EXPECT_FALSE(ch->RebootMessageSent());
  send(Telegram(tel::kRebootEx));
  EXPECT_TRUE(ch->RebootMessageSent());
  const std::string log = LogText();
  EXPECT_NE(log.find("Control_Command: Set Trigger Mode 3"), std::string::npos);
  EXPECT_NE(log.find("Control_Command: Set Acquire Mode 2"), std::string::npos);
  EXPECT_NE(log.find("Control_Command: Set Acquire Mode Ex 261"), std::string::npos);
  EXPECT_NE(log.find("Control_Command: Reboot Message occured - wait if camera is closed!"),
            std::string::npos);
  EXPECT_EQ(camera.Take().size(), 4u);
}

// The export reaches the channel of the session that the open gave it.
TEST_F(ChannelTest, TheExportGoesThroughTheSessionsChannel) {
  CameraHandle h = nullptr;
  ASSERT_EQ(Open_Cam(0, &h), 0u);
  SessionRef session = SessionOfNumber(0);
  ASSERT_TRUE(session);
  std::vector<uint8_t> t = Telegram(0x0110);
  uint8_t answer[16];
  session->SetCommandChannel(Channel());
  EXPECT_EQ(Control_Command(h, t.data(), 5, answer, 4), kErrBadArgument);
  EXPECT_NE(LogText().find("Control_Command: wrong value size_out 4"), std::string::npos);
  session->SetCommandChannel(nullptr);
  EXPECT_NE(LogText().find("COLK_CMD_CH: Destructor."), std::string::npos);
  EXPECT_EQ(Close_Cam(&h), 0u);
}

}  // namespace
}  // namespace gige2test
