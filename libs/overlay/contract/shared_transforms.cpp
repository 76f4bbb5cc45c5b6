/*
 * Makes the scale and blur transforms on demand through one common routine and keeps them until
 * Release. One lock covers the kept pointers, including the time spent creating a transform, so
 * two simultaneous first requests still make only one.
 */
#include "libs/overlay/contract/shared_transforms.h"

#include "platform/com/com_runtime.h"

namespace overlay {
namespace {

HRESULT CreateByClassId(REFCLSID clsid, REFIID riid, void** out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, out);
}

}  // namespace

CSharedTransforms::CSharedTransforms(FactoryCreator creator) : creator_(creator ? creator : &CreateByClassId) {}

HRESULT CSharedTransforms::GetScaleTransform(IDXTransform** transform) { return Get(CLSID_DXTScale, scale_, transform); }

HRESULT CSharedTransforms::GetBlurTransform(IDXTransform** transform) { return Get(CLSID_DXTBlur, blur_, transform); }

HRESULT CSharedTransforms::Get(REFCLSID clsid, CComPtr<IDXTransform>& kept, IDXTransform** transform) {
  std::lock_guard guard(lock_);
  if (!kept) {
    CComPtr<IDXTransformFactory> factory;
    HRESULT hr = creator_(CLSID_DXTransformFactory, IID_IDXTransformFactory, reinterpret_cast<void**>(&factory.p));
    if (FAILED(hr)) return hr;
    // A creator may report success and yet deliver no factory.
    if (!factory) return E_FAIL;
    hr = factory->CreateTransform(nullptr, 0, nullptr, 0, nullptr, nullptr, clsid, IID_IDXTransform,
                                  reinterpret_cast<void**>(&kept.p));
    if (FAILED(hr)) return hr;
  }
  if (transform) {
    *transform = kept;
    // This reference belongs to the caller, who must release it.
    kept->AddRef();
  }
  return S_OK;
}

// Transforms already handed out live on through their callers' references; the next request makes
// a new one.
void CSharedTransforms::Release() {
  std::lock_guard guard(lock_);
  scale_.Release();
  blur_.Release();
}

CSharedTransforms& SharedTransforms() {
  static CSharedTransforms shared;
  return shared;
}

}  // namespace overlay
