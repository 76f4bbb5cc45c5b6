// SSE2 row kernels of the YUV converters. Each reproduces, byte for byte,
// the plain per-pixel form of yuv_convert_forms.h that it is named after.
#include "imaging/pixels/yuv_convert_forms.h"

#ifdef CORVALA_YUV_SSE2

#include <emmintrin.h>

#include <cstring>

namespace yuv_forms {
namespace {

using I64 = std::int64_t;

// Reads exactly 8 bytes, at any alignment, and zeroes the upper half of the register. That
// exactness matters at the end of a plane: 16 pixels of 4:2:0 luma go with just 8 chroma bytes,
// and a 16-byte load there could run past the chroma row.
inline __m128i Load8(const BYTE* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Reads exactly 4 bytes; the memcpy makes this valid for a pointer of any alignment. The 12 bytes
// above them become 0.
inline __m128i Load4(const BYTE* p) {
  std::int32_t bits;
  std::memcpy(&bits, p, 4);
  return _mm_cvtsi32_si128(bits);
}
// With stream set, p must be 16-byte aligned, because _mm_stream_si128 faults on other addresses.
// Streamed data is weakly ordered, so the row routines that pass true end with one _mm_sfence.
inline void Store16(BYTE* p, __m128i v, bool stream) {
  if (stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
}
inline void Store8(BYTE* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Zero-extends the low 8 bytes to 16-bit lanes; the upper 8 bytes of the argument are ignored.
inline __m128i Widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
// Gives signed lanes from -128 to 127, the cu and cv of the plain forms. The subtraction has to
// come after widening, since the result does not fit an unsigned byte.
inline __m128i Centred(__m128i bytes) { return _mm_sub_epi16(Widen(bytes), _mm_set1_epi16(128)); }

// Four B, G, R, X pixels (one register) as 12 bytes of B, G, R in the low
// 96 bits (the top 32 bits 0).
inline __m128i Compact4(__m128i pixels) {
  // Within each half, keep0 holds B, G, R of the first pixel at bytes 0..2. The shift by 8 bits
  // moves the second pixel from bytes 4..6 to 3..5, where keep1 selects it, so both X bytes drop
  // out.
  const __m128i keep0 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i keep1 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                      static_cast<int>(0xFF000000u));
  // Each 64-bit half: its two pixels as 6 bytes.
  const __m128i packed = _mm_or_si128(_mm_and_si128(pixels, keep0),
                                      _mm_and_si128(_mm_srli_epi64(pixels, 8), keep1));
  // The low half already sits at bytes 0..5. The high half is isolated at bytes 8..13 and moved
  // down by 2 to bytes 6..11, closing the gap. The zeros left at the top let StorePixels OR
  // neighbouring groups together.
  return _mm_or_si128(_mm_move_epi64(packed),
                      _mm_srli_si128(_mm_unpackhi_epi64(_mm_setzero_si128(), packed), 2));
}

// Stores Count (4, 8 or 16; 8 or 16 for 24-bit) pixels whose channels are
// the low bytes of b, g, r and x, as Bpp (3 or 4) bytes a pixel.
template <int Count, int Bpp, bool Stream>
inline void StorePixels(BYTE* dst, __m128i b, __m128i g, __m128i r, __m128i x) {
  // The 24-bit path below uses q[0] and q[1] whatever Count is and writes at least 24 bytes, so a
  // group of 4 pixels exists just for 32-bit output.
  static_assert(Bpp == 4 || Count >= 8);
  const __m128i bgLo = _mm_unpacklo_epi8(b, g);
  const __m128i rxLo = _mm_unpacklo_epi8(r, x);
  __m128i q[4];
  // Bytes B G and R X are interleaved as words, which gives four whole B, G, R, X pixels a
  // register: q[0] holds pixels 0..3 and q[1] pixels 4..7. q[2] and q[3] are set for Count 16
  // alone, and no smaller Count reads them.
  q[0] = _mm_unpacklo_epi16(bgLo, rxLo);
  q[1] = _mm_unpackhi_epi16(bgLo, rxLo);
  if constexpr (Count == 16) {
    const __m128i bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i rxHi = _mm_unpackhi_epi8(r, x);
    q[2] = _mm_unpacklo_epi16(bgHi, rxHi);
    q[3] = _mm_unpackhi_epi16(bgHi, rxHi);
  }
  if constexpr (Bpp == 4) {
    for (int k = 0; k < Count / 4; ++k) Store16(dst + k * 16, q[k], Stream);
  } else {
    const __m128i c0 = Compact4(q[0]);
    const __m128i c1 = Compact4(q[1]);
    // c0 fills bytes 0..11 and the first 4 bytes of c1 fill 12..15. Stream is not honoured for
    // 24-bit output: a group of 8 pixels is 24 bytes, so successive groups cannot all start on a
    // 16-byte boundary.
    Store16(dst, _mm_or_si128(c0, _mm_slli_si128(c1, 12)), false);
    if constexpr (Count == 8) {
      // The remaining 8 bytes of c1 complete the 24. A 16-byte store here would write 8 bytes past
      // the group, which at the end of a row is past the row.
      Store8(dst + 16, _mm_srli_si128(c1, 4));
    } else {
      const __m128i c2 = Compact4(q[2]);
      const __m128i c3 = Compact4(q[3]);
      // The 48 bytes are cut at 16 and 32, so c1 is split 4 + 8, c2 is split 8 + 4, and c3 goes
      // whole into the last store behind the tail of c2.
      Store16(dst + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)), false);
      Store16(dst + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)), false);
    }
  }
}

