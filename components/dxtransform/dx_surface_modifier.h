#pragma once
// The surface modifier {3E669F1D-…}: a read-only surface composed, each
// time it is locked, from a background and a source. The source is the
// foreground placed with its top-left at its origin (transparent where it
// does not reach), or the fill colour when no foreground is set; it is
// scaled by the opacity, then either laid over the background (operation
// 0) or multiplied by the background's alpha (1, alpha mask). The surface
// has the background's size, else the foreground's reach from (0, 0).

#include <atomic>
#include <mutex>

#include "components/dxtransform/dx_surface.h"
#include "platform/com/com_ptr.h"

namespace dxtransform {

class CDXSurfaceModifier final : public IDXSurfaceModifier, public IDXSurface {
 public:
  CDXSurfaceModifier() = default;
  CDXSurfaceModifier(const CDXSurfaceModifier&) = delete;
  CDXSurfaceModifier& operator=(const CDXSurfaceModifier&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT SetFillColor(DXSAMPLE color) override;
  HRESULT SetBackground(IDXSurface* background) override;
  HRESULT SetForeground(IDXSurface* foreground, BOOL tile, const POINT* origin) override;
  HRESULT SetCompositeOperation(DWORD operation) override;
  HRESULT SetOpacity(float opacity) override;

  // The composed surface is premultiplied ARGB32. E_FAIL for a lock when
  // neither a background nor a foreground gives it a size; read locks only.
  HRESULT GetPixelFormat(GUID* format) override;
  HRESULT GetBounds(RECT* bounds) override;
  HRESULT LockSurface(const RECT* region, ULONG timeoutMs, DWORD flags, REFIID riid, void** pointer,
                      ULONG* generation) override;

 private:
  ~CDXSurfaceModifier();
  HRESULT BoundsLocked(RECT* bounds);
  // A surface (one reference for the caller) holding the composition: the
  // last one again when nobody else holds it and the size is unchanged.
  HRESULT Compose(CDXSurface** composed);

  std::atomic<ULONG> refs_{1};
  std::mutex lock_;
  DXSAMPLE fill_{};
  CComPtr<IDXSurface> background_;
  CComPtr<IDXSurface> foreground_;
  POINT origin_{};
  DWORD operation_ = DXSURFMOD_COMP_OVER;
  float opacity_ = 1.0f;
  CDXSurface* cache_ = nullptr;
};

}  // namespace dxtransform
