/*
 * Keeps small tables of numbers by key, one table per setting name, in a text file under the
 * machine-state root or in g_local when there is no root. Both entry points take g_lock, ask
 * SettingsFile which store applies, and load the whole table. A set then writes the whole table
 * back, while a lookup changes no stored value.
 */
#include "machine_settings.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "os/file.h"
#include "os/system.h"

namespace os::detail {

namespace {

using Values = std::map<std::string, uint64_t>;

// The settings of this process when there is no machine-state root.
std::mutex g_lock;  // guards g_local and the files' read-modify-write
std::map<std::string, Values> g_local;

std::string SettingsFile(const char* name) {
  const std::string root = SystemRoot();
  return root.empty() ? root : NativePath((root + "\\" + name).c_str());
}

Values ReadValues(const std::string& file) {
  Values values;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t value = 0;
    // Lines without both a key and a number are skipped; of two lines with the same key, the later
    // wins.
    if (fields >> key >> value) values[key] = value;
  }
  return values;
}

}  // namespace

bool SetMachineSetting(const char* name, const std::string& key, uint64_t value) {
  // A blank inside a key would split it when the line is read back.
  if (key.empty() || key.find_first_of(" \t\r\n") != std::string::npos) return false;
  std::lock_guard<std::mutex> g(g_lock);
  const std::string file = SettingsFile(name);
  Values values = file.empty() ? g_local[name] : ReadValues(file);
  if (value)
    values[key] = value;
  else
    values.erase(key);
  if (file.empty()) {
    g_local[name] = values;
    return true;
  }
  std::ofstream out(file, std::ios::trunc);
  for (const auto& [k, v] : values) out << k << ' ' << v << '\n';
  out.close();
  // Closing first flushes the buffer, so a failed write shows in the result.
  return static_cast<bool>(out);
}

bool FindMachineSetting(const char* name, const std::string& key, uint64_t* value) {
  std::lock_guard<std::mutex> g(g_lock);
  const std::string file = SettingsFile(name);
  const Values values = file.empty() ? g_local[name] : ReadValues(file);
  auto it = values.find(key);
  if (it == values.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace os::detail
