#pragma once
// What the server's tests share: the module loaded and registered on the
// private registry for a test's lifetime, as an outside program loads it;
// with it the transform platform's classes and its surface factory,
// surfaces filled and read as samples, a frame as the host drives it, and
// a property bag kept in memory.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "idl/orlenth.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"

namespace overlay_test {

// The module registered in SetUp, unregistered and closed in TearDown (a
// test that frees it itself sets `module_` to null).
class OrlenthModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadRegisteredServer(CORVALA_ORLENTH_SERVER);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (!module_) return;
    CallExport(module_, "DllUnregisterServer");
    dlclose(module_);
    module_ = nullptr;
  }

  void* module_ = nullptr;
};

// The module with the transform platform's classes and surface factory.
class OrlenthSurfaceTest : public OrlenthModuleTest {
 protected:
  void SetUp() override {
    OrlenthModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(RegisterDxTransformClasses(), S_OK);
    CComPtr<IDXTransformFactory> transforms;
    ASSERT_EQ(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                               reinterpret_cast<void**>(&transforms.p)),
              S_OK);
    ASSERT_EQ(transforms->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&surfaces_.p)), S_OK);
  }
  void TearDown() override {
    surfaces_.Release();
    OrlenthModuleTest::TearDown();
  }

  // A new premultiplied ARGB surface of the factory.
  CComPtr<IDXSurface> NewSurface(int width, int height) {
    CComPtr<IDXSurface> surface;
    const SIZE size{width, height};
    EXPECT_EQ(surfaces_->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&surface.p)),
              S_OK);
    return surface;
  }
  // `samples` (width x height, rows packed) written into the surface.
  static void Fill(IDXSurface* surface, const std::vector<std::uint32_t>& samples, int width, int height) {
    CComPtr<IDXARGBReadWritePtr> out;
    ASSERT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   reinterpret_cast<void**>(&out.p), nullptr),
              S_OK);
    for (int y = 0; y < height; ++y) {
      out->MoveToRow(static_cast<ULONG>(y));
      out->PackPremultAndMove(reinterpret_cast<const DXPMSAMPLE*>(samples.data()) + y * width, width);
    }
  }
  // The surface's samples, unpremultiplied, rows packed.
  static std::vector<std::uint32_t> Samples(IDXSurface* surface, int width, int height) {
    std::vector<std::uint32_t> all(static_cast<std::size_t>(width) * height);
    CComPtr<IDXARGBReadPtr> in;
    EXPECT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p),
                                   nullptr),
              S_OK);
    for (int y = 0; in && y < height; ++y) {
      in->MoveToRow(static_cast<ULONG>(y));
      in->UnpackPremult(reinterpret_cast<DXPMSAMPLE*>(all.data()) + y * width, width, FALSE);
    }
    return all;
  }
  // One frame as a host drives it: SetCurrentTime (for an effect with a
  // timeline), then the transform's Execute.
  static HRESULT Frame(IUnknown* effect, int time) {
    CComPtr<IEffectTimeline> timeline;
    if (SUCCEEDED(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)))) {
      if (HRESULT hr = timeline->SetCurrentTime(time); FAILED(hr)) return hr;
    }
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = effect->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr)) {
      return hr;
    }
    return transform->Execute(nullptr, nullptr, nullptr);
  }

  CComPtr<IDXSurfaceFactory> surfaces_;
};

// A property bag kept in memory; the names in the order written.
class MemoryBag : public IPropertyBag {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    const auto found = values.find(name);
    if (found == values.end()) return E_INVALIDARG;
    return VariantCopy(value, &found->second);
  }
  HRESULT Write(LPCOLESTR name, VARIANT* value) override {
    names.emplace_back(name);
    return values[name].Copy(value);
  }
  std::map<std::u16string, CComVariant> values;
  std::vector<std::u16string> names;
};

}  // namespace overlay_test
