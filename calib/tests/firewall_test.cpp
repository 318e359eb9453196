// The firewall registration and its hand-over to an elevated instance,
// against stand-ins of the firewall and the elevation: the flows of an
// ordinary user's and an administrator's start, the registry value between
// them, and the files that every user may change.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/firewall.h"
#include "core/shared_files.h"
#include "os/file.h"
#include "os/registry.h"
#include "os/security.h"
#include "os/system.h"
#include "os/ui.h"

namespace {

using namespace linkbench;

const std::u16string kPath = u"C:\\olk\\linkbench.exe";
const std::u16string kName = u"Linkbench Tool Gen2";
// The same path as kPath in narrow characters: the rule list is keyed by UTF-16, the diagnostic
// lines are narrow text. Change both together, or the expected lines no longer match.
constexpr char kPathText[] = "C:\\olk\\linkbench.exe";
constexpr char kCaption[] = "Linkbench Tool Gen2: Please Note!";

struct Rule {
  bool enabled;
  std::u16string name;
};
// The authorized applications and the additions made to them.
struct Rules {
  // Keyed by path, so adding a listed path again replaces its rule. The list alone could not show
  // a repeated addition, hence the separate counter.
  std::map<std::u16string, Rule> list;
  int adds = 0;
};

// The authorized applications, shared by the instances of one test.
class FakeFirewall : public FirewallPort {
 public:
  // The rules are held by reference and must outlive the fake. Several fakes on one Rules object
  // see each other's additions, which is how a parent sees what its child added.
  explicit FakeFirewall(Rules& rules, std::optional<os::FirewallCall> failing = std::nullopt)
      : rules_(rules), failing_(failing) {}
  int32_t ComInitialize() override { return os::kSOk; }
  void ComUninitialize() override {}
  // On a failure the profile stays closed, and a query made all the same would trip the
  // expectation in QueryApplication.
  int32_t OpenProfile(os::FirewallCall* failed) override {
    if (Fails(os::FirewallCall::CreateManager, failed)) return kClassNotRegistered;
    open_ = true;
    return os::kSOk;
  }
  // A path that is not listed is a successful query with both answers false. The iterator is read
  // only after the check against end().
  int32_t QueryApplication(const std::u16string& path, bool* found, bool* enabled, os::FirewallCall*) override {
    EXPECT_TRUE(open_);
    auto it = rules_.list.find(path);
    *found = it != rules_.list.end();
    *enabled = *found && it->second.enabled;
    return os::kSOk;
  }
  // Only stages the rule, always as enabled. The shared list does not change until AddPrepared, so
  // a failing addition leaves no trace there.
  int32_t PrepareApplication(const std::u16string& path, const std::u16string& name, os::FirewallCall*) override {
    prepared_ = Rule{true, name};
    preparedPath_ = path;
    return os::kSOk;
  }
  int32_t AddPrepared(os::FirewallCall* failed) override {
    if (!prepared_ || Fails(os::FirewallCall::Add, failed)) return kAccessDenied;
    rules_.list[preparedPath_] = *prepared_;
    ++rules_.adds;
    return os::kSOk;
  }
  void CloseProfile() override { open_ = false; }

  static constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x80040154u);
  static constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005u);

 private:
  bool Fails(os::FirewallCall call, os::FirewallCall* failed) const {
    // An empty optional compares unequal to every call, so a fake built without a failing call
    // never fails. The failed call is written only on a match.
    if (failing_ != call) return false;
    *failed = call;
    return true;
  }
  Rules& rules_;
  std::optional<os::FirewallCall> failing_;
  std::optional<Rule> prepared_;
  std::u16string preparedPath_;
  bool open_ = false;
};

// One object serves as both ports, which is why the tests pass it twice when they build a
// WindowsFirewall. Printed text runs together in one string, while each box stays an entry of its
// own.
class Capture : public Diagnostics, public MessageBoxes {
 public:
  void Print(const std::string& text) override { out += text; }
  // The checks sit here so that they cover each box of each flow; the tests themselves then
  // compare only the texts.
  int Show(uintptr_t owner, const std::string& text, const std::string& caption, uint32_t type) override {
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(caption, kCaption);
    EXPECT_EQ(type, os::kMbOk | os::kMbIconWarning);
    boxes.push_back(text);
    return os::kIdOk;
  }
  std::string out;
  std::vector<std::string> boxes;
};

