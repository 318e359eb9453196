// Pointers in log lines as the system's own format prints them ("%p" and
// "%0p"): upper-case hexadecimal, zero-padded to the pointer's width
// ("0012FF7C" in the i386 build, "000000000012FF7C" in the x86-64 build).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace camsdk {

inline std::string PointerText(const void* p) {
  char text[2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

}  // namespace camsdk
