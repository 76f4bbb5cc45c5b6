// Device contexts: kinds and capabilities, object selection, fills, shapes,
// clipping, regions, icons and text.

#include "platform/ui/gdi/dc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/icon.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/region.h"
#include "testing/ui/canvas.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// The bounding box of the pixels that differ from `background`; empty
// (right <= left) when none does.
RECT InkBox(const Canvas& canvas, COLORREF background) {
  // The box starts inside out, so the first differing pixel replaces all four sides. Right and
  // bottom are kept one past the pixel: a single one at (2, 1) gives {2, 1, 3, 2}.
  RECT box{1 << 20, 1 << 20, -1, -1};
  for (int y = 0; y < canvas.bitmap->GetHeight(); ++y) {
    for (int x = 0; x < canvas.bitmap->GetWidth(); ++x) {
      if (canvas.At(x, y) == background) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  // Once a pixel has been found, right is at least 1, so a negative value can only be the starting
  // one.
  return box.right < 0 ? RECT{} : box;
}

// Compares colours exactly, so a pixel that is off by one in a single channel is not counted. The
// expected counts in the tests below therefore check the colour as well as the shape.
int CountPixels(const Canvas& canvas, COLORREF color) {
  int n = 0;
  for (int y = 0; y < canvas.bitmap->GetHeight(); ++y) {
    for (int x = 0; x < canvas.bitmap->GetWidth(); ++x) n += canvas.At(x, y) == color;
  }
  return n;
}

// The tests pass negative heights, which by the GDI convention give the em height rather than the
// cell height. A weight of 0 leaves the choice of weight to the font mapper. The returned pointer
// owns the font, while SelectObject is handed a plain pointer to it.
std::unique_ptr<CFont> MakeFont(LONG height, LONG weight = 0) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  // Without smoothing the glyph pixels take the pure text colour, which the exact counts of white
  // pixels rely on.
  lf.lfQuality = NONANTIALIASED_QUALITY;
  return CFont::CreateFontIndirect(lf);
}

}  // namespace

// ---- kinds of context ------------------------------------------------------------

TEST(DeviceContextTest, ScreenContextAnswersCapsButHasNoPixels) {
  auto screen = CDC::CreateScreenDC();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->GetDeviceCaps(BITSPIXEL), 32);
  EXPECT_EQ(screen->GetDeviceCaps(PLANES), 1);
  EXPECT_EQ(screen->GetDeviceCaps(LOGPIXELSY), 96);  // the offscreen screen
  EXPECT_GT(screen->GetDeviceCaps(HORZRES), 0);
  // With no surface behind the context, drawing reports FALSE and reading a pixel gives
  // CLR_INVALID.
  EXPECT_EQ(screen->FillRect(RECT{0, 0, 4, 4}, CBrush(RGB(1, 2, 3))), FALSE);
  EXPECT_EQ(screen->GetPixel(0, 0), CLR_INVALID);
  // The cast picks the bitmap overload; a bare nullptr would fit the pen, brush and font overloads
  // just as well.
  EXPECT_EQ(screen->SelectObject(static_cast<CBitmap*>(nullptr)), nullptr);
  auto bitmap = CBitmap::CreateBitmap(2, 2, 1, 32, nullptr);
  EXPECT_EQ(screen->SelectObject(bitmap.get()), nullptr);  // only memory contexts take bitmaps
  // Bitmaps made compatible with the screen are 32-bit.
  auto compatible = CBitmap::CreateCompatibleBitmap(*screen, 3, 2);
  ASSERT_TRUE(compatible);
  EXPECT_EQ(compatible->GetBitsPerPixel(), 32);
}

TEST(DeviceContextTest, MemoryContextStartsWithMonochromeBitmap) {
  auto dc = CDC::CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->GetDeviceCaps(BITSPIXEL), 32);
  CBitmap* original = dc->GetCurrentBitmap();
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->GetBitsPerPixel(), 1);
  EXPECT_EQ(original->GetWidth(), 1);
  // Compatible with the selected bitmap: monochrome until a colour one is in.
  auto mono = CBitmap::CreateCompatibleBitmap(*dc, 8, 8);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->GetBitsPerPixel(), 1);
  auto colour = CBitmap::CreateBitmap(4, 4, 1, 24, nullptr);
  // SelectObject hands back the object it replaces, so this call returns the 1 x 1 bitmap and the
  // one that restores it returns the colour bitmap.
  EXPECT_EQ(dc->SelectObject(colour.get()), original);
  EXPECT_EQ(CBitmap::CreateCompatibleBitmap(*dc, 2, 2)->GetBitsPerPixel(), 24);
  // The colour bitmap is declared after the context and so destroyed before it; putting the
  // original back means the context no longer has it selected by then.
  EXPECT_EQ(dc->SelectObject(original), colour.get());
  // Capabilities follow the context it was made compatible with.
  std::vector<BYTE> memory(4 * 3 * 4);
  // Four 24-bit pixels take exactly 12 bytes, so the rows follow each other without padding, and 4
  // rows need the 48 bytes allocated.
  auto surface = CDC::CreateOnBits(memory.data(), 4, 4, 12, 24);
  ASSERT_TRUE(surface);
  // A context made from nullptr reported 32 bits above; this one reports the 24 of the surface it
  // was made from.
  EXPECT_EQ(CDC::CreateCompatibleDC(surface.get())->GetDeviceCaps(BITSPIXEL), 24);
}

TEST(DeviceContextTest, DrawingIntoCallerMemoryKeepsByteOrderAndPitch) {
  // 3 x 2 pixels, 24-bit, rows 12 bytes apart (3 bytes of padding).
  std::vector<BYTE> memory(24, 0xEE);
  auto dc = CDC::CreateOnBits(memory.data(), 3, 2, 12, 24);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 3);
  // This overload takes x, y, width and height, not two corners. Pixel (1, 1) begins at byte 12 +
  // 1 * 3 = 15, and the fill covers bytes 15 to 20, with blue stored first and red last.
  dc->FillSolidRect(1, 1, 2, 1, RGB(0x11, 0x22, 0x33));
  const std::vector<BYTE> expected = {
      0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
      0xEE, 0xEE, 0xEE, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0xEE, 0xEE, 0xEE};
  // Comparing the whole buffer also shows that the 0xEE bytes of row 0, of pixel (0, 1) and of the
  // padding after each row were left alone.
  EXPECT_EQ(memory, expected);
  EXPECT_EQ(dc->GetPixel(2, 1), RGB(0x11, 0x22, 0x33));

  // Refused shapes of memory.
  EXPECT_FALSE(CDC::CreateOnBits(nullptr, 3, 2, 12, 24));
  EXPECT_FALSE(CDC::CreateOnBits(memory.data(), 3, 2, 8, 24));  // pitch shorter than a row
  // An 8-bit depth is refused even though the pitch of 12 would be ample for 3 pixels.
  EXPECT_FALSE(CDC::CreateOnBits(memory.data(), 3, 2, 12, 8));
  EXPECT_FALSE(CDC::CreateOnBits(memory.data(), 0, 2, 12, 24));
}

