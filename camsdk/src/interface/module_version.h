// The module version reader: the version of an interface library's file
// (checked against a minimum before the library is bound) and of the calling
// program (in the camera record's dump).
#pragma once

#include <cstdint>

namespace camsdk {

struct ModuleVersionNumbers {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;  // the fourth number of the version text
};

// Reads the product version text of file and parses it: four numbers
// separated by "," when it holds a comma, else by "."; major is the first,
// minor the second, build the fourth (the third is not used). The text is
// copied into text (textLength characters with the terminator) when given.
// 0, or -1 when the file has no version information.
int ReadModuleVersion(const char* file, ModuleVersionNumbers* version, char* text, uint32_t textLength);

// The parse alone.
ModuleVersionNumbers ParseModuleVersion(const char* text);

}  // namespace camsdk