// ---- full range, multiply-high ------------------------------------------------

struct Terms {
  // Chroma contributions in signed 16-bit lanes, not yet clamped. Their scale depends on the
  // producer: whole levels from MulHighTerms, 64ths of a level from Studio6Terms, so each must
  // meet a luma of the same scale.
  __m128i b, g, r;
};

// _mm_mulhi_epi16 takes signed 16-bit factors, so gains of 0.5 and above are split into a whole
// part and a fraction: 1.402 V becomes V + hi(V * 26345). For cv = 100 that is 100 + 40 = 140.
// Each product is floored on its own, as in FullMulHigh; merging products or moving a sign out of
// one can change a result by 1, for example hi(-1 * 14942) is -1, not 0.
inline Terms MulHighTerms(__m128i cu, __m128i cv) {
  Terms t;
  t.r = _mm_add_epi16(cv, _mm_mulhi_epi16(cv, _mm_set1_epi16(26345)));
  t.g = _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epi16(cu, _mm_set1_epi16(-22554)),
                                    _mm_mulhi_epi16(cv, _mm_set1_epi16(18734))),
                      cv);
  t.b = _mm_sub_epi16(_mm_add_epi16(cu, cu), _mm_mulhi_epi16(cu, _mm_set1_epi16(14942)));
  return t;
}

// ---- studio range, 6-bit ------------------------------------------------------

inline Terms Studio6Terms(__m128i cu, __m128i cv) {
  Terms t;
  // No lane wraps for chroma of -128..127: the blue products run from -16512 to 16383, just inside
  // 16 bits, and the two green products together stay within -9779..9856. Plain low-half
  // multiplication and addition are therefore exact here.
  t.b = _mm_mullo_epi16(cu, _mm_set1_epi16(129));
  t.g = _mm_add_epi16(_mm_mullo_epi16(cu, _mm_set1_epi16(-25)), _mm_mullo_epi16(cv, _mm_set1_epi16(-52)));
  t.r = _mm_mullo_epi16(cv, _mm_set1_epi16(102));
  return t;
}

// Exact in 16 bits: Y from 0 to 255 gives -1184 to 17686.
inline __m128i Studio6Luma(__m128i y16) {
  return _mm_mullo_epi16(_mm_sub_epi16(y16, _mm_set1_epi16(16)), _mm_set1_epi16(74));
}

inline __m128i Studio6Channel(__m128i luma, __m128i term) {
  // The saturating add is needed for bright blue. Y = 255 with U = 255 sums to 17686 + 16383 =
  // 34069, which is held at 32767 and shifts to 511, later clamped to 255. A wrapping add would
  // turn negative and end as 0.
  return _mm_srai_epi16(_mm_adds_epi16(luma, term), 6);
}

// ---- full range, 13-bit ---------------------------------------------------------

inline __m128i Pair16(int low, int high) {
  // Builds the coefficient pair for _mm_madd_epi16: low multiplies the even 16-bit lanes, high the
  // odd ones. The mask stops the sign bits of a negative low from flooding the upper half; without
  // it Pair16(-3209, -6660) would carry -1 in place of -6660.
  return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(high) << 16) |
                                         (static_cast<std::uint32_t>(low) & 0xFFFF)));
}

