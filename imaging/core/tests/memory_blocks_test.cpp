/*
 * Exercises aligned block allocation, row tables, memory copies, fills and colour packing against
 * results computed with the standard library or written out by hand. Blocks pass from call to
 * call: after a successful reallocation the test uses and frees only the returned pointer. Copy
 * and fill tests surround the target with 0xEE bytes and compare the whole buffer, so a stray
 * write before or after the range fails as surely as a wrong byte inside it. They repeat every
 * case at each CPU level, forced by an object that lives for one pass of the loop.
 */
#include "imaging/core/memory_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/core/windows_version.h"

namespace {

bool IsAligned16(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// Repeatable noise: the same size and seed give the same bytes on every run. Bits 16 to 23 of the
// state are used because the low bits of such a generator repeat after a few steps.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

TEST(MemoryBlocksTest, AlignedBlocksAreAlignedSizedAndUsable) {
  // The sizes straddle the 16-byte boundary. Size 0 must still give a real block that reports size
  // 0 and has to be freed.
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u, 4096u}) {
    for (bool align16 : {false, true}) {
      void* block = AlignedAlloc(size, align16);
      ASSERT_NE(block, nullptr);
      // Alignment is expected for both values of align16, not just for true.
      EXPECT_TRUE(IsAligned16(block)) << size;
      EXPECT_EQ(AlignedBlockSize(block), size);
      std::memset(block, 0xAB, size);  // the whole block is writable
      AlignedFree(block);

      auto* zeroed = static_cast<std::uint8_t*>(AlignedAllocZero(size, align16));
      ASSERT_NE(zeroed, nullptr);
      for (std::size_t i = 0; i < size; ++i) {
        ASSERT_EQ(zeroed[i], 0) << size << " at " << i;
      }
      AlignedFree(zeroed);
    }
  }
  AlignedFree(nullptr);
  EXPECT_EQ(AlignedBlockSize(nullptr), 0u);
  // Four below the largest size_t leaves no space for bookkeeping: rounding it up to a multiple of
  // 16 alone wraps to 0. The request has to fail rather than return a tiny block.
  EXPECT_EQ(AlignedAlloc(std::numeric_limits<std::size_t>::max() - 4, true), nullptr);
}

TEST(MemoryBlocksTest, ReallocationsKeepThePrefix) {
  // Growing with zero fill: 10 bytes kept, the other 10 zero.
  auto* block = static_cast<std::uint8_t*>(AlignedAlloc(10, true));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10; ++i) {
    // The values run from 1 to 10 and avoid 0, so a kept byte cannot be confused with the zero
    // fill.
    block[i] = static_cast<std::uint8_t>(i + 1);
  }
  auto* grown = static_cast<std::uint8_t*>(AlignedReallocZero(block, 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(IsAligned16(grown));
  EXPECT_EQ(AlignedBlockSize(grown), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(grown[i], i < 10 ? i + 1 : 0) << i;
  }

  // Shrinking keeps the first bytes.
  auto* shrunk = static_cast<std::uint8_t*>(AlignedRealloc(grown, 4));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(AlignedBlockSize(shrunk), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(shrunk, shrunk + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));

  // A failed reallocation leaves the old block alone.
  EXPECT_EQ(AlignedRealloc(shrunk, std::numeric_limits<std::size_t>::max() - 4), nullptr);
  // The old block still belongs to the caller after the failure, which is why it is read here and
  // freed next.
  EXPECT_EQ(shrunk[3], 4);
  AlignedFree(shrunk);

  // A null block gives a fresh one.
  void* fresh = AlignedReallocZero(nullptr, 8);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(AlignedBlockSize(fresh), 8u);
  AlignedFree(fresh);
}

// Picture-sized blocks (mapped on their own) behave as heap blocks do:
// zero-filled when asked, aligned, sized, and their bytes kept across
// reallocations between the two kinds.
TEST(MemoryBlocksTest, PictureSizedBlocksZeroGrowAndShrinkLikeSmallOnes) {
  // 9 MiB, or 9437184 bytes.
  constexpr std::size_t kBig = std::size_t{9} << 20;
  auto* big = static_cast<std::uint8_t*>(AlignedAllocZero(kBig, true));
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(IsAligned16(big));
  EXPECT_EQ(AlignedBlockSize(big), kBig);
  bool zero = true;
  // A step of 4093 is just under 4096, so every 4 KiB stretch is sampled without reading all 9
  // MiB. The last byte is not a multiple of 4093 and is checked separately.
  for (std::size_t i = 0; i < kBig; i += 4093) zero = zero && big[i] == 0;
  EXPECT_TRUE(zero && big[kBig - 1] == 0);
  // The marks lie between 1 and 251, so they fit a byte and differ from zero fill. At 4093 the
  // mark is 4093 % 251 + 1 = 78.
  for (std::size_t i = 0; i < kBig; i += 4093) big[i] = static_cast<std::uint8_t>(i % 251 + 1);
  big[kBig - 1] = 7;

  auto* bigger = static_cast<std::uint8_t*>(AlignedReallocZero(big, 2 * kBig));
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(AlignedBlockSize(bigger), 2 * kBig);
  // Checks both sides of the seam: the last old byte keeps its 7, the byte after it is zero, and
  // so is the very last one.
  bool kept = bigger[kBig - 1] == 7 && bigger[kBig] == 0 && bigger[2 * kBig - 1] == 0;
  for (std::size_t i = 0; i < kBig; i += 4093) kept = kept && bigger[i] == static_cast<std::uint8_t>(i % 251 + 1);
  EXPECT_TRUE(kept);

  // Down to a heap block and back up to a mapped one.
  auto* small = static_cast<std::uint8_t*>(AlignedRealloc(bigger, 5000));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(AlignedBlockSize(small), 5000u);
  // Offset 4093 is below 5000, so this mark of 78 must survive the shrink and then the growth that
  // follows.
  EXPECT_EQ(small[4093], static_cast<std::uint8_t>(4093 % 251 + 1));
  auto* again = static_cast<std::uint8_t*>(AlignedRealloc(small, kBig));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[4093], static_cast<std::uint8_t>(4093 % 251 + 1));
  // AlignedRealloc is not asked for zeros, so the bytes past 5000 are not compared; this only
  // shows that the end of the block can be written.
  again[kBig - 1] = 1;
  AlignedFree(again);
}

