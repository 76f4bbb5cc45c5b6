// The display layer: surfaces in memory, blits, the primary in a window,
// overlays, losses and mode changes.

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstring>
#include <memory>

#include "platform/ui/display/display_caps.h"
#include "platform/ui/display/display_device.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/region.h"
#include "testing/ui/grey_widget.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A null format leaves DDSD_PIXELFORMAT out of the flags, which asks for a surface in the screen's
// own format. The caps go through unchanged, so the tests also use this helper for overlays,
// system-memory surfaces and a deliberately wrong primary.
DDSURFACEDESC Offscreen(int w, int h, DWORD caps, const DDPIXELFORMAT* format) {
  DDSURFACEDESC d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
  d.dwWidth = static_cast<DWORD>(w);
  d.dwHeight = static_cast<DWORD>(h);
  d.ddsCaps = caps;
  if (format) d.ddpfPixelFormat = *format;
  return d;
}

DDPIXELFORMAT Rgb(int bits) { return ScreenPixelFormat(bits); }

// The bit count is 16 whatever the code, so a request for YV12 carries it as well as one for YUY2.
DDPIXELFORMAT FourCC(DWORD code) {
  DDPIXELFORMAT f;
  f.dwFlags = DDPF_FOURCC;
  f.dwFourCC = code;
  f.dwRGBBitCount = 16;
  return f;
}

// A flag of 0 leaves a plain RGB format of that depth with no palette bit, which is how the
// creation test builds its refused 8-bit request.
DDPIXELFORMAT Palette(int bits, DWORD flag) {
  DDPIXELFORMAT f;
  f.dwFlags = DDPF_RGB | flag;
  f.dwRGBBitCount = static_cast<DWORD>(bits);
  return f;
}

// Fills a 32-bit surface: pixel (x, y) = 0x00RRGGBB of `color(x, y)`.
template <typename F>
void Fill32(CDisplaySurfaceObject& s, F color) {
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  // ASSERT_EQ leaves this helper and not the test that called it, so after a failed lock the test
  // runs on with an unfilled surface and the failure recorded.
  ASSERT_EQ(s.Lock(&bits, &pitch), DD_OK);
  const auto& d = s.GetSurfaceDesc();
  for (DWORD y = 0; y < d.dwHeight; ++y) {
    for (DWORD x = 0; x < d.dwWidth; ++x) {
      const DWORD c = color(static_cast<int>(x), static_cast<int>(y));
      // Rows are stepped by the pitch and not by the width times 4, because rows carry padding: a
      // 32-bit row of 10 pixels holds 40 bytes but has a pitch of 48.
      std::memcpy(bits + y * pitch + x * 4, &c, 4);
    }
  }
  ASSERT_EQ(s.Unlock(), DD_OK);
}

// Takes its own lock, so it must not be called while the test holds one on the same surface. The
// marker for a failed lock has a non-zero top byte and so cannot equal an expected 0x00RRGGBB
// value. All 32 bits are returned, so comparisons cover the unused top byte too.
DWORD Pixel32(CDisplaySurfaceObject& s, int x, int y) {
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  if (s.Lock(&bits, &pitch) != DD_OK) return 0xDEADBEEF;
  DWORD c = 0;
  std::memcpy(&c, bits + y * pitch + x * 4, 4);
  s.Unlock();
  return c;
}

// Reads the composed picture at client coordinates, overlays included. QImage::pixel puts alpha in
// the top byte, which is masked off so that results compare with plain 0x00RRGGBB numbers.
DWORD Shown(HWND window, int x, int y) {
  return ComposeDisplayWindow(window).pixel(x, y) & 0x00FFFFFF;
}

// Gives each test a 32-bit 800 x 600 screen, a grey window on it and a device bound to that
// window. Surfaces a test makes are locals of its body, so they are gone before TearDown lets go
// of the device.
class DisplayLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Display state is global to the process, so it is reset before the mode is set; otherwise the
    // caps, faults or mode of an earlier test would leak into this one.
    ResetDisplayScreen();
    ChangeDisplayMode(DisplayMode{32, 800, 600});
    widget = std::make_unique<GreyWidget>();
    // Position and size fix the numbers used throughout: the client area covers screen x 100 to
    // 299 and y 60 to 209, so screen point (103, 62) is client point (3, 2).
    widget->move(100, 60);
    widget->resize(200, 150);
    window = GetDisplayWindowHandle(widget.get());
    ASSERT_EQ(CDisplayDevice::Create(&device), DD_OK);
    // The window named here is the one the primary draws into as long as no clipper names another.
    ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  }
  // The device goes before the widget its cooperative level refers to. The final reset matters
  // because tests that change driver caps or inject faults do not put them back themselves.
  void TearDown() override {
    device.reset();
    widget.reset();
    ResetDisplayScreen();
  }

  // Uses EXPECT_EQ because gtest's ASSERT macros cannot be used in a function that returns a
  // value. After a refusal the failure is recorded and the caller gets the pointer as creation
  // left it, which may be null.
  std::unique_ptr<CDisplaySurfaceObject> Make(const DDSURFACEDESC& d) {
    std::unique_ptr<CDisplaySurfaceObject> s;
    EXPECT_EQ(device->CreateSurface(d, &s), DD_OK);
    return s;
  }
  // Passes the caps alone: size and format come from the screen, and a primary request that brings
  // its own size is refused with DDERR_INVALIDPARAMS.
  std::unique_ptr<CDisplaySurfaceObject> MakePrimary() {
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps = DDSCAPS_PRIMARYSURFACE;
    return Make(d);
  }

  std::unique_ptr<GreyWidget> widget;
  HWND window = nullptr;
  std::unique_ptr<CDisplayDevice> device;
};

// ---- creation ---------------------------------------------------------------------------------

