#include "libs/overlay/effects/picture/perspective_warp.h"

#include <algorithm>
#include <cmath>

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
  const int x0 = static_cast<int>(std::max(0.0, std::floor(minX)));
  const int x1 = static_cast<int>(std::min(static_cast<double>(target.width - 1), std::ceil(maxX)));
  const int y0 = static_cast<int>(std::max(0.0, std::floor(minY)));
  const int y1 = static_cast<int>(std::min(static_cast<double>(target.height - 1), std::ceil(maxY)));
  const int w = source.width;
  const int h = source.height;
  const double maxU = w;
  const double maxV = h;
  for (int y = y0; y <= y1; ++y) {
    std::uint32_t* out = target.pixels + y * target.stride;
    double nu = m[0] * x0 + m[1] * y + m[2];
    double nv = m[3] * x0 + m[4] * y + m[5];
    double d = m[6] * x0 + m[7] * y + m[8];
    for (int x = x0; x <= x1; ++x, nu += m[0], nv += m[3], d += m[6]) {
      if (d == 0) continue;
      const double inv = 1.0 / d;
      const double u = nu * inv;
      const double v = nv * inv;
      if (!(u >= 0 && u < maxU && v >= 0 && v < maxV)) continue;
      const int iu = static_cast<int>(u);
      const int iv = static_cast<int>(v);
      // 8-bit weights; two channels at a time in the lanes of a word.
      const std::uint32_t fu = static_cast<std::uint32_t>((u - iu) * 256.0);
      const std::uint32_t fv = static_cast<std::uint32_t>((v - iv) * 256.0);
      const int iu1 = iu + 1 < w ? iu + 1 : w - 1;
      const int iv1 = iv + 1 < h ? iv + 1 : h - 1;
      const std::uint32_t* r0 = source.pixels + iv * source.stride;
      const std::uint32_t* r1 = source.pixels + iv1 * source.stride;
      const std::uint32_t result = Lerp(Lerp(r0[iu], r0[iu1], fu), Lerp(r1[iu], r1[iu1], fu), fv);
      out[x] = result;
    }
  }
  return true;
}

}  // namespace overlay
