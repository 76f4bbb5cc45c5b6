#include "libs/overlay/effects/picture/perspective_warp.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace overlay {
namespace {

// The unit square's corners (0,0), (1,0), (1,1), (0,1) onto the quad.
bool SquareToQuad(const WarpQuad& q, double* m) {
  const double x0 = q.p[0].x, y0 = q.p[0].y, x1 = q.p[1].x, y1 = q.p[1].y;
  const double x2 = q.p[2].x, y2 = q.p[2].y, x3 = q.p[3].x, y3 = q.p[3].y;
  const double sx = x0 - x1 + x2 - x3;
  const double sy = y0 - y1 + y2 - y3;
  double g = 0;
  double h = 0;
  if (sx != 0 || sy != 0) {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
  }
  m[0] = x1 - x0 + g * x1;
  m[1] = x3 - x0 + h * x3;
  m[2] = x0;
  m[3] = y1 - y0 + g * y1;
  m[4] = y3 - y0 + h * y3;
  m[5] = y0;
  m[6] = g;
  m[7] = h;
  m[8] = 1;
  return true;
}

double Determinant(const double* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool Invert(const double* m, double* out) {
  const double det = Determinant(m);
  if (!std::isfinite(det) || det == 0) return false;
  const double a[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                       m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                       m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  for (int i = 0; i < 9; ++i) out[i] = a[i] / det;
  return true;
}

// Corners collinear in threes, or coinciding: the quad has no area to map onto.
// `v` within [low, high]; a value that is not a number gives `low`.
int ClampedIndex(double v, int low, int high) {
  if (!(v >= low)) return low;
  if (v > high) return high;
  return static_cast<int>(v);
}

bool Degenerate(const WarpQuad& q) {
  double extent = 0;
  for (const WarpPoint& p : q.p) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
  const double eps = 1e-9 * std::max(1.0, extent * extent);
  for (int i = 0; i < 4; ++i) {
    const WarpPoint& a = q.p[i];
    const WarpPoint& b = q.p[(i + 1) % 4];
    const WarpPoint& c = q.p[(i + 2) % 4];
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(cross) <= eps) return true;
  }
  return false;
}

// a + (b - a) * f / 256 for each byte, rounded; f in 0..256.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
  constexpr std::uint32_t kLow = 0x00FF00FFu;
  const std::uint32_t keep = 256 - f;
  const std::uint32_t low = (((a & kLow) * keep + (b & kLow) * f + 0x00800080u) >> 8) & kLow;
  const std::uint32_t high = ((((a >> 8) & kLow) * keep + ((b >> 8) & kLow) * f + 0x00800080u)) & ~kLow;
  return low | high;
}

// The source position of target pixel (x, y): the row's parts of the
// numerators and of the denominator are formed once per row, the column's
// added per pixel, each numerator divided by the denominator. The eight-pixel
// path computes exactly this, so a pixel's value does not depend on which
// path reached it.
struct RowTerms {
  double nu;  // m[1] * y + m[2]
  double nv;  // m[4] * y + m[5]
  double d;   // m[7] * y + m[8]
};

inline RowTerms TermsOfRow(const double* m, int y) {
  return {m[1] * y + m[2], m[4] * y + m[5], m[7] * y + m[8]};
}

// One target pixel: the source position mapped back, sampled when it
// lies inside the source.
inline void WarpPixel(const double* m, const RowTerms& row, const WarpSource& source, int x, std::uint32_t* out) {
  const double xd = x;
  const double d = m[6] * xd + row.d;
  const double u = (m[0] * xd + row.nu) / d;
  const double v = (m[3] * xd + row.nv) / d;
  const int w = source.width;
  const int h = source.height;
  // Ordered compares: a zero denominator's non-numbers fall outside.
  if (!(u >= 0 && u < w && v >= 0 && v < h)) return;
  // 8-bit weights; two channels at a time in the lanes of a word.
  const auto su = static_cast<std::uint32_t>(u * 256.0);
  const auto sv = static_cast<std::uint32_t>(v * 256.0);
  const int iu = static_cast<int>(su >> 8);
  const int iv = static_cast<int>(sv >> 8);
  const std::uint32_t fu = su & 0xFF;
  const std::uint32_t fv = sv & 0xFF;
  const int iu1 = iu + 1 < w ? iu + 1 : w - 1;
  const int iv1 = iv + 1 < h ? iv + 1 : h - 1;
  const std::uint32_t* r0 = source.pixels + iv * source.stride;
  const std::uint32_t* r1 = source.pixels + iv1 * source.stride;
  *out = Lerp(Lerp(r0[iu], r0[iu1], fu), Lerp(r1[iu], r1[iu1], fu), fv);
}

void WarpRow(const double* m, const WarpSource& source, int y, int x0, int x1, std::uint32_t* out) {
  const RowTerms row = TermsOfRow(m, y);
  for (int x = x0; x <= x1; ++x) WarpPixel(m, row, source, x, out + x);
}

// The columns of row y within [x0, x1] whose source position can lie inside
// the source. While the denominator keeps one sign along the row, inside
// is four linear conditions on x (0 <= nu, nu < w d, 0 <= nv, nv < h d, each
// times the sign), solved here; each bound is widened by two columns and by
// the rounding the per-pixel quotients may carry, and the pixels of the
// span are still tested one by one. A denominator that changes sign in the
// row (a folded quadrilateral) keeps the whole range. False for a row with
// no such column.
bool RowSpan(const double* m, const RowTerms& row, int w, int h, int x0, int x1, int* first, int* last) {
  *first = x0;
  *last = x1;
  const double d0 = m[6] * x0 + row.d;
  const double d1 = m[6] * x1 + row.d;
  double s;
  if (d0 > 0 && d1 > 0) s = 1;
  else if (d0 < 0 && d1 < 0) s = -1;
  else return x0 <= x1;
  // Each condition as A x + B >= 0 with the sizes of its terms before
  // any cancellation.
  const double reach = std::max(std::fabs(static_cast<double>(x0)), std::fabs(static_cast<double>(x1))) + 1;
  const struct {
    double a, b, size;
  } conditions[4] = {
      {s * m[0], s * row.nu, std::fabs(m[0]) * reach + std::fabs(row.nu)},
      {s * (w * m[6] - m[0]), s * (w * row.d - row.nu),
       (w * std::fabs(m[6]) + std::fabs(m[0])) * reach + w * std::fabs(row.d) + std::fabs(row.nu)},
      {s * m[3], s * row.nv, std::fabs(m[3]) * reach + std::fabs(row.nv)},
      {s * (h * m[6] - m[3]), s * (h * row.d - row.nv),
       (h * std::fabs(m[6]) + std::fabs(m[3])) * reach + h * std::fabs(row.d) + std::fabs(row.nv)},
  };
  double low = x0;
  double high = x1;
  for (const auto& c : conditions) {
    const double slack = 1e-9 * c.size;
    // Too flat to place its crossing: the condition is left to the pixels.
    if (!(std::fabs(c.a) > slack / (x1 - x0 + 1.0)) || !std::isfinite(c.size)) continue;
    const double crossing = -c.b / c.a;
    const double margin = 2 + slack / std::fabs(c.a);
    if (c.a > 0) low = std::max(low, crossing - margin);
    else high = std::min(high, crossing + margin);
  }
  if (!(low <= high)) return false;
  *first = std::max(x0, static_cast<int>(std::floor(low)));
  *last = std::min(x1, static_cast<int>(std::ceil(high)));
  return *first <= *last;
}

#if defined(__x86_64__)
// Eight pixels at a time: positions in double precision as WarpPixel
// forms them, each pixel's two horizontal neighbours fetched as one 64-bit
// pair from each of its two rows, the same two-channels-per-lane blend as
// Lerp in 16-bit lanes; pixels outside keep what they hold.
__attribute__((target("avx2"))) inline __m256i LerpLanes(__m256i a, __m256i b, __m256i f2) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), f2);
  const __m256i round = _mm256_set1_epi16(0x80);
  const __m256i lo = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), keep), _mm256_mullo_epi16(_mm256_and_si256(b, low), f2)),
      round);
  const __m256i hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(a, 8), low), keep),
                                                       _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(b, 8), low), f2)),
                                      round);
  return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(lo, 8), low), _mm256_andnot_si256(low, hi));
}

