// The grammar of both forms: one table of formulas with their values or
// error texts, over a fixed set of variables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>

#include "api.h"

namespace mathparser_test {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

enum class Form { Integer, Float };

// One row of the table. form selects the function to call and which of integer and real is
// compared; with a non-null error neither value is looked at.
struct Case {
  Form form;
  const char* formula;
  int64_t integer;    // expected value, integer form
  double real;        // expected value, float form
  const char* error;  // expected error text, or null
};

// The four builders zero the fields that their kind of case does not use, which keeps the rows of
// the table short.
Case I(const char* f, int64_t v) { return {Form::Integer, f, v, 0, nullptr}; }
Case F(const char* f, double v) { return {Form::Float, f, 0, v, nullptr}; }
Case IE(const char* f, const char* e) { return {Form::Integer, f, 0, 0, e}; }
Case FE(const char* f, const char* e) { return {Form::Float, f, 0, 0, e}; }

// Many rows tell two readings of the grammar apart. "2 ** 3 ** 2" is 2 ** 9 = 512, so ** groups to
// the right; "-2 ** 2" is 4, so the unary minus binds tighter than **. In "5 & 3 = 1" the
// comparison goes first: 5 & 0 = 0, where the other order would give 1. "1 | 2 ^ 3 & 4" runs &, ^,
// | as 0, 2, 3. Positions in error texts count from 1, blanks included, and name the operator for
// a failed operation: the '/' of "1 / B" is at 3.
const Case kCases[] = {
    // Precedence and associativity
    I("1 + 2 * 3", 7), I("(1 + 2) * 3", 9), I("10 - 4 - 3", 3), I("2 ** 3 ** 2", 512),
    I("-2 ** 2", 4), I("2 * 3 ** 2", 18), I("1 + 2 << 1", 6), I("1 | 2 ^ 3 & 4", 3),
    I("1 < 2 = 1", 1), I("2 = 2 && 3 <> 4", 1), I("0 || 2 && 0", 0), I("5 & 3 = 1", 0),
    I("0 ? 1 : 2 ? 3 : 4", 3), I("1 ? 2 : 3 + 10", 2), I("1 ? 0 ? 5 : 6 : 7", 6),
    I(" \t(A\r\n+ 1) ", 4), I("--5", 5), I("-+-5", 5),
    // Integer arithmetic
    I("A * 2", 6), I("7 / 2", 3), I("-7 / 2", -3), I("-7 % 3", -1), I("7 % -3", 1),
    I("2 ** 10", 1024), I("2 ** -1", 0), I("-1 ** -3", -1), I("1 ** -5", 1),
    I("3 ** 41", -420491770248316829), I("2 ** 64", 0),
    I("1 << 4", 16), I("1 << 63", kMin), I("1 << 64", 0), I("-16 >> 2", -4), I("-1 >> 100", -1),
    I("6 & 3", 2), I("6 | 3", 7), I("6 ^ 3", 5), I("~0", -1), I("!0", 1), I("!C", 0),
    I("3 <= 3", 1), I("3 >= 4", 0), I("3 > 2", 1), I("2 < 2", 0),
    I("SGN(C)", -1), I("SGN(0)", 0), I("NEG(5)", -5), I("ABS(C)", 7), I("ABS (A)", 3),
    // Literals and 64-bit limits, wrapping without overflow traps
    I("0x10 + 0XfF", 271), I("0xFFFFFFFFFFFFFFFF", -1), I("0x00000000000000000001", 1),
    I("9223372036854775807", kMax), I("-9223372036854775808", kMin), I("010", 10),
    I("BIG + 1", kMin), I("MIN - 1", kMax), I("MIN * -1", kMin), I("-MIN", kMin), I("MIN / -1", kMin),
    I("MIN % -1", 0), I("ABS(MIN)", kMin), I("NEG(MIN)", kMin), I("MIN ** 2", 0),
    // Short circuits evaluate only the branch taken
    I("B = 0 ? 0 : 10 / B", 0), I("B && 1 / B", 0), I("1 || 1 % B", 1), I("1 ? 1 : 1 << -1", 1),
    // Integer errors
    IE("1 / B", "division by zero at position 3"), IE("1 % 0", "modulo by zero at position 3"),
    IE("0 ** -1", "division by zero at position 3"), IE("1 << -1", "negative shift count at position 3"),
    IE("1 >> C", "negative shift count at position 3"),
    IE("9223372036854775808", "number out of range at position 1"),
    IE("-9223372036854775809", "number out of range at position 2"),
    IE("0x10000000000000000", "number out of range at position 1"),
    IE("1.5", "floating-point number in an integer formula at position 1"),
    IE("12ab", "invalid number at position 1"), IE("0x", "invalid number at position 1"),
    IE("1e3", "invalid number at position 1"),
    IE("", "empty formula"), IE(" \t ", "empty formula"),
    IE("1 +", "expected an operand at the end of the formula"),
    IE("(1 + 2", "expected ')' at the end of the formula"),
    IE("1 + 2)", "unexpected ')' at position 6"), IE("A A", "unexpected 'A' at position 3"),
    IE("1 ? 2", "expected ':' at the end of the formula"),
    IE("1 == 1", "unexpected '=' at position 4"), IE("1 != 1", "unexpected '!' at position 3"),
    IE("1 $ 2", "unexpected '$' at position 3"), IE("1 +\x01", "unexpected character 0x01 at position 4"),
    IE("UNKNOWN + 1", "unknown variable 'UNKNOWN' at position 1"),
    IE("a + 1", "unknown variable 'a' at position 1"),
    IE("0 ? NOPE : 1", "unknown variable 'NOPE' at position 5"),
    IE("FOO(1)", "unknown function 'FOO' at position 1"),
    IE("PI", "unknown variable 'PI' at position 1"), IE("SQRT(4)", "unknown function 'SQRT' at position 1"),
    IE("ABS(1, 2)", "expected ')' at position 6"),
    IE("X", "unknown variable 'X' at position 1"),  // the float table is another table

    // Float arithmetic
    F("1.5 * 2", 3.0), F(".5 + 1e1", 10.5), F("2.5E-1", 0.25), F("1.", 1.0), F("X / 2", 1.25),
    F("7 % 2.5", 2.0), F("-7 % 2", -1.0), F("2 ** 0.5", std::sqrt(2.0)), F("2 ** -1", 0.5),
    F("-2 ** 2", 4.0), F("10 - 4 - 3", 3.0), F("0.1 + 0.2 = 0.3", 0.0), F("X > 2 && X < 3", 1.0),
    F("!0.0", 1.0), F("1 && 0.5", 1.0), F("0x10", 16.0), F("0xFFFFFFFFFFFFFFFF", -1.0),
    F("-9223372036854775808", -9223372036854775808.0), F("99999999999999999999", 1e20),
    F("6 & 3", 2.0), F("2.9 | 4", 6.0), F("1 << 3", 8.0), F("-16 >> 2", -4.0), F("~0", -1.0),
    F("Z = 0 ? 1 : 1 / Z", 1.0),
    // Functions and constants
    F("SGN(-0.5)", -1.0), F("NEG(2)", -2.0), F("ABS(-2)", 2.0), F("SQRT(16)", 4.0),
    F("TRUNC(-2.7)", -2.0), F("FLOOR(-2.5)", -3.0), F("CEIL(2.1)", 3.0), F("ROUND(2.5)", 3.0),
    F("ROUND(-2.5)", -3.0), F("EXP(0)", 1.0), F("LN(E)", 1.0), F("LG(1000)", 3.0),
    F("SIN(ACOS(-1) / 2)", 1.0), F("COS(0)", 1.0), F("TAN(0)", 0.0), F("ASIN(1)", std::numbers::pi / 2),
    F("ACOS(1)", 0.0), F("ATAN(1) * 4", std::numbers::pi), F("E", std::numbers::e),
    F("PI", 3.0),  // a defined variable hides the constant
    // Float errors
    FE("1 / Z", "division by zero at position 3"), FE("5 % 0", "modulo by zero at position 3"),
    FE("SQRT(-1)", "argument of SQRT out of range at position 1"),
    FE("LN(0)", "argument of LN out of range at position 1"),
    FE("ASIN(2)", "argument of ASIN out of range at position 1"),
    FE("EXP(1000)", "argument of EXP out of range at position 1"),
    FE("1e308 * 10", "result of '*' is not a finite number at position 7"),
    FE("10 ** 400", "result of '**' is not a finite number at position 4"),
    FE("1e400", "number out of range at position 1"),
    FE("1e19 & 1", "operand of '&' out of integer range at position 6"),
    FE("~1e19", "operand of '~' out of integer range at position 1"),
    FE("INF_VALUE", "result is not a finite number"),
    FE("0x1.8", "invalid number at position 1"), FE("1.5.5", "invalid number at position 1"),
    FE("2e", "invalid number at position 1"),
    FE("SQRT 4", "unknown variable 'SQRT' at position 1"),
    FE("ROUND(1, 2)", "expected ')' at position 8"),
    FE("A", "unknown variable 'A' at position 1"),  // the integer table is another table
};

// Supplies the variables that the rows of kCases rely on; changing a name or value here changes
// what those rows expect.
class Formulas : public MathParserTest {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, since it binds the functions that DefineInt and
    // DefineFloat call.
    MathParserTest::SetUp();
    DefineInt("A", 3);
    // Zero serves the division errors and the short circuits: "B && 1 / B" gives 0 only if the
    // right side is never computed. Z does the same for the float form.
    DefineInt("B", 0);
    DefineInt("C", -7);
    // BIG and MIN sit at the two ends of int64_t, so that one step beyond must wrap: BIG + 1 is
    // kMin and MIN - 1 is kMax.
    DefineInt("BIG", kMax);
    DefineInt("MIN", kMin);
    // A exists only in the integer table and X only in the float table; the rows expecting them to
    // be unknown in the other form depend on that.
    DefineFloat("X", 2.5);
    DefineFloat("Z", 0.0);
    DefineFloat("PI", 3.0);
    // A literal such as 1e400 is refused while it is read, so infinity has to come in through a
    // variable to reach the check of the final result.
    DefineFloat("INF_VALUE", std::numeric_limits<double>::infinity());
  }

