// Surfaces, BitBlt and the surface modifier on tables of samples.
#include <gtest/gtest.h>

#include <cstring>

#include "components/dxtransform/dx_pixel_rows.h"
#include "components/dxtransform/tests/dx_test_support.h"

namespace dxtransform::test {
namespace {

// Packs one straight sample and reads it back both ways, which shows what the stored format keeps.
TEST(DxSurface, PacksAndUnpacksStraightAndPremultipliedSamplesPerFormat) {
  const auto factory = SurfaceFactory();
  ASSERT_TRUE(factory);
  struct Case {
    GUID format;
    DXSAMPLE straight;
    DXPMSAMPLE storedPremult;  // what UnpackPremult reads back
    DXSAMPLE readStraight;     // what Unpack reads back
  };
  // At alpha 128, 200 is stored as 200 * 128 / 255 = 100, and dividing back gives 100 * 255 / 128
  // = 199, so the round trip may lose one. Alpha 0 loses the colour altogether. RGB32 keeps the
  // colours as given and reads back as opaque.
  const Case cases[] = {
      {DXFORMAT_PMARGB32, {200, 100, 50, 128}, {100, 50, 25, 128}, {199, 100, 50, 128}},
      {DXFORMAT_PMARGB32, {200, 100, 50, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {DXFORMAT_PMARGB32, {9, 8, 7, 255}, {9, 8, 7, 255}, {9, 8, 7, 255}},
      {DXFORMAT_RGB32, {200, 100, 50, 128}, {200, 100, 50, 255}, {200, 100, 50, 255}},
  };
  for (const Case& c : cases) {
    auto surface = NewSurface(factory, 3, 2, c.format);
    CComPtr<IDXARGBReadWritePtr> out;
    ASSERT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   reinterpret_cast<void**>(&out.p), nullptr),
              S_OK);
    // Neither the first row nor the first column, so a mistake in the row or column offset would
    // show.
    out->MoveToXY(1, 1);
    out->PackAndMove(&c.straight, 1);
    DXPMSAMPLE premult{};
    DXSAMPLE straight{};
    // PackAndMove has moved the position on, so it is set back. The two reads below pass FALSE to
    // stay in place and see the same sample.
    out->MoveToXY(1, 1);
    out->UnpackPremult(&premult, 1, FALSE);
    out->Unpack(&straight, 1, FALSE);
    EXPECT_EQ(premult, c.storedPremult);
    EXPECT_EQ(straight, c.readStraight);
  }
}

TEST(DxSurface, LocksRegionsInsideTheBoundsAndAdvancesTheGenerationOnWrites) {
  const auto factory = SurfaceFactory();
  auto surface = NewSurface(factory, 4, 3);
  // The right edge 5 is past the width of 4.
  const RECT outside{2, 1, 5, 3};
  // Starts non-null so that the check after the failed lock proves the pointer was cleared.
  void* pointer = reinterpret_cast<void*>(1);
  EXPECT_EQ(surface->LockSurface(&outside, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, &pointer, nullptr), E_INVALIDARG);
  EXPECT_EQ(pointer, nullptr);
  // A read lock does not give out the writing interface.
  EXPECT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadWritePtr, &pointer, nullptr),
            E_NOINTERFACE);
  ULONG before = 0;
  ULONG after = 0;
  const RECT region{1, 1, 3, 3};
  {
    // The block ends the write lock before the surface is locked again for reading.
    CComPtr<IDXARGBReadWritePtr> out;
    ASSERT_EQ(surface->LockSurface(&region, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   reinterpret_cast<void**>(&out.p), &before),
              S_OK);
    ULONG w = 0, h = 0;
    out->GetLockedSize(&w, &h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    // Writing past the region's row end is cut at the row end.
    const DXPMSAMPLE row[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    // Row 1 of the region is row 2 of the surface, so the samples land at 2 * 4 + 1 = 9 and 10.
    // The third would be index 11, outside the region, and must stay zero.
    out->MoveToRow(1);
    out->PackPremultAndMove(row, 3);
  }
  CComPtr<IDXARGBReadPtr> in;
  ASSERT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p), &after),
            S_OK);
  // One write lock moves the generation by exactly one, however many samples were written.
  EXPECT_EQ(after, before + 1);
  in.Release();
  const auto samples = Samples(surface);
  for (int i = 0; i < 12; ++i) {
    const int expected = i == 9 ? 1 : i == 10 ? 2 : 0;
    EXPECT_EQ(samples[static_cast<std::size_t>(i)].Alpha, expected) << i;
  }
}

