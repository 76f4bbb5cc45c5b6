// Framed photos drawn with every kind of edge from edge templates made in
// memory, probed pixel by pixel.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "print/album/frame_edge_renderer.h"

namespace edge_renderer_tests {

constexpr DWORD kPage = 0x323232;
constexpr DWORD kRed = 0xFF0000;
constexpr DWORD kBlue = 0x0000FF;
constexpr DWORD kGreen = 0x00FF00;

std::unique_ptr<CImageBuffer> Solid(int w, int h, DWORD color, int bpp = 32) {
  const RgbChannels c{static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                      static_cast<int>(color & 0xFF)};
  return CImageBufferFilled(w, h, bpp, &c);
}

DWORD At(CImageBuffer& image, int x, int y) {
  const BYTE* p = image.GetBits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
  return (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
}

// A colour within 3 levels per byte: photos scaled by the interpolating
// scaler may lose a level or two over flat areas.
::testing::AssertionResult Near(DWORD actual, DWORD expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (a - e > 3 || e - a > 3) {
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// A portrait 40 x 60 grey mask in three column bands: x < 16 255, 16-23
// 128, from 24 on 0; so a turned template shows them as row bands.
std::unique_ptr<CBaseImage> BandMask() {
  auto mask = Solid(40, 60, 0);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 40; ++x) {
      const BYTE v = x < 16 ? 255 : x < 24 ? 128 : 0;
      BYTE* p = mask->GetBits() + y * mask->GetPitch() + x * 4;
      p[0] = p[1] = p[2] = v;
    }
  }
  return mask;
}

class MemoryEdges : public IEdgeTemplateSource {
 public:
  explicit MemoryEdges(int* loads) : m_loads(loads) {}
  std::vector<EdgeRecord> LoadRecords() override {
    return {{0, 0, "Round"}, {512, 64, "Star"}, {1, 0, "Wave"}, {0, 20, "Heart"}, {0, 0, "Apple"}};
  }
  std::unique_ptr<CBaseImage> LoadPicture(int n, bool mask) override {
    if (m_loads != nullptr) ++*m_loads;
    if (n == 4) return nullptr;  // a template whose pictures are missing
    if (mask) return BandMask();
    return Solid(40, 60, kBlue);
  }

 private:
  int* m_loads;
};

struct Probe {
  int x, y;
  DWORD color;
};

struct EdgeCase {
  const char* name;
  std::int32_t style;
  std::int32_t color;
  std::vector<Probe> probes;
  // FNV-1a of the colour bytes of the whole target: the golden picture.
  std::uint64_t golden;
};

std::uint64_t Digest(CImageBuffer& image) {
  std::uint64_t hash = 14695981039346656037ull;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const BYTE* row = image.GetBits() + y * image.GetPitch();
    for (int x = 0; x < image.GetWidth(); ++x) {
      for (int i = 0; i < 3; ++i) hash = (hash ^ row[x * 4 + i]) * 1099511628211ull;
    }
  }
  return hash;
}

TEST(FrameEdgeRendererTest, EveryEdgeKindInALandscapeFrame) {
  const EdgeCase cases[] = {
      {"none", 0x100, 0x123456, {{40, 50, kRed}, {160, 50, kRed}, {100, 5, kRed}}, 0x4e02bea9a6a9f405},
      // Kind 0, turned for the landscape frame: the bands run across.
      {"template kind 0", 0x000, 0, {{100, 20, kPage}, {100, 50, kBlue}, {100, 80, kRed}}, 0x734c07355cf1b445},
      // Kind 512, never turned: the photo fitted below a top band of 25.
      {"template kind 512",
       0x001,
       0,
       {{40, 50, kRed}, {100, 50, kBlue}, {160, 50, kPage}, {40, 10, kPage}, {10, 50, kPage}},
       0xfad03047fa5de025},
      {"template kind 1", 0x002, 0, {{40, 50, kRed}, {100, 50, kBlue}, {160, 50, kPage}}, 0x1283953eea0bec45},
      {"soft", 0x802, 0x123456, {{40, 50, kRed}, {100, 50, 0x981919}, {160, 50, kPage}}, 0x30bf15514fdb31e5},
      {"colour", 0x402, kGreen, {{40, 50, kRed}, {100, 50, kGreen}, {160, 50, kPage}}, 0x5fb0e11acab9eb05},
      // A low byte past the five records: drawn as without an edge.
      {"no such template", 0x009, 0, {{160, 50, kRed}}, 0x4e02bea9a6a9f405},
      // Pictures missing: the same.
      {"missing pictures", 0x004, 0, {{160, 50, kRed}}, 0x4e02bea9a6a9f405},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>(nullptr));
    auto target = Solid(200, 100, kPage);
    auto photo = Solid(200, 100, kRed);
    renderer.DrawFramedPhoto(c.style, *target, RECT{0, 0, 200, 100}, *photo, c.color, false, false);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(At(*target, p.x, p.y), p.color) << p.x << "," << p.y;
    }
    EXPECT_EQ(Digest(*target), c.golden) << std::hex << "0x" << Digest(*target);
  }
}

