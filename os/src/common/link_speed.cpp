// The link-speed setting: one line "NAME SPEED" per adapter in the file
// "link-speeds" of the machine-state root.
#include "link_speed.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "os/file.h"
#include "os/link_speed.h"
#include "os/system.h"

namespace os {

namespace {

using Speeds = std::map<std::string, uint64_t>;

// The settings of this process when there is no machine-state root.
std::mutex g_lock;  // guards g_local and the file's read-modify-write
Speeds g_local;

std::string SettingsFile() {
  const std::string root = SystemRoot();
  return root.empty() ? root : NativePath((root + "\\link-speeds").c_str());
}

Speeds ReadSpeeds(const std::string& file) {
  Speeds speeds;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    uint64_t speed = 0;
    if (fields >> name >> speed) speeds[name] = speed;
  }
  return speeds;
}

}  // namespace

bool SetLinkSpeedOverride(const char* adapterName, uint64_t bitsPerSecond) {
  if (!adapterName || !*adapterName) return false;
  for (const char* c = adapterName; *c; ++c)
    if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n') return false;
  std::lock_guard<std::mutex> g(g_lock);
  const std::string file = SettingsFile();
  Speeds speeds = file.empty() ? g_local : ReadSpeeds(file);
  if (bitsPerSecond)
    speeds[adapterName] = bitsPerSecond;
  else
    speeds.erase(adapterName);
  if (file.empty()) {
    g_local = speeds;
    return true;
  }
  std::ofstream out(file, std::ios::trunc);
  for (const auto& [name, speed] : speeds) out << name << ' ' << speed << '\n';
  out.close();
  return static_cast<bool>(out);
}

namespace detail {

void ApplyLinkSpeedOverride(const std::string& adapterName, uint64_t* bitsPerSecond) {
  std::lock_guard<std::mutex> g(g_lock);
  const std::string file = SettingsFile();
  const Speeds speeds = file.empty() ? g_local : ReadSpeeds(file);
  if (auto it = speeds.find(adapterName); it != speeds.end()) *bitsPerSecond = it->second;
}

}  // namespace detail

}  // namespace os
