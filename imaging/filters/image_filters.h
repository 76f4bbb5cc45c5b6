#pragma once
// Image filters of the picture editor, the playback effects and the
// thumbnail views: rotation, frames, emboss, oil paint, negative, grey, tone
// curves, sepia, equalisation and brightness/contrast. The colour-matrix
// adjustment lives in color_matrix.h, sharpening and smoothing in
// sharpen_smooth.h.
//
// Every filter works on RGB images (memory images, RGB surfaces and views of
// them) of 24 or 32 bits a pixel. It locks a source and a destination, walks
// rows at each image's pitch and pixels at the image's bytes per pixel,
// writes the destination and unlocks both. Pixel bytes are blue, green, red
// (and a fourth byte). Unless a filter says otherwise, source and destination
// have the same size and depth, and the fourth byte of a 32-bit destination
// keeps what it held. A filter does nothing when its images do not fit that
// contract or a lock gives no pixels; no filter throws.

#include <cstdint>
#include <memory>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/types.h"

// A new image of swapped width and height turned a quarter turn:
// counter-clockwise, destination (x, y) = source (W - 1 - y, x); clockwise,
// destination (x, y) = source (y, H - 1 - x). The three colour bytes of each
// pixel are copied; the fourth byte of a 32-bit result is 0. Null for a null
// image, for depths other than 24 and 32 bits and when the source gives no
// pixels or the new image cannot be allocated.
std::unique_ptr<CImageBuffer> RotateImage90(CBaseImage* image, bool counterClockwise);

// Draws a frame of `thickness` pixels inside rect (left, top, right, bottom)
// in place. color is a COLORREF: red to pixel byte 2, green to 1, blue to 0;
// 32-bit pixels get a fourth byte 0. The rect is clipped to the image and
// every edge that had to be moved loses its side of the frame; the thickness
// is at most the clipped rect's width and height. Top and bottom bands span
// the clipped rect's width, left and right bands the rows between the bands
// that are drawn. Nothing for a null or empty image or rect.
void DrawImageFrame(CBaseImage* image, const RECT& rect, int thickness, COLORREF color);

// d = min(depth, width / 2, height / 2) (a negative depth counts as 0). The
// first d rows, the last d rows and the first d pixels of every other row
// are grey 128; every other pixel gets ((B + G + R) of source (x, y) -
// (B + G + R) of source (x - d, y + d)) / 3 (truncating) + 128, clamped.
void EmbossImage(CBaseImage& source, CBaseImage& destination, int depth);

// Per channel the most frequent 32-level value (value / 8) over the window
// of columns x - radius .. x + radius and rows y .. y + 2 * radius, every
// column and row index clamped into the image (edge pixels repeat); the
// output is 8 * that bin, the lowest bin winning ties. The radius is held
// to 0..16,383. Images of any width, one pixel included, are read only
// inside their rows.
void OilPaintImage(CBaseImage& source, CBaseImage& destination, int radius);

// Bytes 0 to 2 = 255 - source byte.
void InvertImage(CBaseImage& source, CBaseImage& destination);

// Bytes 0 to 2 = (B + G + R) / 3.
void GreyImage(CBaseImage& source, CBaseImage& destination);

// table[i] = clamp(bottom + floor((i / 255) ^ (1 - (gamma - 128) / 255) *
// (255 - top - bottom) + 0.5), 0, 255). Gamma 128 is linear; above 128 lifts
// the mid-tones, below lowers them. Values that are not finite (a gamma so
// high that the exponent is not positive) give bottom, clamped.
void BuildToneCurve(int gamma, int top, std::uint8_t table[256], int bottom);

// Maps byte `channel` (0, 1 or 2) of every destination pixel from the same
// byte of the source through the curve of (gamma, top, bottom); a negative
// channel maps bytes 0 to 2; a channel above 2 does nothing. Bytes that are
// not mapped keep what the destination held.
void ApplyToneCurve(CBaseImage& destination, CBaseImage& source, int channel, int top, int gamma,
                    int bottom);

// GreyImage into the destination; then red = curve(gamma 180, top 0,
// bottom 70) of the source's red and blue = curve(gamma 70, top 70,
// bottom 0) of the source's blue; green keeps the grey value.
void SepiaImage(CBaseImage& source, CBaseImage& destination);

// One 256-bin histogram over bytes 0 to 2 of all source pixels; table[i] =
// (samples below i) * 255 / (width * height * 3) in exact integer
// arithmetic for any image size; bytes 0 to 2 of each destination pixel =
// table[source byte].
void EqualizeImage(CBaseImage& source, CBaseImage& destination);

// The equalisation table of an image (as EqualizeImage uses it); false when
// the image does not fit the filter contract or gives no pixels.
bool BuildEqualizeTable(CBaseImage& source, std::uint8_t table[256]);

// Brightness and contrast, each -100 to 100. Both 0: the pixels are copied
// (CopyImageData). Otherwise b2 = (brightness + 200) >> 1, c2 = (contrast +
// 200) >> 1, scale = ((b2 << 16) / 100) * c2 / 100, offset = (((100 - c2)
// << 8) / 100) * b2 / 100 (64-bit, truncating divisions), and every byte of
// every row's pixels (the fourth byte of 32-bit pixels included) becomes
// clamp(offset + ((scale * byte) >> 16), 0, 255).
void AdjustBrightnessContrast(CBaseImage& destination, CBaseImage& source, int brightness,
                              int contrast);

