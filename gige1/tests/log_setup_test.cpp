// The log's set-up at process attach in a fresh machine-state root, and
// Enable_Message_Log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "common/interface_api.h"
#include "os/host.h"
#include "support.h"

namespace {

using gige1::Log;
using gige1test::FileText;
using gige1test::LogFolder;
using gige1test::PutFile;

// Checks which log file the library chooses and what it writes there. The set-up cases put files
// into the log folder, run InitLogFile once, write one line and compare the folder with the
// expected outcome. ParseLogMasks is tested on bare text without files, and the last tests switch
// a named log on and off through Enable_Message_Log. All but the parser test work on the one log
// that Log() returns, so files must be in place before the set-up, and a log opened by a test must
// be ended after it.
std::string In(const char* name) { return LogFolder() + "/" + name; }

// Names come in no particular order, so callers search the list instead of relying on positions.
// The iterator throws if the folder is missing.
std::vector<std::string> FilesOfLogFolder() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(LogFolder())) names.push_back(e.path().filename().string());
  return names;
}

std::string Banner(bool appendLog, const char* driverVersion) {
  std::string b = appendLog ? "(~{100}\r\n){3}~{36} N e w  s e s s i o n ! ~{36}\r\n(~{100}\r\n){3}" : "(~{100}\r\n){2}";
  b += "Logfile log started: \\d\\d:\\d\\d:\\d\\d\r\n";
  b += std::string("OLK GigE Driver Version: ") + std::regex_replace(driverVersion, std::regex("\\."), "\\.") + "\\.\r\n\r\n";
  b += std::string("DLL-Version: 1,5,0,444 \\(") + (sizeof(void*) == 8 ? "64" : "32") + "Bit\\)\\.\r\n\r\n";
  return b;
}

const char kHint[] =
    "Logging info: Rename this file to vx3_GigE.log in order to enable logging.\r\n"
    "              Logging consumes time and should not be enabled permanently.\r\n"
    "              vx3_GigE.log will be overwritten at startup of a session.\r\n"
    "              If you like to have more than one session logged, rename this file\r\n"
    "              to vx3_GigE_a.log. If both exist olk_conv_a.log will be used.\r\n";

// A library with file version 2.3.4.5 in the driver's place.
void PlaceDriverFile(const char* folder) {
  // Only the address of this variable matters: it lies inside the test's own module, which leads
  // to the folder where the probe library is expected.
  static int anchor;
  const std::string probe = os::ModuleFolderOf(&anchor) + "/" + os::LibraryFileName("gige1_version_probe.dll");
  const std::string drivers = gige1test::KnownFolder(os::KnownFolder::Windows, "") + "/" + folder + "/drivers";
  std::filesystem::create_directories(drivers);
  ASSERT_TRUE(os::CopyFile(probe.c_str(), (drivers + "/OLKGigEDrv.sys").c_str(), false)) << probe;
}

// Off means neither a log nor a hint file. Hint and HintKept mean the log is not off but has no
// file, and differ in whether the hint text is new or the existing one stays untouched. The other
// three name the file that receives the banner.
enum class Outcome { Off, Hint, HintKept, AppendLog, TimeStampedLog, ProcessLog };

