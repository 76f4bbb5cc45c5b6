// The kernels of the routine table against floating-point references and
// the fixed-point rules they must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mpeg/encoder/encoder_kernels.h"
#include "mpeg/video/idct.h"
#include "mpeg/video/vlc_tables.h"

namespace {

void ReferenceDct(const std::int16_t* in, double* out) {
  const double pi = std::acos(-1.0);
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
          sum += in[x * 8 + y] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
        }
      }
      const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
      out[u * 8 + v] = 0.25 * cu * cv * sum;
    }
  }
}

void ReferenceIdct(const std::int16_t* in, double* out) {
  const double pi = std::acos(-1.0);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      double sum = 0;
      for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
          const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
          sum += cu * cv * in[u * 8 + v] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
        }
      }
      out[x * 8 + y] = 0.25 * sum;
    }
  }
}

TEST(EncoderKernels, ForwardDctFollowsTheExactTransform) {
  std::mt19937 rng(7);
  int worst = 0;
  for (int t = 0; t < 2000; ++t) {
    alignas(16) std::int16_t block[64];
    const int span = t % 2 ? 256 : 511;
    for (auto& v : block) v = static_cast<std::int16_t>(static_cast<int>(rng() % span) - (span == 256 ? 128 : 255));
    double expected[64];
    ReferenceDct(block, expected);
    ForwardDctPortable(block);
    for (int i = 0; i < 64; ++i) {
      worst = std::max(worst, static_cast<int>(std::lround(std::fabs(block[i] - expected[i]))));
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(EncoderKernels, FlatBlockHasOnlyItsDc) {
  for (int value : {-255, -128, -1, 0, 1, 72, 127, 255}) {
    alignas(16) std::int16_t block[64];
    for (auto& v : block) v = static_cast<std::int16_t>(value);
    ForwardDctPortable(block);
    EXPECT_EQ(block[0], 8 * value) << value;
    for (int i = 1; i < 64; ++i) EXPECT_EQ(block[i], 0) << value << " at " << i;
  }
}

TEST(EncoderKernels, InverseDctFollowsTheExactTransformAndTheDecoder) {
  std::mt19937 rng(11);
  int worst = 0, worstDecoder = 0;
  long differing = 0;
  for (int t = 0; t < 2000; ++t) {
    alignas(16) std::int16_t block[64] = {}, decoder[64];
    for (int k = 0; k < 1 + t % 12; ++k) block[rng() % 64] = static_cast<std::int16_t>(static_cast<int>(rng() % 601) - 300);
    double expected[64];
    ReferenceIdct(block, expected);
    std::memcpy(decoder, block, sizeof block);
    InverseDctPortable(block);
    Idct8x8(decoder);
    for (int i = 0; i < 64; ++i) {
      worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(block[i] - expected[i]) - 0.5)));
      // The decoder limits its output to -256..255.
      const int d = std::abs(std::clamp<int>(block[i], -256, 255) - decoder[i]);
      worstDecoder = std::max(worstDecoder, d);
      differing += d != 0;
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_LE(worstDecoder, 1);
  EXPECT_LT(differing, 2000 * 64 / 20);
}

TEST(EncoderKernels, FlatIntraBlockQuantisesToItsDcOnly) {
  std::uint8_t samples[64];
  std::memset(samples, 200, sizeof samples);
  std::uint8_t matrix[64];
  std::memset(matrix, 16, sizeof matrix);
  alignas(16) std::int16_t block[64], quantised[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<std::int16_t>(samples[i] - 128);
  ForwardDctPortable(block);
  QuantiseIntraPortable(block, quantised, 0, matrix, 8, 2047);
  EXPECT_EQ(quantised[0], 72);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(quantised[i], 0);
}

TEST(EncoderKernels, DequantisationRules) {
  std::uint8_t matrix[64];
  std::memset(matrix, 16, sizeof matrix);
  alignas(16) std::int16_t in[64] = {}, out[64];
  // MPEG-2 mismatch control: an all-zero block gets coefficient 63 = 1.
  DequantiseInterPortable(in, out, matrix, 8);
  EXPECT_EQ(out[63], 1);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(out[i], 0);
  // MPEG-1 intra: 1 x 16 x 10 / 16 = 10 becomes 9; -10 becomes -9.
  in[1] = 1;
  in[2] = -1;
  DequantiseIntraMpeg1Portable(in, out, 0, matrix, 10);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], -9);
  // Saturation to -2048..2047.
  in[3] = 2047;
  DequantiseIntraPortable(in, out, 0, matrix, 62);
  EXPECT_EQ(out[3], 2047);
  in[0] = 20;
  DequantiseIntraPortable(in, out, 1, matrix, 8);
  EXPECT_EQ(out[0], 80);
}

TEST(EncoderKernels, QuantisedLevelsStayInsideTheSyntaxLimits) {
  std::uint8_t matrix[64];
  std::memset(matrix, 8, sizeof matrix);
  alignas(16) std::int16_t in[64], out[64];
  for (auto& v : in) v = -2040;
  int nonZero = 0;
  QuantiseInterPortable(in, out, matrix, 1, &nonZero, 255);
  EXPECT_EQ(nonZero, 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], -255);
  QuantiseInterPortable(in, out, matrix, 1, &nonZero, 2047);
  EXPECT_EQ(out[5], -2047);
  for (auto& v : in) v = 30000;
  QuantiseIntraPortable(in, out, 0, matrix, 1, 255);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 255);
  for (auto& v : in) v = 3;
  QuantiseInterPortable(in, out, matrix, 8, &nonZero, 2047);
  EXPECT_EQ(nonZero, 0);
}

#if defined(__SSE2__)
// The quantiser scales a picture can use: MPEG-1's 1..31, MPEG-2's linear
// 2..62 and its non-linear table.
std::vector<int> QuantiserScales() {
  std::vector<int> scales;
  for (int q = 1; q <= 31; ++q) scales.push_back(q);
  for (int q = 32; q <= 62; q += 2) scales.push_back(q);
  for (const int q : kNonLinearQuantiserScale) scales.push_back(q);
  std::sort(scales.begin(), scales.end());
  scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
  scales.erase(scales.begin());  // the non-linear table's unused 0
  return scales;
}

// Every 16-bit coefficient magnitude under every weight and quantiser scale,
// signs alternating, through both SSE2 quantisers against the portable ones:
// levels, the limit flags, and the non-zero flag.
TEST(EncoderKernels, Sse2QuantisersGiveThePortableLevelsForEveryInput) {
  const std::vector<int> scales = QuantiserScales();
  ASSERT_EQ(scales.back(), 112);
  alignas(16) std::int16_t in[64], expected[64], got[64];
  alignas(16) std::uint8_t matrix[64];
  for (int w = 1; w <= 255; ++w) {
    std::memset(matrix, w, sizeof matrix);
    for (const int q : scales) {
      for (const int limit : {255, 2047}) {
        // Limit 255 (MPEG-1) only with the small scales it goes with.
        if (limit == 255 && q > 31) continue;
        for (int start = 0; start <= 32768; start += 64) {
          for (int i = 0; i < 64; ++i) {
            const int magnitude = std::min(start + i, 32768);
            in[i] = static_cast<std::int16_t>((i & 1) != 0 ? -magnitude : std::min(magnitude, 32767));
          }
          int nonZeroExpected = -1, nonZeroGot = -1;
          const int interExpected = QuantiseInterPortable(in, expected, matrix, q, &nonZeroExpected, limit);
          const int interGot = QuantiseInterSse2(in, got, matrix, q, &nonZeroGot, limit);
          ASSERT_EQ(interGot, interExpected) << w << " " << q << " " << start;
          ASSERT_EQ(nonZeroGot, nonZeroExpected);
          ASSERT_EQ(0, std::memcmp(got, expected, sizeof got)) << "inter w " << w << " q " << q << " from " << start;
          const int dcPrecision = (start / 64) & 3;
          const int intraExpected = QuantiseIntraPortable(in, expected, dcPrecision, matrix, q, limit);
          const int intraGot = QuantiseIntraSse2(in, got, dcPrecision, matrix, q, limit);
          ASSERT_EQ(intraGot, intraExpected) << w << " " << q << " " << start;
          ASSERT_EQ(0, std::memcmp(got, expected, sizeof got)) << "intra w " << w << " q " << q << " from " << start;
        }
      }
    }
  }
}