TEST(DeviceContextTest, ContextOverQImageDrawsIntoIt) {
  QImage image(5, 4, QImage::Format_RGB32);
  image.fill(0);
  auto dc = CreateDCOnImage(image);
  ASSERT_TRUE(dc);
  // The context refers to the caller's image instead of a copy, so the image has to outlive it.
  // Here the image is declared first and is therefore destroyed last.
  EXPECT_EQ(GetDCImage(*dc), &image);
  dc->FillSolidRect(RECT{1, 1, 3, 2}, RGB(10, 20, 30));
  // The mask drops the top byte, which Format_RGB32 does not use for colour. QImage keeps red
  // highest: 10, 20, 30 reads as 0x0A, 0x14, 0x1E.
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0x0A141Eu);
  // The rectangle spans x 1 to 2, so column 3 is the first one past its right edge.
  EXPECT_EQ(image.pixel(3, 1) & 0xFFFFFF, 0u);
  // Pixels of Format_Indexed8 are indexes into a colour table, not colours; a context over such an
  // image is refused.
  QImage indexed(4, 4, QImage::Format_Indexed8);
  EXPECT_FALSE(CreateDCOnImage(indexed));
}

// ---- fills and shapes -----------------------------------------------------------------

TEST(DeviceContextTest, FillsAreExactAtEveryDepth) {
  // Colours whose channels survive 5-6-5.
  const COLORREF fill = RGB(0xFF, 0x82, 0x00);
  // At depth 16 green is the channel to watch, as red and blue sit at the ends of their range.
  // 0x82 cut to six bits is 130 >> 2 = 32, and widening that by repeating its top bits gives (32
  // << 2) | (32 >> 4) = 130 again.
  for (int depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    Canvas canvas(6, 5, depth);
    canvas.Clear(RGB(0, 0, 0));
    EXPECT_TRUE(canvas.dc->FillRect(RECT{1, 1, 4, 3}, CBrush(fill)));
    // The rectangle is 4 - 1 = 3 columns by 3 - 1 = 2 rows, hence 6 pixels.
    EXPECT_EQ(CountPixels(canvas, fill), 6);
    EXPECT_EQ(canvas.At(1, 1), fill);
    EXPECT_EQ(canvas.At(3, 2), fill);
    EXPECT_EQ(canvas.At(4, 2), RGB(0, 0, 0));  // right edge excluded
    EXPECT_EQ(canvas.At(3, 3), RGB(0, 0, 0));  // bottom edge excluded
    // A hollow brush fills nothing; rectangles reaching outside are cut.
    EXPECT_TRUE(canvas.dc->FillRect(RECT{0, 0, 6, 5}, CBrush::Hollow()));
    EXPECT_EQ(CountPixels(canvas, fill), 6);
    // Of the 4 x 4 square from -3 to 1 only pixel (0, 0) lies on the canvas. The count of 1 also
    // shows that the negative part does not turn up elsewhere in the surface.
    canvas.dc->FillSolidRect(RECT{-3, -3, 1, 1}, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(canvas.At(0, 0), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(CountPixels(canvas, RGB(0xFF, 0xFF, 0xFF)), 1);
  }
}

TEST(DeviceContextTest, HorizontalGradientRunsColumnByColumnAndHonoursTheClip) {
  Canvas canvas(12, 4, 32);
  canvas.Clear(RGB(1, 2, 3));
  // Five columns from (0, 200, 40) to (100, 0, 240): steps of 25, 50, 50.
  EXPECT_TRUE(canvas.dc->GradientFillH(RECT{2, 1, 7, 3}, RGB(0, 200, 40), RGB(100, 0, 240)));
  // With five columns the last one has index 4, so red rises by 100 / 4 = 25 a column, green falls
  // by 200 / 4 = 50 and blue rises by 200 / 4 = 50. Both end colours are reached exactly.
  for (int i = 0; i < 5; ++i) {
    const COLORREF expected = RGB(static_cast<BYTE>(25 * i), static_cast<BYTE>(200 - 50 * i),
                                  static_cast<BYTE>(40 + 50 * i));
    EXPECT_EQ(canvas.At(2 + i, 1), expected) << i;
    EXPECT_EQ(canvas.At(2 + i, 2), expected) << i;
  }
  EXPECT_EQ(canvas.At(1, 1), RGB(1, 2, 3));
  EXPECT_EQ(canvas.At(7, 1), RGB(1, 2, 3));  // right edge excluded
  EXPECT_EQ(canvas.At(3, 0), RGB(1, 2, 3));
  EXPECT_EQ(canvas.At(3, 3), RGB(1, 2, 3));  // bottom edge excluded
  // One column takes the left colour; the clip and the surface cut the rest.
  EXPECT_TRUE(canvas.dc->GradientFillH(RECT{9, 0, 10, 1}, RGB(7, 7, 7), RGB(200, 200, 200)));
  EXPECT_EQ(canvas.At(9, 0), RGB(7, 7, 7));
  canvas.Clear(RGB(0, 0, 0));
  auto clip = CRgn::CreateRectRgn(0, 0, 6, 4);
  canvas.dc->SelectClipRgn(clip.get());
  // The rectangle has 12 columns, 4 to 15, and blue climbs by 220 / 11 = 20 a column. The clip
  // ends at 6 and the canvas at 12, yet the steps still come from the full width, so column 5 has
  // blue 20.
  EXPECT_TRUE(canvas.dc->GradientFillH(RECT{4, 0, 16, 4}, RGB(0, 0, 0), RGB(0, 0, 220)));
  canvas.dc->SelectClipRgn(nullptr);
  EXPECT_EQ(canvas.At(4, 0), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(5, 3), RGB(0, 0, 20));
  // Unclipped, this column would be the third of the gradient, with blue 40.
  EXPECT_EQ(canvas.At(6, 0), RGB(0, 0, 0));  // outside the clip
  // 24- and 16-bit surfaces take the same colours.
  Canvas deep(3, 1, 24);
  // Over three columns the middle one is halfway: 200, 100, 50 become 100, 50, 25.
  deep.dc->GradientFillH(RECT{0, 0, 3, 1}, RGB(0, 0, 0), RGB(200, 100, 50));
  EXPECT_EQ(deep.At(1, 0), RGB(100, 50, 25));
}

TEST(DeviceContextTest, FrameRectAndRectangleDrawOutlinesInside) {
  Canvas canvas(7, 6, 32);
  canvas.Clear(RGB(0, 0, 0));
  canvas.dc->FrameRect(RECT{1, 1, 5, 5}, CBrush(RGB(255, 0, 0)));
  // A 4 x 4 square outline: 12 pixels, the inside untouched.
  EXPECT_EQ(CountPixels(canvas, RGB(255, 0, 0)), 12);
  EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));
  // The rectangle ends at 5, so its last outline pixel is at 4 in both directions.
  EXPECT_EQ(canvas.At(4, 4), RGB(255, 0, 0));

  canvas.Clear(RGB(0, 0, 0));
  CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
  CBrush brush(RGB(0, 255, 0));
  // A fresh context already has a pen and a brush selected, so the first selection returns real
  // objects rather than null. They are kept to be put back below.
  CPen* oldPen = canvas.dc->SelectObject(&pen);
  CBrush* oldBrush = canvas.dc->SelectObject(&brush);
  ASSERT_NE(oldPen, nullptr);
  ASSERT_NE(oldBrush, nullptr);
  EXPECT_TRUE(canvas.dc->Rectangle(0, 0, 5, 4));
  // The box has 5 * 4 = 20 pixels; the 3 * 2 = 6 inside belong to the brush, which leaves 14 to
  // the pen.
  EXPECT_EQ(CountPixels(canvas, RGB(0, 0, 255)), 14);  // outline of 5 x 4
  EXPECT_EQ(CountPixels(canvas, RGB(0, 255, 0)), 6);   // 3 x 2 inside
  // The previous objects come back on the next selection.
  EXPECT_EQ(canvas.dc->SelectObject(oldPen), &pen);
  // Both originals have to be back before the next check, which draws with them.
  EXPECT_EQ(canvas.dc->SelectObject(oldBrush), &brush);
  // The stock pen is black and the stock brush white.
  canvas.Clear(RGB(9, 9, 9));
  canvas.dc->Rectangle(0, 0, 3, 3);
  EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(1, 1), RGB(255, 255, 255));
}

