/* MathParser: the formula library of the GenICam feature access.
 *
 * Two process-wide tables of named variables, one of signed 64-bit integers
 * (the integer form, for IntSwissKnife and IntConverter formulas) and one of
 * doubles (the floating-point form, for SwissKnife and Converter formulas),
 * and an evaluator for each form. The two tables are separate: "TO" in the
 * integer table and "TO" in the float table are two variables. A variable once
 * defined stays defined for the life of the process (or until the library is
 * unloaded).
 *
 * Callers bind the functions by ordinal (MATHPARSER_ORDINAL_*); the names are
 * only for linking and reading.
 *
 * Variable names: a letter or '_' followed by letters, digits and '_'; case
 * matters. Other names are refused.
 *
 * Formula grammar (both forms; precedence from high to low):
 *   ( )  function calls  literals  variables  constants
 *   unary - + ~ !
 *   **               (right-associative)
 *   * / %
 *   + -
 *   << >>
 *   < > <= >=
 *   = <>             (equality and inequality)
 *   &
 *   ^
 *   |
 *   &&               (short-circuit)
 *   ||               (short-circuit)
 *   ? :              (right-associative; only the chosen branch is evaluated)
 * Comparisons and logical operators give 1 or 0. Literals: decimal, and
 * hexadecimal "0x..." (up to 64 bits, taken as the two's-complement bit
 * pattern, so 0xFFFFFFFFFFFFFFFF is -1). Spaces, tabs and line breaks are
 * ignored between tokens.
 *
 * Integer form: 64-bit arithmetic; + - * ** and unary - wrap as two's
 * complement, and so does INT64_MIN / -1 (INT64_MIN % -1 is 0); / and %
 * truncate toward zero; >> is arithmetic; a shift by 64 or more shifts every
 * bit out; a negative exponent gives the truncated quotient (2 ** -1 is 0).
 * Functions SGN, NEG, ABS.
 *
 * Floating-point form: double arithmetic; decimal literals may have a
 * fraction and an exponent ("1.5e-3"); % is the remainder with the sign of
 * the dividend; the bit and shift operators work on the operands truncated to
 * 64-bit integers. Functions SGN, NEG, ABS, SQRT, TRUNC, FLOOR, CEIL, ROUND
 * (half away from zero), EXP, LN, LG (base 10), SIN, COS, TAN, ASIN, ACOS,
 * ATAN; constants E and PI. A defined variable of the same name hides a
 * constant. Every operation and the result must be finite numbers.
 *
 * Errors (an evaluation gives an error text and no value): syntax errors,
 * unknown variables and functions, integer literals beyond 64 bits, division
 * or remainder by zero, a negative shift count, a float operand of a bit
 * operator beyond the 64-bit range, a non-finite float result, nesting deeper
 * than 200 levels (parentheses, function calls, unary operators, operands of
 * higher precedence, ?: branches). The text names the problem and its 1-based
 * position in the formula, e.g. "division by zero at position 5".
 *
 * Thread safety: every call is atomic with respect to the tables; any thread
 * may call any function at any time. A sequence of calls (set the variables,
 * then evaluate) is not: callers that share variable names between threads
 * must serialise their sequences themselves.
 */
#ifndef MATHPARSER_MATHPARSER_H
#define MATHPARSER_MATHPARSER_H

#include <stdint.h>

#ifndef MATHPARSER_API
#define MATHPARSER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinals of the export list. */
enum {
  MATHPARSER_ORDINAL_FLOAT_DEFINE = 2,
  MATHPARSER_ORDINAL_FLOAT_SET = 3,
  MATHPARSER_ORDINAL_FLOAT_EVALUATE = 4,
  MATHPARSER_ORDINAL_FLOAT_EXISTS = 6,
  MATHPARSER_ORDINAL_INT_DEFINE = 7,
  MATHPARSER_ORDINAL_INT_SET = 8,
  MATHPARSER_ORDINAL_INT_EVALUATE = 9,
  MATHPARSER_ORDINAL_INT_EXISTS = 11
};

/* Exists (ordinals 11 and 6): 0 when the variable is defined in the table of
 * that form, -1 when it is not (also for a null or invalid name). */
MATHPARSER_API int32_t MathParserIntExists(const char* name);
MATHPARSER_API int32_t MathParserFloatExists(const char* name);

/* Define (ordinals 7 and 2): defines the variable with *value; a variable
 * that exists already just takes the value. 0 on success, -1 when name or
 * value is null or the name is invalid (nothing changes). */
MATHPARSER_API int32_t MathParserIntDefine(const char* name, const int64_t* value);
MATHPARSER_API int32_t MathParserFloatDefine(const char* name, const double* value);

/* Set (ordinals 8 and 3): gives a defined variable the value *value. 0 on
 * success, -1 when name or value is null or the variable is not defined
 * (nothing changes). */
MATHPARSER_API int32_t MathParserIntSet(const char* name, const int64_t* value);
MATHPARSER_API int32_t MathParserFloatSet(const char* name, const double* value);

/* Evaluate (ordinals 9 and 4): evaluates the zero-terminated formula with the
 * current values of the variables of that form. Success: *result takes the
 * value and the call returns null. Failure: *result is left as it was and the
 * call returns a zero-terminated error text (also for a null formula or
 * result pointer). The text belongs to the library, in storage of the calling
 * thread: it stays valid until that thread's next evaluate call (of either
 * form) and must not be freed. */
MATHPARSER_API const char* MathParserIntEvaluate(const char* formula, int64_t* result);
MATHPARSER_API const char* MathParserFloatEvaluate(const char* formula, double* result);

/* Pointer types for binding by ordinal. */
typedef int32_t (*MathParserExistsFn)(const char* name);
typedef int32_t (*MathParserIntDefineFn)(const char* name, const int64_t* value);
typedef int32_t (*MathParserFloatDefineFn)(const char* name, const double* value);
typedef MathParserIntDefineFn MathParserIntSetFn;
typedef MathParserFloatDefineFn MathParserFloatSetFn;
typedef const char* (*MathParserIntEvaluateFn)(const char* formula, int64_t* result);
typedef const char* (*MathParserFloatEvaluateFn)(const char* formula, double* result);

#ifdef __cplusplus
}
#endif

#endif /* MATHPARSER_MATHPARSER_H */
