/*
 * Makes display objects, and through them surfaces and clippers, with injected driver faults
 * checked before anything is built. Create comes first, then SetCooperativeLevel, which a primary
 * surface needs and which stores the window that CreateSurface passes on. Pixel work and detailed
 * request checks belong to CDisplaySurfaceObject.
 */
#include "platform/ui/display/display_device.h"

#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_window.h"

// Defined with the screen state.
void CountDisplayDevice();

HRESULT CDisplayClipper::SetHWnd(HWND window) {
  // A rejected handle leaves the earlier binding in place.
  if (window && !IsDisplayWindow(window)) return DDERR_INVALIDPARAMS;
  m_window = window;
  return DD_OK;
}

CDisplayDevice::~CDisplayDevice() = default;

HRESULT CDisplayDevice::Create(std::unique_ptr<CDisplayDevice>* device) {
  if (!device) return DDERR_INVALIDPARAMS;
  // Emptied before the fault check, so a failed call leaves the caller with null and not an older
  // device.
  device->reset();
  if (GetDisplayFaults().failCreate) return DDERR_GENERIC;
  device->reset(new CDisplayDevice());
  CountDisplayDevice();
  return DD_OK;
}

HRESULT CDisplayDevice::SetCooperativeLevel(HWND window, DWORD flags) {
  if (flags != DDSCL_NORMAL) return DDERR_INVALIDPARAMS;
  if (GetDisplayFaults().failCooperativeLevel) return DDERR_GENERIC;
  if (window && !IsDisplayWindow(window)) return DDERR_INVALIDPARAMS;
  m_window = window;
  // Kept apart from m_window because a null window is also valid here.
  m_levelSet = true;
  return DD_OK;
}

HRESULT CDisplayDevice::GetCaps(DWORD* caps) const {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = GetDisplayDriverCaps();
  return DD_OK;
}

HRESULT CDisplayDevice::CreateSurface(const DDSURFACEDESC& request,
                                      std::unique_ptr<CDisplaySurfaceObject>* surface) {
  if (!surface) return DDERR_INVALIDPARAMS;
  surface->reset();
  const bool primary = (request.dwFlags & DDSD_CAPS) && (request.ddsCaps & DDSCAPS_PRIMARYSURFACE);
  if (primary && !m_levelSet) return DDERR_INVALIDPARAMS;
  const DisplayFaults& faults = GetDisplayFaults();
  // The flag is picked by kind: failPrimary does not stop off-screen surfaces.
  if (primary ? faults.failPrimary : faults.failSurfaces) return DDERR_OUTOFMEMORY;
  return CDisplaySurfaceObject::Create(request, m_window, surface);
}

HRESULT CDisplayDevice::CreateClipper(std::shared_ptr<CDisplayClipper>* clipper) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  clipper->reset();
  if (GetDisplayFaults().failClipper) return DDERR_OUTOFMEMORY;
  *clipper = std::make_shared<CDisplayClipper>();
  return DD_OK;
}

HRESULT CDisplayDevice::WaitForVerticalBlank(DWORD /*flags*/) { return DD_OK; }