TEST(FrameEdgeRendererTest, KindZeroInsetsThePhoto) {
  // Amount 20 of a 100-high placement: an inset of 10 on every side; the
  // photo (same aspect) is fitted into 180 x 80 and centred.
  CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>(nullptr));
  auto target = Solid(200, 100, kPage);
  auto photo = Solid(200, 100, kRed);
  renderer.DrawFramedPhoto(0x003, *target, RECT{0, 0, 200, 100}, *photo, 0, true, false);
  EXPECT_TRUE(Near(At(*target, 100, 85), kRed));    // inside the inset area
  EXPECT_EQ(At(*target, 100, 95), kPage);   // v 255, no photo pixel: the page
  EXPECT_EQ(At(*target, 100, 50), kBlue);   // the band at 128
}

TEST(FrameEdgeRendererTest, CropCoversAndRotateTurnsThePhoto) {
  CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>(nullptr));
  // A portrait photo, red on top and blue below, in a landscape frame.
  auto photo = Solid(50, 100, kRed);
  for (int y = 50; y < 100; ++y) {
    for (int x = 0; x < 50; ++x) {
      BYTE* p = photo->GetBits() + y * photo->GetPitch() + x * 4;
      p[0] = 0xFF, p[1] = 0, p[2] = 0;
    }
  }
  auto fitted = Solid(200, 100, kPage);
  renderer.DrawFramedPhoto(0x100, *fitted, RECT{0, 0, 200, 100}, *photo, 0, false, false);
  EXPECT_TRUE(Near(At(*fitted, 100, 20), kRed));    // fitted 50 x 100 in the middle
  EXPECT_TRUE(Near(At(*fitted, 100, 80), kBlue));
  EXPECT_EQ(At(*fitted, 20, 50), kPage);    // beside the narrower photo
  auto turned = Solid(200, 100, kPage);
  renderer.DrawFramedPhoto(0x100, *turned, RECT{0, 0, 200, 100}, *photo, 0, false, true);
  // Turned to the left: the top of the photo is now its left side.
  EXPECT_TRUE(Near(At(*turned, 20, 50), kRed));
  EXPECT_TRUE(Near(At(*turned, 180, 50), kBlue));
  auto cropped = Solid(200, 100, kPage);
  renderer.DrawFramedPhoto(0x100, *cropped, RECT{0, 0, 200, 100}, *photo, 0, true, false);
  EXPECT_TRUE(Near(At(*cropped, 5, 5), kRed));      // the whole frame covered
  EXPECT_TRUE(Near(At(*cropped, 195, 95), kBlue));
}

TEST(FrameEdgeRendererTest, FramesReachingOutsideTheTargetAreClipped) {
  for (std::int32_t style : {0x100, 0x802, 0x402, 0x000, 0x001}) {
    SCOPED_TRACE(style);
    CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>(nullptr));
    auto target = Solid(100, 100, kPage);
    auto photo = Solid(200, 100, kRed);
    renderer.DrawFramedPhoto(style, *target, RECT{-100, -20, 100, 80}, *photo, kGreen, true, false);
    renderer.DrawFramedPhoto(style, *target, RECT{50, 50, 250, 150}, *photo, kGreen, false, false);
    renderer.DrawFramedPhoto(style, *target, RECT{300, 300, 400, 400}, *photo, kGreen, false, false);
    if (style == 0x100) {
      EXPECT_EQ(At(*target, 10, 10), kRed);
      EXPECT_EQ(At(*target, 99, 99), kRed);
    }
  }
}

TEST(FrameEdgeRendererTest, AFrameFarBeyondAnyPageIsNotDrawn) {
  CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>(nullptr));
  auto target = Solid(100, 100, kPage);
  auto photo = Solid(200, 100, kRed);
  renderer.DrawFramedPhoto(0x002, *target, RECT{0, 0, kMaxPlacementSide + 1, 50}, *photo, 0, true, false);
  renderer.DrawFramedPhoto(0x100, *target, RECT{INT32_MIN, 0, INT32_MAX, 50}, *photo, 0, true, false);
  EXPECT_EQ(At(*target, 10, 10), kPage);
  EXPECT_EQ(renderer.GetScaledMask(), nullptr);
}

