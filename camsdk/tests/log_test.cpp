// The SDK log in direct mode: which file it writes (hint, append log, fresh
// log, dated copy), the lines of an entry, the settings keys, and the name the
// settings file gives it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "helper.h"
#include "log/log_name.h"
#include "log/sdk_log.h"
#include "os/system.h"

namespace {

using camsdk::LogSettings;
using camsdk::SdkLog;
using namespace camsdktest;

const std::string kTilde = std::string(96, '~') + "\r\n";
const std::string kTime = R"(\d\d:\d\d:\d\d\.\d{3} \d\d\.\d\d\.\d{4}\r\n)";

// The pattern must cover the whole text; a partial hit does not count.
bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// What the log wrote behind its start block.
std::string Entries(const std::string& log) {
  // Looks for the version line first and then for the blank line behind it; the 4 skips that blank
  // line's two CRLF pairs. A missing block gives a marker text instead of an empty string, so it
  // cannot pass for a log without entries.
  const size_t end = log.find(" (32bit) / ");
  if (end == std::string::npos) return "<no start block>";
  const size_t body = log.find("\r\n\r\n", end);
  return body == std::string::npos ? "<no start block>" : log.substr(body + 4);
}

TEST(LogFiles, WithoutALogOnlyTheHintAppearsOnce) {
  SdkLog log;
  log.Setup("vx3_cam");
  EXPECT_FALSE(log.IsOpen());
  log.Write(0, "dropped");
  log.Close();
  const std::string hint = Read(Olk() / "vx3_cam.txt");
  // rfind with position 0 can only match at the very start, so this tests a prefix.
  EXPECT_EQ(hint.rfind("Logging info: Rename this file to vx3_cam.log, in order to enable logging.\r\n", 0), 0u);
  EXPECT_NE(hint.find("\r\n              to vx3_cam_a.log. If both exist vx3_cam_a.log will be used.\r\n"
                      "              Create a file vx3_cam.ini with the following parameters:\r\n"),
            std::string::npos);
  EXPECT_TRUE(hint.ends_with("buffered in logging buffers and thus the file is not current."));

  // The hint is written only where no such file exists, so a second Setup has to leave changed
  // contents alone. It also shows that the same object can be set up again after Close.
  Write(Olk() / "vx3_cam.txt", "the user's own notes");
  log.Setup("vx3_cam");
  log.Close();
  EXPECT_EQ(Read(Olk() / "vx3_cam.txt"), "the user's own notes");
  EXPECT_EQ(Tree(Olk()), std::set<std::string>{"vx3_cam.txt"});
}

// Both log files exist, so this pins the precedence: the append log takes the entries and the
// other file is not touched. Setup gets the name in mixed case while the files are in lower case,
// and both must still meet.
TEST(LogFiles, TheAppendLogWinsAndGetsTheStartBlock) {
  Write(Olk() / "vx3_cam_a.log", "earlier session\r\n");
  Write(Olk() / "vx3_cam.log", "untouched");
  SdkLog log;
  log.Setup("VX3_Cam");
  ASSERT_TRUE(log.IsOpen());
  log.Write(-1, "entry");
  log.Close();
  const std::string block = "earlier session\r\n" + kTilde + kTilde + kTilde +
                            "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ N e w  s e s s i o n ! "
                            "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n" +
                            kTilde + kTilde + kTilde;
  const std::string a = Read(Olk() / "vx3_cam_a.log");
  EXPECT_EQ(a.substr(0, block.size()), block);
  // The start block of the append log carries a time behind the date; the fresh log's block ends
  // with the date.
  EXPECT_TRUE(Matches(a.substr(block.size()), R"(olk AG \| vx3_cam dll V\d+\.\d+\.0\.\d+ \(32bit\) / \d+\.\d+\.\d{4} / )"
                                               R"(\d\d:\d\d:\d\d\r\n\r\nentry\r\n)"))
      << a.substr(block.size());
  EXPECT_EQ(Read(Olk() / "vx3_cam.log"), "untouched");
}

TEST(LogFiles, TheFreshLogIsReplacedAndPreserveKeepsTheOldOneUnderADatedName) {
  // kTilde can be used inside the pattern because a tilde has no special meaning in a regular
  // expression.
  const std::string fresh = kTilde + kTilde + R"(olk AG \| vx3_cam dll V\d+\.\d+\.0\.\d+ \(32bit\) / \d+\.\d+\.\d{4}\r\n\r\n)";
  Write(Olk() / "vx3_cam.log", "previous session");
  {
    SdkLog log;
    log.Setup("vx3_cam");
    log.Close();
  }
  EXPECT_TRUE(Matches(Read(Olk() / "vx3_cam.log"), fresh));
  // Without preserve the old contents are gone: no second file may appear beside the log.
  EXPECT_EQ(Tree(Olk()), std::set<std::string>{"vx3_cam.log"});

  Write(Olk() / "vx3_cam.ini", "preserve=1\r\n");
  Write(Olk() / "vx3_cam.log", "previous session");
  {
    SdkLog log;
    log.Setup("vx3_cam");
    log.Close();
  }
  EXPECT_TRUE(Matches(Read(Olk() / "vx3_cam.log"), fresh));
  int dated = 0;
  for (const std::string& f : Tree(Olk())) {
    // The digits of the dated name vary in number, so the pattern allows ranges. The ini and the
    // new log do not match and are skipped, which leaves exactly one copy to count.
    if (!Matches(f, R"(vx3_cam_\d{2,4}_\d{3,6}\.log)")) continue;
    ++dated;
    EXPECT_EQ(Read(Olk() / f), "previous session") << f;
  }
  EXPECT_EQ(dated, 1);
}

// The text goes to Write as it stands, while lines is a regular expression for everything the
// entry adds to the file.
struct LineCase {
  const char* name;
  int32_t code;
  std::string text;
  std::string lines;  // pattern
};

// Code -1 writes the text alone, 0 puts a time stamp before it, and other codes add an ERROR line
// in upper-case hex without padding. 0x800A3006 turns negative as int32_t, yet only -1 may count
// as a continuation. The length limit is uneven: 4096 characters stay whole, but 5000 are cut to
// 4095, so one character less than the longest text that passes.
const LineCase kLineCases[] = {
    {"ContinuationWithoutTime", -1, "plain", R"(plain\r\n)"},
    {"Information", 0, "info", kTime + R"(info\r\n)"},
    {"ErrorCode", static_cast<int32_t>(0x800A3006), "refused", kTime + R"(ERROR 800A3006:\r\nrefused\r\n)"},
    {"SmallCode", 5, "five", kTime + R"(ERROR 5:\r\nfive\r\n)"},
    {"TextOf5000CutTo4095", -1, std::string(5000, 'x'), std::string(4095, 'x') + R"(\r\n)"},
    {"TextOf4096Kept", -1, std::string(4096, 'y'), std::string(4096, 'y') + R"(\r\n)"},
    {"EmptyText", 0, "", kTime + R"(\r\n)"},
};

class LogLines : public ::testing::TestWithParam<LineCase> {};

// The file is read while the log is still open; reading it after Close would hide an entry that
// was held back.
TEST_P(LogLines, OfOneEntry) {
  Write(Olk() / "vx3_cam.log", "");
  SdkLog log;
  log.Setup("vx3_cam");
  log.Write(GetParam().code, GetParam().text.c_str());
  // Direct mode with flush 0: the file is complete after every entry.
  EXPECT_TRUE(Matches(Entries(Read(Olk() / "vx3_cam.log")), GetParam().lines));
  log.Close();
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, LogLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry is written when all its bits are in the settings mask. With 0x5, an entry of 0x1
// passes; 0x3 leaves only 0x1 after the AND and is dropped; 0 asks for nothing and passes.
TEST(LogLines, AnEntryNeedsEveryBitOfItsMask) {
  Write(Olk() / "vx3_cam.log", "");
  Write(Olk() / "vx3_cam.ini", "logging=0x5\r\n");
  SdkLog log;
  log.Setup("vx3_cam");
  log.Write(-1, "bit 1", 0x1);
  log.Write(-1, "bits 1 and 2", 0x3);
  log.Write(-1, "no bits", 0);
  log.Close();
  EXPECT_EQ(Entries(Read(Olk() / "vx3_cam.log")), "bit 1\r\nno bits\r\n");
}

// The braces in the table fill LogSettings in the order mask, flush, preserve, threadMode.
struct SettingsCase {
  const char* name;
  const char* text;
  LogSettings previous;
  LogSettings expected;
};

// Keys are found as plain text in any case, without regard to sections or word starts, so
// xlogging=0x4 sets the mask to 4. The first occurrence decides: if it is commented out, a later
// valid line is not looked at, and a commented tight form hides the spaced form too. Absent or
// commented keys keep the previous value. Thread mode can only be switched on: usethread=0 leaves
// an earlier true in place.
const SettingsCase kSettingsCases[] = {
    {"Empty", "", {}, {}},
    {"HexMask", "Logging=0x1F\r\n", {}, {0x1F, 0, 0, false}},
    {"DecimalMask", "logging=12\r\n", {}, {12, 0, 0, false}},
    {"SpacedHexMask", "logging = 0x30\r\n", {}, {0x30, 0, 0, false}},
    {"SpacedDecimalMask", "LOGGING = 7\r\n", {}, {7, 0, 0, false}},
    {"KeyInsideAWord", "xlogging=0x4\r\n", {}, {4, 0, 0, false}},
    {"CommentedOccurrenceHidesTheKey", ";logging=0x1\r\nlogging=0x2\r\n", {}, {0, 0, 0, false}},
    {"CommentedTightFormHidesTheSpacedOne", ";logging=0x1\r\nlogging = 0x2\r\n", {}, {0, 0, 0, false}},
    {"FlushAndPreserve", "[Logging]\r\nflush=1\r\npreserve = 2\r\n", {}, {0, 1, 2, false}},
    {"AbsentKeysKeepTheirValues", "logging=0x1\r\n", {9, 3, 1, false}, {1, 3, 1, false}},
    {"CommentedFlushKeepsItsValue", ";flush=0\r\n", {0, 3, 0, false}, {0, 3, 0, false}},
    {"ThreadMode", "[Init]\r\nUseThread=1\r\n", {}, {0, 0, 0, true}},
    {"ThreadModeZero", "usethread=0\r\n", {}, {0, 0, 0, false}},
    {"CommentedThreadMode", ";usethread=1\r\n", {}, {0, 0, 0, false}},
    {"ThreadModeStaysOn", "usethread=0\r\n", {0, 0, 0, true}, {0, 0, 0, true}},
};

class LogSettingsScan : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LogSettingsScan, Keys) {
  const LogSettings s = camsdk::ScanLogSettings(GetParam().text, GetParam().previous);
  EXPECT_EQ(s.mask, GetParam().expected.mask);
  EXPECT_EQ(s.flush, GetParam().expected.flush);
  EXPECT_EQ(s.preserve, GetParam().expected.preserve);
  EXPECT_EQ(s.threadMode, GetParam().expected.threadMode);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogSettingsScan, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// For a refused value, logFile is the default log, because the entries still have to go somewhere.
struct NameCase {
  const char* name;
  std::string fileName;  // the "FileName" value
  const char* logFile;   // the file the entries go to
  bool refused;
};

// Only the part behind the last slash or backslash counts, so ../../victim and C:\Windows\victim
// both end as victim.log in the log folder. What remains must name a file: "..", "." and the empty
// rest of "somewhere/" do not, and a tab makes the name invalid.
const NameCase kNameCases[] = {
    {"Plain", "camera", "camera.log", false},
    {"RelativeUpwards", "../../victim", "victim.log", false},
    {"RelativeUpwardsBackslashes", "..\\..\\victim", "victim.log", false},
    {"AbsolutePosix", "/tmp/elsewhere/victim", "victim.log", false},
    {"AbsoluteWindows", "C:\\Windows\\victim", "victim.log", false},
    {"Parent", "..", "vx3_cam.log", true},
    {"Current", ".", "vx3_cam.log", true},
    {"FolderOnly", "somewhere/", "vx3_cam.log", true},
    {"ControlCharacter", "vic\ttim", "vx3_cam.log", true},
};

class LogName : public ::testing::TestWithParam<NameCase> {};

// Entries go to the log folder only; a value that names no file there is
// refused, noted in the log, and the default name stays.
TEST_P(LogName, StaysInTheLogFolder) {
  const NameCase& c = GetParam();
  Write(Olk() / "vx3_cam.ini", "[Logging]\r\nFileName=" + c.fileName + "\r\n");
  Write(Olk() / c.logFile, "");
  const fs::path root(os::NativePath(os::SystemRoot().c_str()));
  // Lists the files under the system root that are not in an olk folder. Comparing the list before
  // and after the log ran shows a file that was created elsewhere.
  const auto Outside = [&] {
    std::set<std::string> files = Tree(root);
    std::erase_if(files, [](const std::string& f) { return f.find("olk/") != std::string::npos; });
    return files;
  };
  const std::set<std::string> before = Outside();
  SdkLog log;
  camsdk::StartLog(log, "vx3_cam");
  log.Write(-1, "entry");
  log.Close();
  EXPECT_EQ(Outside(), before);
  // An exact set: neither a hint file nor a second log under another name may turn up.
  EXPECT_EQ(Tree(Olk()), (std::set<std::string>{"vx3_cam.ini", c.logFile}));
  const std::string entries = Entries(Read(Olk() / c.logFile));
  if (!c.refused) {
    EXPECT_EQ(entries, "entry\r\n");
    return;
  }
  // The log shows a control character as a question mark, so the expected line needs the same
  // replacement.
  std::string shown = c.fileName;
  for (char& ch : shown)
    if (ch == '\t') ch = '?';
  const std::string tail =
      "---read_log_name_settings FileName \"" + shown + "\" refused: not a file name.\r\n\r\nentry\r\n";
  // The known end is compared as plain text, because the file name may hold characters that are
  // special in a pattern. What is left in front must be a single time stamp, so nothing else was
  // logged.
  ASSERT_TRUE(entries.ends_with(tail)) << entries;
  EXPECT_TRUE(Matches(entries.substr(0, entries.size() - tail.size()), kTime)) << entries;
}

INSTANTIATE_TEST_SUITE_P(FileNames, LogName, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected names contain camsdk_tests, the name of the running test program; renaming that
// program breaks this test.
TEST(LogNameOfTheProgram, UseCallerAppendsTheProgramName) {
  Write(Olk() / "vx3_cam.ini", "[Init]\r\nusecaller4log=1\r\n[Logging]\r\nFileName=Cam\r\n");
  Write(Olk() / "cam_camsdk_tests.log", "");
  // FileName keeps its case in the result, Cam_camsdk_tests, while the file on disk is in lower
  // case.
  EXPECT_EQ(camsdk::ReadLogNameSettings("vx3_cam").name, "Cam_camsdk_tests");
  SdkLog log;
  camsdk::StartLog(log, "vx3_cam");
  log.Write(-1, "entry");
  log.Close();
  EXPECT_EQ(Entries(Read(Olk() / "cam_camsdk_tests.log")), "entry\r\n");

  Write(Olk() / "vx3_cam.ini", "[Init]\r\nusecaller4log=10\r\n");
  // Without a FileName the default name is not put in front, so the result starts with the
  // underscore. With the option at 0 the default name comes back.
  EXPECT_EQ(camsdk::ReadLogNameSettings("vx3_cam").name, "_camsdk_tests");
  Write(Olk() / "vx3_cam.ini", "[Init]\r\nusecaller4log=0\r\n");
  EXPECT_EQ(camsdk::ReadLogNameSettings("vx3_cam").name, "vx3_cam");
}

}  // namespace
