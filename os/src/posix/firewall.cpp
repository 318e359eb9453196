// No per-application firewall on POSIX: every application is authorized.
#include "os/firewall.h"

namespace os {

// Each call succeeds without asking the system anything; a query answers both found and enabled
// with true, whatever names it is given.
int32_t ComInitialize() { return kSOk; }
void ComUninitialize() {}

// Opening and closing both reset the profile to its default value, so no resource is held between
// them.
int32_t FirewallOpenProfile(FirewallProfile* p, FirewallCall*) {
  *p = FirewallProfile{};
  return kSOk;
}

int32_t FirewallQueryApplication(FirewallProfile*, const char16_t*, bool* found, bool* enabled, FirewallCall*) {
  *found = true;
  *enabled = true;
  return kSOk;
}

int32_t FirewallPrepareApplication(FirewallProfile*, const char16_t*, const char16_t*, FirewallCall*) {
  return kSOk;
}

int32_t FirewallAddPrepared(FirewallProfile*, FirewallCall*) { return kSOk; }

void FirewallCloseProfile(FirewallProfile* p) { *p = FirewallProfile{}; }

}  // namespace os