TEST_F(DisplayLayerTest, SurfaceRequestsAreCheckedAgainstTheDriver) {
  // Starts from the 16-bit screen format and moves the red and green masks to 5-5-5 positions.
  // Depth and flags stay those of an accepted format, so a refusal can come from nothing but the
  // masks.
  const DDPIXELFORMAT rgb555 = [] {
    DDPIXELFORMAT f = Rgb(16);
    f.dwRBitMask = 0x7C00;
    f.dwGBitMask = 0x03E0;
    return f;
  }();
  const DDPIXELFORMAT rgb32 = Rgb(32), rgb24 = Rgb(24), rgb16 = Rgb(16);
  const DDPIXELFORMAT yuy2 = FourCC(kFourCCYuy2), yv12 = FourCC(kFourCCYv12);
  const DDPIXELFORMAT uyvy = FourCC(MakeFourCC('U', 'Y', 'V', 'Y'));
  const DDPIXELFORMAT pal8 = Palette(8, DDPF_PALETTEINDEXED8), pal4 = Palette(4, DDPF_PALETTEINDEXED4);
  const DDPIXELFORMAT pal8NoFlag = Palette(8, 0);
  const DDPIXELFORMAT none{};
  struct Case {
    const char* name;
    DDSURFACEDESC request;
    HRESULT expected;
    std::int64_t pitch;
  };
  // The caps value stays filled in and just its flag is cleared, so the case shows that the flag
  // decides whether a field counts. The missing width below works the same way.
  DDSURFACEDESC noCaps = Offscreen(10, 10, DDSCAPS_OFFSCREENPLAIN, &rgb32);
  noCaps.dwFlags &= ~DDSD_CAPS;
  DDSURFACEDESC noWidth = Offscreen(10, 10, DDSCAPS_OFFSCREENPLAIN, &rgb32);
  noWidth.dwFlags &= ~DDSD_WIDTH;
  DDSURFACEDESC sizedPrimary = Offscreen(10, 10, DDSCAPS_PRIMARYSURFACE, nullptr);
  // The expected pitches are row sizes rounded up to a multiple of 16 bytes. Ten 24-bit pixels
  // take 30 bytes and give 32; ten 16-bit pixels take 20 and give 32; 33 pixels of 4 bits take 17
  // bytes and also give 32. The 0 in the refused cases is never compared.
  const Case cases[] = {
      {"32-bit", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &rgb32), DD_OK, 48},
      {"24-bit", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &rgb24), DD_OK, 32},
      {"16-bit 5-6-5", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &rgb16), DD_OK, 32},
      {"8-bit palette", Offscreen(10, 3, DDSCAPS_SYSTEMMEMORY, &pal8), DD_OK, 16},
      {"4-bit palette", Offscreen(33, 3, DDSCAPS_SYSTEMMEMORY, &pal4), DD_OK, 32},
      {"screen format", Offscreen(3, 3, DDSCAPS_OFFSCREENPLAIN, nullptr), DD_OK, 16},
      {"YUY2 plain", Offscreen(9, 4, DDSCAPS_OFFSCREENPLAIN, &yuy2), DD_OK, 32},
      {"YV12 overlay", Offscreen(8, 4, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, &yv12), DD_OK, 16},
      {"5-5-5 refused", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &rgb555), DDERR_INVALIDPIXELFORMAT, 0},
      {"other FourCC", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &uyvy), DDERR_INVALIDPIXELFORMAT, 0},
      {"8 bits without palette", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &pal8NoFlag),
       DDERR_INVALIDPIXELFORMAT, 0},
      {"no format flags", Offscreen(10, 3, DDSCAPS_OFFSCREENPLAIN, &none), DDERR_INVALIDPIXELFORMAT, 0},
      {"RGB overlay", Offscreen(10, 3, DDSCAPS_OVERLAY, &rgb32), DDERR_INVALIDPIXELFORMAT, 0},
      {"overlay in system memory", Offscreen(10, 3, DDSCAPS_OVERLAY | DDSCAPS_SYSTEMMEMORY, &yuy2),
       DDERR_INVALIDPARAMS, 0},
      {"no caps", noCaps, DDERR_INVALIDPARAMS, 0},
      {"no width", noWidth, DDERR_INVALIDPARAMS, 0},
      {"zero height", Offscreen(10, 0, DDSCAPS_OFFSCREENPLAIN, &rgb32), DDERR_INVALIDPARAMS, 0},
      {"too wide", Offscreen(20000, 2, DDSCAPS_OFFSCREENPLAIN, &rgb32), DDERR_INVALIDPARAMS, 0},
      {"primary with a size", sizedPrimary, DDERR_INVALIDPARAMS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDisplaySurfaceObject> s;
    EXPECT_EQ(device->CreateSurface(c.request, &s), c.expected);
    // A refused request has to leave the output pointer null, so callers can test either the
    // result or the pointer.
    EXPECT_EQ(s != nullptr, c.expected == DD_OK);
    if (s) {
      EXPECT_EQ(s->GetSurfaceDesc().lPitch, c.pitch);
    }
  }
}

TEST_F(DisplayLayerTest, OverlaysNeedTheDriversOverlayCapability) {
  // The bit is removed after SetUp made the device, so the refusal below depends on surface
  // creation looking at the current driver caps and not at a set remembered from device creation.
  SetDisplayDriverCaps(DefaultDisplayDriverCaps() & ~DDCAPS_OVERLAY);
  const DDPIXELFORMAT yuy2 = FourCC(kFourCCYuy2);
  std::unique_ptr<CDisplaySurfaceObject> s;
  EXPECT_EQ(device->CreateSurface(Offscreen(8, 8, DDSCAPS_OVERLAY, &yuy2), &s), DDERR_NOOVERLAYHW);
  EXPECT_EQ(s, nullptr);
}

TEST_F(DisplayLayerTest, PrimaryDescribesTheScreen) {
  auto primary = MakePrimary();
  ASSERT_TRUE(primary);
  const DDSURFACEDESC& d = primary->GetSurfaceDesc();
  EXPECT_EQ(d.dwWidth, 800u);
  EXPECT_EQ(d.dwHeight, 600u);
  EXPECT_EQ(d.ddpfPixelFormat, ScreenPixelFormat(32));
  EXPECT_TRUE(d.ddsCaps & DDSCAPS_PRIMARYSURFACE);
  // The description covers the whole screen, but drawing reaches just the client area: origin
  // (100, 60) plus 200 x 150, with the right and bottom edges exclusive.
  EXPECT_EQ(primary->GetReachableArea(), (RECT{100, 60, 300, 210}));
}

