#pragma once
// The skin painters: skin pictures are drawn at their own size where they
// fit; where a control or group is wider or taller than its picture, one
// column or row of the picture is repeated (never scaled), so borders and
// corners keep their pixels.
//
// - DrawSkinBitmap: a bitmap into a rectangle of a device context by one of
//   six modes (tiles, three-slices, nine-grid, right corner);
// - DrawStretchedPicture: an image through a display, one or two stretch
//   columns (rows) repeated to fill a width (height): page group
//   backgrounds;
// - MakeColumnStrip, MakeRowStrip, StretchSkinImage: stretched copies that
//   controls build once per size change;
// - gradient frame, gradient pixel runs and bands, one-pixel lines.
//
// Colours are COLORREF (0x00BBGGRR). Rectangles exclude their right and
// bottom edges. UI thread only.

#include <memory>

#include "platform/ui/gdi/gdi_types.h"

class CBaseImage;
class CBitmap;
class CDC;
class CGdiDisplay;
class CImageBuffer;

// Modes of DrawSkinBitmap.
enum SkinBitmapMode : int {
  kSkinTileAcross = 0,
  kSkinTileDown = 1,
  kSkinThreeSliceAcross = 2,
  kSkinThreeSliceDown = 3,
  kSkinNineGrid = 4,
  kSkinRightCorner = 5,
};

// A nine-grid split of this value means half the bitmap.
constexpr int kSkinSplitHalf = -100;

// Paints the bitmap (d x e) into rect (W x H) of dc with SRCCOPY through a
// memory context compatible with dc. t, the tile, is the bitmap's width
// (modes 0, 2) or height (modes 1, 3) when below 1 or beyond it.
// - 0 tile across: W <= d: the right-most W columns. Else r = (W - d) mod t
//   columns [0, r) at the left, copies of columns [0, t) while x < right - d,
//   then the whole bitmap ending at the right edge.
// - 1 tile down: H <= e: rows [0, H). Else the whole bitmap at the top, r =
//   (H - e) mod t, copies of the bottom t rows while y < bottom - r, then r
//   rows from row e - t.
// - 2 three-slice across: W <= d: the left W columns from row sourceRow.
//   Else b = splitX (d - t when negative); columns [0, b) at the left from
//   row sourceRow; copies of columns [b, b + t) (from row sourceRow) fill
//   the middle, the last one cut to (W - d) mod t columns (from row 0);
//   columns [b + t, d) end at the right edge (from row 0).
// - 3 three-slice down: H <= e: the bottom H rows. Else b = splitX counted
//   from the bottom (e - t when negative); rows [0, e - b) at the top; then
//   (H - e) mod t rows from row e - b - t; copies of rows [e - b - t, e - b)
//   while y < bottom - b; rows [e - b, e) end at the bottom edge.
// - 4 nine-grid: with splitX or splitY -1, the bitmap at the top left, its
//   last column repeated to the right over its height, its last row below
//   over its width, the rest in the colour of pixel (d - 1, e - 1). Else
//   the corners keep their pixels, edges repeat column splitX - 1 and row
//   splitY - 1, the centre takes the colour of pixel (splitX - 1, splitY -
//   1); kSkinSplitHalf is half the bitmap; a split that is negative or
//   beyond the bitmap draws nothing and returns 0.
// - 5 right corner: the right-most min(W, d) columns at the top-right, the
//   bitmap's column 0 repeated to their left, its last row repeated under
//   the corner, the rest in the colour of pixel (0, e - 1).
// The three-slice splits are kept inside the bitmap (0 to size - t).
// Returns 1 when drawn, 0 for a null bitmap, a mode outside 0-5 or bad
// nine-grid splits.
BOOL DrawSkinBitmap(CDC& dc, const RECT& rect, CBitmap* bitmap, int mode, int tile, int splitX, int splitY,
                    int sourceRow);

// Draws the picture (w x h) through the display at (x, y), filling `width`
// (across) or `height` (down) by repeating column (row) stretch1 and, when
// stretch2 >= 0, also column (row) stretch2: the extra length (target -
// picture) goes to stretch1 alone, or is split extra >> 1 to stretch1 and
// the rest to stretch2. Parts: [0, stretch1), the strip of stretch1,
// [stretch1, stretch2), the strip of stretch2, then the rest up to the end
// of the picture. A target shorter than the picture draws no strip and
// places the later parts earlier by the shortfall, over the earlier ones.
// A stretch1 below 0 draws the picture unstretched; the positions are kept
// inside the picture (stretch2 not before stretch1).
void DrawStretchedPicture(CBaseImage& picture, bool across, int stretch1, int stretch2, CGdiDisplay& display,
                          int x, int y, int width, int height);

// A new image `count` pixels wide, as tall as the picture and of its depth,
// every pixel of a row holding the first three bytes of the picture's pixel
// in `column` (clamped to the picture) of that row (the fourth byte of
// 32-bit pixels is 0). Null for a count below 1 or an empty picture.
std::unique_ptr<CImageBuffer> MakeColumnStrip(int column, CBaseImage& picture, int count);

// A new image as wide as the picture and `count` rows tall, each row a copy
// of the picture's `row` (clamped to the picture). Null for a count below 1
// or an empty picture.
std::unique_ptr<CImageBuffer> MakeRowStrip(int count, CBaseImage& picture, int row);

// A new image whose width (across) or height (down) is `length`: the
// picture's head up to the split, the split column (row) repeated for the
// extra length, then the picture's tail. A split below 0 or at or past the
// picture's length becomes half that length; a split beyond length - 3
// becomes max(length - 3, 0). A length shorter than the picture keeps the
// head and the tail and drops the middle. Null for a length below 1 or an
// empty picture.
std::unique_ptr<CImageBuffer> StretchSkinImage(CBaseImage& picture, bool across, int length, int split);

// A soft shadow band `width` pixels wide around rect, fading from
// innerColour next to the rectangle to outerColour; with `half`, half of the
// band also lies above and left of the rectangle. Nothing for a width below
// 1.
void DrawGradientFrame(CDC& dc, const RECT& rect, int width, COLORREF innerColour, COLORREF outerColour,
                       bool half);

// count pixels from (x, y) to the right (downwards); pixel i (1-based) has
// every channel from * (count + 1 - i) / (count + 1) + to * i / (count + 1).
void DrawGradientPixelsAcross(CDC& dc, int x, int y, COLORREF fromColour, COLORREF toColour, int count);
void DrawGradientPixelsDown(CDC& dc, int x, int y, COLORREF fromColour, COLORREF toColour, int count);

// count horizontal lines `width` long from (x, y) downwards; line i
// (0-based) has every channel from * (count - 1 - i) / (count - 1) + to * i
// / (count - 1); a single line has the from colour.
void DrawGradientBand(CDC& dc, int x, int y, int width, int count, COLORREF fromColour, COLORREF toColour);

// One-pixel solid lines of `length` pixels from (x, y).
void DrawLineAcross(CDC& dc, int x, int y, int length, COLORREF colour);
void DrawLineDown(CDC& dc, int x, int y, int length, COLORREF colour);
// The picture at (x, y) with its background colour (the one its corners
// have) left out, so what lies beneath shows there.
void DrawKeyedPicture(CDC& dc, CImageBuffer& picture, int x, int y);
// A dotted one-pixel frame just inside the rectangle, every second pixel
// set (the keyboard focus rectangle of the skinned controls).
void DrawDottedRect(CDC& dc, const RECT& rect, COLORREF colour);
