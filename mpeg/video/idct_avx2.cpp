// The decoder's 8x8 inverse transform and adding at level 1 on processors
// with AVX2. This file is compiled for AVX2 and entered only after
// HaveAvx2(); it holds no object with a dynamic initialiser, so nothing of
// it runs on other processors.
//
// The block comes in the paired order of Avx2BlockPosition, as the
// coefficient decoder stores it for this routine: each 32-byte quarter is
// one pair of the row pass's multiply-adds for all eight rows, so that the
// pass loads its inputs as they are. The arithmetic is that of the SSE2 form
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

// One pass on eight lanes. Its inputs are the coefficient pairs (0, 4),
// (1, 7), (3, 5) and (2, 6) of each lane's row (or column), 16-bit, in the
// lane's two halves; out[j] receives output j of each lane, 32-bit, not
// yet saturated to 16 bits. The row pass (kColumn false) keeps 11-bit
// scaled products and shifts by 8; the column pass rounds each product
// (+4 >> 3) and shifts by 14. The column results are not limited to
// -256..255: the adding below limits its sums to 0..255, which gives the
// same samples.
template <bool kColumn>
inline void Pass8(__m256i c04, __m256i c17, __m256i c35, __m256i c26, __m256i out[8]) {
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
  out[0] = _mm256_srai_epi32(_mm256_add_epi32(e13p, p), kShift);
  out[1] = _mm256_srai_epi32(_mm256_add_epi32(e24p, u), kShift);
  out[2] = _mm256_srai_epi32(_mm256_add_epi32(e24m, v), kShift);
  out[3] = _mm256_srai_epi32(_mm256_add_epi32(e13m, q), kShift);
  out[4] = _mm256_srai_epi32(_mm256_sub_epi32(e13m, q), kShift);
  out[5] = _mm256_srai_epi32(_mm256_sub_epi32(e24m, v), kShift);
  out[6] = _mm256_srai_epi32(_mm256_sub_epi32(e24p, u), kShift);
  out[7] = _mm256_srai_epi32(_mm256_sub_epi32(e13p, p), kShift);
}

// The column pass's inputs from the row pass's outputs (out[j]: output j of
// each row, the lanes holding the rows in the order of Avx2BlockPosition:
// 0, 4, 1, 7 | 3, 5, 2, 6): the rows' outputs turned to lanes by column,
// paired as Pass8 takes them, saturated to 16 bits as the row pass keeps
// its results. Packing two outputs puts each pair of rows the column pass
// takes together in one 32-bit lane already; what is left is a 4 x 4
// turn of those lanes in each half and the halves' exchange.
inline void ColumnInputs(const __m256i out[8], __m256i* c04, __m256i* c17, __m256i* c35, __m256i* c26) {
  // a: the pairs (0, 4), (1, 7) of outputs 0 and 2 in the low half, the
  // pairs (3, 5), (2, 6) in the high one; b of outputs 1 and 3, and so on.
  const __m256i a = _mm256_packs_epi32(out[0], out[2]);
  const __m256i b = _mm256_packs_epi32(out[1], out[3]);
  const __m256i c = _mm256_packs_epi32(out[4], out[6]);
  const __m256i d = _mm256_packs_epi32(out[5], out[7]);
  const __m256i abLow = _mm256_unpacklo_epi32(a, b);
  const __m256i abHigh = _mm256_unpackhi_epi32(a, b);
  const __m256i cdLow = _mm256_unpacklo_epi32(c, d);
  const __m256i cdHigh = _mm256_unpackhi_epi32(c, d);
  // Columns 0..3 (m, n) and 4..7 (m2, n2): m holds the pair (0, 4) of each
  // column in the low half and (3, 5) in the high one, n (1, 7) and (2, 6).
  const __m256i m = _mm256_unpacklo_epi64(abLow, abHigh);
  const __m256i n = _mm256_unpackhi_epi64(abLow, abHigh);
  const __m256i m2 = _mm256_unpacklo_epi64(cdLow, cdHigh);
  const __m256i n2 = _mm256_unpackhi_epi64(cdLow, cdHigh);
  *c04 = _mm256_permute2x128_si256(m, m2, 0x20);
  *c35 = _mm256_permute2x128_si256(m, m2, 0x31);
  *c17 = _mm256_permute2x128_si256(n, n2, 0x20);
  *c26 = _mm256_permute2x128_si256(n, n2, 0x31);
}

