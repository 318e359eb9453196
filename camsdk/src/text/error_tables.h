// The tables behind the error texts: one common table and, per layer, one of
// error and one of warning texts, each indexed by the code's number; and the
// names of layers and devices.
#pragma once

#include <cstdint>

namespace camsdk {

// Texts by number; a number without a text holds "".
struct TextTable {
  const char* const* texts;
  uint32_t count;  // 0: no table (an undefined layer)
};

// The table that bit 29 (common) selects, whatever the layer.
TextTable CommonTexts();
// The error or warning table of a layer (bits 12-15 of the code).
TextTable LayerTexts(uint32_t layer, bool warning);

// "Firmware", "Driver", "SDK DLL", "Application"; "Undefined layer" else.
const char* LayerName(uint32_t layer);
// The device (bits 16-23) of a layer; "Unknown device" when it has no name.
const char* DeviceName(uint32_t layer, uint32_t device);

}  // namespace camsdk
