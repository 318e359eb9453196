// The WOW64 test setting (os/system.h) as both IsWow64Process apply it.
#pragma once

namespace os::detail {

// True and *wow64 set when the machine has a setting.
bool FindWow64Override(bool* wow64);

}  // namespace os::detail
