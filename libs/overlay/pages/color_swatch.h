#pragma once
// The colour buttons of the effect pages (an owner-drawn push button that
// shows a colour): a push-button frame, pushed while the button is held;
// 2 pixels in, a 3-D edge, black (grey when disabled) at the top and left
// and white at the bottom and right; 3 pixels in, the colour (grey when
// disabled).

#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/gdi/gdi_types.h"

namespace overlay {

constexpr COLORREF kSwatchDisabledGrey = 0x808080;

// Draws into item.hDC over item.rcItem by item.itemState (ODS_SELECTED,
// ODS_DISABLED); `color` is an OLE_COLOR (low byte red).
void DrawColorSwatch(const DRAWITEMSTRUCT& item, COLORREF color);

}  // namespace overlay