TEST(DeviceContextTest, EllipseFillsTheRoundInsideAndOutlinesIt) {
  Canvas canvas(14, 14, 32);
  canvas.Clear(RGB(0, 0, 0));
  CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
  CBrush brush(RGB(0, 255, 0));
  canvas.dc->SelectObject(&pen);
  canvas.dc->SelectObject(&brush);
  EXPECT_TRUE(canvas.dc->Ellipse(1, 1, 13, 13));
  // The corners of the rectangle stay as they were; the middle is filled,
  // the edge midpoints lie on the outline.
  for (const POINT corner : {POINT{1, 1}, POINT{12, 1}, POINT{1, 12}, POINT{12, 12}}) {
    EXPECT_EQ(canvas.At(corner.x, corner.y), RGB(0, 0, 0)) << corner.x << "," << corner.y;
  }
  EXPECT_EQ(canvas.At(7, 7), RGB(0, 255, 0));
  // The box runs from 1 up to but not including 13, so its outermost columns and rows are 1 and
  // 12.
  for (const POINT edge : {POINT{7, 1}, POINT{1, 7}, POINT{12, 7}, POINT{7, 12}}) {
    EXPECT_EQ(canvas.At(edge.x, edge.y), RGB(0, 0, 255)) << edge.x << "," << edge.y;
  }
  // Nothing outside the rectangle.
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(canvas.At(i, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(0, i), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(13, i), RGB(0, 0, 0));
  }
  // A round outline has fewer pixels than the square one of the same box.
  const int outline = CountPixels(canvas, RGB(0, 0, 255));
  // The box is 12 x 12. Its square outline would have 4 * 12 - 4 = 44 pixels, while a closed
  // outline has at least a left and a right pixel in each of the 12 rows, which makes 24.
  EXPECT_GT(outline, 24);
  EXPECT_LT(outline, 44);
}

TEST(DeviceContextTest, LinesLeaveOutTheirEndPoint) {
  Canvas canvas(8, 8, 24);
  canvas.Clear(RGB(0, 0, 0));
  CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
  canvas.dc->SelectObject(&pen);
  canvas.dc->MoveTo(1, 2);
  EXPECT_TRUE(canvas.dc->LineTo(5, 2));
  EXPECT_TRUE(canvas.dc->LineTo(5, 6));  // continues from (5, 2)
  const COLORREF white = RGB(255, 255, 255);
  // The first line paints x = 1 to 4 only. Pixel (5, 2) is white because the second line starts
  // there, and the two lines add up to 4 + 4 = 8 pixels.
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(canvas.At(x, 2), white) << x;
  for (int y = 3; y <= 5; ++y) EXPECT_EQ(canvas.At(5, y), white) << y;
  EXPECT_EQ(canvas.At(5, 6), RGB(0, 0, 0));
  EXPECT_EQ(CountPixels(canvas, white), 8);
  // A diagonal: one pixel a step.
  canvas.Clear(RGB(0, 0, 0));
  canvas.dc->MoveTo(0, 0);
  canvas.dc->LineTo(4, 4);
  // The diagonal covers (0, 0) to (3, 3); (4, 4) is the end point and stays black.
  EXPECT_EQ(CountPixels(canvas, white), 4);
  EXPECT_EQ(canvas.At(3, 3), white);
  // A null pen draws nothing but moves.
  CPen none(PS_NULL, 1, 0);
  canvas.dc->SelectObject(&none);
  canvas.dc->LineTo(0, 4);
  EXPECT_EQ(CountPixels(canvas, white), 4);
  // MoveTo returns the position it leaves, here (0, 4), the end of the line that the null pen did
  // not paint.
  EXPECT_EQ(canvas.dc->MoveTo(0, 0).y, 4);
}