struct SetupCase {
  const char* name;
  const char* params;  // null: no parameter file
  const char* before;  // "append", "process" or "hint": that file is there first
  const char* driver;  // the driver file's folder under the Windows folder, or ""
  // The mask expected after the set-up; 0x00080009 is the one that stands when there is no
  // parameter file.
  uint32_t mask;
  Outcome outcome;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class LogSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(LogSetup, InAFreshMachine) {
  const SetupCase& c = GetParam();
  // Needed even in the case that puts no file there, since the folder is listed afterwards.
  std::filesystem::create_directories(LogFolder());
  if (c.params) PutFile(In("VX3_GigE_param.ini"), c.params);
  const std::string before = c.before;
  if (before == "append") PutFile(In("vx3_GigE_a.log"), "old\r\n");
  if (before == "process") PutFile(In("vx3_GigE.log"), "old\r\n");
  if (before == "hint") PutFile(In("vx3_GigE.txt"), "mine");
  if (*c.driver) PlaceDriverFile(c.driver);
  const char* version = *c.driver ? "2.3.4.5" : "";

  // The 3 comes back in the name of a time-stamped log, as the "_3_" before the computer name.
  gige1::InitLogFile(3);
  EXPECT_EQ(Log().Mask(), c.mask);
  gige1::WriteLogLine(gige1::kLogCourse, gige1::kNoCamera, "after the set-up");
  // The line is expected only if the mask has the kLogCourse bit. With mask 0 the pattern is
  // empty, so a process log must then hold the banner and nothing else.
  const std::string line = c.mask & gige1::kLogCourse ? R"(\d\d:\d\d:\d\d\.\d{3} [0-9A-F]+ after the set-up\r\n)" : "";
  const std::vector<std::string> files = FilesOfLogFolder();
  auto has = [&files](const std::string& name) { return std::count(files.begin(), files.end(), name) == 1; };
  switch (c.outcome) {
    case Outcome::Off:
      EXPECT_TRUE(Log().IsOff());
      EXPECT_FALSE(has("vx3_GigE.txt"));
      break;
    case Outcome::Hint:
    case Outcome::HintKept:
      EXPECT_FALSE(Log().IsOff());
      EXPECT_FALSE(Log().HasFile());
      EXPECT_EQ(FileText(In("vx3_GigE.txt")), c.outcome == Outcome::Hint ? kHint : "mine");
      EXPECT_FALSE(has("vx3_GigE.log"));
      break;
    case Outcome::AppendLog: {
      const std::string text = FileText(In("vx3_GigE_a.log"));
      // The old text must still stand before the banner, which shows that the file was appended
      // to.
      EXPECT_TRUE(std::regex_match(text, std::regex("old\r\n" + Banner(true, version) + line))) << text;
      EXPECT_FALSE(has("vx3_GigE.txt"));
      break;
    }
    case Outcome::TimeStampedLog: {
      std::string computer;
      ASSERT_TRUE(os::GetComputerName(&computer));
      const std::regex name(R"(\d{4}-\d\d-\d\d_\(\d{6}\)_3_)" + computer + "vx3_GigE\\.log");
      std::vector<std::string> logs;
      for (const std::string& f : files)
        if (std::regex_match(f, name)) logs.push_back(f);
      // Exactly one match is required before logs[0] is read.
      ASSERT_EQ(logs.size(), 1u) << ::testing::PrintToString(files);
      const std::string text = FileText(In(logs[0].c_str()));
      EXPECT_TRUE(std::regex_match(text, std::regex(Banner(false, version) + line))) << text;
      EXPECT_FALSE(has("vx3_GigE.log"));
      break;
    }
    case Outcome::ProcessLog: {
      const std::string text = FileText(In("vx3_GigE.log"));
      // The match covers the whole file, so the "old" line put there beforehand must be gone.
      EXPECT_TRUE(std::regex_match(text, std::regex(Banner(false, version) + line))) << text;
      break;
    }
  }
}

// An existing vx3_GigE.log is used even with mask 0. With mask 8 and no other file a time-stamped
// log is made, but EXTLOG=1 restricts the choice to vx3_GigE.log, and without that file only the
// hint appears.
INSTANTIATE_TEST_SUITE_P(
    Log, LogSetup,
    ::testing::Values(
        SetupCase{"NoParameterFileNoLog", nullptr, "", "", 0x00080009, Outcome::Off},
        SetupCase{"MaskZeroWritesTheHint", "[Logging]\r\nLOGGING=0x00000000\r\n", "", "", 0, Outcome::Hint},
        SetupCase{"HintIsWrittenOnce", "[Logging]\r\nLOGGING=0x00000000\r\n", "hint", "", 0, Outcome::HintKept},
        SetupCase{"MaskZeroRecreatesAProcessLog", "[Logging]\r\nLOGGING=0x00000000\r\n", "process", "", 0,
                  Outcome::ProcessLog},
        SetupCase{"BlanksAroundTheEqualsSign", "logging = 0x8\r\n", "", "", 8, Outcome::TimeStampedLog},
        SetupCase{"DecimalMask", "[Logging]\r\nlogging=12\r\n", "", "", 12, Outcome::TimeStampedLog},
        SetupCase{"AppendLogGetsTheLongBanner", "[Logging]\r\nLOGGING=0x00000008\r\n", "append", "", 8,
                  Outcome::AppendLog},
        SetupCase{"ExtLogKeepsToTheProcessLog", "logging=0x8\r\nEXTLOG=1\r\n", "process", "", 8, Outcome::ProcessLog},
        SetupCase{"ExtLogWithoutProcessLog", "logging=0x8\r\nextlog = 0x1\r\n", "", "", 8, Outcome::Hint},
        SetupCase{"DriverVersionFromSystem32", "logging=0x8\r\n", "", "system32", 8, Outcome::TimeStampedLog},
        SetupCase{"DriverVersionFromSysWOW64", "logging=0x8\r\n", "", "SysWOW64", 8, Outcome::TimeStampedLog}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogMasks, FirstPatternFoundCounts) {
  struct Case {
    const char* text;
    uint32_t mask, extLog;
  } cases[] = {
      {"", 0x00080009, 0},
      {"LOGGING=0XFFFFFFFF", 0xFFFFFFFF, 0},
      {"logging = 0x10\r\nlogging=0x8", 8, 0},        // "logging=0x" first, wherever it stands
      {"logging=0xzz\r\nlogging = 0x8", 0x00080009, 0},  // the first pattern found does not read
      {"extlog=3\r\nlogging = 5", 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // These start values remain where the text gives no readable number: empty text leaves
    // 0x00080009 and 0.
    uint32_t mask = 0x00080009, ext = 0;
    gige1::ParseLogMasks(c.text, &mask, &ext);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(ext, c.extLog);
  }
}

class MessageLog : public ::testing::Test {
 protected:
  // Ends the log even when a test stopped early, so that the next test does not inherit an open
  // one.
  void TearDown() override { gige1::EndLog(); }
  const std::string path_ = gige1test::KnownFolder(os::KnownFolder::Temp, "\\message.log");
};

TEST_F(MessageLog, NamedFileBecomesTheLogUntilMaskZeroEndsIt) {
  ASSERT_EQ(Enable_Message_Log(0x8, path_.c_str()), 0u);
  EXPECT_EQ(Log().Mask(), 8u);
  gige1::WriteLogLine(gige1::kLogCourse, gige1::kNoCamera, "a line");
  ASSERT_EQ(Enable_Message_Log(0, path_.c_str()), 0u);
  EXPECT_TRUE(Log().IsOff());
  // This line must not reach the file; the whole-text match below would fail on it.
  gige1::WriteLogLine(gige1::kLogCourse, gige1::kNoCamera, "after the end");
  const std::string text = FileText(path_);
  // The path becomes part of a pattern, so backslashes, dots and parentheses get a backslash in
  // front: "message.log" turns into "message\.log".
  const std::string name = std::regex_replace(path_, std::regex(R"([\\.()])"), "\\$&");
  // The start header has no line break before the first line, and the end time has a dot before
  // its seconds.
  EXPECT_TRUE(std::regex_match(text, std::regex(name + R"(GigE logfile log started \d\d:\d\d:\d\d)" +
                                                R"(\d\d:\d\d:\d\d\.\d{3} [0-9A-F]+ a line\r\n)" + name +
                                                R"(GigE logfile log ended \d\d:\d\d\.\d\d\r\n\r\n)")))
      << text;
}

TEST_F(MessageLog, FileThatCannotBeOpenedLeavesNoLog) {
  const std::string missing = gige1test::KnownFolder(os::KnownFolder::Temp, "\\no such folder\\x.log");
  // A file name of 500 characters exceeds the usual limit of 255.
  const std::string tooLong = gige1test::KnownFolder(os::KnownFolder::Temp, "\\") + std::string(500, 'n');
  for (const std::string& name : {missing, tooLong}) {
    // A working log is opened first in each pass, so that IsOff afterwards shows the failed call
    // dropped it.
    ASSERT_EQ(Enable_Message_Log(0x8, path_.c_str()), 0u);
    EXPECT_EQ(Enable_Message_Log(0x8, name.c_str()), gige2::kErrMessageLog);
    EXPECT_TRUE(Log().IsOff());
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  // Mask 0 without a log is no error.
  EXPECT_EQ(Enable_Message_Log(0, nullptr), 0u);
}

}  // namespace
