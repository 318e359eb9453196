// One formula text in either form, over variables like those the feature
// access defines. Input: one byte for the form, then the text.
#include <cstring>
#include <limits>
#include <string_view>

#include "evaluator.h"
#include "fuzz_input.h"

using mathparser::VariableMap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const VariableMap<int64_t> ints{{"A", 3}, {"B", 0}, {"C", -7},
                                         {"BIG", std::numeric_limits<int64_t>::max()},
                                         {"MIN", std::numeric_limits<int64_t>::min()}};
  static const VariableMap<double> floats{{"X", 2.5}, {"Z", 0.0}, {"PI", 3.0},
                                          {"INF_VALUE", std::numeric_limits<double>::infinity()}};
  const bool floating = fuzz::Take(data, size, 1) & 1;
  const fuzz::Input text(data, size);
  const std::string_view formula(reinterpret_cast<const char*>(text.data()), text.size());
  char error[128];
  bool ok;
  if (floating) {
    double v = 0;
    ok = mathparser::EvaluateFormula(formula, floats, &v, error, sizeof error);
  } else {
    int64_t v = 0;
    ok = mathparser::EvaluateFormula(formula, ints, &v, error, sizeof error);
  }
  if (!ok && !std::memchr(error, 0, sizeof error)) __builtin_trap();  // the text must end within
  return 0;
}