// The clips the fills meet: none, one rectangle, and two rectangles (a
// region the fills walk rectangle by rectangle).
std::unique_ptr<CRgn> TestClip(int kind) {
  // The null result is passed straight to SelectClipRgn, where it means no clip.
  if (kind == 0) return nullptr;
  auto clip = CRgn::CreateRectRgn(1, 2, 11, 9);
  if (kind == 2) {
    // Columns 11 and 12 fall between the two rectangles and belong to neither. This one spans all
    // 14 rows of the test canvas while the first has rows 2 to 8, so a shape can be cut
    // differently in each.
    auto second = CRgn::CreateRectRgn(13, 0, 18, 14);
    // The region is both the target and the first source, so the second rectangle is added in
    // place.
    clip->CombineRgn(*clip, second.get(), RGN_OR);
  }
  return clip;
}

// Restates the rectangles of TestClip as a plain test for one pixel, so the two functions must be
// changed together. Right and bottom are excluded: for kind 2, x = 10 is inside at y = 5, x = 11
// is not, and x = 13 is inside again.
bool InTestClip(int kind, int x, int y) {
  if (kind == 0) return true;
  const bool first = x >= 1 && x < 11 && y >= 2 && y < 9;
  return first || (kind == 2 && x >= 13 && x < 18 && y >= 0 && y < 14);
}

// Each shape is drawn under each of the three clips and then compared pixel by pixel with a rule
// written out here. Inside the clip the rule decides the colour; outside it the ground must
// remain.
TEST(DeviceContextTest, GradientsStraightLinesAndRectanglesMatchTheirPixelRulesUnderEveryClip) {
  constexpr int kW = 20, kH = 14;
  const COLORREF ground = RGB(3, 4, 5);
  // Each column of a gradient: (from (last - i) + to i + last / 2) / last.
  struct SGradient {
    // These may lie off the canvas. The gradient is still spread over the full span from left to
    // right.
    int left, right;
    COLORREF from, to;
  };
  // The spans pick out edge cases. {4, 5} is one column, where last is 0. {-6, 17} starts off the
  // canvas, so column 0 is already i = 6. {1, 4} from white to black needs rounding: its middle is
  // (255 * 1 + 0 * 1 + 1) / 2 = 128.
  const SGradient gradients[] = {{4, 5, RGB(9, 9, 9), RGB(250, 0, 3)},   {2, 4, RGB(0, 255, 7), RGB(255, 0, 8)},
                                 {0, 20, RGB(0, 0, 0), RGB(255, 255, 255)}, {-6, 17, RGB(200, 13, 77), RGB(3, 240, 76)},
                                 {5, 12, RGB(10, 20, 30), RGB(10, 20, 30)}, {1, 4, RGB(255, 255, 255), RGB(0, 0, 0)}};
  // A line's points from its start towards its end (left out), each a
  // square of the pen's width centred on it.
  struct SLine {
    // Each line is horizontal, vertical or a single point. The step count and the unit steps in
    // the check below hold for such lines only.
    POINT from, to;
    int width;
  };
  // The lines run in both directions along each axis, since the end left out depends on the
  // direction. The one from (6, 6) to (6, 7) is a single step, hence one 3 x 3 square, and the
  // last one has no length and must paint nothing.
  const SLine lines[] = {{{2, 3}, {15, 3}, 1}, {{15, 5}, {2, 5}, 1}, {{4, 1}, {4, 12}, 3},
                         {{14, 12}, {14, 1}, 2}, {{6, 6}, {6, 7}, 3},  {{9, 9}, {9, 9}, 1}};
  // Rectangles: pen inside the edge, the brush within.
  struct SRectangle {
    RECT r;
    int pen;
  };
  // Two of these have no room for the brush. {3, 3, 8, 7} is 5 x 4 with a pen of 3, so the edges
  // meet in the middle, and {12, 4, 17, 6} has just two rows, both of them outline.
  const SRectangle rectangles[] = {{{1, 1, 16, 12}, 1}, {{0, 2, 19, 13}, 2}, {{3, 3, 8, 7}, 3}, {{12, 4, 17, 6}, 1}};
  for (int clipKind = 0; clipKind < 3; ++clipKind) {
    const auto clip = TestClip(clipKind);
    Canvas canvas(kW, kH, 32);
    // An ASSERT inside a lambda returns from the lambda alone. The first wrong pixel thus ends the
    // scan for one shape, and the remaining shapes are still drawn and checked.
    auto check = [&](auto expected, const std::string& what) {
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const COLORREF want = InTestClip(clipKind, x, y) ? expected(x, y) : ground;
          ASSERT_EQ(canvas.At(x, y), want) << what << " clip " << clipKind << " at " << x << "," << y;
        }
      }
    };
    for (const SGradient& g : gradients) {
      // The clip of the previous round is lifted before clearing, so that old ink cannot survive
      // because of it. The clip under test is selected only once the ground is laid.
      canvas.dc->SelectClipRgn(nullptr);
      canvas.Clear(ground);
      canvas.dc->SelectClipRgn(clip.get());
      EXPECT_TRUE(canvas.dc->GradientFillH(RECT{g.left, 2, g.right, 11}, g.from, g.to));
      // Index of the last column, and the number of steps between the two end colours.
      const int last = g.right - g.left - 1;
      check(
          [&](int x, int y) -> COLORREF {
            if (x < g.left || x >= g.right || y < 2 || y >= 11) return ground;
            const int i = x - g.left;
            // A COLORREF holds red in its lowest byte, then green, then blue, hence the shifts 0,
            // 8 and 16.
            auto mix = [&](int shift) {
              const int from = static_cast<int>((g.from >> shift) & 0xFF);
              const int to = static_cast<int>((g.to >> shift) & 0xFF);
              // Adding last / 2 before dividing rounds to the nearest value. A single column has
              // last == 0 and takes the left colour, which also keeps the division away from zero.
              return static_cast<BYTE>(last == 0 ? from : (from * (last - i) + to * i + last / 2) / last);
            };
            return RGB(mix(0), mix(8), mix(16));
          },
          "gradient " + std::to_string(g.left) + ".." + std::to_string(g.right));
    }
    for (const SLine& l : lines) {
      canvas.dc->SelectClipRgn(nullptr);
      canvas.Clear(ground);
      canvas.dc->SelectClipRgn(clip.get());
      CPen pen(PS_SOLID, l.width, RGB(255, 0, 0));
      canvas.dc->SelectObject(&pen);
      canvas.dc->MoveTo(l.from.x, l.from.y);
      EXPECT_TRUE(canvas.dc->LineTo(l.to.x, l.to.y));
      // One of the two differences is 0 for these lines, so the sum is the length, and counting k
      // below it leaves out the end point.
      const int steps = std::abs(l.to.x - l.from.x) + std::abs(l.to.y - l.from.y);
      const int dx = l.to.x > l.from.x ? 1 : l.to.x < l.from.x ? -1 : 0;
      const int dy = l.to.y > l.from.y ? 1 : l.to.y < l.from.y ? -1 : 0;
      check(
          [&](int x, int y) -> COLORREF {
            for (int k = 0; k < steps; ++k) {
              // The halving is an integer division, so widths 1, 2 and 3 shift the square by 0, 1
              // and 1. A wide pen can reach over the end left out: from (4, 1) to (4, 12) with
              // width 3, the last centre is y = 11 and the ink covers rows 0 to 12.
              const int px = l.from.x + dx * k - l.width / 2, py = l.from.y + dy * k - l.width / 2;
              if (x >= px && x < px + l.width && y >= py && y < py + l.width) return RGB(255, 0, 0);
            }
            return ground;
          },
          "line from " + std::to_string(l.from.x) + "," + std::to_string(l.from.y));
    }
    // Selected once for all the rectangles of this clip, while the pen changes with each of them.
    CBrush brush(RGB(0, 200, 0));
    canvas.dc->SelectObject(&brush);
    for (const SRectangle& rect : rectangles) {
      canvas.dc->SelectClipRgn(nullptr);
      canvas.Clear(ground);
      canvas.dc->SelectClipRgn(clip.get());
      CPen pen(PS_SOLID, rect.pen, RGB(0, 0, 250));
      canvas.dc->SelectObject(&pen);
      const RECT& r = rect.r;
      EXPECT_TRUE(canvas.dc->Rectangle(r.left, r.top, r.right, r.bottom));
      check(
          [&](int x, int y) -> COLORREF {
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return ground;
            // The pen's full width counts inwards from each side. For {0, 2, 19, 13} with a pen of
            // 2, columns 0, 1, 17 and 18 are outline.
            const bool edge = x < r.left + rect.pen || x >= r.right - rect.pen || y < r.top + rect.pen ||
                              y >= r.bottom - rect.pen;
            return edge ? RGB(0, 0, 250) : RGB(0, 200, 0);
          },
          "rectangle " + std::to_string(r.left) + "," + std::to_string(r.top));
    }
  }
}