// The stride is the row size rounded up to a multiple of 16: 17 bytes become 32 and 100 become
// 112.
TEST(MemoryBlocksTest, RowArraysHoldAlignedRowsOf16ByteStrides) {
  struct Case {
    std::size_t rowBytes;
    std::size_t rows;
    std::size_t stride;
  };
  for (const Case& c : {Case{1, 3, 16}, Case{16, 4, 16}, Case{17, 5, 32}, Case{100, 2, 112}, Case{8, 1, 16}}) {
    std::uint8_t** table = AllocRowArray(c.rowBytes, c.rows);
    ASSERT_NE(table, nullptr);
    for (std::size_t r = 0; r < c.rows; ++r) {
      EXPECT_TRUE(IsAligned16(table[r]));
      // Rows lie one after another in a single run, so row r starts exactly r strides after row 0.
      EXPECT_EQ(table[r] - table[0], static_cast<std::ptrdiff_t>(r * c.stride));
      // Writes the padding as well as the row, since the full stride belongs to it.
      std::memset(table[r], static_cast<int>(r), c.stride);
    }
    FreeRowArray(table);
  }
  // Zero rows still give a non-null table that must be freed.
  std::uint8_t** empty = AllocRowArray(64, 0);
  ASSERT_NE(empty, nullptr);
  FreeRowArray(empty);
  FreeRowArray(nullptr);
  // A quarter of the size_t range rounds up to a power of two, and 8 such rows wrap to 0 bytes, so
  // the product must be checked before allocating.
  EXPECT_EQ(AllocRowArray(std::numeric_limits<std::size_t>::max() / 4, 8), nullptr);
}

// Every level copies exactly like memcpy for a table of sizes and address
// offsets, and leaves the bytes around the destination alone.
TEST(MemoryBlocksTest, FastMemCopyEqualsMemcpyAtEveryLevel) {
  const std::size_t sizes[] = {0, 1, 3, 4, 5, 63, 64, 127, 128, 129, 255, 256, 1000, 4099};
  const std::size_t offsets[] = {0, 1, 4, 8};
  // The copy starts 32 to 40 bytes into the target, which leaves at least 24 guard bytes behind
  // it. The source needs only one guard, as its offset is at most 8.
  constexpr std::size_t kGuard = 32;
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    for (std::size_t size : sizes) {
      for (std::size_t srcOffset : offsets) {
        for (std::size_t dstOffset : offsets) {
          auto* src = static_cast<std::uint8_t*>(AlignedAlloc(size + kGuard, true));
          auto* dst = static_cast<std::uint8_t*>(AlignedAlloc(size + 2 * kGuard, true));
          // The seed changes with size and source offset, so neighbouring cases do not share their
          // data.
          const auto source = Pattern(size + kGuard, static_cast<std::uint32_t>(size * 7 + srcOffset));
          std::memcpy(src, source.data(), source.size());
          std::memset(dst, 0xEE, size + 2 * kGuard);
          FastMemCopy(dst + kGuard + dstOffset, src + srcOffset, size);

          std::vector<std::uint8_t> expected(size + 2 * kGuard, 0xEE);
          std::memcpy(expected.data() + kGuard + dstOffset, src + srcOffset, size);
          EXPECT_EQ(std::memcmp(dst, expected.data(), expected.size()), 0)
              << "level " << level << " size " << size << " src+" << srcOffset << " dst+" << dstOffset;
          AlignedFree(src);
          AlignedFree(dst);
        }
      }
    }
  }
}