// The SSE2 inter quantiser gives a block whose coefficients all stay below
// their divisors no levels without dividing: around that bound (the
// largest magnitude just below, at and above it, for the smallest weight of
// a varied matrix, one coefficient or many that large) its levels and
// non-zero flag are the portable ones.
TEST(EncoderKernels, Sse2InterQuantiserAroundTheBlockWithoutLevels) {
  std::mt19937 rng(61);
  alignas(16) std::int16_t in[64], expected[64], got[64];
  std::uint8_t matrix[64];
  for (int t = 0; t < 20000; ++t) {
    const int low = 1 + static_cast<int>(rng() % 64);
    for (auto& m : matrix) m = static_cast<std::uint8_t>(t % 3 == 0 ? low : low + rng() % (256 - low));
    const int q = 1 + static_cast<int>(rng() % 112);
    // The largest magnitude whose numerator stays below the smallest
    // divisor, then a few either side of it.
    const int bound = (2 * low * q - low / 2 - 1) / 32;
    const int largest = std::max(0, bound + static_cast<int>(rng() % 5) - 2);
    const bool many = t % 2 == 0;
    for (int i = 0; i < 64; ++i) {
      const int magnitude = many ? static_cast<int>(rng() % (largest + 1)) : (i == t % 64 ? largest : 0);
      in[i] = static_cast<std::int16_t>(rng() % 2 ? -magnitude : magnitude);
    }
    int nonZeroExpected = -1, nonZeroGot = -1;
    ASSERT_EQ(QuantiseInterSse2(in, got, matrix, q, &nonZeroGot, 2047),
              QuantiseInterPortable(in, expected, matrix, q, &nonZeroExpected, 2047))
        << "case " << t;
    ASSERT_EQ(nonZeroGot, nonZeroExpected) << "case " << t;
    ASSERT_EQ(0, std::memcmp(got, expected, sizeof got)) << "case " << t << ", q " << q << ", largest " << largest;
  }
}

// The intra limit flag ignores the DC coefficient, whatever its size, and a
// zero DC weight.
TEST(EncoderKernels, Sse2IntraLimitFlagLeavesOutTheDc) {
  alignas(16) std::int16_t in[64] = {}, a[64], b[64];
  std::uint8_t matrix[64];
  std::memset(matrix, 16, sizeof matrix);
  matrix[0] = 0;
  in[0] = 30000;
  EXPECT_EQ(QuantiseIntraSse2(in, a, 0, matrix, 1, 255), 1);
  EXPECT_EQ(a[0], 3750);
  in[1] = 30000;
  EXPECT_EQ(QuantiseIntraSse2(in, b, 0, matrix, 1, 255), 0);
  EXPECT_EQ(b[1], 255);
}
#endif

// A textured plane for the search tests: box-filtered noise, smooth enough
// for half samples to matter and without repeating patterns.
std::vector<std::uint8_t> Texture(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> noise(static_cast<std::size_t>(width) * height);
  for (auto& v : noise) v = static_cast<int>(rng() % 256);
  std::vector<std::uint8_t> plane(noise.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int sum = 0, n = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < width && yy < height) {
            sum += noise[static_cast<std::size_t>(yy * width + xx)];
            ++n;
          }
        }
      }
      plane[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(sum / n);
    }
  }
  return plane;
}

// A plane that looks like a photograph: detail at every scale (octaves of
// smoothly interpolated noise, each half the amplitude of the one above),
// with a few soft-edged shapes on top.
std::vector<std::uint8_t> PhotoLike(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<double> value(static_cast<std::size_t>(width) * height, 0.0);
  double amplitude = 64;
  for (int cell = 32; cell >= 1; cell /= 2, amplitude *= 0.6) {
    const int gw = width / cell + 2, gh = height / cell + 2;
    std::vector<double> grid(static_cast<std::size_t>(gw) * gh);
    for (auto& g : grid) g = (static_cast<double>(rng() % 2001) / 1000.0 - 1.0) * amplitude;
    for (int y = 0; y < height; ++y) {
      const double fy = static_cast<double>(y) / cell;
      const int gy = static_cast<int>(fy);
      const double ty = fy - gy;
      for (int x = 0; x < width; ++x) {
        const double fx = static_cast<double>(x) / cell;
        const int gx = static_cast<int>(fx);
        const double tx = fx - gx;
        const auto g = [&](int i, int j) { return grid[static_cast<std::size_t>(j * gw + i)]; };
        const double top = g(gx, gy) * (1 - tx) + g(gx + 1, gy) * tx;
        const double bottom = g(gx, gy + 1) * (1 - tx) + g(gx + 1, gy + 1) * tx;
        value[static_cast<std::size_t>(y * width + x)] += top * (1 - ty) + bottom * ty;
      }
    }
  }
  for (int shape = 0; shape < 6; ++shape) {
    const double cx = rng() % width, cy = rng() % height, radius = 8 + rng() % 30;
    const double lift = static_cast<double>(rng() % 121) - 60;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double r = std::hypot(x - cx, y - cy);
        value[static_cast<std::size_t>(y * width + x)] += lift / (1 + std::exp((r - radius) / 1.5));
      }
    }
  }
  std::vector<std::uint8_t> plane(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    plane[i] = static_cast<std::uint8_t>(std::clamp(std::lround(128 + value[i]), 0L, 255L));
  }
  return plane;
}

