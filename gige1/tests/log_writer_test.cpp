// The log-line writer: the line's layout, the cut of long lines, the filter
// and the shown error lines in each state, the plug-in's form, and lines of
// many threads.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gige1/log_writer.h"
#include "support.h"

namespace {

using gige1::LogWriter;
using gige1test::FileText;

// The error lines a writer showed.
std::mutex g_shownLock;
// Writers may call Show from several threads, so the list is reached under the lock.
std::vector<std::string> g_shown;  // guarded by g_shownLock
void Show(const char* line) {
  std::lock_guard<std::mutex> g(g_shownLock);
  g_shown.emplace_back(line);
}
// Returns a copy made under the lock, so a test can index it without holding the lock.
std::vector<std::string> Shown() {
  std::lock_guard<std::mutex> g(g_shownLock);
  return g_shown;
}

// 500 counts the terminating zero, so at most 499 bytes of a line reach the file; Show receives
// the error lines.
constexpr gige1::LogWriterShape kLibraryShape{500, &Show};

// The handle prefix of a line: all hexadecimal digits of a pointer.
std::string HandleText(uintptr_t handle) {
  char text[32];
  // Two digits per pointer byte: with 8-byte pointers, 0x2A becomes 000000000000002A.
  std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(handle));
  return text;
}

class Writer : public ::testing::Test {
 protected:
  void Open(LogWriter* w) {
    // Creating the file anew drops what an earlier case wrote, and sharing it for reading lets
    // Text() open it while the writer still holds it.
    w->Attach(os::CreateFile(path_.c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                             os::kCreateAlways, os::kFileAttributeNormal));
    // A failed ASSERT leaves only this helper; the calling test goes on, already marked as failed.
    ASSERT_TRUE(w->HasFile());
  }
  std::string Text() const { return FileText(path_); }
  const std::string path_ = gige1test::KnownFolder(os::KnownFolder::Temp, "\\writer.log");
};

struct LayoutCase {
  const char* name;
  // A line passes when its mask shares a bit with the writer's: 0x1 passes 0x9, but 0x8 does not
  // pass 0x1.
  uint32_t lineMask;
  uint32_t logMask;
  const char* pattern;  // of the whole file; empty: nothing written
  bool shown;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public Writer, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, OfTheLine) {
  const LayoutCase& c = GetParam();
  LogWriter w(kLibraryShape, c.logMask);
  Open(&w);
  w.Write(c.lineMask, 0x2A, "Close_Cam: Camera num %d closed successfully.", 3);
  const std::string handle = HandleText(0x2A);
  std::string pattern = c.pattern;
  // The handle's width depends on the platform, so the patterns carry a placeholder that is filled
  // in here.
  if (const size_t at = pattern.find("HANDLE"); at != std::string::npos) pattern.replace(at, 6, handle);
  if (pattern.empty())
    EXPECT_EQ(Text(), "");
  else
    EXPECT_TRUE(std::regex_match(Text(), std::regex(pattern))) << Text();
  EXPECT_EQ(Shown().size(), c.shown ? 1u : 0u);
  if (c.shown) {
    // The shown line is the file's line without its line end.
    EXPECT_EQ(Shown()[0] + "\r\n", Text());
  }
}

// Ends with the blank after the milliseconds, so the next part of a pattern follows directly.
constexpr char kTime[] = R"(\d\d:\d\d:\d\d\.\d{3} )";
const std::string kErrorLine = std::string("ERROR ") + kTime + "HANDLE Close_Cam: Camera num 3 closed successfully\\.\r\n";
const std::string kCourseLine = std::string(kTime) + "HANDLE Close_Cam: Camera num 3 closed successfully\\.\r\n";
const std::string kDeltaLine = std::string(kTime) + "000000ms HANDLE Close_Cam: Camera num 3 closed successfully\\.\r\n";

