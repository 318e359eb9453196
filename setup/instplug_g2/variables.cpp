/*
 * Reads and writes strings in a block that the caller owns, with one validity check and one offset
 * rule for both directions. The 8-bit forms convert character by character on top of the UTF-16
 * ones.
 */
#include "instplug_g2/variables.h"

namespace instplug {

std::optional<std::u16string> Variables::Get(int index) const {
  if (!Valid(index)) return std::nullopt;
  const char16_t* v = block_ + static_cast<size_t>(index) * static_cast<size_t>(stringSize_);
  // The scan is bounded by the string size, so a variable without a terminator is returned at full
  // length.
  size_t n = 0;
  while (n < static_cast<size_t>(stringSize_) && v[n]) ++n;
  return std::u16string(v, n);
}

std::string Variables::GetText(int index) const {
  std::string text;
  if (auto v = Get(index))
    for (char16_t c : *v) text += c <= 0xFF ? static_cast<char>(c) : '?';
  return text;
}

void Variables::Set(int index, const char16_t* text) {
  if (!Valid(index) || !text) return;
  char16_t* v = block_ + static_cast<size_t>(index) * static_cast<size_t>(stringSize_);
  size_t n = 0;
  for (; n + 1 < static_cast<size_t>(stringSize_) && text[n]; ++n) v[n] = text[n];
  v[n] = u'\0';
}

void Variables::SetText(int index, const std::string& text) {
  std::u16string wide;
  // Going through unsigned char keeps 0xE9 as U+00E9 instead of sign-extending it.
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  Set(index, wide.c_str());
}

}  // namespace instplug
