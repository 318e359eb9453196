// The user-interface port over the fake interface library and the
// simulator's "full" profile, whose port has the scripted lens adapter
// behind it: description and settings, the refusals of send and receive, the
// bounds of a received count, and the polls of the send-and-collect command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "description/description.h"
#include "fake_camera.h"
#include "port_fixture.h"
#include "user_interface/user_interface.h"

namespace {

using namespace camsdktest;
namespace cmd = camsdk::cmd;
namespace err = camsdk::err;
using camsdk::strUserInterfaceInfo;
using camsdk::strUserInterfaceSettings;

// The tests send commands and requests to a simulated camera port and check the result codes, the
// reply bytes and the traffic. The Port fixture wraps the send-and-collect call in Command, while
// Receives and Sleeps turn its polling into numbers that can be compared. A test that needs
// another adapter behaviour changes the script through Reopen before it sends. The refusals form
// one table that is run twice, with the camera intact and with its user-interface capability bit
// cleared.
constexpr char kCr[] = "\r\r\r\r\r\r\r\r\r\r";

class Port : public PortCamera {
 protected:
  // The adapter's answer to command, collected as the lens functions do.
  uint32_t Command(const std::string& command, uint32_t lines, uint16_t capacity, std::string* reply,
                   uint32_t waitMs = 100) {
    // The carriage return ends the command on the wire, so callers pass the bare text such as
    // "hv".
    const std::string sent = command + "\r";
    std::vector<uint8_t> buffer(capacity + 1u, 0);
    // Goes in as the buffer's capacity and comes back as the space left over.
    uint16_t room = capacity;
    const uint32_t result =
        camsdk::UserInterfaceCommand(Handle(), kPort, waitMs, reinterpret_cast<const uint8_t*>(sent.data()),
                                     static_cast<uint16_t>(sent.size()), buffer.data(), &room, kCr, lines);
    // Capacity less the space left is the number of bytes collected: with 100 in and 92 back, the
    // reply is 8 bytes long. It is assigned on failure too, so tests can inspect a partial answer.
    reply->assign(reinterpret_cast<const char*>(buffer.data()), capacity - room);
    return result;
  }
  // Counts the receive telegrams sent so far, including those that brought no data.
  size_t Receives() const {
    const std::vector<uint16_t> codes = Cam().Telegrams();
    return std::count(codes.begin(), codes.end(), cmd::USER_INTERFACE_RECEIVE_DATA);
  }
};

TEST_F(Port, InfoTakesTheAnswerFieldsWithTheBlockAndWhatFollowsShifted) {
  strUserInterfaceInfo info;
  // Filling with 0xEE first means that every value checked below, including the reserved 0, must
  // have been written by the call. The size is set afterwards because the fill would destroy it.
  std::memset(&info, 0xEE, sizeof info);
  info.wSize = sizeof info;
  ASSERT_EQ(camsdk::GetUserInterfaceInfo(Handle(), kPort, &info), 0u);
  EXPECT_EQ(info.wSize, 144);
  EXPECT_EQ(info.wReserved, 0);
  EXPECT_EQ(info.wInterfaceID, kPort);
  EXPECT_EQ(info.wInfoWord[1], 256);
  EXPECT_EQ(info.ucInfoByte[3], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.ucInfoBlock), 17), "Lens adapter port");
  EXPECT_EQ(info.dwInfo1, 115200u);
  EXPECT_EQ(info.wInfo2, 0x0F0F);
  EXPECT_EQ(info.dwInfo3, 0xCAFE0001u);
  EXPECT_EQ(info.wInfoWords[0], 1);
  EXPECT_EQ(info.wInfoWords[8], 9);
}

