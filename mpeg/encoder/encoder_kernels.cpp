/*
 * Supplies the sample and coefficient arithmetic of the encoder: 8x8 transforms, prediction error,
 * quantising and its inverse, block distances and motion search. Plain C++ versions define the
 * results, and the SSE2 versions are arranged to give the same numbers, handing blocks outside
 * their range to the plain ones. Small dispatchers choose a wide, SSE2 or plain version from the
 * build settings and a processor test made once. The table at the end gathers the functions by CPU
 * level, so a caller picks a column and works through its pointers. The kernels share coefficient
 * tables that are built on first use and constant afterwards.
 */
#include "mpeg/encoder/encoder_kernels.h"

#include "mpeg/encoder/centre_first_search.h"
#include "mpeg/encoder/predictive_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "mpeg/encoder/coefficient_passes_sse2.h"
#endif

std::array<std::atomic<int>, kEncoderKernelSlotCount> g_encoderKernelTimers{};
std::atomic<bool> g_encoderKernelTiming{false};

// Milliseconds of a monotonic clock, which setting the system time does not move. Just the
// difference of two readings means anything, and with the coarse clock an interval shorter than
// its step of some milliseconds can read as 0.
std::int64_t KernelTickMs() {
  timespec now{};
#if defined(CLOCK_MONOTONIC_COARSE)
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

// Clamps while the value is still wide; narrowing first would wrap, turning 32768 into -32768.
inline std::int16_t Saturate16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}
inline std::uint8_t Clip255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Product with a fraction of 65536, floored (the high half of a 16 x 16 bit
// multiply).
inline int MulHigh(int x, int c) { return static_cast<int>((static_cast<std::int64_t>(x) * c) >> 16); }

// The row coefficients of the forward transform: for column-pass output row
// u (scaled by 1 / colScale(u)), the horizontal DCT basis times colScale(u),
// as fractions of 32768.
struct SForwardRowTable {
  // The largest entry is 32768 * cos(pi/16)^2, about 31521, so the entries also fit the 16-bit
  // lanes that ForwardRowPairs packs them into.
  std::int32_t r[8][8][8];  // [u][v][x]
  SForwardRowTable() {
    const double pi = std::acos(-1.0);
    const auto c = [pi](int k) { return std::cos(k * pi / 16.0); };
    // Output u of the column pass still lacks this factor. Folding it into the row table saves a
    // multiplication per value. For u = 0 and v = 0 the entry is 32768 * 0.7071 * 0.7071 = 16384.
    const double colScale[8] = {c(4), c(1), c(2), c(3), c(4), c(3), c(2), c(1)};
    for (int u = 0; u < 8; ++u) {
      for (int v = 0; v < 8; ++v) {
        const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
        for (int x = 0; x < 8; ++x) {
          r[u][v][x] = static_cast<std::int32_t>(
              std::lround(32768.0 * colScale[u] * cv * std::cos((2 * x + 1) * v * pi / 16.0)));
        }
      }
    }
  }
};

// Built at the first call; C++ makes the initialisation of a local static happen once even when
// several threads arrive together.
const SForwardRowTable& ForwardRows() {
  static const SForwardRowTable table;
  return table;
}

}  // namespace

// ---- Transforms -----------------------------------------------------------------

void ForwardDctPortable(std::int16_t* block) {
  // Column pass: a tangent-based 8-point DCT on inputs scaled by 8; output u
  // is the true value divided by colScale(u) (c4, c1, c2, c3, c4, c3, c2, c1).
  constexpr int kTan1 = 13036;   // tan(pi/16)
  // The tangents are fractions of 65536 for MulHigh. tan(3 pi/16) would be 43790, beyond a signed
  // 16-bit lane, so the constant holds the tangent minus 1 and the code adds the operand back. The
  // SSE2 column pass uses the same constants, which keeps the floored products identical.
  constexpr int kTan2 = 27146;   // tan(pi/8)
  constexpr int kTan3m1 = -21746;  // tan(3 pi/16) - 1
  constexpr int kCos4 = 23170;   // cos(pi/4), of 32768
  int columns[8][8];             // [u][x]
  bool inRange = true;
  // The range of the whole block is settled before the passes, because it decides the width of the
  // sums in the row pass below.
  for (int i = 0; i < 64; ++i) {
    inRange &= block[i] >= -256 && block[i] <= 255;
  }
  for (int x = 0; x < 8; ++x) {
    // The scale of 8 keeps three fraction bits through the floored products. The row pass removes
    // it again: 15 bits for the table, 3 for this scale and 2 for the transform's own division by
    // 4 make up the shift of 20.
    int a[8];
    for (int i = 0; i < 8; ++i) {
      a[i] = block[i * 8 + x] * 8;
    }
    const int s07 = a[0] + a[7], s16 = a[1] + a[6], s25 = a[2] + a[5], s34 = a[3] + a[4];
    const int d07 = a[0] - a[7], d16 = a[1] - a[6], d25 = a[2] - a[5], d34 = a[3] - a[4];
    const int e0 = s07 + s34, e1 = s16 + s25, e2 = s07 - s34, e3 = s16 - s25;
    // Even outputs come from sums of mirrored inputs and odd outputs from their differences. A
    // flat column of 255 gives a[i] = 2040, hence e0 = e1 = 8160 and columns[0] = 16320, with all
    // other outputs of that column 0.
    columns[0][x] = e0 + e1;
    columns[4][x] = e0 - e1;
    columns[2][x] = e2 + MulHigh(e3, kTan2);
    columns[6][x] = MulHigh(e2, kTan2) - e3;
    const int u = static_cast<int>((static_cast<std::int64_t>(d16 + d25) * kCos4) >> 15);
    const int v = static_cast<int>((static_cast<std::int64_t>(d16 - d25) * kCos4) >> 15);
    const int p = d07 + u, q = d34 + v, r = d07 - u, s = d34 - v;
    columns[1][x] = p + MulHigh(q, kTan1);
    columns[7][x] = MulHigh(p, kTan1) - q;
    columns[3][x] = r - (s + MulHigh(s, kTan3m1));
    columns[5][x] = (r + MulHigh(r, kTan3m1)) + s;
  }
  // Row pass: multiply-accumulate against the row table, rounded, >> 20.
  // The basis is even or odd about the row's middle, so each output takes
  // four products of sums or differences (the same value as eight). For
  // inputs within -256..255 every sum stays below 2^31 - 2^19 (the largest,
  // a flat block of 255, reaches 2.14e9); others take 64-bit sums.
  const SForwardRowTable& rows = ForwardRows();
  // For a flat block of 255 the sum is 8 * 16320 * 16384 + 2^19 = 2139619328, which shifted by 20
  // gives 2040, eight times the sample value.
  if (inRange) {
    for (int u = 0; u < 8; ++u) {
      const int* y = columns[u];
      const int even[4] = {y[0] + y[7], y[1] + y[6], y[2] + y[5], y[3] + y[4]};
      const int odd[4] = {y[0] - y[7], y[1] - y[6], y[2] - y[5], y[3] - y[4]};
      for (int v = 0; v < 8; ++v) {
        // The cosine of an odd v changes sign about the middle of the row, so it pairs with the
        // differences; an even v pairs with the sums.
        const int* h = (v & 1) ? odd : even;
        const std::int32_t* r = rows.r[u][v];
        const std::int32_t sum = (1 << 19) + h[0] * r[0] + h[1] * r[1] + h[2] * r[2] + h[3] * r[3];
        // No saturation is needed here: a 32-bit sum shifted right by 20 lies within -2048..2047.
        block[u * 8 + v] = static_cast<std::int16_t>(sum >> 20);
      }
    }
    return;
  }
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      std::int64_t sum = 1 << 19;
      for (int x = 0; x < 8; ++x) {
        sum += static_cast<std::int64_t>(columns[u][x]) * rows.r[u][v][x];
      }
      // Results can replace the block in place because the column pass has already copied what it
      // needs into columns. On this path the values may exceed 16 bits, hence the saturation.
      block[u * 8 + v] = Saturate16(sum >> 20);
    }
  }
}

