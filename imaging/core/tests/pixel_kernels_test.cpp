/*
 * Tests the row kernels on seeded pseudo-random rows and on small rows worked out by hand. A
 * CScopedCpuLevel object sets the CPU level for its scope, the same kernel call is repeated under
 * each level, and level 0 serves as the reference. Random cases compare levels with each other,
 * while fixed cases compare every level with integer arithmetic written out in the test, so an
 * error shared by all levels can still show up. Most output buffers are longer than the row and
 * pre-filled with a pattern, which brings stray writes into the comparison.
 */
#include "imaging/core/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/area_row_sse2.h"
#include "testing/lcg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lanes = std::vector<std::uint16_t>;
using corvala::testing::Lcg;

// Keeps the low eight bits of each generator value. Each call seeds its own generator, so a test's
// data does not depend on which tests ran before it.
Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
  Lcg rng(seed);
  Bytes bytes(count);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(rng.Next());
  }
  return bytes;
}

// 16-bit lanes mixing full-range values, byte-sized values and the values at
// the edges of the signed clamp.
Lanes RandomLanes(std::size_t count, std::uint32_t seed) {
  // Read as signed numbers, 0x7FFF is the largest lane and 0x8000 the smallest, so neighbours here
  // pack to opposite ends: 255 for the first and 0 for the second.
  static const std::uint16_t kEdges[] = {0, 1, 255, 256, 0x7FFF, 0x8000, 0xFFFF, 0xFF00};
  Lcg rng(seed);
  Lanes lanes(count);
  for (auto& lane : lanes) {
    const std::uint32_t r = rng.Next();
    // The remainder by 3 picks the kind of lane, and the bits from the fourth upward supply its
    // value.
    switch (r % 3) {
      case 0:
        lane = static_cast<std::uint16_t>(r >> 4);
        break;
      case 1:
        // Nine bits give 0 to 511, so these lanes fall on both sides of 255, where packing begins
        // to clamp.
        lane = static_cast<std::uint16_t>((r >> 4) & 0x1FF);
        break;
      default:
        lane = kEdges[(r >> 4) % 8];
        break;
    }
  }
  return lanes;
}

// Pixels are filled through memory, so byte k of a pixel is the k-th random byte whatever the
// machine's byte order.
std::vector<std::uint32_t> RandomPixels(std::size_t count, std::uint32_t seed) {
  const Bytes bytes = RandomBytes(count * 4, seed);
  std::vector<std::uint32_t> pixels(count);
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return pixels;
}

// Adds the values as they lie in memory, in the machine's own byte order. That is enough here
// because both sides of each comparison are made in the same process.
template <class T>
void Append(Bytes& out, const std::vector<T>& values) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
  out.insert(out.end(), p, p + values.size() * sizeof(T));
}

// Runs a kernel at every level and expects the bytes of level 0.
void ExpectSameAtEveryLevel(const std::string& what, const std::function<Bytes()>& run) {
  // The closure runs once per level and must build its buffers anew each time. Kernels that work
  // in place would otherwise start from the previous level's result. The inner block ends the
  // level 0 scope before the loop opens the next one.
  Bytes plain;
  {
    CScopedCpuLevel forced(0);
    plain = run();
  }
  for (int level = 1; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    EXPECT_EQ(run(), plain) << what << " at level " << level;
  }
}

// Zero is the empty row. The odd counts leave pixels over after groups of 2, 4 or 8, for example
// 17 = 2 * 8 + 1, so both the grouped part and the remainder of a kernel are run.
const int kPixelCounts[] = {0, 1, 2, 3, 5, 8, 17};
// 0x7FFF and 0x8000 lie on either side of the signed 16-bit limit. 0x12345 does not fit in 16
// bits, so the levels must also agree on what they do with the upper bits.
const std::uint32_t kWeights[] = {0, 1, 0x8000, 0xFFFF, 0x12345, 0x7FFF};

