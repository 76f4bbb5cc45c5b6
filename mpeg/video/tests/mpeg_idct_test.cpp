// Inverse DCT: the IEEE 1180-1990 accuracy test for every CPU level, the
// reduced transforms and the equality of the SIMD form with the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mpeg/video/idct.h"
#include "mpeg/video/motion_compensation.h"

namespace {

// The random number generator of IEEE 1180: integers in [-L, H].
class CIeeeRandom {
 public:
  // Gives integers from -low to high, so `low` is passed as a positive magnitude. The quotient
  // stays below 1, hence the product below low + high + 1, and cutting off the fraction cannot
  // exceed the upper end. The first call of Next(256, 255) has state 1103527590, a quotient of
  // about 0.5139 and a product of about 263.1, which gives 263 - 256 = 7.
  long Next(long low, long high) {
    m_state = (m_state * 1103515245 + 12345) & 0xFFFFFFFF;
    const long i = static_cast<long>(m_state & 0x7FFFFFFE);
    double x = static_cast<double>(i) / static_cast<double>(0x7FFFFFFF);
    x *= static_cast<double>(low + high + 1);
    return static_cast<long>(x) - low;
  }

 private:
  // The fixed start value makes each new generator repeat the same sequence, so a block number in
  // a failure message leads back to the same data. The 64-bit type holds the product before it is
  // cut to 32 bits.
  unsigned long long m_state = 1;
};

// Random samples, one in ten 0 and one in ten 255 (the extremes a kernel
// must not overflow at), the rest anywhere.
template <std::size_t N>
void FillWithExtremes(CIeeeRandom& random, std::uint8_t (&samples)[N]) {
  for (auto& sample : samples) {
    const long r = random.Next(0, 9);
    sample = static_cast<std::uint8_t>(r == 0 ? 0 : (r == 1 ? 255 : random.Next(0, 255)));
  }
}

// Gives the extremes no extra weight; used for destinations, whose old samples matter when a
// prediction is averaged into them.
template <std::size_t N>
void FillRandom(CIeeeRandom& random, std::uint8_t (&samples)[N]) {
  for (auto& sample : samples) sample = static_cast<std::uint8_t>(random.Next(0, 255));
}

// These factors make the eight basis functions orthonormal, so the inverse transform can use the
// same table with its indices exchanged. A flat block of value v gets a DC term of 8 * v.
double Coefficient(int k) { return k == 0 ? std::sqrt(0.125) : 0.5; }

double Basis(int k, int x) { return Coefficient(k) * std::cos((2 * x + 1) * k * M_PI / 16); }

// Separable double-precision transforms: out = B in B^T and its inverse.
void ForwardDct(const double in[64], double out[64]) {
  // The rows are transformed first, into entries of line y and horizontal frequency u; the second
  // pass then runs down each column. This takes 8 products for each entry and pass instead of 64
  // for each coefficient.
  double rows[64];
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int x = 0; x < 8; ++x) {
        sum += in[8 * y + x] * Basis(u, x);
      }
      rows[8 * y + u] = sum;
    }
  }
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y) {
        sum += rows[8 * y + u] * Basis(v, y);
      }
      out[8 * v + u] = sum;
    }
  }
}

// Undoes ForwardDct with the sums running over the frequencies instead of the samples. It does not
// round or limit, which leaves both to the caller that uses it as a reference.
void InverseDct(const double in[64], double out[64]) {
  double rows[64];
  for (int v = 0; v < 8; ++v) {
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int u = 0; u < 8; ++u) {
        sum += in[8 * v + u] * Basis(u, x);
      }
      rows[8 * v + x] = sum;
    }
  }
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      double sum = 0;
      for (int v = 0; v < 8; ++v) {
        sum += rows[8 * v + x] * Basis(v, y);
      }
      out[8 * y + x] = sum;
    }
  }
}

// Magnitudes as CIeeeRandom::Next takes them: {256, 255} stands for -256 to 255.
struct SRange {
  long low;
  long high;
};

// The parameter is the index into kIdct8x8Routines.
class IdctIeee1180Test : public ::testing::TestWithParam<int> {};