// Eight pixels (luma term, cu and cv as 16-bit lanes) in a 13-bit form:
// channel = (luma * lumaGain + chroma terms + 4096) >> 13, saturated to 16
// bits (the sums are far inside them).
inline void Thirteen(__m128i y, __m128i cu, __m128i cv, int lumaGain, int uToB, int uToG, int vToG, int vToR,
                     __m128i& b, __m128i& g, __m128i& r) {
  // Half of 1 << 13, so that the shift rounds to nearest. It is added once to each complete sum,
  // as in the plain forms. Studio white shows the scale: (235 - 16) * 9539 + 4096 = 2093137, and
  // shifted right by 13 that is 255.
  const __m128i round = _mm_set1_epi32(4096);
  auto channel = [&](__m128i chroma, int coefficient) {
    // Interleaving luma with chroma lets one madd form luma * lumaGain + chroma * coefficient in
    // 32 bits. Both factors are signed 16-bit, so gains must stay below 32768. The low and high
    // halves hold pixels 0..3 and 4..7, and the pack puts them back in order.
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(y, chroma), Pair16(lumaGain, coefficient));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(y, chroma), Pair16(lumaGain, coefficient));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 13),
                           _mm_srai_epi32(_mm_add_epi32(hi, round), 13));
  };
  b = channel(cu, uToB);
  r = channel(cv, vToR);
  const __m128i yuLo = _mm_madd_epi16(_mm_unpacklo_epi16(y, cu), Pair16(lumaGain, uToG));
  const __m128i yuHi = _mm_madd_epi16(_mm_unpackhi_epi16(y, cu), Pair16(lumaGain, uToG));
  // Green has three terms and madd sums two, so V is paired with zero in a second madd. The parts
  // are added before rounding and shifting; shifting them separately would round twice and depart
  // from the plain form.
  const __m128i vLo = _mm_madd_epi16(_mm_unpacklo_epi16(cv, _mm_setzero_si128()), Pair16(vToG, 0));
  const __m128i vHi = _mm_madd_epi16(_mm_unpackhi_epi16(cv, _mm_setzero_si128()), Pair16(vToG, 0));
  g = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(yuLo, vLo), round), 13),
                      _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(yuHi, vHi), round), 13));
}

// Eight 4:4:4 pixels (y, cu and cv as 16-bit lanes) in the full 13-bit form.
inline void Full13Eight(__m128i y, __m128i cu, __m128i cv, __m128i& b, __m128i& g, __m128i& r) {
  // Full range takes luma without an offset, and 8192 is exactly 1.0 in 13 bits, so neutral chroma
  // returns Y unchanged.
  Thirteen(y, cu, cv, 8192, 14516, -2819, -5850, 11485, b, g, r);
}

// ---- studio range, 13-bit -------------------------------------------------------

template <int Bpp, bool Pairs>
void Studio13Row(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  // Serves as the upper half in the packs below: StorePixels<8> reads just the low 8 bytes of each
  // channel. It is also the X channel, which makes X = 0 in 32-bit output.
  const __m128i zero = _mm_setzero_si128();
  const __m128i sixteen = _mm_set1_epi16(16);
  for (int x = 0; x + 8 <= count; x += 8) {
    // Luma below 16 becomes negative here, down to -16. The lanes are signed throughout and the
    // final unsigned pack turns negative channels into 0.
    const __m128i luma = _mm_sub_epi16(Widen(Load8(y + x)), sixteen);
    __m128i cu;
    __m128i cv;
    if constexpr (Pairs) {
      // Four samples, each serving two neighbouring pixels.
      cu = Centred(Load4(u + x / 2));
      cv = Centred(Load4(v + x / 2));
      // Doubles each lane, s0 s1 s2 s3 into s0 s0 s1 s1 s2 s2 s3 s3, so that lane k matches pixel
      // k. This relies on x being even, which the step of 8 from 0 ensures.
      cu = _mm_unpacklo_epi16(cu, cu);
      cv = _mm_unpacklo_epi16(cv, cv);
    } else {
      cu = Centred(Load8(u + x));
      cv = Centred(Load8(v + x));
    }
    __m128i b, g, r;
    Thirteen(luma, cu, cv, 9539, 16525, -3209, -6660, 13075, b, g, r);
    StorePixels<8, Bpp, false>(dst + static_cast<I64>(x) * Bpp, _mm_packus_epi16(b, zero),
                               _mm_packus_epi16(g, zero), _mm_packus_epi16(r, zero), zero);
  }
}

