#pragma once
// The centre-first block search, shared by the builds of it for each
// instruction set: `SearchBlock` gives the SAD of the block at a full-sample
// reference position (`Sad(reference, limit)`, a sum that may stop growing
// once it reaches limit); where `kFirstLineSums` is true, also the sums of
// the block's first lines at eight neighbouring positions
// (`FirstLineSums8`), which let the search pass over positions that cannot
// win. Every build visits the same positions in the same
// order and compares the same sums, so all give the same vectors.
//
// Internal linkage: each source that includes this header gets its own copy,
// compiled for that source's instruction set.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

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
// distance ends the search, also in the half-sample stage. Builds with
// first-line sums visit the window line by line instead, with the ring
// order as the tie-break, and give the same results.
template <class SearchBlock>
int CentreFirstBlockSearch(const SearchBlock& search, const std::uint8_t* sourceRef, const std::uint8_t* reconRef,
                           const std::uint8_t* block, int lineStep, int x, int y, int rangeX, int rangeY,
                           int blockHeight, int planeWidth, int planeHeight, int seedX, int seedY, int* outX,
                           int* outY) {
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
  // The sums stop growing at bound + 1: the best distance so far, or the
  // seed's distance (a likely vector, such as the previous block's) when
  // that is smaller. The seed lies in the window, so the winner's distance
  // is at most the seed's and every position that can win is summed in
  // full; a position cut at the seed's bound may stand as the best for a
  // while, with a sum above the winner's, and is replaced by the time the
  // scan reaches the seed. The vector and distance are those of the search
  // without a seed, whatever the seed.
  int bound = best;
  if (best != 0 && (seedX != x || seedY != y) && seedX >= xMin && seedX <= xMax && seedY >= yMin && seedY <= yMax) {
    bound = std::min(bound, search.Sad(at(sourceRef, seedX, seedY), bound));
  }
  const auto consider = [&](int px, int py) {
    const int near = (px - x) * (px - x) + (py - y) * (py - y);
    const int d = search.Sad(at(sourceRef, px, py), bound + 1);
    if (d < best || (d == best && near < bestNear)) {
      best = d;
      bestX = px;
      bestY = py;
      bestNear = near;
      bound = std::min(bound, d);
    }
  };
  // Where the build has first-line sums: those of every position of the
  // window, eight at a time, before the scan; a position whose first lines
  // already sum above the bound loses whatever its other lines give, and is
  // passed over. (Positions whose eight-wide read would leave the
  // plane keep a sum of zero and are always measured.)
  constexpr int kTableLines = 64;
  constexpr int kTableColumns = 64;
  std::uint16_t firstLines[kTableLines][kTableColumns + 8];
  bool haveTable = false;
  if constexpr (SearchBlock::kFirstLineSums) {
    if (best != 0 && blockHeight >= 2 && xMax - xMin < kTableColumns && yMax - yMin < kTableLines) {
      haveTable = true;
      for (int py = yMin; py <= yMax; ++py) {
        std::uint16_t* line = firstLines[py - yMin];
        for (int px = xMin; px <= xMax; px += 8) {
          if (px + 24 <= planeWidth) {
            search.FirstLineSums8(at(sourceRef, px, py), line + (px - xMin));
          } else {
            std::fill(line + (px - xMin), line + (px - xMin) + 8, std::uint16_t{0});
          }
        }
      }
    }
  }
  if constexpr (SearchBlock::kFirstLineSums) {
    if (haveTable) {
      // With the sums at hand the window is read line by line, eight
      // positions at a time, and the scan order survives only as the
      // tie-break: of equal distances the nearer position wins, of equal
      // nearness the one the ring scan reaches first (ring, then its top
      // line, bottom line, left column, right column, each in increasing
      // coordinate); a zero distance ends the ring scan, so of zeros the first
      // reached wins whatever its nearness.
      const auto scanKey = [x, y](int px, int py) {
        const int l = std::max(std::abs(px - x), std::abs(py - y));
        const int part = py == y - l ? 0 : (py == y + l ? 1 : (px == x - l ? 2 : 3));
        return std::array<int, 3>{l, part, part < 2 ? px : py};
      };
      for (int py = yMin; py <= yMax; ++py) {
        const std::uint16_t* line = firstLines[py - yMin];
        for (int px = xMin; px <= xMax; px += 8) {
          unsigned candidates = search.CandidateMask8(line + (px - xMin), bound);
          if (xMax - px < 7) {
            candidates &= (1u << (xMax - px + 1)) - 1;
          }
          while (candidates != 0) {
            const int qx = px + std::countr_zero(candidates);
            candidates &= candidates - 1;
            if (line[qx - xMin] > bound || (qx == x && py == y)) {
              continue;
            }
            const int near = (qx - x) * (qx - x) + (py - y) * (py - y);
            const int d = search.Sad(at(sourceRef, qx, py), bound + 1);
            if (d > best) {
              continue;
            }
            const bool first = scanKey(qx, py) < scanKey(bestX, bestY);
            if (d < best || (d == 0 ? first : (near < bestNear || (near == bestNear && first)))) {
              best = d;
              bestX = qx;
              bestY = py;
              bestNear = near;
              bound = std::min(bound, d);
            }
          }
        }
      }
    }
  }
  const int rings = haveTable ? 0 : std::max(rangeX, rangeY);
  for (int l = 1; l <= rings && best != 0; ++l) {
    // The top and bottom lines of the ring, then its left and right columns
    // between them; each clipped to the window.
    const int left = std::max(xMin, x - l), right = std::min(xMax, x + l);
    for (const int py : {y - l, y + l}) {
      if (py < yMin || py > yMax) {
        continue;
      }
      for (int px = left; px <= right && best != 0; ++px) {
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
  return HalfSampleStep(reconRef, block, lineStep, bestX, bestY, blockHeight, planeWidth, planeHeight, outX, outY);
}

}  // namespace
