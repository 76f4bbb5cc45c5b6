#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/display/gdi_display.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "skin/pages/skin_bitmap_painter.h"

namespace {

// Source pixel (x, y) of the test bitmaps has red = x, green = y and blue
// 0x80, so every painted pixel tells where it came from.
COLORREF SourceColour(int x, int y) { return RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), 0x80); }
constexpr COLORREF kUntouched = RGB(0xFE, 0xFE, 0x11);

std::unique_ptr<CBitmap> PatternBitmap(int width, int height) {
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &bits[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = 0x80;
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x);
      p[3] = 0;
    }
  }
  return CBitmap::CreateBitmap(width, height, 1, 32, bits.data());
}

// A 32-bit target surface filled with kUntouched.
struct Target {
  Target(int width, int height) : image(width, height, 32) {
    dc = CDC::CreateOnBits(image.GetBits(), width, height, image.GetPitch(), 32);
    dc->FillSolidRect(0, 0, width, height, kUntouched);
  }
  COLORREF At(int x, int y) const { return dc->GetPixel(x, y); }

  CImageBuffer image;
  std::unique_ptr<CDC> dc;
};

// Where each pixel of the rectangle should come from: a source pixel, or
// {-1, -1} for a pixel the painter must leave alone.
struct SourcePoint {
  int x;
  int y;
};
using Expectation = std::function<SourcePoint(int x, int y)>;

void ExpectPainted(const Target& target, const RECT& rect, const Expectation& expected) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const SourcePoint p = expected(x - rect.left, y - rect.top);
      const COLORREF want = p.x < 0 ? kUntouched : SourceColour(p.x, p.y);
      ASSERT_EQ(target.At(x, y), want) << "pixel (" << x << ", " << y << ") should come from (" << p.x << ", "
                                       << p.y << ")";
    }
  }
}

struct ModeCase {
  const char* name;
  int bitmapWidth;
  int bitmapHeight;
  RECT rect;
  int mode;
  int tile;
  int splitX;
  int splitY;
  int sourceRow;
  Expectation expected;  // in rectangle coordinates
};

