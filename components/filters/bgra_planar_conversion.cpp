/*
 * Converts a picture two rows at a time: ConvertRows walks the row pairs and hands each one to a
 * pair function, which writes two luma rows and one row of each chroma plane. ConvertPairSse2
 * takes eight columns per step and leaves the remaining ones to ConvertPairPortable, which can
 * also do a whole row by itself. Both evaluate the same 32-bit integer sums with the same offsets
 * and shifts, so a change to the arithmetic of one has to be made in the other too.
 */
#include "components/filters/bgra_planar_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// BT.601 studio-range weights times 2^15. Each chroma row sums to zero, so
// grey stays at 128; the luma weights sum to 219 * 2^15 / 255.
constexpr int kYB = 3208, kYG = 16519, kYR = 8414;
constexpr int kUB = 14392, kUG = -9535, kUR = -4857;
constexpr int kVB = -2340, kVG = -12052, kVR = 14392;
// The second term is half a unit of the final shift, which turns its truncation into rounding.
// White gives 255 * 28141 + 540672 = 7716627, and >> 15 makes that 235.
constexpr int kYOffset = (16 << 15) + (1 << 14);
// Chroma comes from the sum of four samples: two more fraction bits.
constexpr int kCOffset = (128 << 17) + (1 << 16);

// With the present weights the results already lie within 16..240, so the limits matter only if
// the weights change.
inline std::uint8_t Clamp8(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline std::uint8_t LumaOf(const std::uint8_t* p) {
  return Clamp8((kYB * p[0] + kYG * p[1] + kYR * p[2] + kYOffset) >> 15);
}

// Columns [from, width) of one row pair.
void ConvertPairPortable(const std::uint8_t* top, const std::uint8_t* bottom, int from, int width,
                         std::uint8_t* yTop, std::uint8_t* yBottom, std::uint8_t* u, std::uint8_t* v) {
  // Each turn writes columns x and x + 1 and one sample per chroma plane, so `from` and `width`
  // must both be even.
  for (int x = from; x < width; x += 2) {
    const std::uint8_t* a = top + 4 * x;
    const std::uint8_t* b = bottom + 4 * x;
    yTop[x] = LumaOf(a);
    yTop[x + 1] = LumaOf(a + 4);
    yBottom[x] = LumaOf(b);
    yBottom[x + 1] = LumaOf(b + 4);
    const int sb = a[0] + a[4] + b[0] + b[4];
    const int sg = a[1] + a[5] + b[1] + b[5];
    const int sr = a[2] + a[6] + b[2] + b[6];
    // Four pure blue samples give sb = 1020, so 14392 * 1020 + 16842752 = 31522592, and >> 17
    // makes that 240.
    u[x / 2] = Clamp8((kUB * sb + kUG * sg + kUR * sr + kCOffset) >> 17);
    v[x / 2] = Clamp8((kVB * sb + kVG * sg + kVR * sr + kCOffset) >> 17);
  }
}

#if defined(__SSE2__)

// Lays out two weights for _mm_madd_epi16, `low` for the even words and `high` for the odd ones.
// The mask keeps the sign bits of a negative `low`, such as kVB, from overwriting `high`.
inline __m128i Pairs(int low, int high) {
  return _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(high) << 16) | (static_cast<unsigned>(low) & 0xFFFF)));
}

struct SComponents {
  __m128i b, g, r;  // eight 16-bit samples each
};

inline SComponents Split(const std::uint8_t* p) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  SComponents c;
  // The masked values are at most 255, so the signed pack never saturates; it puts the pixels of
  // p0 before those of p1.
  c.b = _mm_packs_epi32(_mm_and_si128(p0, mask), _mm_and_si128(p1, mask));
  c.g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), mask), _mm_and_si128(_mm_srli_epi32(p1, 8), mask));
  c.r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), mask), _mm_and_si128(_mm_srli_epi32(p1, 16), mask));
  return c;
}

