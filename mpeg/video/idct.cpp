/*
 * Turns 64 DCT coefficients into samples with a separable integer transform: eight 1-D passes over
 * the rows, then passes over the columns for the full 8x8 size, and the reverse order for the 4x4
 * and 2x2 sizes. The plain row pass leaves results 8 times too large in the block itself, and the
 * column pass counts on that gain, so neither can be run alone or swapped. The SSE2 form does the
 * same arithmetic on whole registers, picks a shortcut for sparse blocks and hands finished rows
 * to a callback, which stores them or adds them to a picture. Callers select a routine through the
 * tables at the end.
 */
#include "mpeg/video/idct.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The factors have 11 fractional bits: sqrt(2) * cos(pi / 16) = 1.38704, times 2048, rounds to
// 2841. Index 4 needs no constant because sqrt(2) * cos(4 * pi / 16) is 1, so coefficients 0 and 4
// are scaled by a plain 2048.
constexpr int W1 = 2841;  // 2048 * sqrt(2) * cos(1 * pi / 16)
constexpr int W2 = 2676;  // 2048 * sqrt(2) * cos(2 * pi / 16)
constexpr int W3 = 2408;  // 2048 * sqrt(2) * cos(3 * pi / 16)
constexpr int W5 = 1609;  // 2048 * sqrt(2) * cos(5 * pi / 16)
constexpr int W6 = 1108;  // 2048 * sqrt(2) * cos(6 * pi / 16)
constexpr int W7 = 565;   // 2048 * sqrt(2) * cos(7 * pi / 16)

inline int Clip256(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -256, 255)); }

// (181 * x + 128) >> 8 without overflow.
inline std::int64_t Scale181(std::int64_t x) { return (181 * x + 128) >> 8; }

// Splits the row into an even part (e1 to e4, from coefficients 0, 2, 4, 6) and an odd part (o1 to
// o4). Outputs i and 7 - i share the same two parts and differ only in the sign of the odd one.
void IdctRow(std::int16_t* row) {
  const int k0 = row[0], k1 = row[1], k2 = row[2], k3 = row[3];
  const int k4 = row[4], k5 = row[5], k6 = row[6], k7 = row[7];
  // With only k0 set the full path would give (2048 * k0 + 128) >> 8, which is exactly 8 * k0, so
  // the shortcut changes no result: 100 gives 800 either way.
  if ((k1 | k2 | k3 | k4 | k5 | k6 | k7) == 0) {
    const auto dc = static_cast<std::int16_t>(k0 * 8);
    for (int i = 0; i < 8; ++i) {
      row[i] = dc;
    }
    return;
  }
  // The 128 is half of the final divisor 256, so the shift by 8 rounds to nearest. Of the 11 scale
  // bits 3 remain, which is the gain of 8 that IdctColumn removes.
  const int x0 = k0 * 2048 + 128;
  const int x1 = k4 * 2048;
  const int o1 = W1 * k1 + W7 * k7;
  const int o2 = W7 * k1 - W1 * k7;
  const int o3 = W3 * k3 + W5 * k5;
  const int o4 = W3 * k5 - W5 * k3;
  const int e1 = x0 + x1;
  const int e2 = x0 - x1;
  const int e3 = W2 * k2 + W6 * k6;
  const int e4 = W6 * k2 - W2 * k6;
  // The sums themselves would fit in 32 bits, but the product by 181 would not once its operand
  // passes about 11.8 million, so everything leading to Scale181 is kept in 64 bits.
  const std::int64_t p = std::int64_t{o1} + o3;
  const std::int64_t q = std::int64_t{o2} + o4;
  const std::int64_t a = std::int64_t{o1} - o3;
  const std::int64_t b = std::int64_t{o2} - o4;
  // 181 / 256 approximates 1 / sqrt(2), which yields the odd parts of outputs 1, 2, 5 and 6
  // without further cosine products. With k1 = 1 alone, a + b = 2841 + 565 = 3406 and u = (181 *
  // 3406 + 128) >> 8 = 2408, which is W3.
  const std::int64_t u = Scale181(a + b);
  const std::int64_t v = Scale181(a - b);
  // The row results are kept in the block's 16-bit entries.
  row[0] = static_cast<std::int16_t>((e1 + e3 + p) >> 8);
  row[1] = static_cast<std::int16_t>((e2 + e4 + u) >> 8);
  row[2] = static_cast<std::int16_t>((e2 - e4 + v) >> 8);
  row[3] = static_cast<std::int16_t>((e1 - e3 + q) >> 8);
  row[4] = static_cast<std::int16_t>((e1 - e3 - q) >> 8);
  row[5] = static_cast<std::int16_t>((e2 - e4 - v) >> 8);
  row[6] = static_cast<std::int16_t>((e2 + e4 - u) >> 8);
  row[7] = static_cast<std::int16_t>((e1 + e3 - p) >> 8);
}

