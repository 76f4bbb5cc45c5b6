/*
 * Measures a font to get base units, then scales dialog-unit rectangles to pixels with them.
 */
#include "libs/overlay/pages/dialog_units.h"

#include <algorithm>
#include <memory>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"

namespace overlay {

namespace {

int Scale(int value, int base, int divisor) {
  // Rounded to the nearest pixel, as the system maps a template.
  const long long product = static_cast<long long>(value) * base;
  // Adding half the divisor rounds halves away from zero: 7 units at base 6 give 42, and (42 + 2)
  // / 4 is 11; -7 gives -11.
  return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor));
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const LOGFONT& font) {
  // Used as they are when no screen context or font can be had.
  DialogBaseUnits units{6, 13};
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> made = CFont::CreateFontIndirect(font);
  if (!dc || !made) return units;
  CFont* previous = dc->SelectObject(made.get());
  const SIZE extent = dc->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  TEXTMETRIC metrics;
  if (dc->GetTextMetrics(&metrics) && metrics.tmHeight > 0) units.y = static_cast<int>(metrics.tmHeight);
  // The font is destroyed before the context, so it must be deselected first.
  if (previous) dc->SelectObject(previous);
  // Halves round up: a width of 338 gives 13, then 14 / 2 = 7.
  units.x = std::max(1, static_cast<int>((extent.cx / 26 + 1) / 2));
  units.y = std::max(1, units.y);
  return units;
}

DialogBaseUnits PageBaseUnits() { return BaseUnitsOf(DefaultDialogFont()); }

RECT MapDialogRect(const RECT& units, DialogBaseUnits base) {
  return RECT{Scale(units.left, base.x, 4), Scale(units.top, base.y, 8), Scale(units.right, base.x, 4),
              Scale(units.bottom, base.y, 8)};
}

}  // namespace overlay
