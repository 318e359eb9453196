// Helpers of the fuzz targets: the input as a heap block of exactly its
// size (so that a read one byte beyond is caught), and little-endian fields
// taken from its front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : size_(size), bytes_(new uint8_t[size ? size : 1]) {
    if (size) std::memcpy(bytes_.get(), data, size);
  }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Takes n bytes (n <= 8) from the front as a little-endian number; 0 when
// fewer are left.
inline uint64_t Take(const uint8_t*& data, size_t& size, size_t n) {
  if (size < n) {
    size = 0;
    return 0;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{data[i]} << (8 * i);
  data += n;
  size -= n;
  return v;
}

// Reads every byte of a block the code under test handed back (a pointer
// into the input, a copied text): out of bounds, the sanitizer stops here.
inline void Touch(const void* p, size_t n) {
  const volatile uint8_t* b = static_cast<const volatile uint8_t*>(p);
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  (void)sum;
}

}  // namespace fuzz
