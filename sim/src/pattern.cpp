#include "sim/pattern.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// The content repeats with a prime period and is shifted per block, so that
// an image of block b is one window into a precomputed table.
constexpr size_t kPeriod = 65521;
constexpr size_t kStamp = 8;

uint8_t TableByte(size_t j) {
  uint32_t x = static_cast<uint32_t>(j % kPeriod) * 2654435761u;
  return static_cast<uint8_t>((x >> 13) ^ (x >> 24));
}
size_t Shift(uint64_t blockId) { return static_cast<size_t>((blockId * 40503u) % kPeriod); }
uint8_t StampByte(uint64_t blockId, size_t offset) {
  return static_cast<uint8_t>(blockId >> (8 * offset));
}

// Two periods of the table: any window of up to one period starts in the
// first and is contiguous.
const uint8_t* Periods() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(2 * kPeriod);
    for (size_t j = 0; j < t.size(); ++j) t[j] = TableByte(j);
    return t;
  }();
  return table.data();
}

// Calls piece(offset, pattern, length) for the runs of block blockId's
// pattern from offset kStamp up to size, each a contiguous window of the
// table; stops early when piece returns false.
template <class Piece>
void ForEachRun(uint64_t blockId, size_t size, Piece piece) {
  const uint8_t* table = Periods();
  for (size_t i = kStamp; i < size;) {
    const size_t length = std::min(size - i, kPeriod);
    if (!piece(i, table + (i + Shift(blockId)) % kPeriod, length)) return;
    i += length;
  }
}
}  // namespace

uint8_t PatternByte(uint64_t blockId, size_t offset) {
  return offset < kStamp ? StampByte(blockId, offset) : TableByte(offset + Shift(blockId));
}

void FillPattern(uint64_t blockId, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size && i < kStamp; ++i) out[i] = StampByte(blockId, i);
  ForEachRun(blockId, size, [&](size_t at, const uint8_t* pattern, size_t length) {
    std::memcpy(out + at, pattern, length);
    return true;
  });
}

size_t CheckPattern(uint64_t blockId, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size && i < kStamp; ++i)
    if (data[i] != StampByte(blockId, i)) return i;
  size_t differs = size;
  ForEachRun(blockId, size, [&](size_t at, const uint8_t* pattern, size_t length) {
    if (std::memcmp(data + at, pattern, length) == 0) return true;
    differs = at;
    while (data[differs] == pattern[differs - at]) ++differs;
    return false;
  });
  return differs;
}

void PatternSource::Reserve(size_t size) {
  if (size <= size_) return;
  table_.resize(size + kPeriod);
  for (size_t j = 0; j < table_.size(); ++j) table_[j] = TableByte(j);
  size_ = size;
}

const uint8_t* PatternSource::At(uint64_t blockId, size_t offset) const {
  return table_.data() + (Shift(blockId) + offset) % kPeriod;
}

}  // namespace sim
