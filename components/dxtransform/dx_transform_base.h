#pragma once
// The base of the platform's transforms: Setup keeps the input and output
// surfaces and calls OnSetup; Execute works out the region to compute (the
// request's bounds inside the transform's output space) and where it goes
// on the output surface (the placement, clipped to the surface) and calls
// WorkProc with both and the continue flag. Setup and Execute are
// serialised by one lock; the IDXEffect timing (progress, duration) has its
// own, so hosts may read it while a frame renders.

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "idl/dxtransform.h"
#include "components/dxtransform/dx_surface.h"
#include "platform/com/com_ptr.h"

namespace dxtransform {

// What one WorkProc call computes: `doBounds` of the transform's output
// space, written with its top-left at `outputBounds`' top-left on the
// output surface (both the same size).
struct CDXTWorkInfo {
  RECT doBounds{};
  RECT outputBounds{};
};

class CDXTransformBase : public IDXTransform {
 public:
  CDXTransformBase(ULONG requiredInputs, ULONG maxInputs) : requiredInputs_(requiredInputs), maxInputs_(maxInputs) {}
  CDXTransformBase(const CDXTransformBase&) = delete;
  CDXTransformBase& operator=(const CDXTransformBase&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetGenerationId(ULONG* id) override;
  HRESULT IncrementGenerationId(BOOL refreshChildren) override;

  // Inputs and outputs must answer IDXSurface; no inputs and no outputs
  // clears the set-up. E_INVALIDARG for counts outside the transform's.
  HRESULT Setup(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs, ULONG outputCount,
                DWORD flags) override;
  // DXTERR_UNINITIALIZED without an output or a required input;
  // E_INVALIDARG for bounds outside the output space; S_OK with nothing
  // done when the placed region misses the output surface; DXTERR_ABORTED
  // when the continue flag was cleared during the work.
  HRESULT Execute(const GUID* requestId, const RECT* bounds, const POINT* placement) override;
  // The output space by default is the first input's bounds.
  HRESULT MapBoundsIn2Out(const RECT* inputBounds, RECT* outputBounds) override;

  // Clears the continue flag of a running Execute (from another thread).
  void Abort() { continue_.store(0); }

  // The IDXEffect timing, for the classes that answer IDXEffect.
  HRESULT EffectProgress(float* progress) const;
  HRESULT SetEffectProgress(float progress);  // 0 to 1
  HRESULT EffectDuration(float* seconds) const;
  HRESULT SetEffectDuration(float seconds);  // above 0

 protected:
  virtual ~CDXTransformBase() = default;
  // Further interfaces of the derived class; null when not answered.
  virtual void* QueryOwnInterface(REFIID) { return nullptr; }
  virtual HRESULT OnSetup(DWORD) { return S_OK; }
  // The size of the output space; by default the first input's.
  virtual HRESULT OutputSize(int* width, int* height);
  virtual HRESULT WorkProc(const CDXTWorkInfo& info, const std::atomic<int>* continueFlag) = 0;

  // Held by property setters whose values size the output space, so that
  // a change never falls between Execute's sizing and its work.
  std::unique_lock<std::mutex> LockForChange() { return std::unique_lock<std::mutex>(lock_); }

  IDXSurface* Input(ULONG i) const { return i < inputs_.size() ? inputs_[i].p : nullptr; }
  IDXSurface* Output() const { return output_.p; }
  // Called by property setters: the next frame differs.
  void Changed() { ++generation_; }

 private:
  std::atomic<ULONG> refs_{1};
  std::atomic<ULONG> generation_{1};
  std::atomic<int> continue_{1};
  ULONG requiredInputs_;
  ULONG maxInputs_;
  std::mutex lock_;
  std::vector<CComPtr<IDXSurface>> inputs_;
  CComPtr<IDXSurface> output_;
  mutable std::mutex effectLock_;
  float progress_ = 0.0f;
  float duration_ = 1.0f;
};

// A new object of a class derived from CDXTransformBase queried for riid
// (the creation reference is dropped).
template <class T>
HRESULT CreateTransformObject(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* object = new (std::nothrow) T();
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

}  // namespace dxtransform
