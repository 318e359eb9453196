// A file from an interface library's folder as the dependency check reads
// it: the import table of either form, every name taken within the bytes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "os/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input(data, size);
  std::vector<std::string> names;
  if (!os::ParseNeededLibraries(input.data(), input.size(), &names)) return 0;
  for (const std::string& name : names) {
    fuzz::Touch(name.data(), name.size());
    if (name.find('\0') != std::string::npos || name.size() >= size) __builtin_trap();
  }
  return 0;
}
