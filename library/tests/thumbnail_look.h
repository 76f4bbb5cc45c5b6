#pragma once
// Whether a thumbnail shows a given picture: both are reduced to a grid of
// mean colours over the same fractions of their area (which survives
// scaling and JPEG) and compared cell by cell. Used by the library's tests
// and the crash driver's check to tell a thumbnail of another media from
// the media's own.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/model/base_image.h"

namespace corvala::testing {

struct CColourGrid {
  int columns = 0;
  int rows = 0;
  // Mean blue, green and red of each cell, row by row.
  std::vector<std::array<int, 3>> cells;
};

// The grid of a 24- or 32-bit image; empty for another depth, an image too
// small for the grid or one that cannot be locked.
inline CColourGrid ColourGridOf(CBaseImage& image, int columns = 6, int rows = 4) {
  CColourGrid grid;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  const int bytes = image.GetBytesPerPixel();
  if (bytes < 3 || width < columns || height < rows) return grid;
  CImageLock lock(image);
  if (!lock) return grid;
  grid.columns = columns;
  grid.rows = rows;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int x0 = width * c / columns, x1 = width * (c + 1) / columns;
      const int y0 = height * r / rows, y1 = height * (r + 1) / rows;
      std::array<std::int64_t, 3> sum{};
      for (int y = y0; y < y1; ++y) {
        const BYTE* row = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch();
        for (int x = x0; x < x1; ++x) {
          for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += row[x * bytes + k];
        }
      }
      const std::int64_t count = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
      grid.cells.push_back({static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
                            static_cast<int>(sum[2] / count)});
    }
  }
  return grid;
}

// The largest difference of one colour channel between matching cells; -1
// when either grid is empty or the shapes differ.
inline int GridDistance(const CColourGrid& a, const CColourGrid& b) {
  if (a.cells.empty() || a.columns != b.columns || a.rows != b.rows) return -1;
  int distance = 0;
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      distance = std::max(distance, std::abs(a.cells[i][static_cast<std::size_t>(k)] -
                                             b.cells[i][static_cast<std::size_t>(k)]));
    }
  }
  return distance;
}

// The distance below which a thumbnail shows the picture: its own
// thumbnails come within a few levels, another picture's lie far beyond.
inline constexpr int kSameLookDistance = 20;

inline bool LooksLike(CBaseImage& thumbnail, CBaseImage& picture) {
  const int distance = GridDistance(ColourGridOf(thumbnail), ColourGridOf(picture));
  return distance >= 0 && distance < kSameLookDistance;
}

}  // namespace corvala::testing
