#pragma once
// Bands and outlines drawn into images.
//
// Colours are COLORREF (0x00BBGGRR): pixel byte 0 gets bits 16-23, byte 1
// bits 8-15, byte 2 bits 0-7. The bands are filled with FillImageRect
// (image_fill.h), so they are cut at the image's edges and work on every
// format that FillImageRect fills.

#include "imaging/model/base_image.h"

// `width` pixels of each of `height` rows from (x, y); a height below 0
// means down to the bottom (image height - y).
void DrawVerticalBand(CBaseImage& image, int x, int y, int height, COLORREF color, int width);
// `width` pixels from (x, y) in each of `height` rows; a width below 0 means
// to the right edge (image width - x).
void DrawHorizontalBand(CBaseImage& image, int x, int y, int width, COLORREF color, int height);
// Four bands of `thickness` inside (x, y, w, h): top (x, y, w), bottom
// (x, y + h - thickness, w), left (x, y, h), right (x + w - thickness, y, h).
void DrawRectOutline(CBaseImage& image, int x, int y, int w, int h, COLORREF color, int thickness);
