#include "variables.h"

namespace mathparser {
namespace {

struct Tables {
  VariableTable<int64_t> integers;
  VariableTable<double> floats;
};
Tables* g_tables = nullptr;  // set once at load, before any export can run

}  // namespace

void CreateTables() {
  if (!g_tables) g_tables = new Tables;
}

void ReleaseTables() {
  delete g_tables;
  g_tables = nullptr;
}

VariableTable<int64_t>& IntTable() { return g_tables->integers; }
VariableTable<double>& FloatTable() { return g_tables->floats; }

}  // namespace mathparser