// Transforms the rows, then the columns, in place. The row pass drops 12 of the weights' 14
// fraction bits and so keeps results four times larger for precision; the column pass drops 19. A
// block with 8 in its first place and zeros elsewhere gives 16384 * 8 / 4096 = 32 along the first
// row, then (16384 * 32 + 2^18) >> 19 = 1 for all 64 samples.
void InverseDctPortable(std::int16_t* block) {
  // W_k = cos(k pi / 16) * sqrt(2) * 16384.
  constexpr int W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16384, W5 = 12873, W6 = 8867, W7 = 4520;
  const auto pass = [](const std::int64_t* f, std::int64_t* y) {
    // Even inputs form a0..a3 and odd inputs b0..b3. Output i and its mirror 7 - i share them, one
    // as the sum and the other as the difference.
    const std::int64_t a0 = W4 * f[0] + W2 * f[2] + W4 * f[4] + W6 * f[6];
    const std::int64_t a1 = W4 * f[0] + W6 * f[2] - W4 * f[4] - W2 * f[6];
    const std::int64_t a2 = W4 * f[0] - W6 * f[2] - W4 * f[4] + W2 * f[6];
    const std::int64_t a3 = W4 * f[0] - W2 * f[2] + W4 * f[4] - W6 * f[6];
    const std::int64_t b0 = W1 * f[1] + W3 * f[3] + W5 * f[5] + W7 * f[7];
    const std::int64_t b1 = W3 * f[1] - W7 * f[3] - W1 * f[5] - W5 * f[7];
    const std::int64_t b2 = W5 * f[1] - W1 * f[3] + W7 * f[5] + W3 * f[7];
    const std::int64_t b3 = W7 * f[1] - W5 * f[3] + W3 * f[5] - W1 * f[7];
    y[0] = a0 + b0;
    y[7] = a0 - b0;
    y[1] = a1 + b1;
    y[6] = a1 - b1;
    y[2] = a2 + b2;
    y[5] = a2 - b2;
    y[3] = a3 + b3;
    y[4] = a3 - b3;
  };
  // 32-bit sums suffice while the pass inputs stay within 2^14 in magnitude
  // (2 x 2^14 x the sum of the weights < 2^31); larger inputs take 64 bits.
  const auto fits = [](const auto* values) {
    for (int i = 0; i < 64; ++i) {
      if (values[i] < -16384 || values[i] > 16383) return false;
    }
    return true;
  };
  // Must stay term for term the same as the 64-bit pass above, so that the choice of width changes
  // the speed and not the result.
  const auto pass32 = [](const std::int32_t* f, std::int32_t* y) {
    const std::int32_t a0 = W4 * f[0] + W2 * f[2] + W4 * f[4] + W6 * f[6];
    const std::int32_t a1 = W4 * f[0] + W6 * f[2] - W4 * f[4] - W2 * f[6];
    const std::int32_t a2 = W4 * f[0] - W6 * f[2] - W4 * f[4] + W2 * f[6];
    const std::int32_t a3 = W4 * f[0] - W2 * f[2] + W4 * f[4] - W6 * f[6];
    const std::int32_t b0 = W1 * f[1] + W3 * f[3] + W5 * f[5] + W7 * f[7];
    const std::int32_t b1 = W3 * f[1] - W7 * f[3] - W1 * f[5] - W5 * f[7];
    const std::int32_t b2 = W5 * f[1] - W1 * f[3] + W7 * f[5] + W3 * f[7];
    const std::int32_t b3 = W7 * f[1] - W5 * f[3] + W3 * f[5] - W1 * f[7];
    y[0] = a0 + b0;
    y[7] = a0 - b0;
    y[1] = a1 + b1;
    y[6] = a1 - b1;
    y[2] = a2 + b2;
    y[5] = a2 - b2;
    y[3] = a3 + b3;
    y[4] = a3 - b3;
  };
  std::int32_t rows[64];
  if (fits(block)) {
    for (int r = 0; r < 8; ++r) {
      std::int32_t f[8], y[8];
      for (int i = 0; i < 8; ++i) f[i] = block[r * 8 + i];
      pass32(f, y);
      for (int i = 0; i < 8; ++i) rows[r * 8 + i] = Saturate16((y[i] + 2048) >> 12);
    }
  } else {
    for (int r = 0; r < 8; ++r) {
      std::int64_t f[8], y[8];
      for (int i = 0; i < 8; ++i) f[i] = block[r * 8 + i];
      pass(f, y);
      for (int i = 0; i < 8; ++i) rows[r * 8 + i] = Saturate16((y[i] + 2048) >> 12);
    }
  }
  // The second pass is tested on its own, since the row pass multiplies by up to four and more: a
  // single first coefficient of 8000 passes the first test but gives row values of 32000, which
  // need 64-bit sums here.
  if (fits(rows)) {
    for (int c = 0; c < 8; ++c) {
      std::int32_t f[8], y[8];
      for (int i = 0; i < 8; ++i) f[i] = rows[i * 8 + c];
      pass32(f, y);
      for (int i = 0; i < 8; ++i) block[i * 8 + c] = Saturate16((y[i] + (1 << 18)) >> 19);
    }
    return;
  }
  for (int c = 0; c < 8; ++c) {
    std::int64_t f[8], y[8];
    for (int i = 0; i < 8; ++i) f[i] = rows[i * 8 + c];
    pass(f, y);
    for (int i = 0; i < 8; ++i) block[i * 8 + c] = Saturate16((y[i] + (1 << 18)) >> 19);
  }
}

#if defined(__SSE2__)
namespace {

// Repeats a in the even lanes and b in the odd ones. Against the interleaved inputs p0, q0, p1, q1
// and so on, _mm_madd_epi16 then yields p * a + q * b in each 32-bit lane.
inline __m128i Pair(int a, int b) {
  return _mm_set_epi16(static_cast<short>(b), static_cast<short>(a), static_cast<short>(b), static_cast<short>(a),
                       static_cast<short>(b), static_cast<short>(a), static_cast<short>(b), static_cast<short>(a));
}

// One inverse pass over eight vectors (vector k = input k of eight
// transforms), the 32-bit arithmetic of the plain pass: out = (y + round) >> shift, saturated.
inline void InversePass(const __m128i f[8], __m128i out[8], int round, int shift) {
  constexpr int W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16384, W5 = 12873, W6 = 8867, W7 = 4520;
  const __m128i rounding = _mm_set1_epi32(round);
  const __m128i count = _mm_cvtsi32_si128(shift);
  #pragma GCC unroll 8
  // A vector holds eight 16-bit inputs but four 32-bit sums, so transforms 0..3 are done in the
  // first round and 4..7 in the second.
  for (int half = 0; half < 2; ++half) {
    const auto mix = [half](__m128i a, __m128i b) { return half ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
    const __m128i f02 = mix(f[0], f[2]), f46 = mix(f[4], f[6]), f13 = mix(f[1], f[3]), f57 = mix(f[5], f[7]);
    const __m128i a0 = _mm_add_epi32(_mm_madd_epi16(f02, Pair(W4, W2)), _mm_madd_epi16(f46, Pair(W4, W6)));
    const __m128i a1 = _mm_add_epi32(_mm_madd_epi16(f02, Pair(W4, W6)), _mm_madd_epi16(f46, Pair(-W4, -W2)));
    const __m128i a2 = _mm_add_epi32(_mm_madd_epi16(f02, Pair(W4, -W6)), _mm_madd_epi16(f46, Pair(-W4, W2)));
    const __m128i a3 = _mm_add_epi32(_mm_madd_epi16(f02, Pair(W4, -W2)), _mm_madd_epi16(f46, Pair(W4, -W6)));
    const __m128i b0 = _mm_add_epi32(_mm_madd_epi16(f13, Pair(W1, W3)), _mm_madd_epi16(f57, Pair(W5, W7)));
    const __m128i b1 = _mm_add_epi32(_mm_madd_epi16(f13, Pair(W3, -W7)), _mm_madd_epi16(f57, Pair(-W1, -W5)));
    const __m128i b2 = _mm_add_epi32(_mm_madd_epi16(f13, Pair(W5, -W1)), _mm_madd_epi16(f57, Pair(W7, W3)));
    const __m128i b3 = _mm_add_epi32(_mm_madd_epi16(f13, Pair(W7, -W5)), _mm_madd_epi16(f57, Pair(W3, -W1)));
    const __m128i as[4] = {a0, a1, a2, a3};
    const __m128i bs[4] = {b0, b1, b2, b3};
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
      const __m128i plus = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(as[k], bs[k]), rounding), count);
      const __m128i minus = _mm_sra_epi32(_mm_add_epi32(_mm_sub_epi32(as[k], bs[k]), rounding), count);
      // Keep the 32-bit halves; packed below.
      if (half == 0) {
        // After the first round out holds 32-bit values, not results, while f is still to be read
        // in the second. The two arrays must therefore be different.
        out[k] = plus;
        out[7 - k] = minus;
      } else {
        // Packing with signed saturation joins both halves and does the work of Saturate16 in the
        // plain routine. out[k] supplies lanes 0..3, so it has to be the first operand.
        out[k] = _mm_packs_epi32(out[k], plus);
        out[7 - k] = _mm_packs_epi32(out[7 - k], minus);
      }
    }
  }
}

}  // namespace

// The plain inverse transform's results, eight transforms at a time; blocks
// whose values need 64-bit sums take the plain routine.
void InverseDctSse2(std::int16_t* block) {
  // The block is written after both range tests have passed, so when either test fails the plain
  // routine still finds the original coefficients.
  InverseDctBy<InversePass>(block);
}

// Rearranges the row table for _mm_madd_epi16: entries for x = 2 * pair and 2 * pair + 1 lie side
// by side, with u running across the lanes. In c[v][1][1], for example, elements 4 and 5 belong to
// k = 2, that is u = 6 with x = 2 and x = 3. The derived struct exists to fill the table in a
// constructor, once.
const SForwardRowPairs& ForwardRowPairs() {
  static const struct SBuilt : SForwardRowPairs {
    SBuilt() {
      const SForwardRowTable& rows = ForwardRows();
      for (int v = 0; v < 8; ++v) {
        for (int pair = 0; pair < 2; ++pair) {
          for (int half = 0; half < 2; ++half) {
            for (int k = 0; k < 4; ++k) {
              const int uu = half * 4 + k;
              c[v][pair][half][2 * k] = static_cast<std::int16_t>(rows.r[uu][v][2 * pair]);
              c[v][pair][half][2 * k + 1] = static_cast<std::int16_t>(rows.r[uu][v][2 * pair + 1]);
            }
          }
        }
      }
    }
  } table;
  return table;
}

