#pragma once
// Row helpers of the simple image effects, over locked rows (width in
// pixels, height in rows, 24 or 32 bits a pixel, each picture stepped by its
// own pitch). Source and destination rows do not overlap.
//
//  - GrayRows: g = (blue + green + red) / 3 into the three colour bytes.
//  - MirrorRows: destination (x, y) = source (w - 1 - x, y).
//  - FlipRows: destination row h - 1 - y = source row y, each row copied
//    whole (width x bytes a pixel, the fourth byte included).
//  - Rotate180Rows: destination (x, y) = source (w - 1 - x, h - 1 - y).
// Except for FlipRows, three bytes a pixel are written and the fourth byte
// of a 32-bit destination pixel keeps what it held.

#include <cstdint>

#include "platform/win/types.h"

class CBaseImage;

void GrayRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
              int width, int height, int bitsPerPixel);
void MirrorRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
                int width, int height, int bitsPerPixel);
void FlipRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
              int width, int height, int bitsPerPixel);
void Rotate180Rows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
                   int width, int height, int bitsPerPixel);

// GrayRows from the source picture into the destination picture, which must
// match it in width, height and depth (24 or 32 bits); otherwise, or when a
// lock gives nothing, nothing is written.
void ConvertImageToGray(CBaseImage& source, CBaseImage& destination);