// The weight of each 32-bit lane in both of its 16-bit halves.
__attribute__((target("avx2"))) inline __m256i BothHalves(__m256i f) { return _mm256_or_si256(f, _mm256_slli_epi32(f, 16)); }

// Splits four 64-bit pairs of each of two vectors into their first and second
// samples; the lanes come out in the order 0 1 4 5 2 3 6 7 of the pairs.
__attribute__((target("avx2"))) inline void SplitPairs(__m256i p0, __m256i p1, __m256i* first, __m256i* second) {
  const __m256 a = _mm256_castsi256_ps(p0);
  const __m256 b = _mm256_castsi256_ps(p1);
  *first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  *second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The 64-bit pairs of samples at four sample offsets, in the order of the
// offsets. Plain loads: the processor's gather instructions are slower here
// than the loads they stand for.
__attribute__((target("avx2"))) inline __m256i LoadPairs(const std::uint32_t* pixels, const int* at) {
  // A pair starts at any sample, so only 4-byte aligned: the low half is
  // read with the load that takes any alignment.
  const auto pair = [pixels](int offset) { return reinterpret_cast<const double*>(pixels + offset); };
  const auto first = [pixels](int offset) {
    return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + offset)));
  };
  const __m128d low = _mm_loadh_pd(first(at[0]), pair(at[1]));
  const __m128d high = _mm_loadh_pd(first(at[2]), pair(at[3]));
  return _mm256_castpd_si256(_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1));
}

