// The command channel and its trace, and OLK_ControlCommandCall: the name
// line, the dumps on their grid and their bounds, the result line; a caller's
// telegram checked and passed on unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "channel/control_command_call.h"
#include "channel/telegram_trace.h"
#include "fake_camera.h"
#include "text/pointer_text.h"

namespace {

using namespace camsdktest;
namespace err = camsdk::err;

// The cast keeps the low eight bits, so the run wraps from 0xFF to 0x00. Sequence(30, 0x41) gives
// 0x41 up to 0x5E.
std::vector<uint8_t> Sequence(size_t n, uint8_t first) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// Each byte takes a cell of three characters. The first row holds 13 cells because the 9-character
// label put before it later uses the width of the other three; 13 + 16 + 1 makes the 30 bytes.
TEST(TelegramTrace, ThirtyBytesMakeRowsOfThirteenSixteenAndOneWithAlignedColumns) {
  const std::vector<uint8_t> b = Sequence(30, 0x41);  // 'A' ...
  const std::string dump = camsdk::HexDump(b.data(), b.size(), "!");
  // The short last row is filled up with blanks: 3 characters for its one cell plus 45 blanks make
  // 48, the width of a full row of 16 cells.
  const std::string expected =
      "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D    ABCDEFGHIJKLM\r\n"
      "4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D NOPQRSTUVWXYZ[\\]\r\n"
      "5E " +
      std::string(45, ' ') + "^\r\n";
  EXPECT_EQ(dump, expected);
  // Behind the 9-character label every character column starts in column 48.
  const std::string first = "Bufout:  " + dump.substr(0, dump.find("\r\n"));
  // 9 label characters and 13 cells of three make 48, the offset at which the three blanks before
  // ABC begin.
  EXPECT_EQ(first.find("   ABC"), 48u);
  // The search backwards starts at size - 3, in front of the closing line end, so it finds the
  // line end before the last row. Taking off 2 more skips that line end and leaves the column
  // within the row.
  EXPECT_EQ(dump.find("^") - dump.rfind("\r\n", dump.size() - 3) - 2, 48u);
}

// Both quotes are printable ASCII, yet they come out as dots like 0x1F and 0x7F, the neighbours
// just outside the printable range. The 21 blanks stand for the 7 cells that a 13-cell first row
// lacks with 6 bytes.
TEST(TelegramTrace, CharacterColumnsShowPrintableBytesButNeitherQuoteNorBackQuote) {
  const uint8_t b[] = {'\'', '`', 0x1F, 0x7F, 'z', ' '};
  EXPECT_EQ(camsdk::HexDump(b, sizeof b, "!"), "27 60 1F 7F 7A 20 " + std::string(21, ' ') + "   ....z \r\n");
  // An empty buffer gives no row at all, not even a line end.
  EXPECT_EQ(camsdk::HexDump(b, 0, "!"), "");
}

// 511 bytes would need over 2000 characters at 66 for a full row, so the dump must break off. The
// third argument is the text put at its end when that happens.
TEST(TelegramTrace, ADumpEndsWithItsOverflowLineWhenItsRoomRunsOut) {
  const std::vector<uint8_t> b(511, 0x55);
  const std::string dump = camsdk::HexDump(b.data(), b.size(), "\r\nInput too long!\r\n");
  const size_t overflow = std::strlen("\r\nInput too long!\r\n");
  ASSERT_TRUE(dump.ends_with("\r\nInput too long!\r\n"));
  // The overflow line comes on top of the 1500 characters. The lower bound makes sure the dump
  // uses its room and does not stop more than 24 characters early.
  EXPECT_LE(dump.size() - overflow, 1500u);
  EXPECT_GT(dump.size() - overflow, 1500u - 25);
}

// The low byte of a code picks the group and the high byte the index in it: 0x0A14 is index 0x0A
// of group 0x14. The name is padded to 40 characters before the code.
TEST(TelegramTrace, NameLinesComeFromTheGroupTables) {
  EXPECT_EQ(camsdk::CommandNameLine(camsdk::cmd::ARM_CAMERA), "ARM_CAMERA" + std::string(30, ' ') + "0x0A14\r\n");
  EXPECT_EQ(camsdk::CommandNameLine(0x0117), "Unknown or internal command!\r\n");  // group 0x17 has no table
  EXPECT_EQ(camsdk::CommandNameLine(0xFF14), "Unknown or internal command!\r\n");  // beyond the group's table
}

TEST(TelegramTrace, ATelegramOfACommandTheCameraDoesNotKnowIsTracedWithItsNameDumpsAndCameraError) {
  OpenLog log;
  FakeCamera cam;  // the simulated camera does not know GET_EVENT_MON_CONFIGURATION
  // Code and size word are little-endian: 14 11 is 0x1114 and 05 00 is the full length of five,
  // check byte included.
  const uint8_t telegram[5] = {0x14, 0x11, 0x05, 0x00, 0x00};
  uint8_t answer[9] = {};
  EXPECT_EQ(camsdk::CommandChannel(cam.Record(), telegram, 5, answer, sizeof answer), 0x80001020u);
  // The answer in Bufout carries the error itself: size word 9, then 20 10 00 80, which read
  // little-endian is the 0x80001020 that the call returned.
  const std::string entry = "Handle:  " + camsdk::PointerText(cam.Record().apiManager.hIfCamera) + "\r\n" +
                            "GET_EVENT_MON_CONFIGURATION" + std::string(13, ' ') + "0x1114\r\n" +
                            "Bufin:   14 11 05 00 00 " + std::string(24, ' ') + "   .....\r\n" +
                            "Bufout:  D4 11 09 00 20 10 00 80 ";
  const std::string text = log.Text();
  const size_t at = text.find(entry);
  ASSERT_NE(at, std::string::npos) << text;
  // Searching from the entry's start makes sure the result line belongs to this call and follows
  // its dumps.
  EXPECT_NE(text.find("---Error:   80001020 Camera error: 80001020\r\n", at), std::string::npos) << text;
  // Logged as information, with a time stamp and without an error line.
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

// The answer dump never trusts the answer's size word beyond the buffer.
TEST(TelegramTrace, AFailedCallWhoseSevenByteBufferSaysFiveHundredDumpsSevenBytes) {
  OpenLog log;
  FakeCamera cam;
  cam.ChooseResult(0, 0x80322005);  // the answer buffer stays as it is
  const uint8_t telegram[5] = {0x10, 0x06, 0x05, 0x00, 0x00};
  auto answer = std::make_unique<uint8_t[]>(7);  // exactly 7 bytes, so that a read past them is caught
  // The size word F4 01 is 0x01F4, thus 500, while the buffer holds 7 bytes.
  const uint8_t held[7] = {0x90, 0x06, 0xF4, 0x01, 0x31, 0x32, 0x33};
  std::memcpy(answer.get(), held, sizeof held);
  EXPECT_EQ(camsdk::CommandChannel(cam.Record(), telegram, 5, answer.get(), 7), 0x80322005u);
  const std::string text = log.Text();
  // Seven cells and 18 blanks fill the 39 characters of a first row. The result line follows
  // directly, so no eighth byte was dumped.
  EXPECT_NE(text.find("Bufout:  90 06 F4 01 31 32 33 " + std::string(18, ' ') + "   ....123\r\n---Error:   80322005"),
            std::string::npos)
      << text;
}

TEST(CommandChannel, RefusesARecordWithoutAnOpenInterfaceCamera) {
  OpenLog log;
  FakeCamera cam;
  // This one assignment is enough for the refusal; the telegram and the answer buffer are both
  // usable.
  cam.Record().apiManager.wCamState = camsdk::kCamStateOpened;
  const uint8_t telegram[5] = {0x10, 0x06, 0x05, 0x00, 0x00};
  uint8_t answer[11] = {};
  EXPECT_EQ(camsdk::CommandChannel(cam.Record(), telegram, 5, answer, sizeof answer), err::kHandleInvalid);
  EXPECT_TRUE(log.Has("ERROR A00A3002:\r\n---Control_Command Tried to call function, but handle is invalid.\r\n"));
  // The refusal must come before the fake interface is called.
  EXPECT_TRUE(cam.Calls().empty());
}

// ------------------------------------------------------------ OLK_ControlCommandCall

TEST(ControlCommandCall, ASizeInThatDiffersFromTheSizeWordIsRefusedAndNothingIsSent) {
  OpenLog log;
  FakeCamera cam;
  // The size word says 5 while the array and size_in are 6, so only the comparison of the two can
  // refuse it.
  const uint8_t telegram[6] = {0x10, 0x06, 0x05, 0x00, 0x00, 0x00};
  uint8_t answer[11];
  std::memset(answer, 0xEE, sizeof answer);
  EXPECT_EQ(camsdk::ControlCommandCall(cam.Handle(), telegram, 6, answer, sizeof answer), err::kWrongParameter);
  EXPECT_TRUE(cam.Calls().empty());
  // The OR is zero only if both the first and the last byte are zero, which shows that the 0xEE
  // fill was cleared over the whole length even though the call was refused.
  EXPECT_EQ(answer[0] | answer[10], 0);  // cleared before anything else
  EXPECT_TRUE(log.Has("---OLK_ControlCommandCall size_in is not equal to telegram length.\r\n"));
  EXPECT_FALSE(log.Has("ERROR"));  // logged as information
  // Too short to hold a size word: refused without reading past it.
  auto shortTelegram = std::make_unique<uint8_t[]>(3);
  // The size word ends with the fourth byte. The array has exactly three, so a memory checker
  // would catch a read of it.
  EXPECT_EQ(camsdk::ControlCommandCall(cam.Handle(), shortTelegram.get(), 3, answer, sizeof answer),
            err::kWrongParameter);
  EXPECT_TRUE(cam.Calls().empty());
}

TEST(ControlCommandCall, ASuccessReturnsTheAnswerAndLeavesTheCacheUntouched) {
  FakeCamera cam;
  std::vector<uint8_t> before(sizeof(camsdk::strCamera));
  // A byte copy of the whole record, compared again after the call, shows a change in any field
  // without naming the fields.
  std::memcpy(before.data(), &cam.Record(), before.size());
  const uint8_t telegram[5] = {0x10, 0x06, 0x05, 0x00, 0x77};  // the check byte is the interface's
  uint8_t answer[16];
  std::memset(answer, 0xEE, sizeof answer);
  ASSERT_EQ(camsdk::ControlCommandCall(cam.Handle(), telegram, 5, answer, sizeof answer), 0u);
  // The size word 0x000B counts 11 bytes: the four of the header, three little-endian words and a
  // last byte at index 10, which is not compared.
  const uint8_t expected[10] = {0x90, 0x06, 0x0B, 0x00, 0xF6, 0xFF, 31, 0, 42, 0};
  EXPECT_EQ(std::memcmp(answer, expected, sizeof expected), 0);
  EXPECT_EQ(answer[11], 0);  // the rest of the buffer was cleared
  EXPECT_EQ(std::memcmp(before.data(), &cam.Record(), before.size()), 0);
  // The caller's last byte keeps its odd value, so no check byte may be written into this array.
  EXPECT_EQ(telegram[4], 0x77);
}

TEST(ControlCommandCall, PointersComeFirstThenTheAnswerIsClearedThenTheHandle) {
  OpenLog log;
  uint8_t telegram[5] = {0x10, 0x06, 0x05, 0x00, 0x00};
  uint8_t answer[11];
  // Handle and telegram are both null here, and the memory error wins, which fixes the order of
  // the checks.
  EXPECT_EQ(camsdk::ControlCommandCall(nullptr, nullptr, 5, answer, sizeof answer), err::kMemoryInvalid);
  EXPECT_EQ(camsdk::ControlCommandCall(nullptr, telegram, 5, nullptr, 11), err::kMemoryInvalid);
  EXPECT_TRUE(log.Has("ERROR 800A3006:\r\n---OLK_ControlCommandCall Check pointer\r\n"));
  EXPECT_FALSE(log.Has("CheckHandle"));
  std::memset(answer, 0xEE, sizeof answer);
  // The telegram's address serves as a handle that is not null but belongs to no camera.
  EXPECT_EQ(camsdk::ControlCommandCall(telegram, telegram, 5, answer, sizeof answer), err::kHandleInvalid);
  // The answer is cleared although the handle is refused, so the clearing comes before the handle
  // check.
  EXPECT_EQ(answer[0] | answer[10], 0);
  EXPECT_TRUE(log.Has("---CheckHandle error! Handle 0x" + camsdk::PointerText(telegram) + " is invalid!\r\n"));
  EXPECT_TRUE(log.Has("ERROR A00A3002:\r\n---OLK_ControlCommandCall CheckHandle\r\n"));
}

}  // namespace