// A photograph shifted by known whole-sample vectors, searched with the
// ranges the encoder uses (frame searches and the field searches with their
// halved vertical range): every level must find every vector, the ones at
// even offsets and zero included.
TEST(EncoderKernels, EveryLevelFindsEveryVectorOfAShiftedPhotograph) {
  const int W = 224, H = 192;
  const auto ref = PhotoLike(W, H, 2024);
  struct SCase {
    const char* name;
    int rangeX, rangeY;
    bool field;  // every second line, 8 lines, in the top field
  } cases[] = {
      {"frame 23", 23, 23, false}, {"frame 15", 15, 15, false}, {"frame 7", 7, 7, false},
      {"field 23/11", 23, 11, true}, {"field 15/7", 15, 7, true}, {"field 7/3", 7, 3, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int step = c.field ? 2 * W : W;
    const int lines = c.field ? 8 : 16;
    const int planeHeight = c.field ? H / 2 : H;
    // Offsets from the edges of the range inwards, both signs, with the
    // even ones and zero.
    std::vector<int> dxs, dys;
    for (int d = -c.rangeX; d <= c.rangeX; ++d) {
      if (std::abs(d) <= 4 || std::abs(d) >= c.rangeX - 2 || d % 5 == 0) dxs.push_back(d);
    }
    for (int d = -c.rangeY; d <= c.rangeY; ++d) {
      if (std::abs(d) <= 4 || std::abs(d) >= c.rangeY - 2 || d % 5 == 0) dys.push_back(d);
    }
    // Block positions whose window lies inside the plane.
    const int bx[] = {32, 96, 160}, by[] = {c.field ? 16 : 32, c.field ? 48 : 96};
    for (int level = 0; level < kCpuLevelCount; ++level) {
      const FullSearchRoutine search = kEncoderKernelTable[static_cast<std::size_t>(level)].fullSearch;
      int tried = 0, missed = 0;
      std::string firstMisses;
      for (const int x : bx) {
        for (const int y : by) {
          for (const int dy : dys) {
            for (const int dx : dxs) {
              // The block at (x, y) of the current picture is the reference
              // at (x + dx, y + dy); the search reads it with the plane's
              // line step.
              std::vector<std::uint8_t> current(static_cast<std::size_t>(step) * lines);
              for (int r = 0; r < lines; ++r) {
                std::memcpy(current.data() + static_cast<std::ptrdiff_t>(r) * step,
                            ref.data() + static_cast<std::ptrdiff_t>(y + dy + r) * step + x + dx, 16);
              }
              int hx = -1, hy = -1;
              const int d = search(ref.data(), ref.data(), current.data(), step, x, y, c.rangeX, c.rangeY, lines, W,
                                   planeHeight, x, y, &hx, &hy);
              ++tried;
              if (d != 0 || hx != 2 * (x + dx) || hy != 2 * (y + dy)) {
                ++missed;
                if (missed <= 5) {
                  firstMisses += " (" + std::to_string(dx) + "," + std::to_string(dy) + ") at (" + std::to_string(x) +
                                 "," + std::to_string(y) + ") gave (" + std::to_string(hx - 2 * x) + "," +
                                 std::to_string(hy - 2 * y) + ")/2 distance " + std::to_string(d);
                }
              }
            }
          }
        }
      }
      EXPECT_EQ(missed, 0) << "level " << level << ": " << missed << " of " << tried << " vectors missed:"
                           << firstMisses;
    }
  }
}

TEST(EncoderKernels, FullSearchFindsAShiftedBlock) {
  const int W = 96, H = 80;
  const auto ref = Texture(W, H, 3);
  std::vector<std::uint8_t> cur(ref.size());
  // The block at (32, 32) of cur is ref at (35, 30).
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) cur[static_cast<std::size_t>((32 + y) * W + 32 + x)] = ref[static_cast<std::size_t>((30 + y) * W + 35 + x)];
  }
  int hx = 0, hy = 0;
  const int d = FullSearchPortable(ref.data(), ref.data(), cur.data() + 32 * W + 32, W, 32, 32, 7, 7, 16, W, H, 32, 32, &hx, &hy);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(hx, 70);
  EXPECT_EQ(hy, 60);
}

TEST(EncoderKernels, FullSearchFindsHalfSamplesAndStaysInsideThePicture) {
  const int W = 64, H = 48;
  const auto ref = Texture(W, H, 5);
  std::vector<std::uint8_t> cur(ref.size());
  // Horizontal half-sample block at (20.5, 8).
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::size_t at = static_cast<std::size_t>((8 + y) * W + 20 + x);
      cur[static_cast<std::size_t>((16 + y) * W + 16 + x)] = static_cast<std::uint8_t>((ref[at] + ref[at + 1] + 1) >> 1);
    }
  }
  int hx = 0, hy = 0;
  const int d = FullSearchPortable(ref.data(), ref.data(), cur.data() + 16 * W + 16, W, 16, 16, 8, 8, 16, W, H, 16, 16, &hx, &hy);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(hx, 41);
  EXPECT_EQ(hy, 16);
  // A corner block searches only non-negative positions.
  const int c = FullSearchPortable(ref.data(), ref.data(), cur.data(), W, 0, 0, 8, 8, 16, W, H, 0, 0, &hx, &hy);
  EXPECT_GE(c, 0);
  EXPECT_GE(hx, 0);
  EXPECT_GE(hy, 0);
  EXPECT_LE(hx, 2 * (W - 16));
  EXPECT_LE(hy, 2 * (H - 16));
}

TEST(EncoderKernels, CentreFirstSearchFindsTheBlockAndStopsAtAnExactCentre) {
  const int W = 96, H = 80;
  const auto ref = Texture(W, H, 9);
  std::vector<std::uint8_t> cur(ref.size());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) cur[static_cast<std::size_t>((32 + y) * W + 32 + x)] = ref[static_cast<std::size_t>((35 + y) * W + 28 + x)];
  }
  int hx = 0, hy = 0;
  EXPECT_EQ(
      FullSearchCentreFirst(ref.data(), ref.data(), cur.data() + 32 * W + 32, W, 32, 32, 7, 7, 16, W, H, 32, 32, &hx, &hy),
      0);
  EXPECT_EQ(hx, 56);
  EXPECT_EQ(hy, 70);
  // At the centre: no full-sample search, the half-sample stage ends at the
  // exact match.
  EXPECT_EQ(
      FullSearchCentreFirst(ref.data(), ref.data(), ref.data() + 40 * W + 40, W, 40, 40, 7, 7, 16, W, H, 40, 40, &hx, &hy),
      0);
  EXPECT_EQ(hx, 80);
  EXPECT_EQ(hy, 80);
  // Near the picture edge every position is searched.
  EXPECT_EQ(
      FullSearchCentreFirst(ref.data(), ref.data(), ref.data() + 1 * W + 2, W, 4, 3, 7, 7, 16, W, H, 4, 3, &hx, &hy), 0);
  EXPECT_EQ(hx, 4);
  EXPECT_EQ(hy, 2);
}

