/*
 * Turns the product version text of a file into three comparable numbers and, if wanted, a bounded
 * copy of the text.
 */
#include "interface/module_version.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/module.h"

namespace camsdk {

ModuleVersionNumbers ParseModuleVersion(const char* text) {
  const char separator = std::strchr(text, ',') ? ',' : '.';
  uint16_t numbers[4] = {};
  const char* p = text;
  for (uint16_t& n : numbers) {
    n = static_cast<uint16_t>(std::strtoul(p, nullptr, 10));
    p = std::strchr(p, separator);
    if (!p) break;
    ++p;
  }
  return {numbers[0], numbers[1], numbers[3]};
}

int ReadModuleVersion(const char* file, ModuleVersionNumbers* version, char* text, uint32_t textLength) {
  std::string versionText;
  if (!file || !os::GetProductVersionText(file, &versionText)) return -1;
  if (version) *version = ParseModuleVersion(versionText.c_str());
  if (text && textLength > 0) {
    const size_t n = std::min<size_t>(versionText.size(), textLength - 1);
    std::memcpy(text, versionText.data(), n);
    text[n] = '\0';
  }
  return 0;
}

}  // namespace camsdk