// The cases keep bare pointers into the pattern strings above, which works because those strings
// live as long as the program.
INSTANTIATE_TEST_SUITE_P(
    Writer, Layout,
    ::testing::Values(LayoutCase{"ErrorLineIsMarkedAndShown", 0x1, 0x1, kErrorLine.c_str(), true},
                      LayoutCase{"CourseLine", 0x8, 0x8, kCourseLine.c_str(), false},
                      LayoutCase{"FirstDeltaIsZero", 0x8, 0x8 | gige1::kLogDelta, kDeltaLine.c_str(), false},
                      LayoutCase{"ErrorLineBesideCourseLines", 0x1, 0x9, kErrorLine.c_str(), true},
                      LayoutCase{"FilteredLine", 0x8, 0x1, "", false},
                      LayoutCase{"ErrorLineOfAMaskWithoutErrors", 0x1, 0x8, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
  const char* name;
  // Counts the time and handle prefix, but not the two bytes of the line end.
  int lineLength;  // the line as the message would make it
  size_t written;
  bool lineEnd;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class Cut : public Writer, public ::testing::WithParamInterface<CutCase> {};

TEST_P(Cut, LongLine) {
  const CutCase& c = GetParam();
  LogWriter w(kLibraryShape, 0x8);
  Open(&w);
  // 13 characters of "hh:mm:ss.mmm ", the handle digits and a blank: 30 with 8-byte pointers, so a
  // line of 497 needs a message of 467.
  const int prefix = 13 + static_cast<int>(2 * sizeof(void*)) + 1;
  w.Write(0x8, 1, "%s", std::string(static_cast<size_t>(c.lineLength - prefix), 'x').c_str());
  const std::string text = Text();
  EXPECT_EQ(text.size(), c.written);
  EXPECT_EQ(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n", c.lineEnd);
}

// With room for 499 bytes, 497 + 2 just fits. At 498 the line end would need 500, so it is dropped
// whole instead of leaving a lone carriage return. A longer message is itself cut at 499.
INSTANTIATE_TEST_SUITE_P(Writer, Cut,
                         ::testing::Values(CutCase{"LineEndStillFits", 497, 499, true},
                                           CutCase{"LineEndNoLongerFits", 498, 498, false},
                                           CutCase{"MessageOf600BytesIsCut", 600 + 30, 499, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes one writer through its states in order: off, set up without a file, with a file, off
// again. Without a file an error line is shown, a course line vanishes and Append reports false.
TEST_F(Writer, WithoutFileErrorsAreShownOnlyAndWhenOffNothingIs) {
  LogWriter w(kLibraryShape, 0xFFFFFFFF);
  w.Write(0x1, 1, "while off");
  EXPECT_TRUE(Shown().empty());
  w.SetUpWithoutFile();
  w.Write(0x1, 1, "without file");
  w.Write(0x8, 1, "course without file");
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].find("without file"), std::string::npos);
  EXPECT_FALSE(w.Append("x", 1));
  Open(&w);
  w.Write(0x8, 1, "to the file");
  w.TurnOff();
  w.Write(0x8, 1, "after the end");
  EXPECT_NE(Text().find("to the file\r\n"), std::string::npos);
  EXPECT_EQ(Text().find("after"), std::string::npos);
}

// This shape has no 500-byte limit and no function to show errors. The wide format still takes a
// narrow string for %s, and the euro sign comes out as a question mark.
TEST_F(Writer, InstallerFormTakesWideFormatsAndLongLinesAndShowsNothing) {
  LogWriter w(gige1::kInstallerLogShape, 0x9);
  Open(&w);
  const std::string long900(900, 'y');
  w.WriteWide(0x1, 1, u"Install_GigE_G2: %s %d\u20ac", long900.c_str(), 7);
  EXPECT_TRUE(Shown().empty());
  const std::string text = Text();
  EXPECT_EQ(text.rfind("ERROR ", 0), 0u) << text;
  EXPECT_NE(text.find("Install_GigE_G2: " + long900 + " 7?\r\n"), std::string::npos) << text;
}

TEST_F(Writer, LinesOfManyThreadsStayWholeWhileTheFileChanges) {
  LogWriter w(kLibraryShape, 0x8);
  Open(&w);
  constexpr int kThreads = 4, kLines = 250, kFiles = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&w, t] {
      for (int i = 0; i < kLines; ++i)
        w.Write(0x8, 1, "thread %d line %03d %s", t, i, std::string(40, static_cast<char>('a' + t)).c_str());
    });
  // Each switch hands the next line to the next file; none is lost or torn.
  std::vector<std::string> paths{path_};
  for (int f = 1; f < kFiles; ++f) {
    paths.push_back(gige1test::KnownFolder(os::KnownFolder::Temp, ("\\writer" + std::to_string(f) + ".log").c_str()));
    w.Attach(os::CreateFile(paths.back().c_str(), os::kGenericRead | os::kGenericWrite, os::kFileShareRead,
                            os::kCreateAlways, os::kFileAttributeNormal));
  }
  // The threads use w by reference and a line written after TurnOff is lost, so all of them must
  // end first.
  for (auto& th : threads) th.join();
  w.TurnOff();
  // Group 2 is the first filler letter and \2{39} demands 39 more of it, so a line mixed from two
  // threads does not match.
  const std::regex line(R"(\d\d:\d\d:\d\d\.\d{3} [0-9A-F]+ thread (\d) line \d{3} ([a-d])\2{39})");
  int count = 0;
  for (const std::string& path : paths) {
    const std::string text = FileText(path);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << path;
      std::smatch m;
      const std::string one = text.substr(at, end - at);
      ASSERT_TRUE(std::regex_match(one, m, line)) << one;
      // Ties the filler to the thread number: thread 2 must have written the letter c.
      EXPECT_EQ(m[2].str()[0], 'a' + std::stoi(m[1].str()));
      ++count;
      at = end + 2;
    }
  }
  // 4 threads with 250 lines each: the four files together must hold 1000 lines.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
