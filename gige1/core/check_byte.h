// The check byte of a camera command telegram (CameraTelegram): its last
// byte, the 8-bit sum of all bytes before it. The 16-bit size word at offset
// 2 gives the telegram's total length n, check byte included.
#pragma once

#include <cstdint>

namespace gige1 {

// Writes the check byte at n - 1 and sets *length to n. 0x80322008 (nothing
// written) when n exceeds *length or is smaller than a telegram (5).
uint32_t AddCheckByte(uint8_t* telegram, uint32_t* length);
// Checks the answer's check byte and sets *length to n. 0x80322008 when n
// exceeds *length, is smaller than a telegram or the byte is wrong.
uint32_t VerifyCheckByte(const uint8_t* answer, uint32_t* length);

}  // namespace gige1
