#pragma once
// The perspective warp of the scale effect: the whole source picture
// (0, 0, W, H) mapped onto a quadrilateral of the destination by the
// homography of its four corners. Each destination pixel inside the
// quadrilateral is mapped back into the source and sampled bilinearly
// (edge samples repeated for the last half pixel); pixels outside keep
// what they hold. Samples are 32 bits, four independent 8-bit channels.

#include <cstddef>
#include <cstdint>

namespace overlay {

struct WarpPoint {
  double x = 0;
  double y = 0;
};

// The target corners in the order top-left, top-right, bottom-right,
// bottom-left of the source.
struct WarpQuad {
  WarpPoint p[4];
};

// The 3 x 3 matrix (row major, last element 1 after normalising) taking
// source (u, v) to destination (x, y), and its inverse.
struct Homography {
  double m[9] = {};
};

// False for a quadrilateral no homography reaches: coinciding or collinear
// corners (a scale of 0), or a source without area.
bool QuadHomography(int srcWidth, int srcHeight, const WarpQuad& quad, Homography* forward, Homography* inverse);

struct WarpSource {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // samples
};

struct WarpTarget {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

// Warps `source` onto `quad` of `target`. Returns false (nothing written)
// for a degenerate quadrilateral.
bool WarpPerspective(const WarpSource& source, const WarpTarget& target, const WarpQuad& quad);

}  // namespace overlay
