/*
 * Fills one-colour rectangles in an image: the outline is put together from the two band
 * functions, which turn the COLORREF into pixel order with SwapRedBlue before they call
 * FillImageRect.
 */
#include "imaging/display/image_bands.h"

#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"

void DrawVerticalBand(CBaseImage& image, int x, int y, int height, COLORREF color, int width) {
  if (height < 0) height = image.GetHeight() - y;
  FillImageRect(image, x, y, width, height, SwapRedBlue(color));
}

void DrawHorizontalBand(CBaseImage& image, int x, int y, int width, COLORREF color, int height) {
  if (width < 0) width = image.GetWidth() - x;
  FillImageRect(image, x, y, width, height, SwapRedBlue(color));
}

void DrawRectOutline(CBaseImage& image, int x, int y, int w, int h, COLORREF color, int thickness) {
  DrawHorizontalBand(image, x, y, w, color, thickness);
  // With y = 1, h = 5 and thickness 2 the bottom band starts at row 4 and covers rows 4 and 5.
  DrawHorizontalBand(image, x, y + h - thickness, w, color, thickness);
  DrawVerticalBand(image, x, y, h, color, thickness);
  DrawVerticalBand(image, x + w - thickness, y, h, color, thickness);
}