TEST(PixelKernelsTest, LaneKernelsAreBitExactAcrossLevels) {
  for (int n : kPixelCounts) {
    const std::size_t lanes = static_cast<std::size_t>(n) * 4;
    const std::string at = " n=" + std::to_string(n);
    // The seeds differ between the inputs of one count, so a kernel that took one row for another
    // would not pass by having equal data.
    const Bytes bytes = RandomBytes(lanes, 11u + n);
    const Lanes a = RandomLanes(lanes, 21u + n);
    const Lanes b = RandomLanes(lanes, 31u + n);
    const Lanes c = RandomLanes(lanes, 41u + n);

    ExpectSameAtEveryLevel("ExpandRow8" + at, [&] {
      // Four lanes beyond the row keep 0xBEEF. They are part of the returned bytes, so a level
      // that writes past the row differently from level 0 fails.
      Lanes dst(lanes + 4, 0xBEEF);
      ExpandRow8Mmx(dst.data(), bytes.data(), n);
      Bytes out;
      Append(out, dst);
      return out;
    });
    ExpectSameAtEveryLevel("PackRow16" + at, [&] {
      Bytes dst(lanes + 4, 0xEE);
      PackRow16Mmx(dst.data(), a.data(), n);
      return dst;
    });
    ExpectSameAtEveryLevel("AccumulateRow" + at, [&] {
      // The kernel adds into its first argument, so it gets a copy and a itself stays unchanged
      // for the next level.
      Lanes acc = a;
      AccumulateRowMmx(acc.data(), b.data(), n);
      Bytes out;
      Append(out, acc);
      return out;
    });
    for (std::uint32_t w : kWeights) {
      const std::string withWeight = at + " w=" + std::to_string(w);
      ExpectSameAtEveryLevel("AddWeightedRow" + withWeight, [&] {
        Lanes acc = a;
        AddWeightedRowMmx(acc.data(), b.data(), n, w);
        Bytes out;
        Append(out, acc);
        return out;
      });
      ExpectSameAtEveryLevel("CrossFadeRow" + withWeight, [&] {
        Bytes dst(lanes + 4, 0xEE);
        // The weight comes before the pixel count here, the reverse of AddWeightedRowMmx. Both are
        // integers, so swapped arguments would still compile.
        CrossFadeRowMmx(dst.data(), a.data(), b.data(), w, n);
        return dst;
      });
      for (std::uint32_t scale : {0x0u, 0x8000u, 0xFFFFu, 0x1F00Au}) {
        ExpectSameAtEveryLevel("TrailBlendRow" + withWeight + " b=" + std::to_string(scale), [&] {
          Bytes dst(lanes + 4, 0xEE);
          Lanes carry = c;
          TrailBlendRowMmx(dst.data(), n, w, scale, carry.data(), b.data());
          // The kernel has two results, the output bytes and the updated carry. Appending the
          // carry puts both under the comparison.
          Append(dst, carry);
          return dst;
        });
      }
    }
  }
}

TEST(PixelKernelsTest, RowResamplersAreBitExactAcrossLevels) {
  // The pairs cover enlargement (9 to 40), equal length (8 to 8) and reduction. In 600 to 2 each
  // output spans 300 pixels, whose byte sum can reach 300 * 255 = 76500, more than a 16-bit lane
  // holds.
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 4}, {2, 4}, {3, 7}, {4, 2}, {5, 2}, {7, 3},
                                       {8, 8}, {17, 5}, {100, 7}, {257, 1}, {600, 2}, {9, 40},
                                       {720, 361}, {720, 359}, {723, 250}, {1920, 1001}, {33, 16}, {30, 29},
                                       {1920, 200}, {1919, 479}, {723, 97}, {45, 11}, {13, 3}, {765, 3}, {31, 7}};
  for (const auto& [m, n] : sizes) {
    const auto src = RandomPixels(static_cast<std::size_t>(m), static_cast<std::uint32_t>(m * 131 + n));
    const std::string at = " " + std::to_string(m) + "->" + std::to_string(n);
    ExpectSameAtEveryLevel("ResampleRow" + at, [&] {
      Lanes dst(static_cast<std::size_t>(n) * 4 + 4, 0xBEEF);
      ResampleRowMmx(dst.data(), src.data(), m, n);
      Bytes out;
      Append(out, dst);
      return out;
    });
    // Two checks in one closure: at each level the direct byte path must equal resampling followed
    // by packing, and the bytes returned must then equal those of level 0.
    ExpectSameAtEveryLevel("ResampleRowToBytes" + at, [&] {
      Bytes bytes(static_cast<std::size_t>(n) * 4 + 4, 0xEE);
      ResampleRowToBytesMmx(bytes.data(), src.data(), m, n);
      Lanes lanes(static_cast<std::size_t>(n) * 4);
      ResampleRowMmx(lanes.data(), src.data(), m, n);
      // Filled with the same 0xEE as the direct output, so the four bytes after the row take part
      // in the comparison as well.
      Bytes packed(static_cast<std::size_t>(n) * 4 + 4, 0xEE);
      PackRow16Mmx(packed.data(), lanes.data(), n);
      EXPECT_EQ(bytes, packed) << "ResampleRowToBytes is ResampleRow and PackRow16" << at;
      return bytes;
    });
    if (m >= 1) {
      // This kernel gets all the size pairs, reductions included, so the levels must agree there
      // too and not just when enlarging.
      ExpectSameAtEveryLevel("LinearRow" + at, [&] {
        Lanes dst(static_cast<std::size_t>(n) * 4 + 4, 0xBEEF);
        LinearRowMmx(dst.data(), src.data(), m, n);
        Bytes out;
        Append(out, dst);
        return out;
      });
    }
  }
}

