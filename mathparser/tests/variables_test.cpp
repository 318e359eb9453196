// The variable tables: the exists/define/set protocol, the two forms apart,
// argument checks, error texts per thread and concurrent use.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "api.h"

namespace mathparser_test {
namespace {

using Variables = MathParserTest;

// How the protocol library sets a variable: exists; -1 gives define, else set.
TEST_F(Variables, ExistsDefineSetEvaluate) {
  int64_t v = 3, r = 0;
  EXPECT_EQ(api.intExists("A"), -1);
  EXPECT_EQ(api.intSet("A", &v), -1);  // set does not define
  EXPECT_EQ(api.intExists("A"), -1);
  EXPECT_EQ(api.intDefine("A", &v), 0);
  EXPECT_EQ(api.intExists("A"), 0);
  EXPECT_EQ(api.intEvaluate("A * 2", &r), nullptr);
  EXPECT_EQ(r, 6);
  v = 10;
  EXPECT_EQ(api.intSet("A", &v), 0);
  EXPECT_EQ(api.intEvaluate("A * 2", &r), nullptr);
  EXPECT_EQ(r, 20);
  v = 11;
  EXPECT_EQ(api.intDefine("A", &v), 0);  // defining again just sets
  EXPECT_EQ(api.intEvaluate("A", &r), nullptr);
  EXPECT_EQ(r, 11);
  EXPECT_EQ(api.intExists("a"), -1);  // names are case-sensitive

  double d = 1.5, dr = 0;
  EXPECT_EQ(api.floatExists("TO"), -1);
  EXPECT_EQ(api.floatSet("TO", &d), -1);
  EXPECT_EQ(api.floatDefine("TO", &d), 0);
  EXPECT_EQ(api.floatExists("TO"), 0);
  d = -0.25;
  EXPECT_EQ(api.floatSet("TO", &d), 0);
  EXPECT_EQ(api.floatEvaluate("TO * 4", &dr), nullptr);
  EXPECT_EQ(dr, -1.0);
}

TEST_F(Variables, TheTwoFormsHaveSeparateTables) {
  int64_t i = 7, ir = 0;
  double d = 0.5, dr = 0;
  ASSERT_EQ(api.intDefine("FROM", &i), 0);
  EXPECT_EQ(api.floatExists("FROM"), -1);
  EXPECT_STREQ(api.floatEvaluate("FROM", &dr), "unknown variable 'FROM' at position 1");
  ASSERT_EQ(api.floatDefine("FROM", &d), 0);
  EXPECT_EQ(api.intEvaluate("FROM", &ir), nullptr);
  EXPECT_EQ(api.floatEvaluate("FROM", &dr), nullptr);
  EXPECT_EQ(ir, 7);
  EXPECT_EQ(dr, 0.5);
}

TEST_F(Variables, BadArgumentsAreRefused) {
  int64_t v = 1;
  double d = 1;
  for (const char* bad : {"", "1A", "A.B", "A B", "A-B", " A", "\xC3\xA4"}) {
    EXPECT_EQ(api.intDefine(bad, &v), -1) << bad;
    EXPECT_EQ(api.floatDefine(bad, &d), -1) << bad;
    EXPECT_EQ(api.intExists(bad), -1) << bad;
  }
  for (const char* good : {"_", "A1", "_x_9", "Width"}) EXPECT_EQ(api.intDefine(good, &v), 0) << good;
  EXPECT_EQ(api.intDefine(nullptr, &v), -1);
  EXPECT_EQ(api.intDefine("N", nullptr), -1);
  EXPECT_EQ(api.intExists("N"), -1);
  EXPECT_EQ(api.intSet("A1", nullptr), -1);
  EXPECT_EQ(api.intSet(nullptr, &v), -1);
  EXPECT_EQ(api.intExists(nullptr), -1);
  EXPECT_EQ(api.floatDefine(nullptr, &d), -1);
  EXPECT_EQ(api.floatSet("A1", nullptr), -1);
  EXPECT_EQ(api.floatExists(nullptr), -1);
  EXPECT_STREQ(api.intEvaluate(nullptr, &v), "no formula");
  EXPECT_STREQ(api.intEvaluate("1", nullptr), "no result pointer");
  EXPECT_STREQ(api.floatEvaluate(nullptr, &d), "no formula");
  EXPECT_STREQ(api.floatEvaluate("1", nullptr), "no result pointer");
}

// Variables live until the library is unloaded.
TEST_F(Variables, UnloadReleasesTheTables) {
  int64_t v = 5;
  ASSERT_EQ(api.intDefine("KEPT", &v), 0);
  api.Unload();
  ASSERT_TRUE(api.Load());
  EXPECT_EQ(api.intExists("KEPT"), -1);
}

// Two cameras' threads evaluate at once, each with variables of its own and
// with a shared one that a third thread keeps setting; every error text stays
// with its thread.
TEST_F(Variables, ConcurrentUse) {
  int64_t zero = 0;
  double dzero = 0;
  ASSERT_EQ(api.intDefine("SHARED", &zero), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> faults{0};
  std::thread setter([&] {
    for (int64_t n = 0; !stop; ++n) {
      if (api.intSet("SHARED", &n) != 0) ++faults;
      const std::string fresh = "V" + std::to_string(n % 500);  // the table grows meanwhile
      double d = static_cast<double>(n);
      if (api.floatExists(fresh.c_str()) == -1 ? api.floatDefine(fresh.c_str(), &d) : api.floatSet(fresh.c_str(), &d))
        ++faults;
    }
  });
  auto camera = [&](const std::string& own, const char* badFormula, const char* expectedError) {
    const std::string formula = own + " * 2 + SHARED * 0";
    for (int64_t n = 0; n < 20000; ++n) {
      if ((api.intExists(own.c_str()) == -1 ? api.intDefine(own.c_str(), &n) : api.intSet(own.c_str(), &n)) != 0)
        ++faults;
      int64_t r = -1;
      if (api.intEvaluate(formula.c_str(), &r) != nullptr || r != 2 * n) ++faults;
      double d = 0;
      const char* e = api.floatEvaluate(badFormula, &d);
      if (!e || std::string(e) != expectedError) ++faults;
    }
  };
  std::thread one(camera, "CAM1", "1 / 0", "division by zero at position 3");
  std::thread two(camera, "CAM2", "NOPE", "unknown variable 'NOPE' at position 1");
  one.join();
  two.join();
  stop = true;
  setter.join();
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(api.floatDefine("LAST", &dzero), 0);
}

}  // namespace
}  // namespace mathparser_test
