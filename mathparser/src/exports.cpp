// The export layer: argument checks, then the variable tables and the evaluator.
#define MATHPARSER_API __attribute__((visibility("default")))
#include "mathparser/mathparser.h"

#include <cstdio>

#include "evaluator.h"
#include "os/module.h"
#include "variables.h"

namespace {

using namespace mathparser;

// The calling thread's last evaluation error, handed out by Evaluate.
thread_local char t_errorText[256];

// A null name gives -1 like an unknown one; the && stops before a string_view is built from it,
// which would be undefined behaviour.
template <class T>
int32_t Exists(VariableTable<T>& table, const char* name) {
  return name && VariableExists(table, name) ? 0 : -1;
}

template <class T>
int32_t Define(VariableTable<T>& table, const char* name, const T* value) {
  // The null checks must stay ahead of the call, which dereferences value. -1 also reports a name
  // that IsVariableName refuses, such as "1A"; an existing variable is overwritten and gives 0.
  return name && value && DefineVariable(table, name, *value) ? 0 : -1;
}

template <class T>
int32_t Set(VariableTable<T>& table, const char* name, const T* value) {
  // An invalid name needs no check of its own: DefineVariable never stores one, so the lookup
  // fails and gives -1.
  return name && value && SetVariable(table, name, *value) ? 0 : -1;
}

// Cuts the text to fit the buffer. The pointer stays valid while the thread lives, but its next
// failing evaluation overwrites the text.
const char* ErrorText(const char* text) {
  std::snprintf(t_errorText, sizeof t_errorText, "%s", text);
  return t_errorText;
}

template <class T>
const char* Evaluate(VariableTable<T>& table, const char* formula, T* result) {
  if (!formula) return ErrorText("no formula");
  if (!result) return ErrorText("no result pointer");
  // Evaluates into a local, so the caller's *result keeps its old value on failure.
  T value{};
  // The table's shared lock is held for the whole evaluation, so no variable changes halfway
  // through a formula; Define and Set wait.
  const bool ok = WithVariables(table, [&](const VariableMap<T>& variables) {
    return EvaluateFormula(formula, variables, &value, t_errorText, sizeof t_errorText);
  });
  if (!ok) return t_errorText;
  *result = value;
  return nullptr;
}

void Entry(os::ModuleEvent event) {
  if (event == os::ModuleEvent::ProcessAttach)
    CreateTables();
  else if (!os::ProcessIsExiting())  // at exit other threads may still evaluate
    ReleaseTables();
}

}  // namespace

extern "C" {

int32_t MathParserIntExists(const char* name) { return Exists(IntTable(), name); }
int32_t MathParserIntDefine(const char* name, const int64_t* value) { return Define(IntTable(), name, value); }
int32_t MathParserIntSet(const char* name, const int64_t* value) { return Set(IntTable(), name, value); }
const char* MathParserIntEvaluate(const char* formula, int64_t* result) {
  return Evaluate(IntTable(), formula, result);
}

int32_t MathParserFloatExists(const char* name) { return Exists(FloatTable(), name); }
int32_t MathParserFloatDefine(const char* name, const double* value) { return Define(FloatTable(), name, value); }
int32_t MathParserFloatSet(const char* name, const double* value) { return Set(FloatTable(), name, value); }
const char* MathParserFloatEvaluate(const char* formula, double* result) {
  return Evaluate(FloatTable(), formula, result);
}

}  // extern "C"

OS_LIBRARY_ENTRY(Entry)
