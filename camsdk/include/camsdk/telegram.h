// CameraTelegram: the layout of a camera command telegram and of its answer.
//
//   offset 0   u16 wCode: low byte the command group, high byte the command
//                         within it (camsdk/command_codes.h)
//   offset 2   u16 wSize: the whole telegram's size, check byte included
//   offset 4   parameters, multi-byte values little-endian
//   wSize - 1  check byte: the 8-bit sum of every byte before it, written by
//              the interface library before sending, never by the SDK
//
// An answer has the same framing: its code is the command's with 0x80 ORed
// into the group byte (done), or with 0xC0 for a 9-byte error answer whose
// u32 camera error stands at offset 4. The SDK reads answer fields from
// offset 4 on; the interface library checks code, size and check byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/wire.h"

namespace camsdk::tel {

constexpr size_t kCodeOffset = 0;
constexpr size_t kSizeOffset = 2;
constexpr size_t kParamOffset = 4;
constexpr uint32_t kMinSize = 5;    // code, size and check byte
constexpr uint32_t kMaxSize = 511;  // largest telegram
constexpr uint16_t kDoneBits = 0x0080;
constexpr uint16_t kErrorBits = 0x00C0;
constexpr uint32_t kErrorAnswerSize = 9;
constexpr size_t kCameraErrorOffset = 4;

// The first 32-bit word of a telegram: code and size written together, as the
// SDK writes them (GET_TEMPERATURE with size 5: 0x00050610).
constexpr uint32_t HeaderWord(uint16_t code, uint16_t size) { return code | static_cast<uint32_t>(size) << 16; }

constexpr uint8_t Group(uint16_t code) { return static_cast<uint8_t>(code); }
constexpr uint8_t Index(uint16_t code) { return static_cast<uint8_t>(code >> 8); }

// The framing that every telegram and answer begins with.
struct CameraTelegramHeader {
  os::wire::Le16 wCode;
  os::wire::Le16 wSize;
};
static_assert(sizeof(CameraTelegramHeader) == kParamOffset);

// A little-endian parameter of 1, 2 or 4 bytes at p.
inline uint32_t GetLe(const uint8_t* p, size_t width) {
  return width == 1 ? p[0] : width == 2 ? os::wire::GetLe16(p) : os::wire::GetLe32(p);
}
inline void PutLe(uint8_t* p, size_t width, uint32_t v) {
  if (width == 1)
    p[0] = static_cast<uint8_t>(v);
  else if (width == 2)
    os::wire::PutLe16(p, static_cast<uint16_t>(v));
  else
    os::wire::PutLe32(p, v);
}
inline uint16_t CodeOf(const uint8_t* telegram) { return os::wire::GetLe16(telegram + kCodeOffset); }
inline uint16_t SizeOf(const uint8_t* telegram) { return os::wire::GetLe16(telegram + kSizeOffset); }

}  // namespace camsdk::tel
