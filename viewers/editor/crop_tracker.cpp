/*
 * Paints the selection and picks the cursor for a point, both from m_rect and the current ratio
 * lock. Both go through GetHandleMask, so the handles drawn are the ones that react to the
 * pointer.
 */
#include "viewers/editor/crop_tracker.h"

#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/resize_cursors.h"

namespace {

constexpr COLORREF kOutlineColour = RGB(0, 0, 0);
constexpr COLORREF kOutlineGapColour = RGB(255, 255, 255);

}  // namespace

int CCropTracker::CursorAt(POINT point) const {
  switch (HitTest(point)) {
    case kHitTopLeft:
    case kHitBottomRight: return IDC_SIZENWSE;
    case kHitTopRight:
    case kHitBottomLeft: return IDC_SIZENESW;
    case kHitTop:
    case kHitBottom: return IDC_SIZENS;
    case kHitRight:
    case kHitLeft: return IDC_SIZEWE;
    case kHitMiddle: return IDC_SIZEALL;
    default: return IDC_ARROW;
  }
}

void CCropTracker::Draw(CDC& dc) const {
  const RECT r = NormalizedRect(m_rect);
  if (IsRectEmptyArea(r)) return;
  // A dotted line one pixel outside the selection: dark and light dots in
  // turn, so it shows on any picture.
  const RECT o{r.left - 1, r.top - 1, r.right, r.bottom};
  // Right and bottom are exclusive, so column r.right and row r.bottom already lie outside the
  // selection. These rows include the corners, which is why the loop for the columns leaves them
  // out.
  for (LONG x = o.left; x <= o.right; ++x) {
    const COLORREF c = ((x - o.left) & 1) == 0 ? kOutlineColour : kOutlineGapColour;
    dc.FillSolidRect(x, o.top, 1, 1, c);
    dc.FillSolidRect(x, o.bottom, 1, 1, c);
  }
  for (LONG y = o.top + 1; y < o.bottom; ++y) {
    const COLORREF c = ((y - o.top) & 1) == 0 ? kOutlineColour : kOutlineGapColour;
    dc.FillSolidRect(o.left, y, 1, 1, c);
    dc.FillSolidRect(o.right, y, 1, 1, c);
  }
  // Drawn after the outline because the squares touch the selection and cover the dots there.
  const UINT mask = GetHandleMask();
  for (int handle = 0; handle < 8; ++handle) {
    if ((mask & (1u << handle)) == 0) continue;
    dc.FillSolidRect(TrackerHandleRect(r, handle), kOutlineColour);
  }
}
