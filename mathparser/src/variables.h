// The two process-wide variable tables, one per formula form.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace mathparser {

template <class T>
using VariableMap = std::map<std::string, T, std::less<>>;

template <class T>
struct VariableTable {
  std::shared_mutex lock;
  VariableMap<T> values;  // guarded by lock
};

inline bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// A letter or '_' followed by letters, digits and '_'.
inline bool IsVariableName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front())) return false;
  for (char c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

// Created at library load, released at unload (left alone at process exit,
// where other threads may still evaluate).
void CreateTables();
void ReleaseTables();
VariableTable<int64_t>& IntTable();
VariableTable<double>& FloatTable();

template <class T>
bool VariableExists(VariableTable<T>& table, std::string_view name) {
  std::shared_lock guard(table.lock);
  return table.values.find(name) != table.values.end();
}

// Defines the variable or, when it exists, sets it. False for an invalid name.
template <class T>
bool DefineVariable(VariableTable<T>& table, std::string_view name, T value) {
  if (!IsVariableName(name)) return false;
  std::unique_lock guard(table.lock);
  auto it = table.values.find(name);
  if (it == table.values.end())
    table.values.emplace(std::string(name), value);
  else
    it->second = value;
  return true;
}

// Sets an existing variable. False when it is not defined.
template <class T>
bool SetVariable(VariableTable<T>& table, std::string_view name, T value) {
  std::unique_lock guard(table.lock);
  auto it = table.values.find(name);
  if (it == table.values.end()) return false;
  it->second = value;
  return true;
}

// Runs fn(values) with the table held for reading.
template <class T, class Fn>
auto WithVariables(VariableTable<T>& table, Fn&& fn) {
  std::shared_lock guard(table.lock);
  return fn(static_cast<const VariableMap<T>&>(table.values));
}

}  // namespace mathparser
