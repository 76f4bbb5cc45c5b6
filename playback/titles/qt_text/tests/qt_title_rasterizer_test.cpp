// The Qt text engine under the offscreen platform: masks carry coverage in
// the blue byte only, grow with the size, are wider in bold, stand upright
// for the vertical styles and render every character of mixed scripts.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "imaging/model/image_buffer.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "playback/titles/title_renderer.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Hands its own rasterizer straight to RenderTextLine, so these tests need no installed engine. A
// null result means the line could not be rendered, which is why callers assert on it first.
std::unique_ptr<CImageBuffer> RenderWith(const std::string& text, float size, int fontStyle = 0, int flags = 4) {
  CQtTitleRasterizer rasterizer;
  TitleTextFormat format;
  format.size = size;
  format.fontStyle = fontStyle;
  format.formatFlags = flags;
  return RenderTextLine(&rasterizer, text, format, nullptr);
}

struct Coverage {
  int covered = 0;      // pixels with a blue byte above 0
  int otherBytes = 0;   // pixels with any other byte above 0
  // leftmost and rightmost stay at -1 when no pixel is covered.
  int leftmost = -1;
  int rightmost = -1;
};

// A 32-bit pixel is stored with blue in byte 0, then green, red and the alpha or unused byte. Rows
// are reached through the pitch, not through width times 4.
Coverage ReadCoverage(CImageBuffer& mask) {
  Coverage c;
  for (int y = 0; y < mask.GetHeight(); ++y) {
    const BYTE* row = mask.GetBits() + mask.GetPitch() * y;
    for (int x = 0; x < mask.GetWidth(); ++x) {
      if (row[4 * x] != 0) {
        ++c.covered;
        if (c.leftmost < 0 || x < c.leftmost) c.leftmost = x;
        c.rightmost = std::max(c.rightmost, x);
      }
      if (row[4 * x + 1] != 0 || row[4 * x + 2] != 0 || row[4 * x + 3] != 0) ++c.otherBytes;
    }
  }
  return c;
}

}  // namespace

// The painter leaves 255 in the fourth byte of what it draws on an RGB32 image, so a zero count
// here depends on DrawLine's final masking pass.
TEST(QtTitleRasterizer, CoverageInTheBlueByteOnly) {
  auto mask = RenderWith("Corvala Title", 30.0f);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->GetBitsPerPixel(), 32);
  const Coverage c = ReadCoverage(*mask);
  EXPECT_GT(c.covered, 50);
  EXPECT_EQ(c.otherBytes, 0);
}

TEST(QtTitleRasterizer, SizesAndStyles) {
  auto small = RenderWith("Size", 20.0f);
  auto large = RenderWith("Size", 60.0f);
  ASSERT_TRUE(small && large);
  EXPECT_GT(large->GetHeight(), small->GetHeight());
  EXPECT_GT(large->GetWidth(), small->GetWidth());
  auto regular = RenderWith("Wide words here", 30.0f);
  auto bold = RenderWith("Wide words here", 30.0f, kTitleFontBold);
  ASSERT_TRUE(regular && bold);
  EXPECT_GT(bold->GetWidth(), regular->GetWidth());
}

// MeasureLine puts the same text advance into the width of a flat line and the height of a
// vertical one, so the two must match exactly as long as the layout box does not cut either short.
TEST(QtTitleRasterizer, VerticalLinesStandUpright) {
  auto flat = RenderWith("Vertical line", 30.0f, 0, kTitleFormatNoFitBlackBox);
  auto upright = RenderWith("Vertical line", 30.0f, 0, kTitleFormatRightToLeft | kTitleFormatVertical);
  ASSERT_TRUE(flat && upright);
  EXPECT_GT(upright->GetHeight(), upright->GetWidth());
  EXPECT_EQ(upright->GetHeight(), flat->GetWidth()) << "+2 along the line in both";
  EXPECT_GT(ReadCoverage(*upright).covered, 50);
}

TEST(QtTitleRasterizer, MixedScriptsRenderWhole) {
  auto mask = RenderWith("Grüße 東京", 40.0f);
  ASSERT_NE(mask, nullptr);
  const Coverage c = ReadCoverage(*mask);
  // The last glyphs (the CJK pair) reach into the right part of the mask.
  EXPECT_GT(c.rightmost, mask->GetWidth() * 3 / 4);
  EXPECT_LT(c.leftmost, mask->GetWidth() / 8);
  auto latin = RenderWith("Grüße", 40.0f);
  ASSERT_NE(latin, nullptr);
  // CJK glyphs are usually about as wide as the font size, so the pair should add some 80 pixels
  // at size 40; asking for more than 40 leaves room for font differences.
  EXPECT_GT(mask->GetWidth(), latin->GetWidth() + 40);
}

TEST(QtTitleRasterizer, InstalledEngineDrawsTitles) {
  InstallQtTitleRasterizer();
  CTitleRenderer renderer;
  renderer.SetStyle(8);
  renderer.SetTextLine("Installed", 0);
  CImageBuffer frame(320, 240, 32);
  frame.Clear();
  EXPECT_TRUE(renderer.DrawOnFrame(frame, 0, 1000));
  ASSERT_NE(renderer.GetLineImage(0), nullptr);
  // The engine is shared by every title renderer in the process, so it is taken out again before
  // other tests run.
  SetTitleTextRasterizer(nullptr);
}

// The rasterizer's font cache is thread_local, so the worker builds its own font and metrics, and
// the pixels must still match.
TEST(QtTitleRasterizer, PlayThreadsRenderAsTheUiThreadDoes) {
  auto here = RenderWith("Same on every thread", 36.0f, kTitleFontItalic);
  std::unique_ptr<CImageBuffer> there;
  std::thread worker([&there] { there = RenderWith("Same on every thread", 36.0f, kTitleFontItalic); });
  worker.join();
  ASSERT_TRUE(here && there);
  // Equal sizes are asserted first because memcmp reads the byte count of one mask from both
  // buffers.
  ASSERT_EQ(here->GetWidth(), there->GetWidth());
  ASSERT_EQ(here->GetHeight(), there->GetHeight());
  EXPECT_EQ(std::memcmp(here->GetBits(), there->GetBits(), static_cast<std::size_t>(here->GetImageSize())), 0);
}