TEST(SkinBitmapPainterTest, ModesPaintTheHandComputedPixels) {
  const std::vector<ModeCase> cases = {
      // The menu bar's form: columns 0-9 at 0-9, column 10 at 10-80,
      // columns 11-29 at 81-99.
      {"three-slice across, split 10", 30, 4, {0, 0, 100, 4}, kSkinThreeSliceAcross, 1, 10, -1, 0,
       [](int x, int y) { return SourcePoint{x < 10 ? x : x <= 80 ? 10 : x - 70, y}; }},
      // Tile 3 and no split: b = 30 - 3 = 27; the middle repeats columns
      // 27-29, the last copy cut to (40 - 30) mod 3 = 1 column; no right part.
      {"three-slice across, tile 3", 30, 2, {5, 1, 45, 3}, kSkinThreeSliceAcross, 3, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x < 27 ? x : x < 39 ? 27 + (x - 27) % 3 : 27, y}; }},
      // Source row 1 for the left part and the whole copies; the cut copy
      // and the right part from row 0 (only one row is painted).
      {"three-slice across, source row", 8, 3, {0, 0, 13, 1}, kSkinThreeSliceAcross, 2, 3, -1, 1,
       [](int x, int) {
         // b = 3, t = 2, tail [5, 8) at 10-12; middle 3-9: copies at 3, 5, 7,
         // then (13 - 8) mod 2 = 1 column at 9.
         if (x < 3) return SourcePoint{x, 1};
         if (x < 9) return SourcePoint{3 + (x - 3) % 2, 1};
         if (x < 10) return SourcePoint{3, 0};
         return SourcePoint{x - 5, 0};
       }},
      {"three-slice across, narrow rect", 30, 2, {0, 0, 12, 2}, kSkinThreeSliceAcross, 1, 10, -1, 0,
       [](int x, int y) { return SourcePoint{x, y}; }},
      // Narrower than the bitmap: its right end.
      {"tile across, narrow rect", 8, 2, {0, 0, 5, 2}, kSkinTileAcross, 0, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x + 3, y}; }},
      // r = (20 - 8) mod 5 = 2: columns 0-1, copies of 0-4 at 2 and 7, the
      // bitmap at 12-19.
      {"tile across, tile 5", 8, 2, {0, 0, 20, 2}, kSkinTileAcross, 5, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x < 2 ? x : x < 12 ? (x - 2) % 5 : x - 12, y}; }},
      // A tile of 0 is the bitmap's width.
      {"tile across, tile 0", 4, 1, {0, 0, 10, 1}, kSkinTileAcross, 0, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x < 2 ? x : x < 6 ? x - 2 : x - 6, y}; }},
      // The bitmap at the top, r = (15 - 6) mod 4 = 1, copies of rows 2-5
      // at 6 and 10, then 1 row from row 2.
      {"tile down, tile 4", 2, 6, {0, 0, 2, 15}, kSkinTileDown, 4, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x, y < 6 ? y : y < 14 ? 2 + (y - 6) % 4 : 2}; }},
      {"tile down, short rect", 2, 6, {0, 0, 2, 4}, kSkinTileDown, 4, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x, y}; }},
      // e = 10, split 3 from the bottom, tile 3: rows 0-6 at the top, (20 -
      // 10) mod 3 = 1 row from row 4, copies of rows 4-6 from 8 while y <
      // 17, rows 7-9 at 17-19.
      {"three-slice down", 2, 10, {0, 0, 2, 20}, kSkinThreeSliceDown, 3, 3, -1, 0,
       [](int x, int y) { return SourcePoint{x, y < 7 ? y : y < 8 ? 4 : y < 17 ? 4 + (y - 8) % 3 : y - 10}; }},
      {"three-slice down, short rect", 2, 10, {0, 0, 2, 4}, kSkinThreeSliceDown, 3, 3, -1, 0,
       [](int x, int y) { return SourcePoint{x, y + 6}; }},
      // Splits -100: the centre of a 10 x 8 bitmap (5, 4) into 20 x 12.
      {"nine-grid, half splits", 10, 8, {2, 3, 22, 15}, kSkinNineGrid, 0, kSkinSplitHalf, kSkinSplitHalf, 0,
       [](int x, int y) {
         const int sx = x < 5 ? x : x < 15 ? 4 : x - 10;
         const int sy = y < 4 ? y : y < 8 ? 3 : y - 4;
         return SourcePoint{sx, sy};
       }},
      // Without splits: the bitmap at the top left, its last column to the
      // right, its last row below, the corner in pixel (9, 7).
      {"nine-grid, no splits", 10, 8, {0, 0, 14, 11}, kSkinNineGrid, 0, -1, -1, 0,
       [](int x, int y) { return SourcePoint{std::min(x, 9), std::min(y, 7)}; }},
      // The right-most 10 columns at the right, column 0 to their left, the
      // last row below, the rest in pixel (0, 7).
      {"right corner", 10, 8, {0, 0, 14, 11}, kSkinRightCorner, 0, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x < 4 ? 0 : x - 4, std::min(y, 7)}; }},
      {"right corner, narrow rect", 10, 8, {0, 0, 6, 5}, kSkinRightCorner, 0, -1, -1, 0,
       [](int x, int y) { return SourcePoint{x + 4, y}; }},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CBitmap> bitmap = PatternBitmap(c.bitmapWidth, c.bitmapHeight);
    ASSERT_TRUE(bitmap);
    Target target(c.rect.right + 3, c.rect.bottom + 3);
    EXPECT_EQ(DrawSkinBitmap(*target.dc, c.rect, bitmap.get(), c.mode, c.tile, c.splitX, c.splitY, c.sourceRow),
              1);
    ExpectPainted(target, c.rect, c.expected);
    // Nothing outside the rectangle changes.
    ExpectPainted(target, RECT{c.rect.right, 0, c.rect.right + 3, c.rect.bottom + 3},
                  [](int, int) { return SourcePoint{-1, -1}; });
    ExpectPainted(target, RECT{0, c.rect.bottom, c.rect.right, c.rect.bottom + 3},
                  [](int, int) { return SourcePoint{-1, -1}; });
  }
}

