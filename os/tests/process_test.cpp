// Process start from a command line, its recorder, and the WOW64 setting.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "helper.h"
#include "os/file.h"
#include "os/process.h"
#include "os/process_info.h"
#include "os/process_recorder.h"
#include "os/system.h"

namespace {

// Runs a helper executable from command lines and checks that quoting, splitting, exit codes and
// start failures agree. Arguments are quoted into one line, the helper writes what it received to
// a file, and the test reads that file back for comparison. A recorder can take the place of real
// process starts while it is in scope. The output file has one fixed name, so the tests that use
// it must not run at the same time.
std::string HelperProgram() {
  std::string path = ostest::HelperPath();
#if defined(_WIN32)
  path += ".exe";
#endif
  return os::NativePath(path.c_str());
}

std::string OutputFile() {
  std::string folder;
  EXPECT_TRUE(os::GetKnownFolder(os::KnownFolder::Temp, &folder));
  return os::NativePath((folder + "/args.txt").c_str());
}

// Reads in binary mode so that no line-end translation hides a difference. An empty argument
// appears as an empty line and is kept as an empty string, while the final newline adds no extra
// entry.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Arguments that only survive a correct quoting: blanks, quotes, backslashes
// before a quote and at the end, an empty one.
const std::vector<std::string> kAwkwardArgs = {
    "plain", "two words", "say \"hi\"", "C:\\dir with blank\\", "a\\\\\"b", "", "tab\there",
};

// Sends the awkward arguments through a real process, which tests quoting against the parsing done
// by the started program and not just against the local splitter.
TEST(Process, QuotedArgumentsReachTheProgramAndItsExitCodeComesBack) {
  const std::string out = OutputFile();
  std::string line = os::QuoteArgument(HelperProgram()) + " args-write " + os::QuoteArgument(out);
  for (const std::string& a : kAwkwardArgs) line += " " + os::QuoteArgument(a);
  // The three extra entries are the program, the args-write command and the output path; with
  // seven arguments the total is 10.
  EXPECT_EQ(os::SplitCommandLine(line).size(), 3 + kAwkwardArgs.size());
  uint32_t code = 0;
  ASSERT_TRUE(os::RunProcess(line, &code)) << os::GetLastError();
  // The helper ends args-write with 5, a value that a default of 0 could not imitate.
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(ReadLines(out), kAwkwardArgs);

  // The suffix goes inside the quotes, so the line is well formed and the start fails because the
  // program does not exist.
  EXPECT_FALSE(os::RunProcess(os::QuoteArgument(HelperProgram() + "-missing") + " x", &code));
  EXPECT_FALSE(os::RunProcess("", &code));
}

// Pins the rules for blanks, quotes and backslashes, including the gap between an empty line,
// which has no arguments, and a pair of quotes, which is one empty argument.
TEST(Process, SplitFollowsTheRuntimeRules) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(os::SplitCommandLine("  a  b\t c "), (Args{"a", "b", "c"}));
  // A closing quote does not end the argument; just an unquoted blank does, so c joins the quoted
  // part.
  EXPECT_EQ(os::SplitCommandLine("\"a b\"c d"), (Args{"a bc", "d"}));
  // Backslashes matter only before a quote. The pair between a and b stays, three before a quote
  // give one backslash and a literal quote, and the two at the end give one backslash and a quote
  // that is dropped.
  EXPECT_EQ(os::SplitCommandLine("a\\\\b \\\"x\\\\\\\"y\\\\\""), (Args{"a\\\\b", "\"x\\\"y\\"}));
  EXPECT_EQ(os::SplitCommandLine("\"\""), (Args{""}));
  EXPECT_EQ(os::SplitCommandLine(""), Args{});
}

// The same line runs first under the recorder and then for real, so the output file shows whether
// a process was started.
TEST(Process, RecorderTakesEveryLineAndStartsNothing) {
  const std::string out = OutputFile();
  (void)os::DeleteFile(out.c_str());
  const std::string line = os::QuoteArgument(HelperProgram()) + " args-write " + os::QuoteArgument(out) + " x";
  {
    os::ProcessRecorder recorder;
    std::vector<std::string> acted;
    // Sets exit code 1 and a callback for netsh lines. The helper line does not match, so it gets
    // 0 and skips the callback.
    recorder.Script("netsh ", 1, [&](const std::string& l) { acted.push_back(l); });
    // Starts at a value neither run returns, so an unwritten exit code would show.
    uint32_t code = 99;
    ASSERT_TRUE(os::RunProcess("netsh interface ipv4 show", &code));
    EXPECT_EQ(code, 1u);
    ASSERT_TRUE(os::RunProcess(line, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"netsh interface ipv4 show", line}));
    EXPECT_EQ(acted, std::vector<std::string>{"netsh interface ipv4 show"});
    EXPECT_FALSE(os::FileExists(out.c_str()));
    // From here even a line that would otherwise be recorded reports a failed start.
    recorder.FailStarts();
    EXPECT_FALSE(os::RunProcess("netsh", &code));
  }
  uint32_t code = 0;
  // The recorder went out of scope above, so the helper really runs, returns its own 5 and creates
  // the file.
  ASSERT_TRUE(os::RunProcess(line, &code));  // the system again
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(os::FileExists(out.c_str()));
}

// Forces both answers in turn and then removes the setting. The real answer depends on the host,
// so it is saved first and compared at the end.
TEST(System, Wow64SettingHoldsUntilRemoved) {
  const bool actual = os::IsWow64Process();
  ASSERT_TRUE(os::SetWow64Override(os::Wow64Override::Wow64));
  EXPECT_TRUE(os::IsWow64Process());
  ASSERT_TRUE(os::SetWow64Override(os::Wow64Override::Native));
  EXPECT_FALSE(os::IsWow64Process());
  ASSERT_TRUE(os::SetWow64Override(os::Wow64Override::Actual));
  EXPECT_EQ(os::IsWow64Process(), actual);
}

}  // namespace
