/*
 * Creates the platform's four classes and hands them out by three routes: directly, through the
 * transform factory's methods, and through class objects in the module's table. All three end in
 * CreateDxTransformObject, which picks the C++ class for a CLSID and queries the new object for
 * the interface asked. Surfaces are the exception, coming from CreateSurface instead. BitBlt needs
 * no transform and composes the rows itself. RegisterDxTransformClasses has to succeed before
 * CoCreateInstance can find the classes.
 */
#include "components/dxtransform/dx_transform_factory.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>

#include "components/dxtransform/dx_blur.h"
#include "components/dxtransform/dx_scale.h"
#include "components/dxtransform/dx_surface.h"
#include "components/dxtransform/dx_surface_modifier.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"

namespace dxtransform {
namespace {

class CDXTransformFactory final : public IDXTransformFactory, public IDXSurfaceFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown is answered with the IDXTransformFactory base whichever interface is asked, so both
    // interfaces give the same identity pointer.
    if (riid == IID_IUnknown || riid == IID_IDXTransformFactory) {
      *object = static_cast<IDXTransformFactory*>(this);
    } else if (riid == IID_IDXSurfaceFactory) {
      *object = static_cast<IDXSurfaceFactory*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ is gone once the object deletes itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // A property bag or error log is not offered (E_NOTIMPL).
  HRESULT CreateTransform(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs, ULONG outputCount,
                          IPropertyBag* bag, IErrorLog* log, REFCLSID clsid, REFIID riid,
                          void** transform) override {
    if (!transform) return E_POINTER;
    *transform = nullptr;
    if (bag || log) return E_NOTIMPL;
    // The surface modifier and the factory itself are refused here, although
    // CreateDxTransformObject can create them.
    if (clsid != CLSID_DXTScale && clsid != CLSID_DXTBlur) return REGDB_E_CLASSNOTREG;
    CComPtr<IDXTransform> created;
    HRESULT hr = CreateDxTransformObject(clsid, IID_IDXTransform, reinterpret_cast<void**>(&created.p));
    if (FAILED(hr)) return hr;
    // With both counts zero Setup is skipped, and the caller connects the surfaces later. If Setup
    // fails, `created` drops the only reference and *transform stays null.
    if (inputCount || outputCount) {
      hr = created->Setup(inputs, inputCount, outputs, outputCount, 0);
      if (FAILED(hr)) return hr;
    }
    return created->QueryInterface(riid, transform);
  }

  HRESULT CreateSurface(const SIZE* size, const GUID* format, REFIID riid, void** surface) override {
    if (!surface) return E_POINTER;
    *surface = nullptr;
    if (!size || !format) return E_INVALIDARG;
    if (*format != DXFORMAT_PMARGB32 && *format != DXFORMAT_RGB32) return E_INVALIDARG;
    CDXSurface* created = CDXSurface::Create(size->cx, size->cy, *format);
    if (!created) return E_OUTOFMEMORY;
    const HRESULT hr = created->QueryInterface(riid, surface);
    // Drops the creation reference; when the query failed this was the last one and the surface
    // goes away.
    created->Release();
    return hr;
  }

  HRESULT BitBlt(IDXSurface* destination, const POINT* placement, IDXSurface* source, const RECT* sourceRegion,
                 DWORD flags) override {
    if (!destination || !source) return E_POINTER;
    int destinationWidth = 0;
    int destinationHeight = 0;
    if (!SurfaceSize(destination, &destinationWidth, &destinationHeight)) return E_FAIL;
    CSurfaceReader from;
    if (HRESULT hr = from.Open(source, sourceRegion); FAILED(hr)) return hr;
    const PixelRows& rows = from.Rows();
    const POINT at = placement ? *placement : POINT{0, 0};
    // The far edges in 64 bits: a placement near the ends of an int plus the
    // source's side would overflow.
    const RECT placed{std::max(at.x, 0), std::max(at.y, 0),
                      static_cast<LONG>(std::min<std::int64_t>(std::int64_t{at.x} + rows.width, destinationWidth)),
                      static_cast<LONG>(std::min<std::int64_t>(std::int64_t{at.y} + rows.height, destinationHeight))};
    // A placement wholly off the destination is a success with nothing written. For a 2 x 2 source
    // on a 3 x 2 destination, (2, 1) leaves {2, 1, 3, 2} and (-1, -1) leaves {0, 0, 1, 1}.
    if (placed.right <= placed.left || placed.bottom <= placed.top) return S_OK;
    // How much of the source the left and top clipping cut off: a placement of -1 starts at source
    // column 1.
    const int fromX = placed.left - at.x;
    const int fromY = placed.top - at.y;
    const bool over = (flags & DXBOF_DO_OVER) != 0;
    CSurfaceWriter to;
    if (HRESULT hr = to.Open(destination, placed, over); FAILED(hr)) return hr;
    const int width = placed.right - placed.left;
    for (int y = 0; y < placed.bottom - placed.top; ++y) {
      const DXPMSAMPLE* top = rows.Row(fromY + y) + fromX;
      // The writer was opened on `placed`, so its rows count from the clipped top, while the
      // source rows need fromY added.
      DXPMSAMPLE* out = to.Rows().Row(y);
      if (over) {
        // The destination row is both the lower layer and the result, so it must hold the existing
        // samples when blending.
        OverRow(top, out, out, width);
      } else {
        std::copy_n(top, width, out);
      }
    }
    to.Commit();
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// The caller has already checked and cleared `out`. The new object starts with one reference,
// which is dropped after the query.
template <class T>
HRESULT CreateCounted(REFIID riid, void** out) {
  T* object = new (std::nothrow) T();
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

// The class objects of this module's table: static, never deleted.
class CPlatformClassFactory final : public IClassFactory {
 public:
  explicit CPlatformClassFactory(const CLSID& clsid) : clsid_(clsid) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: the class objects are static, so no Release may ever delete them, and
  // QueryInterface can skip AddRef.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateDxTransformObject(clsid_, riid, out);
  }
  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }
  const CLSID& ClassId() const { return clsid_; }

 private:
  CLSID clsid_;
};

}  // namespace

HRESULT CreateDxTransformObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_DXTransformFactory) return CreateCounted<CDXTransformFactory>(riid, out);
  if (clsid == CLSID_DXTScale) return CreateCounted<CDXTScale>(riid, out);
  if (clsid == CLSID_DXTBlur) return CreateCounted<CDXTBlur>(riid, out);
  if (clsid == CLSID_DXSurfaceModifier) return CreateCounted<CDXSurfaceModifier>(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace dxtransform

HRESULT RegisterDxTransformClasses() {
  static std::once_flag once;
  // Written inside call_once, which makes the value visible to each later caller.
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    // Static because the class table goes on using these addresses after the function returns.
    static dxtransform::CPlatformClassFactory factories[] = {
        dxtransform::CPlatformClassFactory(CLSID_DXTransformFactory),
        dxtransform::CPlatformClassFactory(CLSID_DXTScale), dxtransform::CPlatformClassFactory(CLSID_DXTBlur),
        dxtransform::CPlatformClassFactory(CLSID_DXSurfaceModifier)};
    for (auto& factory : factories) {
      DWORD cookie = 0;
      result = CoRegisterClassObject(factory.ClassId(), &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      // The first failure ends the loop; classes registered before it stay registered, and the
      // failure is what later calls return.
      if (FAILED(result)) return;
    }
  });
  return result;
}
