// The adapter-table settings: "link-speeds" and "adapter-dhcp" of the
// machine-state root, one line per adapter.
#include "link_speed.h"

#include "machine_settings.h"
#include "os/link_speed.h"

namespace os {

namespace {
// These names pick the setting file, and both the setter and the matching Apply function use them,
// so the two sides must stay in step.
constexpr char kLinkSpeeds[] = "link-speeds";
constexpr char kAdapterDhcp[] = "adapter-dhcp";
constexpr uint64_t kDhcpOn = 1;
// Off needs a nonzero number of its own, because storing 0 removes the setting.
constexpr uint64_t kDhcpOff = 2;
}  // namespace

bool SetLinkSpeedOverride(const char* adapterName, uint64_t bitsPerSecond) {
  // The null test runs first because the pointer is converted to a std::string key in the call.
  return adapterName && detail::SetMachineSetting(kLinkSpeeds, adapterName, bitsPerSecond);
}

bool SetDhcpOverride(const char* adapterName, DhcpOverride state) {
  const uint64_t value = state == DhcpOverride::Enabled ? kDhcpOn : state == DhcpOverride::Disabled ? kDhcpOff : 0;
  return adapterName && detail::SetMachineSetting(kAdapterDhcp, adapterName, value);
}

namespace detail {

void ApplyLinkSpeedOverride(const std::string& adapterName, uint64_t* bitsPerSecond) {
  (void)FindMachineSetting(kLinkSpeeds, adapterName, bitsPerSecond);
}

void ApplyDhcpOverride(const std::string& adapterName, bool* dhcpEnabled) {
  uint64_t value = 0;
  // Without a setting the caller's flag stays as it was; with one, 1 gives true and any other
  // stored number gives false.
  if (FindMachineSetting(kAdapterDhcp, adapterName, &value)) *dhcpEnabled = value == kDhcpOn;
}

}  // namespace detail

}  // namespace os
