// Formulas of the feature access, evaluated by the formula library
// MathParser: loaded by name at the first evaluation and bound by ordinal,
// then kept for the life of the process (its variables outlive trees and
// cameras).
//
// MathParser's two variable tables are process-wide: each evaluation sets
// all its variables and evaluates under one lock (g_formulaLock in
// formula.cpp), so that another camera's thread cannot change a variable in
// between. Callers read the variables' values before, outside the lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gev {

template <class T>
struct FormulaValue {
  std::string name;  // as it stands in the description
  T value;
};
using IntegerVariables = std::vector<FormulaValue<int64_t>>;
using FloatVariables = std::vector<FormulaValue<double>>;

// 0 and *result on success. An evaluation error (or no MathParser) logs
// "[ERROR] - MathParser: " and then the error text, and gives 0xC01E.
uint16_t EvaluateInteger(uint8_t camera, const std::string& formula, const IntegerVariables& variables,
                         int64_t* result);
uint16_t EvaluateFloat(uint8_t camera, const std::string& formula, const FloatVariables& variables, double* result);

}  // namespace gev