// Follows the plain transform's in-range path with the same table, rounding and shift. The column
// helper refuses a block with a value outside -256..255 and the plain transform takes it instead;
// nothing has been stored by then.
void ForwardDctSse2(std::int16_t* block) {
  __m128i y[8];
  if (!ForwardColumnsOf(block, y)) {
    ForwardDctPortable(block);
    return;
  }
  // Row pass: lanes become u.
  Transpose8x8(y);  // y[x] = Y_u(x) for u = 0..7
  // h[0] holds the sums of mirrored columns and h[1] their differences. They just fit 16 bits: a
  // flat block of 255 gives 16320 + 16320 = 32640, and one of -256 gives -16384 - 16384 = -32768.
  // A wider input range would wrap here.
  __m128i h[2][4];
  #pragma GCC unroll 8
  for (int x = 0; x < 4; ++x) {
    h[0][x] = _mm_add_epi16(y[x], y[7 - x]);
    h[1][x] = _mm_sub_epi16(y[x], y[7 - x]);
  }
  const SForwardRowPairs& coefficients = ForwardRowPairs();
  const __m128i rounding = _mm_set1_epi32(1 << 19);
  __m128i out[8];
  #pragma GCC unroll 8
  for (int v = 0; v < 8; ++v) {
    // The parity of v selects sums or differences, as in the plain row pass.
    const __m128i* hv = h[v & 1];
    __m128i halves[2];
    #pragma GCC unroll 8
    for (int half = 0; half < 2; ++half) {
      const __m128i x01 = half ? _mm_unpackhi_epi16(hv[0], hv[1]) : _mm_unpacklo_epi16(hv[0], hv[1]);
      const __m128i x23 = half ? _mm_unpackhi_epi16(hv[2], hv[3]) : _mm_unpacklo_epi16(hv[2], hv[3]);
      const __m128i c01 = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients.c[v][0][half]));
      const __m128i c23 = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients.c[v][1][half]));
      // Two multiply-adds cover the four products of one output, for four values of u at a time.
      const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(x01, c01), _mm_madd_epi16(x23, c23)), rounding);
      halves[half] = _mm_srai_epi32(sum, 20);
    }
    out[v] = _mm_packs_epi32(halves[0], halves[1]);  // lanes u
  }
  // The loop produced one vector per v with u across the lanes; the block wants one row per u,
  // hence the second transpose.
  Transpose8x8(out);  // out[u] = row u
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), out[i]);
}
#endif

// ---- Prediction error -----------------------------------------------------------

void SubtractPredictionPortable(const std::uint8_t* prediction, const std::uint8_t* current, int lineStep,
                                std::int16_t* block) {
#if defined(__SSE2__)
  // Stores current minus prediction. Differences of bytes lie within -255..255, so a block made
  // here stays in the range the fast path of the forward transform accepts. Both pictures are
  // stepped by the same lineStep, and eight bytes are read from each line.
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) {
    const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction)), zero);
    const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(current)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_sub_epi16(c, p));
    prediction += lineStep;
    current += lineStep;
  }
  return;
#endif
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      block[i * 8 + j] = static_cast<std::int16_t>(current[j] - prediction[j]);
    }
    prediction += lineStep;
    current += lineStep;
  }
}

void AddPredictionPortable(const std::uint8_t* prediction, std::uint8_t* destination, int lineStep,
                           const std::int16_t* block) {
#if defined(__SSE2__)
  // Adds the residual to the prediction and clips to 0..255. The saturating addition matters for
  // large residuals: 255 + 32767 would wrap to a negative value and store 0 instead of 255. For
  // ordinary values the packing clips, for example 200 + 100 to 255.
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) {
    const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction)), zero);
    const __m128i sum = _mm_adds_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packus_epi16(sum, sum));
    prediction += lineStep;
    destination += lineStep;
  }
  return;
#endif
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      destination[j] = Clip255(prediction[j] + block[i * 8 + j]);
    }
    prediction += lineStep;
    destination += lineStep;
  }
}

// ---- Quantisers -------------------------------------------------------------------

int QuantiseIntraPortable(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                          const std::uint8_t* matrix, int quantiser, int limit) {
  // The DC divisor is 8, 4, 2 or 1 for precision 0 to 3. The division rounds to nearest with
  // halves away from zero: with divisor 8, 12 gives (12 + 4) / 8 = 2 and -12 gives -2. The DC
  // level is not held to limit.
  const int d = 8 >> intraDcPrecision;
  const int x0 = source[0];
  destination[0] = static_cast<std::int16_t>(x0 >= 0 ? (x0 + d / 2) / d : -((d / 2 - x0) / d));
  int unlimited = 1;
  for (int i = 1; i < 64; ++i) {
    const int x = source[i];
    const int w = matrix[i];
    // An AC level takes two divisions with an offset between them. For x = -100, weight 16 and
    // quantiser 8: (3200 + 8) / 16 = 200, plus (24 + 2) >> 2 = 6 makes 206, and 206 / 16 = 12,
    // stored as -12. Weights and quantiser must not be 0.
    int y = (32 * std::abs(x) + w / 2) / w;
    y += (3 * quantiser + 2) >> 2;
    y = y < 2 * quantiser ? 0 : y / (2 * quantiser);
    if (y > limit) {
      y = limit;
      // The result tells the caller whether an AC level had to be cut: 1 for none, 0 for at least
      // one.
      unlimited = 0;
    }
    destination[i] = static_cast<std::int16_t>(x >= 0 ? y : -y);
  }
  return unlimited;
}

int QuantiseInterPortable(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                          int quantiser, int* nonZero, int limit) {
  // Gathers the magnitudes of all levels; it stays 0 exactly when the whole block quantises to
  // zero.
  int any = 0;
  for (int i = 0; i < 64; ++i) {
    const int x = source[i];
    const int w = matrix[i];
    // Unlike the intra rule there is no offset before the division, so small values fall to 0.
    // With weight 16 and quantiser 8 the divisor is 256: |x| = 7 gives 232 and level 0, 8 gives
    // 264 and level 1, and 50 gives 1608 and level 6.
    const int numerator = 32 * std::abs(x) + w / 2;
    const int divisor = 2 * w * quantiser;
    // Most coefficients quantise to 0: skip their division.
    int y = numerator < divisor ? 0 : numerator / divisor;
    // A level beyond limit is cut without being reported, in contrast to the intra quantiser.
    y = std::min(y, limit);
    destination[i] = static_cast<std::int16_t>(x >= 0 ? y : -y);
    any |= y;
  }
  *nonZero = any != 0 ? 1 : 0;
  return *nonZero;
}

namespace {

inline int SaturateCoefficient(int v) { return std::clamp(v, -2048, 2047); }

// Makes the sum of the 64 coefficients odd by flipping the lowest bit of the last one when the sum
// is even, as MPEG-2 requires. A last value of 0 becomes 1 and 5 becomes 4. It has to run after
// all coefficients are final, and it turns a block of zeros into one with a single 1.
void MismatchControl(std::int16_t* block) {
  int sum = 0;
  for (int i = 0; i < 64; ++i) {
    sum += block[i];
  }
  if ((sum & 1) == 0) {
    block[63] = static_cast<std::int16_t>(block[63] ^ 1);
  }
}

// An even non-zero value moves one step towards zero (MPEG-1 oddification).
inline int Oddify(int v) {
  // So 6 becomes 5 and -6 becomes -5, while 0 and odd values stay.
  if (v != 0 && (v & 1) == 0) {
    v += v > 0 ? -1 : 1;
  }
  return v;
}

}  // namespace

void DequantiseIntraPortable(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                             const std::uint8_t* matrix, int quantiser) {
  // The DC level is scaled by 8, 4, 2 or 1 for precision 0 to 3, the inverse of the quantiser's
  // divisor, and skips the matrix and the clamp.
  destination[0] = static_cast<std::int16_t>(source[0] * (1 << (3 - intraDcPrecision)));
  for (int i = 1; i < 64; ++i) {
    // Integer division drops the fraction towards zero for both signs. Level -12 with weight 16
    // and quantiser 8 gives -1536 / 16 = -96.
    destination[i] = static_cast<std::int16_t>(SaturateCoefficient(source[i] * matrix[i] * quantiser / 16));
  }
  MismatchControl(destination);
}

void DequantiseIntraMpeg1Portable(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                                  const std::uint8_t* matrix, int quantiser) {
  destination[0] = static_cast<std::int16_t>(source[0] * (1 << (3 - intraDcPrecision)));
  for (int i = 1; i < 64; ++i) {
    // MPEG-1 makes each AC value odd instead of correcting the block's sum, so no MismatchControl
    // follows. Oddify comes before the clamp, so -3000 becomes -2999 and then -2048, which is
    // allowed to be even.
    destination[i] = static_cast<std::int16_t>(SaturateCoefficient(Oddify(source[i] * matrix[i] * quantiser / 16)));
  }
}

void DequantiseInterPortable(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                             int quantiser) {
  for (int i = 0; i < 64; ++i) {
    const int x = source[i];
    int v = 0;
    if (x != 0) {
      // The level is taken back to the middle of its interval by adding half a step in its own
      // direction. Level 6 with weight 16 and quantiser 8 gives 13 * 128 / 32 = 52. The test for 0
      // is needed because the sign term would otherwise turn a zero level into -128 / 32 = -4.
      v = SaturateCoefficient((2 * x + (x > 0 ? 1 : -1)) * matrix[i] * quantiser / 32);
    }
    destination[i] = static_cast<std::int16_t>(v);
  }
  MismatchControl(destination);
}