// Each form of the vector area reduction (area_row_sse2.h) against the plain
// routine, whichever form the dispatch would pick: the prefix sums in SSE2
// and in AVX2 (where the processor has it), the direct sums and the direct
// sums of four rows together in AVX2, over row lengths that are no multiple
// of 4 or 8 pixels and outputs of 1 to 255 whole pixels, with one, two or
// three outputs at the end or none.
TEST(PixelKernelsTest, AreaRowFormsMatchThePlainRoutine) {
#if defined(__SSE2__)
  // All pairs are reductions. 255 to 1, 511 to 2 and 766 to 3 sit at the upper limit with 255
  // whole pixels per output; 511 / 2, for instance, is 255.5.
  const std::pair<int, int> sizes[] = {{2, 1},     {3, 2},     {5, 4},     {9, 8},      {17, 9},    {23, 7},
                                       {31, 8},    {64, 31},   {65, 64},   {100, 7},    {127, 33},  {333, 111},
                                       {720, 359}, {721, 360}, {1000, 13}, {1919, 959}, {1920, 1001}, {1923, 480},
                                       {255, 1},   {511, 2},   {766, 3},   {47, 5},    {9, 2},     {26, 5},
                                       {1920, 384}, {1920, 401}, {720, 143}, {56, 8},   {48, 6},    {35, 7},
                                       {10, 3},    {13, 6},    {1920, 1728}, {720, 576}, {1000, 999}, {100, 51},
                                       {720, 108}, {720, 72},   {1920, 174}, {1920, 160}};
  for (const auto& [m, n] : sizes) {
    const auto src = RandomPixels(static_cast<std::size_t>(m), static_cast<std::uint32_t>(m * 31 + n));
    const std::string at = std::to_string(m) + "->" + std::to_string(n);
    Lanes plain(static_cast<std::size_t>(n) * 4);
    {
      // Only this reference goes through the dispatch. The forms below are called by name, so no
      // level is forced for them.
      CScopedCpuLevel forced(0);
      ResampleRowMmx(plain.data(), src.data(), m, n);
    }
    const area_row::AreaSetup setup = area_row::AreaSetupFor(m, n);
    ASSERT_LT(setup.whole, 256u) << at;
    // Takes one form as a callable and gives it the same source, sizes and setup as the others.
    // The row is compared on its own, then the first lane after it must still hold 0xBEEF.
    auto run = [&](const char* form, auto reduce) {
      Lanes lanes(static_cast<std::size_t>(n) * 4 + 4, 0xBEEF);
      reduce(area_row::LaneStore{lanes.data()}, src.data(), m, n, setup);
      EXPECT_EQ(Lanes(lanes.begin(), lanes.begin() + n * 4), plain) << form << " " << at;
      EXPECT_EQ(lanes[static_cast<std::size_t>(n) * 4], 0xBEEF) << form << " " << at;
    };
    run("prefix SSE2", [](auto store, auto... rest) { area_row::AreaPrefixRowSse2(store, rest...); });
    run("direct sums", [](auto store, auto... rest) { area_row::AreaSumRowSse2(store, rest...); });
#if defined(CORVALA_AREA_ROW_AVX2)
    // The macro says that the AVX2 forms were compiled in, and this call asks whether the
    // processor can run them. Without the second test the program could stop on an illegal
    // instruction.
    if (area_row::HaveAreaRowAvx2()) {
      run("prefix AVX2", [](auto store, auto... rest) { area_row::AreaPrefixRowAvx2(store, rest...); });
      // The pair form is run just for ratios with a single whole pixel, such as 720 to 576 with
      // 1.25 source pixels per output.
      if (setup.whole == 1) {
        run("pairs AVX2", [](auto store, auto... rest) { area_row::AreaPairRowAvx2(store, rest...); });
      }
      // Four rows together: each row's lanes are the plain routine's for
      // that row (this one and three others of the same length).
      std::vector<std::vector<std::uint32_t>> rows{src};
      for (std::uint32_t r = 1; r < 4; ++r) {
        // Each row gets its own seed, so lanes that end up in the wrong row's output are noticed.
        rows.push_back(RandomPixels(static_cast<std::size_t>(m), static_cast<std::uint32_t>(m * 31 + n) + r * 977));
      }
      std::vector<Lanes> out(4, Lanes(static_cast<std::size_t>(n) * 4 + 4, 0xBEEF));
      const area_row::LaneStore stores[4] = {{out[0].data()}, {out[1].data()}, {out[2].data()}, {out[3].data()}};
      const std::uint32_t* const rowStarts[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
      area_row::AreaSumRows4Avx2(stores, rowStarts, rowStarts, m, n, setup);
      for (std::size_t r = 0; r < 4; ++r) {
        Lanes expected(static_cast<std::size_t>(n) * 4);
        {
          CScopedCpuLevel forced(0);
          ResampleRowMmx(expected.data(), rows[r].data(), m, n);
        }
        EXPECT_EQ(Lanes(out[r].begin(), out[r].begin() + n * 4), expected) << "four rows, row " << r << " " << at;
        EXPECT_EQ(out[r][static_cast<std::size_t>(n) * 4], 0xBEEF) << "four rows, row " << r << " " << at;
      }
    }
#endif
  }
#else
  GTEST_SKIP() << "no SSE2 forms on this processor";
#endif
}

// Upper half of a 16 by 16 bit product, rounded down: 30 * 32768 >> 16 is 15. Both factors must
// fit in 16 bits; the largest product, 65535 * 65535, then still fits in 32 bits.
std::uint32_t MulHigh(std::uint32_t x, std::uint32_t y) {
  return (x * y) >> 16;
}

// The greatest weight is 65535, not 65536, so x * 65535 >> 16 gives x - 1 for every x from 1 up:
// 200 becomes 199, and 0 stays 0. With weight 0 the second row is multiplied by 65535 and loses
// one in the same way.
TEST(PixelKernelsTest, CrossFadeAtFullWeightIsOneBelowTheRow) {
  const Lanes first = {0, 1, 100, 255, 200, 17, 3, 128};
  const Lanes second = {255, 0, 9, 1, 50, 60, 70, 80};
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    Bytes full(8);
    CrossFadeRowMmx(full.data(), first.data(), second.data(), 65535, 2);
    Bytes none(8);
    CrossFadeRowMmx(none.data(), first.data(), second.data(), 0, 2);
    for (std::size_t t = 0; t < 8; ++t) {
      EXPECT_EQ(full[t], MulHigh(first[t], 65535)) << t;
      EXPECT_EQ(full[t], first[t] == 0 ? 0 : first[t] - 1) << t;
      EXPECT_EQ(none[t], second[t] == 0 ? 0 : second[t] - 1) << t;
    }
  }
}

