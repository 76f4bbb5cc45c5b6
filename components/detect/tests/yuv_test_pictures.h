#pragma once
// Planar YUV test pictures drawn from RGB colours (full-range JFIF matrix,
// the one the JPEG decoder delivers), header-only so that the tests of the
// folders above use it too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/model/yuv_image.h"

struct TestRgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

inline std::uint8_t TestClampByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

inline void SetTestYuvPixel(CYuvImage& image, int x, int y, TestRgb c) {
  const double r = c.red, g = c.green, b = c.blue;
  const auto index = static_cast<std::size_t>(y * image.GetYPitch() + x);
  image.GetYPlane()[index] = TestClampByte(0.299 * r + 0.587 * g + 0.114 * b);
  image.GetUPlane()[index] = TestClampByte(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
  image.GetVPlane()[index] = TestClampByte(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
}

// A 4:4:4 picture whose pixel (x, y) has the colour paint(x, y).
template <class Paint>
std::unique_ptr<CYuvImage> MakeTestYuvPicture(int width, int height, Paint paint) {
  auto image = std::make_unique<CYuvImage>(width, height, 6);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) SetTestYuvPixel(*image, x, y, paint(x, y));
  }
  return image;
}

// Fills the ellipse of centre (cx, cy) and half-axes (a, b) with a colour.
inline void FillTestEllipse(CYuvImage& image, double cx, double cy, double a, double b, TestRgb c) {
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / b;
      if (dx * dx + dy * dy <= 1.0) SetTestYuvPixel(image, x, y, c);
    }
  }
}

// A drawn frontal face in a square of side `side` (at least 120 pixels for
// the cascade detector to find it) centred on (cx, cy): a light oval with
// dark brows, eyes and mouth and a shaded nose, the light-dark pattern a
// frontal-face detector keys on.
inline void DrawTestFace(CYuvImage& image, double cx, double cy, double side) {
  const double k = side / 240.0;
  const TestRgb skin{225, 195, 170}, brow{45, 35, 30}, eye{20, 20, 20}, nose{160, 130, 110},
      mouth{90, 40, 40};
  FillTestEllipse(image, cx, cy, 62 * k, 80 * k, skin);
  const double eyeY = cy - 13 * k;
  for (double sign : {-1.0, 1.0}) {
    FillTestEllipse(image, cx + sign * 25 * k, eyeY - 16 * k, 18 * k, 5 * k, brow);
    FillTestEllipse(image, cx + sign * 25 * k, eyeY, 14 * k, 7 * k, eye);
  }
  FillTestEllipse(image, cx, eyeY + 42 * k, 12 * k, 5 * k, nose);
  FillTestEllipse(image, cx, eyeY + 72 * k, 26 * k, 7 * k, mouth);
}
