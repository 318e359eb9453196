// The plug-in's number texts and its variable block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instplug_g2/formats.h"
#include "instplug_g2/variables.h"

namespace {

// One input of the integer rule and the signed value it must give; the name becomes the test's
// name.
struct IntCase {
  const char* name;
  const char* text;
  int32_t value;
};

class IntegerRule : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerRule, Reads) { EXPECT_EQ(instplug::ParseInteger(GetParam().text), GetParam().value); }

// "0178" starts as octal and stops at the 8, leaving 1 * 8 + 7 = 15. "0xFFFFFFFF" fills all 32
// bits, which read as signed is -1.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerRule,
                         ::testing::Values(IntCase{"Hex", "0x10", 16}, IntCase{"HexUpper", "0XfF", 255},
                                           IntCase{"Octal", "010", 8}, IntCase{"Negative", "-5", -5},
                                           IntCase{"StopsAtTheFirstMisfit", "12abc", 12},
                                           IntCase{"EightIsNoOctalDigit", "08", 8},
                                           IntCase{"OctalStopsAtEight", "0178", 15}, IntCase{"Empty", "", 0},
                                           IntCase{"NoDigits", "abc", 0}, IntCase{"LoneZero", "0", 0},
                                           IntCase{"WrapsLikeA32BitValue", "0xFFFFFFFF", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One text and what each of the two readers makes of it, so their differences stand side by side.
struct AddressCase {
  const char* name;
  const char* text;
  const char* dotted;         // ParseDotted
  const char* fixedWidth;     // ParseFixedWidthAddress
};

class AddressReaders : public ::testing::TestWithParam<AddressCase> {};

// The results are compared as dotted text, which makes a failure readable.
TEST_P(AddressReaders, Read) {
  EXPECT_EQ(instplug::DottedText(instplug::ParseDotted(GetParam().text)), GetParam().dotted);
  EXPECT_EQ(instplug::DottedText(instplug::ParseFixedWidthAddress(GetParam().text)), GetParam().fixedWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressReaders,
    ::testing::Values(AddressCase{"LeadingZerosAreOctalInDottedInput", "192.168.010.001", "192.168.8.1", "192.168.10.1"},
                      AddressCase{"ThreeDigitOctets", "192.168.001.010", "192.168.1.8", "192.168.1.10"},
                      // Short octets: the fixed windows straddle the dots.
                      AddressCase{"ShortOctets", "10.0.0.5", "10.0.0.5", "10.0.0.0"},
                      AddressCase{"FifthOctetIgnored", "1.2.3.4.5", "1.2.3.4", "1.3.5.0"},
                      AddressCase{"OctetAbove255Spills", "0.0.0.256", "0.0.1.0", "0.0.6.0"},
                      AddressCase{"Empty", "", "0.0.0.0", "0.0.0.0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Formats, StatusAndAddressTexts) {
  EXPECT_EQ(instplug::SignedText(0), "0");
  EXPECT_EQ(instplug::SignedText(0x4000), "16384");
  // 0x8032200C is 2150768652, and less 2^32 that is -2144198644.
  EXPECT_EQ(instplug::SignedText(0x8032200Cu), "-2144198644");
  EXPECT_EQ(instplug::SignedText(0x80002006u), "-2147475450");
  EXPECT_EQ(instplug::SignedText(0xC0A80114u), "-1062731500");  // 192.168.1.20
  EXPECT_EQ(instplug::DottedText(0xFFFFFF00u), "255.255.255.0");
}

TEST(Variables, IndicesAboveTheBuiltInsAndNullTextsAreIgnored) {
  constexpr int kSize = 8;
  // There is one slot more than the 25 variables, so a stray write to index 25 would hit real
  // memory and show as a lost '#'.
  std::vector<char16_t> block(26 * kSize, u'#');
  instplug::Variables vars(block.data(), kSize);
  vars.SetText(instplug::kVarR0 + 1, "abc");
  EXPECT_EQ(vars.GetText(11), "abc");
  // The terminator follows the three characters directly.
  EXPECT_EQ(block[11 * kSize + 3], u'\0');
  vars.SetText(instplug::kLastVariable, "last");
  EXPECT_EQ(vars.GetText(24), "last");

  vars.SetText(25, "beyond");
  vars.Set(3, nullptr);
  EXPECT_FALSE(vars.Get(25).has_value());
  EXPECT_FALSE(vars.Get(-1).has_value());
  // Slots 25 and 3 still hold their filling, so neither ignored write stored even a terminator.
  EXPECT_EQ(block[25 * kSize], u'#');
  EXPECT_EQ(block[3 * kSize], u'#');

  vars.SetText(2, "toolongtext");  // cut to the string size, terminator included
  // Eight characters per variable leave seven for text, and the next variable's first character
  // stays as it was.
  EXPECT_EQ(vars.GetText(2), "toolong");
  EXPECT_EQ(block[3 * kSize], u'#');
  // A missing block is caught by the same check as a bad index.
  EXPECT_FALSE(instplug::Variables(nullptr, kSize).Get(0).has_value());
}

}  // namespace
