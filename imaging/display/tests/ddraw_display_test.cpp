// CDDrawDisplay over the display layer: creation, surface images, the
// back buffer, presenting, memory images, YUV frames and overlays, losses
// and mode changes. Pixels are checked in what the window shows.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/ddraw_surface.h"
#include "imaging/display/tests/display_test_images.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/yuv_image.h"
#include "imaging/settings/directx_probe.h"
#include "platform/win/trace_file.h"
#include "platform/ui/display/display_caps.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_surface_object.h"
#include "testing/ui/grey_widget.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using display_test::FillColor;

// A distinct colour for every pixel position (x and y below 4096).
DWORD PositionCode(int x, int y) { return static_cast<DWORD>((x & 0xFFF) | ((y & 0xFFF) << 12)); }

// Fills a 32- or 24-bit image with PositionCode.
void FillPattern(CBaseImage& image) { display_test::FillPixels(image, PositionCode); }

// What a window shows at one moment: `image` holds the colours and `drawn` marks the pixels that
// the display has written. The mark lets a test tell a pixel that was left alone from one that was
// drawn in the colour of the widget behind it.
struct Shown {
  QImage image;
  QImage drawn;
  DWORD At(int x, int y) const { return image.pixel(x, y) & 0x00FFFFFF; }
  bool Drawn(int x, int y) const { return qGray(drawn.pixel(x, y)) == 255; }
};

// Takes a snapshot, so a test must call it again after each drawing that it wants to check.
Shown Show(HWND window) {
  Shown s;
  s.image = ComposeDisplayWindow(window, &s.drawn);
  return s;
}

// Gives each test a 32-bit screen of 800 x 600 and a display on a 400 x 300 window whose client
// area starts at screen position (100, 60). The screen state is shared by the tests of the
// process, so it is reset both before and after each one.
class DDrawDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplayScreen();
    // The mode is set before the display is created, because the display reads the screen's depth
    // and size in its constructor.
    ChangeDisplayMode(DisplayMode{32, 800, 600});
    widget = std::make_unique<GreyWidget>();
    widget->move(100, 60);
    widget->resize(400, 300);
    window = GetDisplayWindowHandle(widget.get());
    display = std::make_unique<CDDrawDisplay>(window, DDSCL_NORMAL);
  }
  void TearDown() override {
    // The display goes before the widget, since it draws to the window handle that was taken from
    // that widget.
    if (display) display->ReleaseSurfaces();
    display.reset();
    widget.reset();
    ResetDisplayScreen();
  }

  // Shortens the calls below. With bits 0 and format 0 the surface takes the depth of the screen;
  // the result is null when the surface cannot be made.
  std::unique_ptr<CBaseImage> Surface(int w, int h, int bits = 0, bool system = false, int format = 0) {
    return display->CreateSurfaceImage(w, h, bits, system, format);
  }

  std::unique_ptr<GreyWidget> widget;
  // Belongs to the widget and is of use only while the widget lives.
  HWND window = nullptr;
  std::unique_ptr<CDDrawDisplay> display;
};

// ---- creation --------------------------------------------------------------------------------

TEST_F(DDrawDisplayTest, CreationFailuresRaiseDDrawError) {
  // Each entry breaks one step of the constructor, and each must end in the same exception type.
  // The fixture's own display was created earlier, so it is not touched by these faults.
  const DisplayFaults cases[] = {
      DisplayFaults{.failCreate = true},
      DisplayFaults{.failCooperativeLevel = true},
      DisplayFaults{.failPrimary = true},
  };
  for (const DisplayFaults& faults : cases) {
    SetDisplayFaults(faults);
    EXPECT_THROW(CDDrawDisplay(window, DDSCL_NORMAL), EMyDDrawError);
  }
  SetDisplayFaults(DisplayFaults{});
  EXPECT_THROW(CDDrawDisplay(window, 0), EMyDDrawError);  // a level the display does not offer

  // Without a clipper the display still works.
  SetDisplayFaults(DisplayFaults{.failClipper = true});
  CDDrawDisplay noClipper(window, DDSCL_NORMAL);
  EXPECT_FALSE(noClipper.HasClipper());
  auto image = noClipper.CreateSurfaceImage(4, 4, 0, false, 0);
  ASSERT_TRUE(image);
  FillColor(*image, 0x00123456);
  // The sizes of -1 ask for the image's own size, so no stretching takes part in this check.
  EXPECT_EQ(noClipper.Present(*image, 2, 3, nullptr, -1, -1), DD_OK);
  EXPECT_EQ(Show(window).At(2, 3), 0x123456u);
}

TEST_F(DDrawDisplayTest, ReadsTheScreenFormat) {
  EXPECT_TRUE(display->HasPrimary());
  EXPECT_TRUE(display->HasClipper());
  EXPECT_EQ(display->GetScreenBits(), 32);
  EXPECT_EQ(display->GetScreenWidth(), 800);
  EXPECT_EQ(display->GetScreenHeight(), 600);
  EXPECT_EQ(display->GetPrimaryFormat(), ScreenPixelFormat(32));
  EXPECT_TRUE(display->GetDriverCaps() & DDCAPS_BLTFOURCC);
  // The static function asks the screen without needing a display object, and must agree with what
  // the object has read.
  EXPECT_EQ(CDDrawDisplay::GetScreenBitsPerPixel(), 32);
}