// Sixteen 24-bit pixels from the channels of the 8 even pixels (e) and the
// 8 odd pixels (o) as unclamped 16-bit lanes: pixel pair k is the three
// words B G, R B, G R (lane k of a, b and c below), written as 48
// contiguous bytes. The words are placed with 64-bit shifts and masks.
inline void StoreEvenOdd24(BYTE* dst, __m128i be, __m128i ge, __m128i re, __m128i bo, __m128i go,
                           __m128i ro) {
  // Clamped bytes of two lane sets, interleaved into words.
  auto word = [](__m128i low, __m128i high) {
    // The unsigned pack does the clamping to 0..255. Interleaving its two halves then makes lane k
    // the word whose first byte in memory is low[k] and whose second is high[k].
    const __m128i bytes = _mm_packus_epi16(low, high);
    return _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
  };
  const __m128i a = word(be, ge);
  const __m128i b = word(re, bo);
  const __m128i c = word(go, ro);
  // Each 64-bit half holds four pairs; their 24 bytes become three 64-bit
  // values q1, q2, q3, whose 16-bit fields are 0-15, 16-31, 32-47, 48-63.
  const __m128i m0 = _mm_set1_epi64x(0xFFFF);
  const __m128i m1 = _mm_slli_epi64(m0, 16), m2 = _mm_slli_epi64(m0, 32), m3 = _mm_slli_epi64(m0, 48);
  const __m128i bUp16 = _mm_slli_epi64(b, 16), bDown16 = _mm_srli_epi64(b, 16);
  // In memory order the words run a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3, one group each for q1,
  // q2 and q3. Each shift brings a word to its target field and the mask removes its neighbours.
  // For example, a1 at bits 16..31 moves up by 32 to bits 48..63 of q1.
  const __m128i q1 = _mm_or_si128(_mm_or_si128(_mm_and_si128(a, m0), _mm_and_si128(bUp16, m1)),
                                  _mm_or_si128(_mm_and_si128(_mm_slli_epi64(c, 32), m2),
                                               _mm_and_si128(_mm_slli_epi64(a, 32), m3)));
  const __m128i q2 = _mm_or_si128(_mm_or_si128(_mm_and_si128(bDown16, m0), _mm_and_si128(c, m1)),
                                  _mm_or_si128(_mm_and_si128(a, m2), _mm_and_si128(bUp16, m3)));
  const __m128i q3 = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi64(c, 32), m0),
                                               _mm_and_si128(_mm_srli_epi64(a, 32), m1)),
                                  _mm_or_si128(_mm_and_si128(bDown16, m2), _mm_and_si128(c, m3)));
  // The low halves of q1, q2, q3 are the first 24 bytes and the high halves the next 24, so the
  // stores take q1 low and q2 low, then q3 low and q1 high, then q2 high and q3 high.
  Store16(dst, _mm_unpacklo_epi64(q1, q2), false);
  // Selector 2 picks the low half of q3 and the high half of q1. The casts to double only
  // reinterpret the register and leave its bits unchanged.
  Store16(dst + 16, _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(q3), _mm_castsi128_pd(q1), 2)), false);
  Store16(dst + 32, _mm_unpackhi_epi64(q2, q3), false);
}

