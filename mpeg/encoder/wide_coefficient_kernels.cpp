// The block kernels on 64 coefficients with 256-bit registers: the
// transforms (each inverse pass, and the forward row pass, weighs the low
// and high four of its eight transforms in one multiply-add) and the
// non-intra dequantiser (sixteen levels at a time). This source is compiled
// for AVX2 with the wide block search; it is reached only when the
// processor has AVX2 (ForwardDctFast, InverseDctFast and
// DequantiseInterFast ask HaveWideBlockSearch).
#include <cstdint>

#include "mpeg/encoder/encoder_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "mpeg/encoder/coefficient_passes_sse2.h"

namespace {

// The 16-bit pair (a, b) in every 32-bit lane.
inline __m256i Pair(int a, int b) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(b) << 16) | (static_cast<unsigned>(a) & 0xFFFFu)));
}

// One inverse pass over eight vectors (vector k = input k of eight
// transforms), the 32-bit arithmetic of the plain pass: out = (y + round)
// >> shift, saturated. Low 128 bits: transforms 0..3, high: 4..7.
inline void InversePass(const __m128i f[8], __m128i out[8], int round, int shift) {
  constexpr int W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16384, W5 = 12873, W6 = 8867, W7 = 4520;
  const __m256i rounding = _mm256_set1_epi32(round);
  const __m128i count = _mm_cvtsi32_si128(shift);
  const auto mix = [](__m128i a, __m128i b) {
    return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
  };
  const __m256i f02 = mix(f[0], f[2]), f46 = mix(f[4], f[6]), f13 = mix(f[1], f[3]), f57 = mix(f[5], f[7]);
  const __m256i a0 = _mm256_add_epi32(_mm256_madd_epi16(f02, Pair(W4, W2)), _mm256_madd_epi16(f46, Pair(W4, W6)));
  const __m256i a1 = _mm256_add_epi32(_mm256_madd_epi16(f02, Pair(W4, W6)), _mm256_madd_epi16(f46, Pair(-W4, -W2)));
  const __m256i a2 = _mm256_add_epi32(_mm256_madd_epi16(f02, Pair(W4, -W6)), _mm256_madd_epi16(f46, Pair(-W4, W2)));
  const __m256i a3 = _mm256_add_epi32(_mm256_madd_epi16(f02, Pair(W4, -W2)), _mm256_madd_epi16(f46, Pair(W4, -W6)));
  const __m256i b0 = _mm256_add_epi32(_mm256_madd_epi16(f13, Pair(W1, W3)), _mm256_madd_epi16(f57, Pair(W5, W7)));
  const __m256i b1 = _mm256_add_epi32(_mm256_madd_epi16(f13, Pair(W3, -W7)), _mm256_madd_epi16(f57, Pair(-W1, -W5)));
  const __m256i b2 = _mm256_add_epi32(_mm256_madd_epi16(f13, Pair(W5, -W1)), _mm256_madd_epi16(f57, Pair(W7, W3)));
  const __m256i b3 = _mm256_add_epi32(_mm256_madd_epi16(f13, Pair(W7, -W5)), _mm256_madd_epi16(f57, Pair(W3, -W1)));
  const __m256i as[4] = {a0, a1, a2, a3};
  const __m256i bs[4] = {b0, b1, b2, b3};
  const auto pack = [](__m256i v) {
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  };
  #pragma GCC unroll 8
  for (int k = 0; k < 4; ++k) {
    out[k] = pack(_mm256_sra_epi32(_mm256_add_epi32(_mm256_add_epi32(as[k], bs[k]), rounding), count));
    out[7 - k] = pack(_mm256_sra_epi32(_mm256_add_epi32(_mm256_sub_epi32(as[k], bs[k]), rounding), count));
  }
}

}  // namespace

void InverseDctWide(std::int16_t* block) {
  InverseDctBy<InversePass>(block);
}