TEST(PixelFormatForDepthTest, FlagsAndMasksByDepth) {
  struct Case {
    int depth;
    DWORD flags, r, g, b;
  };
  // The palette depths carry an index flag and no masks, and 16 bits means 5-6-5. Depths that are
  // not supported, such as 12 and 0, are recognised by flags of 0.
  const Case cases[] = {
      {1, DDPF_RGB | DDPF_PALETTEINDEXED1, 0, 0, 0},
      {2, DDPF_RGB | DDPF_PALETTEINDEXED2, 0, 0, 0},
      {4, DDPF_RGB | DDPF_PALETTEINDEXED4, 0, 0, 0},
      {8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0},
      {16, DDPF_RGB, 0xF800, 0x07E0, 0x001F},
      {24, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF},
      {32, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF},
      {12, 0, 0, 0, 0},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const DDPIXELFORMAT f = PixelFormatForDepth(c.depth);
    // The structure size and the bit count are filled in even for a depth that is not supported;
    // the count simply repeats the depth asked for.
    EXPECT_EQ(f.dwSize, 32u);
    EXPECT_EQ(f.dwFlags, c.flags);
    EXPECT_EQ(f.dwRGBBitCount, static_cast<DWORD>(c.depth));
    EXPECT_EQ(f.dwRBitMask, c.r);
    EXPECT_EQ(f.dwGBitMask, c.g);
    EXPECT_EQ(f.dwBBitMask, c.b);
  }
}

TEST_F(DDrawDisplayTest, SurfaceImagesByFormat) {
  struct Case {
    const char* name;
    int bits;
    bool system;
    int format;
    int code;        // format code of the image, -1: no image
    int imageBits;
    DWORD caps;      // capabilities the surface must have
  };
  // The requested format and the resulting code differ for RGB: 0 and 1 both give an image of code
  // 1. The YUV rows pass a depth of 0 and still report 16 bits. The YV12 row asks for system
  // memory, yet an overlay must end up in video memory.
  const Case cases[] = {
      {"screen depth", 0, false, 0, 1, 32, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
      {"system memory", 32, true, 0, 1, 32, DDSCAPS_SYSTEMMEMORY},
      {"16 bits", 16, false, 0, 1, 16, DDSCAPS_OFFSCREENPLAIN},
      {"24 bits", 24, false, 1, 1, 24, DDSCAPS_OFFSCREENPLAIN},
      {"8-bit palette", 8, true, 0, 1, 8, DDSCAPS_SYSTEMMEMORY},
      {"YUY2 plain", 0, false, 3, 3, 16, DDSCAPS_OFFSCREENPLAIN},
      {"YUY2 overlay", 0, false, 4, 4, 16, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY},
      {"YV12 overlay", 0, true, 5, 5, 16, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY},
      {"depth without a format", 12, false, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Surface(24, 10, c.bits, c.system, c.format);
    if (c.code < 0) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), c.code);
    EXPECT_EQ(image->GetBitsPerPixel(), c.imageBits);
    EXPECT_EQ(image->GetWidth(), 24);
    EXPECT_EQ(image->GetHeight(), 10);
    CDisplaySurfaceObject* surface = GetDisplaySurfaceObject(*image);
    ASSERT_TRUE(surface);
    // Comparing through the mask lets the surface have further capabilities beside the required
    // ones.
    EXPECT_EQ(surface->GetSurfaceDesc().ddsCaps & c.caps, c.caps);
    // Code 1 must come with the RGB surface class and codes 3 to 5 with the YUV one, because
    // callers cast to these classes.
    if (c.code == 1) {
      EXPECT_NE(dynamic_cast<CRgbSurfaceImage*>(image.get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<CYuvSurfaceImage*>(image.get()), nullptr);
    }
  }
  auto yv12 = Surface(8, 8, 0, false, 5);
  EXPECT_EQ(GetDisplaySurfaceObject(*yv12)->GetSurfaceDesc().ddpfPixelFormat.dwFourCC, kFourCCYv12);

  SetDisplayFaults(DisplayFaults{.failSurfaces = true});
  // A refused surface is reported as null and not by an exception, for plain surfaces and for
  // overlays.
  EXPECT_EQ(Surface(8, 8), nullptr);
  EXPECT_EQ(Surface(8, 8, 0, false, 4), nullptr);
}

TEST_F(DDrawDisplayTest, ImageForDisplayIsASurfaceOrMemory) {
  // With a display the image is a surface (format 1); with null in its place the image lies in
  // ordinary memory (format 0).
  auto surface = CreateImageForDisplay(10, 4, 32, display.get(), true, false);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->GetFormat(), 1);
  auto memory = CreateImageForDisplay(7, 4, 24, nullptr, false, true);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->GetFormat(), 0);
  EXPECT_EQ(memory->GetPitch(), 32);  // 21 bytes, rounded to 24, pitch to 32
}

