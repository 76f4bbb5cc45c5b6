// The decoder's 8x8 inverse transform and adding at level 1 on processors
// with AVX2. This file is compiled for AVX2 and entered only after
// HaveAvx2(); it holds no object with a dynamic initialiser, so nothing of
// it runs on other processors.
//
// The block comes transposed (entry 8 x column + row), as the coefficient
// decoder stores it for this routine: each stored row is then one
// coefficient of all eight rows, which is what the row pass takes, so that
// pass needs no transpose. The arithmetic is that of the SSE2 form
// (Idct8x8AddSse2), on eight 32-bit lanes per instruction, and gives its
// results for every block.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "mpeg/video/idct.h"

namespace {

// 2048 * sqrt(2) * cos(k * pi / 16), as in the plain transform.
constexpr short W1 = 2841;
constexpr short W2 = 2676;
constexpr short W3 = 2408;
constexpr short W5 = 1609;
constexpr short W6 = 1108;
constexpr short W7 = 565;

inline void Transpose8x8(__m128i v[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]);
  const __m128i a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]);
  const __m128i a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]);
  const __m128i a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]);
  const __m128i a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

inline __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The 16-bit pair (a, b) in every 32-bit lane, for the multiply-adds.
inline __m256i Pair(short a, short b) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(static_cast<unsigned short>(b)) << 16) |
                                            static_cast<unsigned short>(a)));
}

// (181 * x + 128) >> 8 on eight 32-bit lanes, exact for every 32-bit x:
// 181 * (x >> 8) + ((181 * (x & 255) + 128) >> 8).
inline __m256i Scale181(__m256i x) {
  const __m256i high = _mm256_mullo_epi32(_mm256_srai_epi32(x, 8), _mm256_set1_epi32(181));
  const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(x, _mm256_set1_epi32(255)), _mm256_set1_epi32(181));
  return _mm256_add_epi32(high, _mm256_srli_epi32(_mm256_add_epi32(low, _mm256_set1_epi32(128)), 8));
}

// One pass on eight lanes: in[j] holds coefficient j of each lane's row (or
// column), 16-bit; the results replace them, saturated to 16 bits. The row
// pass (kColumn false) keeps 11-bit scaled products and shifts by 8; the
// column pass rounds each product (+4 >> 3) and shifts by 14. The column
// results are not limited to -256..255: the adding below limits its sums to
// 0..255, which gives the same samples.
template <bool kColumn>
inline void Pass8(__m128i in[8]) {
  const __m256i c04 = Join(_mm_unpacklo_epi16(in[0], in[4]), _mm_unpackhi_epi16(in[0], in[4]));
  const __m256i c17 = Join(_mm_unpacklo_epi16(in[1], in[7]), _mm_unpackhi_epi16(in[1], in[7]));
  const __m256i c35 = Join(_mm_unpacklo_epi16(in[3], in[5]), _mm_unpackhi_epi16(in[3], in[5]));
  const __m256i c26 = Join(_mm_unpacklo_epi16(in[2], in[6]), _mm_unpackhi_epi16(in[2], in[6]));
  constexpr short kScale = kColumn ? 256 : 2048;
  const __m256i bias = _mm256_set1_epi32(kColumn ? 8192 : 128);
  const __m256i e1 = _mm256_add_epi32(_mm256_madd_epi16(c04, Pair(kScale, kScale)), bias);
  const __m256i e2 = _mm256_add_epi32(_mm256_madd_epi16(c04, Pair(kScale, static_cast<short>(-kScale))), bias);
  __m256i o1 = _mm256_madd_epi16(c17, Pair(W1, W7));
  __m256i o2 = _mm256_madd_epi16(c17, Pair(W7, -W1));
  __m256i o3 = _mm256_madd_epi16(c35, Pair(W3, W5));
  __m256i o4 = _mm256_madd_epi16(c35, Pair(-W5, W3));
  __m256i e3 = _mm256_madd_epi16(c26, Pair(W2, W6));
  __m256i e4 = _mm256_madd_epi16(c26, Pair(W6, -W2));
  if (kColumn) {
    const __m256i four = _mm256_set1_epi32(4);
    o1 = _mm256_srai_epi32(_mm256_add_epi32(o1, four), 3);
    o2 = _mm256_srai_epi32(_mm256_add_epi32(o2, four), 3);
    o3 = _mm256_srai_epi32(_mm256_add_epi32(o3, four), 3);
    o4 = _mm256_srai_epi32(_mm256_add_epi32(o4, four), 3);
    e3 = _mm256_srai_epi32(_mm256_add_epi32(e3, four), 3);
    e4 = _mm256_srai_epi32(_mm256_add_epi32(e4, four), 3);
  }
  const __m256i p = _mm256_add_epi32(o1, o3);
  const __m256i q = _mm256_add_epi32(o2, o4);
  const __m256i a = _mm256_sub_epi32(o1, o3);
  const __m256i b = _mm256_sub_epi32(o2, o4);
  const __m256i u = Scale181(_mm256_add_epi32(a, b));
  const __m256i v = Scale181(_mm256_sub_epi32(a, b));
  const __m256i e13p = _mm256_add_epi32(e1, e3);
  const __m256i e13m = _mm256_sub_epi32(e1, e3);
  const __m256i e24p = _mm256_add_epi32(e2, e4);
  const __m256i e24m = _mm256_sub_epi32(e2, e4);
  constexpr int kShift = kColumn ? 14 : 8;
  // Outputs j and j + 4 packed together: the pack works within each half,
  // the permutation puts output j in the low half and j + 4 in the high one.
  const __m256i out[8] = {
      _mm256_srai_epi32(_mm256_add_epi32(e13p, p), kShift), _mm256_srai_epi32(_mm256_add_epi32(e24p, u), kShift),
      _mm256_srai_epi32(_mm256_add_epi32(e24m, v), kShift), _mm256_srai_epi32(_mm256_add_epi32(e13m, q), kShift),
      _mm256_srai_epi32(_mm256_sub_epi32(e13m, q), kShift), _mm256_srai_epi32(_mm256_sub_epi32(e24m, v), kShift),
      _mm256_srai_epi32(_mm256_sub_epi32(e24p, u), kShift), _mm256_srai_epi32(_mm256_sub_epi32(e13p, p), kShift),
  };
  for (int j = 0; j < 4; ++j) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(out[j], out[j + 4]), 0xD8);
    in[j] = _mm256_castsi256_si128(packed);
    in[j + 4] = _mm256_extracti128_si256(packed, 1);
  }
}

