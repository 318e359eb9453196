/*
 * Seals outgoing telegrams with a sum over their bytes and checks that sum on incoming ones, in
 * both cases using the telegram's size word only after bounding it.
 */
#include "check_byte.h"

#include "common/interface_api.h"

namespace gige1 {

namespace {

constexpr uint32_t kSmallestTelegram = 5;  // code, size, check byte

// The telegram's size word, when the bytes hold it and it fits them.
bool TotalLength(const uint8_t* telegram, uint32_t length, uint32_t* n) {
  if (!telegram || length < 4) return false;
  *n = static_cast<uint32_t>(telegram[2] | telegram[3] << 8);
  return *n >= kSmallestTelegram && *n <= length;
}

// The sum wraps at 256: F0 20 05 00 adds up to 0x115, so the check byte is 0x15.
uint8_t SumBefore(const uint8_t* telegram, uint32_t n) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) sum = static_cast<uint8_t>(sum + telegram[i]);
  return sum;
}

}  // namespace

uint32_t AddCheckByte(uint8_t* telegram, uint32_t* length) {
  uint32_t n = 0;
  if (!length || !TotalLength(telegram, *length, &n)) return gige2::kErrChecksum;
  telegram[n - 1] = SumBefore(telegram, n);
  *length = n;
  return 0;
}

uint32_t VerifyCheckByte(const uint8_t* answer, uint32_t* length) {
  uint32_t n = 0;
  // TotalLength must run first, as it bounds n before answer[n - 1] is read.
  if (!length || !TotalLength(answer, *length, &n) || answer[n - 1] != SumBefore(answer, n))
    return gige2::kErrChecksum;
  *length = n;
  return 0;
}

}  // namespace gige1