// Records whose amount would move the photo area outside its frame (a
// negative inset grows it, a huge band pushes its top far above) are drawn
// as without an edge, the same picture as a plain copy; amounts at the
// ends of their ranges are drawn with the edge.
TEST(FrameEdgeRendererTest, AmountsOutsideTheirKindsRangeDrawNoEdge) {
  class Amounts : public IEdgeTemplateSource {
   public:
    std::vector<EdgeRecord> LoadRecords() override {
      return {{0, -7, "a"}, {512, -100000000, "b"}, {0, 201, "c"}, {512, 257, "d"}, {0, 200, "e"}, {512, 0, "f"}};
    }
    std::unique_ptr<CBaseImage> LoadPicture(int, bool mask) override {
      if (mask) return BandMask();
      return Solid(40, 60, kBlue);
    }
  };
  EXPECT_FALSE(EdgeAmountHolds({0, -1, ""}));
  EXPECT_TRUE(EdgeAmountHolds({0, 200, ""}));
  EXPECT_FALSE(EdgeAmountHolds({512, 257, ""}));
  EXPECT_TRUE(EdgeAmountHolds({7, -5, ""}));  // a kind that uses no amount
  for (bool crop : {true, false}) {
    auto plain = Solid(200, 100, kPage);
    auto photo = Solid(30, 100, kRed);
    CFrameEdgeRenderer renderer(std::make_unique<Amounts>());
    renderer.DrawFramedPhoto(0x100, *plain, RECT{0, 0, 200, 100}, *photo, 0, crop, false);
    for (std::int32_t style = 0; style < 6; ++style) {
      SCOPED_TRACE(::testing::Message() << "crop " << crop << " style " << style);
      auto target = Solid(200, 100, kPage);
      renderer.DrawFramedPhoto(style, *target, RECT{0, 0, 200, 100}, *photo, 0, crop, false);
      if (style < 4) {
        EXPECT_EQ(Digest(*target), Digest(*plain));
      } else {
        EXPECT_NE(Digest(*target), Digest(*plain));
      }
    }
  }
}

TEST(FrameEdgeRendererTest, CachesFollowStyleAndSize) {
  int loads = 0;
  CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>(&loads));
  auto target = Solid(300, 300, kPage, 24);
  auto photo = Solid(200, 100, kRed);
  renderer.DrawFramedPhoto(0x002, *target, RECT{0, 0, 200, 100}, *photo, 0, false, false);
  EXPECT_EQ(loads, 2);
  ASSERT_NE(renderer.GetScaledMask(), nullptr);
  EXPECT_EQ(renderer.GetScaledMask()->GetBitsPerPixel(), 24);  // the target's depth
  const CBaseImage* scaled = renderer.GetScaledMask();
  renderer.DrawFramedPhoto(0x002, *target, RECT{50, 150, 250, 250}, *photo, 0, false, false);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(renderer.GetScaledMask(), scaled);  // same placement size: kept
  renderer.DrawFramedPhoto(0x002, *target, RECT{0, 0, 100, 50}, *photo, 0, false, false);
  EXPECT_EQ(renderer.GetScaledMask()->GetWidth(), 100);
  EXPECT_EQ(loads, 2);
  // The pictures of the size before are kept aside and come back.
  renderer.DrawFramedPhoto(0x002, *target, RECT{0, 0, 200, 100}, *photo, 0, false, false);
  EXPECT_EQ(renderer.GetScaledMask(), scaled);
  renderer.DrawFramedPhoto(0x002, *target, RECT{0, 0, 100, 50}, *photo, 0, false, false);
  renderer.DrawFramedPhoto(0x802, *target, RECT{0, 0, 100, 50}, *photo, 0, false, false);
  EXPECT_EQ(loads, 4);  // a new style reloads the template
  EXPECT_EQ(renderer.GetScaledColor(), nullptr);  // soft: no colour picture
  renderer.DrawFramedPhoto(0x100, *target, RECT{0, 0, 100, 50}, *photo, 0, false, false);
  EXPECT_EQ(renderer.GetTemplateMask(), nullptr);
  EXPECT_EQ(renderer.GetScaledMask(), nullptr);
  EXPECT_EQ(renderer.GetCachedStyle(), 0x100);
  EXPECT_EQ(loads, 4);
}

}  // namespace edge_renderer_tests
