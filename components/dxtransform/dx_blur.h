#pragma once
// The blur transform {7312498D-…}: a separable Gaussian of sigma r / 2 cut
// at R = ceil(r) samples each side (weights normalised to 1), over
// premultiplied samples. The output is the input grown by R on every side
// (outside the input counts as transparent black), so the source lies at
// (R, R) of the output and a dot at (x, y) lands at (x + R, y + R).

#include "components/dxtransform/dx_pixel_rows.h"
#include "components/dxtransform/dx_transform_base.h"

namespace dxtransform {

// The reach R of a radius.
int BlurReach(float radius);
// `region` of the blur of `source` (whose output space is the source grown
// by BlurReach on every side) into `target`, of the region's size. Stops
// early (the target incomplete) when `continueFlag` clears.
void BlurPixels(const PixelRows& source, float radius, const RECT& region, const PixelRowsOut& target,
                const std::atomic<int>* continueFlag = nullptr);

class CDXTBlur final : public CDXTransformBase, public IDXTBlur {
 public:
  CDXTBlur() : CDXTransformBase(1, 1) {}

  HRESULT QueryInterface(REFIID riid, void** object) override { return CDXTransformBase::QueryInterface(riid, object); }
  ULONG AddRef() override { return CDXTransformBase::AddRef(); }
  ULONG Release() override { return CDXTransformBase::Release(); }

  HRESULT get_PixelRadius(float* radius) override;
  HRESULT put_PixelRadius(float radius) override;

 protected:
  void* QueryOwnInterface(REFIID riid) override;
  HRESULT OutputSize(int* width, int* height) override;
  HRESULT WorkProc(const CDXTWorkInfo& info, const std::atomic<int>* continueFlag) override;

 private:
  std::atomic<float> radius_{2.0f};
};

}  // namespace dxtransform
