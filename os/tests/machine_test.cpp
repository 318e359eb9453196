// The machine's names, the link-speed test setting of the adapter and
// interface tables, and appends at the end of a file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "helper.h"
#include "os/file.h"
#include "os/firewall.h"
#include "os/host.h"
#include "os/link_speed.h"
#include "os/net.h"
#include "os/security.h"
#include "os/system.h"

namespace {

// The name the machine reports goes straight into the resolver, so it must not be empty: the last
// check has the resolver refuse an empty name.
TEST(Host, OwnNameResolvesToAnAddress) {
  std::string computer, host;
  ASSERT_TRUE(os::GetComputerName(&computer));
  EXPECT_FALSE(computer.empty());
  ASSERT_TRUE(os::GetHostName(&host));
  ASSERT_FALSE(host.empty());
  std::vector<uint32_t> addresses;
  ASSERT_TRUE(os::ResolveHostName(host.c_str(), &addresses));
  ASSERT_FALSE(addresses.empty());
  for (uint32_t a : addresses) EXPECT_NE(a, 0u);
  EXPECT_FALSE(os::ResolveHostName("", &addresses));
}

// The result points into `rows` and is good only until that vector is filled again, so the test
// below looks the row up afresh after each GetInterfaceTable. Null means no row has the name.
const os::InterfaceRow* RowNamed(const std::vector<os::InterfaceRow>& rows, const std::string& name) {
  for (const auto& r : rows)
    if (r.name == name) return &r;
  return nullptr;
}

TEST(LinkSpeed, SettingShowsInTheTablesUntilRemoved) {
  std::vector<os::InterfaceRow> rows;
  ASSERT_TRUE(os::GetInterfaceTable(&rows));
  const os::InterfaceRow* first = nullptr;
  for (const auto& r : rows)
    if (!r.name.empty()) first = first ? first : &r;
  ASSERT_NE(first, nullptr) << "no interface with a name";
  // Name and speed are copied out because `first` points into `rows`, which the next
  // GetInterfaceTable call fills again.
  const std::string name = first->name;
  const uint64_t original = first->speedBitsPerSecond;
  // The test speed must differ from the present one, or a setting without effect would pass. An
  // interface at 100000000 is set to 1000000000, and one at any other speed to 100000000.
  const uint64_t wanted = original == 100000000u ? 1000000000u : 100000000u;

  ASSERT_TRUE(os::SetLinkSpeedOverride(name.c_str(), wanted));
  ASSERT_TRUE(os::GetInterfaceTable(&rows));
  ASSERT_NE(RowNamed(rows, name), nullptr);
  EXPECT_EQ(RowNamed(rows, name)->speedBitsPerSecond, wanted);
  std::vector<os::Adapter> adapters;
  ASSERT_TRUE(os::GetAdapters(&adapters));
  // An interface without an adapter of the same name is accepted; only a match has to show the new
  // speed.
  for (const auto& a : adapters) {
    if (a.name == name) {
      EXPECT_EQ(a.speedBitsPerSecond, wanted);
    }
  }

  // A speed of 0 removes the setting, after which the table must show the speed read at the start.
  ASSERT_TRUE(os::SetLinkSpeedOverride(name.c_str(), 0));
  ASSERT_TRUE(os::GetInterfaceTable(&rows));
  ASSERT_NE(RowNamed(rows, name), nullptr);
  EXPECT_EQ(RowNamed(rows, name)->speedBitsPerSecond, original);
  EXPECT_FALSE(os::SetLinkSpeedOverride("", wanted));
  EXPECT_FALSE(os::SetLinkSpeedOverride("two words", wanted));
}

// Setting both halves of the offset to kWriteToEndOfFile makes the write go to the end of the file
// as it is at that moment, not to a position kept by the caller. A short write counts as failure
// too.
bool AppendAtEnd(os::Handle file, const std::string& text) {
  os::Overlapped ov{};
  ov.offset = ov.offsetHigh = os::kWriteToEndOfFile;
  uint32_t written = 0;
  return os::WriteFile(file, text.data(), static_cast<uint32_t>(text.size()), &written, &ov) &&
         written == text.size();
}

std::string TempFile(const char* name) {
  std::string folder;
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns a string.
  EXPECT_TRUE(os::GetKnownFolder(os::KnownFolder::Temp, &folder));
  return folder + "\\" + name;
}

// Gives an empty string when the file can't be opened. It shares the file for reading only, so a
// handle open for writing has to be closed first.
std::string ReadAll(const std::string& path) {
  os::Handle file = os::CreateFile(path.c_str(), os::kGenericRead, os::kFileShareRead, os::kOpenExisting,
                                   os::kFileAttributeNormal);
  std::string text;
  char buffer[4096];
  uint32_t got = 0;
  while (file && os::ReadFile(file, buffer, sizeof buffer, &got) && got) text.append(buffer, got);
  if (file) os::CloseHandle(file);
  return text;
}

TEST(Files, AppendsOfManyThreadsLandWholeAtTheEnd) {
  const std::string path = TempFile("appends.txt");
  os::Handle file = os::CreateFile(path.c_str(), os::kGenericRead | os::kGenericWrite,
                                   os::kFileShareRead | os::kFileShareWrite, os::kCreateAlways,
                                   os::kFileAttributeNormal);
  ASSERT_NE(file, 0u);
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([file, t] {
      // Each line is 32 bytes, 30 equal letters and the line end, with the letter telling the
      // thread: 'a' for thread 0, 'd' for thread 3.
      const std::string line = std::string(30, static_cast<char>('a' + t)) + "\r\n";
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE(AppendAtEnd(file, line));
    });
  for (auto& th : threads) th.join();
  os::CloseHandle(file);
  const std::string text = ReadAll(path);
  // 4 threads times 200 lines times 32 bytes make 25600. An append that landed on top of another
  // would leave the file shorter.
  ASSERT_EQ(text.size(), static_cast<size_t>(kThreads * kLines * 32));
  // The first letter of each 32-byte piece says what the other 29 must be, so a line torn by
  // another thread shows up. The order in which the threads' lines follow each other is left open.
  for (size_t i = 0; i < text.size(); i += 32) {
    EXPECT_EQ(text.substr(i, 30), std::string(30, text[i])) << "at " << i;
    EXPECT_EQ(text.substr(i + 30, 2), "\r\n") << "at " << i;
  }

  os::Handle reader = os::CreateFile(path.c_str(), os::kGenericRead, os::kFileShareRead,
                                     os::kOpenExisting, os::kFileAttributeNormal);
  ASSERT_NE(reader, 0u);
  // The handle was opened without write access, so the append has to fail.
  EXPECT_FALSE(AppendAtEnd(reader, "x"));
  os::CloseHandle(reader);
}

// The interface list names network cards of the adapter table by their GUIDs.
TEST(Adapters, InterfaceListNamesAdaptersByTheirGuids) {
  std::vector<os::InterfaceListEntry> list;
  std::vector<os::Adapter> adapters;
  ASSERT_TRUE(os::GetInterfaceList(&list));
  ASSERT_TRUE(os::GetAdapters(&adapters));
  for (const os::Adapter& a : adapters) {
    // 38 characters are the 36 of a GUID with its hyphens and the two braces. The list entries
    // below are cut to the same length.
    ASSERT_EQ(a.guid.size(), 38u) << a.name;
    EXPECT_EQ(a.guid.front(), '{');
    EXPECT_EQ(a.guid.back(), '}');
  }
  for (const os::InterfaceListEntry& e : list) {
    // Stops the test before `size() - 38` below could wrap around on a short name.
    ASSERT_GE(e.name.size(), 38u);
    // With a start position of 0, rfind can match at the very beginning only, which makes this a
    // prefix test.
    EXPECT_EQ(e.name.rfind("\\DEVICE\\TCPIP_", 0), 0u) << e.name;
    const std::string guid = e.name.substr(e.name.size() - 38);
    size_t matching = 0;
    // Adds 1 for an adapter that agrees in both GUID and index. The sum must be exactly 1, so a
    // missing and a doubled adapter both fail; adapters absent from the list are not looked for.
    for (const os::Adapter& a : adapters) matching += a.guid == guid && a.index == e.index;
    EXPECT_EQ(matching, 1u) << e.name;
  }
  EXPECT_FALSE(os::GetInterfaceList(nullptr));
}

// Windows starts the program with the elevation prompt; POSIX has none.
TEST(Security, ElevatedStartRunsTheProgramOrIsNotNeeded) {
  std::string helper = ostest::HelperPath();
  if (os::FileExists((helper + ".exe").c_str())) helper += ".exe";
  // Starts as a nonzero value so that the check for 0 proves the call cleared it.
  os::Handle process = 0x1234;
  const uint32_t r = os::StartElevated(helper.c_str(), &process);
  if (r == os::kErrorNotSupported) {
    EXPECT_EQ(process, 0u);
    return;
  }
  ASSERT_EQ(r, 0u);
  ASSERT_NE(process, 0u);
  ASSERT_EQ(os::WaitForSingleObject(process, 30000), os::kWaitObject0);
  uint32_t code = 0;
  EXPECT_TRUE(os::GetExitCodeProcess(process, &code));
  // The helper returns 2 when it gets no command, which shows that it really ran and received no
  // arguments.
  EXPECT_EQ(code, 2u) << "started without parameters";
  os::CloseHandle(process);
  // `process` still holds the value of the closed handle here, so the 0 expected afterwards must
  // come from the failed call.
  EXPECT_NE(os::StartElevated("", &process), 0u);
  EXPECT_EQ(process, 0u);
}

TEST(Firewall, CurrentProfileAnswersForAnApplication) {
  const int32_t com = os::ComInitialize();
  // kRpcEChangedMode means COM already runs on this thread in another mode. The test can go on,
  // but that call must not be balanced by ComUninitialize at the end.
  ASSERT_TRUE(com >= 0 || com == os::kRpcEChangedMode) << std::hex << com;
  os::FirewallProfile profile;
  os::FirewallCall failed{};
  ASSERT_EQ(os::FirewallOpenProfile(&profile, &failed), os::kSOk);
  bool found = false, enabled = false;
  ASSERT_EQ(os::FirewallQueryApplication(&profile, u"C:\\olk\\linkbench.exe", &found, &enabled, &failed), os::kSOk);
  // Fails for one combination only: an application reported as enabled though it was not found.
  EXPECT_TRUE(found || !enabled);
  EXPECT_EQ(os::FirewallPrepareApplication(&profile, u"C:\\olk\\linkbench.exe", u"Linkbench Tool Gen2", &failed),
            os::kSOk);
  // The profile's COM pointers have to be released while COM is still initialized, so this comes
  // before ComUninitialize.
  os::FirewallCloseProfile(&profile);
  EXPECT_EQ(profile.profile, nullptr);
  EXPECT_EQ(profile.application, nullptr);
  if (com >= 0) os::ComUninitialize();
}

}  // namespace