// The source is half, solid over solid, half, so each placement in the table shows which source
// sample ended up where.
TEST(DxSurface, BitBltCopiesOrBlendsOverClippedToTheDestination) {
  const auto factory = SurfaceFactory();
  const DXPMSAMPLE under{40, 80, 120, 255};
  const DXPMSAMPLE half{100, 0, 50, 128};
  const DXPMSAMPLE solid{10, 20, 30, 255};
  struct Case {
    POINT placement;
    RECT* region;
    DWORD flags;
    // Destination 3 x 2 afterwards, row by row.
    std::vector<DXPMSAMPLE> expected;
  };
  // The lower sample is weighted by 255 - 128 = 127 and rounded: 40 gives 20, 80 gives 40 and 120
  // gives 60, so the result is {120, 40, 110, 255}.
  const DXPMSAMPLE blended{static_cast<BYTE>(100 + (40 * 127 + 127) / 255), static_cast<BYTE>((80 * 127 + 127) / 255),
                           static_cast<BYTE>(50 + (120 * 127 + 127) / 255), 255};
  // Just the source's top right sample, the solid one, which has to land at the placement itself
  // and not one column further.
  RECT secondColumn{1, 0, 2, 1};
  const Case cases[] = {
      {{0, 0}, nullptr, 0, {half, solid, under, solid, half, under}},
      {{0, 0}, nullptr, DXBOF_DO_OVER, {blended, solid, under, solid, blended, under}},
      {{2, 1}, nullptr, 0, {under, under, under, under, under, half}},
      {{-1, -1}, nullptr, 0, {half, under, under, under, under, under}},
      {{1, 1}, &secondColumn, 0, {under, under, under, under, solid, under}},
  };
  for (const Case& c : cases) {
    // A new destination for each case, as the expected rows assume untouched samples still equal
    // `under`.
    auto destination = NewSurface(factory, 3, 2);
    Fill(destination, std::vector<DXPMSAMPLE>(6, under), 3);
    auto source = NewSurface(factory, 2, 2);
    Fill(source, {half, solid, solid, half}, 2);
    EXPECT_EQ(factory->BitBlt(destination, &c.placement, source, c.region, c.flags), S_OK);
    EXPECT_EQ(Samples(destination), c.expected) << c.placement.x << "," << c.placement.y << " flags " << c.flags;
  }
}

// Sets the modifier up through its own interface, then reads it as a surface; the samples read are
// the composed picture.
TEST(DxSurfaceModifier, ComposesForegroundOrFillOverOrMaskedByTheBackground) {
  const auto factory = SurfaceFactory();
  const DXPMSAMPLE back[2] = {{0, 0, 200, 255}, {0, 0, 0, 102}};  // opaque red, 40 % transparent black
  const DXPMSAMPLE front{0, 128, 0, 128};                          // half green
  struct Case {
    bool background;
    bool foreground;
    POINT origin;
    DWORD operation;
    float opacity;
    std::vector<DXPMSAMPLE> expected;  // one row
  };
  // What the half green lets through of the red: 200 * 127 / 255, rounded to 100.
  const BYTE keep = static_cast<BYTE>((200 * 127 + 127) / 255);
  // For the second background sample, over gives alpha 128 + 51 = 179, and the mask gives 128 *
  // 102 / 255 = 51. In the last case the two samples shifted by one make the picture three wide,
  // and opacity 0.5 turns 128 into 64.
  const Case cases[] = {
      // Over: the half green over each background sample.
      {true, true, {0, 0}, DXSURFMOD_COMP_OVER, 1.0f,
       {{0, 128, keep, 255}, {0, 128, 0, static_cast<BYTE>(128 + (102 * 127 + 127) / 255)}}},
      // Alpha mask: the foreground times the background's alpha.
      {true, true, {0, 0}, DXSURFMOD_COMP_ALPHA_MASK, 1.0f, {{0, 128, 0, 128}, {0, 51, 0, 51}}},
      // Fill colour (opaque blue) masked by the background, at half opacity.
      {true, false, {0, 0}, DXSURFMOD_COMP_ALPHA_MASK, 0.5f, {{128, 0, 0, 128}, {51, 0, 0, 51}}},
      // The foreground placed one sample right leaves the first sample's source transparent.
      {true, true, {1, 0}, DXSURFMOD_COMP_OVER, 1.0f,
       {back[0], {0, 128, 0, static_cast<BYTE>(128 + (102 * 127 + 127) / 255)}}},
      // No background: the foreground scaled by the opacity, sized by its reach.
      {false, true, {1, 0}, DXSURFMOD_COMP_OVER, 0.5f, {{0, 0, 0, 0}, {0, 64, 0, 64}, {0, 64, 0, 64}}},
  };
  for (const Case& c : cases) {
    CComPtr<IDXSurfaceModifier> modifier;
    ASSERT_EQ(CoCreateInstance(CLSID_DXSurfaceModifier, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceModifier,
                               reinterpret_cast<void**>(&modifier.p)),
              S_OK);
    auto background = NewSurface(factory, 2, 1);
    Fill(background, {back[0], back[1]}, 2);
    auto foreground = NewSurface(factory, 2, 1);
    Fill(foreground, {front, front}, 2);
    if (c.background) {
      EXPECT_EQ(modifier->SetBackground(background), S_OK);
    }
    if (c.foreground) {
      EXPECT_EQ(modifier->SetForeground(foreground, FALSE, &c.origin), S_OK);
    }
    // Set in every case: the expected samples show it matters just where no foreground is given.
    EXPECT_EQ(modifier->SetFillColor(DXSAMPLE{255, 0, 0, 255}), S_OK);
    EXPECT_EQ(modifier->SetCompositeOperation(c.operation), S_OK);
    EXPECT_EQ(modifier->SetOpacity(c.opacity), S_OK);
    CComPtr<IDXSurface> surface;
    // The modifier object itself answers IDXSurface, so Samples needs no separate result surface.
    ASSERT_EQ(modifier->QueryInterface(IID_IDXSurface, reinterpret_cast<void**>(&surface.p)), S_OK);
    EXPECT_EQ(Samples(surface), c.expected) << "case " << (&c - cases);
  }
}

