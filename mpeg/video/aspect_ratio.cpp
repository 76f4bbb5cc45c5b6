/*
 * Translates between the aspect codes of MPEG-1 and MPEG-2 sequence headers and turns a display
 * shape into a width. Both nearest-code searches compare logarithms of ratios, so being too wide
 * or too narrow by the same factor counts the same.
 */
#include "mpeg/video/aspect_ratio.h"

#include <algorithm>
#include <cmath>

namespace {

// pel_aspect_ratio by code (ISO/IEC 11172-2, 2.4.3.2).
constexpr double kMpeg1PelAspect[16] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                        0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 0};

}  // namespace

double Mpeg1PelAspectRatio(int code) { return code >= 0 && code < 16 ? kMpeg1PelAspect[code] : 0.0; }

int Mpeg1PelAspectCodeFor(int width, int height, int displayWidth, int displayHeight) {
  if (width <= 0 || height <= 0 || displayWidth <= 0 || displayHeight <= 0) return 1;
  // A pel's height over its width that shows the picture at the display shape.
  const double wanted = static_cast<double>(width) * displayHeight / (static_cast<double>(height) * displayWidth);
  int best = 1;
  // Codes 0 and 15 hold 0 in the table and stay out, as their logarithm would be infinite. On a
  // tie the lower code wins.
  for (int code = 2; code <= 14; ++code) {
    if (std::abs(std::log(kMpeg1PelAspect[code] / wanted)) < std::abs(std::log(kMpeg1PelAspect[best] / wanted))) {
      best = code;
    }
  }
  return best;
}

int DisplayAspectCode(bool mpeg2, int code, int width, int height) {
  if (mpeg2) return code;
  const double pel = Mpeg1PelAspectRatio(code);
  if (pel <= 0) return 0;
  if (code == 1 || width <= 0 || height <= 0) return 1;
  // For 352 x 288 with code 8 this is 352 / (288 x 0.9157), about 1.335, so the search settles on
  // 2, which is 4:3.
  const double shown = static_cast<double>(width) / (static_cast<double>(height) * pel);
  const double shapes[5] = {0, static_cast<double>(width) / height, 4.0 / 3.0, 16.0 / 9.0, 2.21};
  int best = 1;
  for (int c = 2; c <= 4; ++c) {
    if (std::abs(std::log(shown / shapes[c])) < std::abs(std::log(shown / shapes[best]))) best = c;
  }
  return best;
}

int DisplayWidthForAspectCode(int code, int width, int height) {
  // The display shape, width over height.
  double shape = 0;
  switch (code) {
    case 2: shape = 4.0 / 3.0; break;
    case 3: shape = 16.0 / 9.0; break;
    case 4: shape = 2.21; break;
    default: return width;
  }
  if (width <= 0 || height <= 0) return width;
  // 576 lines at 4:3 give 768, at 16:9 1024.
  return std::max(1, static_cast<int>(std::lround(height * shape)));
}