// What the second instance does once started.
enum class Child { Ends, StaysRunning, AddsRule };

// Elevation: the program's start is answered as the case says; a started
// child runs the start of an elevated instance on the same firewall.
class FakeElevation : public ElevationPort {
 public:
  FakeElevation(bool admin, uint32_t startAnswer, Child child, Rules& rules)
      : admin_(admin), startAnswer_(startAnswer), child_(child), rules_(rules) {}
  bool IsUserAdmin() override { return admin_; }
  // Deliberately different from kPath: StartElevated expects this path, so a start with the path
  // of the rule instead of the program's own would be noticed.
  bool OwnModulePath(std::string* path) override {
    *path = "/opt/olk/linkbench";
    return true;
  }
  // The child runs to its end inside this call. When the parent gets the answer, a rule added by
  // the child is already in the shared list and childResult is set.
  uint32_t StartElevated(const std::string& path, os::Handle* process) override {
    EXPECT_EQ(path, "/opt/olk/linkbench");
    ++starts;
    // A capture of its own keeps the text of a failed read out of the output that the tests
    // compare.
    Capture quiet;
    // If the read stores nothing, this pattern remains and fails the flow's comparison with 1.
    valueAtStart = 0xFFFFFFFFu;
    (void)GetFirewallFlag(quiet, &valueAtStart);
    *process = startAnswer_ == 0 ? kProcess : 0;
    // Only AddsRule runs a second instance. Ends and StaysRunning leave the rules alone and differ
    // just in what StillRunningAfter answers.
    if (startAnswer_ == 0 && child_ == Child::AddsRule) {
      FakeFirewall firewall(rules_);
      // The child is an administrator and its own elevation is set to Ends, so even a further
      // start could not nest another instance.
      FakeElevation elevated(true, 0, Child::Ends, rules_);
      WindowsFirewall instance({firewall, elevated, childCapture, childCapture});
      childResult = FirewallAddApplication(instance, kPath, kName);
    }
    return startAnswer_;
  }
  // Answers at once without waiting; the two seconds are only checked as an argument.
  bool StillRunningAfter(os::Handle process, uint32_t ms) override {
    EXPECT_EQ(process, kProcess);
    EXPECT_EQ(ms, 2000u);
    return child_ == Child::StaysRunning;
  }
  // Counted so that the flows can require one close for each successful start and none for a
  // declined one, where the handle handed out is 0.
  void CloseProcess(os::Handle process) override {
    EXPECT_EQ(process, kProcess);
    ++closed;
  }

  // Nonzero, so that it differs from the handle given for a failed start.
  static constexpr os::Handle kProcess = 0x4711;
  int starts = 0, closed = 0;
  uint32_t valueAtStart = 0;
  // Empty means that no second instance ran, which a plain number could not tell from a result of
  // 0.
  std::optional<int> childResult;
  Capture childCapture;

 private:
  bool admin_;
  uint32_t startAnswer_;
  Child child_;
  Rules& rules_;
};

// Looks for the key itself, not the value in it, so an empty key left behind also counts as
// existing. The key is closed only where the open succeeded.
bool FlagKeyExists() {
  os::RegKey key = 0;
  if (os::RegOpenKeyEx(os::kHkeyCurrentUser, kFirewallFlagKey, os::kKeyRead, &key) != 0) return false;
  os::RegCloseKey(key);
  return true;
}

// ------------------------------------------------------------ the flows

