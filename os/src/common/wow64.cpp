// The WOW64 setting: key "process" of "wow64" in the machine-state root.
#include "wow64.h"

#include "machine_settings.h"
#include "os/system.h"

namespace os {

namespace {
constexpr char kFile[] = "wow64";
constexpr char kKey[] = "process";
constexpr uint64_t kNative = 1;
constexpr uint64_t kWow64 = 2;
}  // namespace

bool SetWow64Override(Wow64Override state) {
  const uint64_t value = state == Wow64Override::Wow64 ? kWow64 : state == Wow64Override::Native ? kNative : 0;
  return detail::SetMachineSetting(kFile, kKey, value);
}

namespace detail {

bool FindWow64Override(bool* wow64) {
  uint64_t value = 0;
  if (!FindMachineSetting(kFile, kKey, &value)) return false;
  *wow64 = value == kWow64;
  return true;
}

}  // namespace detail

}  // namespace os
