#pragma once
// Whole regions of surfaces as rows of premultiplied samples: the
// transforms read their inputs and write their results through these.

#include <vector>

#include "idl/dxtransform.h"

namespace dxtransform {

// A picture of premultiplied samples, row 0 first, `width` a row.
struct PixelBlock {
  int width = 0;
  int height = 0;
  std::vector<DXPMSAMPLE> samples;
  DXPMSAMPLE* Row(int y) { return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  const DXPMSAMPLE* Row(int y) const {
    return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
};

// `region` (null: all) of `surface`, premultiplied.
HRESULT ReadSurface(IDXSurface* surface, const RECT* region, PixelBlock* block);
// `block`'s part from (fromX, fromY), of `placed`'s size, written to
// `placed` of `surface`.
HRESULT WriteSurface(IDXSurface* surface, const RECT& placed, const PixelBlock& block, int fromX, int fromY);

}  // namespace dxtransform
