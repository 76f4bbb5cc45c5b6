#pragma once
// The predictive block search, shared by the builds of it for each
// instruction set: `SearchBlock` gives the SAD of the block at a full-sample
// reference position (`Sad(reference, limit)`, a sum that may stop growing
// once it reaches limit). A sum cut at the limit is compared only with the
// best distance it was cut at, and loses either way, so every build visits
// the same positions in the same order and gives the same result.
//
// Internal linkage: each source that includes this header gets its own copy,
// compiled for that source's instruction set.

#include <algorithm>
#include <cstdint>

namespace {

// Measures the candidate displacements (full-sample pairs dx, dy from the
// block's position, moved into the window where they leave it), keeps the
// first strictly smallest, then walks a small diamond from it: the four
// positions next to the best (above, left, right, below), moving to the
// first strictly smallest until none is smaller or kMaxSteps steps are
// taken. Returns the full-sample distance and the absolute full-sample
// position. (A last look at the four diagonal neighbours, nearly half of
// the search's sums, changed PSNR-Y on the bench's contents by at most
// 0.004 dB: the half-sample step that follows looks around the position.)
template <class SearchBlock>
int PredictiveBlockSearch(const SearchBlock& search, const std::uint8_t* sourceRef, int lineStep, int x, int y,
                          int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                          const int* candidates, int candidateCount, int* outX, int* outY) {
  constexpr int kMaxSteps = 16;
  const int xMin = std::max(0, x - rangeX);
  const int xMax = std::min(planeWidth - 16, x + rangeX);
  const int yMin = std::max(0, y - rangeY);
  const int yMax = std::min(planeHeight - blockHeight, y + rangeY);
  const auto at = [lineStep, sourceRef](int px, int py) {
    return sourceRef + static_cast<std::ptrdiff_t>(py) * lineStep + px;
  };
  int bestX = x;
  int bestY = y;
  int best = search.Sad(at(x, y), 1 << 30);
  for (int k = 0; k < candidateCount && best != 0; ++k) {
    const int px = std::clamp(x + candidates[2 * k], xMin, xMax);
    const int py = std::clamp(y + candidates[2 * k + 1], yMin, yMax);
    if (px == bestX && py == bestY) {
      continue;
    }
    const int d = search.Sad(at(px, py), best);
    if (d < best) {
      best = d;
      bestX = px;
      bestY = py;
    }
  }
  static constexpr int kDiamond[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
  // The centre the walk came from lies next to the new one; its distance
  // was larger than the new centre's, so it is not measured again.
  int fromX = -1, fromY = -1;
  const auto step = [&](const int (&offsets)[4][2]) {
    const int centreX = bestX, centreY = bestY;
    bool moved = false;
    for (const auto& o : offsets) {
      const int px = centreX + o[0];
      const int py = centreY + o[1];
      if (best == 0 || px < xMin || px > xMax || py < yMin || py > yMax || (px == fromX && py == fromY)) {
        continue;
      }
      const int d = search.Sad(at(px, py), best);
      if (d < best) {
        best = d;
        bestX = px;
        bestY = py;
        moved = true;
      }
    }
    return moved;
  };
  for (int s = 0; s < kMaxSteps; ++s) {
    const int centreX = bestX, centreY = bestY;
    if (!step(kDiamond)) {
      break;
    }
    fromX = centreX;
    fromY = centreY;
  }
  *outX = bestX;
  *outY = bestY;
  return best;
}

}  // namespace