// ---- presenting RGB surfaces -------------------------------------------------------------

TEST_F(DDrawDisplayTest, BackBufferKeepsFortyPixelsOfSlack) {
  auto image = Surface(300, 200);
  ASSERT_TRUE(image);
  FillPattern(*image);
  // The back buffer is made on the first stretched frame, so there is none yet.
  EXPECT_EQ(display->GetBackBuffer(), nullptr);
  ASSERT_EQ(display->Present(*image, 0, 0, nullptr, 300, 200), DD_OK);
  EXPECT_EQ(display->GetBackBuffer(), nullptr);  // same size: no stretching

  struct Step {
    int w, h;
    int backW, backH;
    bool reused;
  };
  // A new buffer is 40 pixels larger than the frame each way, so 320 x 240 gives 360 x 280. The
  // frame of 350 x 270 fits with 10 to spare and reuses it. The frame of 310 x 230 would leave 50,
  // so a buffer of 350 x 270 replaces it, and that one is then too narrow for 400. Each step
  // depends on the buffer left by the step before, so the order of the rows matters.
  const Step steps[] = {
      {320, 240, 360, 280, false},
      {350, 270, 360, 280, true},
      {310, 230, 350, 270, false},  // 50 pixels to spare in width
      {400, 240, 440, 280, false},  // too wide
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const CRgbSurfaceImage* before = display->GetBackBuffer();
    ASSERT_EQ(display->Present(*image, 0, 0, nullptr, s.w, s.h), DD_OK);
    const CRgbSurfaceImage* back = display->GetBackBuffer();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), s.backW);
    EXPECT_EQ(back->GetHeight(), s.backH);
    // The addresses are compared for reuse only. A new buffer may be given the address of the one
    // just freed, so unequal addresses cannot be demanded in the other steps.
    if (s.reused) {
      EXPECT_EQ(back, before);
    }
  }
  // The last frame, 300 x 200 stretched to 400 x 240, is what the window shows.
  const Shown shown = Show(window);
  // Stretching maps column 200 to 200 * 300 / 400 = 150 and row 120 to 120 * 200 / 240 = 100. The
  // last column 399 maps to 299.25, which is source column 299.
  EXPECT_EQ(shown.At(0, 0), PositionCode(0, 0));
  EXPECT_EQ(shown.At(399, 239), PositionCode(299, 199));
  EXPECT_EQ(shown.At(200, 120), PositionCode(150, 100));
  // The buffers were up to 280 rows high, so a mark in row 270 would mean that the slack had been
  // shown as well.
  EXPECT_FALSE(shown.Drawn(0, 270));  // no frame was taller than 270
}

TEST_F(DDrawDisplayTest, PresentPutsTheFrameAtItsClientPosition) {
  auto image = Surface(40, 30);
  FillPattern(*image);
  // The part is 20 x 20 and lands at (15, 25), so its last pixel is at (34, 44) and comes from
  // (29, 24) of the image.
  const RECT part{10, 5, 30, 25};
  ASSERT_EQ(display->Present(*image, 15, 25, &part, -1, -1), DD_OK);
  Shown shown = Show(window);
  EXPECT_EQ(shown.At(15, 25), PositionCode(10, 5));
  EXPECT_EQ(shown.At(34, 44), PositionCode(29, 24));
  EXPECT_FALSE(shown.Drawn(35, 25));
  EXPECT_FALSE(shown.Drawn(14, 25));

  // Partly outside the window: the clipper keeps the rest out.
  ASSERT_EQ(display->Present(*image, 380, 290, nullptr, -1, -1), DD_OK);
  shown = Show(window);
  EXPECT_EQ(shown.At(399, 299), PositionCode(19, 9));

  // The window shows it over its own painting.
  const QImage grabbed = widget->grab().toImage();
  EXPECT_EQ(grabbed.pixel(15, 25) & 0xFFFFFF, PositionCode(10, 5));
  EXPECT_EQ(grabbed.pixel(200, 200) & 0xFFFFFF, 0x808080u);
}

TEST_F(DDrawDisplayTest, PresentFittedShowsTheWholeImageInTheBox) {
  auto image = Surface(100, 50);
  FillPattern(*image);
  RECT fitted{};
  ASSERT_EQ(display->PresentFitted(*image, 10, 20, 200, 200, 0, 0, &fitted), DD_OK);
  // The image of 100 x 50 doubles to 200 x 100 and leaves 50 free rows above and below. The
  // returned rectangle counts from the corner of the box, not of the window: its top of 50 is
  // client row 20 + 50 = 70.
  EXPECT_EQ(fitted, (RECT{0, 50, 200, 150}));
  const Shown shown = Show(window);
  EXPECT_EQ(shown.At(10, 70), PositionCode(0, 0));
  EXPECT_EQ(shown.At(209, 169), PositionCode(99, 49));
  EXPECT_FALSE(shown.Drawn(10, 69));
}