// The wide build of the centre-first search pairs lines in 256-bit sums; it
// must find the same vectors and distances as the narrow one, also where no
// position matches exactly (ties, line sums cut at the limit), for frame
// blocks, field blocks (every second line) and windows cut by the edges.
TEST(EncoderKernels, WideCentreFirstSearchGivesTheNarrowResults) {
  if (!HaveWideBlockSearch()) GTEST_SKIP() << "no AVX2 on this processor";
  const int W = 128, H = 96;
  const auto ref = Texture(W, H, 21);
  auto cur = Texture(W, H, 22);
  // Half of the current picture is the reference moved and lightly changed,
  // so near and far matches both occur; the move is mostly vertical, so the
  // best positions lie on the top and bottom lines of the search's rings.
  for (int y = 0; y + 6 < H; ++y) {
    for (int x = 0; x + 3 < W / 2; ++x) {
      cur[static_cast<std::size_t>(y * W + x)] =
          static_cast<std::uint8_t>(ref[static_cast<std::size_t>((y + 6) * W + x + 3)] ^ ((x * 7 + y * 3) % 5));
    }
  }
  struct SCase {
    bool field;
    int rangeX, rangeY;
  };
  const SCase cases[] = {{false, 7, 7}, {false, 15, 15}, {false, 15, 7}, {true, 15, 7}, {true, 7, 3}};
  for (const SCase& c : cases) {
    const int step = c.field ? 2 * W : W;
    const int lines = c.field ? 8 : 16;
    const int planeHeight = c.field ? H / 2 : H;
    for (int parity = 0; parity < (c.field ? 2 : 1); ++parity) {
      for (int y = 0; y + lines <= planeHeight; y += c.field ? 8 : 16) {
        for (int x = 0; x + 16 <= W; x += 16) {
          const std::uint8_t* plane = ref.data() + parity * W;
          const std::uint8_t* block = cur.data() + parity * W + static_cast<std::ptrdiff_t>(y) * step + x;
          int nx = -1, ny = -1, wx = -1, wy = -1;
          const int narrow = FullSearchCentreFirstNarrow(plane, plane, block, step, x, y, c.rangeX, c.rangeY, lines,
                                                         W, planeHeight, x, y, &nx, &ny);
          const int wide = FullSearchCentreFirstWide(plane, plane, block, step, x, y, c.rangeX, c.rangeY, lines, W,
                                                     planeHeight, x, y, &wx, &wy);
          ASSERT_EQ(wide, narrow) << "field " << c.field << " parity " << parity << " at (" << x << "," << y << ")";
          ASSERT_EQ(wx, nx) << "at (" << x << "," << y << ")";
          ASSERT_EQ(wy, ny) << "at (" << x << "," << y << ")";
        }
      }
    }
  }
}

// The half-sample step measures its nine positions in one pass over their
// lines; it must give the distance and position of measuring them one by
// one, at every full-sample centre of the plane (positions outside it left
// out at every edge), for frame and field blocks, where the best distance is
// shared by several positions (flat areas) and where a position matches
// exactly (a zero ends the step).
TEST(EncoderKernels, HalfSampleStepGivesThePositionByPositionResults) {
  const int W = 64, H = 48;
  auto ref = Texture(W, H, 41);
  auto cur = Texture(W, H, 42);
  // A flat band in both, and a block copied exactly.
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < W; ++x) {
      ref[static_cast<std::size_t>(y * W + x)] = 90;
      cur[static_cast<std::size_t>(y * W + x)] = 91;
    }
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      cur[static_cast<std::size_t>((y + 24) * W + x + 40)] = ref[static_cast<std::size_t>((y + 25) * W + x + 41)];
    }
  }
  for (const bool field : {false, true}) {
    const int step = field ? 2 * W : W;
    const int lines = field ? 8 : 16;
    const int planeHeight = field ? H / 2 : H;
    for (int parity = 0; parity < (field ? 2 : 1); ++parity) {
      const std::uint8_t* plane = ref.data() + parity * W;
      for (int by = 0; by + lines <= planeHeight; by += 8) {
        for (int bx = 0; bx + 16 <= W; bx += 8) {
          const std::uint8_t* block = cur.data() + parity * W + static_cast<std::ptrdiff_t>(by) * step + bx;
          for (int y = 0; y + lines <= planeHeight; ++y) {
            for (int x = 0; x + 16 <= W; ++x) {
              int px = -1, py = -1, qx = -1, qy = -1;
              const int expected = HalfSampleStepPortable(plane, block, step, x, y, lines, W, planeHeight, &px, &py);
              const int got = HalfSampleStep(plane, block, step, x, y, lines, W, planeHeight, &qx, &qy);
              ASSERT_EQ(got, expected) << "field " << field << " block (" << bx << "," << by << ") centre (" << x
                                       << "," << y << ")";
              ASSERT_EQ(qx, px) << "centre (" << x << "," << y << ")";
              ASSERT_EQ(qy, py) << "centre (" << x << "," << y << ")";
            }
          }
        }
      }
    }
  }
}

// A seed (the previous block's vector) only bounds the sums earlier, and
// the wide build reads the window line by line with the ring order as its
// tie-break: the narrow and wide searches must give, for every seed, the
// vector and distance of the narrow ring scan without a seed. The content has ties (flat
// areas, repeated texture, exact copies at several positions, whole zero
// blocks) so that the scan-order rules for equal distances are exercised;
// seeds lie inside the window, on the centre, on its edges and outside it,
// with frame and field line steps and windows cut by the plane's edges.
TEST(EncoderKernels, SeededCentreFirstSearchGivesTheUnseededResults) {
  const int W = 112, H = 96;
  auto ref = Texture(W, H, 31);
  auto cur = Texture(W, H, 32);
  // A flat band, a repeating pattern (equal distances at several
  // positions) and a moved copy of the reference.
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::size_t k = static_cast<std::size_t>(y * W + x);
      if (y >= 40 && y < 64) {
        ref[k] = 90;
        cur[k] = x < 56 ? 90 : 92;
      } else if (x >= 80) {
        // A pattern of period 4 across and 2 down, the current one moved
        // by 2 across: equal distances at (-2, 0) and (2, 0), the first
        // scanned before the second; with a little noise above the band,
        // exact (zero distances, the first in scan order two rings out) below it.
        ref[k] = static_cast<std::uint8_t>(((x % 4) + (y % 2)) * 30);
        cur[k] = static_cast<std::uint8_t>((((x + 2) % 4) + (y % 2)) * 30 + (y < 40 && x % 3 == 0 ? 1 : 0));
      } else if (y + 5 < H && x + 4 < W) {
        cur[k] = static_cast<std::uint8_t>(ref[static_cast<std::size_t>((y + 5) * W + x + 4)] ^ ((x + y) % 3));
      }
    }
  }
  using Search = int (*)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, int, int, int, int, int, int,
                         int, int, int, int, int*, int*);
  std::vector<std::pair<const char*, Search>> builds = {{"narrow", FullSearchCentreFirstNarrow}};
  if (HaveWideBlockSearch()) builds.emplace_back("wide", FullSearchCentreFirstWide);
  struct SCase {
    bool field;
    int rangeX, rangeY;
  };
  const SCase cases[] = {{false, 7, 7}, {false, 15, 15}, {true, 15, 7}, {true, 7, 3}};
  const int seeds[][2] = {{0, 0}, {1, 0},  {-1, -1}, {2, 0},    {2, 2},   {4, 5},
                          {-4, -5}, {3, -2}, {7, 7},  {-15, 15}, {15, -7}, {40, 3}};
  for (const auto& [name, search] : builds) {
    for (const SCase& c : cases) {
      const int step = c.field ? 2 * W : W;
      const int lines = c.field ? 8 : 16;
      const int planeHeight = c.field ? H / 2 : H;
      for (int parity = 0; parity < (c.field ? 2 : 1); ++parity) {
        // Odd block positions too, so that windows start at odd columns.
        for (int y = 0; y + lines <= planeHeight; y += c.field ? 7 : 13) {
          for (int x = 0; x + 16 <= W; x += 11) {
            const std::uint8_t* plane = ref.data() + parity * W;
            const std::uint8_t* block = cur.data() + parity * W + static_cast<std::ptrdiff_t>(y) * step + x;
            // The narrow build without a seed scans ring by ring: every
            // build, with every seed, gives its results.
            int ux = -1, uy = -1;
            const int unseeded = FullSearchCentreFirstNarrow(plane, plane, block, step, x, y, c.rangeX, c.rangeY,
                                                             lines, W, planeHeight, x, y, &ux, &uy);
            for (const auto& seed : seeds) {
              int sx = -1, sy = -1;
              const int seeded = search(plane, plane, block, step, x, y, c.rangeX, c.rangeY, lines, W, planeHeight,
                                        x + seed[0], y + seed[1], &sx, &sy);
              ASSERT_EQ(seeded, unseeded) << name << " field " << c.field << " at (" << x << "," << y << ") seed ("
                                          << seed[0] << "," << seed[1] << ")";
              ASSERT_EQ(sx, ux) << name << " at (" << x << "," << y << ") seed (" << seed[0] << "," << seed[1] << ")";
              ASSERT_EQ(sy, uy) << name << " at (" << x << "," << y << ") seed (" << seed[0] << "," << seed[1] << ")";
            }
          }
        }
      }
    }
  }
}