// One or two luma rows (y1 and dst1 null for one) sharing their chroma row.
template <int Bpp, bool Stream>
void MulHigh420Rows(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, int count, BYTE* dst0,
                    BYTE* dst1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  // Back to pixel order from the 8 even pixels followed by the 8 odd ones.
  auto order = [](__m128i c) { return _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8)); };
  for (int x = 0; x + 16 <= count; x += 16) {
    // Eight chroma samples serve 16 pixels in each of the two rows, so the terms are worked out
    // once and reused, which is the gain from handling rows in pairs.
    const Terms t = MulHighTerms(Centred(Load8(u + x / 2)), Centred(Load8(v + x / 2)));
    for (int row = 0; row < 2; ++row) {
      const BYTE* y = row == 0 ? y0 : y1;
      if (!y) break;
      BYTE* out = (row == 0 ? dst0 : dst1) + static_cast<I64>(x) * Bpp;
      // Even and odd pixels share their chroma sample.
      const __m128i luma = Load16(y + x);
      // Lane k of yEven is pixel 2k and lane k of yOdd pixel 2k + 1. Both line up with chroma
      // sample k, so the terms are added without first being duplicated.
      const __m128i yEven = _mm_and_si128(luma, lowBytes);
      const __m128i yOdd = _mm_srli_epi16(luma, 8);
      if constexpr (Bpp == 3) {
        StoreEvenOdd24(out, _mm_add_epi16(yEven, t.b), _mm_add_epi16(yEven, t.g), _mm_add_epi16(yEven, t.r),
                       _mm_add_epi16(yOdd, t.b), _mm_add_epi16(yOdd, t.g), _mm_add_epi16(yOdd, t.r));
      } else {
        // The pack clamps and leaves pixels in the order 0, 2, .. 14, 1, 3, .. 15. The order
        // helper must be applied before StorePixels, which expects them in sequence.
        const __m128i b = _mm_packus_epi16(_mm_add_epi16(yEven, t.b), _mm_add_epi16(yOdd, t.b));
        const __m128i g = _mm_packus_epi16(_mm_add_epi16(yEven, t.g), _mm_add_epi16(yOdd, t.g));
        const __m128i r = _mm_packus_epi16(_mm_add_epi16(yEven, t.r), _mm_add_epi16(yOdd, t.r));
        StorePixels<16, Bpp, Stream>(out, order(b), order(g), order(r), zero);
      }
    }
  }
  // One fence after the loop covers both rows; it orders the streamed data before stores that
  // follow the call.
  if (Stream) _mm_sfence();
}

// With one chroma sample per pixel, the terms add to luma lane by lane, so the even and odd split
// of the 4:2:0 routine is not needed.
template <int Bpp, bool Stream>
void MulHigh444Row(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x + 8 <= count; x += 8) {
    BYTE* out = dst + static_cast<I64>(x) * Bpp;
    const __m128i luma = Widen(Load8(y + x));
    const Terms t = MulHighTerms(Centred(Load8(u + x)), Centred(Load8(v + x)));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(luma, t.b), zero);
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(luma, t.g), zero);
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(luma, t.r), zero);
    // Every 8-pixel step of an aligned 32-bit row starts on a 16-byte boundary.
    StorePixels<8, Bpp, Stream>(out, b, g, r, zero);
  }
  if (Stream) _mm_sfence();
}

}  // namespace

void MulHigh420RowsSse2(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, int count,
                        BYTE* dst0, BYTE* dst1, int bytesPerPixel, bool stream) {
  // Turns run-time arguments into template parameters, keeping the choice out of the pixel loop. A
  // value other than 3 is handled as 4 bytes a pixel, and stream has no effect at 3.
  if (bytesPerPixel == 3) {
    MulHigh420Rows<3, false>(y0, y1, u, v, count, dst0, dst1);
  } else if (stream) {
    MulHigh420Rows<4, true>(y0, y1, u, v, count, dst0, dst1);
  } else {
    MulHigh420Rows<4, false>(y0, y1, u, v, count, dst0, dst1);
  }
}

void MulHigh444RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst,
                       int bytesPerPixel, bool stream) {
  if (bytesPerPixel == 3) {
    MulHigh444Row<3, false>(y, u, v, count, dst);
  } else if (stream) {
    MulHigh444Row<4, true>(y, u, v, count, dst);
  } else {
    MulHigh444Row<4, false>(y, u, v, count, dst);
  }
}