TEST_F(Port, SettingsWrittenAreReadBack) {
  strUserInterfaceSettings s{};
  s.wSize = sizeof s;
  ASSERT_EQ(camsdk::GetUserInterfaceSettings(Handle(), kPort, &s), 0u);
  EXPECT_EQ(s.wInterfaceID, kPort);
  EXPECT_EQ(s.dwSetting1, 9600u);
  // The changed fields lie in different parts of the structure, so a shifted or skipped part shows
  // up in the comparison of the whole.
  s.ucSettingByte[0] = 1;
  s.ucSettingByte[1] = 3;
  s.dwSetting3 = 0x01020304;
  s.wSettingWords[3] = 0x7777;
  ASSERT_EQ(camsdk::SetUserInterfaceSettings(Handle(), &s), 0u);
  strUserInterfaceSettings back{};
  back.wSize = sizeof back;
  ASSERT_EQ(camsdk::GetUserInterfaceSettings(Handle(), kPort, &back), 0u);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

// ------------------------------------------------------------ refusals

struct Refusal {
  const char* name;
  // Takes the handle as an argument because the table is built before any test has opened a
  // camera.
  std::function<uint32_t(void* handle)> call;
  uint32_t code;
  const char* line;  // the log line without "\r\n"
};
// GoogleTest finds this by its name and prints the case's name in failure messages.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

uint32_t Info(void* h, uint16_t size) {
  strUserInterfaceInfo info{};
  info.wSize = size;
  return camsdk::GetUserInterfaceInfo(h, kPort, &info);
}

uint32_t Receive(void* h, uint16_t wanted, uint16_t bufferSize) {
  // At least one byte is allocated, so data() stays a usable pointer even for a size of 0 and the
  // pointer check cannot hide the check under test.
  std::vector<uint8_t> buffer(std::max<uint16_t>(bufferSize, 1));
  uint16_t received = 9;
  return camsdk::ReceiveDataFromUserInterface(h, kPort, 0, wanted, buffer.data(), bufferSize, &received);
}

const Refusal kRefusals[] = {
    {"InfoWithoutStructure", [](void* h) { return camsdk::GetUserInterfaceInfo(h, kPort, nullptr); },
     err::kMemoryInvalid, "---OLK_GetUserInterfaceInfo Check pointer"},
    {"InfoOfAnotherSize", [](void* h) { return Info(h, 140); }, err::kBufferTooSmall, "---OLK_GetUserInterfaceInfo"},
    {"SettingsOfAnotherSize",
     [](void* h) {
       strUserInterfaceSettings s{};
       s.wSize = 60;
       return camsdk::SetUserInterfaceSettings(h, &s);
     },
     err::kBufferTooSmall, "---OLK_SetUserInterfaceSettings"},
    {"SendOf257",
     [](void* h) {
       uint8_t data[257] = {};
       uint16_t result = 9;
       return camsdk::SendDataToUserInterface(h, kPort, 0, 257, data, &result);
     },
     err::kWrongParameter, "---OLK_SendDataToUserInterface Check buffer size"},
    {"ReceiveOf257", [](void* h) { return Receive(h, 257, 300); }, err::kWrongParameter,
     "---OLK_ReceiveDataFromUserInterface Check wRxNum. Must be <= 256 and < wRxbufSize"},
    {"ReceiveAboveTheBuffer", [](void* h) { return Receive(h, 20, 10); }, err::kWrongParameter,
     "---OLK_ReceiveDataFromUserInterface Check wRxNum. Must be <= 256 and < wRxbufSize"},
    {"ReceiveOf0", [](void* h) { return Receive(h, 0, 10); }, err::kWrongParameter,
     "---OLK_ReceiveDataFromUserInterface Check wRxNum. Must be at least 1 byte. Yours is 0!"},
    {"ReceiveWithoutBuffer",
     [](void* h) { return camsdk::ReceiveDataFromUserInterface(h, kPort, 0, 1, nullptr, 1, nullptr); },
     err::kMemoryInvalid, "---OLK_ReceiveDataFromUserInterface Check pointer"},
};

class PortRefusals : public Port, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PortRefusals, SendNothingAndLogTheirLine) {
  const Refusal& r = GetParam();
  // Forgets the calls recorded so far, so that the empty telegram list below speaks for the
  // refused call alone.
  Cam().Control().callCount = 0;
  EXPECT_EQ(r.call(Handle()), r.code);
  EXPECT_TRUE(log_.Has(std::string(r.line) + "\r\n")) << log_.Text();
  EXPECT_TRUE(Cam().Telegrams().empty());
}

// A missing pointer is refused before the camera is looked at.
TEST_P(PortRefusals, WithoutTheCapabilityAreRefusedWithTheFunctionsName) {
  const Refusal& r = GetParam();
  // Clears just this capability and leaves the rest of the description as it was read.
  Record().sensor.description.dwGeneralCapsDESC1 &= ~camsdk::GENERALCAPS1_USER_INTERFACE;
  if (r.code == err::kMemoryInvalid) {
    EXPECT_EQ(r.call(Handle()), r.code);
    return;
  }
  EXPECT_EQ(r.call(Handle()), err::kOptionNotAvailable);
  // Cuts the function's name from the front of the expected line. An entry without a space gives
  // npos, and substr then returns the whole line, which is already just the name.
  const std::string function = std::string(r.line).substr(0, std::string(r.line).find(' '));
  EXPECT_TRUE(log_.Has(function + "  Check availability in DESCRIPTION\r\n")) << log_.Text();
}

