/*
 * Draws a control border as up to two nested rings of one-pixel solid fills. DrawEdge works on a
 * copy of the rectangle, which the outer ring shrinks so that the inner one lands just inside it.
 * The caller's rectangle changes only with BF_ADJUST.
 */
#include "platform/ui/gdi/draw_edge.h"

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"

namespace {

// One ring: top and left in `light`, bottom and right in `dark`.
void Ring(CDC& dc, RECT& r, COLORREF topLeft, COLORREF bottomRight, UINT flags) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Order decides the shared corners: with all four sides, the later bottom and right fills take
  // the bottom-left and top-right pixels.
  if (flags & BF_TOP) dc.FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  if (flags & BF_LEFT) dc.FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  if (flags & BF_BOTTOM) dc.FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  if (flags & BF_RIGHT) dc.FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

BOOL DrawEdge(CDC& dc, RECT* rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  RECT r = *rect;
  // The raised bit wins when both outer bits are set.
  if (edge & BDR_RAISEDOUTER) {
    Ring(dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), flags);
  } else if (edge & BDR_SUNKENOUTER) {
    Ring(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DHIGHLIGHT), flags);
  }
  if (edge & BDR_RAISEDINNER) {
    Ring(dc, r, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), flags);
  } else if (edge & BDR_SUNKENINNER) {
    Ring(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), flags);
  }
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}