  // Empty when the case holds, else what went wrong.
  std::string Check(const Case& c) {
    // Integers must match exactly, because wrapped results such as kMin leave no room for a
    // tolerance.
    if (c.form == Form::Integer)
      return Outcome<int64_t>(api.intEvaluate, c, [&](int64_t v) { return v == c.integer; });
    return Outcome<double>(api.floatEvaluate, c, [&](double v) {
      // The tolerance is absolute up to magnitude 1 and relative above it: 1e-12 for an expected
      // 0.25, but 1e8 for 1e20. A NaN fails, as its comparison is false.
      return std::fabs(v - c.real) <= 1e-12 * std::max(1.0, std::fabs(c.real));
    });
  }

  // Shared by both forms: evaluate is the bound function and matches judges a successful value.
  // Returning a text instead of asserting lets the caller add the formula to the message.
  template <class T, class Evaluate, class Matches>
  static std::string Outcome(Evaluate evaluate, const Case& c, Matches matches) {
    // A marker that no case expects: it shows a failure that wrote to the result as well as a
    // success that stored nothing.
    T v = 12345;
    const char* error = evaluate(c.formula, &v);
    if (c.error) {
      if (!error) return "no error, value " + std::to_string(v);
      if (v != 12345) return "result written on failure";
      // Converting to std::string compares the characters; two char pointers would compare
      // addresses. The whole text must agree, position included.
      return error == std::string(c.error) ? "" : "error \"" + std::string(error) + "\"";
    }
    if (error) return "error \"" + std::string(error) + "\"";
    return matches(v) ? "" : "value " + std::to_string(v);
  }
};