// The plain routine's two weights add up to 65536 and the products are summed before the shift. At
// 0x4000, a quarter, lane 0 gives 200 / 4 = 50 and lane 2 gives (50 + 3 * 250) / 4 = 200. The
// fourth byte of each pixel must keep its earlier content.
TEST(PixelKernelsTest, PlainCrossFadeWritesThreeBytesAPixel) {
  const Lanes first = {200, 100, 50, 77, 255, 0, 10, 99};
  const Lanes second = {0, 100, 250, 77, 255, 255, 20, 99};
  Bytes dst(8, 0xEE);
  CrossFadeRowC(dst.data(), first.data(), second.data(), 0x4000, 2);
  for (std::size_t t = 0; t < 8; ++t) {
    if (t % 4 == 3) {
      EXPECT_EQ(dst[t], 0xEE) << t;
    } else {
      EXPECT_EQ(dst[t], ((first[t] * 0x4000u + second[t] * (65536u - 0x4000u)) >> 16) & 0xFF) << t;
    }
  }
  // Full weight keeps the first row exactly (its own rounding).
  CrossFadeRowC(dst.data(), first.data(), second.data(), 65536, 2);
  EXPECT_EQ(dst[0], 200);
  EXPECT_EQ(dst[4], 255);
}

// Lanes are read as signed: 0x8000 is -32768 and 0xFFFF is -1, so both become 0, while 256 and
// 0x7FFF become 255.
TEST(PixelKernelsTest, PackClampsSignedLanes) {
  const Lanes src = {0, 255, 256, 0x7FFF, 0x8000, 0xFFFF, 17, 0x0100};
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    Bytes dst(8);
    PackRow16Mmx(dst.data(), src.data(), 2);
    EXPECT_EQ(dst, (Bytes{0, 255, 255, 255, 0, 0, 17, 255}));
  }
}

