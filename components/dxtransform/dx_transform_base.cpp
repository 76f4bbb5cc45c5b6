/*
 * Carries the common part of a transform: Setup stores the input and output surfaces, and Execute
 * works out which part of the result lands on the output and hands that to the derived class's
 * WorkProc. Derived classes supply their further interfaces, output size and pixel work through
 * the virtual methods called here. Setup, MapBoundsIn2Out and Execute share lock_, which Execute
 * holds until WorkProc returns. Progress and duration have a lock of their own, so they can be
 * read and set during a run.
 */
#include "components/dxtransform/dx_transform_base.h"

#include <algorithm>

namespace dxtransform {

HRESULT CDXTransformBase::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDXBaseObject || riid == IID_IDXTransform) {
    *object = static_cast<IDXTransform*>(this);
  } else if (void* own = QueryOwnInterface(riid)) {
    *object = own;
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CDXTransformBase::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CDXTransformBase::GetGenerationId(ULONG* id) {
  if (!id) return E_POINTER;
  *id = generation_;
  return S_OK;
}

HRESULT CDXTransformBase::IncrementGenerationId(BOOL) {
  ++generation_;
  return S_OK;
}

HRESULT CDXTransformBase::Setup(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs,
                                ULONG outputCount, DWORD flags) {
  std::lock_guard guard(lock_);
  // No inputs and no outputs means letting go of the surfaces; Execute then reports
  // DXTERR_UNINITIALIZED until the next Setup.
  if (inputCount == 0 && outputCount == 0) {
    inputs_.clear();
    output_.Release();
    return S_OK;
  }
  if (inputCount < requiredInputs_ || inputCount > maxInputs_ || outputCount != 1) return E_INVALIDARG;
  if ((inputCount && !inputs) || !outputs || !outputs[0]) return E_INVALIDARG;
  // The surfaces are gathered in locals first, so a failure part way leaves the earlier setup
  // untouched.
  std::vector<CComPtr<IDXSurface>> in(inputCount);
  for (ULONG i = 0; i < inputCount; ++i) {
    if (!inputs[i]) {
      // A null is allowed only beyond the required inputs. Its slot stays empty, so later inputs
      // keep their index.
      if (i < requiredInputs_) return E_INVALIDARG;
      continue;
    }
    if (FAILED(inputs[i]->QueryInterface(IID_IDXSurface, reinterpret_cast<void**>(&in[i].p)))) return E_NOINTERFACE;
  }
  CComPtr<IDXSurface> out;
  if (FAILED(outputs[0]->QueryInterface(IID_IDXSurface, reinterpret_cast<void**>(&out.p)))) return E_NOINTERFACE;
  inputs_ = std::move(in);
  output_ = std::move(out);
  ++generation_;
  // OnSetup runs with lock_ held and the new surfaces already stored, so it must not call back
  // into methods that take lock_.
  return OnSetup(flags);
}

// By default the output is as large as the first input; SurfaceSize fails on a null surface, which
// is reported as not set up.
HRESULT CDXTransformBase::OutputSize(int* width, int* height) {
  return SurfaceSize(Input(0), width, height) ? S_OK : DXTERR_UNINITIALIZED;
}

HRESULT CDXTransformBase::MapBoundsIn2Out(const RECT* inputBounds, RECT* outputBounds) {
  if (!outputBounds) return E_POINTER;
  std::lock_guard guard(lock_);
  int width = 0;
  int height = 0;
  // The size is asked for even when the caller passes bounds, so a transform without a usable size
  // fails in both cases.
  if (HRESULT hr = OutputSize(&width, &height); FAILED(hr)) return hr;
  *outputBounds = inputBounds ? *inputBounds : RECT{0, 0, width, height};
  return S_OK;
}

HRESULT CDXTransformBase::Execute(const GUID*, const RECT* bounds, const POINT* placement) {
  std::lock_guard guard(lock_);
  if (!output_) return DXTERR_UNINITIALIZED;
  for (ULONG i = 0; i < requiredInputs_; ++i) {
    if (!Input(i)) return DXTERR_UNINITIALIZED;
  }
  int width = 0;
  int height = 0;
  if (HRESULT hr = OutputSize(&width, &height); FAILED(hr)) return hr;
  RECT doBounds = bounds ? *bounds : RECT{0, 0, width, height};
  // The bounds are in the transform's own output space and must lie within it; they are not
  // clipped. Only the placement on the surface is, further down.
  if (doBounds.left < 0 || doBounds.top < 0 || doBounds.right > width || doBounds.bottom > height ||
      doBounds.left > doBounds.right || doBounds.top > doBounds.bottom) {
    return E_INVALIDARG;
  }
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  if (!SurfaceSize(output_, &surfaceWidth, &surfaceHeight)) return E_FAIL;
  const POINT at = placement ? *placement : POINT{0, 0};
  // Clip the placed region to the output surface, moving the computed
  // region's edges with it.
  RECT placed{at.x, at.y, at.x + (doBounds.right - doBounds.left), at.y + (doBounds.bottom - doBounds.top)};
  // For bounds 0 to 50 on a surface 100 wide, a placement at x = -10 cuts 10 on the left: the
  // target becomes 0 to 40 and the computed part 10 to 50. At x = 80 it cuts 30 on the right,
  // giving 80 to 100 and 0 to 20. Both rectangles always lose the same amounts, so they stay equal
  // in size.
  const int cutLeft = std::max(0, -placed.left);
  const int cutTop = std::max(0, -placed.top);
  const int cutRight = std::max(0, placed.right - surfaceWidth);
  const int cutBottom = std::max(0, placed.bottom - surfaceHeight);
  placed = {placed.left + cutLeft, placed.top + cutTop, placed.right - cutRight, placed.bottom - cutBottom};
  doBounds = {doBounds.left + cutLeft, doBounds.top + cutTop, doBounds.right - cutRight, doBounds.bottom - cutBottom};
  // Nothing visible, or empty bounds, is a success without a call to WorkProc.
  if (placed.right <= placed.left || placed.bottom <= placed.top) return S_OK;
  // Set afresh for each run, so that a stop asked of an earlier run does not end this one.
  continue_.store(1);
  const HRESULT hr = WorkProc(CDXTWorkInfo{doBounds, placed}, &continue_);
  // A WorkProc that stopped early may still return success, so the flag is read again; a failure
  // code of its own is passed on unchanged.
  if (SUCCEEDED(hr) && continue_.load() == 0) return DXTERR_ABORTED;
  return hr;
}

HRESULT CDXTransformBase::EffectProgress(float* progress) const {
  if (!progress) return E_POINTER;
  std::lock_guard guard(effectLock_);
  *progress = progress_;
  return S_OK;
}

HRESULT CDXTransformBase::SetEffectProgress(float progress) {
  // The negated test also refuses NaN.
  if (!(progress >= 0.0f && progress <= 1.0f)) return E_INVALIDARG;
  std::lock_guard guard(effectLock_);
  progress_ = progress;
  // Progress counts as a change of the transform, so the generation moves on; a new duration
  // leaves it alone.
  ++generation_;
  return S_OK;
}

HRESULT CDXTransformBase::EffectDuration(float* seconds) const {
  if (!seconds) return E_POINTER;
  std::lock_guard guard(effectLock_);
  *seconds = duration_;
  return S_OK;
}

HRESULT CDXTransformBase::SetEffectDuration(float seconds) {
  if (!(seconds > 0.0f)) return E_INVALIDARG;
  std::lock_guard guard(effectLock_);
  duration_ = seconds;
  return S_OK;
}

}  // namespace dxtransform