TEST(SkinBitmapPainterTest, RefusesWhatItCannotDraw) {
  std::unique_ptr<CBitmap> bitmap = PatternBitmap(10, 8);
  Target target(30, 20);
  const RECT rect{0, 0, 20, 12};
  EXPECT_EQ(DrawSkinBitmap(*target.dc, rect, nullptr, kSkinTileAcross, 1, -1, -1, 0), 0);
  EXPECT_EQ(DrawSkinBitmap(*target.dc, rect, bitmap.get(), 6, 1, -1, -1, 0), 0);
  EXPECT_EQ(DrawSkinBitmap(*target.dc, rect, bitmap.get(), -1, 1, -1, -1, 0), 0);
  // Nine-grid splits beyond the bitmap, or negative, draw nothing.
  EXPECT_EQ(DrawSkinBitmap(*target.dc, rect, bitmap.get(), kSkinNineGrid, 0, 11, 4, 0), 0);
  EXPECT_EQ(DrawSkinBitmap(*target.dc, rect, bitmap.get(), kSkinNineGrid, 0, 5, 9, 0), 0);
  EXPECT_EQ(DrawSkinBitmap(*target.dc, rect, bitmap.get(), kSkinNineGrid, 0, -2, 4, 0), 0);
  ExpectPainted(target, RECT{0, 0, 30, 20}, [](int, int) { return SourcePoint{-1, -1}; });
}

// A display that draws into an image, so the stretch painter's output can
// be read back.
class CImageDisplay : public CGdiDisplay {
 public:
  CImageDisplay(int width, int height) : CGdiDisplay(nullptr), m_image(width, height, 24) { m_image.Clear(); }

  HRESULT Present(CBaseImage* image, int x, int y, const RECT* sourceRect) override {
    CImageLock lock(*image);
    const RECT source = sourceRect ? *sourceRect : RECT{0, 0, image->GetWidth(), image->GetHeight()};
    for (int sy = source.top; sy < source.bottom; ++sy) {
      for (int sx = source.left; sx < source.right; ++sx) {
        const int tx = x + sx - source.left;
        const int ty = y + sy - source.top;
        if (tx < 0 || ty < 0 || tx >= m_image.GetWidth() || ty >= m_image.GetHeight()) continue;
        std::memcpy(m_image.GetBits() + ty * m_image.GetPitch() + tx * 3,
                    lock.Bits() + sy * image->GetPitch() + sx * image->GetBytesPerPixel(), 3);
      }
    }
    ++presents;
    return S_OK;
  }
  // The source point a pixel came from (see Pattern), or {-1, -1} when untouched.
  SourcePoint At(int x, int y) const {
    const BYTE* p = m_image.GetBits() + y * m_image.GetPitch() + x * 3;
    if (p[0] != 0x80) return {-1, -1};
    return {p[2], p[1]};
  }

  int presents = 0;

 private:
  CImageBuffer m_image;
};

// A 24- or 32-bit picture whose pixel (x, y) holds blue 0x80, green y, red x
// (and 0xAA in a fourth byte).
std::unique_ptr<CImageBuffer> Pattern(int width, int height, int bits = 24) {
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  const int bpp = bits / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = image->GetBits() + y * image->GetPitch() + x * bpp;
      p[0] = 0x80;
      p[1] = static_cast<BYTE>(y);
      p[2] = static_cast<BYTE>(x);
      if (bpp == 4) p[3] = 0xAA;
    }
  }
  return image;
}

SourcePoint PixelOf(CImageBuffer& image, int x, int y) {
  const BYTE* p = image.GetBits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
  if (p[0] != 0x80) return {-1, -1};
  return {p[2], p[1]};
}

void ExpectImage(CImageBuffer& image, const Expectation& expected) {
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const SourcePoint want = expected(x, y);
      const SourcePoint got = PixelOf(image, x, y);
      ASSERT_TRUE(got.x == want.x && got.y == want.y)
          << "pixel (" << x << ", " << y << ") is from (" << got.x << ", " << got.y << "), want (" << want.x
          << ", " << want.y << ")";
    }
  }
}

TEST(SkinBitmapPainterTest, StretchedPictureSplitsAnOddExtraBetweenTwoPositions) {
  // 10 wide into 17: extra 7 gives 3 to column 3 and 4 to column 6.
  auto picture = Pattern(10, 2);
  CImageDisplay display(20, 4);
  DrawStretchedPicture(*picture, true, 3, 6, display, 1, 1, 17, 2);
  for (int x = 0; x < 17; ++x) {
    const int want = x < 3 ? x : x < 6 ? 3 : x < 9 ? x - 3 : x < 13 ? 6 : x - 7;
    EXPECT_EQ(display.At(x + 1, 2).x, want) << x;
    EXPECT_EQ(display.At(x + 1, 2).y, 1) << x;
  }
  EXPECT_EQ(display.At(0, 1).x, -1);
  EXPECT_EQ(display.At(18, 1).x, -1);
}

