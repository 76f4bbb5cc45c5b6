#pragma once
// Pixels, filled rectangles and borders of images.
//
// Colours passed as one integer are 0x00RRGGBB; a 24- or 32-bit pixel holds
// blue, green and red at bytes 0, 1 and 2, so a colour written lowest byte
// first lands as a correct pixel. Rectangles are (x, y, w, h); the image
// fills clip them to the image, so a rectangle reaching outside fills only
// its part inside.

#include <cstdint>

#include "imaging/model/base_image.h"

// The pixel's bytes 0, 1, 2 as byte 2 * 65536 + byte 1 * 256 + byte 0; for an
// 8-bit image the one byte is repeated in all three places (a 16-bit pixel
// gives its two bytes). 0 outside the image or when the lock gives nothing.
DWORD GetPixelColor(CBaseImage& image, int x, int y);

// Fills (x, y, w, h) of raw rows: 1 byte a pixel: the value's low byte; 3:
// the value's bytes 0, 1, 2 in every pixel; 4: the value as 32 bits; 2 bytes
// a pixel: nothing. Nothing when w < 1 or h < 1. Not clipped.
void FillPixelRect(BYTE* bits, std::int64_t pitch, int bytesPerPixel, int x, int y, int w, int h,
                   DWORD value);

// Fills a rectangle of an image with a colour. Formats 0 and 1: the pixel
// rows; formats 3 to 5: a colour fill of the surface with the raw value;
// format 2 (memory YUV): the colour's Y, U and V values, the chroma planes
// over the rectangle divided by their subsampling.
void FillImageRect(CBaseImage& image, int x, int y, int w, int h, DWORD color);

// Y = (26 R + 50 G + 10 B) / 100 + 16; U = (44 B - 15 R - 29 G) / 100 + 128;
// V = (44 R - 37 G - 7 B) / 100 + 128; truncating divisions, each result
// taken as its low 8 bits.
void RgbToYuvColor(int red, int green, int blue, BYTE* y, BYTE* u, BYTE* v);

// Fills the four bands outside the inner rectangle (x, y, w, h): top (0, 0,
// width, y), left (0, y, x, h), right (x + w, y, width - x - w, h), bottom
// (0, y + h, width, height - y - h). Formats 0 and 1 are locked for the
// whole call (nothing is filled when the lock gives nothing); others go
// through FillImageRect.
void FillImageBorders(CBaseImage& image, int x, int y, int w, int h, DWORD color);
