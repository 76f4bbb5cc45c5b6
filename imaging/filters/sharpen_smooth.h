#pragma once
// Sharpening and smoothing of RGB images (24 or 32 bits a pixel, source and
// destination of the same size and depth). Neither filter throws; both do
// nothing for images outside that contract or when a lock gives no pixels.

#include "imaging/model/base_image.h"

// Unsharp-style 3 x 3 sharpening. Nothing happens unless the images are at
// least 16 pixels wide and 16 rows high. With c = (amount * 96) >> 8:
//  - pixels of the outer rows and columns: each colour byte =
//    clamp((P * (8c + 256) - c * S) >> 8, 0, 255), S the sum of the 8
//    neighbours' bytes with neighbours outside the image replaced by the
//    nearest edge pixel; the fourth byte of a 32-bit pixel is 0;
//  - interior pixels, every byte of the pixel (the fourth included): centre
//    weight ((c + 32) >> 2) * 8, neighbour weight c >> 2, result
//    (centre * P - neighbour * S) >> 6 clamped to 0..255, worked out in
//    full integers (no lane wraps); for the colour bytes this is the edge
//    rule when c is a multiple of 4.
// Amount 0 copies the colour bytes.
void SharpenImage(CBaseImage& source, CBaseImage& destination, int amount);

// Smoothing. Nothing happens for a source less than 9 pixels wide or high.
//  - 24-bit images: every interior pixel (x 1..width-2, y 1..height-2)
//    gets, per byte 0 to 2, (the four diagonal neighbours + the pixel) / 5;
//    the destination's outer rows and columns are not written; fiveTap is
//    not used.
//  - 32-bit images, all four bytes: a separable binomial blur with edge
//    pixels repeated: (1, 2, 1) / 4 horizontally then vertically, each pass
//    rounding ((sum + 2) >> 2), or with fiveTap (1, 4, 6, 4, 1) / 16 passes
//    rounding ((sum + 8) >> 4).
void SmoothImage(CBaseImage& source, CBaseImage& destination, bool fiveTap);
