// The adapter table: what enters it, its records, the subnet clash check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/adapter_table.h"
#include "os/link_speed.h"
#include "support.h"

namespace {

using setup::AdapterTable;
using setup::BuildMode;
using setuptest::Ip;

// Tests look records up by GUID because other adapters of the machine may shift the positions. The
// pointer leads into the table.
const setup::AdapterRecord* RecordOfGuid(const AdapterTable& t, const std::string& guid) {
  for (int i = 0; i < t.count; ++i)
    if (guid == t.records[i].guidText) return &t.records[i];
  return nullptr;
}

// Writes the binary GUID back as text with upper-case digits, so a comparison also proves the byte
// order. The 38 characters and the terminator fit the 40 bytes.
std::string GuidText(const setup::Guid& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

class AdapterTableTest : public setuptest::AdapterNet {};

// One table goes through a first and then a normal build. The DHCP setting changes in between,
// which tells the current fields from the first-build ones.
TEST_F(AdapterTableTest, RecordsCarryNamesAddressesAndGuidsAndFirstBuildValuesStay) {
  const int wide = Add("10.0.0.200", 16);
  const int narrow = Add("192.168.1.1", 24);
  const os::Adapter a = setuptest::SystemAdapter(*net_, wide);
  const os::Adapter b = setuptest::SystemAdapter(*net_, narrow);
  ASSERT_TRUE(setuptest::SetConnectionName(a.guid, "Ethernet 2"));
  // Given in bits per second; the record must show it in Mbit/s, as 1000.
  ASSERT_TRUE(os::SetLinkSpeedOverride(b.name.c_str(), 1000000000ull));
  ASSERT_TRUE(os::SetDhcpOverride(b.name.c_str(), os::DhcpOverride::Enabled));
  ASSERT_TRUE(os::SetDhcpOverride(a.name.c_str(), os::DhcpOverride::Disabled));  // Wine reports DHCP on

  AdapterTable table;
  ASSERT_EQ(setup::BuildNicTable(&table, BuildMode::First), 1);
  // A Wine lane may still list links of earlier cases.
  ASSERT_GE(table.count, 2u);
  const setup::AdapterRecord* ra = RecordOfGuid(table, a.guid);
  const setup::AdapterRecord* rb = RecordOfGuid(table, b.guid);
  // Both lookups must succeed before the pointers are used below.
  ASSERT_TRUE(ra && rb);
  EXPECT_STREQ(ra->connectionName, "Ethernet 2");
  EXPECT_STREQ(rb->connectionName, "");  // no name in the registry
  EXPECT_EQ(ra->description, a.description);
  EXPECT_EQ(GuidText(ra->guid), a.guid) << "GUID parsed in its text order";
  EXPECT_EQ(std::memcmp(ra->mac, a.mac, 6), 0);
  EXPECT_EQ(ra->ip, Ip("10.0.0.200"));
  EXPECT_EQ(ra->mask, Ip("255.255.0.0"));
  EXPECT_EQ(ra->dhcp, 0u);
  EXPECT_EQ(rb->linkSpeed, 1000u);
  EXPECT_EQ(rb->dhcp, 1u);
  EXPECT_EQ(rb->firstDhcp, 1u);
  EXPECT_EQ(rb->firstIp, Ip("192.168.1.1"));

  // A normal build takes the current values and keeps the first ones.
  ASSERT_TRUE(os::SetDhcpOverride(b.name.c_str(), os::DhcpOverride::Disabled));
  // The same table is passed again because the first-build values live in its records; a new table
  // would have none.
  ASSERT_EQ(setup::BuildNicTable(&table, BuildMode::Normal), 1);
  // Looked up again, since the rebuild may have placed the adapter in another record.
  rb = RecordOfGuid(table, b.guid);
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->dhcp, 0u);
  EXPECT_EQ(rb->firstDhcp, 1u);
  EXPECT_EQ(rb->firstIp, Ip("192.168.1.1"));
}

TEST_F(AdapterTableTest, TableTakesNoMoreThanItsCapacity) {
  for (int i = 0; i < 3; ++i) Add(("10.1." + std::to_string(i) + ".1").c_str(), 24);
  // The guard follows the two records directly, so writing a third record would land in it.
  struct {
    setup::AdapterRecord records[2];
    setup::AdapterRecord guard;
  } bounded;
  // Both marks are in fields that a build overwrites: guidText is cleared at the start of a slot
  // and ip is set when it is filled.
  bounded.guard.ip = 0x5A5A5A5Au;
  bounded.guard.guidText[0] = 'x';
  uint8_t count = 0;
  // Three adapters were added for two places, and leaving one out still counts as success.
  ASSERT_EQ(setup::BuildNicTable(bounded.records, 2, &count, BuildMode::First), 1);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(bounded.guard.ip, 0x5A5A5A5Au);
  EXPECT_EQ(bounded.guard.guidText[0], 'x');
}

// A skip of -1 leaves no record out; result is the check's own return value, -1 for a clash.
struct ClashCase {
  const char* name;
  const char* address;
  int skip;
  int result;
};

class SubnetClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(SubnetClash, ComparesTheFirstThreeOctetsOnly) {
  setup::AdapterRecord records[2];
  records[0].ip = Ip("10.0.0.200");
  records[0].mask = Ip("255.255.0.0");
  records[1].ip = Ip("172.16.4.1");
  records[1].mask = Ip("255.255.255.0");
  EXPECT_EQ(setup::CheckSubnetClash(records, 2, Ip(GetParam().address), GetParam().skip), GetParam().result);
}

// The skipped case repeats the first address with record 0 left out, and the other record does not
// match it.
INSTANTIATE_TEST_SUITE_P(Cases, SubnetClash,
                         ::testing::Values(ClashCase{"SameThreeOctets", "10.0.0.5", -1, -1},
                                           ClashCase{"SameMaskedNetworkOtherThirdOctet", "10.0.1.5", -1, 0},
                                           ClashCase{"SecondRecord", "172.16.4.77", -1, -1},
                                           ClashCase{"SkippedRecord", "10.0.0.5", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
