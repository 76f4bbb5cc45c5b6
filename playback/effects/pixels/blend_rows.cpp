#include "playback/effects/pixels/blend_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVALA_HAVE_SSE2 1
#endif

namespace {

// ---- plain routines (level 0; they define the results) ---------------------

void BlendRowC(BYTE* dst, const BYTE* a, const BYTE* b, int pixels, int bytesPerPixel, int weight) {
  for (int x = 0; x < pixels; ++x, dst += bytesPerPixel, a += bytesPerPixel, b += bytesPerPixel) {
    for (int c = 0; c < 3; ++c) dst[c] = BlendByte(a[c], b[c], weight);
  }
}

void BlendConstantRowC(BYTE* dst, const BYTE* src, int pixels, int bytesPerPixel, int constant, bool constantFirst,
                       int weight) {
  for (int x = 0; x < pixels; ++x, dst += bytesPerPixel, src += bytesPerPixel) {
    for (int c = 0; c < 3; ++c)
      dst[c] = constantFirst ? BlendByte(constant, src[c], weight) : BlendByte(src[c], constant, weight);
  }
}

#ifdef CORVALA_HAVE_SSE2
// ---- SSE2 routines (level 1): sixteen bytes a step -------------------------
//
// The weight is an unsigned 16-bit value, the difference a signed one.
// _mm_mulhi_epi16 reads the weight as signed, that is w - 65536 when w is
// 0x8000 or more; adding the difference back restores the exact high half of
// the unsigned product: (w * d) >> 16 = mulhi(w - 65536, d) + d.

struct BlendWeight {
  __m128i lanes;
  bool high;
};

inline BlendWeight MakeWeight(int weight) {
  return BlendWeight{_mm_set1_epi16(static_cast<short>(static_cast<unsigned short>(weight))), weight >= 0x8000};
}

inline __m128i BlendHalf(__m128i a, __m128i b, const BlendWeight& w) {
  const __m128i difference = _mm_sub_epi16(b, a);
  __m128i product = _mm_mulhi_epi16(w.lanes, difference);
  if (w.high) product = _mm_add_epi16(product, difference);
  return _mm_add_epi16(a, product);
}

inline __m128i Blend16(__m128i a, __m128i b, const BlendWeight& w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = BlendHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
  const __m128i high = BlendHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
  return _mm_packus_epi16(low, high);
}

// Stores sixteen blended bytes; at 32 bits the fourth byte of each pixel
// keeps the destination's.
inline void Store16(BYTE* dst, __m128i value, bool keepFourth) {
  if (keepFourth) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    value = _mm_or_si128(_mm_and_si128(colour, value), _mm_andnot_si128(colour, old));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), value);
}

void BlendRowSse2(BYTE* dst, const BYTE* a, const BYTE* b, int pixels, int bytesPerPixel, int weight) {
  const BlendWeight w = MakeWeight(weight);
  const bool keepFourth = bytesPerPixel == 4;
  // A 24-bit row runs in whole bytes; its vector part ends on a pixel
  // boundary only every 48 bytes, so the bytes are counted, not the pixels.
  const std::int64_t bytes = static_cast<std::int64_t>(pixels) * bytesPerPixel;
  std::int64_t done = 0;
  for (; done + 16 <= bytes; done += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + done));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + done));
    Store16(dst + done, Blend16(va, vb, w), keepFourth);
  }
  for (; done < bytes; ++done) {
    if (keepFourth && (done & 3) == 3) continue;
    dst[done] = BlendByte(a[done], b[done], weight);
  }
}

void BlendConstantRowSse2(BYTE* dst, const BYTE* src, int pixels, int bytesPerPixel, int constant, bool constantFirst,
                          int weight) {
  const BlendWeight w = MakeWeight(weight);
  const bool keepFourth = bytesPerPixel == 4;
  const __m128i k = _mm_set1_epi8(static_cast<char>(constant));
  const std::int64_t bytes = static_cast<std::int64_t>(pixels) * bytesPerPixel;
  std::int64_t done = 0;
  for (; done + 16 <= bytes; done += 16) {
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
    Store16(dst + done, constantFirst ? Blend16(k, vs, w) : Blend16(vs, k, w), keepFourth);
  }
  for (; done < bytes; ++done) {
    if (keepFourth && (done & 3) == 3) continue;
    dst[done] = constantFirst ? BlendByte(constant, src[done], weight) : BlendByte(src[done], constant, weight);
  }
}
#define CORVALA_SSE2_OR(plain, sse2) sse2
#else
#define CORVALA_SSE2_OR(plain, sse2) plain
#endif

}  // namespace

// Level 2 (MMX with integer SSE) has no use on x86-64: its entries repeat
// the SSE2 routines.
const std::array<BlendRowRoutine, kCpuLevelCount> kBlendRowTable = {
    BlendRowC, CORVALA_SSE2_OR(BlendRowC, BlendRowSse2), CORVALA_SSE2_OR(BlendRowC, BlendRowSse2)};
const std::array<BlendConstantRowRoutine, kCpuLevelCount> kBlendConstantRowTable = {
    BlendConstantRowC, CORVALA_SSE2_OR(BlendConstantRowC, BlendConstantRowSse2),
    CORVALA_SSE2_OR(BlendConstantRowC, BlendConstantRowSse2)};

void BlendRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
               int width, int height, int bitsPerPixel, int weight) {
  const BlendRowRoutine blend = SelectRoutine(kBlendRowTable);
  const int bytesPerPixel = bitsPerPixel / 8;
  for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch)
    blend(destination, destination, source, width, bytesPerPixel, weight);
}

void BlendRows4(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
                int width, int height, int bitsPerPixel, int weight) {
  if (bitsPerPixel != 32 || width % 4 != 0) {
    BlendRows(destination, destinationPitch, source, sourcePitch, width, height, bitsPerPixel, weight);
    return;
  }
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 4;
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (destinationPitch == rowBytes && sourcePitch == rowBytes && pixels <= 0x7FFFFFFF) {
    SelectRoutine(kBlendRowTable)(destination, destination, source, static_cast<int>(pixels), 4, weight);
    return;
  }
  BlendRows(destination, destinationPitch, source, sourcePitch, width, height, bitsPerPixel, weight);
}