#if defined(__SSE2__)
// The SSE2 quantisers give the portable levels exactly. Each division
// n / d of the portable kernels (0 <= n < 2^21, 1 <= d < 2^16) is made as a
// single-precision division, correctly rounded, then truncated: when d
// divides n the quotient is exact; otherwise n / d lies at least 1 / d below
// the next integer k, while float steps below k are at most k * 2^-23 apart
// and k * d <= n + d < 2^22, so rounding cannot reach k and truncation gives
// floor(n / d). Eight coefficients per step, in 32-bit lanes.
namespace {

// Eight coefficients split into two groups of four 32-bit lanes. The sign is kept apart as a mask,
// so the divisions work on magnitudes and StoreSigned puts the sign back at the end.
struct SQuantiseLanes {
  __m128i lowSign, highSign;  // all ones where the source is negative
  __m128i lowAbs, highAbs;    // |x| (32768 for -32768)
  __m128 lowWeight, highWeight;
};

inline SQuantiseLanes LoadQuantiseLanes(const std::int16_t* source, const std::uint8_t* matrix) {
  SQuantiseLanes l;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  // Doubling each value into both halves of a 32-bit lane and shifting right by 16 extends the
  // sign, which SSE2 has no single instruction for.
  const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
  const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
  l.lowSign = _mm_srai_epi32(low, 31);
  l.highSign = _mm_srai_epi32(high, 31);
  // Exclusive-or with an all-ones mask and subtraction of it negates a lane; with a zero mask the
  // lane is unchanged. In 32 bits even -32768 has a proper magnitude.
  l.lowAbs = _mm_sub_epi32(_mm_xor_si128(low, l.lowSign), l.lowSign);
  l.highAbs = _mm_sub_epi32(_mm_xor_si128(high, l.highSign), l.highSign);
  const __m128i w8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix));
  const __m128i w16 = _mm_unpacklo_epi8(w8, _mm_setzero_si128());
  l.lowWeight = _mm_cvtepi32_ps(_mm_unpacklo_epi16(w16, _mm_setzero_si128()));
  l.highWeight = _mm_cvtepi32_ps(_mm_unpackhi_epi16(w16, _mm_setzero_si128()));
  return l;
}

// 32 |x| + w / 2 for w held as floats.
inline __m128i WeightedNumerator(__m128i absolute, __m128 weight) {
  // The weight is a whole number from 0 to 255, so the way to float and back is exact, and the
  // shift gives the w / 2 of the plain rule.
  const __m128i halfWeight = _mm_srli_epi32(_mm_cvttps_epi32(weight), 1);
  return _mm_add_epi32(_mm_slli_epi32(absolute, 5), halfWeight);
}

// Numerators below 2^24 convert to float without loss, which the exactness argument above depends
// on.
inline __m128i DivideTruncated(__m128i numerator, __m128 divisor) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), divisor));
}

// SSE2 lacks a 32-bit minimum, so the comparison mask chooses b where a is greater and a
// elsewhere.
inline __m128i Min32(__m128i a, __m128i b) {
  const __m128i greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}

inline void StoreSigned(std::int16_t* destination, __m128i low, __m128i lowSign, __m128i high, __m128i highSign) {
  low = _mm_sub_epi32(_mm_xor_si128(low, lowSign), lowSign);
  high = _mm_sub_epi32(_mm_xor_si128(high, highSign), highSign);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_packs_epi32(low, high));
}

}  // namespace

int QuantiseInterSse2(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                      int quantiser, int* nonZero, int limit) {
  // A block whose largest |x| gives a numerator (32 |x| + w / 2) below the
  // smallest divisor (2 w q), with the largest and smallest weights, has no
  // level: every coefficient quantises to zero, without a division.
  {
    const __m128i zero = _mm_setzero_si128();
    __m128i largest = zero;
    // Starts at 255 in all bytes so that the first weights replace it.
    __m128i smallestWeight = _mm_set1_epi8(-1);
    __m128i largestWeight = zero;
    for (int i = 0; i < 64; i += 8) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      // |x|, with -32768 saturating to 32767 (still far above any bound).
      largest = _mm_max_epi16(largest, _mm_max_epi16(x, _mm_subs_epi16(zero, x)));
      const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + i));
      smallestWeight = _mm_min_epu8(smallestWeight, w);
      largestWeight = _mm_max_epu8(largestWeight, w);
    }
    largest = _mm_max_epi16(largest, _mm_srli_si128(largest, 8));
    largest = _mm_max_epi16(largest, _mm_srli_si128(largest, 4));
    largest = _mm_max_epi16(largest, _mm_srli_si128(largest, 2));
    // The 8-byte loads leave zeros in the upper half of these vectors, so the folding starts at a
    // shift of 4. Starting at 8 would pull those zeros into the minimum and make it 0.
    smallestWeight = _mm_min_epu8(smallestWeight, _mm_srli_si128(smallestWeight, 4));
    smallestWeight = _mm_min_epu8(smallestWeight, _mm_srli_si128(smallestWeight, 2));
    smallestWeight = _mm_min_epu8(smallestWeight, _mm_srli_si128(smallestWeight, 1));
    largestWeight = _mm_max_epu8(largestWeight, _mm_srli_si128(largestWeight, 4));
    largestWeight = _mm_max_epu8(largestWeight, _mm_srli_si128(largestWeight, 2));
    largestWeight = _mm_max_epu8(largestWeight, _mm_srli_si128(largestWeight, 1));
    const int maxAbs = _mm_extract_epi16(largest, 0);
    const int minWeight = _mm_cvtsi128_si32(smallestWeight) & 0xFF;
    const int maxWeight = _mm_cvtsi128_si32(largestWeight) & 0xFF;
    // With all weights 16, quantiser 8 and a largest |x| of 3, 96 + 8 = 104 is below 256 and the
    // block is cleared at once. With a largest |x| of 8 the left side is 264 and the full path
    // runs.
    if (32 * maxAbs + maxWeight / 2 < 2 * minWeight * quantiser) {
      for (int i = 0; i < 64; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), zero);
      }
      *nonZero = 0;
      return 0;
    }
  }
  const __m128 twiceQuantiser = _mm_set1_ps(static_cast<float>(2 * quantiser));
  const __m128i limits = _mm_set1_epi32(limit);
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) {
    const SQuantiseLanes l = LoadQuantiseLanes(source + i, matrix + i);
    // The divisor 2 w q is formed in float; it is a small whole number and therefore exact, so the
    // quotient equals that of the plain kernel.
    __m128i low = DivideTruncated(WeightedNumerator(l.lowAbs, l.lowWeight), _mm_mul_ps(l.lowWeight, twiceQuantiser));
    __m128i high =
        DivideTruncated(WeightedNumerator(l.highAbs, l.highWeight), _mm_mul_ps(l.highWeight, twiceQuantiser));
    low = Min32(low, limits);
    high = Min32(high, limits);
    // Collected after the limit and before the sign, like the plain kernel's any, so a nonzero bit
    // means a nonzero level.
    any = _mm_or_si128(any, _mm_or_si128(low, high));
    StoreSigned(destination + i, low, l.lowSign, high, l.highSign);
  }
  *nonZero = _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF ? 1 : 0;
  return *nonZero;
}

int QuantiseIntraSse2(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                      const std::uint8_t* matrix, int quantiser, int limit) {
  // Same two divisions as the plain version. They cannot be merged into one, because the first
  // quotient is truncated before the offset is added.
  const __m128 twiceQuantiser = _mm_set1_ps(static_cast<float>(2 * quantiser));
  const __m128i rounding = _mm_set1_epi32((3 * quantiser + 2) >> 2);
  const __m128i limits = _mm_set1_epi32(limit);
  // Lane 0 of the first step is the DC coefficient, coded apart below.
  __m128i over = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) {
    const SQuantiseLanes l = LoadQuantiseLanes(source + i, matrix + i);
    __m128i low = DivideTruncated(WeightedNumerator(l.lowAbs, l.lowWeight), l.lowWeight);
    __m128i high = DivideTruncated(WeightedNumerator(l.highAbs, l.highWeight), l.highWeight);
    low = DivideTruncated(_mm_add_epi32(low, rounding), twiceQuantiser);
    high = DivideTruncated(_mm_add_epi32(high, rounding), twiceQuantiser);
    __m128i lowOver = _mm_cmpgt_epi32(low, limits);
    // _mm_set_epi32 lists the highest lane first, so the final 0 masks lane 0. A large DC value
    // must not make the function report a cut level.
    if (i == 0) lowOver = _mm_and_si128(lowOver, _mm_set_epi32(-1, -1, -1, 0));
    over = _mm_or_si128(over, _mm_or_si128(lowOver, _mm_cmpgt_epi32(high, limits)));
    StoreSigned(destination + i, Min32(low, limits), l.lowSign, Min32(high, limits), l.highSign);
  }
  const int d = 8 >> intraDcPrecision;
  // The loop has already stored an AC-style level in destination[0], which is replaced here from
  // source[0]. Source and destination therefore must not be the same block.
  const int x0 = source[0];
  destination[0] = static_cast<std::int16_t>(x0 >= 0 ? (x0 + d / 2) / d : -((d / 2 - x0) / d));
  return _mm_movemask_epi8(over) == 0 ? 1 : 0;
}

