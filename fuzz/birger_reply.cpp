// A lens adapter's reply as the SDK takes it apart: any text parses within
// its bounds, a success names the echo's command, and a text stays
// terminated within its field.
#include <cstring>
#include <string>

#include "lens/birger_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  camsdk::strBirgerData d;
  std::memset(&d, 0xA5, sizeof d);
  const uint32_t result = camsdk::ParseBirgerReply(text.c_str(), &d);
  if (result != 0 && result != 0xA00A3001u) __builtin_trap();
  if (result == 0 && d.wCommand == 0) __builtin_trap();
  if (d.lDataType == camsdk::kBirgerText && !std::memchr(d.szText, 0, sizeof d.szText)) __builtin_trap();
  return 0;
}