TEST_F(DisplayLayerTest, InjectedFaultsRefuseCreation) {
  // Each call replaces the whole set of faults, since members not named in the initializer take
  // their defaults. The steps below therefore test one fault at a time without clearing the
  // previous one.
  SetDisplayFaults(DisplayFaults{.failCreate = true});
  std::unique_ptr<CDisplayDevice> other;
  EXPECT_EQ(CDisplayDevice::Create(&other), DDERR_GENERIC);
  EXPECT_EQ(other, nullptr);
  EXPECT_FALSE(IsDisplayAvailable());
  // The three outputs may be null when the caller wants nothing but the result.
  EXPECT_EQ(GetDisplayRuntimeVersion(nullptr, nullptr, nullptr), E_FAIL);

  // The fixture's device was made before the creation fault was set, so it is still there to test
  // faults at the later stages.
  SetDisplayFaults(DisplayFaults{.failCooperativeLevel = true});
  EXPECT_EQ(device->SetCooperativeLevel(window, DDSCL_NORMAL), DDERR_GENERIC);
  SetDisplayFaults(DisplayFaults{.failPrimary = true});
  std::unique_ptr<CDisplaySurfaceObject> s;
  DDSURFACEDESC p;
  p.dwFlags = DDSD_CAPS;
  p.ddsCaps = DDSCAPS_PRIMARYSURFACE;
  EXPECT_EQ(device->CreateSurface(p, &s), DDERR_OUTOFMEMORY);
  SetDisplayFaults(DisplayFaults{.failSurfaces = true});
  EXPECT_EQ(device->CreateSurface(Offscreen(4, 4, DDSCAPS_OFFSCREENPLAIN, nullptr), &s),
            DDERR_OUTOFMEMORY);
  // Also shows that failSurfaces spares the primary, and that the earlier failPrimary is no longer
  // in force.
  EXPECT_EQ(device->CreateSurface(p, &s), DD_OK);
  SetDisplayFaults(DisplayFaults{.failClipper = true});
  std::shared_ptr<CDisplayClipper> clipper;
  EXPECT_EQ(device->CreateClipper(&clipper), DDERR_OUTOFMEMORY);
  // The clipper fault still in force has no bearing on this call; it is the flags value of 0 that
  // is refused.
  EXPECT_EQ(device->SetCooperativeLevel(window, 0), DDERR_INVALIDPARAMS);
}

// ---- locks and blits ------------------------------------------------------------------------