// EXPECT_EQ rather than ASSERT_EQ, so that one failing row does not hide the rows after it.
TEST_F(Formulas, TableOfCases) {
  for (const Case& c : kCases)
    EXPECT_EQ(Check(c), "") << (c.form == Form::Integer ? "integer" : "float") << " form: \"" << c.formula
                            << "\"";
}

// Gives n copies of s in a row, or an empty string when n is 0 or less.
std::string Repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Hostile nesting ends with an error, not a stack overflow, in both forms;
// moderate nesting is fine.
TEST_F(Formulas, DeepNestingIsRefused) {
  const std::string prefix = "formula nested too deeply at position ";
  // Each formula reaches the limit by another way of nesting: parentheses, the two unary
  // operators, right-grouping **, the branches of ?:, function arguments and right-hand operands.
  // All go far beyond kMaxNesting (200). The last one never closes its parentheses, so the depth
  // error must come before the one for a missing ')'.
  const std::string formulas[] = {
      Repeat("(", 100000) + "1" + Repeat(")", 100000), Repeat("- ", 100000) + "1", Repeat("~", 100000) + "1",
      "2" + Repeat("**2", 50000), Repeat("1?", 50000) + "1" + Repeat(":1", 50000),
      Repeat("ABS(", 100000) + "1" + Repeat(")", 100000), Repeat("1+(", 100000) + "1",
  };
  for (const std::string& f : formulas) {
    int64_t i = 0;
    double d = 0;
    const char* e = api.intEvaluate(f.c_str(), &i);
    ASSERT_NE(e, nullptr);
    // Only the prefix is compared, because the position where the limit is hit differs between the
    // formulas.
    EXPECT_EQ(std::string(e).substr(0, prefix.size()), prefix) << e;
    // Both calls write to the same error buffer of this thread, so the integer text has to be
    // checked before this one replaces it.
    e = api.floatEvaluate(f.c_str(), &d);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e).substr(0, prefix.size()), prefix) << e;
  }
  // 40 parentheses stay well below kMaxNesting, so the value of A must come through unchanged.
  const std::string nested = Repeat("(", 40) + "A" + Repeat(")", 40);
  int64_t v = 0;
  EXPECT_EQ(api.intEvaluate(nested.c_str(), &v), nullptr);
  EXPECT_EQ(v, 3);
}