// The bound the wide search passes positions over by: the SADs of the
// block's first lines (two, four, eight; eight of a sixteen-line block) at
// eight neighbouring positions, against the portable sums, on noise over the
// whole sample range, on blocks of 0 against planes of 255 (the largest
// sums) and with both line steps.
TEST(EncoderKernels, WideFirstLineSumsAreTheFirstLinesDistances) {
  if (!HaveWideBlockSearch()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(5);
  const int W = 64;
  std::vector<std::uint8_t> noisePlane(static_cast<std::size_t>(2 * W) * 16);
  for (auto& v : noisePlane) v = static_cast<std::uint8_t>(rng() % 256);
  std::vector<std::uint8_t> noiseBlock(static_cast<std::size_t>(2 * W) * 16);
  for (auto& v : noiseBlock) v = static_cast<std::uint8_t>(rng() % 256);
  const std::vector<std::uint8_t> whitePlane(noisePlane.size(), 255), blackBlock(noiseBlock.size(), 0);
  const std::pair<const std::vector<std::uint8_t>*, const std::vector<std::uint8_t>*> contents[] = {
      {&noisePlane, &noiseBlock}, {&whitePlane, &blackBlock}};
  for (const auto& [plane, block] : contents) {
    for (const int lines : {2, 4, 8, 16}) {
      for (const int step : {W, 2 * W}) {
        for (int start = 0; start + 24 <= W; start += 5) {
          std::uint16_t sums[8];
          WideFirstLineSums8(block->data(), step, lines, plane->data() + start, sums);
          for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(sums[k], BlockSadPortable(plane->data() + start + k, block->data(), step, 0, 0,
                                                std::min(lines, 8), 1 << 20))
                << "lines " << lines << " step " << step << " start " << start << " position " << k;
          }
        }
      }
    }
  }
}

TEST(EncoderKernels, DistancesUseTheHalfSampleRules) {
  const std::uint8_t a[2 * 17] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170,
                                  11, 21, 31, 41, 51, 61, 71, 81, 91, 101, 111, 121, 131, 141, 151, 161, 171};
  std::uint8_t block[2 * 17] = {};
  EXPECT_EQ(BlockSquaredErrorPortable(a, block, 17, 0, 0, 1), [&] { int s = 0; for (int i = 0; i < 16; ++i) s += a[i] * a[i]; return s; }());
  // Horizontal and vertical half: (a + b + 1) >> 1; both: (a + b + c + d + 2) >> 2.
  std::uint8_t out[16];
  PredictHalfSample(a, 17, 1, 1, 16, 1, out, 16);
  EXPECT_EQ(out[0], (10 + 20 + 11 + 21 + 2) >> 2);
  // Averaged predictions: ((p1 + p2 + 1) >> 1).
  EXPECT_EQ(BiBlockSadPortable(a, a + 17, block, 17, 0, 0, 0, 0, 1),
            [&] { int s = 0; for (int i = 0; i < 16; ++i) s += (a[i] + a[17 + i] + 1) >> 1; return s; }());
  std::uint8_t flat[16 * 16];
  std::memset(flat, 77, sizeof flat);
  EXPECT_EQ(MacroblockVariancePortable(flat, 16), 0);
  flat[0] = 93;
  EXPECT_EQ(MacroblockVariancePortable(flat, 16), 77 * 77 * 255 + 93 * 93 - (77 * 255 + 93) * (77 * 255 + 93) / 256);
}

// Half-sample predictions of 16-wide (luma) and 8-wide (chroma) blocks and
// distances of 16-wide ones against the plain rules, sample by sample, for
// every half-sample case, on noise, on extremes (0 and 255 side by side,
// where the sums round) and with odd line steps.
TEST(EncoderKernels, HalfSamplePredictionsAndDistancesFollowThePlainRules) {
  std::mt19937 rng(29);
  for (int t = 0; t < 600; ++t) {
    const int step = 17 + static_cast<int>(rng() % 40);
    const int lines = t % 2 ? 16 : 8;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(step) * (lines + 1) + 1);
    for (auto& v : plane) {
      v = static_cast<std::uint8_t>(t % 3 == 0 ? (rng() % 2 ? 255 : 0) : (t % 3 == 1 ? rng() % 256 : 126 + rng() % 4));
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(step) * lines);
    for (auto& v : block) v = static_cast<std::uint8_t>(rng() % 256);
    for (int halfY = 0; halfY < 2; ++halfY) {
      for (int halfX = 0; halfX < 2; ++halfX) {
        std::uint8_t out[16 * 16];
        // Chroma width first: its samples are checked, then those of luma.
        PredictHalfSample(plane.data(), step, halfX, halfY, 8, lines, out, 16);
        for (int i = 0; i < lines; ++i) {
          for (int j = 0; j < 8; ++j) {
            const auto p = [&](int di, int dj) {
              return int{plane[static_cast<std::size_t>((i + di) * step + j + dj)]};
            };
            const int expected = halfX && halfY ? (p(0, 0) + p(0, 1) + p(1, 0) + p(1, 1) + 2) >> 2
                                 : halfX        ? (p(0, 0) + p(0, 1) + 1) >> 1
                                 : halfY        ? (p(0, 0) + p(1, 0) + 1) >> 1
                                                : p(0, 0);
            ASSERT_EQ(out[i * 16 + j], expected) << "width 8, case " << t << " half " << halfX << halfY << " at "
                                                 << i << "," << j;
          }
        }
        PredictHalfSample(plane.data(), step, halfX, halfY, 16, lines, out, 16);
        int sad = 0;
        for (int i = 0; i < lines; ++i) {
          for (int j = 0; j < 16; ++j) {
            const auto p = [&](int di, int dj) {
              return int{plane[static_cast<std::size_t>((i + di) * step + j + dj)]};
            };
            const int expected = halfX && halfY ? (p(0, 0) + p(0, 1) + p(1, 0) + p(1, 1) + 2) >> 2
                                 : halfX        ? (p(0, 0) + p(0, 1) + 1) >> 1
                                 : halfY        ? (p(0, 0) + p(1, 0) + 1) >> 1
                                                : p(0, 0);
            ASSERT_EQ(out[i * 16 + j], expected) << "case " << t << " half " << halfX << halfY << " at " << i << ","
                                                 << j;
            sad += std::abs(expected - block[static_cast<std::size_t>(i * step + j)]);
          }
        }
        EXPECT_EQ(BlockSadPortable(plane.data(), block.data(), step, halfX, halfY, lines, 1 << 20), sad)
            << "case " << t << " half " << halfX << halfY;
      }
    }
  }
}

