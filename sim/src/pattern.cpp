#include "sim/pattern.h"

namespace sim {

namespace {
// The content repeats with a prime period and is shifted per block, so that
// an image of block b is one window into a precomputed table.
constexpr size_t kPeriod = 65521;

uint8_t TableByte(size_t j) {
  uint32_t x = static_cast<uint32_t>(j % kPeriod) * 2654435761u;
  return static_cast<uint8_t>((x >> 13) ^ (x >> 24));
}
size_t Shift(uint64_t blockId) { return static_cast<size_t>((blockId * 40503u) % kPeriod); }
uint8_t StampByte(uint64_t blockId, size_t offset) {
  return static_cast<uint8_t>(blockId >> (8 * offset));
}
}  // namespace

uint8_t PatternByte(uint64_t blockId, size_t offset) {
  return offset < 8 ? StampByte(blockId, offset) : TableByte(offset + Shift(blockId));
}

void FillPattern(uint64_t blockId, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = PatternByte(blockId, i);
}

size_t CheckPattern(uint64_t blockId, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (data[i] != PatternByte(blockId, i)) return i;
  return size;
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