// Same butterfly as IdctRow on entries 8 apart, but limited to -256..255. It expects row-pass
// output: a DC of 80 arrives as 640 and leaves as (640 + 32) >> 6 = 10, one eighth of the DC.
void IdctColumn(std::int16_t* column) {
  const int k0 = column[0], k1 = column[8], k2 = column[16], k3 = column[24];
  const int k4 = column[32], k5 = column[40], k6 = column[48], k7 = column[56];
  if ((k1 | k2 | k3 | k4 | k5 | k6 | k7) == 0) {
    const auto dc = static_cast<std::int16_t>(Clip256((k0 + 32) >> 6));
    for (int i = 0; i < 8; ++i) {
      column[8 * i] = dc;
    }
    return;
  }
  // The scale here is 8 bits rather than 11, and 8192 is half of the final divisor 1 << 14. That
  // shift removes the 8 scale bits plus 6 more: 3 for the row gain and 3 for the transform's own
  // division by 8.
  const int x0 = k0 * 256 + 8192;
  const int x1 = k4 * 256;
  // The products carry 11 fractional bits; the rounded shift by 3 brings them to the 8 bits of x0
  // and x1 so that they can be added. The SIMD passes must round at this same point to match bit
  // for bit.
  const int o1 = (W1 * k1 + W7 * k7 + 4) >> 3;
  const int o2 = (W7 * k1 - W1 * k7 + 4) >> 3;
  const int o3 = (W3 * k3 + W5 * k5 + 4) >> 3;
  const int o4 = (W3 * k5 - W5 * k3 + 4) >> 3;
  const int e1 = x0 + x1;
  const int e2 = x0 - x1;
  const int e3 = (W2 * k2 + W6 * k6 + 4) >> 3;
  const int e4 = (W6 * k2 - W2 * k6 + 4) >> 3;
  const std::int64_t p = std::int64_t{o1} + o3;
  const std::int64_t q = std::int64_t{o2} + o4;
  const std::int64_t a = std::int64_t{o1} - o3;
  const std::int64_t b = std::int64_t{o2} - o4;
  const std::int64_t u = Scale181(a + b);
  const std::int64_t v = Scale181(a - b);
  column[0] = static_cast<std::int16_t>(Clip256((e1 + e3 + p) >> 14));
  column[8] = static_cast<std::int16_t>(Clip256((e2 + e4 + u) >> 14));
  column[16] = static_cast<std::int16_t>(Clip256((e2 - e4 + v) >> 14));
  column[24] = static_cast<std::int16_t>(Clip256((e1 - e3 + q) >> 14));
  column[32] = static_cast<std::int16_t>(Clip256((e1 - e3 - q) >> 14));
  column[40] = static_cast<std::int16_t>(Clip256((e2 - e4 - v) >> 14));
  column[48] = static_cast<std::int16_t>(Clip256((e2 + e4 - u) >> 14));
  column[56] = static_cast<std::int16_t>(Clip256((e1 + e3 - p) >> 14));
}

