// CGdiDisplay: images drawn through the window's device context.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstring>
#include <memory>

#include "imaging/display/ddraw_display.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/display/gdi_display.h"
#include "imaging/display/tests/display_test_images.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/gdi/region.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using display_test::FillColor;

// Each test starts from a reset screen in a known mode and a fresh 60 x 40 widget, so the expected
// coordinates follow from that size.
class GdiDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplayScreen();
    ChangeDisplayMode(DisplayMode{32, 800, 600});
    widget = std::make_unique<QWidget>();
    widget->resize(60, 40);
    window = GetDisplayWindowHandle(widget.get());
  }
  void TearDown() override {
    widget.reset();
    ResetDisplayScreen();
  }
  // Composes the window again at each call, so a test sees what has been drawn up to that moment.
  // The mask drops the alpha byte that QImage::pixel returns and leaves 0xRRGGBB.
  DWORD At(int x, int y) { return ComposeDisplayWindow(window, &drawn).pixel(x, y) & 0xFFFFFF; }
  // Reads the second picture that composing fills in, a mask that is 255 where something was
  // drawn. It tells a pixel drawn black from one never touched.
  bool Drawn(int x, int y) {
    ComposeDisplayWindow(window, &drawn);
    return qGray(drawn.pixel(x, y)) == 255;
  }

  std::unique_ptr<QWidget> widget;
  HWND window = nullptr;
  QImage drawn;
};

TEST_F(GdiDisplayTest, FillBackgroundCentresTheImage) {
  CGdiDisplay gdi(window);
  CImageBuffer image(20, 10, 24);
  FillColor(image, 0x0000FF);  // blue
  gdi.FillBackground(&image, 0x00FF0000);
  // Centred, the image starts at ((60 - 20) / 2, (40 - 10) / 2) = (20, 15) and ends at (39, 24);
  // column 19 already belongs to the frame.
  EXPECT_EQ(At(20, 15), 0x0000FFu);
  EXPECT_EQ(At(39, 24), 0x0000FFu);
  EXPECT_EQ(At(19, 15), 0xFF0000u);
  EXPECT_EQ(At(0, 0), 0xFF0000u);
  EXPECT_EQ(At(59, 39), 0xFF0000u);

  // Without a frame colour only the image is drawn.
  QWidget other;
  // A second window is needed because the first is already covered to its corners, so its mask
  // could not show a frame being left out.
  other.resize(60, 40);
  CGdiDisplay bare(GetDisplayWindowHandle(&other));
  bare.FillBackground(&image, kNoFrameColor);
  QImage mask;
  ComposeDisplayWindow(GetDisplayWindowHandle(&other), &mask);
  EXPECT_EQ(qGray(mask.pixel(20, 15)), 255);
  EXPECT_EQ(qGray(mask.pixel(0, 0)), 0);
}

TEST_F(GdiDisplayTest, PresentDrawsAtThePointWithinTheClipRegion) {
  CGdiDisplay gdi(window);
  CImageBuffer image(10, 10, 32);
  FillColor(image, 0x00ABCDEF);
  // The right edge is exclusive: the image spans columns 10 to 19, and the region lets through
  // those up to 14.
  std::unique_ptr<CRgn> clip = CRgn::CreateRectRgn(0, 0, 15, 40);
  gdi.SetClipRegion(clip.get());
  EXPECT_EQ(gdi.Present(&image, 10, 5, nullptr), S_OK);
  EXPECT_EQ(At(10, 5), 0xABCDEFu);
  EXPECT_EQ(At(14, 14), 0xABCDEFu);
  EXPECT_FALSE(Drawn(15, 5));  // clipped away
  EXPECT_FALSE(Drawn(10, 15));
  EXPECT_EQ(gdi.Present(nullptr, 0, 0, nullptr), E_FAIL);
  CGdiDisplay gone(nullptr);
  EXPECT_EQ(gone.Present(&image, 0, 0, nullptr), E_FAIL);
}

TEST_F(GdiDisplayTest, YuvImagesAreConvertedFirst) {
  CGdiDisplay gdi(window);
  CYuvImage frame(8, 4, 3);
  std::memset(frame.GetYPlane(), 180, static_cast<std::size_t>(frame.GetYSize()));
  // One call fills both chroma planes, which relies on V following U directly in memory. Chroma
  // 128 is neutral, so the result must be grey, with equal red and blue.
  std::memset(frame.GetUPlane(), 128, static_cast<std::size_t>(frame.GetUSize() + frame.GetVSize()));
  EXPECT_EQ(gdi.Present(&frame, 2, 3, nullptr), S_OK);
  // The 8 x 4 frame placed at (2, 3) ends at (9, 6), so this is its last pixel and (10, 6) lies
  // outside.
  const DWORD c = At(9, 6);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 180, 4);
  EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
  EXPECT_FALSE(Drawn(10, 6));

  // A YUY2 surface of the display goes the same way.
  CDDrawDisplay display(window, DDSCL_NORMAL);
  auto surface = display.CreateSurfaceImage(4, 2, 0, false, 3);
  ASSERT_TRUE(surface);
  // From the low byte up this is 10 80 10 80, in YUY2 order Y 16, U 128, Y 16, V 128: two black
  // pixels.
  FillColor(*surface, 0x80108010u);  // black pairs
  EXPECT_EQ(gdi.Present(surface.get(), 30, 30, nullptr), S_OK);
  EXPECT_EQ(At(33, 31), 0x000000u);
  EXPECT_TRUE(Drawn(33, 31));
}

}  // namespace