// Lane 0 traced: the share s is 1000 / 4 = 250, the old carry makes it 350, and half of that, 175,
// is the output. The remainder 1000 - 250 = 750 becomes the new carry. In lane 3 the share is
// 16383, half of it is far above 255, so the byte is clamped.
TEST(PixelKernelsTest, TrailBlendSplitsTheSourceIntoOutputAndCarry) {
  const Lanes src = {1000, 200, 0, 65535};
  const std::uint32_t split = 0x4000;
  const std::uint32_t scale = 0x8000;
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    Lanes carry = {100, 10, 0, 0};
    Bytes dst(4);
    TrailBlendRowMmx(dst.data(), 1, split, scale, carry.data(), src.data());
    for (std::size_t t = 0; t < 4; ++t) {
      const std::uint32_t s = MulHigh(src[t], split);
      // The starting carry is written out again because the kernel has already replaced it by the
      // time of the check.
      const Lanes before = {100, 10, 0, 0};
      const std::uint32_t value = MulHigh((before[t] + s) & 0xFFFF, scale);
      EXPECT_EQ(dst[t], value > 255 ? 255 : value) << t;
      EXPECT_EQ(carry[t], static_cast<std::uint16_t>(src[t] - s)) << t;
    }
  }
}

// One source pixel of four equal bytes.
std::uint32_t Gray(std::uint8_t v) {
  // The multiplication copies v into each byte without carries between them, so 10 gives
  // 0x0A0A0A0A.
  return 0x01010101u * v;
}

TEST(PixelKernelsTest, ResampleAveragesAreasWithTruncatedProducts) {
  const std::vector<std::uint32_t> src = {Gray(10), Gray(20), Gray(31), Gray(40), Gray(55)};
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    // 4 -> 2: (p0 + p1) / 2 and (p2 + p3) / 2.
    Lanes four(8);
    ResampleRowMmx(four.data(), src.data(), 4, 2);
    // 30 * 32768 >> 16 is 15, and the other output is 71 / 2 rounded down to 35. Indexes 0 and 4
    // are the first lanes of the two output pixels.
    EXPECT_EQ(four[0], MulHigh(10 + 20, 32768));
    EXPECT_EQ(four[4], MulHigh(31 + 40, 32768));

    // 5 -> 2: (p0 + p1 + p2 / 2) / 2.5 and (p2 / 2 + p3 + p4) / 2.5.
    Lanes five(8);
    ResampleRowMmx(five.data(), src.data(), 5, 2);
    // The scale is 26214, the truncated value of 65536 / 2.5. The shared pixel 31 is split into 15
    // for the left output and 31 - 15 = 16 for the right, so none of it is lost. The results are
    // 45 * 26214 >> 16 = 17 and 111 * 26214 >> 16 = 44.
    const std::uint32_t scale = 2 * 65536 / 5;
    const std::uint32_t half = MulHigh(31, 32768);
    EXPECT_EQ(five[0], MulHigh(10 + 20 + half, scale));
    EXPECT_EQ(five[4], MulHigh(31 - half + 40 + 55, scale));
  }
}

