/*
 * Builds one colour transform as a product of 4 x 4 steps in double precision, converts it to
 * integers and runs every pixel of a picture through it. The steps change only m and the pixel
 * loop reads only fixed, so UpdateFixed has to follow the last step. After that the matrix is only
 * read, which lets the row bands share it across threads.
 */
#include "imaging/filters/color_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/filters/filter_lock.h"
#include "imaging/filters/filter_rows.h"

namespace {

// Luminance weights of the saturation step.
constexpr double kRedWeight = 0.3086;
constexpr double kGreenWeight = 0.6094;
constexpr double kBlueWeight = 0.082;

constexpr double kDegreesToRadians = 0.017453292222222222;

// A 4 x 4 matrix whose 3 x 3 part is r and whose fourth row and column are
// those of the identity.
struct Step {
  double n[4][4];
  explicit Step(const double r[3][3]) {
    std::memset(n, 0, sizeof(n));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) n[i][j] = r[i][j];
    }
    // With 0 here, each Multiply would wipe the fourth column of the matrix.
    n[3][3] = 1.0;
  }
};

// Sine and cosine come in separately, so a caller undoes a turn by passing the same pair with the
// sine negated.
void RotateX(CColorMatrix& matrix, double sine, double cosine) {
  const double r[3][3] = {{1, 0, 0}, {0, cosine, sine}, {0, -sine, cosine}};
  matrix.Multiply(Step(r).n);
}

void RotateY(CColorMatrix& matrix, double sine, double cosine) {
  const double r[3][3] = {{cosine, 0, -sine}, {0, 1, 0}, {sine, 0, cosine}};
  matrix.Multiply(Step(r).n);
}

void RotateZ(CColorMatrix& matrix, double sine, double cosine) {
  const double r[3][3] = {{cosine, sine, 0}, {-sine, cosine, 0}, {0, 0, 1}};
  matrix.Multiply(Step(r).n);
}

// A row vector keeps x and y and gets z + zx * x + zy * y, so the same call with both factors
// negated is the exact inverse.
void ShearZ(CColorMatrix& matrix, double zx, double zy) {
  const double r[3][3] = {{1, 0, zx}, {0, 1, zy}, {0, 0, 1}};
  matrix.Multiply(Step(r).n);
}

}  // namespace

CColorMatrix::CColorMatrix() {
  std::memset(m, 0, sizeof(m));
  std::memset(fixed, 0, sizeof(fixed));
  for (int i = 0; i < 4; ++i) {
    m[i][i] = 1.0;
    fixed[i][i] = 65536;
  }
}

// The product is built aside because each element needs a whole row of the old m.
void CColorMatrix::Multiply(const double n[4][4]) {
  double product[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * n[k][j];
      product[i][j] = sum;
    }
  }
  std::memcpy(m, product, sizeof(m));
}

void CColorMatrix::Scale(double s) {
  const double r[3][3] = {{s, 0, 0}, {0, s, 0}, {0, 0, s}};
  Multiply(Step(r).n);
}

// The weights add up to 1, so each column does too and greys stay as they are. At percent 100, t =
// 2 and u = -1: pure red 255 gives red 431 and green -78, which ApplyFixed clamps to 255 and 0.
void CColorMatrix::Saturate(double percent) {
  const double t = 1.0 + percent * 0.01;
  const double u = 1.0 - t;
  const double r[3][3] = {{t + u * kRedWeight, u * kRedWeight, u * kRedWeight},
                          {u * kGreenWeight, t + u * kGreenWeight, u * kGreenWeight},
                          {u * kBlueWeight, u * kBlueWeight, t + u * kBlueWeight}};
  Multiply(Step(r).n);
}