TEST_P(IdctIeee1180Test, MeetsTheAccuracyLimits) {
  const IdctRoutine idct = kIdct8x8Routines[GetParam()];
  for (const SRange range : {SRange{256, 255}, SRange{5, 5}, SRange{300, 300}}) {
    for (const int sign : {1, -1}) {
      // Created anew for each range and sign, so the run with sign -1 gets exactly the negated
      // blocks of the run with sign 1.
      CIeeeRandom random;
      long long errorSum[64] = {};
      long long squareSum[64] = {};
      int peak = 0;
      constexpr int kBlocks = 10000;
      for (int n = 0; n < kBlocks; ++n) {
        double spatial[64];
        for (double& s : spatial) {
          s = sign * random.Next(range.low, range.high);
        }
        double coefficients[64];
        ForwardDct(spatial, coefficients);
        alignas(16) std::int16_t block[64];
        double rounded[64];
        for (int i = 0; i < 64; ++i) {
          // Rounds halves upward and limits to the 12-bit range of coefficients, -2048 to 2047.
          double c = std::floor(coefficients[i] + 0.5);
          c = std::fmax(-2048.0, std::fmin(2047.0, c));
          // The reference transform starts from the same rounded integers as the routine under
          // test. The errors measured are then those of the inverse transform alone, without the
          // loss from rounding the coefficients.
          rounded[i] = c;
          block[i] = static_cast<std::int16_t>(c);
        }
        double reference[64];
        InverseDct(rounded, reference);
        idct(block);
        for (int i = 0; i < 64; ++i) {
          // The reference is rounded and limited to -256 to 255 before it is compared, since the
          // routine delivers integers limited to this range.
          const double r = std::fmax(-256.0, std::fmin(255.0, std::floor(reference[i] + 0.5)));
          const int error = block[i] - static_cast<int>(r);
          peak = std::max(peak, std::abs(error));
          errorSum[i] += error;
          squareSum[i] += static_cast<long long>(error) * error;
        }
      }
      double totalError = 0;
      double totalSquare = 0;
      for (int i = 0; i < 64; ++i) {
        const double meanError = static_cast<double>(errorSum[i]) / kBlocks;
        const double mse = static_cast<double>(squareSum[i]) / kBlocks;
        // In sums over the 10000 blocks, a pixel's errors may add up to at most 150 either way and
        // their squares to 600. With errors no larger than 1, that is at most 600 blocks in which
        // the pixel is off.
        EXPECT_LE(std::fabs(meanError), 0.015) << "pixel " << i << " range " << range.low << " sign " << sign;
        EXPECT_LE(mse, 0.06) << "pixel " << i << " range " << range.low << " sign " << sign;
        totalError += static_cast<double>(errorSum[i]);
        totalSquare += static_cast<double>(squareSum[i]);
      }
      EXPECT_LE(peak, 1) << "range " << range.low << " sign " << sign;
      // Over all 640000 samples of a run the limits are tighter than for one pixel: a total error
      // of 960 and a total square of 12800. This catches a small bias spread over the whole block
      // that each pixel's own limit would let through.
      EXPECT_LE(std::fabs(totalError) / (64.0 * kBlocks), 0.0015) << "range " << range.low << " sign " << sign;
      EXPECT_LE(totalSquare / (64.0 * kBlocks), 0.02) << "range " << range.low << " sign " << sign;
    }
  }
  // An all-zero block gives zero output.
  alignas(16) std::int16_t zero[64] = {};
  idct(zero);
  for (const std::int16_t v : zero) {
    EXPECT_EQ(v, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, IdctIeee1180Test, ::testing::Values(0, 1, 2));

TEST(Idct, SimdFormEqualsThePlainFormOnConformingBlocks) {
  CIeeeRandom random;
  for (int n = 0; n < 20000; ++n) {
    alignas(16) std::int16_t plain[64];
    alignas(16) std::int16_t simd[64];
    // Coefficients of a picture block, some of them dropped (sparse blocks
    // as quantisation leaves them).
    double spatial[64];
    for (double& s : spatial) {
      s = static_cast<double>(random.Next(300, 300));
    }
    double coefficients[64];
    ForwardDct(spatial, coefficients);
    // Sets how full the block is: a coefficient stays with a chance of keep in 64. The first block
    // keeps about one coefficient, block 63 keeps them all, and then the cycle starts again.
    const int keep = 1 + n % 64;
    for (int i = 0; i < 64; ++i) {
      const bool kept = random.Next(0, 63) < keep;
      plain[i] = kept ? static_cast<std::int16_t>(std::fmax(-2048.0, std::fmin(2047.0, std::floor(coefficients[i] + 0.5))))
                      : 0;
    }
    std::memcpy(simd, plain, sizeof(plain));
    kIdct8x8Routines[0](plain);
    kIdct8x8Routines[1](simd);
    // Equality to the bit is asked for here, not just the accuracy limits, so that the pictures do
    // not depend on the CPU level.
    ASSERT_EQ(0, std::memcmp(plain, simd, sizeof(plain))) << "block " << n;
  }
}

#if defined(__SSE2__)
TEST(Idct, SimdShortcutsForOneRowOrOneColumnEqualTheWholeTransform) {
  // The SIMD form takes shortcuts for coefficients in the first row only or
  // the first column only; they must give the whole transform's samples,
  // for every 16-bit coefficient (damaged streams carry any).
  CIeeeRandom random;
  for (int n = 0; n < 30000; ++n) {
    alignas(16) std::int16_t shortcut[64] = {};
    alignas(16) std::int16_t dense[64];
    const bool firstRow = n % 2 == 0;
    // The shape changes with n % 2 and the range with n % 3, so six blocks in a row cover each
    // pairing of the two.
    const long range = n % 3 == 0 ? 32767 : (n % 3 == 1 ? 2047 : 300);
    for (int i = 0; i < 8; ++i) {
      if (random.Next(0, 3) != 0) {
        shortcut[firstRow ? i : 8 * i] = static_cast<std::int16_t>(random.Next(range, range));
      }
    }
    if (n % 5 == 0) {
      // Next(32767, 32767) reaches down to -32767 only, so -32768 has to be placed by hand. Entry
      // 0 lies in the first row and in the first column and fits both shapes.
      shortcut[0] = static_cast<std::int16_t>(n % 10 == 0 ? -32768 : 32767);
    }
    std::memcpy(dense, shortcut, sizeof(dense));
    // Both calls get the same coefficients; the second one goes through the whole transform and
    // serves as the reference for the shortcuts.
    Idct8x8Sse2(shortcut);
    Idct8x8Sse2Dense(dense);
    ASSERT_EQ(0, std::memcmp(shortcut, dense, sizeof(dense))) << "block " << n << (firstRow ? " row" : " column");
  }
}

TEST(Idct, SimdTransformAndAddEqualTheTwoStepsApart) {
  CIeeeRandom random;
  for (int n = 0; n < 6000; ++n) {
    alignas(16) std::int16_t apart[64] = {};
    alignas(16) std::int16_t together[64];
    // Dense, first-row and first-column blocks.
    for (int i = 0; i < 64; ++i) {
      // Every third block is dense with about a quarter of its entries used; the others fill the
      // first row (i below 8) or the first column (i a multiple of 8).
      const bool used = n % 3 == 0 ? random.Next(0, 3) == 0 : (n % 3 == 1 ? i < 8 : i % 8 == 0);
      if (used) {
        apart[i] = static_cast<std::int16_t>(random.Next(n % 5 == 0 ? 2047 : 300, n % 5 == 0 ? 2047 : 300));
      }
    }
    std::memcpy(together, apart, sizeof(apart));
    // Eight lines of 24 bytes, with the block starting at byte 3 of each line. That leaves 3 bytes
    // before and 13 after it, and since the whole buffer is compared, a write beside the block
    // fails the test. The offset also makes the destination unaligned.
    std::uint8_t samples[8 * 24];
    for (auto& sample : samples) {
      sample = static_cast<std::uint8_t>(random.Next(0, 255));
    }
    std::uint8_t expected[sizeof(samples)];
    std::memcpy(expected, samples, sizeof(samples));
    // Changes with every block while the shape changes with n % 3, so both values of the flag meet
    // each shape.
    const bool intra = n % 2 == 0;
    Idct8x8Sse2(apart);
    AddBlockSse2(expected + 3, 24, apart, 8, intra);
    Idct8x8AddSse2(together, samples + 3, 24, intra);
    ASSERT_EQ(0, std::memcmp(samples, expected, sizeof(samples))) << "block " << n;
  }
}

#if defined(CORVALA_MPEG_AVX2)
TEST(Idct, Avx2FormOnPairedBlocksGivesTheSamplesOfTheSse2Form) {
  if (!HaveAvx2()) {
    GTEST_SKIP() << "the processor has no AVX2";
  }
  // Any 16-bit coefficients (damaged streams carry any): dense blocks,
  // blocks with the first row or the first column only (the AVX2 form's
  // shortcuts), and DC terms with zero AC terms.
  CIeeeRandom random;
  for (int n = 0; n < 40000; ++n) {
    alignas(16) std::int16_t raster[64] = {};
    const long range = n % 4 == 0 ? 32767 : (n % 4 == 1 ? 2047 : 300);
    // The range goes by n % 4 and the shape by n % 5, so 20 blocks in a row pair every range with
    // every shape.
    const int shape = n % 5;  // 0, 1 dense; 2 first row; 3 first column; 4 DC only
    const int keep = 1 + n % 64;
    for (int i = 0; i < 64; ++i) {
      const bool allowed = shape <= 1 || (shape == 2 && i < 8) || (shape == 3 && i % 8 == 0) || i == 0;
      // Entry 0 is allowed in every shape but may still be dropped here, so blocks without a DC
      // term occur as well.
      if (allowed && random.Next(0, 63) < keep) {
        raster[i] = static_cast<std::int16_t>(random.Next(range, range));
      }
    }
    if (n % 7 == 0) {
      raster[0] = static_cast<std::int16_t>(n % 14 == 0 ? -32768 : 32767);
    }
    alignas(16) std::int16_t paired[64];
    for (int i = 0; i < 64; ++i) {
      // The AVX2 form keeps its coefficients in another order, and Avx2BlockPosition maps a raster
      // index to the stored one. `paired` is not cleared first, so the mapping has to reach each
      // of the 64 places once.
      paired[Avx2BlockPosition(i)] = raster[i];
    }
    std::uint8_t samples[8 * 24];
    for (auto& sample : samples) {
      sample = static_cast<std::uint8_t>(random.Next(0, 255));
    }
    std::uint8_t expected[sizeof(samples)];
    std::memcpy(expected, samples, sizeof(samples));
    const bool intra = n % 2 == 0;
    Idct8x8AddSse2(raster, expected + 3, 24, intra);
    Idct8x8AddPairedAvx2(paired, samples + 3, 24, intra);
    ASSERT_EQ(0, std::memcmp(samples, expected, sizeof(samples))) << "block " << n << " shape " << shape;
  }
}
#endif

#if defined(CORVALA_MPEG_AVX2)
TEST(Idct, Avx2SingleCoefficientFormGivesTheSamplesOfTheWholeTransform) {
  if (!HaveAvx2()) {
    GTEST_SKIP() << "the processor has no AVX2";
  }
  // Every position other than the DC term, with every value of a
  // conforming stream and values of damaged ones up to the 16-bit limits.
  CIeeeRandom random;
  std::vector<int> values;
  for (int v = -2048; v <= 2047; ++v) {
    values.push_back(v);
  }
  for (int n = 0; n < 512; ++n) {
    values.push_back(static_cast<int>(random.Next(32767, 32767)));
  }
  // The lowest 16-bit value is out of reach of the random draws above. With both limits the list
  // has 4096 + 512 + 2 = 4610 values, each tried at 63 positions.
  values.push_back(-32768);
  values.push_back(32767);
  for (int raster = 1; raster < 64; ++raster) {
    // The single form is given the stored position, not the raster one, just as a caller with
    // paired blocks would have it.
    const int stored = Avx2BlockPosition(raster);
    std::uint8_t before[8 * 24];
    // Filled once for each position and copied for each value, which keeps the many cases quick.
    // The extremes make the sums reach the limits at 0 and 255.
    FillWithExtremes(random, before);
    for (const int value : values) {
      alignas(32) std::int16_t paired[64] = {};
      paired[stored] = static_cast<std::int16_t>(value);
      std::uint8_t samples[sizeof(before)];
      std::memcpy(samples, before, sizeof(samples));
      std::uint8_t expected[sizeof(samples)];
      std::memcpy(expected, samples, sizeof(samples));
      // The whole transform runs with the intra flag off, to match the single form, which has no
      // such parameter and adds to the samples.
      Idct8x8AddPairedAvx2(paired, expected + 3, 24, false);
      Idct8x8AddSingleAvx2(stored, value, samples + 3, 24);
      ASSERT_EQ(0, std::memcmp(samples, expected, sizeof(samples))) << "position " << raster << " value " << value;
    }
  }
}
#endif

TEST(MotionCompensation, SimdPredictionEqualsThePlainFormInEveryMode) {
  // Every mode (half samples across, down, both; with and without
  // averaging) at every block width the decoder uses, on random samples
  // including the extremes.
  CIeeeRandom random;
  constexpr int kStride = 48;
  for (int n = 0; n < 4000; ++n) {
    std::uint8_t source[kStride * 20];
    std::uint8_t plain[kStride * 18];
    for (auto& sample : source) {
      const long r = random.Next(0, 9);
      sample = static_cast<std::uint8_t>(r == 0 ? 0 : (r == 1 ? 255 : random.Next(0, 255)));
    }
    for (auto& sample : plain) {
      sample = static_cast<std::uint8_t>(random.Next(0, 255));
    }
    // Starts as a copy of the plain destination. The averaging modes then see the same old
    // samples, and the comparison of whole buffers also covers the bytes around the block.
    std::uint8_t simd[sizeof(plain)];
    std::memcpy(simd, plain, sizeof(plain));
    static constexpr int kWidths[] = {16, 8, 4, 2};
    // Width, height and mode are read off n like digits, so 4 * 16 * 8 = 512 blocks go through
    // every combination once. Block 100 has width 16, height 10 and mode 1.
    const int w = kWidths[n % 4];
    const int h = 1 + (n / 4) % 16;
    const int mode = (n / 64) % 8;
    // Source and destination start at different odd offsets, so a form that expected aligned
    // addresses would not pass.
    PredictComponent(plain + 3, source + 1, kStride, kStride, w, h, mode);
    PredictComponentSse2(simd + 3, source + 1, kStride, kStride, w, h, mode);
    ASSERT_EQ(0, std::memcmp(plain, simd, sizeof(plain))) << "width " << w << " height " << h << " mode " << mode;
  }
}

TEST(MotionCompensation, SimdMacroblockPredictionEqualsThreePlainPredictions) {
  // Every pair of luma and chroma modes, with and without averaging, on
  // random samples including the extremes, lines as far apart as in a
  // picture of 40 macroblocks per row.
  CIeeeRandom random;
  constexpr int kStride = 640;
  constexpr int kChromaStride = kStride / 2;
  for (int n = 0; n < 640; ++n) {
    std::uint8_t source[3][kStride * 18];
    std::uint8_t plain[3][kStride * 17];
    for (auto& plane : source) FillWithExtremes(random, plane);
    for (auto& plane : plain) FillRandom(random, plane);
    std::uint8_t simd[3][sizeof(plain[0])];
    std::memcpy(simd, plain, sizeof(plain));
#if defined(CORVALA_MPEG_AVX2)
    std::uint8_t avx2[3][sizeof(plain[0])];
    std::memcpy(avx2, plain, sizeof(plain));
#endif
    const int average = n % 2 == 0 ? 0 : kPredictAverage;
    // Averaging, luma mode and chroma mode repeat after 32 blocks and the offset x after 7. As 32
    // and 7 share no factor, 224 blocks bring each combination together with each offset, well
    // within the 640.
    const int lumaMode = ((n / 2) % 4) | average;
    const int chromaMode = ((n / 8) % 4) | average;
    const int x = 1 + n % 7;
    const std::uint8_t* const from[3] = {source[0] + x, source[1] + x, source[2] + x};
    std::uint8_t* const plainTo[3] = {plain[0] + 2, plain[1] + 2, plain[2] + 2};
    std::uint8_t* const simdTo[3] = {simd[0] + 2, simd[1] + 2, simd[2] + 2};
    PredictMacroblock(plainTo, from, kStride, kChromaStride, lumaMode, chromaMode);
    PredictMacroblockSse2(simdTo, from, kStride, kChromaStride, lumaMode, chromaMode);
    ASSERT_EQ(0, std::memcmp(plain, simd, sizeof(plain))) << "luma mode " << lumaMode << " chroma mode " << chromaMode;
#if defined(CORVALA_MPEG_AVX2)
    if (HaveAvx2()) {
      std::uint8_t* const avx2To[3] = {avx2[0] + 2, avx2[1] + 2, avx2[2] + 2};
      PredictMacroblockAvx2(avx2To, from, kStride, kChromaStride, lumaMode, chromaMode);
      ASSERT_EQ(0, std::memcmp(plain, avx2, sizeof(plain)))
          << "AVX2, luma mode " << lumaMode << " chroma mode " << chromaMode;
    }
#endif
  }
}

TEST(MotionCompensation, SimdBidirectionalPredictionEqualsThePlainForwardThenAveragedBackward) {
  // Every combination of the four half-sample modes of luma and chroma in
  // each direction, on random samples including the extremes; the
  // destination starts with other samples, which must not matter.
  CIeeeRandom random;
  constexpr int kStride = 640;
  constexpr int kChromaStride = kStride / 2;
  for (int n = 0; n < 512; ++n) {
    std::uint8_t source[2][3][kStride * 18];
    std::uint8_t plain[3][kStride * 17];
    for (auto& picture : source) {
      for (auto& plane : picture) FillWithExtremes(random, plane);
    }
    for (auto& plane : plain) FillRandom(random, plane);
    std::uint8_t simd[3][sizeof(plain[0])];
    for (int p = 0; p < 3; ++p) {
      for (std::size_t i = 0; i < sizeof(plain[0]); ++i) {
        // A byte v never equals 255 - v, so the two destinations differ everywhere at first. A
        // form that averaged with the old samples instead of replacing them would show up.
        simd[p][i] = static_cast<std::uint8_t>(255 - plain[p][i]);
      }
    }
    // The average flag of the modes is ignored: set it on some of them.
    const int average = (n / 256) % 2 == 0 ? 0 : kPredictAverage;
    // The four modes are the base-4 digits of n, giving 256 combinations. They run once without
    // the average flag and once with it, hence 512 blocks.
    const int forwardLuma = n % 4 | average;
    const int forwardChroma = (n / 4) % 4;
    const int backwardLuma = (n / 16) % 4;
    const int backwardChroma = ((n / 64) % 4) | average;
    const int x = 1 + n % 7;
    const int y = n % 2;
    const std::uint8_t* const forward[3] = {source[0][0] + x, source[0][1] + x, source[0][2] + x};
    // The offset 8 - x runs against the forward one, so the two sources mostly differ in
    // alignment; y moves the backward source down a line in every other block.
    const std::uint8_t* const backward[3] = {source[1][0] + y * kStride + 8 - x,
                                             source[1][1] + y * kChromaStride + 8 - x,
                                             source[1][2] + y * kChromaStride + 8 - x};
    std::uint8_t* const plainTo[3] = {plain[0] + 2, plain[1] + 2, plain[2] + 2};
    std::uint8_t* const simdTo[3] = {simd[0] + 2, simd[1] + 2, simd[2] + 2};
    PredictMacroblockBidirectional(plainTo, forward, backward, kStride, kChromaStride, forwardLuma, forwardChroma,
                                   backwardLuma, backwardChroma);
    PredictMacroblockBidirectionalSse2(simdTo, forward, backward, kStride, kChromaStride, forwardLuma, forwardChroma,
                                       backwardLuma, backwardChroma);
    for (int p = 0; p < 3; ++p) {
      const int stride = p == 0 ? kStride : kChromaStride;
      const int size = p == 0 ? 16 : 8;
      for (int j = 0; j < size; ++j) {
        // Only the lines of the blocks are compared, 16 by 16 for luma and 8 by 8 for chroma,
        // because the bytes around them were made different on purpose.
        ASSERT_EQ(0, std::memcmp(plain[p] + 2 + j * stride, simd[p] + 2 + j * stride, size))
            << "plane " << p << " line " << j << " forward modes " << forwardLuma << "/" << forwardChroma
            << " backward modes " << backwardLuma << "/" << backwardChroma;
      }
    }
#if defined(CORVALA_MPEG_AVX2)
    if (HaveAvx2()) {
      // The AVX2 form, on a destination of yet other samples; the samples
      // around the blocks stay as they were.
      std::uint8_t avx2[3][sizeof(plain[0])];
      for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < sizeof(plain[0]); ++i) {
          // Taken from the plain result after its prediction, so each byte inside a block starts
          // out wrong and a sample left unwritten is noticed.
          avx2[p][i] = static_cast<std::uint8_t>(plain[p][i] ^ 0x5A);
        }
      }
      std::uint8_t around[3][sizeof(plain[0])];
      std::memcpy(around, avx2, sizeof(avx2));
      std::uint8_t* const avx2To[3] = {avx2[0] + 2, avx2[1] + 2, avx2[2] + 2};
      PredictMacroblockBidirectionalAvx2(avx2To, forward, backward, kStride, kChromaStride, forwardLuma,
                                         forwardChroma, backwardLuma, backwardChroma);
      for (int p = 0; p < 3; ++p) {
        const int stride = p == 0 ? kStride : kChromaStride;
        const int size = p == 0 ? 16 : 8;
        for (int j = 0; j < size; ++j) {
          // Builds the expected buffer: the AVX2 destination as it was before the call, with only
          // the plain blocks laid over it. One comparison of everything then checks the prediction
          // and the untouched surroundings together.
          std::memcpy(around[p] + 2 + j * stride, plain[p] + 2 + j * stride, size);
        }
      }
      ASSERT_EQ(0, std::memcmp(around, avx2, sizeof(avx2)))
          << "AVX2, forward modes " << forwardLuma << "/" << forwardChroma << " backward modes " << backwardLuma
          << "/" << backwardChroma;
    }
#endif
  }
}
#endif

