// Adapter addressing: the command lines, the running counter, refusals, and
// the check that the adapter shows its new address.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/adapter_table.h"
#include "common/nic_address.h"
#include "os/link_speed.h"
#include "os/process_recorder.h"
#include "os/system.h"
#include "os/testing.h"
#include "support.h"

namespace {

using setup::NicCommand;
using setuptest::Ip;
using Lines = std::vector<std::string>;

// Checks adapter addressing in two layers: the text built from a NicCommand alone, and
// SetNicAddress run on an adapter of a simulated net. In the second layer the fixture adds and
// names the adapter, BuildTable takes it into the table, and Set makes the call while a
// ProcessRecorder collects the command lines. The counter carries over from one Set to the next
// within a test, so a later expected address depends on the calls before it. Name and DHCP state
// are set before BuildTable, and the recorder is created before the first Set.
struct LineCase {
  const char* name;
  NicCommand command;
  const char* line;
};

// Varies only what selects the form of the line; folder, addresses and connection name stay fixed
// so that the expected texts can be written out. Both the folder and the name contain a space,
// which makes the quoting visible.
NicCommand Command(bool wow64, uint32_t major, uint32_t firstDhcp, uint32_t request) {
  NicCommand c;
  c.wow64 = wow64;
  c.osMajor = major;
  c.toolFolder = "C:\\Program Files\\olk";
  c.firstDhcp = firstDhcp;
  c.dhcpRequest = request;
  c.address = Ip("192.168.1.10");
  c.mask = Ip("255.255.255.0");
  c.connectionName = "Ethernet 2";
  return c;
}

class NicCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(NicCommandLine, IsBuiltExactly) {
  std::string line;
  ASSERT_TRUE(setup::BuildNicCommandLine(GetParam().command, &line));
  EXPECT_EQ(line, GetParam().line);
}

// In the ipcfg64 line the first two numbers are firstDhcp and dhcpRequest, then come the address
// and mask octet by octet. The DHCP form of netsh needs both flags set: firstDhcp 0 with request 1
// still gives the static line.
INSTANTIATE_TEST_SUITE_P(
    Forms, NicCommandLine,
    ::testing::Values(
        LineCase{"Wow64", Command(true, 10, 1, 0),
                 "\"C:\\Program Files\\olk\\ipcfg64.exe\" 1 0 192 168 1 10 255 255 255 0 \"Ethernet 2\""},
        LineCase{"Windows7Static", Command(false, 6, 0, 0),
                 "netsh interface ipv4 set address name=\"Ethernet 2\" source=static addr=192.168.1.10 "
                 "mask=255.255.255.0"},
        LineCase{"Windows10Dhcp", Command(false, 10, 1, 1),
                 "netsh interface ipv4 set address name=\"Ethernet 2\" source=dhcp"},
        LineCase{"DhcpAskedWithoutDhcpAtFirstBuildIsStatic", Command(false, 10, 0, 1),
                 "netsh interface ipv4 set address name=\"Ethernet 2\" source=static addr=192.168.1.10 "
                 "mask=255.255.255.0"},
        LineCase{"WindowsXpStatic", Command(false, 5, 0, 0),
                 "netsh int ip set address name=\"Ethernet 2\" source=static addr=192.168.1.10 mask=255.255.255.0"},
        LineCase{"WindowsXpDhcp", Command(false, 5, 1, 1), "netsh int ip set address name=\"Ethernet 2\" source=dhcp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NicCommandRefusal, UnsafeTextBuildsNoLine) {
  struct {
    const char* what;
    NicCommand command;
  } cases[] = {
      {"quote in the name", Command(false, 10, 0, 0)},
      {"line break in the name", Command(false, 6, 0, 0)},
      {"quote in the tool folder", Command(true, 10, 0, 0)},
      {"line too long", Command(false, 10, 0, 0)},
  };
  // The inner quote would end the quoted name early and leave the rest outside it.
  cases[0].command.connectionName = "Eth\" & calc & \"";
  cases[1].command.connectionName = "Eth\nx";
  cases[2].command.toolFolder = "C:\\a\" b";
  // With 240 characters of name the static netsh line would come to 331 characters.
  cases[3].command.connectionName = std::string(240, 'n');
  for (const auto& c : cases) {
    // The preset text shows that a refusal leaves the caller's string as it was.
    std::string line = "untouched";
    EXPECT_FALSE(setup::BuildNicCommandLine(c.command, &line)) << c.what;
    EXPECT_EQ(line, "untouched") << c.what;
  }
}

// Stands in for the camera search and the version query, so a case picks both answers by setting
// fields. cameraIp is written even when cameraFound is false.
struct FakeRoutines : setup::NicAddressing {
  bool cameraFound = true;
  uint32_t cameraIp = 0;
  os::OsVersion version{6, 1, 7601, 2};
  bool FirstCameraIp(const setup::AdapterTable&, uint32_t* ip) override {
    *ip = cameraIp;
    return cameraFound;
  }
  bool GetOsVersion(os::OsVersion* v) override {
    *v = version;
    return true;
  }
};

// One adapter 192.168.1.1/24 named "Ethernet 2".
class NicAddressTest : public setuptest::AdapterNet {
 protected:
  void SetUp() override {
    // The base creates net_, which Add and SystemAdapter use.
    AdapterNet::SetUp();
    ASSERT_GE(Add("192.168.1.1", 24), 0);
    adapter_ = setuptest::SystemAdapter(*net_, 0);
    ASSERT_TRUE(setuptest::SetConnectionName(adapter_.guid, "Ethernet 2"));
    // The i386 build runs under WOW64 on a 64-bit system: netsh unless a case asks.
    ASSERT_TRUE(os::SetWow64Override(os::Wow64Override::Native));
    // Static is the starting point; cases that want DHCP at the first build override this before
    // they call BuildTable.
    ASSERT_TRUE(os::SetDhcpOverride(adapter_.name.c_str(), os::DhcpOverride::Disabled));
  }
  // Ends the override so that a case which chose Wow64 does not affect the next one.
  void TearDown() override { (void)os::SetWow64Override(os::Wow64Override::Actual); }
  // The table as the plug-in builds it at load.
  void BuildTable() {
    ASSERT_EQ(setup::BuildNicTable(&table_, setup::BuildMode::First), 1);
    // Found by GUID rather than taken as record 0; -1 remains if no record matches, and the
    // assertion below reports it.
    index_ = -1;  // a Wine lane may still list links of earlier cases
    for (int i = 0; i < table_.count; ++i)
      if (adapter_.guid == table_.records[i].guidText) index_ = i;
    ASSERT_GE(index_, 0);
  }
  // Passes counter_ by address, so the call moves it on.
  bool Set(const char* camera, uint32_t dhcpRequest = 0) {
    return setup::SetNicAddress(table_, routines_, "C:\\olk tools", &counter_, Ip(camera), Ip("255.255.255.0"),
                                index_, dhcpRequest);
  }
  // The expected static line; context is "interface ipv4", or "int ip" for major version 5. The
  // mask is the one Set passes.
  static std::string Static(const char* context, const char* address) {
    return std::string("netsh ") + context + " set address name=\"Ethernet 2\" source=static addr=" + address +
           " mask=255.255.255.0";
  }
  os::Adapter adapter_;
  setup::AdapterTable table_;
  FakeRoutines routines_;
  uint8_t counter_ = 10;
  int index_ = -1;
};

TEST_F(NicAddressTest, CounterStepsAndPassesOverTheCamerasAddress) {
  // DHCP at the first build: success is reported without a check.
  ASSERT_TRUE(os::SetDhcpOverride(adapter_.name.c_str(), os::DhcpOverride::Enabled));
  BuildTable();
  os::ProcessRecorder recorder;
  routines_.cameraIp = Ip("192.168.1.7");
  EXPECT_TRUE(Set("192.168.1.7"));
  EXPECT_TRUE(Set("192.168.1.7"));
  // Back to 10, now with the camera itself on .10: the line must carry .11. The DHCP line after it
  // has no address, and 12 is the counter after both calls.
  counter_ = 10;
  routines_.cameraIp = Ip("192.168.1.10");
  EXPECT_TRUE(Set("192.168.1.10"));
  EXPECT_TRUE(Set("192.168.1.10", 1));
  EXPECT_EQ(counter_, 12u);
  EXPECT_EQ(recorder.Lines(), (Lines{Static("interface ipv4", "192.168.1.10"), Static("interface ipv4", "192.168.1.11"),
                                     Static("interface ipv4", "192.168.1.11"),
                                     "netsh interface ipv4 set address name=\"Ethernet 2\" source=dhcp"}));
}

TEST_F(NicAddressTest, VersionAndWow64ChooseTheProgram) {
  ASSERT_TRUE(os::SetDhcpOverride(adapter_.name.c_str(), os::DhcpOverride::Enabled));
  BuildTable();
  os::ProcessRecorder recorder;
  // No camera found is not an error: the calls still succeed.
  routines_.cameraFound = false;
  routines_.version = {5, 1, 2600, 2};
  EXPECT_TRUE(Set("192.168.1.7"));
  routines_.version = {10, 0, 19045, 2};
  // WOW64 decides before the version does: version 10 would give netsh, yet ipcfg64 is expected.
  // Its address ends in 11 because the first call used 10.
  ASSERT_TRUE(os::SetWow64Override(os::Wow64Override::Wow64));
  EXPECT_TRUE(Set("192.168.1.7", 1));
  EXPECT_EQ(recorder.Lines(),
            (Lines{Static("int ip", "192.168.1.10"),
                   "\"C:\\olk tools\\ipcfg64.exe\" 1 1 192 168 1 11 255 255 255 0 \"Ethernet 2\""}));
}

TEST_F(NicAddressTest, RefusedNameStartsNothingAndFailuresReportFalse) {
  ASSERT_TRUE(setuptest::SetConnectionName(adapter_.guid, "Eth\" & x & \""));
  // With DHCP at the first build no address check follows, so a false result below comes from the
  // refused line or the failed start.
  ASSERT_TRUE(os::SetDhcpOverride(adapter_.name.c_str(), os::DhcpOverride::Enabled));
  BuildTable();
  os::ProcessRecorder recorder;
  EXPECT_FALSE(Set("192.168.1.7"));
  EXPECT_TRUE(recorder.Lines().empty());

  ASSERT_TRUE(setuptest::SetConnectionName(adapter_.guid, "Ethernet 2"));
  // Built again so that the table holds the new name.
  BuildTable();
  recorder.FailStarts();
  EXPECT_FALSE(Set("192.168.1.7"));
  // The count is the first index past the last record.
  EXPECT_FALSE(setup::SetNicAddress(table_, routines_, "", &counter_, Ip("192.168.1.7"), Ip("255.255.255.0"),
                                   table_.count, 0))
      << "index beyond the table";
}

// The static form succeeds only when the adapter shows the address afterwards.
std::string IpTool() {
  // Takes the first path that opens for reading; the result is empty if none does.
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (FILE* f = std::fopen(p, "rb")) {
      std::fclose(f);
      return p;
    }
  return {};
}

bool RunIp(const std::vector<std::string>& args) { return os::RunTestProgram(IpTool(), args, 10000) == 0; }

class LinuxLinks : public NicAddressTest {};

TEST_F(LinuxLinks, StaticFormReportsWhetherTheAdapterShowsTheAddress) {
  // DHCP is still disabled from SetUp, so the address check applies.
  BuildTable();
  os::ProcessRecorder recorder;
  routines_.cameraIp = Ip("192.168.1.7");
  EXPECT_FALSE(Set("192.168.1.7")) << "netsh did nothing";
  const std::string dev = adapter_.name;
  // Does on the link what netsh would do. The address must be .11, since the failed first call
  // already used up .10.
  recorder.Script("netsh ", 0, [&](const std::string&) {
    EXPECT_TRUE(RunIp({"addr", "flush", "dev", dev}));
    EXPECT_TRUE(RunIp({"addr", "add", "192.168.1.11/24", "dev", dev}));
  });
  EXPECT_TRUE(Set("192.168.1.7"));
  EXPECT_EQ(recorder.Lines(), (Lines{Static("interface ipv4", "192.168.1.10"), Static("interface ipv4", "192.168.1.11")}));
}

TEST_F(LinuxLinks, AdapterWithoutLinkIsNotInTheTable) {
  // Only the fixture's adapter may remain in the table, although this link end has an address and
  // is up.
  ASSERT_TRUE(RunIp({"link", "add", "olkd0a", "type", "veth", "peer", "name", "olkd0b"}));
  ASSERT_TRUE(RunIp({"addr", "add", "10.9.0.1/24", "dev", "olkd0a"}));
  ASSERT_TRUE(RunIp({"link", "set", "olkd0a", "up"}));  // olkd0b stays down: no carrier
  setup::AdapterTable table;
  ASSERT_EQ(setup::BuildNicTable(&table, setup::BuildMode::First), 1);
  ASSERT_EQ(table.count, 1u);
  EXPECT_EQ(table.records[0].ip, Ip("192.168.1.1"));
  (void)RunIp({"link", "del", "olkd0a"});
}

}  // namespace
