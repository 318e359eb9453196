// The machine's names: the computer name (GetComputerName) and the host
// name with its IPv4 addresses, resolved as Windows resolves its own name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"

namespace os {

OS_API bool GetComputerName(std::string* name);
// The host name as gethostname gives it.
OS_API bool GetHostName(std::string* name);
// The IPv4 addresses (net order) the name resolves to; false when it cannot
// be resolved. The machine's own host name resolves, as on Windows, to the
// adapters' addresses, or to 127.0.0.1 when no adapter has one.
OS_API bool ResolveHostName(const char* name, std::vector<uint32_t>* addresses);

}  // namespace os