void DequantiseIntraSse2(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                         const std::uint8_t* matrix, int quantiser) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i q = _mm_set1_epi16(static_cast<std::int16_t>(quantiser));
  for (int i = 0; i < 64; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    // w * q (at most 255 x 112, within 16 bits) against x and a zero, so
    // that one multiply-add per pair gives x w q in 32 bits.
    const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + i)), zero);
    // With the weight and quantiser multiplied first, one 16 x 16 multiply per coefficient gives
    // the complete product in 32 bits.
    const __m128i wq = _mm_mullo_epi16(w, q);
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(x, zero), _mm_unpacklo_epi16(wq, zero));
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(x, zero), _mm_unpackhi_epi16(wq, zero));
    // Division by 16 towards zero.
    lo = _mm_srai_epi32(_mm_add_epi32(lo, _mm_and_si128(_mm_srai_epi32(lo, 31), _mm_set1_epi32(15))), 4);
    // An arithmetic shift rounds down, so 15 is added to negative values first: -20 becomes -5 >>
    // 4 = -1, as integer division gives, where the bare shift would give -2.
    hi = _mm_srai_epi32(_mm_add_epi32(hi, _mm_and_si128(_mm_srai_epi32(hi, 31), _mm_set1_epi32(15))), 4);
    const __m128i v =
        _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(2047)), _mm_set1_epi16(-2048));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), v);
  }
  // Replaces the loop's value for the DC coefficient, reading source[0] after destination was
  // written, so the two blocks must differ. It has to come before the parity is taken, since the
  // DC value counts in the sum.
  destination[0] = static_cast<std::int16_t>(source[0] * (1 << (3 - intraDcPrecision)));
  // Mismatch control: the parity of the sum is that of the XOR of the
  // values' lowest bits.
  __m128i parity = zero;
  for (int i = 0; i < 64; i += 8) {
    parity = _mm_xor_si128(parity, _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i)));
  }
  // The shift moves bit 0 of each 16-bit lane to the top of its low byte, where movemask can see
  // it. The mask 0x5555 keeps the low bytes, and an even number of set bits means an even sum.
  const int bits = _mm_movemask_epi8(_mm_slli_epi16(parity, 7));
  if ((__builtin_popcount(static_cast<unsigned>(bits) & 0x5555u) & 1) == 0) {
    destination[63] = static_cast<std::int16_t>(destination[63] ^ 1);
  }
}

void DequantiseInterSse2(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i q = _mm_set1_epi16(static_cast<std::int16_t>(quantiser));
  __m128i parity = zero;
  for (int i = 0; i < 64; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    // w * q (at most 255 x 112, within 16 bits) and x + sign(x), so that
    // one multiply-add per pair gives w q x + w q (x + sign(x)) =
    // (2x + sign(x)) w q in 32 bits.
    const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + i)), zero);
    const __m128i wq = _mm_mullo_epi16(w, q);
    // The comparisons give -1 for true, so their difference is 1 for positive, -1 for negative and
    // 0 for zero lanes. A zero level thus stays zero without the branch of the plain version.
    const __m128i sign = _mm_sub_epi16(_mm_cmpgt_epi16(zero, x), _mm_cmpgt_epi16(x, zero));
    const __m128i xs = _mm_add_epi16(x, sign);
    // For level 6 the pair is 6 and 7; with a product w q of 128 the multiply-add gives 13 * 128 =
    // 1664, and the division by 32 below leaves 52.
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(x, xs), _mm_unpacklo_epi16(wq, wq));
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(x, xs), _mm_unpackhi_epi16(wq, wq));
    // Division by 32 towards zero.
    lo = _mm_srai_epi32(_mm_add_epi32(lo, _mm_and_si128(_mm_srai_epi32(lo, 31), _mm_set1_epi32(31))), 5);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, _mm_and_si128(_mm_srai_epi32(hi, 31), _mm_set1_epi32(31))), 5);
    const __m128i v =
        _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(2047)), _mm_set1_epi16(-2048));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), v);
    // The parity can be gathered in this loop, because no coefficient is replaced afterwards as
    // the DC value is in the intra case.
    parity = _mm_xor_si128(parity, v);
  }
  // Mismatch control: the parity of the sum is that of the XOR of the
  // values' lowest bits.
  const int bits = _mm_movemask_epi8(_mm_slli_epi16(parity, 7));
  if ((__builtin_popcount(static_cast<unsigned>(bits) & 0x5555u) & 1) == 0) {
    destination[63] = static_cast<std::int16_t>(destination[63] ^ 1);
  }
}
#endif

void DequantiseInterMpeg1(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                          int quantiser) {
  for (int i = 0; i < 64; ++i) {
    const int x = source[i];
    int v = 0;
    if (x != 0) {
      // The MPEG-1 rule: the value of the ordinary inter formula is made odd before the clamp, so
      // a result of 52 becomes 51. No correction of the block's sum follows.
      v = SaturateCoefficient(Oddify((2 * x + (x > 0 ? 1 : -1)) * matrix[i] * quantiser / 32));
    }
    destination[i] = static_cast<std::int16_t>(v);
  }
}

// ---- Distances ----------------------------------------------------------------------

namespace {

#if defined(__SSE2__)
// One 16-sample line of a half-sample prediction, exactly the plain rule.
inline __m128i HalfSampleLine16(const std::uint8_t* a, const std::uint8_t* c, int halfX, int halfY) {
  const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  if (!halfX && !halfY) {
    return x0;
  }
  if (halfX && !halfY) {
    return _mm_avg_epu8(x0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 1)));
  }
  // The second line is loaded after halfY is known to be set, so c may point past the last line
  // when there is no vertical half step. A horizontal half step reads one sample beyond the
  // sixteen.
  const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  if (!halfX) {
    return _mm_avg_epu8(x0, y0);
  }
  const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 1));
  const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 1));
  // (a + b + c + d + 2) >> 2 from byte averages: the average of the two
  // pair averages, one less where both pairs' halves and the averages'
  // lowest bits differ so (every a, b, c, d gives the exact result).
  const __m128i top = _mm_avg_epu8(x0, x1);
  const __m128i bottom = _mm_avg_epu8(y0, y1);
  // For the samples 0, 1 over 0, 0 the pair averages are 1 and 0 and their average is 1, but the
  // exact value is (1 + 2) >> 2 = 0. The averages differ in their lowest bit and one pair is
  // uneven, so 1 is subtracted.
  const __m128i odd = _mm_and_si128(
      _mm_and_si128(_mm_xor_si128(top, bottom), _mm_or_si128(_mm_xor_si128(x0, x1), _mm_xor_si128(y0, y1))),
      _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(top, bottom), odd);
}

// The same for eight samples (64-bit loads: reads a[0..8] and c[0..8] as
// the sample-by-sample rule does).
inline __m128i HalfSampleLine8(const std::uint8_t* a, const std::uint8_t* c, int halfX, int halfY) {
  const __m128i x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  if (!halfX && !halfY) {
    return x0;
  }
  if (halfX && !halfY) {
    return _mm_avg_epu8(x0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 1)));
  }
  const __m128i y0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
  if (!halfX) {
    return _mm_avg_epu8(x0, y0);
  }
  const __m128i x1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 1));
  const __m128i y1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 1));
  const __m128i top = _mm_avg_epu8(x0, x1);
  const __m128i bottom = _mm_avg_epu8(y0, y1);
  const __m128i odd = _mm_and_si128(
      _mm_and_si128(_mm_xor_si128(top, bottom), _mm_or_si128(_mm_xor_si128(x0, x1), _mm_xor_si128(y0, y1))),
      _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(top, bottom), odd);
}

// _mm_sad_epu8 leaves one sum for each half of the vector; the two are added here, at most 16 *
// 255 = 4080.
inline int Sad128(__m128i a, __m128i b) {
  const __m128i s = _mm_sad_epu8(a, b);
  return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}
#endif

}  // namespace

#if defined(__SSE2__)
namespace {

// The interpolated lines of one half-sample position, 16 (kWide) or 8
// samples a line, handed to sink(line index, samples) in order; a line's
// vertical interpolation takes the line below it from the line before,
// with the rule of HalfSampleLine16 (the same results).
template <bool kWide, bool kHalfX, bool kHalfY, class Sink>
void HalfSampleLines(const std::uint8_t* reference, int lineStep, int lines, const Sink& sink) {
  const auto load = [](const std::uint8_t* p) {
    return kWide ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                 : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  };
  const auto line = [&](int i) { return reference + static_cast<std::ptrdiff_t>(i) * lineStep; };
  if (!kHalfY) {
    for (int i = 0; i < lines; ++i) {
      const __m128i x0 = load(line(i));
      sink(i, kHalfX ? _mm_avg_epu8(x0, load(line(i) + 1)) : x0);
    }
  } else if (!kHalfX) {
    __m128i above = load(line(0));
    for (int i = 0; i < lines; ++i) {
      const __m128i below = load(line(i + 1));
      sink(i, _mm_avg_epu8(above, below));
      // The line below becomes the line above of the next round, so each reference line is loaded
      // once.
      above = below;
    }
  } else {
    // Per reference line: the average of horizontal neighbours and their
    // differing lowest bits.
    const auto pairs = [&](int i, __m128i* average, __m128i* differ) {
      const __m128i x0 = load(line(i));
      const __m128i x1 = load(line(i) + 1);
      *average = _mm_avg_epu8(x0, x1);
      *differ = _mm_xor_si128(x0, x1);
    };
    const __m128i one = _mm_set1_epi8(1);
    __m128i top, topDiffer;
    pairs(0, &top, &topDiffer);
    for (int i = 0; i < lines; ++i) {
      __m128i bottom, bottomDiffer;
      pairs(i + 1, &bottom, &bottomDiffer);
      const __m128i odd =
          _mm_and_si128(_mm_and_si128(_mm_xor_si128(top, bottom), _mm_or_si128(topDiffer, bottomDiffer)), one);
      sink(i, _mm_sub_epi8(_mm_avg_epu8(top, bottom), odd));
      // Average and difference bits move on together; mixing those of two lines would break the
      // correction.
      top = bottom;
      topDiffer = bottomDiffer;
    }
  }
}

// Turns the run-time flags into template arguments, so the choice of interpolation is made once
// per block and not in the loop over its lines.
template <bool kWide, class Sink>
void HalfSampleLinesAt(const std::uint8_t* reference, int lineStep, int halfX, int halfY, int lines,
                       const Sink& sink) {
  if (halfX && halfY) {
    HalfSampleLines<kWide, true, true>(reference, lineStep, lines, sink);
  } else if (halfX) {
    HalfSampleLines<kWide, true, false>(reference, lineStep, lines, sink);
  } else if (halfY) {
    HalfSampleLines<kWide, false, true>(reference, lineStep, lines, sink);
  } else {
    HalfSampleLines<kWide, false, false>(reference, lineStep, lines, sink);
  }
}

}  // namespace
#endif

