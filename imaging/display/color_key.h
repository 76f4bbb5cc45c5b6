#pragma once
// Colour keys: treating a picture's background colour as transparent.
//
// Colours here are pixel-order values as GetPixelColor (image_fill.h)
// returns them: bytes 0, 1, 2 of the value are bytes 0, 1, 2 of the pixel
// (blue, green, red). The operations work on 24- and 32-bit RGB images
// (formats 0 and 1) and compare or write bytes 0 to 2; other images are left
// alone.

#include <memory>

#include "imaging/model/base_image.h"

class CImageBuffer;

// The colour of the four corner pixels (top left, top right, bottom left,
// bottom right) that occurs most often among them; on a tie the first in
// that order wins. 0 for an empty image.
DWORD GuessBackgroundColor(CBaseImage& image);

// Every pixel whose bytes 0 to 2 equal `from` gets the bytes of `to`.
void ReplaceColor(CBaseImage& image, DWORD from, DWORD to);

// ReplaceColor(image, GuessBackgroundColor(image), color); nothing for null.
void MakeBackgroundTransparent(CBaseImage* image, DWORD color);

// A new image of the source's size at 8, 24 or 32 bits a pixel: bytes 0 to 2
// (the one byte at 8 bits) are 255 where the source pixel equals the key (-1:
// the guessed background colour), else 0; a fourth byte is 0. Null for
// other depths or a source without pixels.
std::unique_ptr<CImageBuffer> CreateColorMaskImage(CBaseImage& image, int key, int bitsPerPixel);

// Copies bytes 0 to 2 of every source pixel to the destination at (x, y)
// unless the pixel matches the key (-1: the source's guessed background
// colour): each of its bytes 0, 1, 2 within the key's byte +- tolerance
// (clamped to 0..255; a tolerance of 0 or less: exact). Pixels that would
// land outside the destination are left out.
void BlitWithColorKey(CBaseImage& destination, int x, int y, CBaseImage& source, int key,
                      int tolerance);