TEST(DeviceContextTest, PixelsOutsideTheSurfaceAreInvalid) {
  Canvas canvas(3, 3, 32);
  // SetPixel returns the colour it has set, or CLR_INVALID when the point is off the surface.
  EXPECT_EQ(canvas.dc->SetPixel(1, 2, RGB(7, 8, 9)), RGB(7, 8, 9));
  EXPECT_EQ(canvas.At(1, 2), RGB(7, 8, 9));
  EXPECT_EQ(canvas.dc->SetPixel(3, 0, RGB(7, 8, 9)), CLR_INVALID);
  EXPECT_EQ(canvas.At(-1, 0), CLR_INVALID);
  EXPECT_EQ(canvas.At(0, 3), CLR_INVALID);
}

TEST(DeviceContextTest, MonochromeSurfacesTakeTheNearestOfBlackAndWhite) {
  Canvas canvas(16, 2, 1);
  canvas.Clear(RGB(0, 0, 0));
  // The light grey comes out white and the darker one black, with no dithering between them: the
  // four pixels of each fill agree.
  canvas.dc->FillSolidRect(RECT{0, 0, 4, 1}, RGB(200, 200, 200));
  canvas.dc->FillSolidRect(RECT{4, 0, 8, 1}, RGB(100, 100, 100));
  // A row of 16 one-bit pixels takes 2 bytes, so 4 bytes hold both rows. bits[0] covers pixels 0
  // to 7 of the top row, of which the first four are white, giving 11110000.
  BYTE bits[4] = {};
  ASSERT_EQ(canvas.bitmap->GetBitmapBits(4, bits), 4);
  EXPECT_EQ(bits[0], 0xF0);  // most significant bit first
  EXPECT_EQ(bits[1], 0x00);
  // Reading back gives pure white, as the grey of 200 is not kept.
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(5, 0), RGB(0, 0, 0));
}

TEST(DeviceContextTest, ClipRegionLimitsEveryDrawing) {
  Canvas canvas(10, 10, 32);
  canvas.Clear(RGB(0, 0, 0));
  CRgn clip;
  clip.SetRectRgn(2, 2, 5, 5);
  auto second = CRgn::CreateRectRgn(7, 7, 9, 9);
  EXPECT_EQ(clip.CombineRgn(clip, second.get(), RGN_OR), COMPLEXREGION);
  // The return value is the kind of the clip now in force: two separate rectangles make it
  // complex.
  EXPECT_EQ(canvas.dc->SelectClipRgn(&clip), COMPLEXREGION);
  // The context keeps its own copy.
  clip.SetRectRgn(0, 0, 0, 0);
  canvas.dc->FillSolidRect(0, 0, 10, 10, RGB(255, 255, 255));
  // The clip is a 3 x 3 and a 2 x 2 square. Had emptying the caller's region reached the context,
  // these 13 pixels would be missing.
  EXPECT_EQ(CountPixels(canvas, RGB(255, 255, 255)), 9 + 4);
  EXPECT_EQ(canvas.At(4, 4), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 0));
  // Single pixels obey the clip too; (0, 0) lies outside both squares.
  canvas.dc->SetPixel(0, 0, RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0));
  // Selecting null removes the clip, and the result is the kind of a single rectangle, as the
  // whole surface can be drawn on again.
  EXPECT_EQ(canvas.dc->SelectClipRgn(nullptr), SIMPLEREGION);
  canvas.dc->FillSolidRect(0, 0, 10, 10, RGB(255, 255, 255));
  EXPECT_EQ(CountPixels(canvas, RGB(255, 255, 255)), 100);
}

