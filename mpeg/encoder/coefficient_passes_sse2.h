#pragma once
// SSE2 pieces shared by the 128-bit and 256-bit coefficient kernels. They
// have internal linkage on purpose: the two sources are compiled for
// different instruction sets, and each must keep its own copy rather than
// have the linker pick one of them for both.
#include <emmintrin.h>

#include <cstdint>

#include "mpeg/encoder/encoder_kernels.h"

namespace {

// Transposes eight rows of eight 16-bit values in place.
inline void Transpose8x8(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The transforms' loops over their eight vectors are unrolled at compile
// time (#pragma GCC unroll): left as loops, the vectors went through the
// stack and the forward transform took two thirds more instructions.

// Whether every value lies within lo..hi.
inline bool AllWithin(const __m128i v[8], short lo, short hi) {
  const __m128i low = _mm_set1_epi16(static_cast<short>(lo - 1));
  const __m128i high = _mm_set1_epi16(static_cast<short>(hi + 1));
  __m128i bad = _mm_setzero_si128();
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi16(v[i], high), _mm_cmplt_epi16(v[i], low)));
  }
  return _mm_movemask_epi8(bad) == 0;
}

// The forward transform's column pass on eight columns at once (lane =
// column), from the block's rows `a` (each within -256..255) to the
// columns' outputs `y` by frequency; every value fits 16 bits, and
// _mm_mulhi_epi16 is the plain (x * c) >> 16.
inline void ForwardColumnPass(__m128i a[8], __m128i y[8]) {
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) a[i] = _mm_slli_epi16(a[i], 3);
  const __m128i s07 = _mm_add_epi16(a[0], a[7]), s16 = _mm_add_epi16(a[1], a[6]);
  const __m128i s25 = _mm_add_epi16(a[2], a[5]), s34 = _mm_add_epi16(a[3], a[4]);
  const __m128i d07 = _mm_sub_epi16(a[0], a[7]), d16 = _mm_sub_epi16(a[1], a[6]);
  const __m128i d25 = _mm_sub_epi16(a[2], a[5]), d34 = _mm_sub_epi16(a[3], a[4]);
  const __m128i e0 = _mm_add_epi16(s07, s34), e1 = _mm_add_epi16(s16, s25);
  const __m128i e2 = _mm_sub_epi16(s07, s34), e3 = _mm_sub_epi16(s16, s25);
  const __m128i tan1 = _mm_set1_epi16(13036), tan2 = _mm_set1_epi16(27146), tan3m1 = _mm_set1_epi16(-21746);
  const __m128i cos4 = _mm_set1_epi16(23170);
  y[0] = _mm_add_epi16(e0, e1);
  y[4] = _mm_sub_epi16(e0, e1);
  y[2] = _mm_add_epi16(e2, _mm_mulhi_epi16(e3, tan2));
  y[6] = _mm_sub_epi16(_mm_mulhi_epi16(e2, tan2), e3);
  // (x * 23170) >> 15 as ((2x) * 23170) >> 16; 2x fits for these inputs.
  const __m128i u = _mm_mulhi_epi16(_mm_slli_epi16(_mm_add_epi16(d16, d25), 1), cos4);
  const __m128i w = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(d16, d25), 1), cos4);
  const __m128i p = _mm_add_epi16(d07, u), q = _mm_add_epi16(d34, w);
  const __m128i r = _mm_sub_epi16(d07, u), t = _mm_sub_epi16(d34, w);
  y[1] = _mm_add_epi16(p, _mm_mulhi_epi16(q, tan1));
  y[7] = _mm_sub_epi16(_mm_mulhi_epi16(p, tan1), q);
  y[3] = _mm_sub_epi16(r, _mm_add_epi16(t, _mm_mulhi_epi16(t, tan3m1)));
  y[5] = _mm_add_epi16(_mm_add_epi16(r, _mm_mulhi_epi16(r, tan3m1)), t);
}

// The column pass of the block's rows into `y`; false, with nothing done,
// where a value lies outside -256..255 (the plain transform takes those).
inline bool ForwardColumnsOf(const std::int16_t* block, __m128i y[8]) {
  __m128i a[8];
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  if (!AllWithin(a, -256, 255)) return false;
  ForwardColumnPass(a, y);
  return true;
}

// The inverse transform by two passes of `Pass` (one pass over eight
// vectors, vector k = input k of eight transforms: out = (y + round) >>
// shift, saturated), with the block transposed before each; blocks whose
// values need 64-bit sums take the plain routine.
template <void (*Pass)(const __m128i*, __m128i*, int, int)>
inline void InverseDctBy(std::int16_t* block) {
  __m128i v[8];
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  if (!AllWithin(v, -16384, 16383)) {
    InverseDctPortable(block);
    return;
  }
  Transpose8x8(v);  // v[k] = coefficient k of every row
  __m128i rows[8];
  Pass(v, rows, 2048, 12);  // rows[i] = output i of every row
  if (!AllWithin(rows, -16384, 16383)) {
    InverseDctPortable(block);
    return;
  }
  Transpose8x8(rows);  // rows[r] = row r
  __m128i out[8];
  Pass(rows, out, 1 << 18, 19);  // out[i] = line i of every column
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), out[i]);
}

}  // namespace