TEST_F(DDrawDisplayTest, FailedBlitIsTracedAndReturned) {
  auto image = Surface(8, 8);
  // A busy surface makes the blit fail without changing anything else, so the returned code and
  // the trace line can both be checked against DDERR_SURFACEBUSY.
  GetDisplaySurfaceObject(*image)->SetBusyForTesting(true);
  EXPECT_EQ(display->Present(*image, 0, 0, nullptr, -1, -1), DDERR_SURFACEBUSY);
  std::ifstream trace(GetTraceFilePath());
  std::stringstream text;
  text << trace.rdbuf();
  // The text is searched for and not compared whole, because the trace file may hold other lines
  // too.
  EXPECT_NE(text.str().find("DDraw Error: 887601ae\n"), std::string::npos);
}

// ---- losses and mode changes --------------------------------------------------------------

TEST_F(DDrawDisplayTest, DepthChangeSendsOldFramesThroughGdi) {
  auto image = Surface(20, 10, 32, true);  // system memory: survives the change
  FillColor(*image, 0x00FF0000);
  // Stretching to 40 x 20 forces a back buffer into being, so that its disappearance after the
  // mode change can be checked below.
  ASSERT_EQ(display->Present(*image, 0, 0, nullptr, 40, 20), DD_OK);
  ASSERT_TRUE(display->GetBackBuffer());

  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{16, 800, 600}));
  // ShowImage has to notice the new depth itself: it reads the format again and drops the back
  // buffer of the old depth, and the 32-bit frame still has to appear.
  EXPECT_EQ(display->ShowImage(image.get(), 5, 6, nullptr, nullptr, -1, -1), S_OK);
  EXPECT_EQ(display->GetScreenBits(), 16);
  EXPECT_EQ(display->GetPrimaryFormat(), ScreenPixelFormat(16));
  EXPECT_EQ(display->GetBackBuffer(), nullptr);
  Shown shown = Show(window);
  EXPECT_EQ(shown.At(5, 6), 0xFF0000u);
  // The frame of 20 x 10 starts at (5, 6), so this is its last pixel.
  EXPECT_EQ(shown.At(24, 15), 0xFF0000u);

  // A frame of the new depth goes by the blit again.
  auto fresh = Surface(4, 4);
  ASSERT_EQ(fresh->GetBitsPerPixel(), 16);
  FillColor(*fresh, 0x07E0);  // green in 5-6-5
  EXPECT_EQ(display->Present(*fresh, 50, 50, nullptr, -1, -1), DD_OK);
  // The full 6 bits of green must widen to 0xFF in the composed picture, with nothing in red and
  // blue.
  EXPECT_EQ(Show(window).At(51, 51), 0x00FF00u);
}

TEST_F(DDrawDisplayTest, DirectPresentAfterDepthChangeDoesNotFail) {
  auto image = Surface(10, 10, 32, true);
  FillColor(*image, 0x000000FF);
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{24, 800, 600}));
  // The display has not looked at the screen since; Present finds the new
  // depth while restoring and takes the GDI way for this frame already.
  EXPECT_EQ(display->Present(*image, 1, 1, nullptr, -1, -1), S_OK);
  EXPECT_EQ(display->GetScreenBits(), 24);
  EXPECT_EQ(Show(window).At(5, 5), 0x0000FFu);
}

TEST_F(DDrawDisplayTest, RestoresAfterAnInjectedLoss) {
  auto image = Surface(30, 20);
  FillPattern(*image);
  ASSERT_EQ(display->Present(*image, 0, 0, nullptr, 60, 40), DD_OK);
  ASSERT_TRUE(display->GetBackBuffer());

  InjectDisplaySurfaceLoss();
  // The loss strikes the image as well as the display's own surfaces, so its pixels have to be
  // written again before it is shown.
  EXPECT_TRUE(static_cast<CRgbSurfaceImage*>(image.get())->IsLost());
  // The owner fills its lost frame again (locking restores it) and shows it.
  FillPattern(*image);
  EXPECT_EQ(display->Present(*image, 0, 0, nullptr, 60, 40), DD_OK);
  EXPECT_TRUE(display->HasPrimary());
  ASSERT_TRUE(display->GetBackBuffer());
  // The back buffer has to be usable again as well, whether it was restored or made anew; this
  // frame is stretched and passes through it.
  EXPECT_FALSE(display->GetBackBuffer()->IsLost());
  Shown shown = Show(window);
  // At twice the size the last pixel (59, 39) comes from (29, 19).
  EXPECT_EQ(shown.At(59, 39), PositionCode(29, 19));

  // A primary that cannot be restored is made again.
  SetDisplayFaults(DisplayFaults{.failRestore = true});
  InjectDisplaySurfaceLoss();
  // The fault is lifted while the new frame is made and filled, and is set again before Present.
  // The frame is therefore sound, and what cannot be restored is the display's primary.
  SetDisplayFaults(DisplayFaults{});
  image = Surface(30, 20);
  FillPattern(*image);
  SetDisplayFaults(DisplayFaults{.failRestore = true});
  EXPECT_EQ(display->Present(*image, 100, 100, nullptr, -1, -1), DD_OK);
  EXPECT_EQ(Show(window).At(129, 119), PositionCode(29, 19));

  // ... unless the primary cannot be made either.
  SetDisplayFaults(DisplayFaults{.failPrimary = true, .failRestore = true});
  InjectDisplaySurfaceLoss();
  EXPECT_THROW(display->ShowImage(image.get(), 0, 0, nullptr, nullptr, -1, -1), EMyDDrawError);
}

