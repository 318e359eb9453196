// Binding of MathParser and the locked set-and-evaluate sequence.
#include "features/formula.h"

#include <mutex>

#include "device/device_table.h"
#include "mathparser/mathparser.h"
#include "os/module.h"

namespace gev {

namespace {

// The four functions of one form.
template <class T>
struct Form {
  // Evaluate takes a return of -1 to mean that the name is not in the table yet; any other value
  // counts as known.
  int32_t (*exists)(const char*);
  int32_t (*define)(const char*, const T*);
  int32_t (*set)(const char*, const T*);
  // A null return means success, with the value in the second argument; otherwise the returned
  // text describes the error.
  const char* (*evaluate)(const char*, T*);
};

// The pointers may be called only while bound is true, which takes all eight functions.
struct Library {
  Form<int64_t> integer{};
  Form<double> floating{};
  bool bound = false;
};

template <class Fn>
bool Bind(os::Handle module, uint16_t ordinal, Fn* fn) {
  *fn = reinterpret_cast<Fn>(os::GetProcAddressByOrdinal(module, ordinal));
  // The false result stops the && chain in Load at the first ordinal that is missing.
  return *fn != nullptr;
}

Library Load() {
  Library lib;
  const os::Handle module = os::LoadLibrary("MathParser.dll");
  if (!module) return lib;
  lib.bound = Bind(module, MATHPARSER_ORDINAL_INT_EXISTS, &lib.integer.exists) &&
              Bind(module, MATHPARSER_ORDINAL_INT_DEFINE, &lib.integer.define) &&
              Bind(module, MATHPARSER_ORDINAL_INT_SET, &lib.integer.set) &&
              Bind(module, MATHPARSER_ORDINAL_INT_EVALUATE, &lib.integer.evaluate) &&
              Bind(module, MATHPARSER_ORDINAL_FLOAT_EXISTS, &lib.floating.exists) &&
              Bind(module, MATHPARSER_ORDINAL_FLOAT_DEFINE, &lib.floating.define) &&
              Bind(module, MATHPARSER_ORDINAL_FLOAT_SET, &lib.floating.set) &&
              Bind(module, MATHPARSER_ORDINAL_FLOAT_EVALUATE, &lib.floating.evaluate);
  // After this the pointers bound so far refer to a released module, so callers go by bound and
  // not by a single pointer.
  if (!lib.bound) os::FreeLibrary(module);
  return lib;
}

const Library& Parser() {
  // Initialised once, even when two threads arrive together. A failed load is kept as well: later
  // calls do not try again.
  static const Library lib = Load();
  return lib;
}

// Guards MathParser's variable tables from the first set to the end of the
// evaluation.
std::mutex g_formulaLock;

template <class T>
uint16_t Evaluate(uint8_t camera, const Form<T>* form, const std::string& formula,
                  const std::vector<FormulaValue<T>>& variables, T* result) {
  std::string error = "MathParser.dll is not available";
  if (form) {
    std::lock_guard<std::mutex> lock(g_formulaLock);
    for (const FormulaValue<T>& v : variables) {
      // Names stay in the table after an evaluation, so a name used by an earlier formula, even
      // another camera's, is found here and overwritten. Only a name seen for the first time is
      // defined.
      if (form->exists(v.name.c_str()) == -1) form->define(v.name.c_str(), &v.value);
      else form->set(v.name.c_str(), &v.value);
    }
    const char* text = form->evaluate(formula.c_str(), result);
    if (!text) return 0;
    error = text;  // the library's text lives only until this thread's next evaluation
  }
  // Logging happens after the lock is released; error is a copy, so other threads may evaluate
  // meanwhile.
  DeviceLog(camera, "[ERROR] - MathParser: ");
  DeviceLog(camera, error.c_str());
  return GEV_ERR_FORMULA;
}

}  // namespace

uint16_t EvaluateInteger(uint8_t camera, const std::string& formula, const IntegerVariables& variables,
                         int64_t* result) {
  const Library& lib = Parser();
  // A null form makes Evaluate log the preset "not available" text and return GEV_ERR_FORMULA.
  return Evaluate(camera, lib.bound ? &lib.integer : nullptr, formula, variables, result);
}

uint16_t EvaluateFloat(uint8_t camera, const std::string& formula, const FloatVariables& variables,
                       double* result) {
  const Library& lib = Parser();
  return Evaluate(camera, lib.bound ? &lib.floating : nullptr, formula, variables, result);
}

}  // namespace gev
