/*
 * Converts between 32-bit values and their texts without keeping any state. Arithmetic is
 * unsigned, so large inputs wrap instead of overflowing, and the sign is applied last. The two
 * address readers differ on purpose: one splits at the dots and uses the integer rule, the other
 * reads decimal digits at fixed columns.
 */
#include "instplug_g2/formats.h"

#include <algorithm>
#include <cstdio>

namespace instplug {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base in use, so a character that is no digit ends the loop in Accumulate.
  return 99;
}

uint32_t Accumulate(const std::string& text, size_t at, int base) {
  uint32_t value = 0;
  for (; at < text.size() && DigitValue(text[at]) < base; ++at)
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(text[at]));
  return value;
}

}  // namespace

std::string SignedText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
  return text;
}

std::string DottedText(uint32_t address) {
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address >> 24 & 0xFF),
                static_cast<int>(address >> 16 & 0xFF), static_cast<int>(address >> 8 & 0xFF),
                static_cast<int>(address & 0xFF));
  return text;
}

int32_t ParseInteger(const std::string& text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return static_cast<int32_t>(Accumulate(text, 2, 16));
  // "010" is octal and gives 8, while "08" fails this test and is read as decimal 8.
  if (text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '7')
    return static_cast<int32_t>(Accumulate(text, 1, 8));
  const bool negative = !text.empty() && text[0] == '-';
  const uint32_t value = Accumulate(text, negative ? 1 : 0, 10);
  // Negating before the cast keeps -2147483648 within reach without signed overflow.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t ParseDotted(const std::string& text) {
  uint32_t address = 0;
  size_t at = 0;
  // A text ending in "." leaves at equal to the size, which reads one empty octet as 0; beyond
  // that the loop ends.
  for (int octet = 0; octet < 4 && at <= text.size(); ++octet) {
    size_t end = text.find('.', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, std::min<size_t>(end - at, 3));
    address |= static_cast<uint32_t>(ParseInteger(part)) << (24 - 8 * octet);
    at = end + 1;
  }
  return address;
}

uint32_t ParseFixedWidthAddress(const std::string& text) {
  // The added dot lets the last octet pass the same window test as the others.
  const std::string t = text + ".";
  uint32_t address = 0;
  for (size_t k = 0; k < 4; ++k) {
    const size_t from = 4 * k;
    if (from >= t.size() || t.substr(from, 4).find('.') == std::string::npos) break;
    uint32_t octet = 0;
    for (size_t i = from; i < from + 3 && i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      octet = octet * 10 + static_cast<uint32_t>(t[i] - '0');
    // The mask keeps an octet in its place: 256 becomes 0 here.
    address |= (octet & 0xFF) << (24 - 8 * k);
  }
  return address;
}

}  // namespace instplug
