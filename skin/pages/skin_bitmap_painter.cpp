/*
 * Paints skin pictures so that only single rows, columns or tiles repeat and the rest keeps its
 * pixels. DrawSkinBitmap selects a bitmap into a memory context and hands it, wrapped in
 * CBitmapPainter, to one function per mode. The image functions work on pixel memory instead:
 * DrawStretchedPicture presents parts of a picture with strips between them, while
 * StretchSkinImage joins the same kinds of pieces into one new image. Gradients and frames are set
 * line by line or pixel by pixel, with MixColour giving the shades between two colours.
 */
#include "skin/pages/skin_bitmap_painter.h"

#include <algorithm>
#include <cstring>

#include "imaging/display/color_key.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/display/gdi_display.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"

namespace {

// Copies of the bitmap's pixels into the destination context.
class CBitmapPainter {
 public:
  // Keeps references only, so both contexts must outlive the painter, and the bitmap must already
  // be selected into the source.
  CBitmapPainter(CDC& dc, CDC& source) : m_dc(dc), m_source(source) {}

  // (w x h) from (sx, sy) to (x, y); nothing for an empty size.
  void Copy(int x, int y, int w, int h, int sx, int sy) {
    // The mode functions pass computed sizes that may be zero or negative; dropping them here
    // spares each caller the test.
    if (w > 0 && h > 0) m_dc.BitBlt(x, y, w, h, &m_source, sx, sy, SRCCOPY);
  }
  // One column (sw = 1) or one row (sh = 1) of the source repeated over
  // (w x h): nearest sampling repeats it exactly.
  void Repeat(int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (w > 0 && h > 0 && sw > 0 && sh > 0) m_dc.StretchBlt(x, y, w, h, &m_source, sx, sy, sw, sh, SRCCOPY);
  }
  // (w x h) in the colour of source pixel (px, py).
  void Fill(int x, int y, int w, int h, int px, int py) {
    if (w <= 0 || h <= 0) return;
    const COLORREF colour = m_source.GetPixel(px, py);
    // GetPixel gives CLR_INVALID for a point it cannot read, and that value is not a colour to
    // fill with.
    if (colour != CLR_INVALID) m_dc.FillSolidRect(x, y, w, h, colour);
  }

