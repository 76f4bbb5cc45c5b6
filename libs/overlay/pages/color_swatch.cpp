/*
 * Paints a colour button as three nested one-pixel frames around a filled centre. The button's
 * state picks the frame colours, and swapping light and dark makes it look pressed.
 */
#include "libs/overlay/pages/color_swatch.h"

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"

namespace overlay {

namespace {

// One-pixel lines: top and left in one colour, bottom and right in the other.
void Edge3d(CDC& dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  // These two lines stop one pixel short, so the other colour owns the top-right and bottom-left
  // corners. In a 30 by 20 rectangle the top line covers x 0 to 28.
  dc.FillSolidRect(RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  dc.FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  dc.FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  dc.FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

RECT Deflated(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

void DrawColorSwatch(const DRAWITEMSTRUCT& item, COLORREF color) {
  if (item.hDC == nullptr) return;
  CDC& dc = *item.hDC;
  const RECT r = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  // The push-button frame: raised, or sunken while held.
  dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  Edge3d(dc, r, pushed ? dark : light, pushed ? light : 0x000000);
  Edge3d(dc, Deflated(r, 1), pushed ? 0x000000 : GetSysColor(COLOR_BTNFACE), pushed ? GetSysColor(COLOR_BTNFACE) : dark);
  Edge3d(dc, Deflated(r, 2), disabled ? kSwatchDisabledGrey : 0x000000, 0xFFFFFF);
  const RECT fill = Deflated(r, 3);
  // Three pixels go on each side: 30 across leaves 24 for the colour, while 6 or fewer leave
  // nothing to fill.
  if (fill.right > fill.left && fill.bottom > fill.top) dc.FillSolidRect(fill, disabled ? kSwatchDisabledGrey : color);
}

}  // namespace overlay
