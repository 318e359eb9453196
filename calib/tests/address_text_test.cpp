// Address text of the settings model: what parses, what is refused, and the
// FORCEIP gateway of a new address.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/camera_set.h"

namespace {

using namespace linkbench;

struct IpCase {
  const char* name;
  const char* text;
  int32_t expected;
};
// googletest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const IpCase& c, std::ostream* os) { *os << c.name; }

class IpText : public testing::TestWithParam<IpCase> {};

TEST_P(IpText, ParsesFourDecimalOctetsOrGivesMinusOne) {
  EXPECT_EQ(ParseIpAddress(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, IpText,
                         testing::Values(IpCase{"Valid", "192.168.1.10", static_cast<int32_t>(0xC0A8010A)},
                                         IpCase{"ThreeParts", "192.168.1", -1},
                                         IpCase{"OctetAbove255", "192.168.1.256", -1},
                                         IpCase{"EmptyPart", "192.168..10", -1},
                                         IpCase{"Sign", "192.168.1.+1", -1},
                                         IpCase{"AllZero", "0.0.0.0", -1},
                                         IpCase{"AllOnes", "255.255.255.255", -1},
                                         IpCase{"FiveParts", "1.2.3.4.5", -1},
                                         IpCase{"Blank", "192.168.1. 1", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IpTextHelpers, SwapAndGateway) {
  // The bytes C0 A8 01 0A come back as 0A 01 A8 C0.
  EXPECT_EQ(SwapIpByteOrder(0xC0A8010A), 0x0A01A8C0u);
  EXPECT_EQ(ForceIpGateway(0xC0A8010A), 0xC0A80100u);  // 192.168.1.10 -> 192.168.1.0
  EXPECT_EQ(ForceIpGateway(0xC0A8010B), 0xC0A80101u);  // 192.168.1.11 -> 192.168.1.1
  int v = 0;
  // A leading zero does not mean octal: "042" is 42, not 34.
  EXPECT_TRUE(ParseDecimalPart("042", &v));
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(ParseDecimalPart("4a", &v));
  // The empty part between the two dots is kept, so "a..b" gives three parts, not two.
  EXPECT_EQ(SplitText("a..b", '.'), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
