/*
 * Gets an application onto the Windows firewall's list of authorized applications, starting a
 * second, elevated instance of the program when rights are lacking. The first instance writes a
 * hand-over value to the registry, starts its own executable elevated, waits briefly and removes
 * the value; the second finds the value and adds the entry. FirewallAddApplication frames this
 * with COM start-up and shutdown, and the profile has to be open in between. The Os classes pass
 * the calls on to the platform, so the logic above them works through interfaces.
 */
#include "core/firewall.h"

#include <cstdio>

#include "common/ini_document.h"
#include "os/registry.h"
#include "os/security.h"
#include "os/ui.h"
#include "os/wire.h"

namespace linkbench {

namespace {

// The longest time the first instance blocks on the elevated one before it shows a warning.
constexpr uint32_t kElevatedWaitMs = 2000;

// Success codes other than 0, such as S_FALSE, are positive and therefore pass as success.
bool IsFailure(int32_t hr) { return hr < 0; }

std::string Utf8(const std::u16string& text) { return gige2::IniPathFromWide(text); }

std::string Hex(const char* format, int32_t hr) {
  char line[128];
  std::snprintf(line, sizeof line, format, static_cast<unsigned>(hr));
  return line;
}

const char* CallText(os::FirewallCall call) {
  switch (call) {
    case os::FirewallCall::CreateManager:
    case os::FirewallCall::CreateApplication: return "CoCreateInstance";
    case os::FirewallCall::LocalPolicy: return "get_LocalPolicy";
    case os::FirewallCall::CurrentProfile: return "get_CurrentProfile";
    case os::FirewallCall::AuthorizedApplications: return "get_AuthorizedApplications";
    case os::FirewallCall::AllocString: return "SysAllocString";
    case os::FirewallCall::Enabled: return "get_Enabled";
    case os::FirewallCall::ProcessImageFileName: return "put_ProcessImageFileName";
    case os::FirewallCall::Name: return "put_Name";
    case os::FirewallCall::Add: return "Add";
  }
  return "?";
}

// The registry key of the hand-over value, opened (or created) with full access.
uint32_t OpenFlagKey(bool create, os::RegKey* key) {
  if (os::RegOpenKeyEx(os::kHkeyCurrentUser, kFirewallFlagKey, os::kKeyAllAccess, key) == 0) return 0;
  // Without create a missing key is reported as 1, so a mere read leaves no key behind.
  return create ? os::RegCreateKeyEx(os::kHkeyCurrentUser, kFirewallFlagKey, os::kKeyAllAccess, key) : 1;
}

}  // namespace

// ------------------------------------------------------------ platform ports

int32_t OsFirewall::OpenProfile(os::FirewallCall* failed) { return os::FirewallOpenProfile(&profile_, failed); }

int32_t OsFirewall::QueryApplication(const std::u16string& path, bool* found, bool* enabled,
                                     os::FirewallCall* failed) {
  return os::FirewallQueryApplication(&profile_, path.c_str(), found, enabled, failed);
}

int32_t OsFirewall::PrepareApplication(const std::u16string& path, const std::u16string& name,
                                       os::FirewallCall* failed) {
  // The prepared entry has to stay in profile_, because AddPrepared receives nothing else.
  return os::FirewallPrepareApplication(&profile_, path.c_str(), name.c_str(), failed);
}

int32_t OsFirewall::AddPrepared(os::FirewallCall* failed) { return os::FirewallAddPrepared(&profile_, failed); }

void OsFirewall::CloseProfile() { os::FirewallCloseProfile(&profile_); }

bool OsElevation::IsUserAdmin() { return os::IsUserAdmin(); }

bool OsElevation::OwnModulePath(std::string* path) {
  char buffer[4096];
  if (!os::GetModuleFileNameOfProcess(buffer, sizeof buffer)) return false;
  *path = buffer;
  return true;
}

uint32_t OsElevation::StartElevated(const std::string& path, os::Handle* process) {
  return os::StartElevated(path.c_str(), process);
}

bool OsElevation::StillRunningAfter(os::Handle process, uint32_t ms) {
  // Blocks for up to ms. Only a timeout counts as still running; a failed wait gives false, just
  // like a process that has ended.
  return os::WaitForSingleObject(process, ms) == os::kWaitTimeout;
}

void OsElevation::CloseProcess(os::Handle process) { os::CloseHandle(process); }

// ------------------------------------------------------------ hand-over value

int SetFirewallFlag(Diagnostics& out, uint32_t value) {
  os::RegKey key = 0;
  if (OpenFlagKey(true, &key) != 0) {
    out.Print("SetValueToRegisty failed");
    return -1;
  }
  uint8_t data[4];
  os::wire::PutLe32(data, value);
  const uint32_t written = os::RegSetValueEx(key, kFirewallFlagValue, os::kRegDword, data, sizeof data);
  // Closed before the result is tested, so the key is released on both paths.
  os::RegCloseKey(key);
  if (written != 0) {
    out.Print("Unable to set registry value value_name");
    return -1;
  }
  return 0;
}

// Succeeds only for a DWORD of exactly four bytes; a missing key or another type gives -1 and
// leaves the caller's value untouched.
int GetFirewallFlag(Diagnostics& out, uint32_t* value) {
  os::RegKey key = 0;
  uint8_t data[4] = {};
  uint32_t type = 0, size = sizeof data;
  const bool opened = OpenFlagKey(false, &key) == 0;
  const bool read = opened && os::RegQueryValueEx(key, kFirewallFlagValue, &type, data, &size) == 0 &&
                    type == os::kRegDword && size == sizeof data;
  if (opened) os::RegCloseKey(key);
  if (!read) {
    out.Print("SetValueToRegisty failed");
    return -1;
  }
  *value = os::wire::GetLe32(data);
  return 0;
}

// Opens the parent because RegDeleteKeyEx removes a subkey together with its values, not a single
// value.
int DeleteFirewallFlag(Diagnostics& out) {
  os::RegKey key = 0;
  if (os::RegOpenKeyEx(os::kHkeyCurrentUser, kFirewallFlagParent, os::kKeyAllAccess, &key) != 0) {
    out.Print("SetValueToRegisty failed");
    return -1;
  }
  const uint32_t deleted = os::RegDeleteKeyEx(key, kFirewallFlagValue, 0);
  os::RegCloseKey(key);
  if (deleted != 0) {
    out.Print("RegDeleteKey failed");
    return -1;
  }
  return 0;
}

// ------------------------------------------------------------ firewall object

void WindowsFirewall::PrintFailure(const char* what, int32_t hr) {
  // The name becomes part of the format string, so it must not contain a percent sign. A refused
  // Add prints "Add failed: 0x80070005".
  s_.out.Print(Hex((std::string(what) + " failed: 0x%08x\n").c_str(), hr));
}

void WindowsFirewall::Box(const std::u16string& name, const char* text) {
  s_.boxes.Show(0, text, Utf8(name) + ": Please Note!", os::kMbOk | os::kMbIconWarning);
}

int32_t WindowsFirewall::Initialize() {
  // Releases a profile left open by an earlier call, so Initialize can be repeated.
  Cleanup();
  os::FirewallCall failed{};
  const int32_t hr = s_.firewall.OpenProfile(&failed);
  if (IsFailure(hr)) {
    PrintFailure(CallText(failed), hr);
    return hr;
  }
  profile_ = true;
  return hr;
}

// An application that is not listed is no error: the call succeeds with enabled false. On failure
// enabled is false too, so callers have to look at the result.
int32_t WindowsFirewall::AppIsEnabled(const std::u16string& path, bool* enabled) {
  *enabled = false;
  bool found = false, on = false;
  os::FirewallCall failed{};
  const int32_t hr = s_.firewall.QueryApplication(path, &found, &on, &failed);
  if (IsFailure(hr)) {
    PrintFailure(CallText(failed), hr);
    return hr;
  }
  *enabled = found && on;
  s_.out.Print("Authorized application " + Utf8(path) + (*enabled ? " is enabled" : " is disabled") +
               " in the firewall.\n");
  return hr;
}

int32_t WindowsFirewall::AddApp(const std::u16string& path, const std::u16string& name) {
  bool enabled = false;
  int32_t hr = AppIsEnabled(path, &enabled);
  if (IsFailure(hr)) {
    PrintFailure("WindowsFirewallAppIsEnabled", hr);
    return hr;
  }
  // An application that is already enabled needs neither a registry value nor an elevation prompt.
  if (enabled) return hr;
  os::FirewallCall failed{};
  hr = s_.firewall.PrepareApplication(path, name, &failed);
  if (IsFailure(hr)) {
    PrintFailure(CallText(failed), hr);
    return hr;
  }
  std::string program;
  // Without its own path the program cannot start a second instance, so that case takes the direct
  // route even without administrator rights.
  if (s_.elevation.IsUserAdmin() || !s_.elevation.OwnModulePath(&program)) return AddAsAdministrator(path, name);
  HandOverToElevatedInstance(program, name);
  // Still the result of PrepareApplication, so a refused elevation also ends as success here.
  return hr;
}

// Only an instance that was asked to by the hand-over value adds the rule.
int32_t WindowsFirewall::AddAsAdministrator(const std::u16string& path, const std::u16string& name) {
  uint32_t value = 0;
  if (GetFirewallFlag(s_.out, &value) != 0) {
    value = 0;
    Box(name, "Read Value from Registy failed!");
  }
  // A normal start by an administrator ends here with success and adds nothing.
  if (value != 1) return 0;
  // Set before the attempt; FirewallAddApplication reads it to return 1 instead of 0.
  elevated_ = 1;
  os::FirewallCall failed{};
  const int32_t added = s_.firewall.AddPrepared(&failed);
  const std::string now = "Authorized application " + Utf8(path) + " is now enabled in the firewall.\n";
  if (!IsFailure(added)) {
    s_.out.Print(now);
    return added;
  }
  // The rule may be there all the same (added meanwhile): the result is the query's.
  bool enabled = false;
  const int32_t hr = AppIsEnabled(path, &enabled);
  if (IsFailure(hr))
    PrintFailure("WindowsFirewallAppIsEnabled", hr);
  else if (enabled)
    s_.out.Print(now);
  else
    PrintFailure("Add", added);
  return hr;
}

// The value must be written before the start, since StartElevated passes only the path and the new
// instance learns its task from the registry. It is removed on each way out, so that a later
// normal start does not take itself for the elevated one.
void WindowsFirewall::HandOverToElevatedInstance(const std::string& program, const std::u16string& name) {
  if (SetFirewallFlag(s_.out, 1) != 0) Box(name, "Set Value To Registy failed!");
  os::Handle process = 0;
  const uint32_t started = s_.elevation.StartElevated(program, &process);
  if (started == os::kErrorCancelled) {
    if (DeleteFirewallFlag(s_.out) != 0) Box(name, "Delete key from registry failed!");
    s_.out.Print("User did not allow elevation");
    return;
  }
  if (started == os::kErrorNotSupported) s_.out.Print("Elevation is not needed on this platform.\n");
  // The wait also gives the new instance time to read the value before it is deleted below. Where
  // elevation is not supported and no process was returned, both process steps are skipped.
  if (process && s_.elevation.StillRunningAfter(process, kElevatedWaitMs)) Box(name, "Set app to firewall failed");
  if (process) s_.elevation.CloseProcess(process);
  if (DeleteFirewallFlag(s_.out) != 0) Box(name, "Delete key from registry failed!");
}

// Can be called repeatedly: the flag keeps the profile from being closed twice.
void WindowsFirewall::Cleanup() {
  if (profile_) s_.firewall.CloseProfile();
  profile_ = false;
}

// Returns 255 on failure, 1 when this instance acted on the hand-over value, and 0 for other
// successes.
int FirewallAddApplication(WindowsFirewall& firewall, const std::u16string& path, const std::u16string& name) {
  const FirewallServices& s = firewall.Services();
  const int32_t com = s.firewall.ComInitialize();
  // RPC_E_CHANGED_MODE means COM already runs on this thread in another mode; it is usable, so the
  // work goes on.
  if (IsFailure(com) && com != os::kRpcEChangedMode) {
    s.out.Print(Hex("CoInitializeEx failed: 0x%08x\n", com));
    return 255;
  }
  int result = 255;
  int32_t hr = firewall.Initialize();
  if (IsFailure(hr)) {
    s.out.Print(Hex("WindowsFirewallInitialize failed: 0x%08x\n", hr));
  } else if (IsFailure(hr = firewall.AddApp(path, name))) {
    s.out.Print(Hex("WindowsFirewallAddApp failed: 0x%08x\n", hr));
  } else {
    result = firewall.ElevatedInstance() == 1 ? 1 : 0;
  }
  // The profile goes before COM is shut down, since its interfaces need COM. Only a successful
  // initialization is balanced: after RPC_E_CHANGED_MODE the COM start belongs to someone else.
  firewall.Cleanup();
  if (!IsFailure(com)) s.firewall.ComUninitialize();
  return result;
}

}  // namespace linkbench