TEST_F(DisplayLayerTest, StretchingBlitTakesTheNearestPixel) {
  const DDPIXELFORMAT rgb32 = Rgb(32);
  auto src = Make(Offscreen(4, 2, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  auto dst = Make(Offscreen(8, 4, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  // Gives each source pixel its own colour: pixel (x, y) is 0x10 * (x + 1) + 0x1000 * y, so (3, 1)
  // holds 0x1040. The + 1 keeps column 0 of the first row from being black, which an unwritten
  // pixel could also be.
  Fill32(*src, [](int x, int y) { return static_cast<DWORD>(0x10 * (x + 1) + 0x1000 * y); });
  // With null rectangles the whole 4 x 2 source is stretched over the whole 8 x 4 target, so each
  // source pixel covers a 2 x 2 block. Target (5, 3) takes source (2, 1), which is 0x1030. Any
  // blending between neighbours would give values that fail the exact comparison.
  ASSERT_EQ(dst->Blt(nullptr, *src, nullptr, DDBLT_WAIT), DD_OK);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(Pixel32(*dst, x, y), static_cast<DWORD>(0x10 * (x / 2 + 1) + 0x1000 * (y / 2)))
          << x << "," << y;
    }
  }
  // A source rectangle into a destination rectangle, the rest untouched.
  ASSERT_EQ(dst->ColorFill(nullptr, 0x00ABCDEF), DD_OK);
  const RECT from{1, 0, 3, 1}, into{5, 2, 7, 3};
  // Both rectangles are 2 x 1, so nothing is stretched: (5, 2) takes source (1, 0) = 0x20 and (6,
  // 2) takes source (2, 0) = 0x30. The neighbours checked after that prove the right and bottom
  // edges exclusive.
  ASSERT_EQ(dst->Blt(&into, *src, &from, DDBLT_WAIT), DD_OK);
  EXPECT_EQ(Pixel32(*dst, 5, 2), 0x20u);
  EXPECT_EQ(Pixel32(*dst, 6, 2), 0x30u);
  EXPECT_EQ(Pixel32(*dst, 4, 2), 0x00ABCDEFu);
  EXPECT_EQ(Pixel32(*dst, 7, 2), 0x00ABCDEFu);
  EXPECT_EQ(Pixel32(*dst, 5, 3), 0x00ABCDEFu);
}

TEST_F(DisplayLayerTest, BlitRefusals) {
  const DDPIXELFORMAT rgb32 = Rgb(32), rgb16 = Rgb(16), yuy2 = FourCC(kFourCCYuy2);
  auto a = Make(Offscreen(8, 8, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  auto b = Make(Offscreen(8, 8, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  auto c16 = Make(Offscreen(8, 8, DDSCAPS_OFFSCREENPLAIN, &rgb16));
  auto y = Make(Offscreen(8, 8, DDSCAPS_OFFSCREENPLAIN, &yuy2));
  // The first rectangle reaches column 9 of a surface 8 wide; the second has equal left and right
  // edges and so no width. Both are refused outright instead of being cut to fit.
  const RECT outside{4, 4, 9, 8}, empty{2, 2, 2, 5};
  EXPECT_EQ(a->Blt(&outside, *b, nullptr, DDBLT_WAIT), DDERR_INVALIDRECT);
  EXPECT_EQ(a->Blt(nullptr, *b, &outside, DDBLT_WAIT), DDERR_INVALIDRECT);
  EXPECT_EQ(a->Blt(&empty, *b, nullptr, DDBLT_WAIT), DDERR_INVALIDRECT);
  // Blits do not convert between RGB depths, nor from RGB to YUV as the next line shows. The one
  // conversion these tests see succeed is from YUV to RGB.
  EXPECT_EQ(a->Blt(nullptr, *c16, nullptr, DDBLT_WAIT), DDERR_UNSUPPORTED);
  EXPECT_EQ(y->Blt(nullptr, *a, nullptr, DDBLT_WAIT), DDERR_UNSUPPORTED);

  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  ASSERT_EQ(b->Lock(&bits, &pitch), DD_OK);
  // A lock is exclusive: while it is held, a second lock, a blit from the surface and a fill of it
  // all report busy. None of these failures ends the lock, so the Unlock below still succeeds, and
  // the one after it finds nothing locked.
  EXPECT_EQ(b->Lock(&bits, &pitch), DDERR_SURFACEBUSY);
  EXPECT_EQ(a->Blt(nullptr, *b, nullptr, DDBLT_WAIT), DDERR_SURFACEBUSY);
  EXPECT_EQ(b->ColorFill(nullptr, 0), DDERR_SURFACEBUSY);
  ASSERT_EQ(b->Unlock(), DD_OK);
  EXPECT_EQ(b->Unlock(), DDERR_NOTLOCKED);
  a->SetBusyForTesting(true);
  // DDBLT_WAIT does not make the call wait for a busy surface here; callers get DDERR_SURFACEBUSY
  // back and must handle it.
  EXPECT_EQ(a->Blt(nullptr, *b, nullptr, DDBLT_WAIT), DDERR_SURFACEBUSY);
  a->SetBusyForTesting(false);
  EXPECT_EQ(a->Blt(nullptr, *b, nullptr, DDBLT_WAIT), DD_OK);

  SetDisplayDriverCaps(DefaultDisplayDriverCaps() & ~DDCAPS_BLTSTRETCH);
  const RECT half{0, 0, 4, 4};
  // Fitting the whole 8 x 8 source into 4 x 4 needs the stretch capability. The same target with a
  // source of equal size needs none and goes through.
  EXPECT_EQ(a->Blt(&half, *b, nullptr, DDBLT_WAIT), DDERR_UNSUPPORTED);
  EXPECT_EQ(a->Blt(&half, *b, &half, DDBLT_WAIT), DD_OK);
}

TEST_F(DisplayLayerTest, YuvBlitConvertsOnlyWhenTheDriverOffersIt) {
  const DDPIXELFORMAT rgb32 = Rgb(32), yuy2 = FourCC(kFourCCYuy2);
  auto y = Make(Offscreen(4, 2, DDSCAPS_OFFSCREENPLAIN, &yuy2));
  auto rgb = Make(Offscreen(4, 2, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  // Pairs: white (235, 128, 128), black (16, 128, 128); red-ish chroma.
  ASSERT_EQ(y->ColorFill(nullptr, 0x8010'80EBu), DD_OK);  // Y0 235, U 128, Y1 16, V 128
  // One fill value covers two neighbouring pixels, stored low byte first as Y0, U, Y1, V. Even
  // columns therefore turn white and odd ones black, and video-range luma 235 and 16 must widen to
  // the full 255 and 0.
  ASSERT_EQ(rgb->Blt(nullptr, *y, nullptr, DDBLT_WAIT), DD_OK);
  EXPECT_EQ(Pixel32(*rgb, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(Pixel32(*rgb, 1, 0), 0x00000000u);
  EXPECT_EQ(Pixel32(*rgb, 2, 1), 0x00FFFFFFu);
  ASSERT_EQ(y->ColorFill(nullptr, 0xF051'5A51u), DD_OK);  // pure red: Y 81, U 90, V 240
  ASSERT_EQ(rgb->Blt(nullptr, *y, nullptr, DDBLT_WAIT), DD_OK);
  // The limits leave room for rounding. With the usual BT.601 video-range factors, red comes to
  // about 1.164 * (81 - 16) + 1.596 * (240 - 128), or 254, while green and blue fall just below 0
  // and are cut there.
  const DWORD red = Pixel32(*rgb, 3, 1);
  EXPECT_GE((red >> 16) & 0xFF, 250u);
  EXPECT_LE((red >> 8) & 0xFF, 4u);
  EXPECT_LE(red & 0xFF, 4u);

  SetDisplayDriverCaps(DefaultDisplayDriverCaps() & ~DDCAPS_BLTFOURCC);
  EXPECT_EQ(rgb->Blt(nullptr, *y, nullptr, DDBLT_WAIT), DDERR_UNSUPPORTED);
}

// ---- losses and mode changes ---------------------------------------------------------------

TEST_F(DisplayLayerTest, LossTakesVideoMemoryAndRestoreGivesItBackEmpty) {
  const DDPIXELFORMAT rgb32 = Rgb(32);
  // The request names no memory, yet a plain offscreen surface is expected to be lost with video
  // memory. The next one asks for system memory and must outlive the loss.
  auto video = Make(Offscreen(4, 4, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  auto system = Make(Offscreen(4, 4, DDSCAPS_SYSTEMMEMORY, &rgb32));
  auto primary = MakePrimary();
  ASSERT_EQ(video->ColorFill(nullptr, 0x123456), DD_OK);
  ASSERT_EQ(system->ColorFill(nullptr, 0x123456), DD_OK);

  InjectDisplaySurfaceLoss();
  EXPECT_TRUE(video->IsLost());
  EXPECT_TRUE(primary->IsLost());
  EXPECT_FALSE(system->IsLost());
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  EXPECT_EQ(video->Lock(&bits, &pitch), DDERR_SURFACELOST);
  EXPECT_EQ(system->Blt(nullptr, *video, nullptr, DDBLT_WAIT), DDERR_SURFACELOST);
  // The refused blit must have left its target untouched, and system memory keeps its content
  // through a loss.
  EXPECT_EQ(Pixel32(*system, 3, 3), 0x123456u);

  EXPECT_EQ(video->Restore(), DD_OK);
  EXPECT_EQ(primary->Restore(), DD_OK);
  EXPECT_FALSE(video->IsLost());
  // Restore returns the memory but not the picture: the earlier 0x123456 is gone and the pixel
  // reads 0, so owners have to draw again.
  EXPECT_EQ(Pixel32(*video, 3, 3), 0u);

  // The surfaces were restored above, so a second loss is needed before Restore has anything to
  // fail at. A failed Restore leaves the surface lost.
  SetDisplayFaults(DisplayFaults{.failRestore = true});
  InjectDisplaySurfaceLoss();
  EXPECT_EQ(video->Restore(), DDERR_GENERIC);
  EXPECT_TRUE(video->IsLost());
}

TEST_F(DisplayLayerTest, ModeChangeLeavesOldPrimariesUnrestorable) {
  auto primary = MakePrimary();
  const DDPIXELFORMAT rgb32 = Rgb(32);
  auto offscreen = Make(Offscreen(4, 4, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  // A depth of 15 bits and a width of 0 are both refused by returning false. The primary is not
  // checked until the valid change that follows.
  EXPECT_FALSE(ChangeDisplayMode(DisplayMode{15, 800, 600}));
  EXPECT_FALSE(ChangeDisplayMode(DisplayMode{16, 0, 600}));
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{16, 640, 480}));
  EXPECT_TRUE(primary->IsLost());
  // A primary takes its size and format from the screen it was made for, so after a mode change it
  // cannot come back. A new one must be created, as is done below.
  EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
  EXPECT_EQ(offscreen->Restore(), DD_OK);  // its own format does not depend on the screen
  auto fresh = MakePrimary();
  EXPECT_EQ(fresh->GetSurfaceDesc().ddpfPixelFormat, ScreenPixelFormat(16));
  EXPECT_EQ(fresh->GetSurfaceDesc().dwWidth, 640u);
  EXPECT_EQ(GetDisplayMode().bitsPerPixel, 16);
}

// ---- the primary in its window ------------------------------------------------------------------

TEST_F(DisplayLayerTest, PrimaryBlitLandsInTheWindowAtScreenCoordinates) {
  auto primary = MakePrimary();
  const DDPIXELFORMAT rgb32 = Rgb(32);
  auto src = Make(Offscreen(20, 10, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  ASSERT_EQ(src->ColorFill(nullptr, 0x00FF0000), DD_OK);

  // Partly left of the window: only the window's pixels change.
  const RECT dest{90, 70, 110, 80};
  ASSERT_EQ(primary->Blt(&dest, *src, nullptr, DDBLT_WAIT), DD_OK);
  QImage drawn;
  // The second image is a mask of what the display drew: 255 where it drew and 0 elsewhere.
  const QImage shown = ComposeDisplayWindow(window, &drawn);
  ASSERT_EQ(shown.size(), QSize(200, 150));
  // The target spans screen x 90 to 109 and y 70 to 79. Less the window origin (100, 60), that is
  // client x -10 to 9 and y 10 to 19, so red runs from (0, 10) to (9, 19), and columns 10 onwards
  // and rows 20 onwards stay untouched.
  EXPECT_EQ(shown.pixel(0, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(9, 19) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(shown.pixel(0, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(qGray(drawn.pixel(5, 15)), 255);
  EXPECT_EQ(qGray(drawn.pixel(10, 15)), 0);

  // What the window shows: the display's pixels where it drew, the window's
  // own painting elsewhere.
  const QImage grabbed = widget->grab().toImage();
  EXPECT_EQ(grabbed.pixel(5, 15) & 0xFFFFFF, 0xFF0000u);
  // The grab shows the widget's grey here, whereas the composed image reads black where nothing
  // was drawn. Undrawn pixels must not cover what the window painted itself.
  EXPECT_EQ(grabbed.pixel(50, 50) & 0xFFFFFF, 0x808080u);

  // Entirely outside the window: nothing to do, and no failure.
  const RECT away{400, 400, 420, 410};
  EXPECT_EQ(primary->Blt(&away, *src, nullptr, DDBLT_WAIT), DD_OK);
}

TEST_F(DisplayLayerTest, ClipperBindsThePrimaryToItsWindow) {
  GreyWidget other;
  other.move(500, 300);
  other.resize(50, 50);
  const HWND otherWindow = GetDisplayWindowHandle(&other);
  auto primary = MakePrimary();
  std::shared_ptr<CDisplayClipper> clipper;
  ASSERT_EQ(device->CreateClipper(&clipper), DD_OK);
  ASSERT_EQ(clipper->SetHWnd(otherWindow), DD_OK);
  ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
  // The clipper's window takes the place of the one given with the cooperative level, so the area
  // moves from the fixture's window to the 50 x 50 one at (500, 300).
  EXPECT_EQ(primary->GetReachableArea(), (RECT{500, 300, 550, 350}));
  // The value was never handed out as a window handle, so it is refused.
  EXPECT_EQ(clipper->SetHWnd(reinterpret_cast<HWND>(0x1234)), DDERR_INVALIDPARAMS);
}

TEST_F(DisplayLayerTest, LockScreenHandsOutTheWindowsPartOfTheScreen) {
  auto primary = MakePrimary();
  RECT area{};
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  ASSERT_EQ(primary->LockScreen(&area, &bits, &pitch), DD_OK);
  EXPECT_EQ(area, (RECT{100, 60, 300, 210}));
  ASSERT_NE(bits, nullptr);
  RECT again{};
  // The second attempt gets its own output variables, so the pointer and pitch of the lock still
  // held stay usable for the write below.
  BYTE* busyBits = nullptr;
  std::int64_t busyPitch = 0;
  EXPECT_EQ(primary->LockScreen(&again, &busyBits, &busyPitch), DDERR_SURFACEBUSY);
  const DWORD green = 0x0000FF00;
  // The pointer starts at the top-left pixel of the returned area, not of the screen. Row 2,
  // column 3 is thus screen point (103, 62), the one pixel named in the changed rectangle, which
  // is in screen coordinates.
  std::memcpy(bits + 2 * pitch + 3 * 4, &green, 4);
  const RECT changed{103, 62, 104, 63};
  ASSERT_EQ(primary->UnlockScreen(&changed), DD_OK);
  EXPECT_EQ(Shown(window, 3, 2), 0x00FF00u);
  EXPECT_EQ(primary->UnlockScreen(nullptr), DDERR_NOTLOCKED);

  // A window partly off the screen's left edge: the lock starts at the edge.
  widget->move(-30, 10);
  ASSERT_EQ(primary->LockScreen(&area, &bits, &pitch), DD_OK);
  // The client area would span x -30 to 169, and cutting it at the screen edge leaves 0 to 169.
  // Callers must therefore use the returned area and not assume it starts at the window's corner.
  EXPECT_EQ(area, (RECT{0, 10, 170, 160}));
  primary->UnlockScreen(nullptr);
}

TEST_F(DisplayLayerTest, ModeChangeConvertsWhatTheWindowShows) {
  auto primary = MakePrimary();
  const DDPIXELFORMAT rgb32 = Rgb(32);
  // System memory keeps this surface from being lost in the mode change, so the final refusal is
  // about its 32-bit format and not about a loss.
  auto src = Make(Offscreen(4, 4, DDSCAPS_SYSTEMMEMORY, &rgb32));
  ASSERT_EQ(src->ColorFill(nullptr, 0x0000FF00), DD_OK);
  const RECT dest{100, 60, 104, 64};
  ASSERT_EQ(primary->Blt(&dest, *src, nullptr, DDBLT_WAIT), DD_OK);
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{16, 800, 600}));
  // Pure green survives the trip to 16 bits exactly, since its six green bits are all set and
  // widen back to 0xFF. A colour with low bits set could come back slightly changed.
  EXPECT_EQ(Shown(window, 1, 1), 0x00FF00u);
  // The old primary is lost; a 32-bit frame does not go into a 16-bit screen.
  EXPECT_EQ(primary->Blt(&dest, *src, nullptr, DDBLT_WAIT), DDERR_SURFACELOST);
  auto fresh = MakePrimary();
  EXPECT_EQ(fresh->Blt(&dest, *src, nullptr, DDBLT_WAIT), DDERR_UNSUPPORTED);
}

TEST_F(DisplayLayerTest, PrimaryWithoutWindowReachesNothing) {
  std::unique_ptr<CDisplayDevice> probe;
  ASSERT_EQ(CDisplayDevice::Create(&probe), DD_OK);
  // A null window is accepted at this level; it leaves the primary with nowhere to draw.
  ASSERT_EQ(probe->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  std::unique_ptr<CDisplaySurfaceObject> primary;
  DDSURFACEDESC p;
  p.dwFlags = DDSD_CAPS;
  p.ddsCaps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(probe->CreateSurface(p, &primary), DD_OK);
  EXPECT_TRUE(primary->GetReachableArea().IsEmpty());
  const DDPIXELFORMAT rgb32 = Rgb(32);
  std::unique_ptr<CDisplaySurfaceObject> src;
  ASSERT_EQ(probe->CreateSurface(Offscreen(4, 4, DDSCAPS_OFFSCREENPLAIN, &rgb32), &src), DD_OK);
  EXPECT_EQ(primary->Blt(nullptr, *src, nullptr, DDBLT_WAIT), DD_OK);
  // The outputs start with values that are not empty or null, so the checks below prove that the
  // lock overwrote them.
  RECT area{1, 1, 2, 2};
  BYTE* bits = reinterpret_cast<BYTE*>(1);
  std::int64_t pitch = 0;
  EXPECT_EQ(primary->LockScreen(&area, &bits, &pitch), DD_OK);
  EXPECT_TRUE(area.IsEmpty());
  EXPECT_EQ(bits, nullptr);
  // A lock that handed out no pixels still counts as a lock and has to be paired with an unlock.
  EXPECT_EQ(primary->UnlockScreen(nullptr), DD_OK);
}

// ---- overlays ----------------------------------------------------------------------------------

TEST_F(DisplayLayerTest, OverlayShowsWhereTheScreenCarriesTheKey) {
  auto primary = MakePrimary();
  const DDPIXELFORMAT rgb32 = Rgb(32), yuy2 = FourCC(kFourCCYuy2);
  auto overlay = Make(Offscreen(8, 8, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, &yuy2));
  ASSERT_EQ(overlay->ColorFill(nullptr, 0x80EB'80EBu), DD_OK);  // white
  // The screen: key colour in the left half of a 40 x 20 area, blue elsewhere.
  auto key = Make(Offscreen(20, 20, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  auto blue = Make(Offscreen(20, 20, DDSCAPS_OFFSCREENPLAIN, &rgb32));
  ASSERT_EQ(key->ColorFill(nullptr, 0x00100010), DD_OK);
  ASSERT_EQ(blue->ColorFill(nullptr, 0x000000FF), DD_OK);
  const RECT left{110, 70, 130, 90}, right{130, 70, 150, 90};
  ASSERT_EQ(primary->Blt(&left, *key, nullptr, DDBLT_WAIT), DD_OK);
  ASSERT_EQ(primary->Blt(&right, *blue, nullptr, DDBLT_WAIT), DD_OK);

  const RECT dest{110, 70, 150, 90};
  // The two flags beside DDOVER_SHOW make the call use the destination colour key passed with it.
  // Low and high bounds are equal below, so a single colour matches.
  const DWORD flags = DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE | DDOVER_DDFX;
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, *primary, &dest, flags, 0x00100010, 0x00100010), DD_OK);
  // In client coordinates the overlay covers x 10 to 49 and y 10 to 29. The key fills it up to x
  // 29 and blue takes the rest, so (10, 10) and (39, 19) fall in different halves.
  EXPECT_EQ(Shown(window, 10, 10), 0xFFFFFFu);  // keyed: the overlay
  EXPECT_EQ(Shown(window, 39, 19), 0x0000FFu);  // not keyed: the screen's blue
  EXPECT_EQ(Shown(window, 55, 10), 0u);          // outside the overlay
  const QImage grabbed = widget->grab().toImage();
  EXPECT_EQ(grabbed.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);

  // A lost overlay is not shown; hidden or deleted, neither.
  InjectDisplaySurfaceLoss();
  // With the overlay gone the key colour itself appears, which also shows that the window's pixels
  // outlive the loss of the primary surface.
  EXPECT_EQ(Shown(window, 10, 10), 0x100010u);
  ASSERT_EQ(overlay->Restore(), DD_OK);
  ASSERT_EQ(primary->Restore(), DD_OK);
  // A restored surface comes back empty, so it is filled again. No new UpdateOverlay follows: the
  // overlay kept its place through the loss and reappears by itself.
  ASSERT_EQ(overlay->ColorFill(nullptr, 0x80EB'80EBu), DD_OK);
  EXPECT_EQ(Shown(window, 10, 10), 0xFFFFFFu);
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, *primary, nullptr, DDOVER_HIDE, 0, 0), DD_OK);
  EXPECT_EQ(Shown(window, 10, 10), 0x100010u);
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, *primary, &dest, flags, 0x00100010, 0x00100010), DD_OK);
  auto shown = CDisplayWindow::ForHandle(window);
  EXPECT_TRUE(shown->IsOverlayShown(overlay.get()));
  // The address is kept purely as the key the window stores overlays under and is not dereferenced
  // after the reset. Destroying the overlay must also remove it from the window.
  const void* owner = overlay.get();
  overlay.reset();
  EXPECT_FALSE(shown->IsOverlayShown(owner));
  EXPECT_EQ(Shown(window, 10, 10), 0x100010u);
}

TEST_F(DisplayLayerTest, WhatIsShownFollowsEveryMarkedDrawing) {
  auto screen = CDisplayWindow::ForHandle(window);
  ASSERT_TRUE(screen);
  // Colours go in as COLORREF, with red in the low byte, while Shown reads 0x00RRGGBB; RGB(0xFF,
  // 0, 0) must therefore read back as 0xFF0000. The ASSERT inside leaves the lambda alone, not the
  // test.
  auto draw = [&](const RECT& r, COLORREF colour, bool mark) {
    std::unique_ptr<CDC> dc = screen->CreateDC();
    ASSERT_TRUE(dc);
    dc->FillSolidRect(r, colour);
    if (mark) screen->MarkDrawn(r);
  };
  draw(RECT{0, 0, 200, 150}, RGB(0, 0, 0x40), true);
  EXPECT_EQ(Shown(window, 5, 5), 0x000040u);
  // Each drawing shows once marked; what was shown before stays.
  draw(RECT{10, 10, 20, 20}, RGB(0xFF, 0, 0), true);
  EXPECT_EQ(Shown(window, 15, 15), 0xFF0000u);
  draw(RECT{30, 10, 40, 20}, RGB(0, 0xFF, 0), true);
  EXPECT_EQ(Shown(window, 35, 15), 0x00FF00u);
  EXPECT_EQ(Shown(window, 15, 15), 0xFF0000u);
  EXPECT_EQ(Shown(window, 25, 15), 0x000040u);
  // Pixels handed out may change anywhere: all of them show again.
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  int width = 0, height = 0, depth = 0;
  ASSERT_TRUE(screen->AccessPixels(&bits, &pitch, &width, &height, &depth));
  ASSERT_EQ(depth, 32);
  const DWORD white = 0x00FFFFFF;
  // No MarkDrawn follows this write. The whole client area was marked by the first drawing, so the
  // pixel has to appear although nothing announced the change; a picture kept from an earlier
  // composition would be stale.
  std::memcpy(bits + 100 * pitch + 100 * 4, &white, 4);
  EXPECT_EQ(Shown(window, 100, 100), 0xFFFFFFu);
  // A new size shows the kept pixels and the new area.
  widget->resize(220, 150);
  EXPECT_EQ(Shown(window, 35, 15), 0x00FF00u);
  EXPECT_EQ(ComposeDisplayWindow(window).width(), 220);
}

TEST_F(DisplayLayerTest, ANewWindowStartsBlackWhereAnotherOfItsSizeWent) {
  // The second round is the one that matters: the window of the first has just been destroyed
  // after filling its pixels red, so any buffer of the same size taken over from it would show red
  // instead of black.
  for (int round = 0; round < 2; ++round) {
    GreyWidget other;
    other.resize(200, 150);
    const HWND handle = GetDisplayWindowHandle(&other);
    auto screen = CDisplayWindow::ForHandle(handle);
    ASSERT_TRUE(screen);
    // Nothing drawn yet: black, also where the last window drew.
    EXPECT_EQ(Shown(handle, 20, 20), 0u) << round;
    std::unique_ptr<CDC> dc = screen->CreateDC();
    ASSERT_TRUE(dc);
    dc->FillSolidRect(RECT{0, 0, 200, 150}, RGB(0xFF, 0, 0));
    screen->MarkDrawn(RECT{0, 0, 200, 150});
    EXPECT_EQ(Shown(handle, 20, 20), 0xFF0000u) << round;
  }
}

TEST_F(DisplayLayerTest, APaintReadsBlackWhereItLeftANewBufferUndrawn) {
  // Each case: a window of a size another window left red buffers of gets
  // a paint of `area`, opaque or not, fills `fill` blue and marks its whole
  // client drawn. Every pixel outside `fill` shows black; and after a plain
  // context drew one white pixel at (150, 100), every pixel outside `fill`
  // but that one reads black through the handed-out pixels.
  struct Case {
    const char* name;
    // The region handed to CreatePaintDC, which also clips the drawing.
    QRegion area;
    // When true, the case must fill the whole of `area`, because this promise turns the clearing
    // off. The opaque cases keep to it by using the same region for both.
    bool opaque;
    QRegion fill;
  };
  const QRegion bands = QRegion(0, 0, 200, 20) + QRegion(0, 130, 200, 20);
  const Case cases[] = {
      {"part filled, not opaque", QRegion(0, 0, 200, 150), false, QRegion(0, 0, 60, 150)},
      {"a band of two filled, not opaque", bands, false, QRegion(0, 0, 200, 20)},
      {"opaque paint of a part", QRegion(0, 0, 100, 150), true, QRegion(0, 0, 100, 150)},
      {"opaque paint of two bands", bands, true, bands},
      {"opaque paint of it all", QRegion(0, 0, 200, 150), true, QRegion(0, 0, 200, 150)},
  };
  for (const Case& c : cases) {
    {
      // The inner scope destroys this window before the next is made, so that its red pixels could
      // be taken over by a window of equal size.
      GreyWidget gone;
      gone.resize(200, 150);
      auto screen = CDisplayWindow::ForHandle(GetDisplayWindowHandle(&gone));
      ASSERT_TRUE(screen);
      std::unique_ptr<CDC> dc = screen->CreateDC();
      ASSERT_TRUE(dc);
      dc->FillSolidRect(RECT{0, 0, 200, 150}, RGB(0xFF, 0, 0));
      screen->MarkDrawn(RECT{0, 0, 200, 150});
      ASSERT_EQ(Shown(GetDisplayWindowHandle(&gone), 150, 100), 0xFF0000u);
    }
    GreyWidget other;
    other.resize(200, 150);
    const HWND handle = GetDisplayWindowHandle(&other);
    auto screen = CDisplayWindow::ForHandle(handle);
    ASSERT_TRUE(screen);
    CRgn area;
    for (const QRect& r : c.area) {
      CRgn part;
      // QRect::right() and bottom() name the last pixel inside, while the region wants exclusive
      // edges, hence the + 1: a 200-wide band has right() 199 and must end at 200.
      part.SetRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
      area.CombineRgn(area, &part, RGN_OR);
    }
    {
      std::unique_ptr<CDC> dc = screen->CreatePaintDC(area, c.opaque);
      ASSERT_TRUE(dc) << c.name;
      for (const QRect& r : c.fill) {
        dc->FillSolidRect(RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, RGB(0, 0, 0xFF));
      }
    }
    // Marks more than was filled on purpose. Leftover red outside the fill would otherwise stay
    // hidden as undrawn and escape the check.
    screen->MarkDrawn(RECT{0, 0, 200, 150});
    // A deep copy, so the white pixel drawn next cannot change the picture this one is compared
    // by.
    const QImage shown = ComposeDisplayWindow(handle).copy();
    {
      std::unique_ptr<CDC> dc = screen->CreateDC();
      ASSERT_TRUE(dc);
      // A context from CreateDC follows the paint to check that pixels outside the painted area
      // are black for later drawing and reading too, not just in the composed picture.
      dc->SetPixel(150, 100, RGB(0xFF, 0xFF, 0xFF));
      screen->MarkDrawn(RECT{150, 100, 151, 101});
    }
    BYTE* bits = nullptr;
    std::int64_t pitch = 0;
    int width = 0, height = 0, depth = 0;
    ASSERT_TRUE(screen->AccessPixels(&bits, &pitch, &width, &height, &depth));
    ASSERT_EQ(depth, 32);
    // Mismatches are counted and reported once per case; a check for each of the 30,000 pixels
    // could flood the log.
    int wrong = 0;
    for (int y = 0; y < 150; ++y) {
      for (int x = 0; x < 200; ++x) {
        const DWORD painted = c.fill.contains(QPoint(x, y)) ? 0x0000FFu : 0u;
        // The white pixel is tested first because one case fills the whole client area, where
        // (150, 100) would otherwise be expected blue.
        const DWORD expected = x == 150 && y == 100 ? 0xFFFFFFu : painted;
        DWORD held = 0;
        std::memcpy(&held, bits + y * pitch + x * 4, 4);
        // The two sides differ on purpose: `shown` was taken before the white pixel was drawn and
        // is held against the fill alone, while the handed-out pixels must include it.
        if ((shown.pixel(x, y) & 0xFFFFFFu) != painted || (held & 0xFFFFFFu) != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST_F(DisplayLayerTest, OverlayRequestsAreChecked) {
  auto primary = MakePrimary();
  const DDPIXELFORMAT yuy2 = FourCC(kFourCCYuy2);
  auto overlay = Make(Offscreen(8, 8, DDSCAPS_OVERLAY, &yuy2));
  auto plain = Make(Offscreen(8, 8, DDSCAPS_OFFSCREENPLAIN, &yuy2));
  // The first rectangle ends at x 810 on a screen 800 wide, and the source reaches column 9 of an
  // overlay 8 wide. `inside` lies left of and above the fixture's window, yet it is accepted at
  // the end: the target is checked against the screen, not the window.
  const RECT offScreen{790, 10, 810, 20}, inside{10, 10, 20, 20}, badSource{0, 0, 9, 8};
  EXPECT_EQ(plain->UpdateOverlay(nullptr, *primary, &inside, DDOVER_SHOW, 0, 0),
            DDERR_NOTAOVERLAYSURFACE);
  // The surface an overlay is shown on has to be the primary.
  EXPECT_EQ(overlay->UpdateOverlay(nullptr, *plain, &inside, DDOVER_SHOW, 0, 0), DDERR_INVALIDPARAMS);
  EXPECT_EQ(overlay->UpdateOverlay(nullptr, *primary, &offScreen, DDOVER_SHOW, 0, 0),
            DDERR_INVALIDRECT);
  EXPECT_EQ(overlay->UpdateOverlay(&badSource, *primary, &inside, DDOVER_SHOW, 0, 0),
            DDERR_INVALIDRECT);
  EXPECT_EQ(overlay->UpdateOverlay(nullptr, *primary, &inside, DDOVER_SHOW, 0, 0), DD_OK);
}

// ---- handles and the version ------------------------------------------------------------------

TEST_F(DisplayLayerTest, HandlesNameLiveWidgetsOnly) {
  HWND handle = nullptr;
  {
    QWidget temporary;
    handle = GetDisplayWindowHandle(&temporary);
    // Asking again for the same widget gives the same handle, so handles can be compared to tell
    // windows apart.
    EXPECT_EQ(GetDisplayWindowHandle(&temporary), handle);
    EXPECT_NE(handle, window);
    EXPECT_TRUE(IsDisplayWindow(handle));
    EXPECT_NE(CDisplayWindow::ForHandle(handle), nullptr);
  }
  // The widget died at the end of the scope, and its handle must stop naming a window without
  // anyone releasing it.
  EXPECT_FALSE(IsDisplayWindow(handle));
  EXPECT_EQ(CDisplayWindow::ForHandle(handle), nullptr);
  POINT p{1, 2};
  EXPECT_FALSE(DisplayClientToScreen(handle, &p));
  // A failed conversion leaves the point as it was, so the same point can be used for the live
  // window next: (1, 2) plus the origin (100, 60) gives (101, 62).
  EXPECT_EQ(p, (POINT{1, 2}));
  EXPECT_TRUE(DisplayClientToScreen(window, &p));
  EXPECT_EQ(p, (POINT{101, 62}));
  EXPECT_EQ(GetDisplayWindowHandle(nullptr), nullptr);
}

TEST_F(DisplayLayerTest, RuntimeVersionIsNineUnlessTold) {
  // The starting values differ from the expected answers, so the checks prove that all three
  // outputs were written. A blank letter means there is none.
  DWORD major = 0, minor = 7;
  char letter = 'x';
  ASSERT_EQ(GetDisplayRuntimeVersion(&major, &minor, &letter), S_OK);
  EXPECT_EQ(major, 9u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(letter, ' ');
  const DisplayRuntimeVersion eight{8, 1, 'a'};
  SetDisplayRuntimeVersionForTesting(&eight);
  ASSERT_EQ(GetDisplayRuntimeVersion(&major, &minor, &letter), S_OK);
  EXPECT_EQ(major, 8u);
  EXPECT_EQ(letter, 'a');
  // Null takes the override back, and `eight` stays alive until then. The last query passes null
  // for the parts it does not want.
  SetDisplayRuntimeVersionForTesting(nullptr);
  ASSERT_EQ(GetDisplayRuntimeVersion(&major, nullptr, nullptr), S_OK);
  EXPECT_EQ(major, 9u);
}

}  // namespace
