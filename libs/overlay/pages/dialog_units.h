#pragma once
// Dialog units: a page laid out as a dialog template is, in units of its
// font (a quarter of the average character width across, an eighth of the
// character height down), placed in pixels by the font's base units, so
// the controls keep their proportions to the text whatever font the
// system gives.

#include "platform/ui/gdi/gdi_types.h"

namespace overlay {

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels (at least 1)
  int y = 0;  // character height, pixels (at least 1)
};

// The base units of `font`: the average width of the 52 Latin letters,
// rounded, and the font's height.
DialogBaseUnits BaseUnitsOf(const LOGFONT& font);
// Those of the pages' font (the layer's dialog font).
DialogBaseUnits PageBaseUnits();
// A rectangle in dialog units (left, top, right, bottom) in pixels.
RECT MapDialogRect(const RECT& units, DialogBaseUnits base);
// A rectangle of `x`, `y`, `width`, `height` dialog units.
constexpr RECT DialogRect(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

}  // namespace overlay
