// The Gen2 log library: settings, prefixes and mask, the file only when it
// exists, headers and footer of several processes, rotation, the message log.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/param_file.h"
#include "helper.h"
#include "log/gen2_log.h"
#include "os/process_info.h"
#include "os/time.h"

namespace {

using namespace gige2;
using gige2test::ReadBytes;
using gige2test::WriteBytes;

// The base name matches the one the tests pass to init_logging, which is how the library and the
// tests meet at the same file.
std::string LogPath() { return gige2test::OlkFolder() + "/VX3_GigE2.log"; }

// The parameter file with these lines, read as the library does at attach.
void Params(const std::string& lines) {
  // A failed ASSERT here leaves only this helper, not the calling test. OlkFolder is called for
  // its side effect: the folder must exist before WriteBytes can create the file in it.
  std::string path;
  ASSERT_TRUE(ParamFilePath(&path));
  gige2test::OlkFolder();
  WriteBytes(os::NativePath(path.c_str()), lines);
  ASSERT_EQ(get_logparam(path.c_str()), 0u);
}

// Splits at CR LF. A final line break adds no empty entry, but blank lines in between are kept:
// "a\r\n\r\nb" gives "a", "" and "b". Text without a closing break still yields its last piece.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return out;
}

// Dated copies of the log in the olk folder.
std::vector<std::string> Rotated() {
  std::vector<std::string> out;
  // The whole file name has to match, so the live log, which has no date in its name, is not
  // counted.
  std::regex name(R"(VX3_GigE2_\d{4}-\d\d-\d\d_\d\d_\d\d_\d\d_\d{3}\.log)");
  for (auto& e : std::filesystem::directory_iterator(gige2test::OlkFolder()))
    if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path().string());
  return out;
}

class Log : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so an open log does not leak into the next test.
  // Tests that already called exit_logging call it a second time here.
  void TearDown() override { exit_logging(); }
};

