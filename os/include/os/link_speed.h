// Test settings of the adapter and interface tables. The link speed of an
// adapter, by its name as GetAdapters reports it. veth links report
// 10 Gbit/s; a test of a rule for 100 or 1000 Mbit/s links gives the adapter
// that speed here. The setting lies under the machine-state root (as the
// Windows version override of system.h does), so that this process and the
// processes of its machine see it; without a root (Windows outside the
// tests) it holds for this process only. The DHCP flag of an adapter
// likewise: a test interface has none of its own.
#pragma once

#include <cstdint>

#include "os/export.h"

namespace os {

// GetAdapters and GetInterfaceTable report bitsPerSecond for the adapter
// from now on; 0 removes the adapter's setting.
OS_API bool SetLinkSpeedOverride(const char* adapterName, uint64_t bitsPerSecond);

// GetAdapters reports the adapter's DHCP flag as state says from now on;
// Actual removes the adapter's setting.
enum class DhcpOverride { Actual, Enabled, Disabled };
OS_API bool SetDhcpOverride(const char* adapterName, DhcpOverride state);

}  // namespace os
