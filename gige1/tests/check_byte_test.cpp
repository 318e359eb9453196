// The check byte of command telegrams and answers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "check_byte.h"

namespace {

// One call on a telegram: length goes in by pointer and comes back as lengthAfter, and bytesAfter
// also covers the bytes behind the telegram.
struct CheckCase {
  const char* name;
  bool add;  // AddCheckByte, else VerifyCheckByte
  std::vector<uint8_t> bytes;
  uint32_t length;
  uint32_t result;
  uint32_t lengthAfter;
  std::vector<uint8_t> bytesAfter;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckByte : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckByte, OfTelegram) {
  const CheckCase& c = GetParam();
  // A copy, because AddCheckByte writes into the buffer and the parameter is const.
  std::vector<uint8_t> bytes = c.bytes;
  uint32_t length = c.length;
  const uint32_t result = c.add ? gige1::AddCheckByte(bytes.data(), &length) : gige1::VerifyCheckByte(bytes.data(), &length);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(length, c.lengthAfter);
  EXPECT_EQ(bytes, c.bytesAfter);
}

// The one result expected for each refusal, of either function.
constexpr uint32_t kFail = 0x80322008;

// The check byte is the sum of the bytes before it, modulo 256: 0x10 + 0x01 + 0x05 + 0x00 = 0x16.
// Refused telegrams keep their bytes and length. In the last case 0x9A is the right sum of the
// four bytes before it, so the size word 9 against 5 received bytes is the sole reason to fail.
INSTANTIATE_TEST_SUITE_P(
    Telegram, CheckByte,
    ::testing::Values(
        CheckCase{"SumGoesIntoTheLastByte", true, {0x10, 0x01, 0x05, 0x00, 0x00}, 5, 0, 5, {0x10, 0x01, 0x05, 0x00, 0x16}},
        CheckCase{"LengthBecomesTheSizeWord", true, {0x10, 0x01, 0x05, 0x00, 0x00, 0xAA, 0xAA}, 7, 0, 5,
                  {0x10, 0x01, 0x05, 0x00, 0x16, 0xAA, 0xAA}},
        CheckCase{"SizeWordAboveTheLength", true, {0x10, 0x01, 0x06, 0x00, 0x00}, 5, kFail, 5, {0x10, 0x01, 0x06, 0x00, 0x00}},
        CheckCase{"SizeWordBelowATelegram", true, {0x10, 0x01, 0x02, 0x00}, 4, kFail, 4, {0x10, 0x01, 0x02, 0x00}},
        CheckCase{"NoRoomForTheSizeWord", true, {0x10, 0x01, 0x05}, 3, kFail, 3, {0x10, 0x01, 0x05}},
        CheckCase{"GoodAnswer", false, {0x90, 0x01, 0x05, 0x00, 0x96, 0x00}, 6, 0, 5, {0x90, 0x01, 0x05, 0x00, 0x96, 0x00}},
        CheckCase{"WrongCheckByte", false, {0x90, 0x01, 0x05, 0x00, 0x95}, 5, kFail, 5, {0x90, 0x01, 0x05, 0x00, 0x95}},
        CheckCase{"AnswerShorterThanItsSizeWord", false, {0x90, 0x01, 0x09, 0x00, 0x9A}, 5, kFail, 5,
                  {0x90, 0x01, 0x09, 0x00, 0x9A}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