void PredictHalfSample(const std::uint8_t* reference, int lineStep, int halfX, int halfY, int width, int lines,
                       std::uint8_t* out, int outStep) {
#if defined(__SSE2__)
  // Reference and output have separate line steps, so the prediction can go into a compact buffer.
  // Widths 16 and 8 take the vector path and store exactly that many bytes; other widths use the
  // sample loop below.
  const auto at = [out, outStep](int i) { return out + static_cast<std::ptrdiff_t>(i) * outStep; };
  if (width == 16) {
    HalfSampleLinesAt<true>(reference, lineStep, halfX, halfY, lines, [&](int i, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at(i)), v);
    });
    return;
  }
  if (width == 8) {
    HalfSampleLinesAt<false>(reference, lineStep, halfX, halfY, lines, [&](int i, __m128i v) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at(i)), v);
    });
    return;
  }
#endif
  for (int i = 0; i < lines; ++i) {
    const std::uint8_t* a = reference + static_cast<std::ptrdiff_t>(i) * lineStep;
    // Without a vertical half step c equals a, so the next line is not touched.
    const std::uint8_t* c = a + (halfY ? lineStep : 0);
    std::uint8_t* o = out + static_cast<std::ptrdiff_t>(i) * outStep;
    if (!halfX && !halfY) {
      for (int j = 0; j < width; ++j) o[j] = a[j];
    } else if (halfX && !halfY) {
      for (int j = 0; j < width; ++j) o[j] = static_cast<std::uint8_t>((a[j] + a[j + 1] + 1) >> 1);
    } else if (!halfX) {
      for (int j = 0; j < width; ++j) o[j] = static_cast<std::uint8_t>((a[j] + c[j] + 1) >> 1);
    } else {
      // The four-sample mean is rounded once over the whole sum, not as a mean of two rounded
      // means: 10, 11, 12 and 14 give (47 + 2) >> 2 = 12.
      for (int j = 0; j < width; ++j) o[j] = static_cast<std::uint8_t>((a[j] + a[j + 1] + c[j] + c[j + 1] + 2) >> 2);
    }
  }
}

namespace {

// Sum of absolute differences of one 16-sample line.
inline int LineSad16(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i s = _mm_sad_epu8(x, y);
  return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
#else
  int sum = 0;
  for (int j = 0; j < 16; ++j) sum += std::abs(a[j] - b[j]);
  return sum;
#endif
}

}  // namespace

int BlockSadPortable(const std::uint8_t* reference, const std::uint8_t* block, int lineStep, int halfX, int halfY,
                     int lines, int limit) {
  // The result is the exact sum of absolute differences when it is below limit. Once limit is
  // reached the loop stops and a partial sum of at least limit is returned, so callers must
  // compare with the limit they passed and not use such a value as a distance.
  int sum = 0;
#if defined(__SSE2__)
  // Checking the limit every fourth line gives the same search results: a
  // sum that has reached the limit loses either way.
  if ((lines & 3) == 0) {
    for (int i = 0; i < lines; i += 4) {
      for (int k = 0; k < 4; ++k) {
        const std::uint8_t* a = reference + static_cast<std::ptrdiff_t>(i + k) * lineStep;
        sum += Sad128(HalfSampleLine16(a, a + lineStep, halfX, halfY),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + static_cast<std::ptrdiff_t>(i + k) * lineStep)));
      }
      if (sum >= limit) {
        break;
      }
    }
    return sum;
  }
#endif
  // Reached for line counts that are no multiple of four, and for all blocks without SSE2. Here
  // the limit is checked after each line.
  if (!halfX && !halfY) {
    for (int i = 0; i < lines; ++i) {
      sum += LineSad16(reference, block);
      if (sum >= limit) {
        break;
      }
      reference += lineStep;
      block += lineStep;
    }
    return sum;
  }
  std::uint8_t line[16];
  for (int i = 0; i < lines; ++i) {
    // One line at a time is interpolated into the small buffer, so a sum that stops early also
    // saves the interpolation of the remaining lines.
    PredictHalfSample(reference, lineStep, halfX, halfY, 16, 1, line, 16);
    sum += LineSad16(line, block);
    if (sum >= limit) {
      break;
    }
    reference += lineStep;
    block += lineStep;
  }
  return sum;
}

namespace {

#if defined(__SSE2__)
// Sum of squared differences of two 16-sample lines, in four 32-bit lanes.
inline __m128i LineSquares16(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  // Byte differences need nine bits, so the bytes are widened first. _mm_madd_epi16 of a vector
  // with itself squares the differences and adds them in pairs.
  const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high));
}

inline int SumLanes32(__m128i v) {
  // Folds the upper half onto the lower, then the second lane onto the first, leaving the total in
  // lane 0.
  v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
  v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
  return _mm_cvtsi128_si32(v);
}

inline __m128i LoadLine16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

}  // namespace

int BlockSquaredErrorPortable(const std::uint8_t* reference, const std::uint8_t* block, int lineStep, int halfX,
                              int halfY, int lines) {
#if defined(__SSE2__)
  // At most 16 x 255^2 a line: 32-bit lanes hold any block.
  __m128i total = _mm_setzero_si128();
  // There is no limit argument here, so the sum covers all lines. For 16 lines it is at most 256 *
  // 65025 = 16646400.
  HalfSampleLinesAt<true>(reference, lineStep, halfX, halfY, lines, [&](int i, __m128i predicted) {
    total = _mm_add_epi32(total,
                          LineSquares16(predicted, LoadLine16(block + static_cast<std::ptrdiff_t>(i) * lineStep)));
  });
  return SumLanes32(total);
#else
  std::uint8_t line[16];
  int sum = 0;
  for (int i = 0; i < lines; ++i) {
    PredictHalfSample(reference, lineStep, halfX, halfY, 16, 1, line, 16);
    for (int j = 0; j < 16; ++j) {
      const int d = line[j] - block[j];
      sum += d * d;
    }
    reference += lineStep;
    block += lineStep;
  }
  return sum;
#endif
}

namespace {

// Distance of a block to the mean of two predictions. Each reference is interpolated and rounded
// on its own, and the two results are averaged with halves rounded up, so 10 and 13 predict 12.
// The template argument selects squared or absolute differences at compile time.
template <bool kSquared>
int BiBlockDistance(const std::uint8_t* reference1, const std::uint8_t* reference2, const std::uint8_t* block,
                    int lineStep, int halfX1, int halfY1, int halfX2, int halfY2, int lines) {
#if defined(__SSE2__)
  // The byte average rounds up as the prediction does: (p + q + 1) >> 1.
  __m128i total = _mm_setzero_si128();
  for (int i = 0; i < lines; ++i) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(i) * lineStep;
    const std::uint8_t* a = reference1 + offset;
    const std::uint8_t* c = reference2 + offset;
    const __m128i prediction = _mm_avg_epu8(HalfSampleLine16(a, a + lineStep, halfX1, halfY1),
                                            HalfSampleLine16(c, c + lineStep, halfX2, halfY2));
    const __m128i line = LoadLine16(block + offset);
    if constexpr (kSquared) {
      total = _mm_add_epi32(total, LineSquares16(prediction, line));
    } else {
      // _mm_sad_epu8 delivers its sums in 64-bit lanes, so this total is kept and folded
      // differently from the squares, which fill four 32-bit lanes.
      total = _mm_add_epi64(total, _mm_sad_epu8(prediction, line));
    }
  }
  if constexpr (kSquared) {
    return SumLanes32(total);
  } else {
    return _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8));
  }
#else
  std::uint8_t p[16], q[16];
  int sum = 0;
  for (int i = 0; i < lines; ++i) {
    PredictHalfSample(reference1, lineStep, halfX1, halfY1, 16, 1, p, 16);
    PredictHalfSample(reference2, lineStep, halfX2, halfY2, 16, 1, q, 16);
    for (int j = 0; j < 16; ++j) {
      const int d = ((p[j] + q[j] + 1) >> 1) - block[j];
      sum += kSquared ? d * d : std::abs(d);
    }
    reference1 += lineStep;
    reference2 += lineStep;
    block += lineStep;
  }
  return sum;
#endif
}

}  // namespace

int BiBlockSadPortable(const std::uint8_t* reference1, const std::uint8_t* reference2, const std::uint8_t* block,
                       int lineStep, int halfX1, int halfY1, int halfX2, int halfY2, int lines) {
  return BiBlockDistance<false>(reference1, reference2, block, lineStep, halfX1, halfY1, halfX2, halfY2, lines);
}

int BiBlockSquaredErrorPortable(const std::uint8_t* reference1, const std::uint8_t* reference2,
                                const std::uint8_t* block, int lineStep, int halfX1, int halfY1, int halfX2,
                                int halfY2, int lines) {
  return BiBlockDistance<true>(reference1, reference2, block, lineStep, halfX1, halfY1, halfX2, halfY2, lines);
}