void Studio6RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i luma = Load16(y + x);
    const __m128i yLo = Studio6Luma(_mm_unpacklo_epi8(luma, zero));
    const __m128i yHi = Studio6Luma(_mm_unpackhi_epi8(luma, zero));
    const Terms t = Studio6Terms(Centred(Load8(u + x / 2)), Centred(Load8(v + x / 2)));
    // Term lanes 0..3 belong to pixels 0..7 and lanes 4..7 to pixels 8..15. Duplicating the
    // finished terms rather than cu and cv means each multiplication is done once per sample.
    auto channel = [&](__m128i term) {
      return _mm_packus_epi16(Studio6Channel(yLo, _mm_unpacklo_epi16(term, term)),
                              Studio6Channel(yHi, _mm_unpackhi_epi16(term, term)));
    };
    const __m128i g = channel(t.g);
    // Green is passed a second time as the X channel, which is the X = green this form promises.
    StorePixels<16, 4, false>(dst + static_cast<I64>(x) * 4, channel(t.b), g, channel(t.r), g);
  }
  // Runs at most once, since fewer than 16 pixels are left. Load4 keeps the chroma read to the 4
  // samples that belong to these 8 pixels.
  for (; x + 8 <= count; x += 8) {
    const __m128i yLo = Studio6Luma(Widen(Load8(y + x)));
    const Terms t = Studio6Terms(Centred(Load4(u + x / 2)), Centred(Load4(v + x / 2)));
    auto channel = [&](__m128i term) {
      return _mm_packus_epi16(Studio6Channel(yLo, _mm_unpacklo_epi16(term, term)), zero);
    };
    const __m128i g = channel(t.g);
    StorePixels<8, 4, false>(dst + static_cast<I64>(x) * 4, channel(t.b), g, channel(t.r), g);
  }
}

void Studio13RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst, int bytesPerPixel,
                     bool pairs) {
  if (bytesPerPixel == 3) {
    if (pairs) {
      Studio13Row<3, true>(y, u, v, count, dst);
    } else {
      Studio13Row<3, false>(y, u, v, count, dst);
    }
  } else if (pairs) {
    Studio13Row<4, true>(y, u, v, count, dst);
  } else {
    Studio13Row<4, false>(y, u, v, count, dst);
  }
}

void Full13RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  // Takes 8 pixels while it can and then a single group of 4: a count of 12 goes as 8 + 4. In the
  // short group the upper lanes are computed from zeros and StorePixels<4, 4> does not write them
  // out.
  for (; x + 4 <= count;) {
    const bool eight = x + 8 <= count;
    const __m128i luma = Widen(eight ? Load8(y + x) : Load4(y + x));
    const __m128i cu = Centred(eight ? Load8(u + x) : Load4(u + x));
    const __m128i cv = Centred(eight ? Load8(v + x) : Load4(v + x));
    __m128i b, g, r;
    Full13Eight(luma, cu, cv, b, g, r);
    BYTE* out = dst + static_cast<I64>(x) * 4;
    b = _mm_packus_epi16(b, zero);
    g = _mm_packus_epi16(g, zero);
    r = _mm_packus_epi16(r, zero);
    if (eight) {
      StorePixels<8, 4, false>(out, b, g, r, zero);
    } else {
      StorePixels<4, 4, false>(out, b, g, r, zero);
    }
    x += eight ? 8 : 4;
  }
}

void Yuv420ToYuy2RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst,
                         bool stream) {
  for (int x = 0; x + 16 <= count; x += 16) {
    const __m128i luma = Load16(y + x);
    // The chroma bytes run U0 V0 U1 V1, so interleaving them with luma gives Y0 U0 Y1 V0, the YUY2
    // unit. Sixteen pixels become 32 bytes.
    const __m128i chroma = _mm_unpacklo_epi8(Load8(u + x / 2), Load8(v + x / 2));
    BYTE* out = dst + static_cast<I64>(x) * 2;
    Store16(out, _mm_unpacklo_epi8(luma, chroma), stream);
    Store16(out + 16, _mm_unpackhi_epi8(luma, chroma), stream);
  }
  if (stream) _mm_sfence();
}

void Yuv444ToYuy2RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  // Averages bytes 2k and 2k + 1 in lane k, rounding up: U values 10 and 13 give (10 + 13 + 1) >>
  // 1 = 12. Means stay within 255, so the V mean can be shifted into the high byte and ORed with
  // the U mean without overlap.
  auto pairMeans = [&](__m128i c) {
    return _mm_avg_epu16(_mm_and_si128(c, lowBytes), _mm_srli_epi16(c, 8));
  };
  for (int x = 0; x + 16 <= count; x += 16) {
    const __m128i luma = Load16(y + x);
    const __m128i chroma = _mm_or_si128(pairMeans(Load16(u + x)), _mm_slli_epi16(pairMeans(Load16(v + x)), 8));
    BYTE* out = dst + static_cast<I64>(x) * 2;
    Store16(out, _mm_unpacklo_epi8(luma, chroma), false);
    Store16(out + 16, _mm_unpackhi_epi8(luma, chroma), false);
  }
}