void ForwardDctWide(std::int16_t* block) {
  // Column pass as the SSE2 transform's.
  __m128i y[8];
  if (!ForwardColumnsOf(block, y)) {
    ForwardDctPortable(block);
    return;
  }
  // Row pass: lanes become u, the low four in the low 128 bits.
  Transpose8x8(y);  // y[x] = Y_u(x) for u = 0..7
  __m256i h[2][2];  // [v odd][pair]: inputs (2 pair, 2 pair + 1) interleaved
  #pragma GCC unroll 8
  for (int pair = 0; pair < 2; ++pair) {
    const __m128i sum0 = _mm_add_epi16(y[2 * pair], y[7 - 2 * pair]);
    const __m128i sum1 = _mm_add_epi16(y[2 * pair + 1], y[6 - 2 * pair]);
    const __m128i diff0 = _mm_sub_epi16(y[2 * pair], y[7 - 2 * pair]);
    const __m128i diff1 = _mm_sub_epi16(y[2 * pair + 1], y[6 - 2 * pair]);
    h[0][pair] = _mm256_set_m128i(_mm_unpackhi_epi16(sum0, sum1), _mm_unpacklo_epi16(sum0, sum1));
    h[1][pair] = _mm256_set_m128i(_mm_unpackhi_epi16(diff0, diff1), _mm_unpacklo_epi16(diff0, diff1));
  }
  const SForwardRowPairs& coefficients = ForwardRowPairs();
  const __m256i rounding = _mm256_set1_epi32(1 << 19);
  __m128i out[8];
  #pragma GCC unroll 8
  for (int v = 0; v < 8; ++v) {
    const __m256i* hv = h[v & 1];
    const __m256i c01 = _mm256_load_si256(reinterpret_cast<const __m256i*>(coefficients.c[v][0]));
    const __m256i c23 = _mm256_load_si256(reinterpret_cast<const __m256i*>(coefficients.c[v][1]));
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(hv[0], c01), _mm256_madd_epi16(hv[1], c23)), rounding);
    const __m256i shifted = _mm256_srai_epi32(sum, 20);
    out[v] = _mm_packs_epi32(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));  // lanes u
  }
  Transpose8x8(out);  // out[u] = row u
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), out[i]);
}

void DequantiseInterWide(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i q = _mm256_set1_epi16(static_cast<std::int16_t>(quantiser));
  __m256i parity = zero;
  for (int i = 0; i < 64; i += 16) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    // As the SSE2 dequantiser: w q (within 16 bits) and x + sign(x), one
    // multiply-add per pair giving (2x + sign(x)) w q in 32 bits; the
    // unpacks and the pack work within each 128-bit half, so the order of
    // the levels is kept.
    const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix + i)));
    const __m256i wq = _mm256_mullo_epi16(w, q);
    const __m256i sign = _mm256_sub_epi16(_mm256_cmpgt_epi16(zero, x), _mm256_cmpgt_epi16(x, zero));
    const __m256i xs = _mm256_add_epi16(x, sign);
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(x, xs), _mm256_unpacklo_epi16(wq, wq));
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(x, xs), _mm256_unpackhi_epi16(wq, wq));
    // Division by 32 towards zero.
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, _mm256_and_si256(_mm256_srai_epi32(lo, 31), _mm256_set1_epi32(31))), 5);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, _mm256_and_si256(_mm256_srai_epi32(hi, 31), _mm256_set1_epi32(31))), 5);
    const __m256i v = _mm256_max_epi16(_mm256_min_epi16(_mm256_packs_epi32(lo, hi), _mm256_set1_epi16(2047)),
                                       _mm256_set1_epi16(-2048));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), v);
    parity = _mm256_xor_si256(parity, v);
  }
  // Mismatch control: the parity of the sum is that of the XOR of the
  // values' lowest bits.
  const __m128i folded = _mm_xor_si128(_mm256_castsi256_si128(parity), _mm256_extracti128_si256(parity, 1));
  const int bits = _mm_movemask_epi8(_mm_slli_epi16(folded, 7));
  if ((__builtin_popcount(static_cast<unsigned>(bits) & 0x5555u) & 1) == 0) {
    destination[63] = static_cast<std::int16_t>(destination[63] ^ 1);
  }
}

#else

// Without AVX2 the portable dequantiser answers (never reached through
// DequantiseInterFast, which asks HaveWideBlockSearch first).
void DequantiseInterWide(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser) {
  DequantiseInterPortable(source, destination, matrix, quantiser);
}

// Without AVX2 the portable forward transform answers (never reached
// through ForwardDctFast, which asks HaveWideBlockSearch first).
void ForwardDctWide(std::int16_t* block) { ForwardDctPortable(block); }

// Without AVX2 in the build the portable transform answers (never reached
// through InverseDctFast, which asks HaveWideBlockSearch first).
void InverseDctWide(std::int16_t* block) { InverseDctPortable(block); }

#endif
