#pragma once
// CDDrawSurface: a surface of the display layer as the surface images see
// it (IDisplaySurface). The display makes one for every surface image it
// creates; the image owns it, and it owns the display layer's surface.

#include <memory>

#include "imaging/model/display_surface.h"

class CBaseImage;
class CDisplaySurfaceObject;

class CDDrawSurface : public IDisplaySurface {
 public:
  explicit CDDrawSurface(std::unique_ptr<CDisplaySurfaceObject> surface);
  ~CDDrawSurface() override;

  SurfaceDescription Describe() const override;
  HRESULT Lock(BYTE** bits, std::int64_t* pitch) override;
  HRESULT Unlock() override;
  bool IsLost() const override;
  HRESULT Restore() override;
  // DDERR_UNSUPPORTED when the source is not a surface of the display layer.
  HRESULT Blt(const RECT* destRect, IDisplaySurface& source, const RECT* sourceRect) override;
  HRESULT ColorFill(const RECT* rect, DWORD value) override;

  CDisplaySurfaceObject& GetObject() const { return *m_surface; }

 private:
  std::unique_ptr<CDisplaySurfaceObject> m_surface;
};

// The display layer's surface behind an image's surface, or null for images
// without one (and for surfaces the display layer did not make).
CDisplaySurfaceObject* GetDisplaySurfaceObject(CBaseImage& image);
