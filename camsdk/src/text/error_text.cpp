// The text line of an ErrorCode: layer, code, device and the table text.
#include "error_text.h"

#include <cstdio>
#include <cstring>

#include "camsdk/error_code.h"
#include "error_tables.h"

namespace camsdk {

namespace {

constexpr size_t kLineSize = 200;

// Picks the table first, then the entry. The common bit takes precedence over layer and warning
// bit.
const char* TableText(uint32_t code) {
  const TextTable table = err::IsCommon(code) ? CommonTexts() : LayerTexts(err::Layer(code), err::IsWarning(code));
  // Has to precede the indexing below, since a table with count 0 has a null pointer.
  if (table.count == 0) return "No error text available!";
  const uint32_t number = err::Number(code);
  return number < table.count ? table.texts[number] : "Error code out of range.";
}

}  // namespace

void WriteErrorText(uint32_t code, char* text, uint32_t length) {
  if (!text || length < kErrorTextMinLength) return;
  // Tested before layer and device, so "OK." results even when those bits are set.
  if (err::Number(code) == 0) {
    std::snprintf(text, length, "OK.");
    return;
  }
  const uint32_t layer = err::Layer(code);
  char line[kLineSize];
  std::snprintf(line, sizeof line,
                err::IsWarning(code) ? "%s warning %x at device '%s': %s" : "%s error %x at device '%s': %s",
                LayerName(layer), static_cast<unsigned>(code), DeviceName(layer, err::Device(code)),
                TableText(code));
  const size_t size = std::strlen(line);
  // The strict comparison leaves room for the terminator: a line of 60 characters needs a length
  // of at least 61.
  if (size < length)
    std::memcpy(text, line, size + 1);
  else
    std::snprintf(text, length, "Error buffer too short. err: %x", static_cast<unsigned>(code));
}

}  // namespace camsdk