// Returns the sum of squares minus the squared sum over 256, which is 256 times the variance of
// the 16 x 16 samples. With half the samples 0 and half 2, the sum is 256 and the squares add to
// 512, giving 512 - 256 = 256 for a variance of 1.
int MacroblockVariancePortable(const std::uint8_t* block, int lineStep) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  __m128i squareSums = zero;
  for (int i = 0; i < 16; ++i) {
    const __m128i line = LoadLine16(block + static_cast<std::ptrdiff_t>(i) * lineStep);
    // Absolute differences against zero are simply the byte values, so this instruction adds up
    // the line.
    sums = _mm_add_epi64(sums, _mm_sad_epu8(line, zero));
    const __m128i low = _mm_unpacklo_epi8(line, zero);
    const __m128i high = _mm_unpackhi_epi8(line, zero);
    squareSums = _mm_add_epi32(squareSums, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
  }
  const int total = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  // The sum can reach 256 * 255 = 65280, whose square of about 4.26e9 exceeds 32 bits; the product
  // is therefore made in 64 bits and narrowed after the division.
  return SumLanes32(squareSums) - static_cast<int>(static_cast<std::int64_t>(total) * total / 256);
#else
  int sum = 0;
  int squares = 0;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const int v = block[j];
      sum += v;
      squares += v * v;
    }
    block += lineStep;
  }
  return squares - static_cast<int>(static_cast<std::int64_t>(sum) * sum / 256);
#endif
}

// ---- Block search ----------------------------------------------------------------------

int HalfSampleStepPortable(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX,
                             int bestY, int blockHeight, int planeWidth, int planeHeight, int* outX, int* outY) {
  const auto at = [lineStep](const std::uint8_t* plane, int px, int py) {
    return plane + static_cast<std::ptrdiff_t>(py) * lineStep + px;
  };
  // From here on positions count half samples. The upper bounds are twice the last full-sample
  // position, so on a 720-sample line hx ends at 2 * 704 = 1408, and a half position before it
  // still finds its extra column inside the plane.
  const int centreX = 2 * bestX;
  const int centreY = 2 * bestY;
  const int maxX = 2 * (planeWidth - 16);
  const int maxY = 2 * (planeHeight - blockHeight);
  // One more than a 16 x 16 block can differ (65280) would already do; with 65536 the first
  // position inside the plane is accepted.
  int best = 65536;
  int bestHx = centreX;
  int bestHy = centreY;
  for (int hy = centreY - 1; hy <= centreY + 1 && best != 0; ++hy) {
    if (hy < 0 || hy > maxY) {
      continue;
    }
    for (int hx = centreX - 1; hx <= centreX + 1 && best != 0; ++hx) {
      if (hx < 0 || hx > maxX) {
        continue;
      }
      // The upper bits of the position select the sample and the lowest bit the half step: hx = 33
      // means sample 16 plus a half. The best sum so far serves as the limit.
      const int d = BlockSadPortable(at(reconRef, hx >> 1, hy >> 1), block, lineStep, hx & 1, hy & 1, blockHeight,
                                     best);
      // Ties keep the position met first, scanning from the top left, so the centre has no
      // advantage over an equal neighbour before it. HalfSampleStep depends on the same order.
      if (d < best) {
        best = d;
        bestHx = hx;
        bestHy = hy;
      }
    }
  }
  *outX = bestHx;
  *outY = bestHy;
  return best;
}

namespace {

#if defined(__SSE2__)
// (a + b + c + d + 2) >> 2 of four byte vectors from their pair averages
// ab = avg(a, b) and cd = avg(c, d) (see HalfSampleLine16).
inline __m128i Average4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i ab, __m128i cd) {
  // Applies the correction explained at HalfSampleLine16, with the pair averages handed in because
  // the caller needs them for other positions too.
  const __m128i odd = _mm_and_si128(
      _mm_and_si128(_mm_xor_si128(ab, cd), _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d))),
      _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(ab, cd), odd);
}
#endif

}  // namespace

int HalfSampleStep(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX, int bestY,
                   int blockHeight, int planeWidth, int planeHeight, int* outX, int* outY) {
#if defined(__SSE2__)
  // Which of the three columns and rows of positions lie inside the picture.
  const bool left = bestX >= 1, right = bestX + 1 <= planeWidth - 16;
  const bool top = bestY >= 1, bottom = bestY + 1 <= planeHeight - blockHeight;
  // The wide version is used when the lines above and below the block exist and the height is
  // even; it is not told the plane's height.
  if (top && bottom && (blockHeight & 1) == 0 && HaveWideBlockSearch()) {
    return HalfSampleStepWide(reconRef, block, lineStep, bestX, bestY, blockHeight, planeWidth, outX, outY);
  }
  // Every position's sum in full: a sum the position by position step stops
  // early is at least the best sum so far, and loses either way.
  __m128i sums[9];
  for (__m128i& sum : sums) {
    sum = _mm_setzero_si128();
  }
  const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // The three loads of a reference line (columns bestX - 1, bestX, bestX + 1;
  // the centre again for a column outside the picture) and their averages.
  struct SLine {
    __m128i l, c, r, lc, cr;
  };
  const auto line = [&](int row) {
    const std::uint8_t* p = reconRef + static_cast<std::ptrdiff_t>(row) * lineStep + bestX;
    SLine v;
    v.c = load(p);
    // Outside the plane the centre column stands in, so no sample beyond the edge is read. The
    // sums made from it are meaningless and are skipped through inside.
    v.l = left ? load(p - 1) : v.c;
    v.r = right ? load(p + 1) : v.c;
    v.lc = _mm_avg_epu8(v.l, v.c);
    v.cr = _mm_avg_epu8(v.c, v.r);
    return v;
  };
  // The three predictions between lines a and b (a vertical half step).
  const auto between = [&](const SLine& a, const SLine& b, __m128i s, __m128i* sum) {
    // Slots 0 to 2 of the given sums are the left, middle and right position of one row. The
    // caller passes sums for the upper row and sums + 6 for the lower one.
    sum[0] = _mm_add_epi64(sum[0], _mm_sad_epu8(Average4(a.l, a.c, b.l, b.c, a.lc, b.lc), s));
    sum[1] = _mm_add_epi64(sum[1], _mm_sad_epu8(_mm_avg_epu8(a.c, b.c), s));
    sum[2] = _mm_add_epi64(sum[2], _mm_sad_epu8(Average4(a.c, a.r, b.c, b.r, a.cr, b.cr), s));
  };
  // At the top edge the centre line is loaded in place of the missing one; it is not used, since
  // the upper row is left out.
  SLine above = line(bestY - (top ? 1 : 0));
  SLine centre = line(bestY);
  for (int i = 0; i < blockHeight; ++i) {
    const __m128i s = load(block + static_cast<std::ptrdiff_t>(i) * lineStep);
    const SLine below = bottom ? line(bestY + i + 1) : centre;
    if (top) {
      between(above, centre, s, sums);
    }
    sums[3] = _mm_add_epi64(sums[3], _mm_sad_epu8(centre.lc, s));
    sums[4] = _mm_add_epi64(sums[4], _mm_sad_epu8(centre.c, s));
    sums[5] = _mm_add_epi64(sums[5], _mm_sad_epu8(centre.cr, s));
    if (bottom) {
      between(centre, below, s, sums + 6);
    }
    above = centre;
    // At the bottom edge no line below was loaded, so the next centre line is fetched here. After
    // the last line of the block that would lie outside the plane, and the current line is loaded
    // again instead.
    centre = bottom ? below : line(bestY + i + 1 < planeHeight ? bestY + i + 1 : bestY + i);
  }
  // Listed row by row from the top left, the order in which the portable step visits the
  // positions. With the strict comparison below, ties fall on the same position in both. Index 5,
  // for example, decodes to 5 % 3 - 1 = 1 and 5 / 3 - 1 = 0, half a sample to the right.
  const bool inside[9] = {top && left, top, top && right, left, true, right, bottom && left, bottom, bottom && right};
  int best = 65536;
  int bestK = 4;
  for (int k = 0; k < 9 && best != 0; ++k) {
    if (!inside[k]) {
      continue;
    }
    const int d = _mm_cvtsi128_si32(sums[k]) + _mm_cvtsi128_si32(_mm_srli_si128(sums[k], 8));
    if (d < best) {
      best = d;
      bestK = k;
    }
  }
  *outX = 2 * bestX + bestK % 3 - 1;
  *outY = 2 * bestY + bestK / 3 - 1;
  return best;
#else
  return HalfSampleStepPortable(reconRef, block, lineStep, bestX, bestY, blockHeight, planeWidth, planeHeight, outX,
                                  outY);
#endif
}

int FullSearchPortable(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                       int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                       int planeHeight, int /*seedX*/, int /*seedY*/, int* outX, int* outY) {
  // The window is cut so that the whole block stays inside the plane. The start position (x, y) is
  // measured without this test and must therefore lie inside already.
  const int xMin = std::max(0, x - rangeX);
  const int xMax = std::min(planeWidth - 16, x + rangeX);
  const int yMin = std::max(0, y - rangeY);
  const int yMax = std::min(planeHeight - blockHeight, y + rangeY);
  const auto at = [lineStep](const std::uint8_t* plane, int px, int py) {
    return plane + static_cast<std::ptrdiff_t>(py) * lineStep + px;
  };
  int bestX = x;
  int bestY = y;
  // The full-sample search compares with sourceRef, while the half-sample step at the end compares
  // with reconRef; the sum returned belongs to the latter.
  int best = BlockSadPortable(at(sourceRef, x, y), block, lineStep, 0, 0, blockHeight, 65536);
  const int rings = std::max(rangeX, rangeY);
  // Visits square rings around the start, from near to far. Ring l begins at its top left corner
  // and has 8 * l positions: 2 * l steps right, then down, left and up. Ring 1 thus covers the 8
  // direct neighbours.
  for (int l = 1; l <= rings; ++l) {
    int px = x - l;
    int py = y - l;
    for (int k = 0; k < 8 * l; ++k) {
      // Rings run up to the larger of the two ranges, so positions beyond the shorter range or the
      // plane are stepped over here.
      if (px >= xMin && px <= xMax && py >= yMin && py <= yMax) {
        const int d = BlockSadPortable(at(sourceRef, px, py), block, lineStep, 0, 0, blockHeight, best);
        // An equal sum does not replace the best one, so among equals the position visited first
        // wins, which favours the inner rings and short vectors.
        if (d < best) {
          best = d;
          bestX = px;
          bestY = py;
        }
      }
      if (k < 2 * l) {
        ++px;
      } else if (k < 4 * l) {
        ++py;
      } else if (k < 6 * l) {
        --px;
      } else {
        --py;
      }
    }
  }
  // Half-sample refinement on the reconstruction.
  return HalfSampleStepPortable(reconRef, block, lineStep, bestX, bestY, blockHeight, planeWidth, planeHeight, outX, outY);
}