// Eight luma samples of eight pixels.
inline void StoreLuma(const SComponents& c, std::uint8_t* out) {
  // madd takes signed 16-bit factors, which limits the weights to 15 fraction bits: kYG doubled
  // would be 33038 and no longer fit. Red has no partner, so it is interleaved with zero.
  const __m128i wBG = Pairs(kYB, kYG), wR = Pairs(kYR, 0), offset = _mm_set1_epi32(kYOffset);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c.b, c.g), wBG),
                                                                _mm_madd_epi16(_mm_unpacklo_epi16(c.r, zero), wR)),
                                                  offset),
                                    15);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c.b, c.g), wBG),
                                                                _mm_madd_epi16(_mm_unpackhi_epi16(c.r, zero), wR)),
                                                  offset),
                                    15);
  const __m128i words = _mm_packs_epi32(lo, hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// Four chroma samples from the pair sums (four 16-bit sums in the low half
// of each of `sb`, `sg`, `sr`).
inline void StoreChroma(__m128i sb, __m128i sg, __m128i sr, int wb, int wg, int wr, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(sb, sg), Pairs(wb, wg)),
                                                  _mm_madd_epi16(_mm_unpacklo_epi16(sr, zero), Pairs(wr, 0))),
                                    _mm_set1_epi32(kCOffset));
  const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sum, 17), zero);
  // Only the low four bytes hold samples, and exactly four are written, so the store stays inside
  // the chroma row.
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  __builtin_memcpy(out, &bytes, 4);
}

void ConvertPairSse2(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* yTop,
                     std::uint8_t* yBottom, std::uint8_t* u, std::uint8_t* v) {
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  // Stops before a partial block, so loads and stores stay within `width`. For a width of 22 this
  // loop does columns 0 to 15 and the portable call does 16 to 21.
  for (; x + 8 <= width; x += 8) {
    const SComponents a = Split(top + 4 * x);
    const SComponents b = Split(bottom + 4 * x);
    StoreLuma(a, yTop + x);
    StoreLuma(b, yBottom + x);
    // Column sums, then the sums of neighbouring columns (at most 1020).
    const __m128i sb = _mm_packs_epi32(_mm_madd_epi16(_mm_add_epi16(a.b, b.b), ones), zero);
    // madd with ones adds neighbouring words, giving four 32-bit sums that the pack moves into the
    // low half, where StoreChroma expects them.
    const __m128i sg = _mm_packs_epi32(_mm_madd_epi16(_mm_add_epi16(a.g, b.g), ones), zero);
    const __m128i sr = _mm_packs_epi32(_mm_madd_epi16(_mm_add_epi16(a.r, b.r), ones), zero);
    StoreChroma(sb, sg, sr, kUB, kUG, kUR, u + x / 2);
    StoreChroma(sb, sg, sr, kVB, kVG, kVR, v + x / 2);
  }
  ConvertPairPortable(top, bottom, x, width, yTop, yBottom, u, v);
}

#endif

template <typename Pair>
void ConvertRows(const std::uint8_t* firstRow, std::ptrdiff_t stride, int width, int height, const SPlanarPicture& out,
                 Pair pair) {
  // Rows are taken only in pairs; with a negative stride `top + stride` is still the row below in
  // the picture, though earlier in memory.
  for (int y = 0; y + 1 < height; y += 2) {
    const std::uint8_t* top = firstRow + stride * y;
    pair(top, top + stride, width, out.y + static_cast<std::ptrdiff_t>(out.yStride) * y,
         out.y + static_cast<std::ptrdiff_t>(out.yStride) * (y + 1),
         out.u + static_cast<std::ptrdiff_t>(out.chromaStride) * (y / 2),
         out.v + static_cast<std::ptrdiff_t>(out.chromaStride) * (y / 2));
  }
}

}  // namespace

void ConvertBgraToPlanar420Portable(const std::uint8_t* firstRow, std::ptrdiff_t stride, int width, int height,
                                    const SPlanarPicture& out) {
  ConvertRows(firstRow, stride, width, height, out,
              [](const std::uint8_t* top, const std::uint8_t* bottom, int w, std::uint8_t* yTop, std::uint8_t* yBottom,
                 std::uint8_t* u, std::uint8_t* v) { ConvertPairPortable(top, bottom, 0, w, yTop, yBottom, u, v); });
}

void ConvertBgraToPlanar420(const std::uint8_t* firstRow, std::ptrdiff_t stride, int width, int height,
                            const SPlanarPicture& out) {
#if defined(__SSE2__)
  // The choice is made when compiling, with no check of the processor at run time.
  ConvertRows(firstRow, stride, width, height, out, ConvertPairSse2);
#else
  ConvertBgraToPlanar420Portable(firstRow, stride, width, height, out);
#endif
}
