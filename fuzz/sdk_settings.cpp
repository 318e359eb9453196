// A settings file's text as the SDK log scans it for its keys, and a
// "FileName" value as the log takes it: a key absent from the text leaves its
// value, thread mode never goes off again, and a file name accepted is one
// plain name.
#include <cstring>
#include <string>

#include "log/log_name.h"
#include "log/sdk_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  camsdk::LogSettings previous;
  previous.flush = 7;
  previous.preserve = -3;
  previous.threadMode = size % 2 == 1;
  const camsdk::LogSettings s = camsdk::ScanLogSettings(text, previous);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.find("flush") == std::string::npos && s.flush != previous.flush) __builtin_trap();
  if (lower.find("preserve") == std::string::npos && s.preserve != previous.preserve) __builtin_trap();
  if (lower.find("logging") == std::string::npos && s.mask != 0) __builtin_trap();
  if (previous.threadMode && !s.threadMode) __builtin_trap();

  const std::string name = camsdk::PlainFileName(text);
  if (!name.empty()) {
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) __builtin_trap();
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F) __builtin_trap();
    if (!text.ends_with(name)) __builtin_trap();
  }
  return 0;
}
