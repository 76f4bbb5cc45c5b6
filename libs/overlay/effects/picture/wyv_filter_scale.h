#pragma once
// CWyvFilterScale's own work: the nine values (ScaleW and ScaleH 0-10000),
// the four corner points they give for a W x H frame, the "Scale" stream
// (header 0x3D41991A, version 1, the values with PerspV before PerspH) and
// the frame's warp on the platform's surfaces: the whole input, unpacked
// straight, warped onto the corners over the output's own straight samples
// and packed back, in two frame buffers kept between frames; an opaque
// input on the platform's own premultiplied surfaces is warped in place,
// which gives the same samples.

#include <cstdint>
#include <vector>

#include "idl/dxtransform.h"
#include "libs/overlay/contract/property_blocks.h"
#include "libs/overlay/effects/picture/perspective_warp.h"
#include "platform/com/stream.h"

namespace overlay {

class CWyvFilterScale {
 public:
  static constexpr const char* kStreamName = "Scale";
  static constexpr std::uint32_t kMagic = 0x3D41991Au;
  static constexpr const char* kBagNames[] = {"SCALE"};
  static constexpr std::int32_t kMaxScale = 10000;

  ScaleBlock& block() { return block_; }
  const ScaleBlock& block() const { return block_; }

  // Puts outside 0..10000 answer E_INVALIDARG and change nothing.
  HRESULT put_ScaleW(std::int32_t v);
  HRESULT put_ScaleH(std::int32_t v);

  // The target corners (top-left, top-right, bottom-right, bottom-left)
  // for a W x H frame: integer scale and margins, skew and perspective,
  // then a flip by swapped coordinates or a turn about the centre with each
  // coordinate floored.
  WarpQuad Corners(int width, int height) const;

  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;

  // The library path over the whole frame: both surfaces locked (a failing
  // lock is returned, nothing written), the input warped onto Corners over
  // the output. E_OUTOFMEMORY when the frame buffers cannot be had.
  HRESULT WarpSurfaces(IDXSurface* input, IDXSurface* output, int width, int height);

  std::size_t BufferBytes() const { return source_.size() * 4; }

 private:
  ScaleBlock block_;
  std::vector<std::uint32_t> source_;
  std::vector<std::uint32_t> destination_;
};

}  // namespace overlay