void CColorMatrix::RotateHue(double degrees) {
  const double angle = degrees * kDegreesToRadians;
  const double invSqrt2 = 1.0 / std::sqrt(2.0);
  const double invSqrt3 = 1.0 / std::sqrt(3.0);
  const double sqrt2Over3 = std::sqrt(2.0 / 3.0);
  // Turn the grey axis onto z.
  RotateX(*this, invSqrt2, invSqrt2);
  // Grey (1, 1, 1) became (1, 0, sqrt 2) in the first turn and becomes (0, 0, sqrt 3) here.
  RotateY(*this, -invSqrt3, sqrt2Over3);
  // Shear so that the luminance plane is horizontal. The red and green terms
  // both weigh 0.6094.
  const double x = kGreenWeight * (m[0][0] + m[1][0]) + kBlueWeight * m[2][0] + m[3][0];
  const double y = kGreenWeight * (m[0][1] + m[1][1]) + kBlueWeight * m[2][1] + m[3][1];
  const double z = kGreenWeight * (m[0][2] + m[1][2]) + kBlueWeight * m[2][2] + m[3][2];
  double zx = 0.0;
  double zy = 0.0;
  // A matrix that sends every colour to black (brightness -100) has no
  // luminance plane: no shear.
  if (std::fabs(z) > 1e-12) {
    zx = x / z;
    zy = y / z;
  }
  ShearZ(*this, zx, zy);
  RotateZ(*this, std::sin(angle), std::cos(angle));
  // The steps are undone in reverse order. At angle 0 they cancel, up to rounding.
  ShearZ(*this, -zx, -zy);
  RotateY(*this, invSqrt3, sqrt2Over3);
  RotateX(*this, -invSqrt2, invSqrt2);
}

void CColorMatrix::UpdateFixed() {
  // Keeps the sums in ApplyFixed, at most 3 * 255 * 2^40, well inside 64 bits.
  constexpr double kLimit = 1099511627776.0;  // 2^40
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = m[i][j] * 65536.0;
      // Has to precede the clamp, which lets NaN through to the integer cast.
      if (!std::isfinite(v)) v = 0.0;
      v = std::clamp(v, -kLimit, kLimit);
      const double nearest = std::round(v);
      // Plain truncation would turn 65535.99999999999 into 65535, and a channel value of 255 into
      // 254.
      fixed[i][j] = static_cast<std::int64_t>(std::fabs(v - nearest) < 1e-6 ? nearest : std::trunc(v));
    }
  }
}

// The fourth row of fixed is not read, so an offset stored there has no effect.
void CColorMatrix::ApplyFixed(std::uint8_t* pixel) const {
  const std::int64_t b = pixel[0];
  const std::int64_t g = pixel[1];
  const std::int64_t r = pixel[2];
  const std::int64_t red = (fixed[0][0] * r + fixed[1][0] * g + fixed[2][0] * b) / 65536;
  const std::int64_t green = (fixed[0][1] * r + fixed[1][1] * g + fixed[2][1] * b) / 65536;
  const std::int64_t blue = (fixed[0][2] * r + fixed[1][2] * g + fixed[2][2] * b) / 65536;
  // Clamped before narrowing: 431 would otherwise wrap to 175.
  pixel[2] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(red, 0, 255));
  pixel[1] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(green, 0, 255));
  pixel[0] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(blue, 0, 255));
}

void AdjustHueSaturation(CBaseImage& destination, CBaseImage& source, int hue, int saturation,
                         int brightness) {
  // The lock takes the source first, the reverse of this function's parameters. If it fails, the
  // destination stays untouched.
  CFilterLock pair(source, destination);
  if (!pair) return;
  CColorMatrix matrix;
  matrix.Scale(1.0 + brightness * 0.01);
  matrix.Saturate(saturation);
  matrix.RotateHue(hue);
  matrix.UpdateFixed();
  const int bpp = pair.bytesPerPixel;
  // Each pixel depends on its own source pixel alone, so the rows need no order, even in place.
  ForEachRowBand(pair, false, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* src = pair.SourceRow(y);
      BYTE* dst = pair.DestinationRow(y);
      for (int x = 0; x < pair.width; ++x, src += bpp, dst += bpp) {
        std::uint8_t pixel[3] = {src[0], src[1], src[2]};
        matrix.ApplyFixed(pixel);
        dst[0] = pixel[0];
        dst[1] = pixel[1];
        dst[2] = pixel[2];
      }
    }
  });
}