// Needs a source at least two samples wide whose sample offsets fit in 32
// bits (WarpPerspective checks).
__attribute__((target("avx2"))) void WarpRowAvx2(const double* m, const WarpSource& source, int y, int x0, int x1,
                                                 std::uint32_t* out) {
  const RowTerms row = TermsOfRow(m, y);
  const int w = source.width;
  const int h = source.height;
  const __m256d maxU = _mm256_set1_pd(w);
  const __m256d maxV = _mm256_set1_pd(h);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d scale = _mm256_set1_pd(256.0);
  const __m256d nuRow = _mm256_set1_pd(row.nu);
  const __m256d nvRow = _mm256_set1_pd(row.nv);
  const __m256d dRow = _mm256_set1_pd(row.d);
  const __m256d m0 = _mm256_set1_pd(m[0]), m3 = _mm256_set1_pd(m[3]), m6 = _mm256_set1_pd(m[6]);
  const __m256d steps = _mm256_set_pd(3, 2, 1, 0);
  const __m256i lastU = _mm256_set1_epi32(w - 1);
  const __m256i lastV = _mm256_set1_epi32(h - 1);
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(source.stride));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i full = _mm256_set1_epi32(256);
  int x = x0;
  for (; x + 7 <= x1; x += 8) {
    __m128i su[2], sv[2], in[2];
    for (int half = 0; half < 2; ++half) {
      const __m256d xd = _mm256_add_pd(_mm256_set1_pd(x + 4 * half), steps);
      const __m256d d = _mm256_add_pd(_mm256_mul_pd(m6, xd), dRow);
      const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(m0, xd), nuRow), d);
      const __m256d v = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(m3, xd), nvRow), d);
      // Ordered compares: a zero denominator's non-numbers fall outside.
      const __m256d inside = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(u, zero, _CMP_GE_OQ), _mm256_cmp_pd(u, maxU, _CMP_LT_OQ)),
                                           _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, maxV, _CMP_LT_OQ)));
      su[half] = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_and_pd(u, inside), scale));
      sv[half] = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_and_pd(v, inside), scale));
      // The 64-bit masks packed to 32 bits.
      in[half] = _mm256_cvtpd_epi32(_mm256_and_pd(inside, _mm256_set1_pd(-1.0)));
    }
    const __m256i inside = _mm256_set_m128i(in[1], in[0]);
    if (_mm256_testz_si256(inside, inside)) continue;
    const __m256i pu = _mm256_set_m128i(su[1], su[0]);
    const __m256i pv = _mm256_set_m128i(sv[1], sv[0]);
    __m256i iu = _mm256_srli_epi32(pu, 8);
    const __m256i iv = _mm256_srli_epi32(pv, 8);
    __m256i fu = _mm256_and_si256(pu, byte);
    const __m256i fv = _mm256_and_si256(pv, byte);
    // The last column's pair is the one before it with all the weight on
    // its second sample: the same value as the column blended with itself.
    const __m256i atEdge = _mm256_cmpeq_epi32(iu, lastU);
    iu = _mm256_sub_epi32(iu, _mm256_and_si256(atEdge, one));
    fu = _mm256_blendv_epi8(fu, full, atEdge);
    const __m256i iv1 = _mm256_min_epi32(_mm256_add_epi32(iv, one), lastV);
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(iv, stride), iu);
    const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(iv1, stride), iu);
    alignas(32) int offsets[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), top);
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + 8), bottom);
    __m256i a, b, c, e;
    SplitPairs(LoadPairs(source.pixels, offsets), LoadPairs(source.pixels, offsets + 4), &a, &b);
    SplitPairs(LoadPairs(source.pixels, offsets + 8), LoadPairs(source.pixels, offsets + 12), &c, &e);
    // The weights in the pairs' lane order (0 1 4 5 2 3 6 7).
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i fu2 = BothHalves(_mm256_permutevar8x32_epi32(fu, order));
    const __m256i fv2 = BothHalves(_mm256_permutevar8x32_epi32(fv, order));
    const __m256i mixed = LerpLanes(LerpLanes(a, b, fu2), LerpLanes(c, e, fu2), fv2);
    const __m256i result = _mm256_permute4x64_epi64(mixed, _MM_SHUFFLE(3, 1, 2, 0));
    auto* target = reinterpret_cast<__m256i*>(out + x);
    _mm256_storeu_si256(target, _mm256_blendv_epi8(_mm256_loadu_si256(target), result, inside));
  }
  for (; x <= x1; ++x) WarpPixel(m, row, source, x, out + x);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

