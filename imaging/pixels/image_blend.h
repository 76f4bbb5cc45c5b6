#pragma once
// Blending colours, masks and pictures into images.
//
// A mask is an image whose first byte of every pixel is the mask value (0
// transparent, 255 opaque); the masks made by the program are 8-bit or have
// three equal bytes a pixel.
//
// The RGB operations work on 24- and 32-bit images of formats 0 and 1:
// pixels step by 3 bytes, or 4 above 24 bits a pixel, rows by the pitch, and
// only bytes 0 to 2 of a pixel change. The products are signed and shifted
// right with sign, so results round toward minus infinity. Every operation
// is cut at the edges of the images it reads and writes: nothing outside
// them is read or written.

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"
#include "imaging/model/base_image.h"

// Full opacity of DrawAlphaMask.
constexpr int kFullOpacity = 0x10000;

// Over the rectangle, each of bytes 0, 1, 2 moves toward the colour's
// (0x00RRGGBB: byte 0 toward bits 0-7, byte 1 toward 8-15, byte 2 toward
// 16-23): p = p + ((alpha (c - p)) >> 8), alpha 0 to 256 (256 gives the
// colour exactly).
void BlendColorRect(CBaseImage& image, int x, int y, int w, int h, DWORD color, int alpha);
// The same blend for every pixel outside the rectangle (x, y, x + w, y + h);
// pixels inside are untouched.
void BlendColorOutsideRect(CBaseImage& image, int x, int y, int w, int h, DWORD color, int alpha);

// Blends a colour (0x00RRGGBB) into the image through a mask placed at
// (x, y), opacity 0x10000 being full. RGB images: with m the mask byte,
// p = p + (((c - p) m opacity) >> 24) for bytes 0, 1, 2. Planar YUV images
// (CYuvImage): the colour's Y (RgbToYuvColor) is blended into the Y plane
// the same way; U and V into the chroma planes, 4:4:4 planes at the mask's
// size, 4:2:0 and 4:2:2 planes through the mask scaled to the planes'
// resolution (ScalePlane8Bilinear) at the position divided by the
// subsampling; the luminance-only sub-type keeps its neutral chroma.
void DrawAlphaMask(CBaseImage& image, int x, int y, CBaseImage& mask, DWORD color, int opacity);

// For every mask pixel (one mask byte), destination pixel (x, y) + offset =
// b + (((s - b) m) >> 8) per byte 0 to 2, reading the source from its top
// left, the background b from `background` (null: the destination) at
// `backgroundPoint` (null: (x, y)) + offset. Changes exactly the pixels
// under the mask at every SIMD level; all levels give the same bytes.
void DrawAlphaMaskImage(CBaseImage& destination, int x, int y, CBaseImage& source, CBaseImage& mask,
                        CBaseImage* background, const POINT* backgroundPoint);

// A 32-bit source with alpha a in its fourth byte blended onto the
// destination at (x, y): d = d + ((a (s - d)) >> 8) for bytes 0, 1, 2.
void BlendAlphaImageAt(CBaseImage& destination, int x, int y, CBaseImage& source);

// For every pixel of the destination (as far as the source reaches), the
// byte at destinationOffset in the destination pixel gets a source byte:
// from a planar YUV source, plane sourceChannel (0 Y, 1 U, 2 V) at that
// plane's resolution; from an RGB source, byte sourceChannel of the pixel.
// Used to put a grey picture into the alpha byte (offset 3) of a 32-bit
// image.
void CopyImageChannel(CBaseImage& destination, CBaseImage& source, int destinationOffset,
                      int sourceChannel);

// The row kernel of DrawAlphaMaskImage on 4-byte pixels: count pixels of
// destination = background + (((source - background) m) >> 8) for bytes 0 to
// 2, the fourth destination byte kept. [0] plain; [1] SSE2, four pixels a
// step in 16-bit lanes and the rest plain; [2] as [1].
using MaskBlendRow32Routine = void (*)(BYTE* destination, const BYTE* source,
                                       const BYTE* background, const BYTE* mask, int count);
extern const std::array<MaskBlendRow32Routine, kCpuLevelCount> MaskBlendRow32Table;
