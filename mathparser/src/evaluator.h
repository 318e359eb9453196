// Evaluation of one formula text in the integer or the floating-point form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "variables.h"

namespace mathparser {

// Deepest nesting of sub-expressions (parentheses, function arguments, unary
// operators, operands of higher precedence, branches of ?:) that an
// evaluation accepts; bounds the evaluator's stack use (under 100 KB in an
// optimised x86-64 build).
inline constexpr int kMaxNesting = 200;

// On success stores the value and returns true. On failure writes a
// zero-terminated error text into error (size > 0) and returns false. Never
// throws.
bool EvaluateFormula(std::string_view formula, const VariableMap<int64_t>& variables,
                     int64_t* result, char* error, size_t errorSize) noexcept;
bool EvaluateFormula(std::string_view formula, const VariableMap<double>& variables,
                     double* result, char* error, size_t errorSize) noexcept;

}  // namespace mathparser
