// Interface fonts, text measuring and text masks.

#include "imaging/display/font_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/display/ddraw_display.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "testing/ui/gui_test_environment.h"

namespace {

LOGFONT InterfaceFont(LONG height) {
  LOGFONT lf;
  InitLogFont(&lf, height, 0, 1, 0, 0, 6, 0, nullptr);
  return lf;
}

// The box of the pixels whose byte 0 is not 0, and how many there are.
struct Coverage {
  int count = 0;
  RECT box{1 << 20, 1 << 20, -1, -1};
  bool otherBytesZero = true;
};

Coverage Measure(CBaseImage& mask) {
  Coverage c;
  CImageLock lock(mask);
  EXPECT_TRUE(lock);
  if (!lock) return c;
  const int step = mask.GetBytesPerPixel();
  for (int y = 0; y < mask.GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + mask.GetPitch() * y;
    for (int x = 0; x < mask.GetWidth(); ++x) {
      const BYTE* p = row + x * step;
      if (p[1] != 0 || p[2] != 0) c.otherBytesZero = false;
      if (p[0] == 0) continue;
      ++c.count;
      c.box.left = std::min<LONG>(c.box.left, x);
      c.box.top = std::min<LONG>(c.box.top, y);
      c.box.right = std::max<LONG>(c.box.right, x + 1);
      c.box.bottom = std::max<LONG>(c.box.bottom, y + 1);
    }
  }
  return c;
}

}  // namespace

TEST(InitLogFontTest, InterfaceDefaults) {
  LOGFONT lf;
  std::memset(static_cast<void*>(&lf), 0x5A, sizeof(lf));
  InitLogFont(&lf, -11, 0, 1, 0, 0, 6, 0, nullptr);
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, 0);
  EXPECT_EQ(lf.lfCharSet, 1);
  EXPECT_EQ(lf.lfOutPrecision, 0);
  EXPECT_EQ(lf.lfClipPrecision, 0);
  EXPECT_EQ(lf.lfQuality, 6);
  EXPECT_EQ(lf.lfPitchAndFamily, 0);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfOrientation, 0);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfStrikeOut, 0);
  // The whole record was cleared: the bytes after the face's terminator too.
  EXPECT_EQ(lf.lfFaceName[LF_FACESIZE - 1], 0);
  InitLogFont(&lf, -12, 700, 1, 0, 0, 6, 0, "Arial");
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfWeight, 700);
}

TEST(InitLogFontTest, LongFacesAreCutAtACharacter) {
  LOGFONT lf;
  // 30 letters and a two-byte character: 32 bytes do not fit in 31.
  const std::string face = std::string(30, 'a') + "\xC3\xA9";
  InitLogFont(&lf, -11, 0, 1, 0, 0, 6, 0, face.c_str());
  EXPECT_EQ(std::string(lf.lfFaceName), std::string(30, 'a'));
  // 29 letters and the character: 31 bytes fit.
  const std::string fits = std::string(29, 'b') + "\xC3\xA9";
  InitLogFont(&lf, -11, 0, 1, 0, 0, 6, 0, fits.c_str());
  EXPECT_EQ(std::string(lf.lfFaceName), fits);
  InitLogFont(&lf, -11, 0, 1, 0, 0, 6, 0, std::string(40, 'c').c_str());
  EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
}

TEST(TextMaskFontTest, SizeFromHeightAndResolution) {
  struct Case {
    int a, b, c, expected;
  };
  const Case mulDiv[] = {{72, -11, 96, -8}, {72, 11, 96, 8}, {3, 1, 2, 2},  {-3, 1, 2, -2},
                         {72, -10, 96, -8}, {72, -9, 96, -7}, {1, 1, 0, -1}, {5, 5, -2, -13}};
  for (const Case& c : mulDiv) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
  // -11 at 96 dots per inch gives 8 pixels (-8.25 rounds to -8).
  EXPECT_EQ(TextMaskFontSize(-11, 96), 8);
  EXPECT_EQ(TextMaskFontSize(-24, 96), 18);
  EXPECT_EQ(TextMaskFontSize(-12, 120), 7);
  EXPECT_EQ(TextMaskFontSize(11, 96), 8);
}

