#pragma once
// Never-painted areas of a window as the user sees it: a window system shows
// what no paint reached as black (the X server's, a widget grab's empty
// pixels), so a square of pure black larger than text or a thin line is a
// place nobody drew. Video pictures, which may well be black, are passed in
// `skip`.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <cstddef>
#include <vector>

inline bool IsUnpaintedPixel(QRgb pixel) { return qRed(pixel) <= 6 && qGreen(pixel) <= 6 && qBlue(pixel) <= 6; }

// The side of the largest square of black pixels of `image` (RGB32) inside
// `area` and outside `skip`; its top-left corner in `at`.
inline int LargestUnpaintedSquare(const QImage& image, const QRect& area, const QRegion& skip = {},
                                  QPoint* at = nullptr) {
  const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  const QRect inside = area.intersected(rgb.rect());
  if (inside.isEmpty()) return 0;
  const auto width = static_cast<std::size_t>(inside.width());
  std::vector<int> previous(width + 1, 0);
  std::vector<int> current(width + 1, 0);
  int best = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (std::size_t i = 1; i <= width; ++i) {
      const int x = inside.left() + static_cast<int>(i) - 1;
      if (!IsUnpaintedPixel(row[x]) || (!skip.isEmpty() && skip.contains(QPoint(x, y)))) {
        current[i] = 0;
        continue;
      }
      current[i] = 1 + std::min({previous[i], previous[i - 1], current[i - 1]});
      if (current[i] > best) {
        best = current[i];
        if (at != nullptr) *at = QPoint(x - best + 1, y - best + 1);
      }
    }
    std::swap(previous, current);
  }
  return best;
}
