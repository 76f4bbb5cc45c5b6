#include "imaging/filters/color_histogram.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numeric>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/filters/region_features.h"
#include "imaging/filters/tests/filter_test_images.h"

namespace {

using filter_test::Lcg;

// A packed 24-bit picture (rows padded to 4 bytes) filled by f(x, y) ->
// {B, G, R}.
struct Picture {
  int width = 0;
  int height = 0;
  std::int64_t stride = 0;
  std::vector<std::uint8_t> bytes;

  template <class F>
  Picture(int w, int h, F f) : width(w), height(h), stride((w * 3 + 3) & ~3) {
    bytes.assign(static_cast<std::size_t>(stride * h), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::array<std::uint8_t, 3> p = f(x, y);
        std::uint8_t* q = &bytes[static_cast<std::size_t>(y * stride + x * 3)];
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
    }
  }
};

using Bgr3 = std::array<std::uint8_t, 3>;

float FeatureSum(const CColorHistogram& histogram) {
  const float* f = histogram.GetFeatures();
  return std::accumulate(f, f + kColorFeatureBins, 0.0f);
}

// ---- count table ------------------------------------------------------------

TEST(ColorHistogramTest, ShiftsFromBinCounts) {
  const std::pair<int, int> cases[] = {{256, 0}, {300, 0}, {128, 1}, {255, 1}, {64, 2}, {127, 2},
                                       {32, 3},  {16, 4},  {8, 5},   {4, 6},   {7, 6},  {2, 7},
                                       {3, 7},   {1, 8}};
  for (auto [bins, shift] : cases) EXPECT_EQ(CColorHistogram::ShiftForBins(bins), shift) << bins;

  CColorHistogram histogram(4, 4, 4);
  EXPECT_EQ(histogram.GetChannelCount(), 3);
  EXPECT_EQ(histogram.GetTotalBins(), 64);
  EXPECT_EQ(histogram.GetShift(0), 6);
  EXPECT_EQ(histogram.GetStride1(), 4);
  EXPECT_EQ(histogram.GetStride2(), 16);
  // B, G, R = 255, 0, 128: 3 + 4 x 0 + 16 x 2.
  EXPECT_EQ(histogram.BinOf(255, 0, 128), 35);
  // The tables are 16-byte aligned and start zeroed.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(histogram.GetCounts()) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(histogram.GetFeatures()) % 16, 0u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(histogram.GetCounts()[i], 0);
  EXPECT_EQ(FeatureSum(histogram), 0.0f);
}

TEST(ColorHistogramTest, ExplicitShiftTooSmallStaysInsideTheTable) {
  // Shift 5 gives values up to 7 for 4 bins: the top values count in bin 3.
  CColorHistogram histogram(4, 4, 4, 5, 5, 5);
  EXPECT_EQ(histogram.BinOf(255, 255, 255), 63);
  EXPECT_EQ(histogram.BinOf(32, 64, 96), 1 + 4 * 2 + 16 * 3);
  const std::uint8_t white[4] = {255, 255, 255, 0};
  histogram.AddRgbPixels(white, 1, 1, 4, 4);
  EXPECT_EQ(histogram.GetCounts()[63], 1);
}

TEST(ColorHistogramTest, AddRgbPixelsWalksRowsByStride) {
  // 3 x 2 pixels of 4 bytes with a stride of 16 (4 bytes of padding that
  // must not be counted).
  std::vector<std::uint8_t> rows(32, 0xFF);
  const Bgr3 colors[6] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {0, 0, 64}, {255, 255, 255}, {0, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    std::uint8_t* p = &rows[static_cast<std::size_t>((i / 3) * 16 + (i % 3) * 4)];
    p[0] = colors[i][0];
    p[1] = colors[i][1];
    p[2] = colors[i][2];
  }
  CColorHistogram histogram(4, 4, 4);
  histogram.AddRgbPixels(rows.data(), 3, 2, 16, 4);
  const std::uint16_t* counts = histogram.GetCounts();
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(counts[4], 1);
  EXPECT_EQ(counts[16], 1);
  EXPECT_EQ(counts[63], 1);
  EXPECT_EQ(std::accumulate(counts, counts + 64, 0), 6);
  // Fewer than three bytes a pixel: nothing.
  histogram.AddRgbPixels(rows.data(), 3, 2, 16, 2);
  EXPECT_EQ(std::accumulate(counts, counts + 64, 0), 6);
}

TEST(ColorHistogramTest, CountersWrapAtSixteenBits) {
  std::vector<std::uint8_t> black(65537 * 3, 0);
  CColorHistogram histogram(4, 4, 4);
  histogram.AddRgbPixels(black.data(), 65537, 1, 65537 * 3, 3);
  EXPECT_EQ(histogram.GetCounts()[0], 1);
}

TEST(ColorHistogramTest, AddYuvPixelsCountsFourLumaSamplesPerChroma) {
  const std::int16_t y[8] = {0, 64, 128, 255, -20, 300, 100, 200};
  const std::int16_t u[2] = {-5, 130};
  const std::int16_t v[2] = {255, 700};
  CColorHistogram histogram(4, 4, 4);
  histogram.AddYuvPixels(y, u, v, 2);
  const std::uint16_t* counts = histogram.GetCounts();
  // First group: U 0 -> 0, V 255 -> 3 x 16 = 48; Y bins 0, 1, 2, 3.
  EXPECT_EQ(counts[48], 1);
  EXPECT_EQ(counts[49], 1);
  EXPECT_EQ(counts[50], 1);
  EXPECT_EQ(counts[51], 1);
  // Second group: U 130 -> 2 x 4 = 8, V clamped to 255 -> 48; Y -20 -> 0,
  // 300 -> 3, 100 -> 1, 200 -> 3.
  EXPECT_EQ(counts[56], 1);
  EXPECT_EQ(counts[57], 1);
  EXPECT_EQ(counts[59], 2);
  EXPECT_EQ(std::accumulate(counts, counts + 64, 0), 8);
}

TEST(ColorHistogramTest, CompareSumsAbsoluteDifferencesAtEveryLevel) {
  CColorHistogram a(4, 4, 4);
  CColorHistogram b(4, 4, 4);
  a.GetCounts()[0] = 10;
  b.GetCounts()[0] = 3;
  a.GetCounts()[7] = 1;
  b.GetCounts()[63] = 60000;  // a difference above 32,767 counts in full
  for (int level = 0; level < kCpuLevelCount; ++level) {
    EXPECT_EQ(a.Compare(b, level), 7 + 1 + 60000) << level;
    EXPECT_EQ(b.Compare(a, level), 7 + 1 + 60000) << level;
    EXPECT_EQ(a.Compare(a, level), 0) << level;
  }
  CColorHistogram other(8, 4, 4);
  EXPECT_EQ(a.Compare(other, 0), INT_MAX);
}

TEST(ColorHistogramTest, ResetAndCopyFrom) {
  CColorHistogram a(4, 4, 4);
  a.GetCounts()[5] = 9;
  a.GetFeatures()[379] = 0.5f;
  CColorHistogram b(4, 4, 4);
  EXPECT_TRUE(b.CopyFrom(a));
  EXPECT_EQ(b.GetCounts()[5], 9);
  EXPECT_EQ(b.GetFeatures()[379], 0.5f);
  CColorHistogram c(2, 2, 2);
  EXPECT_FALSE(c.CopyFrom(a));
  EXPECT_EQ(c.GetFeatures()[379], 0.5f);
  b.Reset();
  EXPECT_EQ(b.GetCounts()[5], 0);
  EXPECT_EQ(b.GetFeatures()[379], 0.0f);
}

// ---- region colour features ------------------------------------------------

TEST(ColorFeaturesTest, BinsOfKnownColours) {
  struct Case {
    Bgr3 bgr;
    int bin;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0},        // no saturation, value 0: hue step 0, ring 0, level 0
      {{255, 255, 255}, 4},  // level 4
      {{128, 128, 128}, 2},  // value 0.502: level 2
      {{200, 200, 200}, 3},  // value 0.784: level 3
      {{0, 0, 255}, 19},     // red: hue 0, saturation 1 -> ring 3, level 4
      {{0, 255, 0}, 139},    // green: 120 degrees -> step 6
      {{255, 0, 0}, 259},    // blue: 240 degrees -> step 12
      {{255, 255, 0}, 199},  // cyan: 180 degrees -> step 9
      {{128, 128, 255}, 9},  // pale red: saturation 0.5 -> ring 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorFeatureBin(c.bgr[0], c.bgr[1], c.bgr[2]), c.bin)
        << int{c.bgr[0]} << "," << int{c.bgr[1]} << "," << int{c.bgr[2]};
  }
}