void AverageBytesSse2(BYTE* dst, const BYTE* a, const BYTE* b, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) Store16(dst + i, _mm_avg_epu8(Load16(a + i), Load16(b + i)), false);
  // Finishes the last 0 to 15 bytes with the same rounding as _mm_avg_epu8. The sum is formed in
  // int, so it cannot overflow a byte.
  for (; i < count; ++i) dst[i] = static_cast<BYTE>((a[i] + b[i] + 1) >> 1);
}

void Yuy2ToRgbUnitsSse2(const BYTE* src, int units, bool hasNext, BYTE* dst, int bytesPerPixel) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i c128 = _mm_set1_epi32(128);
  const __m128i c256 = _mm_set1_epi32(256);
  const __m128i one = _mm_set1_epi16(1);
  // Luma is interleaved with the constant 1, so one madd yields luma * 19077 + 8192, scaling and
  // rounding together.
  const __m128i round = Pair16(19077, 8192);
  const __m128i zero = _mm_setzero_si128();
  for (int j = 0; j + 4 <= units; j += 4) {
    const BYTE* p = src + static_cast<I64>(j) * 4;
    const __m128i s = Load16(p);
    const __m128i y0 = _mm_and_si128(s, low);
    const __m128i u = _mm_and_si128(_mm_srli_epi32(s, 8), low);
    const __m128i y1 = _mm_and_si128(_mm_srli_epi32(s, 16), low);
    // The logical shift leaves V alone in the low byte, so no mask is needed. Read as a
    // little-endian 32-bit value, a unit has Y0 lowest, then U, Y1 and V.
    const __m128i v = _mm_srli_epi32(s, 24);
    // Chroma of the next unit for each unit; the last unit of the row uses
    // its own.
    const bool next = j + 4 < units || hasNext;
    // Bytes 17 and 19 are U and V of the unit after this block; 13 and 15 are those of the block's
    // own last unit. The bytes past the block are read just when a further unit is known to exist,
    // so the end of the row is respected.
    const int nextU = next ? p[17] : p[13];
    const int nextV = next ? p[19] : p[15];
    // Shifting by 4 bytes gives units 0..2 the chroma of units 1..3. Word 6 is the low half of the
    // vacated top lane, which takes the value found above.
    const __m128i un = _mm_insert_epi16(_mm_srli_si128(u, 4), nextU, 6);
    const __m128i vn = _mm_insert_epi16(_mm_srli_si128(v, 4), nextV, 6);
    const __m128i cuEven = _mm_slli_epi32(_mm_sub_epi32(u, c128), 1);
    const __m128i cvEven = _mm_slli_epi32(_mm_sub_epi32(v, c128), 1);
    // Keeping the sum instead of the mean loses no half step: U of 100 and 111 gives -45, which
    // stands for -22.5. The extra shift bit in the 14-bit form makes up for the doubling.
    const __m128i cuOdd = _mm_sub_epi32(_mm_add_epi32(u, un), c256);
    const __m128i cvOdd = _mm_sub_epi32(_mm_add_epi32(v, vn), c256);
    // 16-bit lanes: the four even pixels, then the four odd ones.
    const __m128i luma = _mm_sub_epi16(_mm_packs_epi32(y0, y1), _mm_set1_epi16(16));
    const __m128i cu = _mm_packs_epi32(cuEven, cuOdd);
    const __m128i cv = _mm_packs_epi32(cvEven, cvOdd);
    const __m128i lumaLo = _mm_madd_epi16(_mm_unpacklo_epi16(luma, one), round);
    const __m128i lumaHi = _mm_madd_epi16(_mm_unpackhi_epi16(luma, one), round);
    const __m128i uvLo = _mm_unpacklo_epi16(cu, cv);
    const __m128i uvHi = _mm_unpackhi_epi16(cu, cv);
    auto channel = [&](int cuCoefficient, int cvCoefficient) {
      const __m128i k = Pair16(cuCoefficient, cvCoefficient);
      const __m128i lo = _mm_srai_epi32(_mm_add_epi32(lumaLo, _mm_madd_epi16(uvLo, k)), 14);
      const __m128i hi = _mm_srai_epi32(_mm_add_epi32(lumaHi, _mm_madd_epi16(uvHi, k)), 14);
      const __m128i lanes = _mm_packs_epi32(lo, hi);  // even pixels, odd pixels
      // Interleaves even pixels with odd ones to restore the order 0, 1, 2 .. 7 before clamping.
      const __m128i ordered = _mm_unpacklo_epi16(lanes, _mm_srli_si128(lanes, 8));
      return _mm_packus_epi16(ordered, zero);
    };
    BYTE* out = dst + static_cast<I64>(j) * 2 * bytesPerPixel;
    const __m128i blue = channel(16525, 0), green = channel(-3209, -6660), red = channel(0, 13075);
    if (bytesPerPixel == 4) {
      StorePixels<8, 4, false>(out, blue, green, red, zero);
    } else {
      StorePixels<8, 3, false>(out, blue, green, red, zero);
    }
  }
}

