/*
 * Computes with plain rectangles and points and keeps no state of its own, so the results depend
 * on the arguments alone. TrackerHitTest turns a point into a hit code, and TrackerAnchorFor and
 * DragHandle switch on that same code to find the fixed corner or move the grabbed edges. Handle
 * squares come from TrackerHandleRect, which numbers them like the bits of TrackerHandleMask.
 * SelectionToPicture is the step from canvas pixels to picture pixels.
 */
#include "viewers/editor/crop_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

LONG Clamp(LONG v, LONG lo, LONG hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

RECT NormalizedRect(const RECT& rect) {
  return RECT{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
              std::max(rect.top, rect.bottom)};
}

// An inverted rectangle counts as empty too, so normalise first when a dragged-over rectangle
// should still have an area.
bool IsRectEmptyArea(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsRectEmptyArea(r)) return RECT{0, 0, 0, 0};
  return r;
}

// Weights each edge 3 to 1 toward its own side: 0..100 becomes 25..75.
RECT CentralHalf(const RECT& s) {
  return RECT{(s.right + 3 * s.left) >> 2, (s.bottom + 3 * s.top) >> 2, (s.left + 3 * s.right) >> 2,
              (s.top + 3 * s.bottom) >> 2};
}

bool KeepRectInside(RECT* rect, const RECT& bounds) {
  const LONG w = rect->right - rect->left;
  const LONG h = rect->bottom - rect->top;
  // With the size checked first, at most one of the two shifts per axis applies, and it cannot
  // push the opposite edge out. In bounds 0..100, 90..120 gets dx = -20 and becomes 70..100.
  if (w > bounds.right - bounds.left || h > bounds.bottom - bounds.top) return false;
  LONG dx = 0, dy = 0;
  if (rect->left < bounds.left) dx = bounds.left - rect->left;
  if (rect->right > bounds.right) dx = bounds.right - rect->right;
  if (rect->top < bounds.top) dy = bounds.top - rect->top;
  if (rect->bottom > bounds.bottom) dy = bounds.bottom - rect->bottom;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return true;
}

RECT FitRectToRatio(const RECT& selection, const RECT& shown, int rw, int rh) {
  if (rw <= 0 || rh <= 0) return selection;
  const RECT r = NormalizedRect(IntersectRects(selection, shown));
  const std::int64_t area = static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
  const LONG shownW = shown.right - shown.left;
  const LONG shownH = shown.bottom - shown.top;
  // From w * h = area and w / h = rw / rh follows w = sqrt(area * rw / rh). A 100 x 100 selection
  // at 4:1 gives w = 200 and h = 50; if only 150 are shown, w = 150 and h = 37, and the area
  // shrinks.
  LONG w = static_cast<LONG>(std::sqrt(static_cast<double>(area * rw) / rh));
  w = std::min(w, shownW);
  LONG h = static_cast<LONG>(static_cast<std::int64_t>(w) * rh / rw);
  if (h > shownH) {
    h = shownH;
    w = static_cast<LONG>(static_cast<std::int64_t>(h) * rw / rh);
  }
  const LONG cx = (r.left + r.right) / 2;
  const LONG cy = (r.top + r.bottom) / 2;
  // Right and bottom are built from the full size, not from a second half, so an odd size
  // survives: w = 5 spans cx - 2 to cx + 3.
  RECT fitted{cx - (w >> 1), cy - (h >> 1), cx - (w >> 1) + w, cy - (h >> 1) + h};
  // The result can be ignored because both sides were already capped to the shown size.
  KeepRectInside(&fitted, shown);
  return fitted;
}

RECT RubberBandRect(POINT anchor, POINT point, const RECT& shown, int lock, int rw, int rh, bool* valid) {
  if (valid != nullptr) *valid = true;
  const RECT band = NormalizedRect(RECT{anchor.x, anchor.y, point.x, point.y});
  // The ratio is ignored here, and `valid` stays true even if the band is empty.
  if (lock == 0) return IntersectRects(band, shown);
  if (lock != 1 || rw <= 0 || rh <= 0) {
    if (valid != nullptr) *valid = false;
    return RECT{0, 0, 0, 0};
  }
  const RECT p = NormalizedRect(IntersectRects(band, shown));
  const std::int64_t pw = p.right - p.left;
  const std::int64_t ph = p.bottom - p.top;
  LONG w = 0, h = 0;
  // Compares pw / ph with rw / rh by cross-multiplying in 64 bits, which avoids rounding and a
  // zero divisor. At 2:1 a 100 x 100 band is limited by its width and gives 100 x 50; a 300 x 100
  // band is limited by its height and gives 200 x 100.
  if (pw * rh < ph * rw) {
    w = static_cast<LONG>(pw);
    h = static_cast<LONG>(pw * rh / rw);
  } else {
    w = static_cast<LONG>(ph * rw / rh);
    h = static_cast<LONG>(ph);
  }
  const LONG ax = anchor.x, ay = anchor.y;
  const bool above = point.y < ay;
  // The anchor itself is not clipped, so it must lie in the shown rectangle for the result to stay
  // inside. A pointer level with the anchor counts as right of it or below it.
  if (point.x >= ax) return above ? RECT{ax, ay - h, ax + w, ay} : RECT{ax, ay, ax + w, ay + h};
  return above ? RECT{ax - w, ay - h, ax, ay} : RECT{ax - w, ay, ax, ay + h};
}