TEST(EncoderKernels, TransformsOfEveryLevelAreIdentical) {
  std::mt19937 rng(17);
  for (int t = 0; t < 3000; ++t) {
    alignas(16) std::int16_t src[64], a[64], b[64];
    const int kind = t % 5;
    for (auto& v : src) {
      switch (kind) {
        case 0: v = static_cast<std::int16_t>(static_cast<int>(rng() % 512) - 256); break;
        case 1: v = static_cast<std::int16_t>(rng() % 2 ? 255 : -256); break;
        case 2: v = static_cast<std::int16_t>(static_cast<int>(rng() % 4096) - 2048); break;
        case 3: v = static_cast<std::int16_t>(rng() % 8 ? 0 : static_cast<int>(rng() % 60000) - 30000); break;
        default: v = static_cast<std::int16_t>(static_cast<int>(rng() % 64) - 32); break;
      }
    }
    for (int level = 1; level < kCpuLevelCount; ++level) {
      const SEncoderKernels& k = kEncoderKernelTable[static_cast<std::size_t>(level)];
      std::memcpy(a, src, sizeof a);
      std::memcpy(b, src, sizeof b);
      k.forwardDct(a);
      ForwardDctPortable(b);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "forward, level " << level << ", case " << t;
      std::memcpy(a, src, sizeof a);
      std::memcpy(b, src, sizeof b);
      k.inverseDct(a);
      InverseDctPortable(b);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "inverse, level " << level << ", case " << t;
    }
  }
}

// Intra (MPEG-2, each DC precision) and non-intra reconstruction of every
// level (the wide non-intra one too, where the processor has AVX2) against
// the portable one over the quantiser's range of levels
// (sparse, dense, the extremes +-2047 and -2048, whose products saturate),
// every matrix weight and quantiser from 1 to 112, both parities of the sum
// (mismatch control).
TEST(EncoderKernels, DequantisersOfEveryLevelAreIdentical) {
  std::mt19937 rng(23);
  for (int t = 0; t < 4000; ++t) {
    alignas(16) std::int16_t src[64], a[64], b[64];
    std::uint8_t matrix[64];
    for (auto& m : matrix) m = static_cast<std::uint8_t>(t % 7 == 0 ? 255 : 1 + rng() % 255);
    const int quantiser = t % 11 == 0 ? 112 : 1 + static_cast<int>(rng() % 112);
    for (auto& v : src) {
      switch (t % 4) {
        case 0: v = static_cast<std::int16_t>(rng() % 6 ? 0 : static_cast<int>(rng() % 21) - 10); break;
        case 1: v = static_cast<std::int16_t>(static_cast<int>(rng() % 4096) - 2048); break;
        case 2: v = static_cast<std::int16_t>(rng() % 3 == 0 ? 2047 : (rng() % 2 ? -2048 : -2047)); break;
        default: v = static_cast<std::int16_t>(static_cast<int>(rng() % 3) - 1); break;
      }
    }
    if (HaveWideBlockSearch()) {
      DequantiseInterWide(src, a, matrix, quantiser);
      DequantiseInterPortable(src, b, matrix, quantiser);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "wide, case " << t << ", quantiser " << quantiser;
    }
    for (int level = 1; level < kCpuLevelCount; ++level) {
      const SEncoderKernels& k = kEncoderKernelTable[static_cast<std::size_t>(level)];
      k.dequantiseInter(src, a, matrix, quantiser);
      DequantiseInterPortable(src, b, matrix, quantiser);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "level " << level << ", case " << t << ", quantiser " << quantiser;
      // The intra DC level within what the intra quantiser leaves (2047
      // over the DC step at most).
      const int dcPrecision = t % 4;
      alignas(16) std::int16_t intra[64];
      std::memcpy(intra, src, sizeof intra);
      intra[0] = static_cast<std::int16_t>(src[0] / (1 << (3 - dcPrecision)));
      k.dequantiseIntra(intra, a, dcPrecision, matrix, quantiser);
      DequantiseIntraPortable(intra, b, dcPrecision, matrix, quantiser);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a))
          << "intra, level " << level << ", case " << t << ", quantiser " << quantiser;
    }
  }
}

// A block predicted exactly (a still area) skips the forward transform and
// the quantiser: the transform of zero error must be zero at every level,
// and its levels zero.
TEST(EncoderKernels, ExactPredictionHasNoCoefficients) {
  for (int level = 0; level < kCpuLevelCount; ++level) {
    alignas(16) std::int16_t block[64] = {};
    const SEncoderKernels& k = kEncoderKernelTable[static_cast<std::size_t>(level)];
    k.forwardDct(block);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << "level " << level << ", coefficient " << i;
    // Nor levels, at any quantiser.
    std::uint8_t matrix[64];
    for (int i = 0; i < 64; ++i) matrix[i] = static_cast<std::uint8_t>(8 + i);
    for (const int quantiser : {1, 2, 62, 112}) {
      alignas(16) std::int16_t levels[64];
      std::fill(std::begin(levels), std::end(levels), std::int16_t{7});
      int nonZero = -1;
      k.quantiseInter(block, levels, matrix, quantiser, &nonZero, 2047);
      EXPECT_EQ(nonZero, 0) << "level " << level << ", quantiser " << quantiser;
      for (int i = 0; i < 64; ++i) ASSERT_EQ(levels[i], 0) << "level " << level << ", quantiser " << quantiser;
    }
  }
}

// A predicted block whose levels are all zero is not coded, and the
// reconstruction takes its prediction without a transform, as a decoder
// does. Through the transforms its dequantised form (mismatch control alone
// sets the last coefficient) must give zero at every sample too, at every
// level and quantiser, so that leaving the transform out changes nothing.
TEST(EncoderKernels, UncodedPredictedBlockAddsNothingToItsPrediction) {
  std::uint8_t matrix[64];
  for (int i = 0; i < 64; ++i) matrix[i] = static_cast<std::uint8_t>(16 + i);
  for (int level = 0; level < kCpuLevelCount; ++level) {
    const SEncoderKernels& k = kEncoderKernelTable[static_cast<std::size_t>(level)];
    for (const int quantiser : {1, 2, 31, 62, 112}) {
      alignas(16) std::int16_t levels[64] = {};
      alignas(16) std::int16_t work[64];
      k.dequantiseInter(levels, work, matrix, quantiser);
      k.inverseDct(work);
      alignas(16) std::uint8_t prediction[8 * 16];
      alignas(16) std::uint8_t reconstruction[8 * 16];
      for (int i = 0; i < 8 * 16; ++i) prediction[i] = static_cast<std::uint8_t>(i * 37 % 256);
      std::memset(reconstruction, 0, sizeof reconstruction);
      k.addPrediction(prediction, reconstruction, 16, work);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(reconstruction[y * 16 + x], prediction[y * 16 + x])
              << "level " << level << ", quantiser " << quantiser << ", sample " << x << "," << y;
        }
      }
    }
  }
}

