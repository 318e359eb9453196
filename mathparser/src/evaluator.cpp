// A precedence-climbing parser that evaluates while it reads: no syntax tree,
// so a formula of any length needs no memory beyond its nesting. Branches
// that short-circuit (&&, ||, ?:) are read in full but not evaluated, so
// "B = 0 ? 0 : A / B" is no division by zero.
#include "evaluator.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <utility>

namespace mathparser {
namespace {

// And and Or do not reach the Binary functions, because ParseExpression handles them itself in
// order to skip the right operand.
enum class Op { Pow, Mul, Div, Mod, Add, Sub, Shl, Shr, Lt, Gt, Le, Ge, Eq, Ne, BitAnd, BitXor, BitOr, And, Or };

struct BinaryOp {
  std::string_view spelling;
  int precedence;  // higher binds tighter; all but ** associate to the left
  Op op;
};

// ParseExpression recognises right associativity by this value, so an operator added at the same
// level would become right-associative too.
constexpr int kPowPrecedence = 11;

// Longer spellings first, so that "<=" is not read as "<".
constexpr BinaryOp kBinaryOps[] = {
    {"**", kPowPrecedence, Op::Pow},
    {"<<", 8, Op::Shl}, {">>", 8, Op::Shr}, {"<=", 7, Op::Le}, {">=", 7, Op::Ge}, {"<>", 6, Op::Ne},
    {"&&", 2, Op::And}, {"||", 1, Op::Or},
    {"*", 10, Op::Mul}, {"/", 10, Op::Div}, {"%", 10, Op::Mod}, {"+", 9, Op::Add}, {"-", 9, Op::Sub},
    {"<", 7, Op::Lt}, {">", 7, Op::Gt}, {"=", 6, Op::Eq},
    {"&", 5, Op::BitAnd}, {"^", 4, Op::BitXor}, {"|", 3, Op::BitOr},
};

// Larger than any real offset, so WriteError has to exclude it before it tests for the end of the
// formula.
constexpr size_t kNoPosition = static_cast<size_t>(-1);

// Thrown by Fail from any depth of the recursion and turned into text in Evaluate, so it does not
// leave this source.
struct FormulaError {
  size_t offset;  // 0-based, or kNoPosition
  std::string text;
};

[[noreturn]] void Fail(size_t offset, std::string text) { throw FormulaError{offset, std::move(text)}; }

std::string Quote(std::string_view name) {
  constexpr size_t kShown = 64;  // keeps the position visible in the text
  if (name.size() > kShown) return "'" + std::string(name.substr(0, kShown)) + "...'";
  return "'" + std::string(name) + "'";
}

// Spaces, control characters and bytes from 0x7F up are shown in hex. The cast through unsigned
// char keeps byte 0xE9 from being sign-extended to 0xFFFFFFE9.
std::string QuoteChar(char c) {
  if (c > ' ' && c < 0x7F) return std::string("'") + c + "'";
  char buf[24];
  std::snprintf(buf, sizeof buf, "character 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return buf;
}

// The result is 1 or 0 in the operand type, so it can be used in further arithmetic. An operator
// that Binary does not list ends up here and, if not listed here either, is treated as "<>".
template <class T>
T Compare(Op op, T a, T b) {
  switch (op) {
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
    case Op::Eq: return a == b;
    default: return a != b;  // Op::Ne
  }
}

template <class T>
struct Function {
  std::string_view name;
  T (*apply)(T);
};

template <class T>
struct Constant {
  std::string_view name;
  T value;
};

// Compares exactly, including case, and returns null for no match. An empty table simply skips the
// loop.
template <class Table>
auto FindByName(const Table& table, std::string_view name) -> decltype(&table[0]) {
  for (const auto& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

// Two's-complement arithmetic without signed overflow: computed in uint64_t,
// whose conversion back to int64_t is modular.
int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }
// The lowest value has no positive counterpart and comes back unchanged.
int64_t Negate(int64_t a) { return Wrap(0 - static_cast<uint64_t>(a)); }

int64_t IntPower(int64_t base, int64_t exponent, size_t at) {
  if (exponent < 0) {  // 1 / base ** -exponent, truncated
    if (base == 0) Fail(at, "division by zero");
    if (base == 1) return 1;
    // The lowest bit tells odd from even for negative exponents as well: -3 & 1 is 1, so (-1) **
    // -3 is -1.
    if (base == -1) return (exponent & 1) ? -1 : 1;
    return 0;
  }
  uint64_t result = 1, square = static_cast<uint64_t>(base);
  // Squares once per bit of the exponent. For 3 ** 5 the result goes 1, 3, 3, 243 while the square
  // goes 3, 9, 81. Unsigned arithmetic makes overflow wrap.
  for (uint64_t e = static_cast<uint64_t>(exponent); e != 0; e >>= 1) {
    if (e & 1) result *= square;
    square *= square;
  }
  return Wrap(result);
}

// Supplies what Parser needs from a number type: Value, kFloat, Truthy, Binary, Unary and the two
// name tables. FloatForm must offer the same members.
struct IntegerForm {
  using Value = int64_t;
  static constexpr bool kFloat = false;

  static bool Truthy(Value v) { return v != 0; }

  static Value Binary(const BinaryOp& op, Value a, Value b, size_t at) {
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op.op) {
      case Op::Pow: return IntPower(a, b, at);
      case Op::Mul: return Wrap(ua * ub);
      case Op::Div:
        if (b == 0) Fail(at, "division by zero");
        return b == -1 ? Negate(a) : a / b;  // INT64_MIN / -1 wraps
      case Op::Mod:
        if (b == 0) Fail(at, "modulo by zero");
        // INT64_MIN % -1 overflows in C++ just as the division does, and the remainder by -1 is 0
        // for every operand.
        return b == -1 ? 0 : a % b;
      case Op::Add: return Wrap(ua + ub);
      case Op::Sub: return Wrap(ua - ub);
      case Op::Shl:
        if (b < 0) Fail(at, "negative shift count");
        // C++ leaves shifts by 64 or more undefined, so they are answered without shifting.
        return b >= 64 ? 0 : Wrap(ua << b);
      case Op::Shr:
        if (b < 0) Fail(at, "negative shift count");
        // The sign fills from the left: -5 >> 1 is -3, while -5 / 2 is -2, and -5 >> 70 is -1.
        return b >= 64 ? (a < 0 ? -1 : 0) : a >> b;  // arithmetic
      case Op::BitAnd: return a & b;
      case Op::BitXor: return a ^ b;
      case Op::BitOr: return a | b;
      default: return Compare(op.op, a, b);
    }
  }

  // No integer operator can fail here. The unnamed offset only keeps the signature equal to that
  // of FloatForm.
  static Value Unary(char op, Value a, size_t) {
    switch (op) {
      case '-': return Negate(a);
      case '~': return ~a;
      case '!': return a == 0;
      default: return a;  // '+'
    }
  }

  static constexpr Function<Value> kFunctions[] = {
      {"SGN", [](Value a) -> Value { return (a > 0) - (a < 0); }},
      {"NEG", [](Value a) { return Negate(a); }},
      {"ABS", [](Value a) { return a < 0 ? Negate(a) : a; }},
  };
  static constexpr std::array<Constant<Value>, 0> kConstants{};
};

// The bit and shift operators of the float form work on 64-bit integers.
int64_t ToInteger(double v, std::string_view op, size_t at) {
  constexpr double kTwo63 = 9223372036854775808.0;
  // The upper bound is exclusive because 2^63 is exact as a double but one too large for int64_t.
  // Writing the test as a negated range also refuses NaN, which fails every comparison.
  if (!(v >= -kTwo63 && v < kTwo63)) Fail(at, "operand of '" + std::string(op) + "' out of integer range");
  return static_cast<int64_t>(v);
}

struct FloatForm {
  using Value = double;
  static constexpr bool kFloat = true;

  static bool Truthy(Value v) { return v != 0.0; }

  static Value Binary(const BinaryOp& op, Value a, Value b, size_t at) {
    Value r;
    switch (op.op) {
      case Op::Pow: r = std::pow(a, b); break;
      case Op::Mul: r = a * b; break;
      case Op::Div:
        if (b == 0.0) Fail(at, "division by zero");
        r = a / b;
        break;
      case Op::Mod:
        if (b == 0.0) Fail(at, "modulo by zero");
        r = std::fmod(a, b);
        break;
      case Op::Add: r = a + b; break;
      case Op::Sub: r = a - b; break;
      case Op::Shl: case Op::Shr: case Op::BitAnd: case Op::BitXor: case Op::BitOr:
        // Both operands are truncated first, so 6.9 & 3 is 6 & 3, which gives 2. Negative shift
        // counts are refused by the integer code, and results beyond 53 bits may be rounded on the
        // way back.
        r = static_cast<Value>(IntegerForm::Binary(op, ToInteger(a, op.spelling, at),
                                                   ToInteger(b, op.spelling, at), at));
        break;
      default: return Compare(op.op, a, b);
    }
    // Catches overflow as well as powers without a real value, such as (-8) ** 0.5, which is NaN.
    if (!std::isfinite(r)) Fail(at, "result of '" + std::string(op.spelling) + "' is not a finite number");
    return r;
  }

  static Value Unary(char op, Value a, size_t at) {
    switch (op) {
      case '-': return -a;
      case '~': return static_cast<Value>(~ToInteger(a, "~", at));
      case '!': return a == 0.0;
      default: return a;  // '+'
    }
  }

  // The entries do not check their arguments: SQRT(-1) yields NaN here and ParseName turns it into
  // an error.
  static constexpr Function<Value> kFunctions[] = {
      {"SGN", [](Value a) -> Value { return (a > 0) - (a < 0); }},
      {"NEG", [](Value a) { return -a; }},
      {"ABS", [](Value a) { return std::fabs(a); }},
      {"SQRT", [](Value a) { return std::sqrt(a); }},
      {"TRUNC", [](Value a) { return std::trunc(a); }},
      {"FLOOR", [](Value a) { return std::floor(a); }},
      {"CEIL", [](Value a) { return std::ceil(a); }},
      {"ROUND", [](Value a) { return std::round(a); }},
      {"EXP", [](Value a) { return std::exp(a); }},
      {"LN", [](Value a) { return std::log(a); }},
      {"LG", [](Value a) { return std::log10(a); }},
      {"SIN", [](Value a) { return std::sin(a); }},
      {"COS", [](Value a) { return std::cos(a); }},
      {"TAN", [](Value a) { return std::tan(a); }},
      {"ASIN", [](Value a) { return std::asin(a); }},
      {"ACOS", [](Value a) { return std::acos(a); }},
      {"ATAN", [](Value a) { return std::atan(a); }},
  };
  static constexpr Constant<Value> kConstants[] = {{"E", std::numbers::e}, {"PI", std::numbers::pi}};
};

// One object evaluates one formula. Run starts ParseExpression, which fetches operands through
// ParseUnary and ParsePrimary; parentheses, function arguments and right-hand operands lead back
// into ParseExpression. All of them advance the shared pos_.
template <class Form>
class Parser {
 public:
  using Value = typename Form::Value;

  Parser(std::string_view text, const VariableMap<Value>& variables) : text_(text), variables_(variables) {}

  Value Run() {
    SkipSpace();
    if (AtEnd()) Fail(kNoPosition, "empty formula");
    Value v = ParseExpression(0);
    SkipSpace();
    // ParseExpression stops at the first thing it cannot use. In "1 2" that is the second number,
    // reported at position 3.
    if (!AtEnd()) Fail(pos_, "unexpected " + QuoteChar(text_[pos_]));
    // Binary and ParseName check what they compute, but a variable can itself hold an infinity or
    // NaN and reach this point without any such check.
    if constexpr (Form::kFloat)
      if (!std::isfinite(v)) Fail(kNoPosition, "result is not a finite number");
    return v;
  }

 private:
  // Counts the recursion for the lifetime of one call and so bounds the stack. If the constructor
  // throws, the destructor does not run and the count stays raised, but an error ends the parse
  // anyway.
  class Nesting {
   public:
    explicit Nesting(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) Fail(p_.pos_, "formula nested too deeply");
    }
    ~Nesting() { --p_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& p_;
  };

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Gives '\0' beyond the end, so callers can look ahead without a length check.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  void SkipSpace() {
    while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  void Expect(char c) {
    SkipSpace();
    if (Peek() != c) Fail(pos_, std::string("expected '") + c + "'");
    ++pos_;
  }

  // Leaves pos_ alone, because the caller may find the operator too weak and leave it for an outer
  // level.
  const BinaryOp* MatchBinary() const {
    std::string_view rest = text_.substr(pos_);
    for (const BinaryOp& op : kBinaryOps)
      if (rest.starts_with(op.spelling)) return &op;
    return nullptr;
  }

  // Reads an operand at minPrecedence, evaluating it only when `evaluate`
  // (and the enclosing context) says so.
  Value ParseGuarded(bool evaluate, int minPrecedence) {
    const bool outer = active_;
    // The outer state is included so that nothing inside a skipped branch is switched on again: in
    // "0 ? (1 ? 5 / 0 : 2) : 3" the division is not carried out.
    active_ = outer && evaluate;
    Value v = ParseExpression(minPrecedence);
    active_ = outer;
    return v;
  }

  // Takes operators of at least minPrecedence and leaves weaker ones to the caller. In "2 + 3 * 4"
  // the "+" asks for an operand at level 10, which takes in "* 4" and returns 12, for a total of
  // 14.
  Value ParseExpression(int minPrecedence) {
    Nesting nesting(*this);
    Value lhs = ParseUnary();
    for (;;) {
      SkipSpace();
      // Accepted at level 0 only, so in "1 + 0 ? 5 : 6" the operand 0 stops before the "?" and the
      // whole sum is the condition.
      if (minPrecedence == 0 && Peek() == '?') {  // lowest precedence, right-associative
        ++pos_;
        const bool condition = Form::Truthy(lhs);
        Value chosen = ParseGuarded(condition, 0);
        Expect(':');
        Value other = ParseGuarded(!condition, 0);
        lhs = condition ? chosen : other;
        continue;
      }
      const BinaryOp* op = MatchBinary();
      if (!op || op->precedence < minPrecedence) return lhs;
      const size_t at = pos_;
      pos_ += op->spelling.size();
      // One level higher makes 10 - 4 - 3 group as (10 - 4) - 3, since the right operand refuses
      // the second minus. Keeping the level for ** makes 2 ** 3 ** 2 equal 2 ** 9, or 512.
      const int next = op->precedence == kPowPrecedence ? op->precedence : op->precedence + 1;
      if (op->op == Op::And || op->op == Op::Or) {
        const bool left = Form::Truthy(lhs);
        // True when the left side settles the result: a false left side of &&, or a true left side
        // of ||.
        const bool decided = (op->op == Op::And) != left;
        Value right = ParseGuarded(!decided, next);
        lhs = decided ? left : Form::Truthy(right);
        continue;
      }
      Value rhs = ParseExpression(next);
      // In a skipped branch the operands may be placeholders, so lhs is left as it is and no
      // arithmetic error can arise.
      if (active_) lhs = Form::Binary(*op, lhs, rhs, at);
    }
  }

  Value ParseUnary() {
    SkipSpace();
    const char c = Peek();
    if (c != '-' && c != '+' && c != '~' && c != '!') return ParsePrimary();
    const size_t at = pos_++;
    SkipSpace();
    // The sign becomes part of the literal before any binary operator is seen, so -2 ** 2 is 4.
    if (c == '-' && StartsNumber()) return ParseNumber(true);  // so that -9223372036854775808 is a literal
    // Each sign recurses, so a long run of them has to count towards the nesting limit too.
    Nesting nesting(*this);
    Value v = ParseUnary();
    return active_ ? Form::Unary(c, v, at) : Value{};
  }

  bool StartsNumber() const {
    return IsDigit(Peek()) || (Form::kFloat && Peek() == '.' && IsDigit(Peek(1)));
  }

  Value ParsePrimary() {
    SkipSpace();
    if (AtEnd()) Fail(pos_, "expected an operand");
    const char c = Peek();
    if (c == '(') {
      ++pos_;
      Value v = ParseExpression(0);
      Expect(')');
      return v;
    }
    if (StartsNumber()) return ParseNumber(false);
    if (IsNameStart(c)) return ParseName();
    Fail(pos_, "unexpected " + QuoteChar(c));
  }

  Value ParseName() {
    const size_t start = pos_;
    while (IsNameChar(Peek())) ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    SkipSpace();
    if (Peek() == '(') {
      const auto* fn = FindByName(Form::kFunctions, name);
      // Names are looked up even in a skipped branch, so an unknown function or variable is an
      // error there as well.
      if (!fn) Fail(start, "unknown function " + Quote(name));
      ++pos_;
      Value arg = ParseExpression(0);
      Expect(')');
      // The argument of a skipped call may be a placeholder, so the function is not applied and
      // cannot report a range error.
      if (!active_) return Value{};
      Value r = fn->apply(arg);
      if constexpr (Form::kFloat)
        if (!std::isfinite(r)) Fail(start, "argument of " + std::string(name) + " out of range");
      return r;
    }
    // A variable hides a constant of the same name.
    if (auto it = variables_.find(name); it != variables_.end()) return it->second;
    if (const auto* constant = FindByName(Form::kConstants, name)) return constant->value;
    Fail(start, "unknown variable " + Quote(name));
  }

  static int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Refuses anything glued to a number, such as "12ab" or "1.2.3", instead of leaving the rest to
  // be read as a new token.
  void EndOfNumber(size_t start) {
    const char c = Peek();
    if (!Form::kFloat && c == '.') Fail(start, "floating-point number in an integer formula");
    if (IsNameChar(c) || c == '.') Fail(start, "invalid number");
  }

  Value ParseNumber(bool negate) {
    const size_t start = pos_;
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      pos_ += 2;
      uint64_t v = 0;
      const size_t digits = pos_;
      for (int d; (d = HexDigit(Peek())) >= 0; ++pos_) {
        // If any of the top four bits is set, the next digit would push it out. Leading zeros
        // therefore do not count towards the 16 digits.
        if (v >> 60) Fail(start, "number out of range");
        v = v * 16 + static_cast<uint64_t>(d);
      }
      if (pos_ == digits) Fail(start, "invalid number");
      EndOfNumber(start);
      // The float form goes through the signed pattern too, so 0xFFFFFFFFFFFFFFFF becomes -1.0
      // there and not a large positive number.
      const int64_t bits = Wrap(negate ? 0 - v : v);  // a 64-bit pattern, as in the integer form
      return static_cast<Value>(bits);
    }
    if constexpr (Form::kFloat) {
      while (IsDigit(Peek())) ++pos_;
      if (Peek() == '.')
        for (++pos_; IsDigit(Peek());) ++pos_;
      // The exponent is taken only if a digit follows. In "1e" the letter stays unread and
      // EndOfNumber refuses it.
      if ((Peek() == 'e' || Peek() == 'E') &&
          (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2)))))
        for (pos_ += 2; IsDigit(Peek());) ++pos_;
      double v = 0;
      const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, v);
      if (ec != std::errc() || end != text_.data() + pos_) Fail(start, "number out of range");
      EndOfNumber(start);
      return negate ? -v : v;
    } else {
      // The negative range reaches one further, so 9223372036854775808 is accepted only after a
      // minus sign.
      const uint64_t limit = negate ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
      uint64_t v = 0;
      for (; IsDigit(Peek()); ++pos_) {
        const auto d = static_cast<uint64_t>(Peek() - '0');
        // Tested before multiplying, so v cannot overflow. With the positive limit and v at
        // 922337203685477580, a final 7 passes, but for an 8 the quotient drops to
        // 922337203685477579 and the number is refused.
        if (v > (limit - d) / 10) Fail(start, "number out of range");
        v = v * 10 + d;
      }
      EndOfNumber(start);
      return Wrap(negate ? 0 - v : v);
    }
  }

  std::string_view text_;
  // Held by reference, so the map must outlive the parser and stay unchanged while Run reads it.
  const VariableMap<Value>& variables_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool active_ = true;  // false inside a branch that is read but not evaluated
};