// The transform of a transposed block; sink(i, row) receives output row i
// (eight 16-bit values, not limited).
template <class Sink>
inline void TransformTransposed(const std::int16_t* block, Sink sink) {
  const __m128i* rows = reinterpret_cast<const __m128i*>(block);
  __m128i m[8];
  for (int i = 0; i < 8; ++i) {
    m[i] = _mm_load_si128(rows + i);
  }
  const __m128i rest = _mm_or_si128(_mm_or_si128(_mm_or_si128(m[1], m[2]), _mm_or_si128(m[3], m[4])),
                                    _mm_or_si128(_mm_or_si128(m[5], m[6]), m[7]));
  if (_mm_testz_si128(rest, rest)) {
    // Coefficients in column 0 only (stored row 0): every row pass gives a
    // constant row, 8 times its coefficient kept in 16 bits as the pass
    // keeps it (saturated), and all columns are alike.
    const __m128i twice = _mm_adds_epi16(m[0], m[0]);
    const __m128i four = _mm_adds_epi16(twice, twice);
    const __m128i eight = _mm_adds_epi16(four, four);
    __m128i in[8];
    for (int j = 0; j < 8; ++j) {
      const char low = static_cast<char>(2 * j);
      const char high = static_cast<char>(2 * j + 1);
      in[j] = _mm_shuffle_epi8(eight, _mm_setr_epi8(low, high, low, high, low, high, low, high, low, high, low,
                                                    high, low, high, low, high));
    }
    Pass8<true>(in);
    for (int i = 0; i < 8; ++i) {
      sink(i, in[i]);
    }
    return;
  }
  const __m128i all = _mm_or_si128(rest, m[0]);
  if (_mm_testz_si128(all, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1))) {
    // Coefficients in row 0 only (lane 0 of every stored row): the row pass
    // of row 0; every column then holds one value r, whose column pass is
    // (256 r + 8192) >> 14 = (r + 32) >> 6 all the way down (a saturated
    // sum gives the same samples).
    Pass8<false>(m);
    const __m128i a01 = _mm_unpacklo_epi16(m[0], m[1]);
    const __m128i a23 = _mm_unpacklo_epi16(m[2], m[3]);
    const __m128i a45 = _mm_unpacklo_epi16(m[4], m[5]);
    const __m128i a67 = _mm_unpacklo_epi16(m[6], m[7]);
    __m128i row = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a01, a23), _mm_unpacklo_epi32(a45, a67));
    row = _mm_srai_epi16(_mm_adds_epi16(row, _mm_set1_epi16(32)), 6);
    for (int i = 0; i < 8; ++i) {
      sink(i, row);
    }
    return;
  }
  Pass8<false>(m);
  // m[j] holds output j of every row; rows again for the column pass.
  Transpose8x8(m);
  Pass8<true>(m);
  for (int i = 0; i < 8; ++i) {
    sink(i, m[i]);
  }
}

}  // namespace

void Idct8x8AddTransposedAvx2(const std::int16_t* block, std::uint8_t* destination, int stride, bool intra) {
  // Values plus 128 (intra) or plus the samples, limited to 0..255.
  if (intra) {
    const __m128i offset = _mm_set1_epi16(128);
    TransformTransposed(block, [&](int i, __m128i row) {
      const __m128i sum = _mm_adds_epi16(row, offset);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + static_cast<std::ptrdiff_t>(i) * stride),
                       _mm_packus_epi16(sum, sum));
    });
  } else {
    TransformTransposed(block, [&](int i, __m128i row) {
      std::uint8_t* line = destination + static_cast<std::ptrdiff_t>(i) * stride;
      const __m128i samples = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)));
      const __m128i sum = _mm_adds_epi16(row, samples);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(sum, sum));
    });
  }
}