TEST_F(DDrawDisplayTest, CanBlitFourCCIsProbedOnce) {
  // The answer is kept in static state that outlives a test, so it is forgotten here and again at
  // the end; otherwise the result would depend on which test ran first.
  CDDrawDisplay::ResetCanBlitFourCCForTesting();
  const int before = GetDisplayDeviceCount();
  EXPECT_TRUE(CDDrawDisplay::CanBlitFourCC());
  // The count of created devices shows whether the display was asked: the first call creates one,
  // and the second must not create another.
  EXPECT_EQ(GetDisplayDeviceCount(), before + 1);
  SetDisplayDriverCaps(DefaultDisplayDriverCaps() & ~DDCAPS_BLTFOURCC);
  // The capability has just been taken away, so an answer of true can come only from the
  // remembered one.
  EXPECT_TRUE(CDDrawDisplay::CanBlitFourCC());  // remembered
  EXPECT_EQ(GetDisplayDeviceCount(), before + 1);

  CDDrawDisplay::ResetCanBlitFourCCForTesting();
  EXPECT_FALSE(CDDrawDisplay::CanBlitFourCC());
  SetDisplayFaults(DisplayFaults{.failCreate = true});
  CDDrawDisplay::ResetCanBlitFourCCForTesting();
  // When no device can be created the answer is false and no exception gets out.
  EXPECT_FALSE(CDDrawDisplay::CanBlitFourCC());
  CDDrawDisplay::ResetCanBlitFourCCForTesting();
}

TEST_F(DDrawDisplayTest, ReleasedDisplayRefusesToDraw) {
  auto image = std::make_unique<CImageBuffer>(4, 4, 32);
  // After the release there is no primary left to draw on. Both drawing calls must say so with an
  // exception instead of returning as if the image had been shown.
  display->ReleaseSurfaces();
  EXPECT_FALSE(display->HasPrimary());
  EXPECT_THROW(display->DrawMemoryImage(*image, 0, 0, nullptr), EMyDDrawError);
  EXPECT_THROW(display->ShowImage(image.get(), 0, 0, nullptr, nullptr, -1, -1), EMyDDrawError);
}

// ---- memory images ------------------------------------------------------------------------

TEST_F(DDrawDisplayTest, DrawMemoryImageClipsToTheWindowsPartOfTheScreen) {
  struct Case {
    const char* name;
    POINT windowAt;  // screen position of the window
    int x, y;
    bool useRect;
    RECT rect;
  };
  // The rows with other window positions put part of the window off the screen. With the window at
  // x = -50, client columns 0 to 49 are not on the screen, so an image at column 40 loses its
  // first 10 columns. With the window at y = 590, client rows from 10 on are lost, so an image at
  // row 5 keeps 5 of its 10 rows.
  const Case cases[] = {
      {"inside", {100, 60}, 10, 10, false, {}},
      {"left of the window", {100, 60}, -5, 10, false, {}},
      {"above the window", {100, 60}, 10, -3, false, {}},
      {"past the right edge", {100, 60}, 390, 10, false, {}},
      {"past the bottom edge", {100, 60}, 10, 295, false, {}},
      {"past both edges", {100, 60}, 395, 297, false, {}},
      {"outside the window", {100, 60}, 500, 10, false, {}},
      {"far outside", {100, 60}, -100000, 2000000, false, {}},
      {"rectangle inside the image", {100, 60}, 10, 10, true, {5, 2, 9, 6}},
      {"rectangle reaching outside the image", {100, 60}, 10, 10, true, {-2, -2, 5, 5}},
      {"rectangle past the image's far corner", {100, 60}, 10, 10, true, {15, 7, 40, 30}},
      {"window left of the screen", {-50, 60}, 40, 10, false, {}},
      {"window below the screen", {100, 590}, 10, 5, false, {}},
  };
  // One image serves all rows: drawing reads it and each row has its own window, so no marks carry
  // over from one case to the next.
  auto image = std::make_unique<CImageBuffer>(20, 10, 32);
  FillPattern(*image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyWidget target;
    target.move(c.windowAt.x, c.windowAt.y);
    target.resize(400, 300);
    const HWND handle = GetDisplayWindowHandle(&target);
    // Declared after the widget, so it is destroyed first, while its window still exists.
    CDDrawDisplay own(handle, DDSCL_NORMAL);
    ASSERT_EQ(own.DrawMemoryImage(*image, c.x, c.y, c.useRect ? &c.rect : nullptr), S_OK);

    const Shown shown = Show(handle);
    const RECT asked = c.useRect ? c.rect : RECT{0, 0, 20, 10};
    // Each client pixel is checked, both those that must be drawn and those that must stay
    // untouched, so a clip that is off by one on either side is found.
    for (int wy = 0; wy < 300; ++wy) {
      for (int wx = 0; wx < 400; ++wx) {
        // Works backwards from the window to the image. The rectangle's corner lands at (x, y)
        // even if it lies outside the image: with a left edge of -2 drawn at x = 10, client column
        // 12 gives -2 + 2 = 0, the first column of the image, and columns 10 and 11 stay empty.
        const int ix = asked.left + (wx - c.x), iy = asked.top + (wy - c.y);
        const int sx = c.windowAt.x + wx, sy = c.windowAt.y + wy;
        // A pixel must lie in the rectangle asked for, in the image of 20 x 10 and on the screen
        // of 800 x 600, all three at once.
        const bool expected = ix >= asked.left && ix < asked.right && iy >= asked.top &&
                              iy < asked.bottom && ix >= 0 && ix < 20 && iy >= 0 && iy < 10 &&
                              sx >= 0 && sx < 800 && sy >= 0 && sy < 600;
        ASSERT_EQ(shown.Drawn(wx, wy), expected) << wx << "," << wy;
        if (expected) {
          ASSERT_EQ(shown.At(wx, wy), PositionCode(ix, iy)) << wx << "," << wy;
        }
      }
    }
  }
}

