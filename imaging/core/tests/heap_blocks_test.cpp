// Zero-filled heap blocks: new bytes read as 0 after every growth, kept
// bytes survive, and a failed growth leaves the block as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "imaging/core/heap_blocks.h"

namespace {

TEST(HeapBlocks, GrowthKeepsBytesAndZeroesTheNewOnes) {
  auto* block = static_cast<std::uint8_t*>(HeapAllocZero(10));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(block[i], 0);
  std::memset(block, 0x5A, 10);

  block = static_cast<std::uint8_t*>(HeapReAllocZero(block, 4000));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], 0x5A) << i;
  for (int i = 10; i < 4000; ++i) ASSERT_EQ(block[i], 0) << i;

  // Shrinking keeps the first bytes; growing again zeroes what lay beyond.
  std::memset(block, 0x33, 4000);
  block = static_cast<std::uint8_t*>(HeapReAllocZero(block, 4));
  block = static_cast<std::uint8_t*>(HeapReAllocZero(block, 8));
  const std::uint8_t expected[8] = {0x33, 0x33, 0x33, 0x33, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(block, expected, 8), 0);
  EXPECT_TRUE(HeapFreeSafe(block));
}

TEST(HeapBlocks, NullBlocksAndExhaustion) {
  auto* fresh = static_cast<std::uint8_t*>(HeapReAllocZero(nullptr, 16));
  ASSERT_NE(fresh, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fresh[i], 0);
  fresh[0] = 7;
  EXPECT_THROW(HeapReAllocZero(fresh, std::numeric_limits<std::size_t>::max() - 8), std::bad_alloc);
  EXPECT_EQ(fresh[0], 7);  // still the caller's, unchanged
  EXPECT_TRUE(HeapFreeSafe(fresh));
  EXPECT_EQ(HeapAllocZero(std::numeric_limits<std::size_t>::max() - 8), nullptr);
  EXPECT_FALSE(HeapFreeSafe(nullptr));
}

}  // namespace
