// The test side of the stand-ins: installation in the machine-state root and
// the library's test exports.
#include <cstddef>
#include <string>
#include <type_traits>

#include "drivers/standin.h"
#include "os/module.h"
#include "os/registry.h"
#include "os/wire.h"

namespace drivers {

namespace {

std::string ServiceKey(StandIn which) {
  return std::string("SYSTEM\\CurrentControlSet\\Services\\") + DeviceName(which);
}

struct StandInNames {
  const char* device;
  const char* module;
};
// By StandIn.
constexpr StandInNames kNames[] = {
    {"OLKGigEDrvG2", "OLKGigEDrvG2.dll"},
    {"zorbGEVFilter", "zorbGEVFilter.dll"},
    {"OLKGigEDrv", "OLKGigEDrv.dll"},
};
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(StandIn::Gen1) + 1);

}  // namespace

const char* DeviceName(StandIn which) { return kNames[static_cast<size_t>(which)].device; }
const char* ModuleName(StandIn which) { return kNames[static_cast<size_t>(which)].module; }

bool Install(StandIn which) {
  return os::RegSetString(os::kHkeyLocalMachine, ServiceKey(which).c_str(), "StandInModule", 0,
                          ModuleName(which)) == 0;
}

bool Uninstall(StandIn which) {
  return os::RegDeleteTree(os::kHkeyLocalMachine, ServiceKey(which).c_str()) == 0;
}

struct Control::Api {
  uint32_t (*logCount)();
  uint32_t (*logEntry)(uint32_t, LogEntry*);
  void (*clearLog)();
  void (*addFault)(const Fault*);
  void (*clearFaults)();
  uint32_t (*openFiles)();
};

Control::Control(StandIn which) {
  os::Handle m = os::LoadLibrary(ModuleName(which));
  if (!m) return;
  auto* api = new Api{};
  bool ok = true;
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(os::GetProcAddress(m, name));
    ok = ok && fn;
  };
  bind(api->logCount, "StandIn_LogCount");
  bind(api->logEntry, "StandIn_LogEntry");
  bind(api->clearLog, "StandIn_ClearLog");
  bind(api->addFault, "StandIn_AddFault");
  bind(api->clearFaults, "StandIn_ClearFaults");
  bind(api->openFiles, "StandIn_OpenFiles");
  if (!ok) {
    delete api;
    os::FreeLibrary(m);
    return;
  }
  module_ = m;
  api_ = api;
}

Control::~Control() {
  delete api_;
  if (module_) os::FreeLibrary(module_);
}

std::vector<LogEntry> Control::Log() const {
  std::vector<LogEntry> out;
  if (!api_) return out;
  const uint32_t n = api_->logCount();
  out.reserve(n);
  LogEntry e;
  for (uint32_t i = 0; i < n && api_->logEntry(i, &e); ++i) out.push_back(e);
  return out;
}

std::vector<LogEntry> Control::Find(uint32_t code, LogKind kind) const {
  std::vector<LogEntry> out;
  for (const LogEntry& e : Log())
    if (e.kind == kind && (code == 0 || e.code == code)) out.push_back(e);
  return out;
}

void Control::ClearLog() {
  if (api_) api_->clearLog();
}

void Control::AddFault(const Fault& fault) {
  if (api_) api_->addFault(&fault);
}

void Control::ClearFaults() {
  if (api_) api_->clearFaults();
}

uint32_t Control::OpenFiles() const { return api_ ? api_->openFiles() : 0; }

std::string Control::BindName(const LogEntry& entry) {
  std::string text;
  const uint32_t n = entry.inputSize < kLogInputBytes ? entry.inputSize : kLogInputBytes;
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const uint16_t c = os::wire::GetLe16(entry.input + i);
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}

}  // namespace drivers
