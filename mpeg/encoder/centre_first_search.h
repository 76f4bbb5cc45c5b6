#pragma once
// The centre-first block search, shared by the builds of it for each
// instruction set: `SearchBlock` gives the SAD of the block at a full-sample
// reference position (`Sad(reference, limit)`, a sum that may stop growing
// once it reaches limit); where `kFirstPairSums` is true, also the sums of
// the first two lines at eight neighbouring positions (`FirstPairSums8`),
// which let the search pass over positions that cannot win. Every build visits the same positions in the same
// order and compares the same sums, so all give the same vectors.
//
// Internal linkage: each source that includes this header gets its own copy,
// compiled for that source's instruction set.

#include <algorithm>
#include <cstdint>

#include "mpeg/encoder/encoder_kernels.h"

namespace {

// Centre-first search over the same window as the portable search: the
// centre first (a zero distance ends the search), then every other
// position of the window, ring by ring outwards, so that a good match near
// the centre cuts the line sums of the positions further out early. No
// position of the window is left out: a coarse grid of every second
// position misses the vectors between its points, and the fine step around
// the grid's best cannot bring them back when the best grid point is not
// next to the true vector (textured or interlaced pictures, cuts). A
// smaller distance wins, an equal one only when nearer the centre; any zero
// distance ends the search, also in the half-sample stage.
template <class SearchBlock>
int CentreFirstBlockSearch(const SearchBlock& search, const std::uint8_t* sourceRef, const std::uint8_t* reconRef,
                           const std::uint8_t* block, int lineStep, int x, int y, int rangeX, int rangeY,
                           int blockHeight, int planeWidth, int planeHeight, int* outX, int* outY) {
  const int xMin = std::max(0, x - rangeX);
  const int xMax = std::min(planeWidth - 16, x + rangeX);
  const int yMin = std::max(0, y - rangeY);
  const int yMax = std::min(planeHeight - blockHeight, y + rangeY);
  const auto at = [lineStep](const std::uint8_t* plane, int px, int py) {
    return plane + static_cast<std::ptrdiff_t>(py) * lineStep + px;
  };
  int bestX = x;
  int bestY = y;
  int best = search.Sad(at(sourceRef, x, y), 65536);
  int bestNear = 0;
  const auto consider = [&](int px, int py) {
    const int near = (px - x) * (px - x) + (py - y) * (py - y);
    const int d = search.Sad(at(sourceRef, px, py), best + 1);
    if (d < best || (d == best && near < bestNear)) {
      best = d;
      bestX = px;
      bestY = py;
      bestNear = near;
    }
  };
  const int rings = std::max(rangeX, rangeY);
  for (int l = 1; l <= rings && best != 0; ++l) {
    // The top and bottom lines of the ring, then its left and right columns
    // between them; each clipped to the window.
    const int left = std::max(xMin, x - l), right = std::min(xMax, x + l);
    for (const int py : {y - l, y + l}) {
      if (py < yMin || py > yMax) {
        continue;
      }
      int px = left;
      if constexpr (SearchBlock::kFirstPairSums) {
        // Eight positions at a time: one whose first two lines already sum
        // above the best distance loses whatever its other lines give.
        for (; blockHeight >= 2 && px + 7 <= right && px + 24 <= planeWidth && best != 0; px += 8) {
          std::uint16_t firstPairs[8];
          search.FirstPairSums8(at(sourceRef, px, py), firstPairs);
          for (int k = 0; k < 8 && best != 0; ++k) {
            if (firstPairs[k] <= best) {
              consider(px + k, py);
            }
          }
        }
      }
      for (; px <= right && best != 0; ++px) {
        consider(px, py);
      }
    }
    const int top = std::max(yMin, y - l + 1), bottom = std::min(yMax, y + l - 1);
    for (const int px : {x - l, x + l}) {
      if (px < xMin || px > xMax) {
        continue;
      }
      for (int py = top; py <= bottom && best != 0; ++py) {
        consider(px, py);
      }
    }
  }
  const int centreX = 2 * bestX;
  const int centreY = 2 * bestY;
  const int maxX = 2 * (planeWidth - 16);
  const int maxY = 2 * (planeHeight - blockHeight);
  best = 65536;
  int bestHx = centreX;
  int bestHy = centreY;
  for (int hy = centreY - 1; hy <= centreY + 1 && best != 0; ++hy) {
    if (hy < 0 || hy > maxY) {
      continue;
    }
    for (int hx = centreX - 1; hx <= centreX + 1 && best != 0; ++hx) {
      if (hx < 0 || hx > maxX) {
        continue;
      }
      const int d = BlockSadPortable(at(reconRef, hx >> 1, hy >> 1), block, lineStep, hx & 1, hy & 1, blockHeight,
                                     best);
      if (d < best) {
        best = d;
        bestHx = hx;
        bestHy = hy;
      }
    }
  }
  *outX = bestHx;
  *outY = bestHy;
  return best;
}

}  // namespace