// Exercises the parser on plain text. The cases fix these rules: keys match in any letter case and
// also outside [Logging], the first match wins, a blank before "=" makes the line unknown, "//"
// starts a comment even inside a path, and values may be decimal or hexadecimal. Keys not given
// keep the defaults seen in the empty case.
TEST(LogSettings, ParameterFileLines) {
  struct Case {
    const char* text;
    uint32_t bits;
    int32_t thread, flush, len;
    const char* folder;
  } cases[] = {
      {"", 1, 1, 2000, 4194304, ""},
      {"logging=0x1f // all\r\n", 0x1F, 1, 2000, 4194304, ""},
      {"// LOGGING=0xFFFF\r\n", 1, 1, 2000, 4194304, ""},
      {"logging=0x3\r\n[Logging]\r\n", 3, 1, 2000, 4194304, ""},
      {"[Logging]\r\nLOGGING=0x801\r\nlogging=0x3\r\n", 0x801, 1, 2000, 4194304, ""},
      {"LOGGING=12\nLOGTHREAD=0\nFLUSHLINES=0x10\nLOGFILELEN=0X100000\n", 12, 0, 16, 0x100000, ""},
      {"LOGGING = 0x5\r\nLOGFILELEN=-1\r\n", 1, 1, 2000, -1, ""},
      {"LOGFILEPATH=  /Data/Logs/Cam A \t\r\nx=1\r\n", 1, 1, 2000, 4194304, "/Data/Logs/Cam A"},
      {"LOGFILEPATH=/a//b\r\n", 1, 1, 2000, 4194304, "/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LogSettings s;
    ParseLogParams(c.text, &s);
    EXPECT_EQ(s.bits, c.bits);
    EXPECT_EQ(s.threadEnable, c.thread);
    EXPECT_EQ(s.flushLines, c.flush);
    EXPECT_EQ(s.fileLen, c.len);
    EXPECT_EQ(s.folder, c.folder);
  }
  LogSettings s;
  ParseLogParams("LOGFILEPATH=/" + std::string(300, 'x') + "\r\n", &s);
  EXPECT_EQ(s.folder, "");  // does not fit the shared path field
  // A parameter file that cannot be read is reported by its own code.
  EXPECT_EQ(get_logparam("/no/such/file.ini"), 0xA0000004u);
}

// The mask lets every class through, so the absent file is the only reason for the silence. It
// must not exist beforehand, and neither the log thread nor the closing footer may create it.
TEST_F(Log, NoFileNoOutput) {
  Params("LOGGING=0xFFFFFFFF\r\n");
  init_logging("VX3_GigE2");
  EXPECT_EQ(log_print(kLogError, 1, "nothing"), 0);
  init_logthread(0);
  exit_logthread_t(500);
  exit_logging();
  EXPECT_FALSE(os::FileExists(LogPath().c_str()));
}

TEST_F(Log, PrefixesAndMask) {
  // The empty file has to be there before init_logging, because the library writes only to a log
  // that already exists.
  WriteBytes(LogPath(), "");
  Params("LOGGING=0x1\r\n");
  init_logging("VX3_GigE2");
  // One pattern for each optional prefix. The time difference is padded with blanks on the left,
  // and the thread number has at least four hex digits.
  const std::string time = R"(\d\d:\d\d:\d\d\.\d{3} )", delta = R"( *\d+\.\d{3}ms )",
                    hex = "0x[0-9a-f]{4,} ", cpu = R"(\d{2,} )", prio = R"(0x[0-9a-f]{4}\+-?\d{2,} )";
  struct Case {
    uint32_t bits, lineClass;
    uintptr_t id;
    std::string pattern;  // empty: no line
  };
  // Bit 0x800 adds the low 16 bits of the id, so 0x12345 prints as 0x2345. Class 0 is treated as
  // an error. A line passes when it shares a bit with the mask, which is why the single-prefix
  // cases also carry bit 2 for kLogLife. The last case turns everything on and so fixes the order
  // of the prefixes.
  std::vector<Case> cases = {
      {0x801, kLogError, 0x12345, "0x2345 ERROR: text"},
      {0x801, 0, 1, "0x0001 ERROR: text"},
      {0x801, kLogLife, 1, ""},
      {0x3, kLogLife, 1, "text"},
      {0x3, kLogLife | kLogError, 1, "ERROR: text"},
      {0x100000, 0x100002, 1, "text"},
      {0x1002, kLogLife, 1, time + "text"},
      {0x2002, kLogLife, 1, delta + "text"},
      {0x4002, kLogLife, 1, hex + "text"},
      {0x8002, kLogLife, 1, cpu + "text"},
      {0x200002, kLogLife, 1, prio + "text"},
      {0xFFFFFFFF, kLogError, 0xABCD, time + delta + "0xabcd " + hex + cpu + prio + "ERROR: text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    log_set_bits(c.bits);
    // The length before the call isolates what this one call appended. It also requires the line
    // to be in the file by the time log_print returns.
    std::string before = ReadBytes(LogPath());
    int n = log_print(c.lineClass, c.id, "%s", "text");
    std::string added = ReadBytes(LogPath()).substr(before.size());
    if (c.pattern.empty()) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(added, "");
      continue;
    }
    ASSERT_GE(added.size(), 2u);
    EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
    std::string line = added.substr(0, added.size() - 2);
    EXPECT_TRUE(std::regex_match(line, std::regex(c.pattern))) << line;
    // The returned length leaves out the CR LF; a masked line returns 0.
    EXPECT_EQ(n, static_cast<int>(line.size()));
  }
  log_set_bits(1);
  std::string before = ReadBytes(LogPath());
  log_print(kLogError, 1, "%s", std::string(2000, 'x').c_str());
  // The limit of 999 characters includes the "ERROR: " prefix; the line end comes on top, 1001
  // bytes in all.
  EXPECT_EQ(ReadBytes(LogPath()).size() - before.size(), 999u + 2u);

  testing::internal::CaptureStdout();
  // The stdout class alone does not pass the mask of 1. Together with kLogError the line goes to
  // both places, on stdout with a newline before and after it instead of CR LF.
  log_print(kLogStdout, 1, "ignored");
  log_print(kLogStdout | kLogError, 1, "both");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nERROR: both\n");
  EXPECT_NE(ReadBytes(LogPath()).find("ERROR: both\r\n"), std::string::npos);
}

TEST_F(Log, HeaderVersionLinesAndFooter) {
  WriteBytes(LogPath(), "old\r\n");
  // The version has to be registered before init_logging, which writes it into the header.
  log_set_version("VX3_GigE2", "4,1,0,230", "IF to GigE Gen2 (64bit)", "May 25 2022");
  Params("LOGGING=0x100001\r\n");
  init_logging("VX3_GigE2");
  char name[300];
  ASSERT_TRUE(log_get_filename(name, sizeof name));
  // A buffer too small for the name is refused.
  EXPECT_FALSE(log_get_filename(name, 5));
  exit_logging();
  std::string wow = os::IsWow64Process() ? " running on WoW64" : "";
  std::string pid = R"(0x[0-9a-f]+)";
  std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
  // The file name goes into a regular expression, so its special characters are escaped first. The
  // leading "old" shows that the log is appended to, not truncated.
  std::string expected =
      "old\r\n\r\nLogfile: " + std::regex_replace(std::string(name), std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") +
      "\r\nLogging started at " + stamp + "  process_id " + pid +
      "\r\n\r\nLog library Version: 1,1,0,19 created Jul 30 2019\r\n"
      "VX3_GigE2 Version: 4,1,0,230 created May 25 2022\r\n"
      "Description: IF to GigE Gen2 \\(64bit\\)" + wow + "\r\n\r\n"
      "log_bits set to 0x100001\r\nlog_flushlines set to 2000\r\nlog_filelen set to 4194304\r\n"
      "log_thread_enable set to 1\r\n\r\n"
      "exit_logging\\(\\) Log_Opened 0\r\n\r\nLogging ended at " + stamp + "\r\n-{72}\r\n\r\n";
  std::string text = ReadBytes(LogPath());
  // Matches the whole file, so an extra or missing line fails as well. The log was closed above,
  // which puts the footer in the text.
  EXPECT_TRUE(std::regex_match(text, std::regex(expected))) << text;
}

TEST_F(Log, TwoProcessesShareTheFile) {
  WriteBytes(LogPath(), "");
  Params("LOGGING=0x1\r\n");
  const int kLines = 1500;
  {
    // The events are created before the helpers start because a helper only opens the ready event
    // and never creates it. They are manual-reset, so a signal given before the other side waits
    // is not lost.
    const os::UniqueHandle ready(os::CreateEvent(true, false, "gige2test_ready"));
    const os::UniqueHandle go(os::CreateEvent(true, false, "gige2test_go"));
    const os::UniqueHandle done(os::CreateEvent(true, false, "gige2test_done"));
    const os::UniqueHandle a = gige2test::StartHelper(
        {"log-writer", "A", std::to_string(kLines), "gige2test_ready", "gige2test_go", "gige2test_done"});
    ASSERT_TRUE(a);
    // A has attached to the log once this event is set, so B joins a log already in use.
    ASSERT_EQ(os::WaitForSingleObject(ready.get(), 30000), os::kWaitObject0);
    const os::UniqueHandle b = gige2test::StartHelper({"log-writer", "B", std::to_string(kLines), "-", "-", "-"});
    ASSERT_TRUE(b);
    // Releases A while B, which waits for nothing, is starting up or writing, so that their output
    // can overlap.
    os::SetEvent(go.get());
    EXPECT_EQ(gige2test::WaitHelper(b), 0u);  // B ends first: not the last to detach
    os::SetEvent(done.get());
    EXPECT_EQ(gige2test::WaitHelper(a), 0u);
  }

  std::vector<std::string> lines = Lines(ReadBytes(LogPath()));
  int started = 0, ended = 0, count[2] = {0, 0};
  std::regex line(R"(ERROR: ([AB]) (\d{6}) \.+)");
  size_t lastLine = 0, endAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (lines[i].rfind("Logging started at ", 0) == 0) ++started;
    if (lines[i].rfind("Logging ended at ", 0) == 0) ++ended, endAt = i;
    if (lines[i].find("ERROR: ") == std::string::npos) continue;
    // The full match catches a line with another process's text inside it. Header and footer lines
    // were skipped above.
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << "mixed line: " << lines[i];
    int who = m[1] == "A" ? 0 : 1;
    EXPECT_EQ(std::stoi(m[2]), count[who]++);  // each process's lines in order, none lost
    lastLine = i;
  }
  // Each process writes a header, but only the last to detach writes the footer, after all the
  // data lines.
  EXPECT_EQ(started, 2);
  EXPECT_EQ(ended, 1);
  EXPECT_GT(endAt, lastLine);
  EXPECT_EQ(count[0], kLines);
  EXPECT_EQ(count[1], kLines);
}

// The file holds 3002 bytes against a limit of 0x800 (2048), so init_logging moves it to a dated
// copy and starts a new one. The count of one relies on no earlier copies in the folder.
TEST_F(Log, RotationAtStartOnly) {
  WriteBytes(LogPath(), std::string(3000, 'o') + "\r\n");
  Params("LOGFILELEN=0X800\r\nLOGTHREAD=0\r\n");
  init_logging("VX3_GigE2");
  std::vector<std::string> copies = Rotated();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadBytes(copies[0]), std::string(3000, 'o') + "\r\n");
  // Searching backwards from position 0 tests that the text begins with the header.
  EXPECT_EQ(ReadBytes(LogPath()).rfind("\r\nLogfile: ", 0), 0u);
  // Without the log thread nothing rotates during the run.
  init_logthread(0);
  // At about 39 bytes a line this adds some 3900 bytes, well past the limit, so a running thread
  // would have rotated the file.
  for (int i = 0; i < 100; ++i) log_print(kLogError, 1, "line %d with some text to fill", i);
  os::Sleep(300);
  EXPECT_EQ(Rotated().size(), 1u);
}

