// An INI file's bytes read into a document of either width, its values
// looked up, and the written form read back: it must give the same text.
#include <sstream>
#include <string>

#include "common/ini_document.h"

namespace {

template <class Char>
void Check(const std::string& bytes) {
  gige2::BasicIniDocument<Char> doc;
  std::istringstream in(bytes);
  doc.Read(in);
  for (const auto& [name, section] : doc.Sections())
    for (const auto& [key, entry] : section->Keys())
      if (doc.GetValue(name, key) != entry->GetValue()) __builtin_trap();
  const std::string written = doc.ToText();
  gige2::BasicIniDocument<Char> again;
  std::istringstream in2(written);
  again.Read(in2);
  if (again.ToText() != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Check<char>(bytes);
  Check<char16_t>(bytes);
  return 0;
}
