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

// One target pixel: the source position mapped back, sampled when it
// lies inside the source.
inline void WarpPixel(const double* m, const WarpSource& source, double xd, double y, std::uint32_t* out) {
  const double d = m[6] * xd + m[7] * y + m[8];
  if (d == 0) return;
  const double inv = 1.0 / d;
  const double u = (m[0] * xd + m[1] * y + m[2]) * inv;
  const double v = (m[3] * xd + m[4] * y + m[5]) * inv;
  const int w = source.width;
  const int h = source.height;
  if (!(u >= 0 && u < w && v >= 0 && v < h)) return;
  const int iu = static_cast<int>(u);
  const int iv = static_cast<int>(v);
  // 8-bit weights; two channels at a time in the lanes of a word.
  const auto fu = static_cast<std::uint32_t>((u - iu) * 256.0);
  const auto fv = static_cast<std::uint32_t>((v - iv) * 256.0);
  const int iu1 = iu + 1 < w ? iu + 1 : w - 1;
  const int iv1 = iv + 1 < h ? iv + 1 : h - 1;
  const std::uint32_t* r0 = source.pixels + iv * source.stride;
  const std::uint32_t* r1 = source.pixels + iv1 * source.stride;
  *out = Lerp(Lerp(r0[iu], r0[iu1], fu), Lerp(r1[iu], r1[iu1], fu), fv);
}

void WarpRow(const double* m, const WarpSource& source, int y, int x0, int x1, std::uint32_t* out) {
  for (int x = x0; x <= x1; ++x) WarpPixel(m, source, x, y, out + x);
}

#if defined(__x86_64__)
// Eight pixels at a time: positions in double precision, the four
// neighbours gathered, the same two-channels-per-lane blend as Lerp in
// 16-bit lanes; pixels outside keep what they hold.
__attribute__((target("avx2"))) __m256i LerpLanes(__m256i a, __m256i b, __m256i f) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i f2 = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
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

__attribute__((target("avx2"))) void WarpRowAvx2(const double* m, const WarpSource& source, int y, int x0, int x1,
                                                 std::uint32_t* out) {
  const int w = source.width;
  const int h = source.height;
  const __m256d maxU = _mm256_set1_pd(w);
  const __m256d maxV = _mm256_set1_pd(h);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d scale = _mm256_set1_pd(256.0);
  const __m256d nuRow = _mm256_set1_pd(m[1] * y + m[2]);
  const __m256d nvRow = _mm256_set1_pd(m[4] * y + m[5]);
  const __m256d dRow = _mm256_set1_pd(m[7] * y + m[8]);
  const __m256d m0 = _mm256_set1_pd(m[0]), m3 = _mm256_set1_pd(m[3]), m6 = _mm256_set1_pd(m[6]);
  const __m256i lastU = _mm256_set1_epi32(w - 1);
  const __m256i lastV = _mm256_set1_epi32(h - 1);
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(source.stride));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const int* pixels = reinterpret_cast<const int*>(source.pixels);
  int x = x0;
  for (; x + 7 <= x1; x += 8) {
    __m128i su[2], sv[2], in[2];
    for (int half = 0; half < 2; ++half) {
      const double b = x + 4 * half;
      const __m256d xd = _mm256_add_pd(_mm256_set1_pd(b), _mm256_set_pd(3, 2, 1, 0));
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
    const __m256i iu = _mm256_srli_epi32(pu, 8);
    const __m256i iv = _mm256_srli_epi32(pv, 8);
    const __m256i fu = _mm256_and_si256(pu, byte);
    const __m256i fv = _mm256_and_si256(pv, byte);
    const __m256i iu1 = _mm256_min_epi32(_mm256_add_epi32(iu, one), lastU);
    const __m256i iv1 = _mm256_min_epi32(_mm256_add_epi32(iv, one), lastV);
    const __m256i row0 = _mm256_mullo_epi32(iv, stride);
    const __m256i row1 = _mm256_mullo_epi32(iv1, stride);
    const __m256i a = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(row0, iu), 4);
    const __m256i b = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(row0, iu1), 4);
    const __m256i c = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(row1, iu), 4);
    const __m256i e = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(row1, iu1), 4);
    const __m256i result = LerpLanes(LerpLanes(a, b, fu), LerpLanes(c, e, fu), fv);
    auto* target = reinterpret_cast<__m256i*>(out + x);
    _mm256_storeu_si256(target, _mm256_blendv_epi8(_mm256_loadu_si256(target), result, inside));
  }
  for (; x <= x1; ++x) WarpPixel(m, source, x, y, out + x);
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
  for (int y = y0; y <= y1; ++y) {
    std::uint32_t* out = target.pixels + y * target.stride;
#if defined(__x86_64__)
    if (HasAvx2()) {
      WarpRowAvx2(m, source, y, x0, x1, out);
      continue;
    }
#endif
    WarpRow(m, source, y, x0, x1, out);
  }
  return true;
}

}  // namespace overlay