struct FlowCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  bool admin;
  std::optional<bool> rule;  // none: not listed; else its enabled state
  uint32_t startAnswer;
  Child child;
  std::optional<os::FirewallCall> failing;
  // The result of the first instance only. It is 0 even where no rule was added, as in
  // ElevationDeclined, so the rule's state and the number of additions are checked separately.
  int result;
  bool enabledAfter;
  int adds;
  int starts;
  std::optional<int> childResult;
  std::vector<std::string> lines;  // in this order in the diagnostic output
  std::vector<std::string> boxes;
};
// GoogleTest finds this overload by argument lookup and prints the name in place of the bytes of
// the struct.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

// The newline belongs to the text, because some tests compare the whole output with these strings
// joined together.
const std::string kEnabled = std::string("Authorized application ") + kPathText + " is enabled in the firewall.\n";
const std::string kDisabled = std::string("Authorized application ") + kPathText + " is disabled in the firewall.\n";
const std::string kNowEnabled =
    std::string("Authorized application ") + kPathText + " is now enabled in the firewall.\n";

class FirewallFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FirewallFlow, EndsWithoutTheHandOverKey) {
  const FlowCase& c = GetParam();
  Rules rules;
  if (c.rule) rules.list[kPath] = Rule{*c.rule, kName};
  FakeFirewall firewall(rules, c.failing);
  FakeElevation elevation(c.admin, c.startAnswer, c.child, rules);
  Capture capture;
  int result;
  {
    // The inner scope destroys the instance before the checks, so whatever its destructor does is
    // included in what they see.
    WindowsFirewall instFirewall({firewall, elevation, capture, capture});
    result = FirewallAddApplication(instFirewall, kPath, kName);
  }
  EXPECT_EQ(result, c.result);
  // The count is asked first because operator[] would insert a disabled rule for a path that is
  // not listed.
  EXPECT_EQ(rules.list.count(kPath) && rules.list[kPath].enabled, c.enabledAfter);
  EXPECT_EQ(rules.adds, c.adds);
  EXPECT_EQ(elevation.starts, c.starts);
  if (c.starts) {
    // Checked only after a start, since valueAtStart otherwise keeps its initial 0.
    EXPECT_EQ(elevation.valueAtStart, 1u) << "the value is set before the start";
  }
  EXPECT_EQ(elevation.closed, c.startAnswer == 0 ? c.starts : 0);
  EXPECT_EQ(elevation.childResult, c.childResult) << elevation.childCapture.out;
  // Holds for every case, the declined and the failed ones included: no flow may leave the key
  // behind for a later start.
  EXPECT_FALSE(FlagKeyExists());
  // The child's text follows the whole of the parent's, so the order checked below is that of this
  // joined text and not the order in time.
  const std::string all = capture.out + elevation.childCapture.out;
  size_t at = 0;
  // The search goes on behind each match, so a line listed twice must occur twice. Other text may
  // stand between the lines.
  for (const std::string& line : c.lines) {
    const size_t found = all.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << all;
    if (found != std::string::npos) at = found + line.size();
  }
  EXPECT_EQ(capture.boxes, c.boxes);
}

