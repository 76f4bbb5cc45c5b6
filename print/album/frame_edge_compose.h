#pragma once
// The pixel composing of framed photos: photo, edge and page blended
// through an edge mask.
//
// For every pixel of the mask rectangle R on the target, with m the mask
// pixel, k the colour picture's pixel and q the photo's pixel (present only
// when the pixel lies inside the photo rectangle A, so nothing beside the
// photo is read):
//   - soft edge (no colour picture, colour -1), v = mask byte 0: a present
//     photo pixel with v > 1 is blended in by v / 256 (255: the photo);
//   - template edge (colour picture given), v = mask byte 2: 0 keeps the
//     page, 1-126 lay the colour picture over the page by v / 128, 127-129
//     give the colour picture, 130-254 fade from it to the photo (or the
//     page where there is no photo), 255 the photo (or the page);
//   - colour edge, v = mask byte 2: without a photo pixel any v > 0 lays
//     the colour by v / 256; with one 0 keeps the page, 1-127 lay the
//     colour by v / 128, 128-254 fade from the colour to the photo, 255 the
//     photo.
// Shifts are arithmetic (toward minus infinity); results keep their low 8
// bits; only bytes 0-2 (blue, green, red) of the target are written.
//
// Target, photo, mask and colour picture must have the same depth (24 or
// 32 bits); mask and colour picture have R's size and R lies inside the
// target. Plain C++; any thread that owns the images.

#include <cstdint>

#include "platform/win/types.h"

class CBaseImage;

// Which of the three loops runs.
enum class EdgeBlendKind { kMask, kColor, kColorImage };

// The loop for a colour (0xRRGGBB, -1 none) and a colour picture.
EdgeBlendKind ChooseEdgeBlend(std::int32_t color, bool hasColorImage);

// One pixel of each loop (bytes 0-2 of t change): q null when the photo has
// no pixel there.
void BlendMaskPixel(BYTE* t, const BYTE* q, int v);
void BlendColorPixel(BYTE* t, const BYTE* q, const BYTE* c, int v);
void BlendColorImagePixel(BYTE* t, const BYTE* q, const BYTE* k, int v);

// Composes over R. False (nothing drawn) when a picture cannot be locked,
// the depths differ, or the mask is smaller than R.
bool ComposeEdge(CBaseImage& target, CBaseImage& photo, const RECT& photoRect, CBaseImage& mask,
                 const RECT& maskRect, std::int32_t color, CBaseImage* colorImage);