bool QuadHomography(int srcWidth, int srcHeight, const WarpQuad& quad, Homography* forward, Homography* inverse) {
  if (srcWidth <= 0 || srcHeight <= 0 || Degenerate(quad)) return false;
  double s[9];
  if (!SquareToQuad(quad, s)) return false;
  // Source pixels to the unit square first.
  const double sw = 1.0 / srcWidth;
  const double sh = 1.0 / srcHeight;
  double f[9] = {s[0] * sw, s[1] * sh, s[2], s[3] * sw, s[4] * sh, s[5], s[6] * sw, s[7] * sh, s[8]};
  double inv[9];
  if (!Invert(f, inv)) return false;
  for (double v : inv)
    if (!std::isfinite(v)) return false;
  if (forward) std::copy_n(f, 9, forward->m);
  if (inverse) std::copy_n(inv, 9, inverse->m);
  return true;
}

bool WarpPerspective(const WarpSource& source, const WarpTarget& target, const WarpQuad& quad) {
  Homography inverse;
  if (!QuadHomography(source.width, source.height, quad, nullptr, &inverse)) return false;
  const double* m = inverse.m;
  // Only the rows and columns the quadrilateral's bounding box touches.
  double minX = quad.p[0].x, maxX = minX, minY = quad.p[0].y, maxY = minY;
  for (const WarpPoint& p : quad.p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Corners far outside the target (a damaged stream's points) give an
  // empty range, never a bound past what an int holds.
  const int x0 = ClampedIndex(std::floor(minX), 0, target.width);
  const int x1 = ClampedIndex(std::ceil(maxX), -1, target.width - 1);
  const int y0 = ClampedIndex(std::floor(minY), 0, target.height);
  const int y1 = ClampedIndex(std::ceil(maxY), -1, target.height - 1);
#if defined(__x86_64__)
  // The eight-pixel path fetches pairs of samples and forms sample offsets
  // in 32 bits.
  const bool lanes = HasAvx2() && source.width >= 2 && source.stride > 0 &&
                     static_cast<double>(source.height) * static_cast<double>(source.stride) < 2147483647.0;
#endif
  for (int y = y0; y <= y1; ++y) {
    std::uint32_t* out = target.pixels + y * target.stride;
    int first = 0;
    int last = -1;
    if (!RowSpan(m, TermsOfRow(m, y), source.width, source.height, x0, x1, &first, &last)) continue;
#if defined(__x86_64__)
    if (lanes) {
      WarpRowAvx2(m, source, y, first, last, out);
      continue;
    }
#endif
    WarpRow(m, source, y, first, last, out);
  }
  return true;
}

}  // namespace overlay