void WriteError(const FormulaError& e, size_t formulaSize, char* error, size_t errorSize) {
  char where[48] = "";
  // An offset at the formula's size means the text ran out: "1 +" gives "expected an operand at
  // the end of the formula".
  if (e.offset >= formulaSize && e.offset != kNoPosition) {
    std::strcpy(where, " at the end of the formula");
  } else if (e.offset != kNoPosition) {
    std::strcpy(where, " at position ");
    char* p = where + std::strlen(where);
    *std::to_chars(p, where + sizeof where - 1, e.offset + 1).ptr = '\0';
  }
  std::snprintf(error, errorSize, "%s%s", e.text.c_str(), where);
}

// *result is assigned only after Run has returned, so a failure leaves it untouched. Being
// noexcept, it would end the process on an exception other than the two caught here.
template <class Form>
bool Evaluate(std::string_view formula, const VariableMap<typename Form::Value>& variables,
              typename Form::Value* result, char* error, size_t errorSize) noexcept {
  try {
    *result = Parser<Form>(formula, variables).Run();
    return true;
  } catch (const FormulaError& e) {
    WriteError(e, formula.size(), error, errorSize);
  } catch (const std::bad_alloc&) {
    std::snprintf(error, errorSize, "out of memory");
  }
  return false;
}

}  // namespace

// The type of the variable table selects the form, so this overload and the next share all the
// parsing code.
bool EvaluateFormula(std::string_view formula, const VariableMap<int64_t>& variables, int64_t* result,
                     char* error, size_t errorSize) noexcept {
  return Evaluate<IntegerForm>(formula, variables, result, error, errorSize);
}

bool EvaluateFormula(std::string_view formula, const VariableMap<double>& variables, double* result,
                     char* error, size_t errorSize) noexcept {
  return Evaluate<FloatForm>(formula, variables, result, error, errorSize);
}

}  // namespace mathparser
