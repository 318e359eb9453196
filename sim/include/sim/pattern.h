// The simulated camera's image content: a deterministic pattern per block,
// cheap to send, that a receiver can check byte for byte. The first 8 bytes
// of an image hold its block id (little-endian); every other byte depends on
// the block id and its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

uint8_t PatternByte(uint64_t blockId, size_t offset);
void FillPattern(uint64_t blockId, uint8_t* out, size_t size);
// Offset of the first byte that differs from the pattern, or size when the
// whole image matches.
size_t CheckPattern(uint64_t blockId, const uint8_t* data, size_t size);

// Precomputed pattern memory: At(b, offset) points at the bytes of block b's
// image from offset on, up to the reserved size of them (without the
// block-id stamp of its first 8 bytes). The pattern repeats, so that the
// pieces of one image (packets) come from a table small enough for a cache.
class PatternSource {
 public:
  void Reserve(size_t size);
  const uint8_t* At(uint64_t blockId, size_t offset) const;
  size_t Size() const { return size_; }

 private:
  std::vector<uint8_t> table_;
  size_t size_ = 0;
};

}  // namespace sim
