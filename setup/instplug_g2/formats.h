// The number texts of the plug-in's variables.
//
// Addresses are 32-bit values with the first octet in bits 31..24. As text
// they are signed decimal (the discovery exports' form) or dotted.
#pragma once

#include <cstdint>
#include <string>

namespace instplug {

// A status or an address as signed decimal: 0x8032200C gives "-2144198644".
std::string SignedText(uint32_t value);
// "%d.%d.%d.%d", first octet from bits 31..24.
std::string DottedText(uint32_t address);

// The installer's integer rule: "0x"/"0X" hexadecimal, "0" and an octal digit
// octal, otherwise decimal with an optional leading "-"; it stops at the
// first character that does not fit; no digits give 0.
int32_t ParseInteger(const std::string& text);

// Dotted input: up to four octet texts split at ".", each (at most three
// characters) read with the integer rule and ORed in at bits 31..24, 23..16,
// 15..8, 7..0; a value above 255 spills into the bits above its place.
uint32_t ParseDotted(const std::string& text);

// The address reader of the subnet check: with "." appended, octet k is the
// decimal number at the start of characters 4k..4k+2, while the window
// 4k..4k+3 still holds a "."; exact for three digits per octet.
uint32_t ParseFixedWidthAddress(const std::string& text);

}  // namespace instplug