TEST_F(Log, RotationByTheLogThread) {
  WriteBytes(LogPath(), "");
  Params("LOGGING=0x100001\r\nLOGFILELEN=0X1000\r\n");
  init_logging("VX3_GigE2");
  // The event carries the number given to the first init_logthread call and the process id; the
  // later numbers 4 and 5 only raise the use count.
  std::string copyName = "LOG_VX3_GigE2_COPY_EV_3_" + std::to_string(os::GetCurrentProcessId());
  init_logthread(3);
  init_logthread(4);
  init_logthread(5);
  // The temporary handle closes at once. Keeping it would keep the named event alive and defeat
  // the check after the last close.
  EXPECT_TRUE(os::UniqueHandle(os::OpenEvent(copyName.c_str()))) << copyName;

  const int kLines = 200;
  for (int i = 0; i < kLines; ++i) {
    log_print(kLogError, 1, "line %04d", i);
    // The pauses let the thread rotate while lines are still being written, which is when one
    // could get lost.
    if (i % 20 == 0) os::Sleep(20);
  }
  uint64_t until = os::GetTickCount64() + 10000;
  while (Rotated().empty() && os::GetTickCount64() < until) os::Sleep(50);
  exit_logthread_t(500);
  exit_logthread_t(500);  // two closes keep the thread
  // Three starts less two closes leave a count of 1, and the library logs that the thread stays.
  EXPECT_NE(ReadBytes(LogPath()).find("exit_logthread_t() init_count 1 return"), std::string::npos);
  exit_logthread_t(500);  // the third stops it
  EXPECT_EQ(os::OpenEvent(copyName.c_str()), 0u);

  std::vector<std::string> copies = Rotated();
  ASSERT_FALSE(copies.empty());
  std::string current = ReadBytes(LogPath());
  EXPECT_NE(current.find("\r\nlogfile continued at "), std::string::npos);
  std::string all;
  for (const auto& c : copies) all += ReadBytes(c);
  // The copies come in no particular order, which does not matter because each line is looked up
  // on its own.
  all += current;
  for (int i = 0; i < kLines; ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "ERROR: line %04d\r\n", i);
    EXPECT_NE(all.find(want), std::string::npos) << "lost " << want;
  }
}