void RgbToYuy2PairsSse2(const BYTE* src, int pairs, BYTE* dst) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k + 4 <= pairs; k += 4) {
    const BYTE* p = src + static_cast<I64>(k) * 8;
    const __m128i a = Load16(p);
    const __m128i c = Load16(p + 16);
    // Eight pixels in order, one channel per register with 16-bit lanes. The mask and shifts leave
    // out the X byte, so its content does not affect the result.
    const __m128i b16 = _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(c, low));
    const __m128i g16 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), low),
                                        _mm_and_si128(_mm_srli_epi32(c, 8), low));
    const __m128i r16 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), low),
                                        _mm_and_si128(_mm_srli_epi32(c, 16), low));
    auto luma = [&](__m128i bg, __m128i rr) {
      const __m128i sum = _mm_add_epi32(_mm_madd_epi16(bg, Pair16(3208, 16519)),
                                        _mm_madd_epi16(rr, Pair16(8414, 0)));
      // 540672 is 16.5 * 32768: the studio offset of 16 plus one half for rounding. Black gives
      // 16; white gives (28141 * 255 + 540672) >> 15 = 235.
      return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(540672)), 15);
    };
    const __m128i y16 = _mm_packs_epi32(luma(_mm_unpacklo_epi16(b16, g16), _mm_unpacklo_epi16(r16, zero)),
                                        luma(_mm_unpackhi_epi16(b16, g16), _mm_unpackhi_epi16(r16, zero)));
    // Pair sums of the four pairs.
    const __m128i ySum = _mm_sub_epi32(_mm_madd_epi16(y16, ones), _mm_set1_epi32(32));
    const __m128i ySum16 = _mm_packs_epi32(ySum, ySum);
    auto chroma = [&](__m128i channel16, int gain) {
      const __m128i sum16 = _mm_packs_epi32(_mm_madd_epi16(channel16, ones), zero);
      __m128i s = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(sum16, ySum16), Pair16(16384, -19077)), 9);
      // Repeats the int16 cast of IntegerChroma by sign-extending the low half. It also guarantees
      // that the pack on the next line cannot saturate.
      s = _mm_srai_epi32(_mm_slli_epi32(s, 16), 16);  // taken as a signed 16-bit value
      const __m128i scaled = _mm_madd_epi16(_mm_unpacklo_epi16(_mm_packs_epi32(s, zero), zero), Pair16(gain, 0));
      // 8421376 is 128.5 * 65536, the chroma midpoint plus rounding. The single shift by 16 equals
      // the plain form's shifts by 9 and then 7. For a pure blue pair s is 14457, and (14457 * 507
      // + 8421376) >> 16 = 240.
      const __m128i value = _mm_srai_epi32(_mm_add_epi32(scaled, _mm_set1_epi32(8421376)), 16);
      return _mm_and_si128(value, low);
    };
    const __m128i u = chroma(b16, 507);
    const __m128i v = chroma(r16, 642);
    // Lanes U0 V0 U1 V1 and so on line up with Y0 Y1 Y2 Y3, so the next interleave forms Y0 U0 Y1
    // V0 and four pairs fill 16 bytes.
    const __m128i uv16 = _mm_unpacklo_epi16(_mm_packs_epi32(u, zero), _mm_packs_epi32(v, zero));
    const __m128i out = _mm_packus_epi16(_mm_unpacklo_epi16(y16, uv16), _mm_unpackhi_epi16(y16, uv16));
    Store16(dst + static_cast<I64>(k) * 4, out, false);
  }
}

}  // namespace yuv_forms

#endif  // CORVALA_YUV_SSE2
