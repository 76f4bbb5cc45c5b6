/*
 * Composes frames in which every pixel is taken whole from one picture or the other, depending on
 * whether it lies inside a shape that grows with the progress. Circles go through ComposeMask,
 * which runs a test for each pixel; the rectangle and the cross go through ComposeBands, which
 * copies rows and spans; the fan and the sweep take their slopes from SweepTangent and loop
 * themselves. In the row and span copies, picture number 0 is `from` and 1 is `to`.
 */
#include "playback/effects/transitions/mask_transitions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/model/image_copy.h"
#include "playback/effects/transitions/transition_frame.h"

namespace {

// Copies every pixel whole from `to` where inside(x, y) holds, else from
// `from`.
template <class Inside>
void ComposeMask(CBaseImage& from, CBaseImage& to, CBaseImage& destination, Inside inside) {
  ComposeTransitionFrame(from, to, destination, [&](const TransitionFrame& f) {
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        CopyPixel(f.Out(x, y), inside(x, y) ? f.To(x, y) : f.From(x, y), f.bytes);
  });
}

// Comparing 64-bit squares avoids both a square root and overflow at large distances.
inline std::int64_t Square(std::int64_t v) { return v * v; }

// The tangent of the angle p x pi / 131072.
inline double SweepTangent(int p) { return std::tan(p * std::numbers::pi / 131072.0); }

}  // namespace

void CCircleTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  // Half the progress on 320 x 240 gives r 160, so pixel (0, 0), 200 from the centre, is still
  // `from`. At full progress r is the longer side, which passes every corner; at 0 the strict
  // comparison admits no pixel.
  const std::int64_t r = (static_cast<std::int64_t>(p) * std::max(W, H)) / 65536;
  ComposeMask(*from, *to, *destination,
              [&](int x, int y) { return Square(y - (H >> 1)) + Square(x - (W >> 1)) < r * r; });
}

void CCirclesTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const std::int64_t r = (static_cast<std::int64_t>(p) * std::max(W >> 1, H >> 1)) / 65536;
  const int qx = W >> 2;
  const int qy = H >> 2;
  const int centres[4][2] = {{qx, qy}, {3 * qx, qy}, {qx, 3 * qy}, {3 * qx, 3 * qy}};
  ComposeMask(*from, *to, *destination, [&](int x, int y) {
    for (const auto& c : centres)
      if (Square(x - c[0]) + Square(y - c[1]) < r * r) return true;
    return false;
  });
}

namespace {

// The rectangle and the cross by rows: each row is `from` with at most one
// span of `to` ([left, right) clipped to the row), or `to` whole.
void ComposeBands(CBaseImage& from, CBaseImage& to, CBaseImage& destination, int progress, bool cross) {
  const int W = destination.GetWidth();
  const int H = destination.GetHeight();
  // c and a are half extents: W 200 at p 0x4000 gives 50 >> 1 = 25 and a span of columns 75 to
  // 124.
  const int c = static_cast<int>((static_cast<std::int64_t>(W) * progress) / 65536) >> 1;
  const int a = static_cast<int>((static_cast<std::int64_t>(H) * progress) / 65536) >> 1;
  const int left = std::max(0, (W >> 1) - c);
  const int right = std::min(W, (W >> 1) + c);
  ComposeTransitionFrame(from, to, destination, [&](const TransitionFrame& f) {
    for (int y = 0; y < H; ++y) {
      // The cross is the union of the row band and the column span, the rectangle their
      // intersection; a row that this test settles alone is copied whole.
      const bool inRows = (H >> 1) - a <= y && y < (H >> 1) + a;
      if (cross && inRows) {
        f.CopyRow(y, 1, y);
        continue;
      }
      if (!cross && !inRows) {
        f.CopyRow(y, 0, y);
        continue;
      }
      f.CopySpan(0, y, 0, 0, y, left);
      f.CopySpan(left, y, 1, left, y, right - left);
      f.CopySpan(right, y, 0, right, y, W - right);
    }
  });
}

}  // namespace

void CRectangleTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  ComposeBands(*from, *to, *destination, ClampProgress(progress), false);
}

void CCrossTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  ComposeBands(*from, *to, *destination, ClampProgress(progress), true);
}

void CFanTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  // The end needs a copy because the apex never opens: variant 0 has h 0 in row 0 at every
  // progress, which would keep that row `from`.
  if (p >= 0xFFFF) {
    CopyImageData(*destination, *to);
    return;
  }
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const double t = SweepTangent(p);
  const int variant = m_variant;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    for (int y = 0; y < H; ++y) {
      // The wedge's half-width in this row (variants 0, 1).
      const std::int64_t h = variant == 0 ? TruncateHeld(t * y) : TruncateHeld(t * (H - y));
      for (int x = 0; x < W; ++x) {
        bool inside;
        if (variant <= 1) {
          // The strict limits make h 0 an empty wedge, so progress 0 gives `from`; h 3 covers 5
          // pixels.
          inside = W / 2 - h < x && x < W / 2 + h;
        } else {
          // The wedge lies on its side, with its apex at the left edge for variant 2 and at the
          // right for variant 3.
          const std::int64_t g = variant == 2 ? TruncateHeld(t * x) : TruncateHeld(t * (W - x));
          inside = H / 2 - g < y && y < H / 2 + g;
        }
        CopyPixel(f.Out(x, y), inside ? f.To(x, y) : f.From(x, y), f.bytes);
      }
    }
  });
}

void CSweepTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  // Progress 0 has to leave here, since t would be 0 and u divides by it.
  if (p == 0) {
    CopyImageData(*destination, *from);
    return;
  }
  if (p >= 0xFFFF) {
    CopyImageData(*destination, *to);
    return;
  }
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const double t = SweepTangent(p);
  const double u = 1.0 / t;
  const int variant = m_variant;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    auto pixel = [&](int x, int y, bool inside) {
      CopyPixel(f.Out(x, y), inside ? f.To(x, y) : f.From(x, y), f.bytes);
    };
    if (variant == 0 || variant == 1) {
      // n is the triangle's height, where its two sides meet at W / 2. W 200 with t 0.5 gives n
      // 50, and 20 rows from the base x0 is 40, so columns 41 to 159 are `to`.
      const int n = static_cast<int>(std::min<std::int64_t>(H, TruncateHeld(W * t * 0.5)));
      for (int y = 0; y < H; ++y) {
        const bool plain = variant == 0 ? y < H - n : y >= n;
        if (plain) {
          f.CopyRow(y, 0, y);
          continue;
        }
        const std::int64_t x0 = TruncateHeld((variant == 0 ? H - y : y) * u);
        for (int x = 0; x < W; ++x) pixel(x, y, x0 < x && x < W - x0);
      }
      return;
    }
    // The same triangle with its base on the left or right edge; reach is its extent in columns
    // before clipping to the width.
    const std::int64_t reach = TruncateHeld(H * t * 0.5);
    // Columns [first, last) hold the triangle; the rest of each row is `from`.
    const int first = variant == 2 ? 0 : static_cast<int>(std::max<std::int64_t>(0, W - reach));
    const int last = variant == 2 ? static_cast<int>(std::min<std::int64_t>(W, reach)) : W;
    for (int y = 0; y < H; ++y) {
      if (variant == 2) f.CopySpan(last, y, 0, last, y, W - last);
      else f.CopySpan(0, y, 0, 0, y, first);
      for (int x = first; x < last; ++x) {
        const std::int64_t y0 = TruncateHeld((variant == 2 ? x : W - x) * u);
        pixel(x, y, y0 < y && y < H - y0);
      }
    }
  });
}
