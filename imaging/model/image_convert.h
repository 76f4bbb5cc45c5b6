#pragma once
// Depth conversions between 8-, 24- and 32-bit RGB images of the same size.
// Rows step by each image's pitch; only the pixel bytes of each row are
// written (the bytes past a row's pixel data are left as they were), and a
// 32-bit destination's fourth byte is left as it was. Every conversion
// reports false, writing nothing, when the sizes or depths do not fit or a
// lock gives nothing.

#include <memory>

#include "imaging/model/base_image.h"

class CImageBuffer;

// Equal depths: CopyImagePixels; 24 -> 32: Convert24To32; 32 -> 24:
// Convert32To24; 8 -> 24 or 32: ExpandEightBit; any other pair: false.
bool ConvertImageDepth(CBaseImage& destination, CBaseImage& source);

// The first three bytes of every pixel are copied.
bool Convert24To32(CBaseImage& destination, CBaseImage& source);
bool Convert32To24(CBaseImage& destination, CBaseImage& source);

// 8-bit source into a 24- or 32-bit destination: with a palette (a memory
// image or RGB surface that has one, or a view of one) pixel value v becomes
// entry v's blue, green and red at bytes 0, 1, 2; otherwise v is written to
// all three bytes (grey).
bool ExpandEightBit(CBaseImage& destination, CBaseImage& source);

// A new memory image of the source's size at `depth`, filled by the
// conversion for the pair (24 -> 32, 32 -> 24, 8 -> 24 or 32); null for any
// other pair and when the conversion fails. A 32-bit result's fourth byte is 0.
std::unique_ptr<CImageBuffer> CreateImageOfDepth(CBaseImage& source, int depth);

// Exchanges bytes 0 and 2 of a 24-bit colour (COLORREF <-> 0x00RRGGBB);
// byte 1 stays, the top byte becomes 0.
DWORD SwapRedBlue(DWORD color);

// The palette of a memory image (or of the image a view looks into), or
// null when it has none.
const BYTE* GetImagePalette(CBaseImage& image);

// Writes the 256-entry grey ramp into a palette of 1,024 bytes: entry i is
// blue, green and red i, fourth byte 0.
void FillGreyPalette(BYTE* palette);

// Writes the image's palette (GetImagePalette) into a palette of 1,024
// bytes, or the grey ramp when it has none; nothing when `palette` is null
// (a new image without a palette).
void CopyImagePaletteOrGrey(CBaseImage& image, BYTE* palette);
