#pragma once
// The page painter: draws a teletext page (Level 1: colours, mosaics, hold,
// flash, conceal, boxes, double height) into a 400 x 300 canvas of 32-bit
// pixels, 40 x 25 cells of 10 x 12 pixels, with the raster fonts of
// ttx_font.h. The page renderer (libs/teletext/windows/vt_display.h) keeps
// one canvas per display and copies it to its window or a printer; the page
// export paints the page it writes as a bitmap.
//
// Plain C++; a canvas belongs to one thread at a time (the display guards
// its own).

#include <cstdint>
#include <vector>

#include "idl/teletext.h"
#include "platform/win/types.h"

// Display mode bits. The pairs 0x01 / 0x40 and 0x20 / 0x100, the sizes
// 0x200 / 0x400 / 0x800 and reveal 0x1000 / conceal 0x2000 exclude each
// other.
constexpr WORD kModeHoldShown = 0x0001;
constexpr WORD kModeTransparent = 0x0020;
constexpr WORD kModeHoldReleased = 0x0040;
constexpr WORD kModeBlank = 0x0080;
constexpr WORD kModeOpaque = 0x0100;
constexpr WORD kModeNormalSize = 0x0200;
constexpr WORD kModeUpperHalf = 0x0400;
constexpr WORD kModeLowerHalf = 0x0800;
constexpr WORD kModeReveal = 0x1000;
constexpr WORD kModeConceal = 0x2000;

// The colour table (COLORREF, red in the low byte): 0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8 and 9 two greys;
// 10 is the key colour of the transparent mode (the paint state's).
constexpr int kTtxColourCount = 11;
constexpr int kTtxColourKey = 10;
constexpr COLORREF kTtxColours[kTtxColourKey] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000,
                                                 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x7E7F7D, 0x7F7E7D};
constexpr COLORREF kTtxDefaultKeyColour = 0x808080;

// Row masks of the painter: bit r for row r (0-24); all rows.
constexpr DWORD kPaintAllRows = 0x1FFFFFF;

// A page picture: 400 x 300 pixels, top row first, each pixel the bytes
// blue, green, red and 0 (the 32-bit device-independent layout, as the
// number 0x00RRGGBB).
struct STtxCanvas {
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 300;
  static constexpr int kCellWidth = 10;
  static constexpr int kCellHeight = 12;

  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0);

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(pixels.data()); }
  static std::uint32_t PixelOf(COLORREF colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  }
};

// What the display adds to a page when it paints it.
struct STtxPaintState {
  WORD displayMode = 0;
  int flashPhase = 1;                        // 1 visible, 2 hidden
  COLORREF keyColour = kTtxDefaultKeyColour;  // colour 10
  COLORREF brushColour = 0;                  // the background of a whole repaint
  int hoverColumn = -1;                      // the first cell of the hovered link
  int hoverRow = -1;
};

// Paints the rows of `rowMask` (0x1FFFFFF: every row, after filling the
// whole canvas with the brush colour). E_FAIL without a canvas; 1 (S_FALSE)
// without a page or cells. `noFlash` (printing, export): flash and conceal
// have no effect and no link is underlined; `printColours`: white on black
// becomes black on white. A double-height code on rows 0-22 writes 255 into
// the first cell of the row below (that row is then covered by this one).
// The font of the page's national option (another option: font 1) is loaded
// when missing; without it the cells show their backgrounds only.
HRESULT PaintTextpage(STtxCanvas* canvas, tTextpage* page, DWORD rowMask, bool noFlash, bool printColours,
                      const STtxPaintState& state);

// The font index a national option paints with: 0-7 as they are, any
// other option 1.
int PaintFontIndex(int nationalOption);