TEST(MemoryBlocksTest, FillsEqualPlainFillsAtEveryLevel) {
  constexpr std::size_t kGuard = 16;
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 33u, 130u}) {
      for (std::size_t offset : {0u, 1u, 2u, 3u}) {
        // Four bytes per element fit the widest fill. With an offset of 3, 13 guard bytes remain
        // after it.
        std::vector<std::uint8_t> buffer(count * 4 + 2 * kGuard, 0xEE);
        std::vector<std::uint8_t> expected = buffer;
        std::uint8_t* at = buffer.data() + kGuard + offset;
        std::uint8_t* want = expected.data() + kGuard + offset;

        // Only the low byte of the value is used: 0x1234 fills with 0x34.
        FillBytes(at, 0x1234, count);
        std::memset(want, 0x34, count);
        EXPECT_EQ(buffer, expected) << "FillBytes " << count;

        FillWords(at, 0xA1B2, count);
        for (std::size_t i = 0; i < count; ++i) {
          // Words and dwords are stored low byte first, whatever the alignment of the start.
          // Neither buffer is reset between fills, so each comparison also covers what earlier
          // fills left.
          want[i * 2] = 0xB2;
          want[i * 2 + 1] = 0xA1;
        }
        EXPECT_EQ(buffer, expected) << "FillWords " << count;

        FillDwords(at, 0x01020304u, count);
        for (std::size_t i = 0; i < count; ++i) {
          want[i * 4] = 4;
          want[i * 4 + 1] = 3;
          want[i * 4 + 2] = 2;
          want[i * 4 + 3] = 1;
        }
        EXPECT_EQ(buffer, expected) << "FillDwords " << count;

        // Three quarters of the dword fill are cleared; the tail must keep its old bytes.
        ZeroBytes(at, count * 3);
        std::memset(want, 0, count * 3);
        EXPECT_EQ(buffer, expected) << "ZeroBytes " << count;
      }
    }
  }
}

TEST(MemoryBlocksTest, FillPixelsWritesWholePixelsOnly) {
  const std::uint64_t pixel = 0x1122334455667788ull;
  struct Case {
    int bytesPerPixel;
    std::size_t byteCount;
    std::vector<std::uint8_t> written;  // bytes from the start; the rest stays 0xEE
  };
  const std::vector<Case> cases = {
      {1, 3, {0x88, 0x88, 0x88}},
      {2, 1, {}},
      {2, 5, {0x88, 0x77, 0x88, 0x77}},
      {3, 7, {0x88, 0x77, 0x66, 0x88, 0x77, 0x66}},
      {4, 9, {0x88, 0x77, 0x66, 0x55, 0x88, 0x77, 0x66, 0x55}},
      {8, 7, {}},
      {8, 17, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
      {0, 8, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(32, 0xEE);
    // The byte count is rounded down to whole pixels: 7 bytes at 3 a pixel give 2 pixels, and the
    // seventh byte stays 0xEE. A pixel size of 0 writes nothing.
    FillPixels(buffer.data(), pixel, c.byteCount, c.bytesPerPixel);
    std::vector<std::uint8_t> expected(32, 0xEE);
    std::copy(c.written.begin(), c.written.end(), expected.begin());
    EXPECT_EQ(buffer, expected) << c.bytesPerPixel << " bytes a pixel, " << c.byteCount << " bytes";
  }
}

// The first argument ends up in the highest bits. Depths 24 and 32 use 8 bits a channel, 48 uses
// 16, and 16 yields 0.
TEST(MemoryBlocksTest, PackColorForDepth) {
  EXPECT_EQ(PackColorForDepth(0x12, 0x34, 0x56, 16), 0u);
  EXPECT_EQ(PackColorForDepth(0x12, 0x34, 0x56, 24), 0x123456u);
  EXPECT_EQ(PackColorForDepth(0x12, 0x34, 0x56, 32), 0x123456u);
  EXPECT_EQ(PackColorForDepth(0x1234, 0x5678, 0x9ABC, 48), 0x123456789ABCull);
}

TEST(WindowsVersionTest, ModernSystemIsTheNewestKind) {
  EXPECT_EQ(GetWindowsVersionKind(), 6);
}

}  // namespace
