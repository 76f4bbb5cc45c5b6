#pragma once
// Regions of surfaces as rows of premultiplied samples, the way the
// transforms read their inputs and write their results. A region of one of
// this module's premultiplied surfaces is used in place; any other surface
// (another module's, an RGB32 one, a modifier's composition) is copied
// through its read or read-write pointer.

#include <cstddef>
#include <vector>

#include "idl/dxtransform.h"
#include "platform/com/com_ptr.h"

namespace dxtransform {

struct PixelRows {
  const DXPMSAMPLE* first = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // samples from one row to the next
  const DXPMSAMPLE* Row(int y) const { return first + y * stride; }
};

struct PixelRowsOut {
  DXPMSAMPLE* first = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  DXPMSAMPLE* Row(int y) const { return first + y * stride; }
};

// A region read: the lock is held while the reader lives.
class CSurfaceReader {
 public:
  // `region` null: the whole surface.
  HRESULT Open(IDXSurface* surface, const RECT* region);
  const PixelRows& Rows() const { return rows_; }

 private:
  CComPtr<IDXARGBReadPtr> lock_;
  std::vector<DXPMSAMPLE> copy_;
  PixelRows rows_;
};

// A region written: in place, or into a copy packed back by Commit. With
// `keep` the copy starts with the region's samples (for blending).
class CSurfaceWriter {
 public:
  HRESULT Open(IDXSurface* surface, const RECT& region, bool keep);
  const PixelRowsOut& Rows() const { return rows_; }
  void Commit();

 private:
  CComPtr<IDXARGBReadWritePtr> lock_;
  std::vector<DXPMSAMPLE> copy_;
  PixelRowsOut rows_;
};

// Whether the processor runs AVX2 code. A kernel with an AVX2 build is
// compiled twice, once with target("avx2") and once plain, and picks at the
// call. GCC's target_clones would pick in an ifunc resolver, which the
// dynamic linker runs while it relocates the program: in a ThreadSanitizer
// build the resolver calls the sanitizer's runtime before it is reachable,
// and every program holding a cloned kernel crashed at start.
bool HasAvx2();

// ---- row kernels over premultiplied samples ----
// out = top over under (top's alpha per sample); out may be under.
void OverRow(const DXPMSAMPLE* top, const DXPMSAMPLE* under, DXPMSAMPLE* out, int count);
// out = in scaled by weight / 255 (all four bytes).
void ScaleRow(const DXPMSAMPLE* in, int weight, DXPMSAMPLE* out, int count);
// out = in scaled by the alpha of each mask sample.
void MaskRow(const DXPMSAMPLE* in, const DXPMSAMPLE* mask, DXPMSAMPLE* out, int count);

}  // namespace dxtransform