TEST(Idct, DcOnlyBlocksGiveFlatSamplesAtEverySize) {
  struct SCase {
    IdctRoutine routine;
    int outputs;
  };
  // The reduced forms leave their samples packed at the start of the block, so the 4x4 result is
  // entries 0 to 15 and not the corner of an 8x8 raster.
  for (const SCase c : {SCase{&Idct8x8, 64}, SCase{&Idct4x4, 16}, SCase{&Idct2x2, 4}, SCase{&Idct1x1, 1}}) {
    alignas(16) std::int16_t block[64] = {};
    // A lone DC term spreads as one eighth of its value: 1024 / 8 = 128 in each sample, whatever
    // the output size.
    block[0] = 1024;
    c.routine(block);
    for (int i = 0; i < c.outputs; ++i) {
      EXPECT_EQ(block[i], 128) << c.outputs << " outputs, sample " << i;
    }
  }
  alignas(16) std::int16_t low[64] = {};
  low[0] = -2048;
  Idct8x8(low);
  for (const std::int16_t v : low) {
    EXPECT_EQ(v, -256);  // limited
  }
  // The shortcut for DC-only blocks has to give what the full transform gives, the lower limit
  // included.
  EXPECT_EQ(IdctDcOnlyValue(1024), 128);
  EXPECT_EQ(IdctDcOnlyValue(-2048), -256);
  alignas(16) std::int16_t one[64] = {};
  // One eighth of -9 is -1.125; rounding to nearest or cutting off the fraction would give -1, so
  // this value tells the rounding directions apart.
  one[0] = -9;
  Idct1x1(one);
  EXPECT_EQ(one[0], -2);  // toward minus infinity
}