// One 4-point pass of the reduced transform on the values k[0..7] at the
// given stride (entry 4 unused); writes four values.
template <class Out>
void Reduced4(const std::int64_t k[8], int shift, Out out) {
  // Each output is the mean of two neighbouring outputs of an 8-point transform, and coefficient 4
  // cancels in such a mean. For coefficient 1 the factor is 20995 / 16384 = 1.281, which is
  // sqrt(2) * (cos(pi / 16) + cos(3 * pi / 16)) / 2.
  const std::int64_t t0 = k[0] << 14;
  const std::int64_t t2 = 15137 * k[2] - 6270 * k[6];
  const std::int64_t s0 = t0 + t2;
  const std::int64_t s2 = t0 - t2;
  const std::int64_t o0 = -1730 * k[7] + 11893 * k[5] - 17799 * k[3] + 8697 * k[1];
  const std::int64_t o2 = -4176 * k[7] - 4926 * k[5] + 7373 * k[3] + 20995 * k[1];
  out(0, (s0 + o2) >> shift);
  out(1, (s2 + o0) >> shift);
  out(2, (s2 - o0) >> shift);
  out(3, (s0 - o2) >> shift);
}

// The 2-point counterpart of Reduced4: each output is the mean of four neighbours, in which
// coefficients 2, 4 and 6 all cancel, so only 0 and the odd ones are read.
template <class Out>
void Reduced2(const std::int64_t k[8], int shift, Out out) {
  const std::int64_t t = k[0] << 15;
  const std::int64_t o = -5906 * k[7] + 6967 * k[5] - 10426 * k[3] + 29692 * k[1];
  out(0, (t + o) >> shift);
  out(1, (t - o) >> shift);
}

}  // namespace

// The order is fixed: the columns read the row results from the same block.
void Idct8x8(std::int16_t* block) {
  for (int r = 0; r < 8; ++r) {
    IdctRow(block + 8 * r);
  }
  for (int c = 0; c < 8; ++c) {
    IdctColumn(block + c);
  }
}

// Columns go first here, into a wider work array. Unlike Idct8x8, the results are narrowed to 16
// bits without being limited to -256..255, so a caller must do its own limiting.
void Idct4x4(std::int16_t* block) {
  // Column 4 is left out because the second pass does not read entry 4 of a row.
  static constexpr int kColumns[7] = {0, 1, 2, 3, 5, 6, 7};
  std::int64_t work[4][8] = {};
  for (int c : kColumns) {
    std::int64_t k[8];
    for (int r = 0; r < 8; ++r) {
      k[r] = block[8 * r + c];
    }
    // Equals Reduced4 with only k[0] set: (k[0] << 14) >> 12 is k[0] * 4. k[4] is not tested since
    // it has no influence on the full path either.
    if ((k[1] | k[2] | k[3] | k[5] | k[6] | k[7]) == 0) {
      for (int r = 0; r < 4; ++r) {
        work[r][c] = k[0] * 4;
      }
      continue;
    }
    Reduced4(k, 12, [&](int r, std::int64_t v) { work[r][c] = v; });
  }
  std::int16_t out[16];
  for (int r = 0; r < 4; ++r) {
    // The shift by 19 divides the first-pass values by 32 in effect: a DC of 80 becomes 320, then
    // 320 * 16384 >> 19 = 10. With no rounding term, negative values round downwards.
    Reduced4(work[r], 19, [&](int c, std::int64_t v) { out[4 * r + c] = static_cast<std::int16_t>(v); });
  }
  std::copy(out, out + 16, block);
}

void Idct2x2(std::int16_t* block) {
  // Only these columns are transformed, as Reduced2 ignores entries 2, 4 and 6 of the rows it gets
  // in the second pass.
  static constexpr int kColumns[5] = {0, 1, 3, 5, 7};
  std::int64_t work[2][8] = {};
  for (int c : kColumns) {
    std::int64_t k[8];
    for (int r = 0; r < 8; ++r) {
      k[r] = block[8 * r + c];
    }
    if ((k[1] | k[3] | k[5] | k[7]) == 0) {
      work[0][c] = work[1][c] = k[0] * 4;
      continue;
    }
    Reduced2(k, 13, [&](int r, std::int64_t v) { work[r][c] = v; });
  }
  std::int16_t out[4];
  for (int r = 0; r < 2; ++r) {
    // With t scaled by 1 << 15, the shifts of 13 and 20 give the same gains as in Idct4x4: times
    // 4, then divided by 32.
    Reduced2(work[r], 20, [&](int c, std::int64_t v) { out[2 * r + c] = static_cast<std::int16_t>(v); });
  }
  std::copy(out, out + 4, block);
}