TEST(ColorFeaturesTest, BlackPictureFillsBinZero) {
  Picture black(100, 100, [](int, int) { return Bgr3{0, 0, 0}; });
  CColorHistogram histogram(4, 4, 4);
  histogram.ComputeRegionFeatures(black.bytes.data(), 100, 100, black.stride);
  const float* f = histogram.GetFeatures();
  EXPECT_NEAR(f[0], 1.0f, 1e-6f);
  for (int i = 1; i < kColorFeatureBins; ++i) EXPECT_EQ(f[i], 0.0f) << i;
  // Features accumulate until Reset.
  histogram.ComputeRegionFeatures(black.bytes.data(), 100, 100, black.stride);
  EXPECT_NEAR(f[0], 2.0f, 1e-5f);
}

TEST(ColorFeaturesTest, RegionWeights) {
  // 100 x 100, a = b = 20: the top-middle region (rows 0-19, columns 20-79)
  // white, the rest black. The smoothing blurs only the seams, so bin 4
  // (white) holds about 0.3 and bin 0 about 0.7.
  Picture picture(100, 100, [](int x, int y) {
    const std::uint8_t v = (y < 20 && x >= 20 && x < 80) ? 255 : 0;
    return Bgr3{v, v, v};
  });
  CColorHistogram histogram(4, 4, 4);
  histogram.ComputeRegionFeatures(picture.bytes.data(), 100, 100, picture.stride);
  const float* f = histogram.GetFeatures();
  EXPECT_NEAR(f[4], 0.3f, 0.03f);
  EXPECT_NEAR(f[0], 0.7f, 0.03f);
  EXPECT_NEAR(FeatureSum(histogram), 1.0f, 1e-5f);
}

