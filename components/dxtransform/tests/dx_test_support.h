/*
 * Gives the tests registered classes, new surfaces and a way to move whole pictures in and out of
 * them. SurfaceFactory comes first, since it registers the classes that CoCreateInstance needs;
 * NewSurface then works on the factory it returns. Fill and Samples each hold a lock just for the
 * length of the call, so they can be used between other accesses. TestPicture and Channel provide
 * repeatable input and a way to loop over the channels.
 */
#pragma once
// What the stand-in's tests share: creating the platform's classes as an
// outside program does, and surfaces filled from or read into sample rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "idl/dxtransform.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace dxtransform::test {

// May be called as often as a test likes, since registration happens once and repeats its result.
// Returns null if the factory could not be created.
inline CComPtr<IDXSurfaceFactory> SurfaceFactory() {
  EXPECT_EQ(RegisterDxTransformClasses(), S_OK);
  CComPtr<IDXTransformFactory> factory;
  EXPECT_EQ(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  CComPtr<IDXSurfaceFactory> surfaces;
  if (factory) factory->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&surfaces.p));
  return surfaces;
}

inline CComPtr<IDXSurface> NewSurface(IDXSurfaceFactory* factory, int width, int height,
                                      const GUID& format = DXFORMAT_PMARGB32) {
  CComPtr<IDXSurface> surface;
  const SIZE size{width, height};
  EXPECT_EQ(factory->CreateSurface(&size, &format, IID_IDXSurface, reinterpret_cast<void**>(&surface.p)), S_OK);
  return surface;
}

// Premultiplied samples, row by row, width x height of them.
inline void Fill(IDXSurface* surface, const std::vector<DXPMSAMPLE>& samples, int width) {
  // A failed ASSERT leaves this function alone; the calling test carries on.
  CComPtr<IDXARGBReadWritePtr> out;
  ASSERT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                 reinterpret_cast<void**>(&out.p), nullptr),
            S_OK);
  // The row count follows from the sample count: 6 samples at width 3 are rows 0 and 1. `width`
  // must be above zero and divide the count, as whole rows are read from the vector.
  for (std::size_t y = 0; y * static_cast<std::size_t>(width) < samples.size(); ++y) {
    out->MoveToRow(static_cast<ULONG>(y));
    out->PackPremultAndMove(samples.data() + y * static_cast<std::size_t>(width), static_cast<ULONG>(width));
  }
}

inline std::vector<DXPMSAMPLE> Samples(IDXSurface* surface) {
  CComPtr<IDXARGBReadPtr> in;
  EXPECT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p),
                                 nullptr),
            S_OK);
  // EXPECT does not stop the function, so a failed lock has to be caught here before the pointer
  // is used.
  if (!in) return {};
  ULONG width = 0;
  ULONG height = 0;
  in->GetLockedSize(&width, &height);
  std::vector<DXPMSAMPLE> all(static_cast<std::size_t>(width) * height);
  for (ULONG y = 0; y < height; ++y) {
    in->MoveToRow(y);
    in->UnpackPremult(all.data() + static_cast<std::size_t>(y) * width, width, FALSE);
  }
  return all;
}

// A premultiplied picture with smooth and sharp parts and varying alpha.
inline std::vector<DXPMSAMPLE> TestPicture(int width, int height, unsigned seed) {
  // A fixed seed gives the same picture on every run.
  std::mt19937 random(seed);
  std::vector<DXPMSAMPLE> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Tiles of 7 x 5 samples; those whose tile column and row add up to a multiple of 3 are
      // opaque, the others get a random alpha per sample.
      const auto alpha = static_cast<BYTE>(((x / 7 + y / 5) % 3 == 0) ? 255 : random() % 256);
      // Keeps a channel from exceeding its alpha, as premultiplied samples require: at alpha 99,
      // 250 becomes 50, and at alpha 0 all become 0.
      const auto channel = [&](int v) { return static_cast<BYTE>(v % (alpha + 1)); };
      samples[static_cast<std::size_t>(y) * width + x] = {channel((x * 3 + y) & 255), channel(random() & 255),
                                                          channel((x ^ y) * 5), alpha};
    }
  }
  return samples;
}

// Numbers the channels 0 to 3 as blue, green, red, alpha, the order in which the samples are
// written in the tables.
inline int Channel(const DXPMSAMPLE& s, int c) { return c == 0 ? s.Blue : c == 1 ? s.Green : c == 2 ? s.Red : s.Alpha; }

}  // namespace dxtransform::test
