// The image pattern: the fill and the check agree with the byte rule, across
// the repeats of the precomputed table, and the check finds the first byte
// that differs wherever it lies.
#include <gtest/gtest.h>

#include <vector>

#include "sim/pattern.h"

namespace {

constexpr size_t kSize = 3 * 65536 + 5;  // several repeats of the table and a piece

TEST(Pattern, FillAndCheckFollowTheByteRule) {
  for (uint64_t block : {uint64_t{1}, uint64_t{0xFFFF}, uint64_t{0x123456789ABull}}) {
    SCOPED_TRACE(block);
    std::vector<uint8_t> image(kSize);
    sim::FillPattern(block, image.data(), image.size());
    size_t wrong = 0;
    for (size_t i = 0; i < kSize; ++i) wrong += image[i] != sim::PatternByte(block, i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(sim::CheckPattern(block, image.data(), image.size()), kSize);
    EXPECT_EQ(sim::CheckPattern(block + 1, image.data(), image.size()), 0u);
    // Short images: within the block-id stamp and just past it.
    for (size_t size : {size_t{3}, size_t{8}, size_t{9}}) EXPECT_EQ(sim::CheckPattern(block, image.data(), size), size);
    for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{65520}, size_t{65529}, size_t{131050}, kSize - 1}) {
      image[at] ^= 0x40;
      EXPECT_EQ(sim::CheckPattern(block, image.data(), image.size()), at);
      image[at] ^= 0x40;
    }
  }
}

}  // namespace