TEST(ColorFeaturesTest, SimilarityOfItselfAndOfDisjointPictures) {
  Lcg rng(9);
  Picture colourful(64, 48, [&](int x, int y) {
    return Bgr3{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                static_cast<std::uint8_t>(rng.Next())};
  });
  CColorHistogram a(4, 4, 4);
  CColorHistogram b(4, 4, 4);
  a.ComputeRegionFeatures(colourful.bytes.data(), 64, 48, colourful.stride);
  b.ComputeRegionFeatures(colourful.bytes.data(), 64, 48, colourful.stride);
  EXPECT_NEAR(a.Similarity(b), 1.0 - std::sqrt(1.0 / 5.0), 1e-4);  // 0.5528

  Picture black(32, 32, [](int, int) { return Bgr3{0, 0, 0}; });
  Picture white(32, 32, [](int, int) { return Bgr3{255, 255, 255}; });
  a.Reset();
  b.Reset();
  a.ComputeRegionFeatures(black.bytes.data(), 32, 32, black.stride);
  b.ComputeRegionFeatures(white.bytes.data(), 32, 32, white.stride);
  EXPECT_DOUBLE_EQ(a.Similarity(b), 1.0);
}

TEST(ColorFeaturesTest, SimilarityIgnoresBinsOutOfProportion) {
  std::vector<float> a(kColorFeatureBins, 0.0f);
  std::vector<float> b(kColorFeatureBins, 0.0f);
  a[0] = 0.5f;
  b[0] = 0.1f;  // ratio 0.2: not counted
  a[1] = 0.5f;
  b[1] = 0.2f;  // ratio 0.4: min 0.2 counted
  a[2] = 0.3f;  // only on one side
  EXPECT_NEAR(CompareColorFeatures(a.data(), b.data()), 1.0 - std::sqrt(0.2) / std::sqrt(5.0),
              1e-7);
}

