// Each platform's own start of a command line (RunProcess without a runner).
#pragma once

#include <cstdint>
#include <string>

namespace os {

bool RunSystemProcess(const std::string& commandLine, uint32_t* exitCode);

}  // namespace os