TEST(DxSurfaceModifier, RefusesWritesTilingAndSizelessLocks) {
  CComPtr<IDXSurfaceModifier> modifier;
  // Called for its registration of the classes; the returned factory is not needed.
  SurfaceFactory();
  ASSERT_EQ(CoCreateInstance(CLSID_DXSurfaceModifier, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceModifier,
                             reinterpret_cast<void**>(&modifier.p)),
            S_OK);
  CComPtr<IDXSurface> surface;
  ASSERT_EQ(modifier->QueryInterface(IID_IDXSurface, reinterpret_cast<void**>(&surface.p)), S_OK);
  void* pointer = nullptr;
  // With neither background nor foreground there is nothing to take a size from.
  EXPECT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, &pointer, nullptr), E_FAIL);
  EXPECT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, &pointer, nullptr),
            E_NOTIMPL);
  // TRUE asks for tiling, which is refused; the surface passed does not matter to the check.
  EXPECT_EQ(modifier->SetForeground(surface, TRUE, nullptr), E_NOTIMPL);
  EXPECT_EQ(modifier->SetOpacity(1.5f), E_INVALIDARG);
  EXPECT_EQ(modifier->SetCompositeOperation(2), E_INVALIDARG);
}

// The row kernels give every sample the rounded product, whether it falls
// in the eight-sample part or the tail of a row.
TEST(DxRowKernels, OverAndMaskRoundEverySampleAlike) {
  // 37 samples are four groups of eight and a tail of five, so both paths of a kernel are compared
  // with the same formula.
  const auto top = TestPicture(37, 1, 21);
  const auto under = TestPicture(37, 1, 22);
  std::vector<DXPMSAMPLE> over(37), masked(37), scaled(37);
  OverRow(top.data(), under.data(), over.data(), 37);
  MaskRow(top.data(), under.data(), masked.data(), 37);
  ScaleRow(top.data(), 77, scaled.data(), 37);
  // Rounds to the nearest for non-negative values: 127 gives 0 and 128 gives 1.
  const auto div255 = [](int v) { return (v + 127) / 255; };
  for (int i = 0; i < 37; ++i) {
    const auto& t = top[static_cast<std::size_t>(i)];
    const auto& u = under[static_cast<std::size_t>(i)];
    for (int c = 0; c < 4; ++c) {
      // The alpha channel follows the same formula as the colours, which is right for
      // premultiplied samples.
      EXPECT_EQ(Channel(over[static_cast<std::size_t>(i)], c), std::min(255, Channel(t, c) + div255(Channel(u, c) * (255 - t.Alpha))))
          << i << "," << c;
      EXPECT_EQ(Channel(masked[static_cast<std::size_t>(i)], c), div255(Channel(t, c) * u.Alpha)) << i << "," << c;
      EXPECT_EQ(Channel(scaled[static_cast<std::size_t>(i)], c), div255(Channel(t, c) * 77)) << i << "," << c;
    }
  }
}

}  // namespace
}  // namespace dxtransform::test