TEST_F(DDrawDisplayTest, DrawMemoryImageConvertsTheDepth) {
  auto rgb24 = std::make_unique<CImageBuffer>(5, 3, 24);
  FillPattern(*rgb24);
  ASSERT_EQ(display->DrawMemoryImage(*rgb24, 1, 1, nullptr), S_OK);
  // The image of 5 x 3 starts at (1, 1), so (5, 3) shows its last pixel.
  EXPECT_EQ(Show(window).At(5, 3), PositionCode(4, 2));

  auto palette = std::make_unique<CImageBuffer>(4, 2, 8);
  {
    // The inner braces end the lock before the image is drawn.
    CImageLock lock(*palette);
    std::memset(lock.Bits(), 7, static_cast<std::size_t>(palette->GetImageSize()));
  }
  // The pixels all hold index 7, and a palette entry takes 4 bytes, so the entry starts at byte
  // 28.
  BYTE* entry = palette->GetPalette() + 7 * 4;
  entry[0] = 0x30;  // blue
  entry[1] = 0x20;  // green
  entry[2] = 0x10;  // red
  ASSERT_EQ(display->DrawMemoryImage(*palette, 20, 20, nullptr), S_OK);
  // The three entry bytes must come out as red 0x10, green 0x20 and blue 0x30 at the last pixel of
  // the 4 x 2 image.
  EXPECT_EQ(Show(window).At(23, 21), 0x102030u);
}

TEST_F(DDrawDisplayTest, DrawMemoryImageOnA16BitScreenGoesThroughTheWindowContext) {
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{16, 800, 600}));
  // The display keeps the depth it has read until it looks again; this call makes it take up the
  // 16 bits before the drawing is tested.
  display->RestoreSurfaces();
  ASSERT_EQ(display->GetScreenBits(), 16);
  auto image = std::make_unique<CImageBuffer>(6, 4, 32);
  FillColor(*image, 0x0000FF00);
  // Rows 297 to 299 lie in the window and the fourth row of the image falls below it. The columns
  // 390 to 395 all fit.
  EXPECT_EQ(display->DrawMemoryImage(*image, 390, 297, nullptr), S_OK);
  const Shown shown = Show(window);
  EXPECT_EQ(shown.At(395, 299), 0x00FF00u);
  EXPECT_FALSE(shown.Drawn(389, 297));
}

// ---- YUV frames and overlays -------------------------------------------------------------

std::unique_ptr<CYuvImage> GreyFrame(int w, int h, BYTE luma) {
  auto frame = std::make_unique<CYuvImage>(w, h, 3);
  std::memset(frame->GetYPlane(), luma, static_cast<std::size_t>(frame->GetYSize()));
  std::memset(frame->GetUPlane(), 128, static_cast<std::size_t>(frame->GetUSize()));
  std::memset(frame->GetVPlane(), 128, static_cast<std::size_t>(frame->GetVSize()));
  return frame;
}

