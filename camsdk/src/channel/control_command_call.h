// OLK_ControlCommandCall: a telegram that the caller built, sent unchanged
// through the command channel; the answer goes to the caller only (the
// record's cached structures are not updated from it).
#pragma once

#include <cstdint>

namespace camsdk {

// Null telegram or answer: 0x800A3006. The answer buffer is cleared over
// sizeOut bytes before the handle check. A sizeIn that differs from the
// telegram's size word (or is too short to hold one) is refused with
// 0xA00A3001 before anything is sent.
uint32_t ControlCommandCall(const void* handle, const void* telegram, uint32_t sizeIn, void* answer, uint32_t sizeOut);

}  // namespace camsdk