#if defined(__SSE2__)
namespace {

// Interleaves 16-bit, then 32-bit, then 64-bit units: b0 holds columns 0 and 1 of rows 0 to 3, and
// joined with b4 it gives columns 0 and 1 in full. Applying it twice restores the original layout,
// which DenseIdct relies on.
inline void Transpose8x8(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3, __m128i& r4, __m128i& r5,
                         __m128i& r6, __m128i& r7) {
  const __m128i a0 = _mm_unpacklo_epi16(r0, r1);
  const __m128i a1 = _mm_unpackhi_epi16(r0, r1);
  const __m128i a2 = _mm_unpacklo_epi16(r2, r3);
  const __m128i a3 = _mm_unpackhi_epi16(r2, r3);
  const __m128i a4 = _mm_unpacklo_epi16(r4, r5);
  const __m128i a5 = _mm_unpackhi_epi16(r4, r5);
  const __m128i a6 = _mm_unpacklo_epi16(r6, r7);
  const __m128i a7 = _mm_unpackhi_epi16(r6, r7);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  r0 = _mm_unpacklo_epi64(b0, b4);
  r1 = _mm_unpackhi_epi64(b0, b4);
  r2 = _mm_unpacklo_epi64(b1, b5);
  r3 = _mm_unpackhi_epi64(b1, b5);
  r4 = _mm_unpacklo_epi64(b2, b6);
  r5 = _mm_unpackhi_epi64(b2, b6);
  r6 = _mm_unpacklo_epi64(b3, b7);
  r7 = _mm_unpackhi_epi64(b3, b7);
}

// Puts a in the low half of each 32-bit lane and b in the high half. After unpacking (x, y),
// _mm_madd_epi16 then gives a * x + b * y, so the argument order must follow the unpack order.
inline __m128i Pair(short a, short b) {
  return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// (181 * x + 128) >> 8 on four 32-bit lanes, exact for every 32-bit x:
// 181 * (x >> 8) + ((181 * (x & 255) + 128) >> 8).
inline __m128i Scale181x4(__m128i x) {
  // SSE2 has no low 32-bit multiply, so 181 is built from shifts as 128 + 32 + 16 + 4 + 1.
  // Splitting x keeps the product in range; x = -1 gives high = -1 and low = 255, so -181 +
  // ((46155 + 128) >> 8) = -181 + 180 = -1, as the 64-bit form does.
  const __m128i high = _mm_srai_epi32(x, 8);
  __m128i high181 = _mm_add_epi32(_mm_slli_epi32(high, 7), _mm_slli_epi32(high, 5));
  high181 = _mm_add_epi32(high181, _mm_add_epi32(_mm_slli_epi32(high, 4), _mm_slli_epi32(high, 2)));
  high181 = _mm_add_epi32(high181, high);
  const __m128i low = _mm_and_si128(x, _mm_set1_epi32(255));
  const __m128i low181 = _mm_mullo_epi16(low, _mm_set1_epi32(181));  // < 65536, high halves 0
  const __m128i lowPart = _mm_srli_epi32(_mm_add_epi32(low181, _mm_set1_epi32(128)), 8);
  return _mm_add_epi32(high181, lowPart);
}

// One pass of the transform on eight lanes: in[j] holds coefficient j of
// each lane's row (or column). The row pass (column = false) keeps 11-bit
// scaled products and shifts by 8; the column pass rounds each product
// (+4 >> 3), shifts by 14 and limits to -256..255.
template <bool kColumn, bool kUpperLanesZero = false>
inline void Pass8(__m128i in[8]) {
  const __m128i c04lo = _mm_unpacklo_epi16(in[0], in[4]);
  const __m128i c04hi = _mm_unpackhi_epi16(in[0], in[4]);
  const __m128i c17lo = _mm_unpacklo_epi16(in[1], in[7]);
  const __m128i c17hi = _mm_unpackhi_epi16(in[1], in[7]);
  const __m128i c35lo = _mm_unpacklo_epi16(in[3], in[5]);
  const __m128i c35hi = _mm_unpackhi_epi16(in[3], in[5]);
  const __m128i c26lo = _mm_unpacklo_epi16(in[2], in[6]);
  const __m128i c26hi = _mm_unpackhi_epi16(in[2], in[6]);

  constexpr short kScale = kColumn ? 256 : 2048;
  const __m128i kPlus = Pair(kScale, kScale);
  const __m128i kMinus = Pair(kScale, static_cast<short>(-kScale));
  const __m128i bias = _mm_set1_epi32(kColumn ? 8192 : 128);
  const __m128i four = _mm_set1_epi32(4);

  __m128i out[2][8];
  // The caller must guarantee that lanes 4 to 7 of all eight inputs are zero, as their contents
  // are not looked at.
  if (kUpperLanesZero) {
    // Lanes 4 to 7 hold zeros: each of their results is the rounding bias
    // shifted out, 0.
    for (int j = 0; j < 8; ++j) {
      out[1][j] = _mm_setzero_si128();
    }
  }
  for (int half = 0; half < (kUpperLanesZero ? 1 : 2); ++half) {
    const __m128i c04 = half ? c04hi : c04lo;
    const __m128i c17 = half ? c17hi : c17lo;
    const __m128i c35 = half ? c35hi : c35lo;
    const __m128i c26 = half ? c26hi : c26lo;
    const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(c04, kPlus), bias);
    const __m128i e2 = _mm_add_epi32(_mm_madd_epi16(c04, kMinus), bias);
    __m128i o1 = _mm_madd_epi16(c17, Pair(W1, W7));
    __m128i o2 = _mm_madd_epi16(c17, Pair(W7, -W1));
    __m128i o3 = _mm_madd_epi16(c35, Pair(W3, W5));
    // The c35 lanes hold coefficient 3 low and 5 high, so the negative factor comes first to form
    // W3 * k5 - W5 * k3.
    __m128i o4 = _mm_madd_epi16(c35, Pair(-W5, W3));
    __m128i e3 = _mm_madd_epi16(c26, Pair(W2, W6));
    __m128i e4 = _mm_madd_epi16(c26, Pair(W6, -W2));
    if (kColumn) {
      o1 = _mm_srai_epi32(_mm_add_epi32(o1, four), 3);
      o2 = _mm_srai_epi32(_mm_add_epi32(o2, four), 3);
      o3 = _mm_srai_epi32(_mm_add_epi32(o3, four), 3);
      o4 = _mm_srai_epi32(_mm_add_epi32(o4, four), 3);
      e3 = _mm_srai_epi32(_mm_add_epi32(e3, four), 3);
      e4 = _mm_srai_epi32(_mm_add_epi32(e4, four), 3);
    }
    const __m128i p = _mm_add_epi32(o1, o3);
    const __m128i q = _mm_add_epi32(o2, o4);
    const __m128i a = _mm_sub_epi32(o1, o3);
    const __m128i b = _mm_sub_epi32(o2, o4);
    const __m128i u = Scale181x4(_mm_add_epi32(a, b));
    const __m128i v = Scale181x4(_mm_sub_epi32(a, b));
    const __m128i e13p = _mm_add_epi32(e1, e3);
    const __m128i e13m = _mm_sub_epi32(e1, e3);
    const __m128i e24p = _mm_add_epi32(e2, e4);
    const __m128i e24m = _mm_sub_epi32(e2, e4);
    constexpr int kShift = kColumn ? 14 : 8;
    out[half][0] = _mm_srai_epi32(_mm_add_epi32(e13p, p), kShift);
    out[half][1] = _mm_srai_epi32(_mm_add_epi32(e24p, u), kShift);
    out[half][2] = _mm_srai_epi32(_mm_add_epi32(e24m, v), kShift);
    out[half][3] = _mm_srai_epi32(_mm_add_epi32(e13m, q), kShift);
    out[half][4] = _mm_srai_epi32(_mm_sub_epi32(e13m, q), kShift);
    out[half][5] = _mm_srai_epi32(_mm_sub_epi32(e24m, v), kShift);
    out[half][6] = _mm_srai_epi32(_mm_sub_epi32(e24p, u), kShift);
    out[half][7] = _mm_srai_epi32(_mm_sub_epi32(e13p, p), kShift);
  }
  for (int j = 0; j < 8; ++j) {
    // The pack saturates where IdctRow's cast wraps, so the two agree only while row results fit
    // in 16 bits. A row with only a DC of 5000 makes 40000: 32767 here, -25536 there.
    in[j] = _mm_packs_epi32(out[0][j], out[1][j]);
    if (kColumn) {
      in[j] = _mm_min_epi16(_mm_max_epi16(in[j], _mm_set1_epi16(-256)), _mm_set1_epi16(255));
    }
  }
}

}  // namespace

