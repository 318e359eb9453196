// The library as the protocol library binds it: loaded by name, every
// function by ordinal.
#pragma once

#include <gtest/gtest.h>

#include "mathparser/mathparser.h"
#include "os/module.h"

namespace mathparser_test {

// Unload leaves the function pointers as they were, so call them only between a successful Load
// and the next Unload.
struct Api {
  os::Handle module = 0;
  MathParserExistsFn intExists = nullptr;
  MathParserIntDefineFn intDefine = nullptr;
  MathParserIntSetFn intSet = nullptr;
  MathParserIntEvaluateFn intEvaluate = nullptr;
  MathParserExistsFn floatExists = nullptr;
  MathParserFloatDefineFn floatDefine = nullptr;
  MathParserFloatSetFn floatSet = nullptr;
  MathParserFloatEvaluateFn floatEvaluate = nullptr;

  // Fn comes from the member passed in, so the compiler cannot tell whether ordinal and signature
  // belong together; each pair in Load must match. EXPECT_NE lets the remaining functions bind and
  // report too.
  template <class Fn>
  void Bind(Fn& fn, uint16_t ordinal) {
    fn = reinterpret_cast<Fn>(os::GetProcAddressByOrdinal(module, ordinal));
    EXPECT_NE(fn, nullptr) << "ordinal " << ordinal;
  }

  bool Load() {
    module = os::LoadLibrary("MathParser.dll");
    if (!module) return false;
    Bind(intExists, MATHPARSER_ORDINAL_INT_EXISTS);
    Bind(intDefine, MATHPARSER_ORDINAL_INT_DEFINE);
    Bind(intSet, MATHPARSER_ORDINAL_INT_SET);
    Bind(intEvaluate, MATHPARSER_ORDINAL_INT_EVALUATE);
    Bind(floatExists, MATHPARSER_ORDINAL_FLOAT_EXISTS);
    Bind(floatDefine, MATHPARSER_ORDINAL_FLOAT_DEFINE);
    Bind(floatSet, MATHPARSER_ORDINAL_FLOAT_SET);
    Bind(floatEvaluate, MATHPARSER_ORDINAL_FLOAT_EVALUATE);
    // On false the module stays loaded; TearDown still runs after a failed SetUp and frees it.
    return intExists && intDefine && intSet && intEvaluate && floatExists && floatDefine && floatSet &&
           floatEvaluate;
  }

  void Unload() {
    if (module) os::FreeLibrary(module);
    // Zeroing the handle makes a second Unload do nothing, so a test may unload the library itself
    // before TearDown.
    module = 0;
  }
};

// Loads the library for each test, so that every test starts with empty
// variable tables.
class MathParserTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(api.Load()) << os::GetLastError(); }
  void TearDown() override { api.Unload(); }

  // The address of the parameter is good for this call only, which is enough because the table
  // stores the value.
  void DefineInt(const char* name, int64_t v) { ASSERT_EQ(api.intDefine(name, &v), 0) << name; }
  void DefineFloat(const char* name, double v) { ASSERT_EQ(api.floatDefine(name, &v), 0) << name; }

  Api api;
};

}  // namespace mathparser_test