 private:
  CDC& m_dc;
  CDC& m_source;
};

// For a size of at least 1 the result lies in 1 to size, so the remainders taken by t below never
// divide by zero.
int EffectiveTile(int tile, int size) { return (tile < 1 || tile > size) ? size : tile; }

void TileAcross(CBitmapPainter& p, const RECT& r, int d, int t) {
  const int W = r.right - r.left;
  const int H = r.bottom - r.top;
  if (W <= d) {
    p.Copy(r.left, r.top, W, H, d - W, 0);
    return;
  }
  // The odd columns go first so that whole tiles end exactly where the full bitmap begins. With W
  // = 25, d = 10 and t = 4, rest is 3, tiles start at 3, 7 and 11, and the bitmap covers 15 to 25.
  const int rest = (W - d) % t;
  p.Copy(r.left, r.top, rest, H, 0, 0);
  for (int x = r.left + rest; x < r.right - d; x += t) p.Copy(x, r.top, t, H, 0, 0);
  p.Copy(r.right - d, r.top, d, H, 0, 0);
}

void TileDown(CBitmapPainter& p, const RECT& r, int e, int t) {
  const int W = r.right - r.left;
  const int H = r.bottom - r.top;
  if (H <= e) {
    p.Copy(r.left, r.top, W, H, 0, 0);
    return;
  }
  p.Copy(r.left, r.top, W, e, 0, 0);
  // Here the remainder comes last, the mirror of TileAcross. With H = 25, e = 10 and t = 4, the
  // bitmap covers rows 0 to 10, tiles start at 10, 14 and 18, and 3 rows are left at 22.
  const int rest = (H - e) % t;
  int y = r.top + e;
  for (; y < r.bottom - rest; y += t) p.Copy(r.left, y, W, t, 0, e - t);
  p.Copy(r.left, r.bottom - rest, W, rest, 0, e - t);
}

void ThreeSliceAcross(CBitmapPainter& p, const RECT& r, int d, int t, int splitX, int sourceRow) {
  const int W = r.right - r.left;
  const int H = r.bottom - r.top;
  if (W <= d) {
    p.Copy(r.left, r.top, W, H, 0, sourceRow);
    return;
  }
  // A negative split puts the repeated tile at the right end of the bitmap, leaving no tail. The
  // clamp keeps [b, b + t) inside the bitmap, so tail cannot become negative.
  const int b = std::clamp(splitX < 0 ? d - t : splitX, 0, d - t);
  const int tail = d - b - t;
  p.Copy(r.left, r.top, b, H, 0, sourceRow);
  const int middleEnd = r.right - tail;
  int x = r.left + b;
  // Only whole tiles are drawn here, and x stops where the cut one starts. With W = 17, d = 10, t
  // = 2 and b = 4, the middle ends at 13, tiles start at 4, 6, 8 and 10, and one column remains at
  // 12.
  for (; x + t <= middleEnd; x += t) p.Copy(x, r.top, t, H, b, sourceRow);
  p.Copy(x, r.top, middleEnd - x, H, b, 0);  // the cut copy: (W - d) mod t columns
  p.Copy(middleEnd, r.top, tail, H, b + t, 0);
}

void ThreeSliceDown(CBitmapPainter& p, const RECT& r, int e, int t, int splitX) {
  const int W = r.right - r.left;
  const int H = r.bottom - r.top;
  if (H <= e) {
    p.Copy(r.left, r.top, W, H, 0, e - H);
    return;
  }
  // The split counts from the bottom, so b is the height of the fixed lower part and head includes
  // the tile above it. A negative split gives b = e - t, which leaves just the tile as the head.
  const int b = std::clamp(splitX < 0 ? e - t : splitX, 0, e - t);
  const int head = e - b;
  p.Copy(r.left, r.top, W, head, 0, 0);
  // The partial tile comes directly after the head, so the whole tiles end flush with the lower
  // part. With H = 15, e = 10, t = 2 and b = 3, the head covers 0 to 7, one row follows at 7,
  // tiles start at 8 and 10, and the last 3 rows start at 12.
  const int rest = (H - e) % t;
  int y = r.top + head;
  p.Copy(r.left, y, W, rest, 0, head - t);
  y += rest;
  for (; y < r.bottom - b; y += t) p.Copy(r.left, y, W, t, 0, head - t);
  p.Copy(r.left, r.bottom - b, W, b, 0, head);
}

bool NineGrid(CBitmapPainter& p, const RECT& r, int d, int e, int splitX, int splitY) {
  const int W = r.right - r.left;
  const int H = r.bottom - r.top;
  // -1 in either split chooses this layout whatever the other one holds, so it must be tested
  // before the check for negative splits.
  if (splitX == -1 || splitY == -1) {
    const int cw = std::min(W, d);
    const int ch = std::min(H, e);
    p.Copy(r.left, r.top, cw, ch, 0, 0);
    // When the rectangle is no larger than the bitmap, W - d or H - e is not positive and Repeat
    // draws nothing.
    p.Repeat(r.left + d, r.top, W - d, ch, d - 1, 0, 1, ch);
    p.Repeat(r.left, r.top + e, cw, H - e, 0, e - 1, cw, 1);
    if (d < W && e < H) p.Fill(r.left + d, r.top + e, W - d, H - e, d - 1, e - 1);
    return true;
  }
  // The half marker is itself negative and has to be replaced before the range check; a width of 9
  // gives a split at 4.
  const int sx = splitX == kSkinSplitHalf ? d / 2 : splitX;
  const int sy = splitY == kSkinSplitHalf ? e / 2 : splitY;
  if (sx < 0 || sy < 0 || sx > d || sy > e) return false;
  const int cx = std::min(sx, W);
  const int cy = std::min(sy, H);
  // The right column starts where its d - sx columns fit, but not before the left column ends.
  // With d = 10 and sx = 4, W = 30 gives gx = 24 and 6 right columns; W = 7 gives gx = 4 and only
  // the 3 outermost ones.
  const int gx = std::max(W - (d - sx), cx);
  const int gy = std::max(H - (e - sy), cy);
  const int rightW = W - gx;   // width of the right column of the grid
  const int bottomH = H - gy;  // height of the bottom row of the grid
  // Corners.
  p.Copy(r.left + gx, r.top + gy, rightW, bottomH, d - rightW, e - bottomH);
  p.Copy(r.left, r.top + gy, cx, bottomH, 0, e - bottomH);
  p.Copy(r.left + gx, r.top, rightW, cy, d - rightW, 0);
  p.Copy(r.left, r.top, cx, cy, 0, 0);
  // Edges and centre repeat the column and row before the splits.
  if (cx > 0) {
    // A split at 0 has no column before it, so the test on cx keeps column -1 from being read.
    // Where gx - cx is positive, cx equals sx, so cx - 1 is the column just before the split.
    p.Repeat(r.left + cx, r.top, gx - cx, cy, cx - 1, 0, 1, cy);
    p.Repeat(r.left + cx, r.top + gy, gx - cx, bottomH, cx - 1, e - bottomH, 1, bottomH);
  }
  if (cy > 0) {
    p.Repeat(r.left, r.top + cy, cx, gy - cy, 0, cy - 1, cx, 1);
    p.Repeat(r.left + gx, r.top + cy, rightW, gy - cy, d - rightW, cy - 1, rightW, 1);
  }
  if (cx > 0 && cy > 0) p.Fill(r.left + cx, r.top + cy, gx - cx, gy - cy, cx - 1, cy - 1);
  return true;
}

void RightCorner(CBitmapPainter& p, const RECT& r, int d, int e) {
  const int W = r.right - r.left;
  const int H = r.bottom - r.top;
  // The corner is cut on its left and bottom when the rectangle is smaller, so the bitmap's top
  // right pixels stay in place.
  const int cx = std::min(W, d);
  const int cy = std::min(H, e);
  p.Copy(r.right - cx, r.top, cx, cy, d - cx, 0);
  p.Repeat(r.left, r.top, W - cx, cy, 0, 0, 1, cy);
  p.Repeat(r.right - cx, r.top + e, cx, H - e, d - cx, e - 1, cx, 1);
  if (d < W && e < H) p.Fill(r.left, r.top + e, W - d, H - e, 0, e - 1);
}

// Per-channel mixes of two COLORREFs.
COLORREF MixColour(COLORREF a, int wa, COLORREF b, int wb, int divisor) {
  // At every call the weights are not negative and add up to the divisor, so a channel stays
  // within 255 and cannot spill into its neighbour. Each product is divided on its own and rounds
  // down: mixing 100 with 100 at weights 1 and 2 of 3 gives 33 + 66 = 99.
  const auto channel = [&](int shift) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<COLORREF>(ca * wa / divisor + cb * wb / divisor) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// Pixel bytes copied by the strips.
constexpr int kStripBytes = 3;

std::unique_ptr<CImageBuffer> NewLike(CBaseImage& picture, int width, int height) {
  auto image = std::make_unique<CImageBuffer>(width, height, picture.GetBitsPerPixel());
  if (!image->GetBits()) return nullptr;
  // MakeColumnStrip does not write every byte of a 32-bit pixel, so the image has to be cleared
  // first.
  image->Clear();
  return image;
}

// Copies the picture's columns [from, from + count) (across) or rows (down)
// into the target at position `at` along the axis.
void CopySpan(CImageBuffer& target, BYTE* sourceBits, CBaseImage& picture, bool across, int from, int count,
              int at) {
  // Both images need the same pixel size, which NewLike provides, and sourceBits must come from a
  // lock that the caller still holds.
  if (count <= 0) return;
  const int bpp = picture.GetBytesPerPixel();
  if (across) {
    for (int y = 0; y < picture.GetHeight(); ++y) {
      std::memcpy(target.GetBits() + y * target.GetPitch() + static_cast<std::int64_t>(at) * bpp,
                  sourceBits + y * picture.GetPitch() + static_cast<std::int64_t>(from) * bpp,
                  static_cast<std::size_t>(count) * bpp);
    }
  } else {
    for (int y = 0; y < count; ++y) {
      // Rows are found by each image's own pitch, and the copy is limited to the shorter row so
      // that neither is overrun.
      std::memcpy(target.GetBits() + (at + y) * target.GetPitch(), sourceBits + (from + y) * picture.GetPitch(),
                  static_cast<std::size_t>(std::min(target.GetRowBytes(), picture.GetRowBytes())));
    }
  }
}

}  // namespace

BOOL DrawSkinBitmap(CDC& dc, const RECT& rect, CBitmap* bitmap, int mode, int tile, int splitX, int splitY,
                    int sourceRow) {
  if (!bitmap || mode < kSkinTileAcross || mode > kSkinRightCorner) return 0;
  const int d = bitmap->GetWidth();
  const int e = bitmap->GetHeight();
  std::unique_ptr<CDC> memory = CDC::CreateCompatibleDC(&dc);
  // The size test must come before the mode functions, which divide by a tile derived from d or e.
  if (!memory || d < 1 || e < 1) return 0;
  CBitmap* previous = memory->SelectObject(bitmap);
  CBitmapPainter painter(dc, *memory);
  bool drawn = true;
  switch (mode) {
    case kSkinTileAcross:
      TileAcross(painter, rect, d, EffectiveTile(tile, d));
      break;
    case kSkinTileDown:
      TileDown(painter, rect, e, EffectiveTile(tile, e));
      break;
    case kSkinThreeSliceAcross:
      ThreeSliceAcross(painter, rect, d, EffectiveTile(tile, d), splitX, sourceRow);
      break;
    case kSkinThreeSliceDown:
      ThreeSliceDown(painter, rect, e, EffectiveTile(tile, e), splitX);
      break;
    case kSkinNineGrid:
      drawn = NineGrid(painter, rect, d, e, splitX, splitY);
      break;
    // The range check at the top leaves only kSkinRightCorner for this case.
    default:
      RightCorner(painter, rect, d, e);
      break;
  }
  // GDI does not delete a bitmap that is selected into a context, so the caller's bitmap is
  // released here before the memory context goes.
  if (previous) memory->SelectObject(previous);
  return drawn ? 1 : 0;
}

void DrawStretchedPicture(CBaseImage& picture, bool across, int stretch1, int stretch2, CGdiDisplay& display,
                          int x, int y, int width, int height) {
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  const int length = across ? w : h;
  if (stretch1 < 0 || length < 1) {
    display.Present(&picture, x, y, nullptr);
    return;
  }
  const int a = std::min(stretch1, length);
  const int b = stretch2 < 0 ? -1 : std::clamp(stretch2, a, length);
  // With length 100, target 131 and stretches at 30 and 70, extra is 31, first 15 and second 16.
  // The parts then start at 0, 45 and 101, the strips at 30 and 85. For a shorter target these
  // values turn negative, which moves the later parts back.
  const int extra = (across ? width : height) - length;
  const int first = b >= 0 ? (extra >> 1) : extra;
  const int second = b >= 0 ? extra - first : 0;

  // Picture positions [from, to) along the axis, drawn at `at`.
  const auto part = [&](int from, int to, int at) {
    if (to <= from) return;
    const RECT source = across ? RECT{from, 0, to, h} : RECT{0, from, w, to};
    display.Present(&picture, across ? x + at : x, across ? y : y + at, &source);
  };
  const auto strip = [&](int position, int count, int at) {
    if (count <= 0) return;
    std::unique_ptr<CImageBuffer> image =
        across ? MakeColumnStrip(position, picture, count) : MakeRowStrip(count, picture, position);
    if (image) display.Present(image.get(), across ? x + at : x, across ? y : y + at, nullptr);
  };

  // The order matters for a target shorter than the picture, where later parts overlap and cover
  // earlier ones.
  part(0, a, 0);
  strip(a, first, a);
  if (b >= 0) {
    part(a, b, a + first);
    strip(b, second, b + first);
    part(b, length, b + first + second);
  } else {
    part(a, length, a + first);
  }
}

std::unique_ptr<CImageBuffer> MakeColumnStrip(int column, CBaseImage& picture, int count) {
  // The empty picture has to be refused before the clamp below, whose upper bound would otherwise
  // be -1, under its lower bound.
  if (count < 1 || picture.GetWidth() < 1 || picture.GetHeight() < 1) return nullptr;
  CImageLock lock(picture);
  if (!lock) return nullptr;
  std::unique_ptr<CImageBuffer> strip = NewLike(picture, count, picture.GetHeight());
  if (!strip) return nullptr;
  const int bpp = picture.GetBytesPerPixel();
  // Pixels smaller than three bytes are copied whole; without the minimum, the copy would run into
  // the next pixel.
  const int copy = std::min(bpp, kStripBytes);
  const int from = std::clamp(column, 0, picture.GetWidth() - 1);
  for (int y = 0; y < picture.GetHeight(); ++y) {
    const BYTE* pixel = lock.Bits() + y * picture.GetPitch() + static_cast<std::int64_t>(from) * bpp;
    BYTE* row = strip->GetBits() + y * strip->GetPitch();
    for (int i = 0; i < count; ++i) std::memcpy(row + static_cast<std::int64_t>(i) * bpp, pixel, copy);
  }
  return strip;
}

std::unique_ptr<CImageBuffer> MakeRowStrip(int count, CBaseImage& picture, int row) {
  if (count < 1 || picture.GetWidth() < 1 || picture.GetHeight() < 1) return nullptr;
  CImageLock lock(picture);
  if (!lock) return nullptr;
  std::unique_ptr<CImageBuffer> strip = NewLike(picture, picture.GetWidth(), count);
  if (!strip) return nullptr;
  const BYTE* source = lock.Bits() + std::clamp(row, 0, picture.GetHeight() - 1) * picture.GetPitch();
  // Unlike MakeColumnStrip, this takes whole rows, so the fourth byte of 32-bit pixels is copied
  // too.
  const auto bytes = static_cast<std::size_t>(std::min(strip->GetRowBytes(), picture.GetRowBytes()));
  for (int y = 0; y < count; ++y) std::memcpy(strip->GetBits() + y * strip->GetPitch(), source, bytes);
  return strip;
}

std::unique_ptr<CImageBuffer> StretchSkinImage(CBaseImage& picture, bool across, int length, int split) {
  const int L = across ? picture.GetWidth() : picture.GetHeight();
  if (length < 1 || picture.GetWidth() < 1 || picture.GetHeight() < 1) return nullptr;
  if (split < 0 || split >= L) split = L >> 1;
  // Comes after the default so that it limits a halved split too. With length 12, a split at 15 of
  // a picture 20 long becomes 9, leaving 3 columns for the tail.
  if (split > length - 3) split = std::max(length - 3, 0);
  CImageLock lock(picture);
  if (!lock) return nullptr;
  std::unique_ptr<CImageBuffer> image =
      NewLike(picture, across ? length : picture.GetWidth(), across ? picture.GetHeight() : length);
  if (!image) return nullptr;
  CopySpan(*image, lock.Bits(), picture, across, 0, split, 0);
  if (L < length) {
    // The strip functions lock the picture again while the lock above is held, so CImageLock has
    // to allow nested locks.
    std::unique_ptr<CImageBuffer> strip =
        across ? MakeColumnStrip(split, picture, length - L) : MakeRowStrip(length - L, picture, split);
    if (!strip) return nullptr;
    CImageLock stripLock(*strip);
    CopySpan(*image, stripLock.Bits(), *strip, across, 0, length - L, split);
    // From here split is the position in the new image where the tail starts. A picture of 20
    // stretched to 30 at 8 gets 8 head columns, 10 repeated ones and, from 18 on, its last 12.
    split += length - L;
  }
  const int tail = length - split;
  CopySpan(*image, lock.Bits(), picture, across, L - tail, tail, split);
  return image;
}

void DrawGradientPixelsAcross(CDC& dc, int x, int y, COLORREF fromColour, COLORREF toColour, int count) {
  for (int i = 1; i <= count; ++i) {
    // Neither end colour is used itself, which suits a run between pixels that already have them:
    // 3 pixels from 0 to 200 get 50, 100 and 150.
    dc.SetPixel(x + i - 1, y, MixColour(fromColour, count + 1 - i, toColour, i, count + 1));
  }
}

void DrawGradientPixelsDown(CDC& dc, int x, int y, COLORREF fromColour, COLORREF toColour, int count) {
  for (int i = 1; i <= count; ++i) {
    dc.SetPixel(x, y + i - 1, MixColour(fromColour, count + 1 - i, toColour, i, count + 1));
  }
}

void DrawGradientBand(CDC& dc, int x, int y, int width, int count, COLORREF fromColour, COLORREF toColour) {
  for (int i = 0; i < count; ++i) {
    // Here the first and last lines do have the end colours: 3 lines from 0 to 200 get 0, 100 and
    // 200. A single line is handled apart because count - 1 would be a zero divisor.
    const COLORREF colour = count == 1 ? fromColour : MixColour(fromColour, count - 1 - i, toColour, i, count - 1);
    DrawLineAcross(dc, x, y + i, width, colour);
  }
}

void DrawLineAcross(CDC& dc, int x, int y, int length, COLORREF colour) {
  // DrawGradientFrame passes a negative length when the rectangle is narrower than the corner run,
  // and nothing is drawn then.
  if (length > 0) dc.FillSolidRect(x, y, length, 1, colour);
}

void DrawLineDown(CDC& dc, int x, int y, int length, COLORREF colour) {
  if (length > 0) dc.FillSolidRect(x, y, 1, length, colour);
}

void DrawDottedRect(CDC& dc, const RECT& rect, COLORREF colour) {
  // Both edges are dotted from the left end, so their dots face each other; the sides below
  // likewise start at the top.
  for (int x = rect.left; x < rect.right; x += 2) {
    dc.SetPixel(x, rect.top, colour);
    dc.SetPixel(x, rect.bottom - 1, colour);
  }
  for (int y = rect.top; y < rect.bottom; y += 2) {
    dc.SetPixel(rect.left, y, colour);
    dc.SetPixel(rect.right - 1, y, colour);
  }
}

void DrawGradientFrame(CDC& dc, const RECT& rect, int width, COLORREF innerColour, COLORREF outerColour,
                       bool half) {
  const int n = width;
  if (n < 1) return;
  // h is the part of the band above and left of the rectangle, and s is how far the lower and
  // right shadows start inside its corner. A width of 5 with half gives h = 2 and s = 3.
  const int h = half ? n / 2 : 0;
  const int s = n - h;
  const auto c = [&](int i) { return MixColour(innerColour, n - i, outerColour, i, n); };
  for (int i = 0; i <= n; ++i) {
    const COLORREF ci = c(i);
    DrawLineAcross(dc, rect.left + s + 1, rect.bottom + i, rect.right - (rect.left + s + 1), ci);
    DrawLineDown(dc, rect.right + i, rect.top + s + 1, rect.bottom - (rect.top + s + 1), ci);
    // This run covers left - h to left + s, exactly up to where the solid line starts, because h +
    // s = n. It fades the shadow's left end out to outerColour.
    DrawGradientPixelsAcross(dc, rect.left - h, rect.bottom + i, outerColour, ci, n + 1);
    DrawGradientPixelsAcross(dc, rect.right, rect.bottom + i, ci, outerColour, n);
    DrawGradientPixelsDown(dc, rect.right + i, rect.top - h, outerColour, ci, n + 1);
  }
  const COLORREF ch = c(h);
  for (int j = 0; j < h; ++j) {
    // Starts near the shade the lower band has at depth h and fades outwards. With h = 2, the
    // outer colour weighs 1/3 on the line next to the rectangle and 2/3 on the next.
    const COLORREF dj = MixColour(outerColour, j + 1, ch, h - j, h + 1);
    DrawLineAcross(dc, rect.left, rect.top - j - 1, rect.right - rect.left, dj);
    DrawLineDown(dc, rect.left - j - 1, rect.top, rect.bottom - rect.top, dj);
    DrawGradientPixelsAcross(dc, rect.left - h, rect.top - j - 1, outerColour, dj, h);
  }
}

void DrawKeyedPicture(CDC& dc, CImageBuffer& picture, int x, int y) {
  // Declared before the memory context and therefore destroyed after it, so the bitmap is no
  // longer selected when it is deleted.
  std::unique_ptr<CBitmap> bitmap = CreateBitmapFromImage(picture);
  std::unique_ptr<CDC> memory = CDC::CreateCompatibleDC(&dc);
  if (!bitmap || !memory) return;
  memory->SelectObject(bitmap.get());
  // TransparentBlt leaves out every pixel of the key colour, also inside the picture, not just
  // around its border.
  dc.TransparentBlt(x, y, picture.GetWidth(), picture.GetHeight(), *memory, 0, 0, picture.GetWidth(),
                    picture.GetHeight(), SwapRedBlue(GuessBackgroundColor(picture)));
}