UINT TrackerHandleMask(const RECT& rect, bool locked) {
  if (locked) return kCornerHandleMask;
  UINT mask = kCornerHandleMask;
  const LONG size = kTrackerHandleSize;
  // With handles of 6 the side must exceed 30, so 31 is the first width to get them. The absolute
  // value lets an inverted rectangle pass the same test.
  if (std::abs(rect.right - rect.left) - size > 4 * size) mask |= 0x50;  // top, bottom
  if (std::abs(rect.bottom - rect.top) - size > 4 * size) mask |= 0xA0;  // right, left
  return mask;
}

RECT TrackerHandleRect(const RECT& rect, int handle) {
  const RECT r = NormalizedRect(rect);
  const LONG s = kTrackerHandleSize;
  const LONG cx = (r.left + r.right) / 2 - s / 2;
  const LONG cy = (r.top + r.bottom) / 2 - s / 2;
  switch (handle) {
    case kHitTopLeft: return RECT{r.left - s, r.top - s, r.left, r.top};
    case kHitTopRight: return RECT{r.right, r.top - s, r.right + s, r.top};
    case kHitBottomRight: return RECT{r.right, r.bottom, r.right + s, r.bottom + s};
    case kHitBottomLeft: return RECT{r.left - s, r.bottom, r.left, r.bottom + s};
    case kHitTop: return RECT{cx, r.top - s, cx + s, r.top};
    case kHitRight: return RECT{r.right, cy, r.right + s, cy + s};
    case kHitBottom: return RECT{cx, r.bottom, cx + s, r.bottom + s};
    case kHitLeft: return RECT{r.left - s, cy, r.left, cy + s};
    default: return RECT{0, 0, 0, 0};
  }
}

int TrackerHitTest(const RECT& rect, POINT point, UINT handleMask) {
  const RECT r = NormalizedRect(rect);
  // Without this an empty selection would still react at its corners, since TrackerHandleRect
  // gives squares for it as well.
  if (IsRectEmptyArea(r)) return kHitNothing;
  for (int handle = 0; handle < 8; ++handle) {
    if ((handleMask & (1u << handle)) == 0) continue;
    const RECT h = TrackerHandleRect(r, handle);
    // Right and bottom are exclusive, so a point on a border shared with the inside belongs to one
    // of them only.
    if (point.x >= h.left && point.x < h.right && point.y >= h.top && point.y < h.bottom) return handle;
  }
  if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return kHitMiddle;
  return kHitNothing;
}

// An edge handle borrows a corner on the opposite side, as a locked drag needs a point to grow
// from. The rectangle is not normalised here, and codes outside 0..7 also end in the default.
POINT TrackerAnchorFor(const RECT& rect, int handle) {
  switch (handle) {
    case kHitTopLeft:
    case kHitTop: return POINT{rect.right, rect.bottom};
    case kHitTopRight:
    case kHitRight: return POINT{rect.left, rect.bottom};
    case kHitBottomRight:
    case kHitBottom: return POINT{rect.left, rect.top};
    default: return POINT{rect.right, rect.top};  // bottom-left, left
  }
}

RECT DragHandle(const RECT& rect, int handle, POINT point) {
  RECT r = rect;
  switch (handle) {
    case kHitTopLeft: r.left = point.x; r.top = point.y; break;
    case kHitTopRight: r.right = point.x; r.top = point.y; break;
    case kHitBottomRight: r.right = point.x; r.bottom = point.y; break;
    case kHitBottomLeft: r.left = point.x; r.bottom = point.y; break;
    case kHitTop: r.top = point.y; break;
    case kHitRight: r.right = point.x; break;
    case kHitBottom: r.bottom = point.y; break;
    case kHitLeft: r.left = point.x; break;
    default: break;
  }
  return r;
}

RECT SelectionToPicture(const RECT& selection, const RECT& shown, double scale, int pictureWidth,
                        int pictureHeight) {
  // Edges are scaled one by one, not as origin plus size, so selections sharing an edge on the
  // canvas share it in the picture. At scale 2.5 an offset of 5 gives 12.5, cut to 12.
  const auto edge = [scale](LONG v) { return static_cast<LONG>(std::trunc(v * scale)); };
  RECT r{edge(selection.left - shown.left), edge(selection.top - shown.top), edge(selection.right - shown.left),
         edge(selection.bottom - shown.top)};
  r.left = Clamp(r.left, 0, pictureWidth);
  r.right = Clamp(r.right, 0, pictureWidth);
  r.top = Clamp(r.top, 0, pictureHeight);
  r.bottom = Clamp(r.bottom, 0, pictureHeight);
  return r;
}