INSTANTIATE_TEST_SUITE_P(Port, PortRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ received counts

TEST_F(Port, AHostileCountCopiesNothingFromBeyondTheAnswer) {
  std::string reply;
  // Expecting 0 lines makes the command return without collecting, which leaves the answer for the
  // receive below.
  ASSERT_EQ(Command("hv", 0, 16, &reply), 0u);  // three lines now wait in the adapter
  // The reported count of 500 exceeds the 256 requested but fits the buffer of 1000, so the call
  // succeeds and the count must be cut to 256.
  AddCountRule(500);
  std::vector<uint8_t> buffer(1000, 0xEE);
  uint16_t received = 0;
  ASSERT_EQ(camsdk::ReceiveDataFromUserInterface(Handle(), kPort, 0, 256, buffer.data(), 1000, &received), 0u);
  EXPECT_EQ(received, 256);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 8), "hv\rOK\r3\r");
  // The buffer was filled with 0xEE, so zeros here show that it was cleared over its full size.
  EXPECT_TRUE(std::all_of(buffer.begin() + 256, buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Port, ACountAboveTheBufferIsRefused) {
  // One byte more than the buffer of 10 holds. Unlike the count of 500 above, this is an error,
  // and the received count is reset from 9 to 0.
  AddCountRule(11);
  uint8_t buffer[10];
  uint16_t received = 9;
  EXPECT_EQ(camsdk::ReceiveDataFromUserInterface(Handle(), kPort, 0, 10, buffer, 10, &received),
            err::kCommonBufferSmall);
  EXPECT_EQ(received, 0);
  EXPECT_TRUE(log_.Has("---OLK_ReceiveDataFromUserInterface More bytes received than fitting in return buffer. "
                       "wRxBufSize too small.\r\n"));
}

// ------------------------------------------------------------ the command

TEST_F(Port, ACommandExpectingNothingReturnsRightAfterSending) {
  std::string reply;
  EXPECT_EQ(Command("hv", 0, 100, &reply), 0u);
  EXPECT_EQ(Cam().Telegrams(), std::vector<uint16_t>{cmd::USER_INTERFACE_TRANSMIT_DATA});
  // Without lines to wait for, there is neither a receive telegram nor a pause.
  EXPECT_EQ(Sleeps(), 0u);
}

TEST_F(Port, CollectsTheAnswerOverPollsUntilTheLinesHaveCome) {
  // The answer has three carriage returns and 3 + 3 + 6 = 12 bytes, so chunks of three take four
  // receives, with one sleep for each.
  Reopen([](sim::LensAdapterScript& s) { s.chunk = 3; });
  std::string reply;
  ASSERT_EQ(Command("sn", 3, 100, &reply), 0u);
  EXPECT_EQ(reply, "sn\rOK\r74565\r");
  EXPECT_EQ(Receives(), 4u);  // 12 bytes, three at a time
  EXPECT_EQ(Sleeps(), 4u);
}

TEST_F(Port, ASilentAdapterGivesUpAfter100MsOfEmptyPolls) {
  Reopen([](sim::LensAdapterScript& s) { s.silent = true; });
  std::string reply;
  // The caller's 3000 ms do not extend this wait: until a first byte arrives the limit is 100 ms,
  // which ten polls use up at 10 ms each.
  EXPECT_EQ(Command("hv", 3, 100, &reply, 3000), err::kCommonError4);
  EXPECT_EQ(Receives(), 10u);
  EXPECT_TRUE(log_.Has("---OLK_UserInterfaceCommand: no telegram received\r\n")) << log_.Text();
}

TEST_F(Port, AnIncompleteAnswerWaitsTheCallersTimeAfterTheLastByte) {
  std::string reply;
  // Five lines are expected but the adapter sends three. The first poll collects all 8 bytes, then
  // the caller's 50 ms pass in five empty polls of 10 ms.
  EXPECT_EQ(Command("hv", 5, 100, &reply, 50), err::kCommonError4);
  EXPECT_EQ(reply, "hv\rOK\r3\r");
  EXPECT_EQ(Receives(), 1u + 5u);
  EXPECT_TRUE(log_.Has("---OLK_UserInterfaceCommand: telegram not received completely\r\n")) << log_.Text();
}

TEST_F(Port, AFullReceiveBufferEndsWithTheReceiveRefusal) {
  std::string reply;
  // The first 8 bytes fill the buffer with only two of the three lines complete. The next receive
  // then asks for 0 bytes, and its refusal becomes the command's result while the bytes already
  // collected stay in the reply.
  EXPECT_EQ(Command("lv", 3, 8, &reply), err::kWrongParameter);
  EXPECT_EQ(reply, "lv\rOK\rLe");
  EXPECT_TRUE(log_.Has("Must be at least 1 byte. Yours is 0!\r\n")) << log_.Text();
}

}  // namespace