TEST(DeviceContextTest, SettingsReturnTheirPreviousValues) {
  auto dc = CDC::CreateCompatibleDC(nullptr);
  // Each setter returns the value it replaces, so the first calls reveal the defaults: black text
  // on white, opaque, with BLACKONWHITE stretching.
  EXPECT_EQ(dc->SetTextColor(RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(dc->GetTextColor(), RGB(1, 2, 3));
  EXPECT_EQ(dc->SetBkColor(RGB(4, 5, 6)), RGB(255, 255, 255));
  EXPECT_EQ(dc->SetBkMode(TRANSPARENT), OPAQUE);
  // A mode that does not exist gives 0 and leaves the setting as it was, which the getter then
  // confirms.
  EXPECT_EQ(dc->SetBkMode(7), 0);
  EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
  EXPECT_EQ(dc->SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(dc->SetStretchBltMode(0), 0);
  EXPECT_EQ(dc->GetStretchBltMode(), COLORONCOLOR);
}

// ---- regions ------------------------------------------------------------------------------

TEST(RegionTest, CombineModes) {
  // a = (0, 0, 4, 4), b = (2, 2, 6, 6): they overlap in a 2 x 2 square.
  struct Case {
    int mode;
    int kind;
    int area;
    RECT box;
  };
  // Each square has 16 pixels and they share 4: OR has 16 + 16 - 4 = 28, XOR loses the shared ones
  // and has 24, DIFF keeps 16 - 4 = 12 of a, and COPY is a alone. The L left by DIFF still touches
  // all four sides of a, so its box does not shrink.
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, 4, {2, 2, 4, 4}},
      {RGN_OR, COMPLEXREGION, 28, {0, 0, 6, 6}},
      {RGN_XOR, COMPLEXREGION, 24, {0, 0, 6, 6}},
      {RGN_DIFF, COMPLEXREGION, 12, {0, 0, 4, 4}},
      {RGN_COPY, SIMPLEREGION, 16, {0, 0, 4, 4}},
  };
  auto a = CRgn::CreateRectRgn(0, 0, 4, 4);
  auto b = CRgn::CreateRectRgn(2, 2, 6, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CRgn result;
    EXPECT_EQ(result.CombineRgn(*a, b.get(), c.mode), c.kind);
    int area = 0;
    // The sum is the area only while the rectangles do not overlap, so a pixel listed twice would
    // make it too large.
    for (const RECT& r : result.GetRects()) area += r.Width() * r.Height();
    EXPECT_EQ(area, c.area);
    RECT box;
    EXPECT_EQ(result.GetRgnBox(&box), c.kind);
    EXPECT_EQ(box, c.box);
  }
  CRgn result;
  // OR needs a second source, so null is an error, as is an unknown mode. An empty result, by
  // contrast, is not one and has a kind of its own.
  EXPECT_EQ(result.CombineRgn(*a, nullptr, RGN_OR), REGION_ERROR);
  EXPECT_EQ(result.CombineRgn(*a, b.get(), 99), REGION_ERROR);
  // Disjoint AND is empty.
  auto far = CRgn::CreateRectRgn(10, 10, 12, 12);
  EXPECT_EQ(result.CombineRgn(*a, far.get(), RGN_AND), NULLREGION);
  EXPECT_TRUE(result.IsEmpty());
}

TEST(RegionTest, PointsOffsetsAndEquality) {
  auto r = CRgn::CreateRectRgn(1, 1, 3, 3);
  EXPECT_TRUE(r->PtInRegion(1, 1));
  EXPECT_TRUE(r->PtInRegion(2, 2));
  EXPECT_FALSE(r->PtInRegion(3, 2));  // right edge outside
  // The region moves in place: its corner (1, 1) becomes (11, 1) and its right edge goes from 3 to
  // 13.
  EXPECT_EQ(r->OffsetRgn(10, 0), SIMPLEREGION);
  EXPECT_TRUE(r->PtInRegion(11, 1));
  EXPECT_TRUE(r->EqualRgn(*CRgn::CreateRectRgn(11, 1, 13, 3)));
  // Copies are independent. Moving this one leaves *r where it is, so the two stop being equal.
  CRgn copy = *r;
  copy.OffsetRgn(1, 1);
  EXPECT_FALSE(copy.EqualRgn(*r));
  // Left equals right, so the rectangle has no columns and the region is empty despite its height
  // of 4.
  EXPECT_EQ(CRgn::CreateRectRgn(5, 5, 5, 9)->GetKind(), NULLREGION);
}

TEST(RegionTest, FillRgnPaintsOnlyTheRegion) {
  Canvas canvas(6, 6, 24);
  canvas.Clear(RGB(0, 0, 0));
  CRgn region;
  auto a = CRgn::CreateRectRgn(0, 0, 2, 2);
  // Only rows and columns 4 and 5 of this 4 x 4 square lie on the 6 x 6 canvas, which leaves 2 * 2
  // pixels.
  auto b = CRgn::CreateRectRgn(4, 4, 8, 8);
  region.CombineRgn(*a, b.get(), RGN_OR);
  EXPECT_TRUE(canvas.dc->FillRgn(region, CBrush(RGB(9, 8, 7))));
  EXPECT_EQ(CountPixels(canvas, RGB(9, 8, 7)), 4 + 4);  // the second part is cut at the edge
}

// ---- icons ----------------------------------------------------------------------------------

TEST(IconTest, ColourMaskBecomesMonochromeAndInfoGivesCopies) {
  auto colour = CBitmap::CreateBitmap(8, 2, 1, 24, nullptr);
  auto mask = CBitmap::CreateBitmap(8, 2, 1, 24, nullptr);
  {
    // The context exists only within this block, so the mask is no longer selected anywhere when
    // the icon is made from it.
    auto dc = CDC::CreateCompatibleDC(nullptr);
    dc->SelectObject(mask.get());
    dc->FillSolidRect(0, 0, 8, 2, RGB(0, 0, 0));
    dc->FillSolidRect(0, 0, 3, 1, RGB(255, 255, 255));
    dc->FillSolidRect(3, 0, 1, 1, RGB(255, 255, 254));  // not white
  }
  ICONINFO info;
  // FALSE makes a cursor, which is why IsIcon is expected to be false.
  info.fIcon = FALSE;
  info.xHotspot = 3;
  info.yHotspot = 1;
  info.hbmMask = mask.get();
  info.hbmColor = colour.get();
  auto icon = CIcon::CreateIconIndirect(info);
  ASSERT_TRUE(icon);
  EXPECT_FALSE(icon->IsIcon());
  EXPECT_EQ(icon->GetWidth(), 8);
  // The mask went in with 24 bits a pixel and is held with 1.
  EXPECT_EQ(icon->GetMask().GetBitsPerPixel(), 1);
  CIcon::Bitmaps out = icon->GetIconInfo();
  ASSERT_TRUE(out.mask && out.color);
  EXPECT_EQ(out.xHotspot, 3u);
  EXPECT_EQ(out.yHotspot, 1u);
  EXPECT_EQ(out.color->GetBitsPerPixel(), 24);
  // A row of 8 one-bit pixels fills one byte and is padded to two, so the second row starts at
  // bits[2].
  BYTE bits[4] = {};
  ASSERT_EQ(out.mask->GetBitmapBits(4, bits), 4);
  // Pixels 0 to 2 are set, giving 11100000. Pixel 3 was (255, 255, 254) and stays 0: the mask asks
  // for exact white, unlike a fill on a monochrome surface, where a grey of 200 already turns
  // white.
  EXPECT_EQ(bits[0], 0xE0);
  EXPECT_EQ(bits[2], 0x00);
  // A copy: changing it leaves the icon alone.
  out.mask->SetBitmapBits(1, "\xFF");
  BYTE again[2] = {};
  icon->GetMask().GetBitmapBits(2, again);
  EXPECT_EQ(again[0], 0xE0);

  // The same structure is reused with one field changed each time. Without a colour bitmap no icon
  // is made.
  info.hbmColor = nullptr;
  EXPECT_FALSE(CIcon::CreateIconIndirect(info));
  // A colour bitmap 4 pixels wide does not match the 8 of the mask, and the pair is refused.
  auto small = CBitmap::CreateBitmap(4, 2, 1, 24, nullptr);
  info.hbmColor = small.get();
  EXPECT_FALSE(CIcon::CreateIconIndirect(info));
}

// ---- text ------------------------------------------------------------------------------------

TEST(TextTest, CalcRectMatchesExtentAndMetrics) {
  auto dc = CDC::CreateCompatibleDC(nullptr);
  auto font = MakeFont(-11);
  dc->SelectObject(font.get());
  // The extent is measured with the font selected just before, and the expectations below depend
  // on both calls using that font.
  const SIZE extent = dc->GetTextExtent("Hello");
  TEXTMETRIC tm;
  ASSERT_TRUE(dc->GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(extent.cy, tm.tmHeight);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);  // em height of -11
  EXPECT_GT(extent.cx, 10);
  // The starting size is too small for the text on purpose. DT_CALCRECT keeps left and top, and
  // moves right and bottom to fit.
  RECT r{5, 7, 6, 8};
  const int height = dc->DrawText("Hello", &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(height, tm.tmHeight);
  EXPECT_EQ(r, (RECT{5, 7, 5 + extent.cx, 7 + tm.tmHeight}));
  // Two lines are twice as high; word breaks keep the width.
  RECT two{0, 0, 1, 1};
  dc->DrawText("Hello\nHello", &two, DT_CALCRECT);
  EXPECT_GE(two.bottom, 2 * tm.tmHeight);
  // The width leaves 2 spare pixels beside one word, too few for a second, so the three words need
  // at least three lines.
  RECT wrapped{0, 0, extent.cx + 2, 0};
  dc->DrawText("Hello Hello Hello", &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_LE(wrapped.right, extent.cx + 2);
  EXPECT_GE(wrapped.bottom, 3 * tm.tmHeight);
  // Empty text measures empty.
  RECT empty{3, 3, 50, 50};
  EXPECT_EQ(dc->DrawText("", &empty, DT_CALCRECT), 0);
  EXPECT_EQ(empty, (RECT{3, 3, 3, 3}));
  // Without a rectangle nothing is drawn and the height returned is 0.
  EXPECT_EQ(dc->DrawText("x", nullptr, 0), 0);
}

TEST(TextTest, PrefixAndEllipsis) {
  auto dc = CDC::CreateCompatibleDC(nullptr);
  auto font = MakeFont(-12);
  dc->SelectObject(font.get());
  RECT prefixed{0, 0, 0, 0};
  RECT plain{0, 0, 0, 0};
  RECT literal{0, 0, 0, 0};
  dc->DrawText("&File", &prefixed, DT_CALCRECT | DT_SINGLELINE);
  dc->DrawText("File", &plain, DT_CALCRECT | DT_SINGLELINE);
  dc->DrawText("&File", &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // The ampersand marks the next letter and takes no width of its own; with DT_NOPREFIX it is an
  // ordinary character and makes the text wider.
  EXPECT_EQ(prefixed.right, plain.right);
  EXPECT_GT(literal.right, plain.right);
  // An ellipsis keeps a long line inside the rectangle.
  RECT cut{0, 0, 60, 20};
  dc->DrawText("A rather long caption that does not fit", &cut,
               DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  // With DT_CALCRECT the right side becomes the width of the shortened text, so it shows whether
  // the ellipsis brought the line within 60 pixels.
  EXPECT_LE(cut.right, 60);
  EXPECT_GT(cut.right, 0);
  RECT path{0, 0, 60, 20};
  dc->DrawText("/home/someone/pictures/holiday/beach.jpg", &path,
               DT_CALCRECT | DT_SINGLELINE | DT_PATH_ELLIPSIS);
  EXPECT_LE(path.right, 60);
}

TEST(TextTest, AlignmentPlacesTheInk) {
  auto font = MakeFont(-12);
  Canvas canvas(120, 30, 32);
  const COLORREF black = RGB(0, 0, 0);
  const COLORREF white = RGB(255, 255, 255);
  canvas.dc->SelectObject(font.get());
  canvas.dc->SetTextColor(white);
  canvas.dc->SetBkMode(TRANSPARENT);
  struct Case {
    UINT format;
    const char* name;
  };
  const Case cases[] = {{DT_LEFT, "left"}, {DT_CENTER, "centre"}, {DT_RIGHT, "right"}};
  std::vector<RECT> boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.Clear(black);
    // The rectangle is 100 wide with its middle at 60, and the canvas leaves 10 pixels free on
    // either side, where misplaced ink would show.
    RECT r{10, 0, 110, 30};
    EXPECT_GT(canvas.dc->DrawText("Mmm", &r, c.format | DT_SINGLELINE | DT_VCENTER), 0);
    const RECT ink = InkBox(canvas, black);
    // A failure here has to end the test, because the checks after the loop read all three boxes.
    ASSERT_GT(ink.right, ink.left);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 110);
    // Vertically centred: the ink's middle within a few pixels of 15.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 15.0, 4.0);
    boxes.push_back(ink);
  }
  // Glyphs may have a little empty space at their sides, so the ink is allowed to begin up to 2
  // pixels in from the left edge and, for right alignment, to stop up to 3 short of 110.
  EXPECT_LE(boxes[0].left, 12);
  EXPECT_NEAR((boxes[1].left + boxes[1].right) / 2.0, 60.0, 3.0);
  EXPECT_GE(boxes[2].right, 107);
}

TEST(TextTest, ClippedToTheRectangleUnlessNoClip) {
  auto font = MakeFont(-16);
  Canvas canvas(60, 30, 24);
  canvas.dc->SelectObject(font.get());
  canvas.dc->SetTextColor(RGB(255, 255, 255));
  canvas.dc->SetBkMode(TRANSPARENT);
  canvas.Clear(RGB(0, 0, 0));
  RECT narrow{0, 0, 8, 30};
  canvas.dc->DrawText("WWWW", &narrow, DT_SINGLELINE);
  // The box's right side is one past the last inked column, so 8 means that column 7 may still
  // hold ink.
  EXPECT_LE(InkBox(canvas, RGB(0, 0, 0)).right, 8);
  canvas.Clear(RGB(0, 0, 0));
  canvas.dc->DrawText("WWWW", &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(InkBox(canvas, RGB(0, 0, 0)).right, 8);
}

// The context's clip and the text's rectangle both cut the text, as
// QPainter cuts it clipped to both: with no clip, one rectangle and a clip
// of two rectangles, wrapped or on one line, clipped or not.
TEST(TextTest, TheContextsClipAndTheRectangleCutTheTextAsQPainterDoes) {
  auto font = MakeFont(-14);
  // QRect takes x, y, width and height, so this covers columns 3 to 46 and rows 2 to 18.
  const QRect area(3, 2, 44, 17);
  // The long word is wider than the box, so it runs past the right edge even when wrapping is on.
  const char* const text = "Wrapped words and an overlongunbreakableword past the box";
  struct SCase {
    UINT format;
    int qtFlags;
  };
  // Each entry says the same thing twice, once in DT_ flags and once in Qt flags. The images can
  // only be equal while the two halves match.
  const SCase cases[] = {{DT_NOPREFIX | DT_WORDBREAK, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap},
                         {DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
                         {DT_NOPREFIX | DT_WORDBREAK | DT_NOCLIP,
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip}};
  for (int clipKind = 0; clipKind < 3; ++clipKind) {
    for (const SCase& c : cases) {
      QRegion region;
      if (clipKind == 1) region = QRegion(10, 0, 25, 30);
      // The second rectangle covers rows 6 to 10 only, so it can cut through the height of a line,
      // and it reaches beyond the 64 columns of the image.
      if (clipKind == 2) region = QRegion(0, 0, 12, 30) + QRegion(20, 6, 50, 5);
      QImage ours(64, 30, QImage::Format_RGB32);
      ours.fill(0);
      {
        auto dc = CreateDCOnImage(ours);
        ASSERT_NE(dc, nullptr);
        dc->SelectObject(font.get());
        dc->SetTextColor(RGB(255, 255, 255));
        dc->SetBkMode(TRANSPARENT);
        std::unique_ptr<CRgn> clip;
        if (clipKind > 0) {
          // Starts out empty and gathers the rectangles of the Qt region one by one, so both sides
          // are clipped to the same area.
          clip = CRgn::CreateRectRgn(0, 0, 0, 0);
          for (const QRect& r : region) {
            // QRect's right() and bottom() are the last column and row inside, while RECT's are
            // one past them. For the region at x = 10 with width 25, right() is 34 and the RECT
            // needs 35.
            auto part = CRgn::CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            clip->CombineRgn(*clip, part.get(), RGN_OR);
          }
          dc->SelectClipRgn(clip.get());
        }
        RECT box{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
        dc->DrawText(text, &box, c.format);
      }
      QImage theirs(64, 30, QImage::Format_RGB32);
      theirs.fill(0);
      {
        QPainter painter(&theirs);
        if (clipKind > 0) painter.setClipRegion(region);
        // IntersectClip keeps the region set just before; the default operation would replace it
        // with the rectangle.
        if (!(c.format & DT_NOCLIP)) painter.setClipRect(area, Qt::IntersectClip);
        // Both sides draw with the same font, taken from the CFont, so a difference in the images
        // comes from layout or clipping.
        painter.setFont(GetQFont(*font));
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(area, c.qtFlags, QString::fromUtf8(text));
      }
      EXPECT_EQ(ours, theirs) << "clip " << clipKind << " format " << c.format;
      // Two blank images would be equal as well, so the drawing is also required to have left some
      // ink.
      QImage blank(64, 30, QImage::Format_RGB32);
      blank.fill(0);
      EXPECT_NE(ours, blank) << "nothing drawn, clip " << clipKind << " format " << c.format;
    }
  }
}

TEST(TextTest, OpaqueBackgroundAndTextOut) {
  auto font = MakeFont(-12);
  Canvas canvas(80, 20, 32);
  canvas.dc->SelectObject(font.get());
  canvas.Clear(RGB(0, 0, 0));
  canvas.dc->SetTextColor(RGB(255, 255, 255));
  canvas.dc->SetBkColor(RGB(0, 0, 200));
  canvas.dc->SetBkMode(OPAQUE);
  EXPECT_TRUE(canvas.dc->TextOut(2, 1, "Text"));
  // Measured with the same font and text, this is the size of the cell that the background is
  // expected to fill.
  const SIZE extent = canvas.dc->GetTextExtent("Text");
  // The cell is filled with the background colour, the glyphs in white.
  EXPECT_EQ(canvas.At(2, 1), RGB(0, 0, 200));
  // Blue background and white glyphs both differ from the black ground, so the ink box is the
  // whole cell, starting at the point given to TextOut.
  EXPECT_EQ(InkBox(canvas, RGB(0, 0, 0)), (RECT{2, 1, 2 + extent.cx, 1 + extent.cy}));
  EXPECT_GT(CountPixels(canvas, RGB(255, 255, 255)), 5);
  // Transparent: only the glyphs.
  canvas.Clear(RGB(0, 0, 0));
  canvas.dc->SetBkMode(TRANSPARENT);
  canvas.dc->TextOut(2, 1, "Text");
  // The background colour is still set, but in transparent mode none of it may reach the canvas.
  EXPECT_EQ(CountPixels(canvas, RGB(0, 0, 200)), 0);
  EXPECT_GT(CountPixels(canvas, RGB(255, 255, 255)), 5);
}
