// The text of an ErrorCode, as OLK_GetErrorTextSDK writes it.
#pragma once

#include <cstdint>

namespace camsdk {

// The smallest buffer that receives a text: "Error buffer too short. err: %x"
// takes at most 37 characters.
constexpr uint32_t kErrorTextMinLength = 40;

// Writes the text of code into text (length characters, terminator included):
// "OK." for a code without number; else "<layer> error <code> at device
// '<device>': <text>" ("warning" for bit 30), or "Error buffer too short.
// err: <code>" when that line does not fit. Writes nothing when length is
// below kErrorTextMinLength or text is null.
void WriteErrorText(uint32_t code, char* text, uint32_t length);

}  // namespace camsdk