namespace {

// The block being searched for, its lines kept at hand so that every
// full-sample position costs only the reference loads.
class CSearchBlock {
 public:
  // Loads up to 16 lines ahead, but keeps the pointer as well for the path that reads the block
  // directly. The block must therefore outlive this object and stay unchanged while it is in use.
  CSearchBlock(const std::uint8_t* block, int lineStep, int lines) : m_block(block), m_step(lineStep), m_lines(lines) {
#if defined(__SSE2__)
    for (int i = 0; i < std::min(lines, kMaxLines); ++i) {
      m_rows[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + static_cast<std::ptrdiff_t>(i) * lineStep));
    }
#endif
  }

  // The SAD at a full-sample reference position; the sum stops growing
  // once it reaches limit (checked every fourth line, which gives the same
  // comparisons: a sum at or above the limit loses either way).
  int Sad(const std::uint8_t* reference, int limit) const {
#if defined(__SSE2__)
    // Heights that are no multiple of four, or that exceed the stored lines, go to
    // BlockSadPortable below.
    if ((m_lines & 3) == 0 && m_lines <= kMaxLines) {
      int sum = 0;
      for (int i = 0; i < m_lines; i += 4) {
        const std::uint8_t* r = reference + static_cast<std::ptrdiff_t>(i) * m_step;
        __m128i s = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)), m_rows[i]);
        s = _mm_add_epi64(
            s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + m_step)), m_rows[i + 1]));
        s = _mm_add_epi64(
            s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * m_step)), m_rows[i + 2]));
        s = _mm_add_epi64(
            s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 3 * m_step)), m_rows[i + 3]));
        // Four lines are summed in the vector before the total is moved to an ordinary register
        // for the comparison, which keeps that slower step to once per four lines.
        sum += _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
        if (sum >= limit) {
          break;
        }
      }
      return sum;
    }
#endif
    return BlockSadPortable(reference, m_block, m_step, 0, 0, m_lines, limit);
  }

  static constexpr bool kFirstLineSums = false;

 private:
  static constexpr int kMaxLines = 16;
  const std::uint8_t* m_block;
  int m_step;
  int m_lines;
#if defined(__SSE2__)
  __m128i m_rows[kMaxLines];
#endif
};

}  // namespace

int FullSearchCentreFirstNarrow(const std::uint8_t* sourceRef, const std::uint8_t* reconRef,
                                const std::uint8_t* block, int lineStep, int x, int y, int rangeX, int rangeY,
                                int blockHeight, int planeWidth, int planeHeight, int seedX, int seedY, int* outX,
                                int* outY) {
  // The search template takes the block through this object's Sad, so the narrow version differs
  // from others in how a sum is computed, not in the search logic.
  const CSearchBlock search(block, lineStep, blockHeight);
  return CentreFirstBlockSearch(search, sourceRef, reconRef, block, lineStep, x, y, rangeX, rangeY, blockHeight,
                                planeWidth, planeHeight, seedX, seedY, outX, outY);
}

namespace {

// The portable block SAD, one position at a time.
class CPortableSearchBlock {
 public:
  CPortableSearchBlock(const std::uint8_t* block, int lineStep, int lines)
      : m_block(block), m_step(lineStep), m_lines(lines) {}
  // Same contract as CSearchBlock::Sad, which lets both classes serve the same search template:
  // exact below limit, otherwise some value of at least limit.
  int Sad(const std::uint8_t* reference, int limit) const {
    return BlockSadPortable(reference, m_block, m_step, 0, 0, m_lines, limit);
  }

 private:
  const std::uint8_t* m_block;
  int m_step;
  int m_lines;
};

}  // namespace

int PredictiveSearchPortable(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                             int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                             const int* candidates, int candidateCount, int* outX, int* outY) {
  // Passes the plain block class to the shared template; PredictiveSearchNarrow passes the
  // preloading one. As their sums compare alike against a limit, the choice affects the speed and
  // not the position found.
  const CPortableSearchBlock search(block, lineStep, blockHeight);
  return PredictiveBlockSearch(search, sourceRef, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                               planeHeight, candidates, candidateCount, outX, outY);
}

int PredictiveSearchNarrow(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                           int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                           const int* candidates, int candidateCount, int* outX, int* outY) {
  const CSearchBlock search(block, lineStep, blockHeight);
  return PredictiveBlockSearch(search, sourceRef, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                               planeHeight, candidates, candidateCount, outX, outY);
}

// The processor is asked once and the answer kept. In a build without the macro the result is
// false, so the dispatchers below do not take their wide branch.
bool HaveWideBlockSearch() {
#if defined(CORVALA_WIDE_BLOCK_SEARCH)
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
#else
  return false;
#endif
}

// Tries the wide version first, then SSE2 where the compiler target has it, then the plain
// transform. The dispatchers below follow the same order.
void ForwardDctFast(std::int16_t* block) {
  if (HaveWideBlockSearch()) {
    ForwardDctWide(block);
    return;
  }
#if defined(__SSE2__)
  ForwardDctSse2(block);
#else
  ForwardDctPortable(block);
#endif
}

void DequantiseInterFast(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser) {
  if (HaveWideBlockSearch()) {
    DequantiseInterWide(source, destination, matrix, quantiser);
    return;
  }
#if defined(__SSE2__)
  DequantiseInterSse2(source, destination, matrix, quantiser);
#else
  DequantiseInterPortable(source, destination, matrix, quantiser);
#endif
}

void InverseDctFast(std::int16_t* block) {
  if (HaveWideBlockSearch()) {
    InverseDctWide(block);
    return;
  }
#if defined(__SSE2__)
  InverseDctSse2(block);
#else
  InverseDctPortable(block);
#endif
}

int FullSearchCentreFirst(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                          int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                          int planeHeight, int seedX, int seedY, int* outX, int* outY) {
  if (HaveWideBlockSearch()) {
    return FullSearchCentreFirstWide(sourceRef, reconRef, block, lineStep, x, y, rangeX, rangeY, blockHeight,
                                     planeWidth, planeHeight, seedX, seedY, outX, outY);
  }
  // The narrow version needs no SSE2 test of its own here, because CSearchBlock falls back to the
  // plain sum when the target lacks it.
  return FullSearchCentreFirstNarrow(sourceRef, reconRef, block, lineStep, x, y, rangeX, rangeY, blockHeight,
                                     planeWidth, planeHeight, seedX, seedY, outX, outY);
}

int PredictiveSearchFast(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY) {
  if (HaveWideBlockSearch()) {
    return PredictiveSearchWide(sourceRef, block, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                                planeHeight, candidates, candidateCount, outX, outY);
  }
  return PredictiveSearchNarrow(sourceRef, block, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                                planeHeight, candidates, candidateCount, outX, outY);
}

// ---- Table -----------------------------------------------------------------------------

namespace {

// The entries are matched to the members of SEncoderKernels by position. Forward and inverse
// transforms share one signature, so exchanging them here would compile without complaint; a new
// member has to be inserted at the same place in both.
constexpr SEncoderKernels kPortableColumn = {
    ForwardDctPortable,        SubtractPredictionPortable, InverseDctPortable,
    AddPredictionPortable,     DequantiseInterPortable,    FullSearchPortable,
    BlockSquaredErrorPortable, BiBlockSadPortable,         BiBlockSquaredErrorPortable,
    MacroblockVariancePortable, QuantiseIntraPortable,     DequantiseIntraPortable,
    DequantiseIntraMpeg1Portable, QuantiseInterPortable,   PredictiveSearchPortable,
};

// The SSE2 column differs from the portable one in its block search only
// (centre first, the same positions); every other member gives the portable
// results (their inner loops use SSE2 where the compiler target has it).
constexpr SEncoderKernels MakeSse2Column() {
  // Starts as a copy of the portable column, so a member not named below keeps its plain version,
  // among them the MPEG-1 intra dequantiser and the prediction kernels.
  SEncoderKernels column = kPortableColumn;
  // The two searches are set outside the SSE2 condition because they work on any target through
  // their own fallbacks.
  column.fullSearch = FullSearchCentreFirst;
  column.predictiveSearch = PredictiveSearchFast;
#if defined(__SSE2__)
  column.forwardDct = ForwardDctFast;
  column.inverseDct = InverseDctFast;
  column.dequantiseInter = DequantiseInterFast;
  column.dequantiseIntra = DequantiseIntraSse2;
  column.quantiseIntra = QuantiseIntraSse2;
  column.quantiseInter = QuantiseInterSse2;
#endif
  return column;
}

}  // namespace

// Indexed by CPU level: the first and third levels use the portable column and the second the SSE2
// one. The number of entries must follow kCpuLevelCount, since an entry left out would be filled
// with null pointers.
const std::array<SEncoderKernels, kCpuLevelCount> kEncoderKernelTable = {kPortableColumn, MakeSse2Column(),
                                                                         kPortableColumn};