TEST(SkinBitmapPainterTest, StretchedPictureDownAndShrunk) {
  auto picture = Pattern(2, 6);
  CImageDisplay down(4, 12);
  DrawStretchedPicture(*picture, false, 2, -1, down, 0, 0, 2, 9);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(down.At(1, y).y, y < 2 ? y : y < 5 ? 2 : y - 3) << y;
  EXPECT_EQ(down.At(1, 9).y, -1);

  // A target 2 shorter than the picture: the part after the stretch column
  // moves 2 to the left, over the head.
  auto wide = Pattern(10, 1);
  CImageDisplay shrunk(12, 1);
  DrawStretchedPicture(*wide, true, 3, -1, shrunk, 0, 0, 8, 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(shrunk.At(x, 0).x, x == 0 ? 0 : x + 2) << x;
  EXPECT_EQ(shrunk.At(8, 0).x, -1);

  // No stretch position: the picture as it is.
  CImageDisplay plain(12, 1);
  DrawStretchedPicture(*wide, true, -1, -1, plain, 0, 0, 12, 1);
  EXPECT_EQ(plain.presents, 1);
  EXPECT_EQ(plain.At(9, 0).x, 9);
  EXPECT_EQ(plain.At(10, 0).x, -1);
}

TEST(SkinBitmapPainterTest, StripsRepeatOneColumnOrRow) {
  auto picture = Pattern(6, 3, 32);
  std::unique_ptr<CImageBuffer> column = MakeColumnStrip(4, *picture, 5);
  ASSERT_TRUE(column);
  EXPECT_EQ(column->GetWidth(), 5);
  EXPECT_EQ(column->GetHeight(), 3);
  EXPECT_EQ(column->GetBitsPerPixel(), 32);
  ExpectImage(*column, [](int, int y) { return SourcePoint{4, y}; });
  // Only the first three bytes of a pixel are copied.
  EXPECT_EQ(column->GetBits()[3], 0);
  // A column past the picture is its last one.
  ExpectImage(*MakeColumnStrip(99, *picture, 2), [](int, int y) { return SourcePoint{5, y}; });

  std::unique_ptr<CImageBuffer> row = MakeRowStrip(4, *picture, 1);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->GetWidth(), 6);
  EXPECT_EQ(row->GetHeight(), 4);
  ExpectImage(*row, [](int x, int) { return SourcePoint{x, 1}; });
  ExpectImage(*MakeRowStrip(1, *picture, -5), [](int x, int) { return SourcePoint{x, 0}; });

  EXPECT_EQ(MakeColumnStrip(0, *picture, 0), nullptr);
  EXPECT_EQ(MakeRowStrip(-1, *picture, 0), nullptr);
}

TEST(SkinBitmapPainterTest, StretchSkinImageKeepsHeadAndTail) {
  auto picture = Pattern(10, 2);
  // Longer: head 0-3, column 4 five times, then columns 4-9.
  std::unique_ptr<CImageBuffer> longer = StretchSkinImage(*picture, true, 15, 4);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->GetWidth(), 15);
  ExpectImage(*longer, [](int x, int y) { return SourcePoint{x < 4 ? x : x < 9 ? 4 : x - 5, y}; });

  // Shorter: the split comes down to length - 3, the middle is dropped.
  std::unique_ptr<CImageBuffer> shorter = StretchSkinImage(*picture, true, 6, 4);
  ASSERT_TRUE(shorter);
  ExpectImage(*shorter, [](int x, int y) { return SourcePoint{x < 3 ? x : x + 4, y}; });

  // A split outside the picture is its middle; down works on rows.
  auto tall = Pattern(2, 8);
  std::unique_ptr<CImageBuffer> down = StretchSkinImage(*tall, false, 11, -1);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->GetHeight(), 11);
  ExpectImage(*down, [](int x, int y) { return SourcePoint{x, y < 4 ? y : y < 7 ? 4 : y - 3}; });

  EXPECT_EQ(StretchSkinImage(*picture, true, 0, 4), nullptr);
  // Very short targets keep what fits.
  ExpectImage(*StretchSkinImage(*picture, true, 2, 4), [](int x, int y) { return SourcePoint{x + 8, y}; });
}

