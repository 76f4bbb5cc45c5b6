#pragma once
// CSharedTransforms: the server's one scale transform and one blur
// transform, shared by the effects that compose pictures. Each is made on
// its first request (a transform factory created by class id, asked for the
// transform without inputs, outputs or property bag, then let go) and kept;
// every request hands out the kept pointer with a reference of its own. A
// failure to make one is returned unchanged and the next request tries
// again. Release drops both (the module's end).

#include <mutex>

#include "idl/dxtransform.h"
#include "platform/com/com_ptr.h"

namespace overlay {

class CSharedTransforms {
 public:
  // How the transform factory is created; CoCreateInstance by default.
  using FactoryCreator = HRESULT (*)(REFCLSID clsid, REFIID riid, void** out);
  explicit CSharedTransforms(FactoryCreator creator = nullptr);

  // S_OK also for a null out pointer (the transform is made all the same).
  HRESULT GetScaleTransform(IDXTransform** transform);
  HRESULT GetBlurTransform(IDXTransform** transform);
  void Release();
  // Held by a user from a transform's set-up to the end of its Execute:
  // effects on different threads share the one transform of each kind.
  std::mutex& ScaleLock() { return scaleLock_; }
  std::mutex& BlurLock() { return blurLock_; }

 private:
  HRESULT Get(REFCLSID clsid, CComPtr<IDXTransform>& kept, IDXTransform** transform);

  FactoryCreator creator_;
  std::mutex lock_;
  std::mutex scaleLock_;
  std::mutex blurLock_;
  CComPtr<IDXTransform> scale_;
  CComPtr<IDXTransform> blur_;
};

// The server's instance.
CSharedTransforms& SharedTransforms();

}  // namespace overlay