// The fields are positional. An empty pair of braces in third place means that the path is not
// listed, in sixth that no call fails, in eleventh that no child ran. Where the child adds the
// rule its own result is 1 while the parent still returns 0.
INSTANTIATE_TEST_SUITE_P(
    Linkbench, FirewallFlow,
    ::testing::Values(
        FlowCase{"RuleEnabledNothingAdded", false, true, 0, Child::Ends, {}, 0, true, 0, 0, {}, {kEnabled}, {}},
        FlowCase{"RuleDisabledAddedAgain", false, false, 0, Child::AddsRule, {}, 0, true, 1, 1, 1,
                 {kDisabled, kDisabled, kNowEnabled}, {}},
        FlowCase{"OrdinaryUserHandsOverToTheElevatedInstance", false, {}, 0, Child::Ends, {}, 0, false, 0, 1, {},
                 {kDisabled}, {}},
        FlowCase{"ElevationDeclined", false, {}, os::kErrorCancelled, Child::Ends, {}, 0, false, 0, 1, {},
                 {kDisabled, "User did not allow elevation"}, {}},
        FlowCase{"ElevatedInstanceFindingOneAddsTheRule", false, {}, 0, Child::AddsRule, {}, 0, true, 1, 1, 1,
                 {kDisabled, kDisabled, kNowEnabled}, {}},
        FlowCase{"ElevatedInstanceStillRunningAfterTwoSeconds", false, {}, 0, Child::StaysRunning, {}, 0, false, 0, 1,
                 {}, {kDisabled}, {"Set app to firewall failed"}},
        FlowCase{"AdministratorWithoutTheValueAddsNothing", true, {}, 0, Child::Ends, {}, 0, false, 0, 0, {},
                 {kDisabled, "SetValueToRegisty failed"}, {"Read Value from Registy failed!"}},
        FlowCase{"FirewallManagerMissing", false, {}, 0, Child::Ends, os::FirewallCall::CreateManager, 255, false, 0,
                 0, {}, {"CoCreateInstance failed: 0x80040154\n", "WindowsFirewallInitialize failed: 0x80040154\n"},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An elevated instance whose addition fails reports the query after it.
TEST(FirewallFlow, FailedAdditionIsReportedAfterAQuery) {
  Rules rules;
  FakeFirewall firewall(rules, os::FirewallCall::Add);
  FakeElevation elevation(true, 0, Child::Ends, rules);
  Capture capture;
  Capture quiet;
  // Plays the part of the ordinary user's instance. Without the value an administrator's start
  // adds nothing, as AdministratorWithoutTheValueAddsNothing shows, and the failing Add would not
  // be reached.
  ASSERT_EQ(SetFirewallFlag(quiet, 1), 0);
  WindowsFirewall instFirewall({firewall, elevation, capture, capture});
  // A child that adds the rule also returns 1, so this result alone does not tell success from
  // failure; the output and the list do.
  EXPECT_EQ(FirewallAddApplication(instFirewall, kPath, kName), 1);
  EXPECT_EQ(capture.out, kDisabled + kDisabled + "Add failed: 0x80070005\n");
  EXPECT_TRUE(rules.list.empty());
  // A result of 0 shows that the run left the key in place. Removing it also matters to the other
  // tests, which expect no key.
  EXPECT_EQ(DeleteFirewallFlag(quiet), 0);
}

// The platform's own firewall and elevation: Linux has no per-application
// firewall, so the tool counts as enabled and nothing is started or stored.
TEST(FirewallFlow, PlatformWithoutAFirewallReportsEnabled) {
  OsFirewall firewall;
  OsElevation elevation;
  Capture capture;
  WindowsFirewall instFirewall({firewall, elevation, capture, capture});
  EXPECT_EQ(FirewallAddApplication(instFirewall, kPath, kName), 0);
  EXPECT_EQ(capture.out, kEnabled);
  EXPECT_TRUE(capture.boxes.empty());
  EXPECT_FALSE(FlagKeyExists());
}

// ------------------------------------------------------------ the hand-over value

TEST(FirewallFlag, SetReadDeleteAndTheirFailures) {
  Capture out;
  uint32_t value = 7;
  // Needs a registry without the key, so a test that sets the value has to delete it again.
  EXPECT_EQ(GetFirewallFlag(out, &value), -1);
  EXPECT_EQ(out.out, "SetValueToRegisty failed");
  ASSERT_EQ(SetFirewallFlag(out, 1), 0);
  ASSERT_EQ(GetFirewallFlag(out, &value), 0);
  EXPECT_EQ(value, 1u);
  uint32_t type = 0, size = 0;
  os::RegKey key = 0;
  ASSERT_EQ(os::RegOpenKeyEx(os::kHkeyCurrentUser, kFirewallFlagKey, os::kKeyRead, &key), 0u);
  // With a null data pointer the query returns only the type and the size, which is all that is
  // checked here.
  EXPECT_EQ(os::RegQueryValueEx(key, kFirewallFlagValue, &type, nullptr, &size), 0u);
  os::RegCloseKey(key);
  EXPECT_EQ(type, os::kRegDword);
  EXPECT_EQ(size, 4u);
  // A value of another type is not taken for the flag.
  ASSERT_EQ(os::RegSetString(os::kHkeyCurrentUser, kFirewallFlagKey, kFirewallFlagValue, 0, "1"), 0u);
  // Printed text is appended, so it is cleared before each exact comparison with a new message.
  out.out.clear();
  EXPECT_EQ(GetFirewallFlag(out, &value), -1);
  EXPECT_EQ(out.out, "SetValueToRegisty failed");
  // Deletion takes the whole key and does not mind the type of the value in it. A second deletion
  // then fails, since there is nothing left to remove.
  EXPECT_EQ(DeleteFirewallFlag(out), 0);
  EXPECT_FALSE(FlagKeyExists());
  out.out.clear();
  EXPECT_EQ(DeleteFirewallFlag(out), -1);
  EXPECT_EQ(out.out, "RegDeleteKey failed");
}

// ------------------------------------------------------------ shared files

std::string Temp(const char* name) {
  std::string folder;
  EXPECT_TRUE(os::GetKnownFolder(os::KnownFolder::Temp, &folder));
  // Paths are built with backslashes, as the os functions take them. They go through
  // os::NativePath before std::filesystem may use them.
  return folder + "\\" + name;
}

TEST(SharedFiles, FolderOnceFileAnewEachTime) {
  const std::string folder = Temp("shared");
  // A trailing backslash is accepted and names the same folder as the path without it.
  EXPECT_TRUE(CreateSharedFolder(folder + "\\"));
  EXPECT_TRUE(os::DirectoryExists(folder.c_str()));
  EXPECT_FALSE(CreateSharedFolder(folder)) << "an existing folder";
  // Only the last part of a path is created; a missing parent makes the call fail.
  EXPECT_FALSE(CreateSharedFolder(Temp("missing\\below")));
  const std::string file = folder + "\\file.ini";
  ASSERT_TRUE(CreateSharedFile(file));
  // Puts three bytes into the file so that the second CreateSharedFile has something to empty; a
  // file that was still empty would prove nothing.
  os::Handle f = os::CreateFile(file.c_str(), os::kGenericWrite, 0, os::kOpenExisting, os::kFileAttributeNormal);
  ASSERT_NE(f, 0u);
  uint32_t written = 0;
  EXPECT_TRUE(os::WriteFile(f, "abc", 3, &written));
  os::CloseHandle(f);
  ASSERT_TRUE(CreateSharedFile(file));
  EXPECT_EQ(std::filesystem::file_size(os::NativePath(file.c_str())), 0u) << "an existing file is emptied";
  EXPECT_FALSE(CreateSharedFile(Temp("missing\\file.ini")));
}

// Mode bits and links: what the POSIX platform shows.
TEST(SharedFiles, EveryUserMayChangeThemAndLinksAreRefused) {
  namespace fs = std::filesystem;
  const std::string folder = Temp("shared");
  // Succeeds only if the folder does not exist yet. The test above uses the same name, so each
  // test needs a temporary folder without the other's leftovers.
  ASSERT_TRUE(CreateSharedFolder(folder));
  const std::string file = folder + "\\file.ini";
  ASSERT_TRUE(CreateSharedFile(file));
  // The mask keeps the nine read, write and execute bits, so special bits such as the sticky bit
  // do not affect the comparison.
  EXPECT_EQ(fs::status(os::NativePath(folder.c_str())).permissions() & fs::perms::all, fs::perms::all);
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                       fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  // Requires reading and writing for owner, group and others, and leaves the execute bits open.
  EXPECT_EQ(fs::status(os::NativePath(file.c_str())).permissions() & rw, rw);
  const std::string outside = Temp("outside.ini");
  const std::string link = folder + "\\link.ini";
  // The link's target does not exist. Opening the link for creation would bring the target into
  // being, which the last check would then find.
  fs::create_symlink(os::NativePath(outside.c_str()), os::NativePath(link.c_str()));
  EXPECT_FALSE(CreateSharedFile(link));
  EXPECT_FALSE(fs::exists(os::NativePath(outside.c_str()))) << "nothing is created through the link";
}

}  // namespace
