// Fonts: face resolution through fontconfig, sizes from LOGFONT, and the
// graphics text path that draws coverage.

#include "platform/ui/gdi/font.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <cstring>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/gdi/graphics_text.h"
#include "testing/ui/canvas.h"
#include "testing/ui/gui_test_environment.h"

namespace {

LOGFONT Face(const char* face, LONG height, LONG weight = 0) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

}  // namespace

TEST(FontFaceTest, UnknownFacesFallBackToTheSansFace) {
  const std::string fallback = ResolveFontFamily("");
  ASSERT_FALSE(fallback.empty());
  // An installed family stands for itself; a made-up one falls back.
  EXPECT_EQ(ResolveFontFamily(fallback), fallback);
  EXPECT_EQ(ResolveFontFamily("No Such Face Anywhere 1234"), fallback);
  // The program's own face: itself when installed, the fallback otherwise.
  const std::string tahoma = ResolveFontFamily("Tahoma");
  EXPECT_TRUE(tahoma == "Tahoma" || tahoma == fallback) << tahoma;
  // Qt draws with the family the face resolved to.
  auto font = CFont::CreateFontIndirect(Face("No Such Face Anywhere 1234", -11));
  EXPECT_EQ(font->GetFamily(), fallback);
  EXPECT_EQ(QFontInfo(GetQFont(*font)).family().toStdString(), fallback);
}

TEST(FontFaceTest, HeightsFromTheLogFont) {
  EXPECT_EQ(CFont::CreateFontIndirect(Face("Tahoma", -11))->GetPixelSize(), 11);
  EXPECT_EQ(CFont::CreateFontIndirect(Face("Tahoma", 0))->GetPixelSize(), 12);
  // A positive height is the cell: ascent + descent fit it.
  auto cell = CFont::CreateFontIndirect(Face("Tahoma", 20));
  const QFontMetrics metrics(GetQFont(*cell));
  EXPECT_LE(metrics.ascent() + metrics.descent(), 21);
  EXPECT_GE(metrics.ascent() + metrics.descent(), 17);
  EXPECT_LT(cell->GetPixelSize(), 20);
}

TEST(FontFaceTest, FaceNameWithoutTerminatorIsReadSafely) {
  LOGFONT lf;
  lf.lfHeight = -11;
  std::memset(lf.lfFaceName, 'x', LF_FACESIZE);  // no terminator at all
  auto font = CFont::CreateFontIndirect(lf);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GetFamily(), ResolveFontFamily(""));
}

TEST(FontFaceTest, WeightReachesTheGlyphs) {
  auto regular = CFont::CreateFontIndirect(Face("Tahoma", -14, 0));
  auto bold = CFont::CreateFontIndirect(Face("Tahoma", -14, 700));
  auto dc = CDC::CreateCompatibleDC(nullptr);
  dc->SelectObject(regular.get());
  const SIZE thin = dc->GetTextExtent("Wide words here");
  dc->SelectObject(bold.get());
  const SIZE thick = dc->GetTextExtent("Wide words here");
  EXPECT_GT(thick.cx, thin.cx);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  EXPECT_EQ(tm.tmWeight, 700);
}

TEST(GraphicsTextTest, CentredCoverageInsideTheLayout) {
  auto font = CFont::CreateFontIndirect(Face("Tahoma", -8));
  EXPECT_EQ(MeasureStringF("", *font).width, 0.0f);
  const TextSizeF size = MeasureStringF("Caption", *font);
  EXPECT_GT(size.width, 10.0f);
  EXPECT_GT(size.height, 6.0f);
  EXPECT_LT(size.height, 20.0f);
  // Drawn blue on black into a 60 x 20 layout: the coverage sits in the
  // middle and only the blue byte carries it.
  Canvas canvas(60, 20, 32);
  canvas.Clear(RGB(0, 0, 0));
  ASSERT_TRUE(DrawStringCentered(*canvas.dc, "Caption", *font, RECT{0, 0, 60, 20}, RGB(0, 0, 255)));
  int covered = 0;
  int left = 60, right = -1;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      const COLORREF c = canvas.At(x, y);
      EXPECT_EQ(c & 0x00FFFF, 0u);  // red and green stay 0
      if (GetBValue(c) != 0) {
        ++covered;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_GT(covered, 20);
  EXPECT_NEAR((left + right) / 2.0, 30.0, 3.0);
  auto screen = CDC::CreateScreenDC();
  EXPECT_FALSE(DrawStringCentered(*screen, "x", *font, RECT{0, 0, 4, 4}, 0));
}
