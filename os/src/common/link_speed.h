// The link-speed test setting (os/link_speed.h) as the adapter and interface
// tables of both implementations apply it.
#pragma once

#include <cstdint>
#include <string>

namespace os::detail {

// Replaces *bitsPerSecond when the adapter has a setting.
void ApplyLinkSpeedOverride(const std::string& adapterName, uint64_t* bitsPerSecond);

}  // namespace os::detail