TEST_F(DDrawDisplayTest, YuvFrameThroughAYuy2Surface) {
  auto frame = GreyFrame(16, 8, 235);
  // A YUV frame needs a surface to be converted into. Without one the call answers S_FALSE, which
  // is a success code, so a caller that tests with FAILED would not notice it.
  EXPECT_EQ(display->ShowImage(frame.get(), 0, 0, nullptr, nullptr, -1, -1), S_FALSE);

  auto same = Surface(16, 8, 0, false, 3);
  ASSERT_TRUE(same);
  EXPECT_EQ(display->ShowImage(frame.get(), 10, 10, same.get(), nullptr, -1, -1), DD_OK);
  Shown shown = Show(window);
  // Luma 235 is the white level of video range, so the colour-converting blit must give full
  // white.
  EXPECT_EQ(shown.At(10, 10), 0xFFFFFFu);
  EXPECT_EQ(shown.At(25, 17), 0xFFFFFFu);
  EXPECT_FALSE(shown.Drawn(26, 10));

  // A larger target takes the frame in its corner; only the frame is shown.
  auto larger = Surface(32, 16, 0, false, 3);
  // Gives the area beside the frame a known content before the frame is copied into the corner.
  larger->Clear();
  EXPECT_EQ(display->ShowImage(frame.get(), 100, 100, larger.get(), nullptr, -1, -1), DD_OK);
  shown = Show(window);
  EXPECT_EQ(shown.At(115, 107), 0xFFFFFFu);
  // The frame covers columns 100 to 115 and rows 100 to 107, so the first column and the first row
  // past it must be unmarked.
  EXPECT_FALSE(shown.Drawn(116, 100));
  EXPECT_FALSE(shown.Drawn(100, 108));

  auto smaller = Surface(8, 8, 0, false, 3);
  // Eight columns cannot hold a frame 16 wide, and the call refuses it instead of cutting it.
  EXPECT_EQ(display->ShowImage(frame.get(), 0, 0, smaller.get(), nullptr, -1, -1), E_INVALIDARG);

  // Without colour-converting blits the blit fails.
  SetDisplayDriverCaps(DefaultDisplayDriverCaps() & ~DDCAPS_BLTFOURCC);
  // `same` worked above with the same frame, so the missing capability is the one thing that has
  // changed.
  EXPECT_THROW(display->ShowImage(frame.get(), 0, 0, same.get(), nullptr, -1, -1), EMyDDrawError);
}

TEST_F(DDrawDisplayTest, YuvFrameThroughAnRgbSurface) {
  auto frame = GreyFrame(16, 8, 200);
  auto target = Surface(16, 8);
  // The frame is converted to RGB in the target and then stretched from 16 x 8 to 32 x 16, so it
  // ends at (61, 55).
  EXPECT_EQ(display->ShowImage(frame.get(), 30, 40, target.get(), nullptr, 32, 16), DD_OK);
  const Shown shown = Show(window);
  for (const POINT p : {POINT{30, 40}, POINT{61, 55}}) {
    const DWORD c = shown.At(p.x, p.y);
    // The brightness may be off by up to 4, but the three bytes must agree exactly, because
    // neutral chroma must not leave a tint.
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 200, 4);
    EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
    EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
  }
  EXPECT_FALSE(shown.Drawn(62, 40));
}

TEST_F(DDrawDisplayTest, OverlayShowsThroughTheColourKey) {
  auto frame = GreyFrame(16, 8, 235);
  auto overlay = Surface(16, 8, 0, false, 4);
  ASSERT_TRUE(overlay);
  // The overlay is visible where the window holds the key colour, so the key has to be painted
  // before the overlay is shown. It fills the client area to its last pixel.
  display->PaintColorKey();
  Shown shown = Show(window);
  EXPECT_EQ(shown.At(0, 0), 0x100010u);
  EXPECT_EQ(shown.At(399, 299), 0x100010u);

  EXPECT_EQ(display->ShowImage(frame.get(), 20, 30, overlay.get(), nullptr, -1, -1), DD_OK);
  shown = Show(window);
  EXPECT_EQ(shown.At(20, 30), 0xFFFFFFu);
  EXPECT_EQ(shown.At(35, 37), 0xFFFFFFu);
  // The frame covers columns 20 to 35, so the key colour itself shows again from column 36.
  EXPECT_EQ(shown.At(36, 37), 0x100010u);

  // Where the owner painted something else the overlay does not show.
  auto cover = std::make_unique<CImageBuffer>(4, 4, 32);
  FillColor(*cover, 0x00000000);
  // The cover takes columns 20 to 23 and rows 30 to 33. It overwrites the key there, while (25,
  // 31) still holds the key and goes on showing the overlay, without another call to ShowImage.
  ASSERT_EQ(display->DrawMemoryImage(*cover, 20, 30, nullptr), S_OK);
  shown = Show(window);
  EXPECT_EQ(shown.At(21, 31), 0x000000u);
  EXPECT_EQ(shown.At(25, 31), 0xFFFFFFu);
}

