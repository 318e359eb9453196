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
#include <cstring>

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

// ---- the IP-configuration descriptor

// Sent as the parameter block of telegram 0x1F1F (69 bytes, answer 5) and
// answered at offset 4 of telegram 0x221F (5 bytes, answer 69). Sizes and
// version are big-endian, addresses first octet first; the guard word and
// text mark the descriptor as genuine for the camera, which checks both.
constexpr uint16_t kSetIpConfigurationCode = 0x1F1F;
constexpr uint16_t kGetIpConfigurationCode = 0x221F;
constexpr uint32_t kIpConfigurationSize = 69;
constexpr char kIpSetupMagic[6] = "IPINF";
constexpr uint16_t kIpSetupVersion = 1;
constexpr uint32_t kIpSetupGuardWord = 0x4F4C4B47;
constexpr char kIpSetupGuardText[12] = "OLKGIGECONF";

struct IpSetupDesc {
  char magic[6];
  os::wire::Be16 size;  // 64
  os::wire::Be16 version;
  uint8_t ip[4];
  uint8_t mask[4];
  uint8_t gateway[4];
  os::wire::Be32 guardWord;
  uint8_t zero1[4];
  char guardText[12];
  uint8_t zero2[21];
  uint8_t check;  // twice the 8-bit sum of the 63 bytes before it
};
static_assert(sizeof(IpSetupDesc) == 64 && offsetof(IpSetupDesc, ip) == 10 && offsetof(IpSetupDesc, guardWord) == 22 &&
              offsetof(IpSetupDesc, guardText) == 30 && offsetof(IpSetupDesc, check) == 63);

// The descriptor of an address, mask and gateway (first octet first).
inline IpSetupDesc MakeIpSetupDesc(const uint8_t (&ip)[4], const uint8_t (&mask)[4], const uint8_t (&gateway)[4]) {
  IpSetupDesc d{};
  std::memcpy(d.magic, kIpSetupMagic, sizeof d.magic);
  d.size.set(sizeof d);
  d.version.set(kIpSetupVersion);
  std::memcpy(d.ip, ip, 4);
  std::memcpy(d.mask, mask, 4);
  std::memcpy(d.gateway, gateway, 4);
  d.guardWord.set(kIpSetupGuardWord);
  std::memcpy(d.guardText, kIpSetupGuardText, sizeof d.guardText);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  uint8_t sum = 0;
  for (size_t i = 0; i < offsetof(IpSetupDesc, check); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  d.check = static_cast<uint8_t>(2 * sum);
  return d;
}

}  // namespace camsdk::tel
