// The byte and word difference kernels: every CPU level against the plain
// routine, at every alignment and over runs long enough to overflow narrow
// lanes.

#include "imaging/core/sum_abs_diff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testing/lcg.h"

namespace {

using corvala::testing::Lcg;

}  // namespace

TEST(SumAbsDiffBytesTest, EveryLevelMatchesThePlainRoutine) {
  // A fixed seed repeats the same data on each run with the same C library.
  std::srand(11);
  std::vector<std::uint8_t> a(1040), b(1040);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<std::uint8_t>(std::rand());
    // Every fifth value is the complement of a, which makes differences up to 255 possible; the
    // rest are independent.
    b[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 255 - a[i] : std::rand());
  }
  // 15, 16 and 17 surround one 16-byte vector. 1039 is the largest count allowed, because the runs
  // start at index 1 of 1040 values.
  for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 100u, 1024u, 1039u}) {
    std::uint64_t expected = 0;
    for (std::size_t i = 1; i <= count; ++i) expected += static_cast<std::uint64_t>(std::abs(a[i] - b[i]));
    for (int level = 0; level < kCpuLevelCount; ++level) {
      EXPECT_EQ(SumAbsDiffBytesTable[static_cast<std::size_t>(level)](a.data() + 1, b.data() + 1, count),
                expected)
          << level << " " << count;
    }
  }
  std::vector<std::uint8_t> zeros(1 << 20, 0), full(1 << 20, 255);
  for (int level = 0; level < kCpuLevelCount; ++level) {
    // 2^20 differences of 255 add up to 267386880, far beyond a 16-bit lane.
    EXPECT_EQ(SumAbsDiffBytesTable[static_cast<std::size_t>(level)](zeros.data(), full.data(), zeros.size()),
              255ull << 20);
  }
  const std::int16_t shorts[5] = {-5, 3, 32767, -32768, 32767};
  // The values are summed with their signs: -5 + 3 + 32767 - 32768 + 32767 = 32764. An empty run
  // gives 0.
  EXPECT_EQ(SumShorts(shorts, 5), 32764);
  EXPECT_EQ(SumShorts(shorts, 0), 0);
}

TEST(SumAbsDiffWordsTest, EveryLevelMatchesThePlainRoutine) {
  Lcg rng(5);
  std::vector<std::uint16_t> a(1027);
  std::vector<std::uint16_t> b(1027);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<std::uint16_t>(rng.Next());
    b[i] = static_cast<std::uint16_t>(i % 3 == 0 ? 0xFFFF - a[i] : rng.Next());
  }
  // Any count and any alignment (starting one value in).
  for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 64u, 1000u, 1026u}) {
    // Level 0 is first checked against the loop below, and then stands as the reference for the
    // other levels.
    const std::uint64_t plain = SumAbsDiffWordsTable[0](a.data() + 1, b.data() + 1, count);
    std::uint64_t expected = 0;
    for (std::size_t i = 1; i <= count; ++i) {
      // Widened to int before subtracting, since a difference can lie anywhere from -65535 to
      // 65535.
      expected += static_cast<std::uint64_t>(std::abs(int{a[i]} - int{b[i]}));
    }
    EXPECT_EQ(plain, expected);
    for (int level = 1; level < kCpuLevelCount; ++level) {
      EXPECT_EQ(SumAbsDiffWordsTable[static_cast<std::size_t>(level)](a.data() + 1, b.data() + 1, count),
                plain)
          << level << " " << count;
    }
  }
  // Long runs of the largest difference: the wide lanes do not overflow.
  std::vector<std::uint16_t> zeros(300000, 0);
  std::vector<std::uint16_t> ones(300000, 0xFFFF);
  for (int level = 0; level < kCpuLevelCount; ++level) {
    // The total is 19660500000, more than 32 bits can hold, so the sum must be carried in 64 bits
    // by the end.
    EXPECT_EQ(SumAbsDiffWordsTable[static_cast<std::size_t>(level)](zeros.data(), ones.data(), 300000),
              300000ull * 65535ull);
  }
}