namespace {

// The transform of the eight rows in v; sink(i, row) receives output row i
// (eight 16-bit samples).
template <class Sink>
void DenseIdct(__m128i v[8], Sink sink) {
  // Rows 4 to 7 all zero (low frequencies only, as most blocks are): their
  // row passes give zeros.
  const bool lowerRowsZero =
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(v[4], v[5]), _mm_or_si128(v[6], v[7])),
                                       _mm_setzero_si128())) == 0xFFFF;
  // Row pass: transpose so that v[j] holds coefficient j of every row.
  Transpose8x8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  // After the transpose the lanes are the rows, so zero rows 4 to 7 have become zero lanes 4 to 7,
  // as the faster form requires.
  if (lowerRowsZero) {
    Pass8<false, true>(v);
  } else {
    Pass8<false>(v);
  }
  // v[j] holds output j of every row; transpose back to rows, whose lanes
  // are the columns, for the column pass.
  Transpose8x8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  // The lanes are columns now and usually all in use, so both halves are computed. Output j of
  // every column is row j of the result, hence no third transpose is needed.
  Pass8<true>(v);
  for (int i = 0; i < 8; ++i) {
    sink(i, v[i]);
  }
}

// Chooses between the first-row, first-column and dense paths. The first-column path overwrites
// column 0 of the block while working, so even a sink that writes elsewhere does not leave the
// block intact.
template <class Sink>
void Idct8x8Core(std::int16_t* block, Sink sink) {
  const __m128i* rows = reinterpret_cast<const __m128i*>(block);
  __m128i v[8];
  for (int i = 0; i < 8; ++i) {
    v[i] = _mm_load_si128(rows + i);
  }
  // Sparse blocks, exactly as the full transform: with coefficients in the
  // first row only, every column holds one value and its column pass gives
  // that value (rounded) all the way down; with coefficients in the first
  // column only, every row pass gives a constant row and all columns are
  // alike.
  const __m128i lower = _mm_or_si128(_mm_or_si128(_mm_or_si128(v[1], v[2]), _mm_or_si128(v[3], v[4])),
                                     _mm_or_si128(_mm_or_si128(v[5], v[6]), v[7]));
  // Blocks with only a DC term, or with nothing at all, also end here, so the first-column test
  // below is reached only when some lower row has a coefficient.
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(lower, _mm_setzero_si128())) == 0xFFFF) {
    // Rows 1 to 7 are zero: so are lanes 4 to 7 after the transpose.
    Transpose8x8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    Pass8<false, true>(v);
    Transpose8x8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    // The column pass of (r, 0, ..., 0): (256 r + 8192) >> 14 = (r + 32) >> 6,
    // limited; a saturated sum is limited all the same.
    __m128i row = _mm_srai_epi16(_mm_adds_epi16(v[0], _mm_set1_epi16(32)), 6);
    row = _mm_min_epi16(_mm_max_epi16(row, _mm_set1_epi16(-256)), _mm_set1_epi16(255));
    for (int i = 0; i < 8; ++i) {
      sink(i, row);
    }
    return;
  }
  // The last argument is lane 0, so the mask clears column 0 and keeps columns 1 to 7.
  const __m128i notFirst = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  const __m128i right = _mm_and_si128(_mm_or_si128(lower, v[0]), notFirst);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(right, _mm_setzero_si128())) == 0xFFFF) {
    for (int i = 0; i < 8; ++i) {
      // The constant row of each row pass, kept in 16 bits as the pass
      // keeps it (saturated).
      block[8 * i] = static_cast<std::int16_t>(std::clamp(block[8 * i] * 8, -32768, 32767));
    }
    IdctColumn(block);
    for (int i = 0; i < 8; ++i) {
      // Entry 8 * i is read before the sink gets row i, and rows are handed out in order, so a
      // sink that stores into the same block does not destroy a value still to be read.
      sink(i, _mm_set1_epi16(block[8 * i]));
    }
    return;
  }
  DenseIdct(v, sink);
}

}  // namespace

