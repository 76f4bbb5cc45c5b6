#pragma once
// Size fitting: where a picture of w x h lands in a box of W x H.
//
// All arithmetic is integer (64-bit inside, so large sizes do not overflow);
// rectangles are centred on the box with an arithmetic shift right by 1, so
// a rectangle that is larger than the box starts at a negative position.
// Picture and box sides below 1 are taken as 1, so no rule divides by zero.

#include "platform/win/types.h"

// Shrinks the picture into the box when it does not fit (keeping its aspect,
// rounded to nearest); a picture that fits keeps its size. Each side is at
// least 1. The rectangle is centred on the box. Returns rect.right.
LONG FitSizeCentered(LONG w, LONG h, LONG boxW, LONG boxH, RECT* rect);

// The same size rule applied always (enlarging too). Returns the rectangle's
// right and bottom.
POINT FitSizeScaled(LONG w, LONG h, LONG boxW, LONG boxH, RECT* rect);

// The size that covers the box (keeping the picture's aspect), centred on the
// box, so it reaches outside it. `crop` (optional) receives the part of the
// picture, in picture coordinates, that falls inside the box.
void CoverSizeCropped(LONG w, LONG h, LONG boxW, LONG boxH, RECT* rect, RECT* crop);

// Picks the decode scale for a picture of w x h shown in the box:
// 0 = full size, 1 = 1/2, 2 = 1/4, 3 = 1/8. First the box is fitted to the
// picture's aspect when the picture is larger (else it becomes the picture's
// size); then the largest reduction whose result still covers the box is
// chosen, and the box is set to the size decoded at that scale (rounded up).
int ChooseScaleDenominator(LONG w, LONG h, LONG* boxW, LONG* boxH);