TEST(ColorFeaturesTest, SmallPicturesAreSmoothedLargeOnesNot) {
  // A red/blue checkerboard: smoothed, every pixel becomes a purple mix and
  // the pure red bin stays almost empty; unsmoothed, half the pixels are red.
  auto checker = [](int x, int y) {
    return ((x + y) & 1) ? Bgr3{0, 0, 255} : Bgr3{255, 0, 0};
  };
  const int redBin = ColorFeatureBin(0, 0, 255);
  {
    Picture small(1024, 768, checker);  // 786,432 pixels: smoothed
    CColorHistogram histogram(4, 4, 4);
    histogram.ComputeRegionFeatures(small.bytes.data(), 1024, 768, small.stride);
    EXPECT_LT(histogram.GetFeatures()[redBin], 0.01f);
  }
  {
    Picture large(1000, 1000, checker);  // 1,000,000 pixels: as it is
    CColorHistogram histogram(4, 4, 4);
    histogram.ComputeRegionFeatures(large.bytes.data(), 1000, 1000, large.stride);
    EXPECT_NEAR(histogram.GetFeatures()[redBin], 0.5f, 0.01f);
  }
}

TEST(ColorFeaturesTest, SmoothRgb3x3MeanAndUntouchedBorder) {
  // 3 x 3 pixels, channel c of pixel i = 10 i + c; the centre becomes the
  // mean 40 + c, the border keeps the destination's bytes.
  std::vector<std::uint8_t> source(3 * 12, 0);
  for (int i = 0; i < 9; ++i) {
    for (int c = 0; c < 3; ++c) {
      source[static_cast<std::size_t>((i / 3) * 12 + (i % 3) * 3 + c)] =
          static_cast<std::uint8_t>(10 * i + c);
    }
  }
  std::vector<std::uint8_t> destination(source.size(), 0xEE);
  SmoothRgb3x3(source.data(), destination.data(), 3, 3, 12);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(destination[static_cast<std::size_t>(12 + 3 + c)], 40 + c);
  EXPECT_EQ(destination[0], 0xEE);
  EXPECT_EQ(destination[12 + 6], 0xEE);
  // Nine samples of 255 sum to just below 255 in single precision and round
  // to 255.
  std::vector<std::uint8_t> white(3 * 12, 255);
  SmoothRgb3x3(white.data(), destination.data(), 3, 3, 12);
  EXPECT_EQ(destination[12 + 3], 255);
}

TEST(ColorFeaturesTest, OddSizesAndEmptyRegions) {
  // Widths below 3 leave the side regions empty (b = 0) and heights below 3
  // the top regions; nothing is undefined and nothing is read outside.
  struct Case {
    int w, h;
    float sum;  // the weights of the regions that are not empty
  };
  const Case cases[] = {{1, 1, 0.05f}, {2, 2, 0.05f}, {3, 7, 1.0f},
                        {5, 1, 0.5f},  {7, 3, 1.0f},  {13, 11, 1.0f}};
  for (const Case& c : cases) {
    Picture picture(c.w, c.h, [](int x, int y) {
      return Bgr3{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 30), 200};
    });
    CColorHistogram histogram(4, 4, 4);
    histogram.ComputeRegionFeatures(picture.bytes.data(), c.w, c.h, picture.stride);
    for (int i = 0; i < kColorFeatureBins; ++i) {
      EXPECT_TRUE(std::isfinite(histogram.GetFeatures()[i])) << c.w << "x" << c.h;
    }
    EXPECT_NEAR(FeatureSum(histogram), c.sum, 1e-5f) << c.w << "x" << c.h;
  }
  CColorHistogram histogram(4, 4, 4);
  std::uint8_t pixel[4] = {1, 2, 3, 0};
  histogram.ComputeRegionFeatures(nullptr, 10, 10, 32);
  histogram.ComputeRegionFeatures(pixel, 0, 1, 4);
  histogram.ComputeRegionFeatures(pixel, 2, 1, 3);  // stride shorter than a row
  EXPECT_EQ(FeatureSum(histogram), 0.0f);
}

TEST(ColorFeaturesTest, StoredFormIsLittleEndianFloats) {
  CColorHistogram a(4, 4, 4);
  a.GetFeatures()[0] = 1.0f;  // 0x3F800000
  a.GetFeatures()[379] = -2.5f;
  std::uint8_t bytes[kColorFeatureBytes];
  a.WriteFeatureBytes(bytes);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[2], 0x80);
  EXPECT_EQ(bytes[3], 0x3F);
  CColorHistogram b(4, 4, 4);
  b.ReadFeatureBytes(bytes);
  EXPECT_EQ(b.GetFeatures()[0], 1.0f);
  EXPECT_EQ(b.GetFeatures()[379], -2.5f);
  EXPECT_EQ(b.GetFeatures()[1], 0.0f);
}

}  // namespace