// Going from 2 to 4 pixels moves half a pixel per output. The left neighbour stays at pixel 0,
// since pixel 1 has no right neighbour to blend with. The third and fourth outputs therefore
// repeat the first two: 99, 149, 99, 149.
TEST(PixelKernelsTest, LinearRowHoldsTheLastIntervalAtTheSecondLastPixel) {
  const std::vector<std::uint32_t> src = {Gray(100), Gray(200)};
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    Lanes dst(16);
    LinearRowMmx(dst.data(), src.data(), 2, 4);
    const std::uint32_t atZero = MulHigh(100, 65535);
    const std::uint32_t atHalf = MulHigh(200, 32768) + MulHigh(100, 65535 - 32768);
    EXPECT_EQ(dst[0], atZero);
    EXPECT_EQ(dst[4], atHalf);
    EXPECT_EQ(dst[8], atZero);
    EXPECT_EQ(dst[12], atHalf);
  }
  // A one-pixel row is enlarged from its only pixel, never from before it.
  const std::vector<std::uint32_t> one = {Gray(90)};
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    Lanes wide(12);
    ResampleRowMmx(wide.data(), one.data(), 1, 3);
    for (std::uint32_t i = 0; i < 3; ++i) {
      // The fraction advances by 21845 per output. Both neighbours are the same pixel, yet each
      // product is truncated separately, so 90 comes out as 89, 88 and 88.
      const std::uint32_t f = i * (65536 / 3);
      EXPECT_EQ(wide[i * 4], MulHigh(90, f) + MulHigh(90, 65535 - f)) << i;
    }
  }
}

// The area average against a double-precision reference, including
// reductions of more than 256:1 where 16-bit sums would wrap.
TEST(PixelKernelsTest, ResampleMatchesTheExactAreaAverage) {
  const std::pair<int, int> sizes[] = {{7, 3}, {100, 7}, {256, 1}, {257, 1}, {600, 2}, {3000, 3}, {5000, 7}};
  for (const auto& [m, n] : sizes) {
    auto src = RandomPixels(static_cast<std::size_t>(m), static_cast<std::uint32_t>(m + 7 * n));
    if (m >= 600) {
      // Bright rows make a wrapped sum obvious.
      for (auto& p : src) {
        // Every byte is now at least 240. With 600 to 2 an output sums 300 of them, at least
        // 72000, so a 16-bit sum is certain to wrap and miss the tolerance by far.
        p |= 0xF0F0F0F0u;
      }
    }
    for (int level = 0; level < kCpuLevelCount; ++level) {
      CScopedCpuLevel forced(level);
      Lanes dst(static_cast<std::size_t>(n) * 4);
      ResampleRowMmx(dst.data(), src.data(), m, n);
      for (int i = 0; i < n; ++i) {
        // from and to bound the output's span in source pixels, and each pixel counts by its
        // overlap with it. For 7 to 3, output 1 spans 2.33 to 4.67: two thirds of pixel 2, all of
        // pixel 3 and two thirds of pixel 4.
        const double from = static_cast<double>(i) * m / n;
        const double to = static_cast<double>(i + 1) * m / n;
        for (int k = 0; k < 4; ++k) {
          double sum = 0;
          for (int j = static_cast<int>(from); j < m && j < std::ceil(to); ++j) {
            const double overlap = std::min<double>(j + 1, to) - std::max<double>(j, from);
            sum += overlap * reinterpret_cast<const std::uint8_t*>(&src[j])[k];
          }
          const double expected = sum / (to - from);
          // Truncated products lose up to 2; the scale's own truncation
          // loses up to sum / 65536 more on long reductions.
          const double tolerance = 2.5 + 255.0 * m / n / 65536.0;
          // For 3000 to 3 the tolerance is 2.5 + 255 * 1000 / 65536, about 6.4.
          EXPECT_NEAR(dst[static_cast<std::size_t>(i) * 4 + k], expected, tolerance)
              << m << "->" << n << " level " << level << " output " << i << " lane " << k;
        }
      }
    }
  }
}

}  // namespace