// Length alone is no problem: a formula of a million terms.
TEST_F(Formulas, HugeFormulas) {
  std::string f = "1";
  // i runs from 1 to 999999: the 500000 odd steps add A (3) and the 499999 even ones subtract 1,
  // giving 1 + 1500000 - 499999 = 1000002. A chain of + and - must not cost a nesting level per
  // term, or the limit would refuse it.
  for (int i = 1; i < 1000000; ++i) f += (i % 2) ? "+A" : "-1";
  int64_t v = 0;
  ASSERT_EQ(api.intEvaluate(f.c_str(), &v), nullptr);
  EXPECT_EQ(v, 1 + 500000 * 3 - 499999);
  double d = 0;
  f = "X";
  for (int i = 1; i < 1000000; ++i) f += "+X";
  ASSERT_EQ(api.floatEvaluate(f.c_str(), &d), nullptr);
  // A million terms of 2.5. Every partial sum is a multiple of 0.5 and small enough for a double
  // to hold exactly, so no rounding error builds up.
  EXPECT_DOUBLE_EQ(d, 2500000.0);
  // A long unknown name is cut in the text, which keeps its position.
  const std::string name(10000, 'Q');
  // The joined string is gone after this statement, but e stays readable because it points to the
  // thread's error buffer and not into the formula.
  const char* e = api.intEvaluate(("1 + " + name).c_str(), &v);
  ASSERT_NE(e, nullptr);
  // The position follows the name in the text, so 10000 letters would push it out of the 256-byte
  // buffer; 64 letters and "..." leave room. The name starts at 5, after the four characters "1 +
  // ".
  EXPECT_EQ(std::string(e), "unknown variable '" + std::string(64, 'Q') + "...' at position 5");
}

}  // namespace
}  // namespace mathparser_test