TEST(MeasureTextTest, WholeTextInTheFont) {
  const LOGFONT lf = InterfaceFont(-11);
  const RECT one = MeasureTextGdi("Holiday", lf);
  EXPECT_EQ(one.left, 0);
  EXPECT_EQ(one.top, 0);
  EXPECT_GT(one.right, 20);
  // The height of one line of the 11-pixel face.
  auto dc = CDC::CreateScreenDC();
  auto font = CFont::CreateFontIndirect(lf);
  dc->SelectObject(font.get());
  EXPECT_EQ(one.right, dc->GetTextExtent("Holiday").cx);
  EXPECT_EQ(one.bottom, dc->GetTextExtent("Holiday").cy);
  const RECT two = MeasureTextGdi("Holiday\nPhotos", lf);
  EXPECT_GE(two.bottom, 2 * one.bottom);
  const RECT none = MeasureTextGdi("", lf);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);
}

TEST(TextMaskTest, FallbackFaceAtEightPixelsGivesAPlausibleMask) {
  const LOGFONT lf = InterfaceFont(-11);  // "Tahoma" or the face standing for it
  auto mask = RenderTextMask("Summer 2004", lf, nullptr);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetBitsPerPixel(), 32);  // the screen's depth
  // About 11 characters of an 8-pixel face.
  EXPECT_GT(mask->GetWidth(), 30);
  EXPECT_LT(mask->GetWidth(), 90);
  EXPECT_GE(mask->GetHeight(), 8);
  EXPECT_LE(mask->GetHeight(), 16);
  const Coverage c = Measure(*mask);
  EXPECT_TRUE(c.otherBytesZero);  // the coverage is in byte 0 alone
  EXPECT_GT(c.count, 40);
  // Centred: the ink's middle near the mask's middle.
  EXPECT_NEAR((c.box.left + c.box.right) / 2.0, mask->GetWidth() / 2.0, 3.0);
  EXPECT_LE(c.box.bottom - c.box.top, mask->GetHeight());
  // A bigger height gives a bigger mask.
  auto big = RenderTextMask("Summer 2004", InterfaceFont(-24), nullptr);
  ASSERT_TRUE(big);
  EXPECT_GT(big->GetWidth(), mask->GetWidth());
  EXPECT_GT(big->GetHeight(), mask->GetHeight());
}

TEST(TextMaskTest, NothingForEmptyTextOrNoSize) {
  EXPECT_FALSE(RenderTextMask("", InterfaceFont(-11), nullptr));
  EXPECT_FALSE(RenderTextMask("x", InterfaceFont(0), nullptr));
}

TEST(TextMaskTest, SurfaceOfTheDisplay) {
  CDDrawDisplay display(nullptr, DDSCL_NORMAL);
  auto mask = RenderTextMask("Caption", InterfaceFont(-11), &display);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetFormat(), kImageFormatRgbSurface);
  EXPECT_EQ(mask->GetBitsPerPixel(), display.GetScreenBits());
  EXPECT_GT(Measure(*mask).count, 20);
  mask.reset();
  display.ReleaseSurfaces();
}

TEST(TextMaskTest, DrawTextOnImageBlendsTheColour) {
  CImageBuffer image(120, 40, 24);
  image.Clear();
  DrawTextOnImage(image, 10, 5, "Beach", InterfaceFont(-16), 0xFF0000, nullptr);
  // Only red rises, only inside the mask placed at (10, 5).
  int red = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      const DWORD c = GetPixelColor(image, x, y);
      EXPECT_EQ(c & 0x00FFFF, 0u);
      if (c) {
        ++red;
        EXPECT_GE(x, 10);
        EXPECT_GE(y, 5);
      }
    }
  }
  EXPECT_GT(red, 20);
  // Nothing for empty text.
  CImageBuffer untouched(8, 8, 24);
  untouched.Clear();
  DrawTextOnImage(untouched, 0, 0, "", InterfaceFont(-16), 0xFFFFFF, nullptr);
  EXPECT_EQ(GetPixelColor(untouched, 4, 4), 0u);
}