// The predictive search with 128-bit and 256-bit line sums (which stop at
// different lines once a sum reaches its limit) must give the portable
// build's distance and position for every block and candidate list: on
// texture, a flat band (equal distances everywhere: the first strictly
// smallest wins), a repeating pattern (ties at several positions), an exact
// moved copy (a zero ends the walk) and a copy moved past the candidates
// (the diamond walks to it), with frame and field line steps, windows cut
// by the plane's edges and candidates outside the window.
TEST(EncoderKernels, PredictiveSearchBuildsGiveThePortableResults) {
  const int W = 112, H = 96;
  auto ref = Texture(W, H, 41);
  auto cur = Texture(W, H, 42);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::size_t k = static_cast<std::size_t>(y * W + x);
      if (y >= 40 && y < 64) {
        ref[k] = 90;
        cur[k] = x < 56 ? 90 : 93;
      } else if (x >= 80) {
        ref[k] = static_cast<std::uint8_t>(((x % 4) + (y % 2)) * 30);
        cur[k] = static_cast<std::uint8_t>((((x + 2) % 4) + (y % 2)) * 30);
      } else if (y < 40 && y + 3 < H && x + 6 < W) {
        cur[k] = ref[static_cast<std::size_t>((y + 3) * W + x + 6)];
      } else if (y + 5 < H && x + 4 < W) {
        cur[k] = static_cast<std::uint8_t>(ref[static_cast<std::size_t>((y + 5) * W + x + 4)] ^ ((x + y) % 3));
      }
    }
  }
  using Search = int (*)(const std::uint8_t*, const std::uint8_t*, int, int, int, int, int, int, int, int, const int*,
                         int, int*, int*);
  std::vector<std::pair<const char*, Search>> builds = {{"narrow", PredictiveSearchNarrow},
                                                        {"table", kEncoderKernelTable[1].predictiveSearch}};
  if (HaveWideBlockSearch()) builds.emplace_back("wide", PredictiveSearchWide);
  struct SCase {
    bool field;
    int rangeX, rangeY;
  };
  const SCase cases[] = {{false, 7, 7}, {false, 15, 15}, {true, 15, 7}, {true, 7, 3}};
  struct SCandidates {
    int count;
    int vectors[8];
  };
  const SCandidates lists[] = {{0, {}},
                               {1, {4, 5}},
                               {2, {2, 1, 6, 3}},
                               {3, {-2, 0, 2, 0, 0, 1}},
                               {4, {40, 3, -15, 15, 15, -7, 3, -2}},
                               {4, {1, 0, -1, -1, 7, 7, 2, 2}}};
  for (const SCase& c : cases) {
    const int step = c.field ? 2 * W : W;
    const int lines = c.field ? 8 : 16;
    const int planeHeight = c.field ? H / 2 : H;
    for (int parity = 0; parity < (c.field ? 2 : 1); ++parity) {
      for (int y = 0; y + lines <= planeHeight; y += c.field ? 7 : 13) {
        for (int x = 0; x + 16 <= W; x += 11) {
          const std::uint8_t* plane = ref.data() + parity * W;
          const std::uint8_t* block = cur.data() + parity * W + static_cast<std::ptrdiff_t>(y) * step + x;
          for (const SCandidates& list : lists) {
            int px = -1, py = -1;
            const int portable = PredictiveSearchPortable(plane, block, step, x, y, c.rangeX, c.rangeY, lines, W,
                                                          planeHeight, list.vectors, list.count, &px, &py);
            ASSERT_EQ(portable, BlockSadPortable(plane + static_cast<std::ptrdiff_t>(py) * step + px, block, step, 0,
                                                 0, lines, 1 << 30));
            ASSERT_LE(std::abs(px - x), c.rangeX);
            ASSERT_LE(std::abs(py - y), c.rangeY);
            for (const auto& [name, search] : builds) {
              int sx = -1, sy = -1;
              const int d = search(plane, block, step, x, y, c.rangeX, c.rangeY, lines, W, planeHeight, list.vectors,
                                   list.count, &sx, &sy);
              ASSERT_EQ(d, portable) << name << " field " << c.field << " at (" << x << "," << y << ") list "
                                     << list.count;
              ASSERT_EQ(sx, px) << name << " at (" << x << "," << y << ")";
              ASSERT_EQ(sy, py) << name << " at (" << x << "," << y << ")";
            }
          }
        }
      }
    }
  }
}

// From a candidate two samples off, the diamond walk reaches an exact copy
// of the block moved by (6, 3) and stops there; with no candidate at all it
// walks from the centre and still finds it on smooth content.
TEST(EncoderKernels, PredictiveSearchWalksToTheMatchNearItsCandidates) {
  const int W = 96, H = 80;
  std::vector<std::uint8_t> ref(static_cast<std::size_t>(W * H)), cur(ref.size());
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double v = 128 + 60 * std::sin(x * 0.11) + 50 * std::cos(y * 0.13);
      ref[static_cast<std::size_t>(y * W + x)] = static_cast<std::uint8_t>(v);
    }
  }
  for (int y = 0; y + 3 < H; ++y) {
    for (int x = 0; x + 6 < W; ++x) {
      cur[static_cast<std::size_t>(y * W + x)] = ref[static_cast<std::size_t>((y + 3) * W + x + 6)];
    }
  }
  const int x = 32, y = 32;
  const std::uint8_t* block = cur.data() + y * W + x;
  const int near[2] = {4, 2};
  for (int level = 0; level < kCpuLevelCount; ++level) {
    const PredictiveSearchRoutine search = kEncoderKernelTable[static_cast<std::size_t>(level)].predictiveSearch;
    int px = -1, py = -1;
    EXPECT_EQ(search(ref.data(), block, W, x, y, 15, 15, 16, W, H, near, 1, &px, &py), 0) << "level " << level;
    EXPECT_EQ(px, x + 6);
    EXPECT_EQ(py, y + 3);
    EXPECT_EQ(search(ref.data(), block, W, x, y, 15, 15, 16, W, H, nullptr, 0, &px, &py), 0) << "level " << level;
    EXPECT_EQ(px, x + 6);
    EXPECT_EQ(py, y + 3);
  }
}

// The sample of a half-sample prediction, computed the plain way.
int ScalarHalfSample(const std::uint8_t* reference, int lineStep, int halfX, int halfY, int line, int column) {
  const std::uint8_t* a = reference + static_cast<std::ptrdiff_t>(line) * lineStep + column;
  const std::uint8_t* c = a + lineStep;
  if (halfX && halfY) return (a[0] + a[1] + c[0] + c[1] + 2) >> 2;
  if (halfX) return (a[0] + a[1] + 1) >> 1;
  if (halfY) return (a[0] + c[0] + 1) >> 1;
  return a[0];
}