TEST(Idct, ReducedTransformsIgnoreTheUnusedRowsAndColumns) {
  CIeeeRandom random;
  for (int n = 0; n < 200; ++n) {
    alignas(16) std::int16_t base[64];
    for (std::int16_t& v : base) {
      v = static_cast<std::int16_t>(random.Next(100, 100));
    }
    alignas(16) std::int16_t a[64];
    alignas(16) std::int16_t b[64];
    // 4x4: row 4 and column 4 are not used.
    std::memcpy(a, base, sizeof(a));
    std::memcpy(b, base, sizeof(b));
    for (int i = 0; i < 8; ++i) {
      // Row and column overlap in one entry, which changes by 77 - 55 = 22. The two amounts differ
      // so that they do not cancel there.
      b[8 * 4 + i] = static_cast<std::int16_t>(b[8 * 4 + i] + 77);
      b[8 * i + 4] = static_cast<std::int16_t>(b[8 * i + 4] - 55);
    }
    Idct4x4(a);
    Idct4x4(b);
    // Only the 16 output samples count; what the transform leaves in the rest of the block may
    // differ.
    EXPECT_EQ(0, std::memcmp(a, b, 16 * sizeof(std::int16_t)));
    // 2x2: rows and columns 2, 4 and 6 are not used.
    std::memcpy(a, base, sizeof(a));
    std::memcpy(b, base, sizeof(b));
    for (int k : {2, 4, 6}) {
      for (int i = 0; i < 8; ++i) {
        // Where an unused row crosses an unused column the change is 31 - 17 = 14, so every unused
        // coefficient really differs between the two blocks.
        b[8 * k + i] = static_cast<std::int16_t>(b[8 * k + i] + 31);
        b[8 * i + k] = static_cast<std::int16_t>(b[8 * i + k] - 17);
      }
    }
    Idct2x2(a);
    Idct2x2(b);
    EXPECT_EQ(0, std::memcmp(a, b, 4 * sizeof(std::int16_t)));
  }
}

}  // namespace
