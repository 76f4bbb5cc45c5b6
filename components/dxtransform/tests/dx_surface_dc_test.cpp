// The surface drawing context's black shapes (pixel centres inside; right
// and bottom edges outside) and the format copy with its white key.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/dxtransform/dx_surface_dc.h"
#include "components/dxtransform/tests/dx_test_support.h"

namespace dxtransform {
namespace {

using test::NewSurface;
using test::Samples;
using test::SurfaceFactory;

// '#' for opaque black, '.' for anything else.
std::string Map(IDXSurface* surface, int width) {
  // The line breaks after each `width` samples let a result be compared with, and printed like,
  // the drawn maps below.
  std::string map;
  const std::vector<DXPMSAMPLE> all = Samples(surface);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const DXPMSAMPLE s = all[i];
    map += s.Alpha == 255 && s.Red == 0 && s.Green == 0 && s.Blue == 0 ? '#' : '.';
    if ((i + 1) % static_cast<std::size_t>(width) == 0) map += '\n';
  }
  return map;
}

// Each case draws on a fresh white 8 x 6 surface and compares the whole surface, so stray pixels
// fail as well as missing ones.
TEST(DxSurfaceDC, ShapesPaintThePixelsWhoseCentresLieInside) {
  CComPtr<IDXSurfaceFactory> factory = SurfaceFactory();
  struct Case {
    const char* what;
    std::function<HRESULT(CDXSurfaceDC&)> draw;
    const char* map;
  };
  // The slanted edge shows the centre rule. In row 1 (centre 1.5) it lies at x = 6.25, so centres
  // 1.5 to 5.5 are inside and five pixels are black; in row 4 it lies at 1.75, leaving one.
  const POINT triangle[3] = {{1, 1}, {7, 1}, {1, 5}};
  // The ellipse has radii 4 and 3. In its top row the centre is 2.5 above the middle, where the
  // half width is about 2.2, so four pixels are painted.
  const Case cases[] = {
      {"square corners: the right and bottom edges stay out", [](CDXSurfaceDC& dc) { return dc.RoundRect({1, 1, 5, 4}, 0, 0); },
       "........\n.####...\n.####...\n.####...\n........\n........\n"},
      {"rounded corners of radius 2", [](CDXSurfaceDC& dc) { return dc.RoundRect({0, 0, 8, 6}, 4, 4); },
       ".######.\n########\n########\n########\n########\n.######.\n"},
      {"ellipse", [](CDXSurfaceDC& dc) { return dc.Ellipse({0, 0, 8, 6}); },
       "..####..\n.######.\n########\n########\n.######.\n..####..\n"},
      {"polygon", [&](CDXSurfaceDC& dc) { return dc.Polygon(triangle, 3); },
       "........\n.#####..\n.####...\n.##.....\n.#......\n........\n"},
      {"clipped to the surface", [](CDXSurfaceDC& dc) { return dc.RoundRect({-3, 4, 3, 20}, 0, 0); },
       "........\n........\n........\n........\n###.....\n###.....\n"},
  };
  for (const Case& c : cases) {
    CComPtr<IDXSurface> surface = NewSurface(factory, 8, 6, DXFORMAT_RGB32);
    CComPtr<IDXARGBReadWritePtr> rw;
    ASSERT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   reinterpret_cast<void**>(&rw.p), nullptr),
              S_OK);
    // White counts as '.', so a black pixel can come from the shape alone.
    rw->FillRect(nullptr, DXPMSAMPLE{255, 255, 255, 255}, FALSE);
    // Ends the test's own write access before the drawing context works on the surface.
    rw.Release();
    CDXSurfaceDC dc(surface);
    ASSERT_EQ(c.draw(dc), S_OK) << c.what;
    EXPECT_EQ(Map(surface, 8), c.map) << c.what;
  }
}

TEST(DxSurfaceDC, TheFormatCopyTurnsTheKeyTransparentAndTheRestOpaque) {
  CComPtr<IDXSurfaceFactory> factory = SurfaceFactory();
  CComPtr<IDXSurface> keyed = NewSurface(factory, 3, 1, DXFORMAT_RGB32);
  // The key, a black that must survive, and a colour that is neither.
  test::Fill(keyed, {{255, 255, 255, 255}, {0, 0, 0, 255}, {10, 20, 30, 255}}, 3);
  const DXSAMPLE white{255, 255, 255, 255};
  CComPtr<IDXSurface> copy;
  ASSERT_EQ(CopySurfaceFormat(factory, keyed, DXFORMAT_PMARGB32, &white, &copy.p), S_OK);
  GUID format{};
  copy->GetPixelFormat(&format);
  EXPECT_EQ(format, DXFORMAT_PMARGB32);
  const std::vector<DXPMSAMPLE> samples = Samples(copy);
  ASSERT_EQ(samples.size(), 3u);
  // Premultiplied transparent has no colour left, so the white of the key must be gone too, not
  // just its alpha.
  EXPECT_EQ(samples[0], (DXPMSAMPLE{0, 0, 0, 0}));
  EXPECT_EQ(samples[1], (DXPMSAMPLE{0, 0, 0, 255}));
  EXPECT_EQ(samples[2], (DXPMSAMPLE{10, 20, 30, 255}));
}

}  // namespace
}  // namespace dxtransform