TEST(SkinBitmapPainterTest, GradientRunsAndBandsMixEachTermApart) {
  Target target(12, 8);
  // Each term divided on its own: 5 * 2 / 3 + 5 * 1 / 3 = 3 + 1 = 4 (not 5).
  DrawGradientPixelsAcross(*target.dc, 1, 0, RGB(5, 5, 5), RGB(5, 5, 5), 2);
  EXPECT_EQ(target.At(1, 0), RGB(4, 4, 4));
  EXPECT_EQ(target.At(2, 0), RGB(4, 4, 4));
  EXPECT_EQ(target.At(3, 0), kUntouched);
  // 4 pixels from black to (255, 90, 30): pixel i has i / 5 of the end.
  DrawGradientPixelsDown(*target.dc, 0, 1, RGB(0, 0, 0), RGB(255, 90, 30), 4);
  EXPECT_EQ(target.At(0, 1), RGB(51, 18, 6));
  EXPECT_EQ(target.At(0, 4), RGB(204, 72, 24));
  EXPECT_EQ(target.At(0, 5), kUntouched);

  DrawGradientBand(*target.dc, 4, 2, 5, 3, RGB(10, 20, 30), RGB(110, 120, 130));
  EXPECT_EQ(target.At(4, 2), RGB(10, 20, 30));
  EXPECT_EQ(target.At(8, 3), RGB(60, 70, 80));
  EXPECT_EQ(target.At(6, 4), RGB(110, 120, 130));
  EXPECT_EQ(target.At(9, 3), kUntouched);
  // One line is the from colour (no division by zero).
  DrawGradientBand(*target.dc, 4, 6, 2, 1, RGB(1, 2, 3), RGB(200, 200, 200));
  EXPECT_EQ(target.At(5, 6), RGB(1, 2, 3));

  DrawLineAcross(*target.dc, 2, 7, 3, RGB(9, 9, 9));
  DrawLineDown(*target.dc, 11, 0, 2, RGB(8, 8, 8));
  EXPECT_EQ(target.At(4, 7), RGB(9, 9, 9));
  EXPECT_EQ(target.At(5, 7), kUntouched);
  EXPECT_EQ(target.At(11, 1), RGB(8, 8, 8));
  EXPECT_EQ(target.At(11, 2), kUntouched);
}

TEST(SkinBitmapPainterTest, GradientFrameShadesBelowAndRight) {
  Target target(30, 30);
  const COLORREF inner = RGB(40, 80, 120);
  const COLORREF outer = RGB(200, 160, 120);
  DrawGradientFrame(*target.dc, RECT{10, 10, 20, 20}, 2, inner, outer, false);
  EXPECT_EQ(target.At(13, 20), inner);               // the first line under the rectangle
  EXPECT_EQ(target.At(12, 20), RGB(80, 100, 120));    // the run from the outer colour, pixel 3 of 3
  EXPECT_EQ(target.At(20, 20), RGB(92, 106, 120));    // the run back to the outer colour, pixel 1 of 2
  EXPECT_EQ(target.At(15, 22), outer);               // the last line is all outer colour
  EXPECT_EQ(target.At(20, 15), inner);               // the first line right of the rectangle
  EXPECT_EQ(target.At(15, 15), kUntouched);          // the inside is left alone
  EXPECT_EQ(target.At(15, 9), kUntouched);           // nothing above without `half`

  Target half(30, 30);
  DrawGradientFrame(*half.dc, RECT{10, 10, 20, 20}, 2, inner, outer, true);
  // h = 1: one line above and one left; d(0) = outer / 2 + c(1) / 2 with
  // c(1) = (120, 120, 120).
  EXPECT_EQ(half.At(15, 9), RGB(160, 140, 120));
  EXPECT_EQ(half.At(9, 15), RGB(160, 140, 120));

  Target none(30, 30);
  DrawGradientFrame(*none.dc, RECT{10, 10, 20, 20}, 0, inner, outer, true);
  ExpectPainted(none, RECT{0, 0, 30, 30}, [](int, int) { return SourcePoint{-1, -1}; });
}

}  // namespace
