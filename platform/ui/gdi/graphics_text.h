#pragma once
// Text of the graphics layer: measuring a string laid out freely and drawing
// it antialiased, centred in a layout rectangle. This is the path that
// renders captions into coverage masks; window text goes through
// CDC::DrawText.

#include <string_view>

#include "platform/ui/gdi/gdi_types.h"

struct TextSizeF {
  float width = 0.0f;
  float height = 0.0f;
};

// The size of the text laid out without a width limit in the font (lines
// break at '\n'); 0 x 0 for empty text.
TextSizeF MeasureStringF(std::string_view text, const CFont& font);

// Draws the text centred horizontally and vertically in the layout
// rectangle, antialiased, in a solid colour (COLORREF). Lines break at '\n'.
// FALSE when the context has no pixels.
BOOL DrawStringCentered(CDC& dc, std::string_view text, const CFont& font, const RECT& layout,
                        COLORREF color);