// Loading the library opens the log and unloading it closes the log, so this test needs no init or
// exit call of its own. The mask 0x801 adds the id prefix seen in the error line.
TEST(InterfaceLibraryLog, WrittenThroughTheLogLibrary) {
  WriteBytes(LogPath(), "");
  std::string params;
  ASSERT_TRUE(ParamFilePath(&params));
  WriteBytes(os::NativePath(params.c_str()), "[Logging]\r\nLOGGING=0x801\r\n");
  os::Handle module = os::LoadLibrary("VX3_GigE2.dll");
  ASSERT_NE(module, 0u);
  using OpenExt = uint32_t (*)(uint32_t, void**, void*);
  auto openExt = reinterpret_cast<OpenExt>(os::GetProcAddress(module, "Open_Cam_Ext"));
  ASSERT_NE(openExt, nullptr);
  void* handle = nullptr;
  EXPECT_NE(openExt(32, &handle, nullptr), 0u);
  // Unloading comes before the read because it writes the footer; openExt must not be called after
  // it.
  os::FreeLibrary(module);
  std::string text = ReadBytes(LogPath());
  EXPECT_NE(text.find("\r\nVX3_GigE2 Version: 4,1,0,230 created "), std::string::npos) << text;
  EXPECT_NE(text.find("0x0001 ERROR: Open_Cam_Ext: Invalid device number\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nLogging ended at "), std::string::npos) << text;
}

TEST(MessageLog, OnAndOff) {
  std::string path = gige2test::OlkFolder() + "/messages.log";
  EXPECT_EQ(message_log_enable(0, nullptr), 0u);  // nothing open
  ASSERT_EQ(message_log_enable(1, path.c_str()), 0u);
  ASSERT_EQ(message_log_enable(0, path.c_str()), 0u);
  std::string text = ReadBytes(path);
  // The file name itself stands in front of both messages, with no line break between them. The
  // start time is written hh:mm:ss and the end time hh:mm.ss.
  std::regex form(std::regex_replace(path, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") +
                  R"(GigE2 logfile log started \d\d:\d\d:\d\d)" +
                  std::regex_replace(path, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") +
                  "( logfile log ended \\d\\d:\\d\\d\\.\\d\\d\r\n\r\n)");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  // A missing folder and an overlong name give the same code.
  EXPECT_EQ(message_log_enable(1, (gige2test::OlkFolder() + "/missing/m.log").c_str()), 0xA0322004u);
  EXPECT_EQ(message_log_enable(1, std::string(600, 'x').c_str()), 0xA0322004u);
}

}  // namespace
