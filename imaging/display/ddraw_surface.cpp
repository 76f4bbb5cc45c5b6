/*
 * Presents one DirectDraw surface object through the IDisplaySurface interface, forwarding locks,
 * loss handling, blits and fills to the object it owns. Its description is built afresh from the
 * DDSURFACEDESC on each call. Code that needs the surface object itself gets it by downcasting the
 * image's surface.
 */
#include "imaging/display/ddraw_surface.h"

#include "imaging/model/surface_image.h"
#include "platform/ui/display/display_surface_object.h"

CDDrawSurface::CDDrawSurface(std::unique_ptr<CDisplaySurfaceObject> surface)
    : m_surface(std::move(surface)) {}

CDDrawSurface::~CDDrawSurface() = default;

SurfaceDescription CDDrawSurface::Describe() const {
  const DDSURFACEDESC& desc = m_surface->GetSurfaceDesc();
  SurfaceDescription out;
  out.width = static_cast<int>(desc.dwWidth);
  out.height = static_cast<int>(desc.dwHeight);
  out.pitch = desc.lPitch;
  out.bitsPerPixel = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  // dwFourCC has a meaning only when DDPF_FOURCC is set, so other surfaces report 0.
  out.fourCC = (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? desc.ddpfPixelFormat.dwFourCC : 0;
  out.isOverlay = (desc.ddsCaps & DDSCAPS_OVERLAY) != 0;
  return out;
}

HRESULT CDDrawSurface::Lock(BYTE** bits, std::int64_t* pitch) { return m_surface->Lock(bits, pitch); }

HRESULT CDDrawSurface::Unlock() { return m_surface->Unlock(); }

bool CDDrawSurface::IsLost() const { return m_surface->IsLost(); }

HRESULT CDDrawSurface::Restore() { return m_surface->Restore(); }

HRESULT CDDrawSurface::Blt(const RECT* destRect, IDisplaySurface& source, const RECT* sourceRect) {
  auto* from = dynamic_cast<CDDrawSurface*>(&source);
  if (!from) return DDERR_UNSUPPORTED;
  // DDBLT_WAIT asks for a wait while the blitter is busy instead of an immediate
  // DDERR_WASSTILLDRAWING.
  return m_surface->Blt(destRect, from->GetObject(), sourceRect, DDBLT_WAIT);
}

HRESULT CDDrawSurface::ColorFill(const RECT* rect, DWORD value) {
  return m_surface->ColorFill(rect, value);
}

CDisplaySurfaceObject* GetDisplaySurfaceObject(CBaseImage& image) {
  auto* surface = dynamic_cast<CDDrawSurface*>(GetImageSurface(image));
  return surface ? &surface->GetObject() : nullptr;
}