// The distance kernels' vector paths (squared error, averaged two-reference
// SAD and squared error, macroblock variance) against sums written sample by
// sample: every half-sample position of each reference, frame and field
// line steps, 8 and 16 lines, on noise over the whole range and on planes of
// 0 against 255 (the largest sums).
TEST(EncoderKernels, DistanceKernelsGiveTheSampleBySampleSums) {
  const int W = 64, H = 64;
  std::mt19937 rng(51);
  struct SPlanes {
    std::vector<std::uint8_t> ref1, ref2, block;
  };
  std::vector<SPlanes> contents(3);
  for (std::size_t k = 0; k < contents.size(); ++k) {
    SPlanes& p = contents[k];
    p.ref1.resize(static_cast<std::size_t>(W * H));
    p.ref2.resize(p.ref1.size());
    p.block.resize(p.ref1.size());
    for (std::size_t i = 0; i < p.ref1.size(); ++i) {
      if (k == 0) {
        p.ref1[i] = static_cast<std::uint8_t>(rng());
        p.ref2[i] = static_cast<std::uint8_t>(rng());
        p.block[i] = static_cast<std::uint8_t>(rng());
      } else {
        p.ref1[i] = k == 1 ? 255 : 0;
        p.ref2[i] = k == 1 ? 255 : 0;
        p.block[i] = k == 1 ? 0 : 255;
      }
    }
  }
  for (const SPlanes& p : contents) {
    for (const int step : {W, 2 * W}) {
      for (const int lines : {8, 16}) {
        for (int h1 = 0; h1 < 4; ++h1) {
          const int x1 = h1 & 1, y1 = h1 >> 1;
          const std::uint8_t* r1 = p.ref1.data() + 3;
          const std::uint8_t* r2 = p.ref2.data() + 5;
          const std::uint8_t* b = p.block.data() + 7;
          int squares = 0;
          for (int i = 0; i < lines; ++i) {
            for (int j = 0; j < 16; ++j) {
              const int d = ScalarHalfSample(r1, step, x1, y1, i, j) - b[i * step + j];
              squares += d * d;
            }
          }
          ASSERT_EQ(BlockSquaredErrorPortable(r1, b, step, x1, y1, lines), squares)
              << "half " << h1 << " step " << step << " lines " << lines;
          for (int h2 = 0; h2 < 4; ++h2) {
            const int x2 = h2 & 1, y2 = h2 >> 1;
            int sad = 0, biSquares = 0;
            for (int i = 0; i < lines; ++i) {
              for (int j = 0; j < 16; ++j) {
                const int prediction =
                    (ScalarHalfSample(r1, step, x1, y1, i, j) + ScalarHalfSample(r2, step, x2, y2, i, j) + 1) >> 1;
                const int d = prediction - b[i * step + j];
                sad += std::abs(d);
                biSquares += d * d;
              }
            }
            ASSERT_EQ(BiBlockSadPortable(r1, r2, b, step, x1, y1, x2, y2, lines), sad)
                << "halves " << h1 << "," << h2 << " step " << step << " lines " << lines;
            ASSERT_EQ(BiBlockSquaredErrorPortable(r1, r2, b, step, x1, y1, x2, y2, lines), biSquares)
                << "halves " << h1 << "," << h2 << " step " << step << " lines " << lines;
          }
        }
        int sum = 0, squares = 0;
        for (int i = 0; i < 16; ++i) {
          for (int j = 0; j < 16; ++j) {
            const int v = p.block[static_cast<std::size_t>(i * step + j + 1)];
            sum += v;
            squares += v * v;
          }
        }
        ASSERT_EQ(MacroblockVariancePortable(p.block.data() + 1, step),
                  squares - static_cast<int>(static_cast<std::int64_t>(sum) * sum / 256));
      }
    }
  }
}

// The wide forward transform against the portable one, block by block:
// prediction errors (small, full range, the extremes) and samples past the
// 9-bit range that send it to the portable transform.
TEST(EncoderKernels, WideForwardTransformGivesThePortableResults) {
  if (!HaveWideBlockSearch()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(31);
  alignas(16) std::int16_t src[64], a[64], b[64];
  for (int t = 0; t < 20000; ++t) {
    const int kind = t % 5;
    for (auto& v : src) {
      switch (kind) {
        case 0: v = static_cast<std::int16_t>(static_cast<int>(rng() % 16) - 8); break;
        case 1: v = static_cast<std::int16_t>(static_cast<int>(rng() % 512) - 256); break;
        case 2: v = static_cast<std::int16_t>(rng() % 2 ? 255 : -256); break;
        case 3: v = static_cast<std::int16_t>(rng() % 256); break;
        default: v = static_cast<std::int16_t>(static_cast<int>(rng() % 2048) - 1024); break;
      }
    }
    std::memcpy(a, src, sizeof a);
    std::memcpy(b, src, sizeof b);
    ForwardDctWide(a);
    ForwardDctPortable(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "case " << t;
  }
}

// The wide inverse transform against the portable one, block by block:
// levels as the dequantisers give them (sparse, dense, every magnitude up
// to the 12-bit range), the extremes that saturate, and values past the
// 32-bit sums that send both transforms to their 64-bit path.
TEST(EncoderKernels, WideInverseTransformGivesThePortableResults) {
  if (!HaveWideBlockSearch()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(29);
  alignas(16) std::int16_t src[64], a[64], b[64];
  for (int t = 0; t < 20000; ++t) {
    const int kind = t % 6;
    for (auto& v : src) {
      switch (kind) {
        case 0: v = static_cast<std::int16_t>(rng() % 6 ? 0 : static_cast<int>(rng() % 64) - 32); break;
        case 1: v = static_cast<std::int16_t>(static_cast<int>(rng() % 512) - 256); break;
        case 2: v = static_cast<std::int16_t>(static_cast<int>(rng() % 4096) - 2048); break;
        case 3: v = static_cast<std::int16_t>(rng() % 2 ? 2047 : -2048); break;
        case 4: v = static_cast<std::int16_t>(rng() % 8 ? 0 : static_cast<int>(rng() % 60000) - 30000); break;
        default: v = static_cast<std::int16_t>(static_cast<int>(rng() % 32768) - 16384); break;
      }
    }
    std::memcpy(a, src, sizeof a);
    std::memcpy(b, src, sizeof b);
    InverseDctWide(a);
    InverseDctPortable(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "case " << t;
  }
}

TEST(EncoderKernels, EveryLevelGivesThePortableResults) {
  std::mt19937 rng(13);
  alignas(16) std::int16_t src[64], a[64], b[64];
  std::uint8_t matrix[64];
  for (auto& m : matrix) m = static_cast<std::uint8_t>(8 + rng() % 60);
  for (auto& v : src) v = static_cast<std::int16_t>(static_cast<int>(rng() % 400) - 200);
  const SEncoderKernels& portable = kEncoderKernelTable[0];
  EXPECT_EQ(kEncoderKernelTable[1].fullSearch, &FullSearchCentreFirst);
  for (int level = 0; level < kCpuLevelCount; ++level) {
    const SEncoderKernels& k = kEncoderKernelTable[static_cast<std::size_t>(level)];
    std::memcpy(a, src, sizeof a);
    std::memcpy(b, src, sizeof b);
    k.forwardDct(a);
    portable.forwardDct(b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    k.inverseDct(a);
    portable.inverseDct(b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    int n1 = 0, n2 = 0;
    k.quantiseInter(src, a, matrix, 6, &n1, 2047);
    portable.quantiseInter(src, b, matrix, 6, &n2, 2047);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    k.dequantiseInter(src, a, matrix, 6);
    portable.dequantiseInter(src, b, matrix, 6);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    k.quantiseIntra(src, a, 1, matrix, 6, 2047);
    portable.quantiseIntra(src, b, 1, matrix, 6, 2047);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    k.dequantiseIntra(src, a, 1, matrix, 6);
    portable.dequantiseIntra(src, b, 1, matrix, 6);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  }
}

}  // namespace
