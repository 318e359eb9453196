// The start of linkbench and its options over the machine's parameter file:
// the firewall step that ends the elevated instance, the settings read at
// the start, the options dialog's writers and the log folder.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/ini_document.h"
#include "core/options.h"
#include "core/param_access.h"
#include "core/shared_files.h"
#include "core/start.h"
#include "os/file.h"
#include "tool_fakes.h"

namespace {

using namespace linkbench;
using testing_fakes::NoWaits;
using testing_fakes::RecordingShell;
using Boxes = testing_fakes::RecordingBoxes;

std::string Folder() {
  std::string folder, file;
  EXPECT_TRUE(ParamPaths(&folder, &file));
  return folder;
}
// The name is joined on directly, so the folder's path must end in a separator.
std::string File() { return Folder() + "VX3_GigE_param.ini"; }

// The file's text in the document's form; "(none)" when it cannot be read.
void WriteFile(const std::string& text) {
  os::CreateDirectory(Folder().c_str());
  // The text goes through the document and is stored as Save writes it, not byte for byte as
  // given.
  gige2::IniDocument doc;
  std::istringstream in(text);
  doc.Read(in);
  ASSERT_TRUE(doc.Save(File()));
}
// Loads the file anew on each call, so it sees what the last writer stored. "(no file)" means that
// the load failed; "(none)" means that the section or the key is missing.
std::string Value(const char* section, const char* key) {
  gige2::IniDocument doc;
  if (!doc.Load(File())) return "(no file)";
  const gige2::IniSection* s = doc.FindSection(section);
  const gige2::IniKey* k = s ? s->FindKey(key) : nullptr;
  return k ? k->GetValue() : "(none)";
}

// The first callable's answer decides: 1 ends the run without the dialog, while 0 and 255 show it
// once. In each case the answer is also the result of RunApplication.
TEST(Start, TheElevatedInstanceShowsNoWindow) {
  for (int answer : {0, 1, 255}) {
    int dialogs = 0;
    EXPECT_EQ(RunApplication([answer] { return answer; }, [&] { ++dialogs; }), answer);
    EXPECT_EQ(dialogs, answer == 1 ? 0 : 1) << answer;
  }
  EXPECT_EQ(StartDialogTitle(), "linkbench for GigE driver V4.1.0");
}

TEST(Start, MissingFolderAndFileAreMadeAndTheDefaultsHold) {
  // The test means something only if the folder is missing at first, so it stops here otherwise.
  ASSERT_FALSE(os::DirectoryExists(Folder().c_str()));
  // Both settings start opposite to their defaults, so the checks below pass only if the load
  // really sets them.
  g_bToolTips = 0;
  g_bExpertView = 1;
  Boxes boxes;
  LoadToolSettings(boxes);
  EXPECT_EQ(g_bToolTips, 1);
  EXPECT_EQ(g_bExpertView, 0);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_TRUE(os::FileExists(File().c_str()));
}

struct SettingCase {
  const char* name;
  const char* value;
  bool on;
};
class ToolSetting : public testing::TestWithParam<SettingCase> {};

// Both keys hold the value: only "1" turns a setting on.
TEST_P(ToolSetting, OnlyOneTurnsItOn) {
  const std::string v = GetParam().value;
  // With this file present, "0", "7" and "x" turn even the tool tips off, although they are on by
  // default when there is no file.
  WriteFile("[linkbenchParams]\r\nToolTip=" + v + "\r\nExpertView=" + v + "\r\n");
  Boxes boxes;
  LoadToolSettings(boxes);
  EXPECT_EQ(g_bToolTips == 1, GetParam().on);
  EXPECT_EQ(g_bExpertView == 1, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, ToolSetting,
                         testing::Values(SettingCase{"One", "1", true}, SettingCase{"Zero", "0", false},
                                         SettingCase{"Seven", "7", false}, SettingCase{"Text", "x", false}),
                         [](const testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

// The first call finds no Logging section: it adds one with the mask off and leaves the foreign
// key Other alone. The second call finds the section and clears linkbenchParams down to its own
// keys, so Other is lost. The order of the two calls is therefore part of the test.
TEST(Options, ToolTipsClickOnAFileWithoutLoggingAddsItOff) {
  WriteFile("[linkbenchParams]\r\nOther=5\r\n");
  Boxes boxes;
  RecordingShell shell;
  OnToolOptions({boxes, shell}, false, true);
  EXPECT_EQ(g_bToolTips, 0);
  EXPECT_EQ(g_bExpertView, 1);
  EXPECT_EQ(Value("Logging", "LOGGING"), "0x00000000");
  EXPECT_EQ(Value("linkbenchParams", "ToolTip"), "0");
  EXPECT_EQ(Value("linkbenchParams", "ExpertView"), "1");
  EXPECT_EQ(Value("linkbenchParams", "Other"), "5") << "kept while Logging was missing";
  OnToolOptions({boxes, shell}, true, false);
  EXPECT_EQ(Value("linkbenchParams", "Other"), "(none)") << "cleared once Logging exists";
  EXPECT_EQ(Value("linkbenchParams", "ToolTip"), "1");
  EXPECT_TRUE(boxes.Shown().empty());
}

// Switching on writes the full mask and does not bring back an earlier one: the file starts with
// 0x00000001 and ends with 0xFFFFFFFF.
TEST(Options, LoggingSwitchWritesTheMaskAndMakesTheLogFile) {
  WriteFile("[Logging]\r\nLOGGING=0x00000001\r\n");
  Boxes boxes;
  RecordingShell shell;
  EXPECT_TRUE(InitialOptions(boxes).logging);
  const std::string log = Folder() + kGen2LogFileName;
  // The log file must be missing before the switch, or its presence afterwards would prove
  // nothing.
  ASSERT_FALSE(os::FileExists(log.c_str()));
  OnGen2Logging({boxes, shell}, false);
  EXPECT_EQ(Value("Logging", "LOGGING"), "0x00000000");
  EXPECT_TRUE(os::FileExists(log.c_str())) << "made when switched off too";
  EXPECT_FALSE(InitialOptions(boxes).logging);
  OnGen2Logging({boxes, shell}, true);
  EXPECT_EQ(Value("Logging", "LOGGING"), "0xFFFFFFFF");
  EXPECT_TRUE(boxes.Shown().empty());
}

struct MaskCase {
  const char* name;
  const char* file;  // empty: no file
  bool checked;
};
class LoggingBox : public testing::TestWithParam<MaskCase> {};

// The stored mask is compared as text, not as a number: "0x0" and "0X00000000" are both zero, yet
// they show the box checked. A writer must therefore store exactly "0x00000000" to switch logging
// off. A missing key, section or file also counts as off.
TEST_P(LoggingBox, OnlyTheExactOffTextOrNoValueShowsItUnchecked) {
  // Tests the first character, so the pointer must not be null; an empty string leaves the file
  // absent.
  if (*GetParam().file) WriteFile(GetParam().file);
  Boxes boxes;
  EXPECT_EQ(InitialOptions(boxes).logging, GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, LoggingBox,
    testing::Values(MaskCase{"Off", "[Logging]\r\nLOGGING=0x00000000\r\n", false},
                    MaskCase{"UpperCaseX", "[Logging]\r\nLOGGING=0X00000000\r\n", true},
                    MaskCase{"FewerDigits", "[Logging]\r\nLOGGING=0x0\r\n", true},
                    MaskCase{"NoKey", "[Logging]\r\nOTHER=1\r\n", false}, MaskCase{"NoSection", "[CamSync]\r\n", false},
                    MaskCase{"NoFile", "", false}),
    [](const testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

TEST(Options, ShowLogPathOpensTheFolderMadeWhenMissing) {
  Boxes boxes;
  RecordingShell shell;
  OnShowLogPath({boxes, shell});
  // Comparing the whole list also proves that the folder was opened just once.
  EXPECT_EQ(shell.opened, std::vector<std::string>{Folder()});
  EXPECT_TRUE(os::DirectoryExists(Folder().c_str()));
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