TEST_F(DDrawDisplayTest, OverlayIsCutAtTheScreenEdge) {
  // The window now ends exactly at the right edge of the screen, 700 + 100 = 800.
  widget->move(700, 500);
  widget->resize(100, 100);
  display->PaintColorKey();
  auto overlay = Surface(40, 40, 0, false, 4);
  ASSERT_TRUE(overlay);
  // Left half white, right half black.
  const RECT left{0, 0, 20, 40}, right{20, 0, 40, 40};
  auto* yuv = static_cast<CYuvSurfaceImage*>(overlay.get());
  // A fill value holds two YUY2 pixels: luma 0xEB or 0x10 in the even bytes and neutral chroma
  // 0x80 in the others.
  yuv->ColorFill(&left, 0x80EB80EBu);
  yuv->ColorFill(&right, 0x80108010u);

  // At client (80, 10) the overlay would reach screen x 820: the part past
  // x 800 is cut, and so is the right half of the picture.
  EXPECT_EQ(display->ShowOverlay(*overlay, 80, 10, nullptr, 40, 40), DD_OK);
  Shown shown = Show(window);
  EXPECT_EQ(shown.At(80, 10), 0xFFFFFFu);
  // Column 99 is the last one on the screen and shows picture column 19, the last of the white
  // half. Had the picture been squeezed into the remaining 20 columns instead of cut, black would
  // appear here.
  EXPECT_EQ(shown.At(99, 49), 0xFFFFFFu);
  EXPECT_EQ(shown.At(79, 10), 0x100010u);

  // Cut at the left edge as well: the window's left part is off screen.
  widget->move(-20, 100);
  display->PaintColorKey();
  EXPECT_EQ(display->ShowOverlay(*overlay, 0, 0, nullptr, 40, 40), DD_OK);
  shown = Show(window);
  EXPECT_EQ(shown.At(20, 0), 0x000000u);  // the picture's right half

  // Entirely off screen: hidden, no failure.
  widget->move(900, 100);
  EXPECT_EQ(display->ShowOverlay(*overlay, 0, 0, nullptr, 40, 40), DD_OK);
  // Success alone would not prove this case, so the window is asked whether the overlay is still
  // shown.
  EXPECT_FALSE(CDisplayWindow::ForHandle(window)->IsOverlayShown(GetDisplaySurfaceObject(*overlay)));
}

TEST_F(DDrawDisplayTest, VersionProbeAsksTheDisplayLayer) {
  InstallDisplayVersionProbe();
  DWORD packed = 0, major = 0, minor = 0;
  ASSERT_EQ(GetDirectXVersion(&packed, &major, &minor), S_OK);
  EXPECT_EQ(major, 9u);
  EXPECT_EQ(minor, 0u);
  // The packed form is (major * 256 + minor) * 256 + letter, where no letter counts as 0.
  EXPECT_EQ(packed, 9u * 256 * 256);
  const DisplayRuntimeVersion older{8, 1, 'A'};
  SetDisplayRuntimeVersionForTesting(&older);
  ASSERT_EQ(GetDirectXVersion(&packed, &major, &minor), S_OK);
  // The letter A counts as 1, so version 8.1 with A packs to 0x080101.
  EXPECT_EQ(packed, (8u * 256 + 1) * 256 + 1);
  SetDisplayRuntimeVersionForTesting(nullptr);
  SetDisplayFaults(DisplayFaults{.failCreate = true});
  // A failed creation is no error of the query itself: it still answers S_OK, and the version of 0
  // carries the message.
  ASSERT_EQ(GetDirectXVersion(&packed, &major, &minor), S_OK);
  EXPECT_EQ(major, 0u);  // no display: the probe cannot tell
  // The probe is installed for the whole process, so it is taken out again for the tests that
  // follow.
  SetDirectXVersionProbe({});
}

// A view that draws its frame through the display while it paints, as the
// program's views do.
class FrameView : public QWidget {
 public:
  // Neither pointer is owned. A paint that comes while one of them is null draws just the grey
  // background.
  CDDrawDisplay* display = nullptr;
  CBaseImage* frame = nullptr;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    // The frame of 20 x 10 is shown at twice its size, so this also goes through the stretching
    // path in the middle of a paint.
    if (display && frame) display->ShowImage(frame, 10, 10, nullptr, nullptr, 40, 20);
  }
};

// Guards against a loop: if showing a frame during a paint asked the window for another paint,
// that paint would show the frame again, and so on without end.
TEST(DDrawDisplayPaintTest, DrawingWhilePaintingShowsAtOnceAndDoesNotRepaintForever) {
  ResetDisplayScreen();
  FrameView view;
  view.resize(120, 80);
  // Declared after the view and therefore destroyed before it, while the window still exists.
  CDDrawDisplay display(GetDisplayWindowHandle(&view), DDSCL_NORMAL);
  auto frame = display.CreateSurfaceImage(20, 10, 0, false, 0);
  ASSERT_TRUE(frame);
  FillColor(*frame, 0x00336699);
  view.display = &display;
  view.frame = frame.get();
  view.show();
  // The first rounds let the paints caused by showing the window run out. The count is then taken,
  // and the same number of further rounds must not raise it.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const int settled = view.paints;
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(view.paints, settled);

  const QImage grabbed = view.grab().toImage();
  EXPECT_EQ(grabbed.pixel(10, 10) & 0xFFFFFF, 0x336699u);
  // The frame covers 40 x 20 pixels from (10, 10), so (49, 29) is its last one and (50, 30) is
  // background again.
  EXPECT_EQ(grabbed.pixel(49, 29) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(grabbed.pixel(50, 30) & 0xFFFFFF, 0x808080u);
  // Cleared before the surfaces go, because a later paint would otherwise draw through a released
  // display, which throws.
  view.display = nullptr;
  display.ReleaseSurfaces();
}

}  // namespace