// The transform of a block in the paired order; sink(i, rows) receives
// output rows i and i + 4 (i = 0..3) as Rows() gives them.
template <class Sink>
__attribute__((always_inline)) inline void TransformPaired(const std::int16_t* block, Sink sink) {
  const __m256i* quarters = reinterpret_cast<const __m256i*>(block);
  const __m256i c04 = _mm256_loadu_si256(quarters);
  const __m256i c17 = _mm256_loadu_si256(quarters + 1);
  const __m256i c35 = _mm256_loadu_si256(quarters + 2);
  const __m256i c26 = _mm256_loadu_si256(quarters + 3);
  const __m256i rest = _mm256_or_si256(_mm256_or_si256(c17, c35), c26);
  __m256i out[8];
  if (_mm256_testz_si256(rest, rest) &&
      _mm256_testz_si256(c04, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)))) {
    // Coefficients in column 0 only: every row pass gives a constant row,
    // 8 times its coefficient kept in 16 bits as the pass keeps it
    // (saturated), and all columns are alike. v: those values, lane by
    // row (the high halves are 0 and stay 0).
    const __m256i twice = _mm256_adds_epi16(c04, c04);
    const __m256i four = _mm256_adds_epi16(twice, twice);
    const __m256i v = _mm256_adds_epi16(four, four);
    // Lanes 0, 2, 4, 6: the pairs (0, 4), (1, 7), (3, 5), (2, 6) of the
    // values, each lane's value with the next lane's above it.
    const __m256i pairs = _mm256_or_si256(v, _mm256_srli_epi64(v, 16));
    Pass8<true>(_mm256_permutevar8x32_epi32(pairs, _mm256_set1_epi32(0)),
                _mm256_permutevar8x32_epi32(pairs, _mm256_set1_epi32(2)),
                _mm256_permutevar8x32_epi32(pairs, _mm256_set1_epi32(4)),
                _mm256_permutevar8x32_epi32(pairs, _mm256_set1_epi32(6)), out);
  } else {
    const __m256i all = _mm256_or_si256(rest, c04);
    Pass8<false>(c04, c17, c35, c26, out);
    if (_mm256_testz_si256(all, _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1))) {
      // Coefficients in row 0 only (lane 0): every column then holds one
      // value r, row 0's output, whose column pass is
      // (256 r + 8192) >> 14 = (r + 32) >> 6 all the way down (a saturated
      // sum gives the same samples).
      const __m256i a = _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(out[0], out[1]),
                                              _mm256_unpacklo_epi32(out[2], out[3]));
      const __m256i b = _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(out[4], out[5]),
                                              _mm256_unpacklo_epi32(out[6], out[7]));
      __m128i row = _mm256_castsi256_si128(_mm256_packs_epi32(a, b));
      row = _mm_srai_epi16(_mm_adds_epi16(row, _mm_set1_epi16(32)), 6);
      const __m256i rows = Join(_mm_unpacklo_epi64(row, row), _mm_unpackhi_epi64(row, row));
      for (int i = 0; i < 4; ++i) {
        sink(i, rows);
      }
      return;
    }
    __m256i p04, p17, p35, p26;
    ColumnInputs(out, &p04, &p17, &p35, &p26);
    Pass8<true>(p04, p17, p35, p26, out);
  }
  for (int i = 0; i < 4; ++i) {
    sink(i, _mm256_packs_epi32(out[i], out[i + 4]));
  }
}

// Stores the samples of output rows i and i + 4 (16-bit values: columns
// 0..3 of row i, of row i + 4, then columns 4..7 of each) limited to
// 0..255.
inline void StoreRows(__m256i sum, std::uint8_t* line, std::uint8_t* lineBelow) {
  const __m256i packed = _mm256_packus_epi16(sum, sum);
  const __m128i rows =
      _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(line), rows);
  // The high half through the store that takes any alignment (a double
  // store would claim the row's address is a double's).
  _mm_storeh_pi(reinterpret_cast<__m64*>(lineBelow), _mm_castsi128_ps(rows));
}

// The transform and adding of Idct8x8AddPairedAvx2.
__attribute__((always_inline)) inline void AddPaired(const std::int16_t* block, std::uint8_t* destination, int stride,
                                                     bool intra) {
  // Values plus 128 (intra) or plus the samples, limited to 0..255.
  if (intra) {
    const __m256i offset = _mm256_set1_epi16(128);
    // The place by value: the stores of bytes, which may alias anything,
    // would otherwise make each row load it again.
    TransformPaired(block, [=](int i, __m256i rows) {
      std::uint8_t* line = destination + static_cast<std::ptrdiff_t>(i) * stride;
      StoreRows(_mm256_adds_epi16(rows, offset), line, line + 4 * static_cast<std::ptrdiff_t>(stride));
    });
  } else {
    TransformPaired(block, [=](int i, __m256i rows) {
      std::uint8_t* line = destination + static_cast<std::ptrdiff_t>(i) * stride;
      std::uint8_t* lineBelow = line + 4 * static_cast<std::ptrdiff_t>(stride);
      // The two rows' samples in the order of the values.
      const __m128i samples = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lineBelow)));
      StoreRows(_mm256_adds_epi16(rows, _mm256_cvtepu8_epi16(samples)), line, lineBelow);
    });
  }
}

// The row pass of a row whose only coefficient is v, at column c, as Pass8
// computes it: the outputs by lane, each (128 + e + o) >> 8 of that pass
// where e is v times an even-part factor and o, for an odd column, v times
// an odd-part factor, through Scale181 in outputs 1, 2, 5 and 6 and taken
// away in outputs 4 to 7.
struct SSingleRow {
  std::int32_t factor[8];
  std::int32_t scaled[8];  // all ones: the lane goes through Scale181
  std::int32_t negated[8];  // all ones: the lane's odd part is taken away
};