// Goes straight to DenseIdct, which still skips half of the row pass when rows 4 to 7 are zero.
// The loads and stores fault on a block that is not 16-byte aligned.
void Idct8x8Sse2Dense(std::int16_t* block) {
  __m128i* rows = reinterpret_cast<__m128i*>(block);
  __m128i v[8];
  for (int i = 0; i < 8; ++i) {
    v[i] = _mm_load_si128(rows + i);
  }
  DenseIdct(v, [rows](int i, __m128i row) { _mm_store_si128(rows + i, row); });
}

void Idct8x8Sse2(std::int16_t* block) {
  __m128i* rows = reinterpret_cast<__m128i*>(block);
  Idct8x8Core(block, [rows](int i, __m128i row) { _mm_store_si128(rows + i, row); });
}

void Idct8x8AddSse2(std::int16_t* block, std::uint8_t* destination, int stride, bool intra) {
  // As AddBlockSse2 on the transformed block: values plus 128 (intra) or
  // plus the samples, limited to 0..255.
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  if (intra) {
    Idct8x8Core(block, [&](int i, __m128i row) {
      // The values are in -256..255, so the 16-bit sum cannot saturate; the unsigned pack does the
      // limiting, for example 200 + 128 = 328 to 255.
      const __m128i sum = _mm_adds_epi16(row, offset);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + static_cast<std::ptrdiff_t>(i) * stride),
                       _mm_packus_epi16(sum, sum));
    });
  } else {
    Idct8x8Core(block, [&](int i, __m128i row) {
      std::uint8_t* line = destination + static_cast<std::ptrdiff_t>(i) * stride;
      const __m128i sum =
          _mm_adds_epi16(row, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero));
      // Only the low eight bytes are written, with no alignment needed, so picture samples beside
      // the block are untouched.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(sum, sum));
    });
  }
}
#endif

bool HaveAvx2() {
#if defined(CORVALA_MPEG_AVX2)
  // The function-local static runs the processor query on the first call and keeps the answer for
  // later ones.
  static const bool have = __builtin_cpu_supports("avx2") != 0;
  return have;
#else
  return false;
#endif
}

// Indexed by CPU level, so the order of the entries matters. In a build without SSE2, level 1
// falls back to the plain routine.
const std::array<IdctRoutine, kCpuLevelCount> kIdct8x8Routines = {
    &Idct8x8,
#if defined(__SSE2__)
    &Idct8x8Sse2,
#else
    &Idct8x8,
#endif
    &Idct8x8,
};
// The reduced sizes use the plain code at each listed level, so their results do not depend on the
// processor.
const std::array<IdctRoutine, kCpuLevelCount> kIdct4x4Routines = {&Idct4x4, &Idct4x4, &Idct4x4};
const std::array<IdctRoutine, kCpuLevelCount> kIdct2x2Routines = {&Idct2x2, &Idct2x2, &Idct2x2};
