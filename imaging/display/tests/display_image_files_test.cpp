// Pictures loaded onto display surfaces: the surface holds the pixels of the
// memory load, at the file's size or fitted into a box, and the sizes and
// depth reported are the file's; failures give nothing and leave the
// out-arguments alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/codecs/image_files.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/display_image_files.h"
#include "imaging/display/tests/display_test_images.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "testing/ui/grey_widget.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/test_support.h"

namespace {

// Whether two 24- or 32-bit images of one size and depth hold the same
// first three bytes in every pixel.
bool SamePixels(CBaseImage& a, CBaseImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetBitsPerPixel() != b.GetBitsPerPixel()) {
    return false;
  }
  CImageLock la(a);
  CImageLock lb(b);
  const int bytes = a.GetBitsPerPixel() / 8;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const BYTE* pa = la.Bits() + y * a.GetPitch() + x * bytes;
      const BYTE* pb = lb.Bits() + y * b.GetPitch() + x * bytes;
      if (pa[0] != pb[0] || pa[1] != pb[1] || pa[2] != pb[2]) return false;
    }
  }
  return true;
}

class DisplayImageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplayScreen();
    ChangeDisplayMode(DisplayMode{32, 800, 600});
    widget = std::make_unique<GreyWidget>();
    widget->resize(200, 150);
    display = std::make_unique<CDDrawDisplay>(GetDisplayWindowHandle(widget.get()), DDSCL_NORMAL);
    dir = corvala::testing::MakeTempDir("display_files");
    CImageBuffer source(40, 30, 24);
    display_test::FillPixels(source, [](int x, int y) { return static_cast<DWORD>(x * 6 | (y * 8) << 8 | 0x400000); });
    png = (dir / "picture.png").string();
    ASSERT_TRUE(SaveImageFile(png.c_str(), source, 0));
  }
  void TearDown() override {
    if (display) display->ReleaseSurfaces();
    display.reset();
    widget.reset();
    ResetDisplayScreen();
  }

  std::unique_ptr<GreyWidget> widget;
  std::unique_ptr<CDDrawDisplay> display;
  std::filesystem::path dir;
  std::string png;
};

TEST_F(DisplayImageFilesTest, SurfaceHoldsTheMemoryLoad) {
  struct Case {
    const char* name;
    int width, height, bits;
    int expectedWidth, expectedHeight;
  } cases[] = {
      {"own size, 32 bits", -1, -1, 32, 40, 30},
      {"own size, 24 bits", -1, -1, 24, 40, 30},
      {"fitted", 20, 20, 32, 20, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int mw = c.width, mh = c.height, mbits = c.bits;
    auto memory = LoadImageGdiplusScaled(png.c_str(), &mw, &mh, &mbits, true);
    ASSERT_TRUE(memory);

    int w = c.width, h = c.height, bits = c.bits;
    auto surface = LoadImageGdiplusScaled(png.c_str(), &w, &h, &bits, true, display.get());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetFormat(), kImageFormatRgbSurface);
    EXPECT_EQ(surface->GetWidth(), c.expectedWidth);
    EXPECT_EQ(surface->GetHeight(), c.expectedHeight);
    EXPECT_EQ(surface->GetBitsPerPixel(), c.bits);
    EXPECT_TRUE(SamePixels(*surface, *memory));
    // The file's own size and depth, as the memory form reports them.
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(bits, mbits);

    // Without a display the result is the memory image.
    w = c.width, h = c.height, bits = c.bits;
    auto plain = LoadImageGdiplusScaled(png.c_str(), &w, &h, &bits, true, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetFormat(), kImageFormatMemory);
    EXPECT_TRUE(SamePixels(*plain, *memory));
  }
}

TEST_F(DisplayImageFilesTest, FailuresGiveNothing) {
  const std::string missing = (dir / "missing.png").string();
  const std::string bmp = (dir / "not_system.bmp").string();
  for (const std::string& path : {missing, bmp}) {
    SCOPED_TRACE(path);
    int w = -1, h = -1, bits = 32;
    EXPECT_FALSE(LoadImageGdiplusScaled(path.c_str(), &w, &h, &bits, true, display.get()));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(bits, 32);
  }
  int w = -1, h = -1;
  EXPECT_FALSE(LoadImageGdiplusScaled(png.c_str(), &w, &h, nullptr, true, display.get()));
}

}  // namespace
