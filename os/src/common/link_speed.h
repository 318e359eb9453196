// The test settings of os/link_speed.h as the adapter and interface tables
// of both implementations apply them.
#pragma once

#include <cstdint>
#include <string>

namespace os::detail {

// Replaces *bitsPerSecond when the adapter has a setting.
void ApplyLinkSpeedOverride(const std::string& adapterName, uint64_t* bitsPerSecond);
// Replaces *dhcpEnabled when the adapter has a setting.
void ApplyDhcpOverride(const std::string& adapterName, bool* dhcpEnabled);

}  // namespace os::detail
