#pragma once
// The scale transform {555278E2-…}: the input (or a clip of it) scaled to
// the output space, by scales or fitted to a size, keeping the aspect
// ratio or not. Reducing in both directions averages the source area under
// each output sample (imaging/pixels/resample.h); otherwise samples are
// interpolated linearly between the source samples' centres.

#include "components/dxtransform/dx_pixel_rows.h"
#include "components/dxtransform/dx_transform_base.h"

namespace dxtransform {

// `region` of `source` scaled to `width` x `height` by the rules above,
// into `target` (of the region's size).
void ScalePixels(const PixelRows& source, int width, int height, const RECT& region, const PixelRowsOut& target);

class CDXTScale final : public CDXTransformBase, public IDXTScale {
 public:
  CDXTScale() : CDXTransformBase(1, 1) {}

  HRESULT QueryInterface(REFIID riid, void** object) override { return CDXTransformBase::QueryInterface(riid, object); }
  ULONG AddRef() override { return CDXTransformBase::AddRef(); }
  ULONG Release() override { return CDXTransformBase::Release(); }

  HRESULT SetScales(const float scales[2]) override;
  HRESULT GetScales(float scales[2]) override;
  HRESULT ScaleFitToSize(const RECT* clip, SIZE size, BOOL keepAspect) override;

 protected:
  void* QueryOwnInterface(REFIID riid) override;
  HRESULT OutputSize(int* width, int* height) override;
  HRESULT WorkProc(const CDXTWorkInfo& info, const std::atomic<int>* continueFlag) override;

 private:
  // The clip of the input that is scaled (the whole input when unset).
  RECT SourceRegion(int inputWidth, int inputHeight) const;

  float scales_[2] = {1.0f, 1.0f};
  bool hasClip_ = false;
  RECT clip_{};
  // A fitted size holds exactly (scales would round).
  bool fitted_ = false;
  SIZE fittedSize_{};
};

}  // namespace dxtransform
