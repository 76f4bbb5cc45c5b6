// Text drawn on an RGB surface image through its text drawer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "platform/ui/gdi/dc.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Forwards to a fake surface the test keeps, so its counters can be read
// after the image that owned this surface is gone.
class ForwardingSurface : public IDisplaySurface {
 public:
  explicit ForwardingSurface(FakeSurface& target) : m_target(target) {}
  SurfaceDescription Describe() const override { return m_target.Describe(); }
  HRESULT Lock(BYTE** bits, std::int64_t* pitch) override { return m_target.Lock(bits, pitch); }
  HRESULT Unlock() override { return m_target.Unlock(); }
  bool IsLost() const override { return m_target.IsLost(); }
  HRESULT Restore() override { return m_target.Restore(); }
  HRESULT Blt(const RECT* d, IDisplaySurface& s, const RECT* r) override {
    return m_target.Blt(d, s, r);
  }
  HRESULT ColorFill(const RECT* rect, DWORD value) override {
    return m_target.ColorFill(rect, value);
  }

 private:
  FakeSurface& m_target;
};

LOGFONT SharpFont(LONG pixelHeight) {
  LOGFONT lf;
  lf.lfHeight = -pixelHeight;
  lf.lfWeight = FW_BOLD;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  return lf;
}

struct DepthCase {
  int bits;
  int bytesPerPixel;
};

class SurfaceTextDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SurfaceTextDepthTest, TextLandsInTheColourAndOnlyInsideTheClip) {
  const DepthCase depth = GetParam();
  const int width = 80;
  const int height = 40;
  const std::int64_t pitch = width * depth.bytesPerPixel + 8;  // padded rows
  auto owned = std::make_unique<FakeSurface>(width, height, pitch, depth.bits);
  FakeSurface& fake = *owned;
  std::fill(fake.memory.begin(), fake.memory.end(), BYTE{0});
  fake.lost = true;  // selecting the font restores it
  CRgbSurfaceImage image(std::move(owned));

  const LOGFONT font = SharpFont(20);
  EXPECT_TRUE(image.SelectTextFont(RGB(0x20, 0x80, 0xF0), &font));
  EXPECT_GE(fake.restores, 1);
  // The text is far wider than the 14 x 12 rectangle at (10, 6).
  const RECT clip{100, 100, 114, 112};
  EXPECT_GT(image.DrawText(10, 6, "WWWWWWWW", &clip, DT_LEFT | DT_NOPREFIX), 0);
  image.ReleaseTextDC();

  int inked = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const BYTE* p = fake.memory.data() + y * pitch + x * depth.bytesPerPixel;
      const bool changed = p[0] != 0 || p[1] != 0 || p[2] != 0;
      if (!changed) continue;
      const bool inside = x >= 10 && x < 24 && y >= 6 && y < 18;
      ASSERT_TRUE(inside) << "pixel changed outside the clip at " << x << "," << y;
      EXPECT_EQ(p[0], 0xF0);
      EXPECT_EQ(p[1], 0x80);
      EXPECT_EQ(p[2], 0x20);
      ++inked;
    }
    // The padding past each row stays untouched.
    const BYTE* pad = fake.memory.data() + y * pitch + width * depth.bytesPerPixel;
    EXPECT_TRUE(std::all_of(pad, pad + 8, [](BYTE b) { return b == 0; }));
  }
  EXPECT_GT(inked, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, SurfaceTextDepthTest,
                         ::testing::Values(DepthCase{32, 4}, DepthCase{24, 3}));

TEST(SurfaceTextTest, WithoutAContextNothingIsDrawnAndNothingStaysLocked) {
  // No drawer at all.
  {
    auto owned = std::make_unique<FakeSurface>(16, 16, 64, 32);
    FakeSurface& fake = *owned;
    CRgbSurfaceImage image(std::move(owned));
    EXPECT_EQ(image.DrawText(0, 0, "A", nullptr, DT_LEFT), 0);
    EXPECT_EQ(fake.locks, 0);
  }
  // A drawer whose context could not be made: a refused lock, and a depth
  // the context cannot draw on.
  for (const bool refuseLock : {true, false}) {
    SCOPED_TRACE(refuseLock ? "lock refused" : "8-bit surface");
    auto owned = std::make_unique<FakeSurface>(16, 16, 64, refuseLock ? 32 : 8);
    FakeSurface& fake = *owned;
    fake.failLock = refuseLock;
    CRgbSurfaceImage image(std::move(owned));
    const LOGFONT font = SharpFont(12);
    EXPECT_FALSE(image.SelectTextFont(RGB(255, 255, 255), &font));
    EXPECT_EQ(image.DrawText(0, 0, "A", nullptr, DT_LEFT), 0);
    EXPECT_EQ(fake.locks, fake.unlocks);
    EXPECT_EQ(image.GetDC(), nullptr);
    EXPECT_EQ(fake.locks, fake.unlocks);
    image.ReleaseTextDC();
    EXPECT_EQ(fake.locks, fake.unlocks);
  }
}

TEST(SurfaceTextTest, ContextsGiveTheSurfaceBack) {
  FakeSurface fake(32, 16, 128, 32);
  std::fill(fake.memory.begin(), fake.memory.end(), BYTE{0});
  {
    CRgbSurfaceImage image(std::make_unique<ForwardingSurface>(fake));

    // GetDC locks and draws into the surface memory; ReleaseDC unlocks.
    auto dc = image.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(fake.locks - fake.unlocks, 1);
    dc->SetPixel(3, 2, RGB(1, 2, 3));
    EXPECT_EQ(fake.memory[2 * 128 + 3 * 4 + 2], 1);
    image.ReleaseDC(std::move(dc));
    EXPECT_EQ(fake.locks - fake.unlocks, 0);

    // The drawer holds one lock however often the font changes, until
    // ReleaseTextDC; a second round makes a new drawer.
    for (int round = 0; round < 2; ++round) {
      const LOGFONT small = SharpFont(10);
      const LOGFONT large = SharpFont(14);
      EXPECT_TRUE(image.SelectTextFont(RGB(255, 0, 0), &small));
      EXPECT_TRUE(image.SelectTextFont(RGB(0, 255, 0), &large));
      EXPECT_TRUE(image.SelectTextFont(RGB(0, 0, 255), nullptr));  // keeps the font
      EXPECT_EQ(fake.locks - fake.unlocks, 1);
      EXPECT_GT(image.DrawText(0, 0, "Hi", nullptr, DT_LEFT), 0);
      image.ReleaseTextDC();
      EXPECT_EQ(fake.locks - fake.unlocks, 0);
    }

    // Left held: the image gives it back when it goes.
    EXPECT_FALSE(image.SelectTextFont(RGB(255, 255, 255), nullptr));  // no font made
    EXPECT_EQ(fake.locks - fake.unlocks, 1);
  }
  EXPECT_EQ(fake.locks, fake.unlocks);
  EXPECT_GT(fake.locks, 0);
}

}  // namespace