constexpr std::int32_t kA = -1;
constexpr SSingleRow kSingleRows[8] = {
    {{2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048}, {}, {}},
    {{W1, W1 + W7, W1 - W7, W7, W7, W1 - W7, W1 + W7, W1}, {0, kA, kA, 0, 0, kA, kA, 0}, {0, 0, 0, 0, kA, kA, kA, kA}},
    {{W2, W6, -W6, -W2, -W2, -W6, W6, W2}, {}, {}},
    {{W3, W5 - W3, -(W3 + W5), -W5, -W5, -(W3 + W5), W5 - W3, W3}, {0, kA, kA, 0, 0, kA, kA, 0}, {0, 0, 0, 0, kA, kA, kA, kA}},
    {{2048, -2048, -2048, 2048, 2048, -2048, -2048, 2048}, {}, {}},
    {{W5, -(W3 + W5), W3 - W5, W3, W3, W3 - W5, -(W3 + W5), W5}, {0, kA, kA, 0, 0, kA, kA, 0}, {0, 0, 0, 0, kA, kA, kA, kA}},
    {{W6, -W2, W2, -W6, -W6, W2, -W2, W6}, {}, {}},
    {{W7, W7 - W1, W7 + W1, -W1, -W1, W7 + W1, W7 - W1, W7}, {0, kA, kA, 0, 0, kA, kA, 0}, {0, 0, 0, 0, kA, kA, kA, kA}},
};

inline __m256i LoadLanes(const std::int32_t* lanes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}

// The raster position of each entry of a block in the paired order.
struct SRasterOf {
  std::uint8_t position[64];
};
constexpr SRasterOf MakeRasterOf() {
  SRasterOf table{};
  for (int raster = 0; raster < 64; ++raster) {
    table.position[Avx2BlockPosition(raster)] = static_cast<std::uint8_t>(raster);
  }
  return table;
}
constexpr SRasterOf kRasterOf = MakeRasterOf();

}  // namespace

void Idct8x8AddSingleAvx2(int stored, int value, std::uint8_t* destination, int stride) {
  const int raster = kRasterOf.position[stored & 63];
  const int row = raster >> 3;
  const SSingleRow& single = kSingleRows[raster & 7];
  // The row pass of the coefficient's row, lane by column, limited to 16
  // bits as the pass keeps it; the other rows give 0.
  const __m256i products = _mm256_mullo_epi32(_mm256_set1_epi32(value), LoadLanes(single.factor));
  __m256i odd = _mm256_blendv_epi8(products, Scale181(products), LoadLanes(single.scaled));
  const __m256i negated = LoadLanes(single.negated);
  odd = _mm256_sub_epi32(_mm256_xor_si256(odd, negated), negated);
  __m256i r = _mm256_srai_epi32(_mm256_add_epi32(odd, _mm256_set1_epi32(128)), 8);
  r = _mm256_min_epi32(_mm256_max_epi32(r, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
  // The column pass's inputs: the row's values as the first or the second
  // of its pair (0, 4), (1, 7), (3, 5) or (2, 6), the other pairs 0.
  constexpr int kPair[8] = {0, 1, 3, 2, 0, 2, 3, 1};
  constexpr bool kSecond[8] = {false, false, false, false, true, true, true, true};
  const __m256i values = kSecond[row] ? _mm256_slli_epi32(r, 16) : _mm256_and_si256(r, _mm256_set1_epi32(0xFFFF));
  // Each pair through a mask rather than an array indexed by the row, whose
  // loads would wait for the store to the row's entry.
  const auto pair = [&](int k) { return _mm256_and_si256(values, _mm256_set1_epi32(-(kPair[row] == k ? 1 : 0))); };
  __m256i out[8];
  Pass8<true>(pair(0), pair(1), pair(2), pair(3), out);
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* line = destination + static_cast<std::ptrdiff_t>(i) * stride;
    std::uint8_t* lineBelow = line + 4 * static_cast<std::ptrdiff_t>(stride);
    const __m128i samples = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lineBelow)));
    StoreRows(_mm256_adds_epi16(_mm256_packs_epi32(out[i], out[i + 4]), _mm256_cvtepu8_epi16(samples)), line,
              lineBelow);
  }
}

void Idct8x8AddPairedAvx2(const std::int16_t* block, std::uint8_t* destination, int stride, bool intra) {
  AddPaired(block, destination, stride, intra);
}

void Idct8x8AddPairedAvx2Clearing(std::int16_t* block, std::uint8_t* destination, int stride, bool intra) {
  AddPaired(block, destination, stride, intra);
  __m256i* quarters = reinterpret_cast<__m256i*>(block);
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < 4; ++i) {
    _mm256_store_si256(quarters + i, zero);
  }
}
