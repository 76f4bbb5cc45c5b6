#pragma once
// CDisplayDevice: the display object of the default screen, which makes the
// primary surface, off-screen and overlay surfaces and clippers.
// CDisplayClipper: keeps blits into the primary inside one window.
//
// Surfaces and clippers live on their own once made (their owners hold
// them); they do not need the device that made them.

#include <memory>

#include "platform/ui/display/display_surface_object.h"
#include "platform/ui/display/display_types.h"

class CDisplayClipper {
 public:
  CDisplayClipper() = default;
  // Binds the clipper to a window (null: none).
  HRESULT SetHWnd(HWND window);
  HWND GetHWnd() const { return m_window; }

 private:
  HWND m_window = nullptr;
};

class CDisplayDevice {
 public:
  ~CDisplayDevice();
  CDisplayDevice(const CDisplayDevice&) = delete;
  CDisplayDevice& operator=(const CDisplayDevice&) = delete;

  // The display object of the default screen; DDERR_GENERIC when the driver
  // refuses (display_screen.h faults).
  static HRESULT Create(std::unique_ptr<CDisplayDevice>* device);

  // DDSCL_NORMAL with a window (or none, for a display that only answers
  // questions); DDERR_INVALIDPARAMS for other levels, DDERR_GENERIC when the
  // driver refuses.
  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  HWND GetWindow() const { return m_window; }

  // The dwCaps word of the driver's capabilities.
  HRESULT GetCaps(DWORD* caps) const;

  // Surfaces:
  // - DDSD_CAPS is required;
  // - a primary (DDSCAPS_PRIMARYSURFACE) takes no size or format: it is the
  //   screen;
  // - other surfaces need DDSD_WIDTH and DDSD_HEIGHT (1 to 16384 each); a
  //   pixel format (DDSD_PIXELFORMAT) of DDPF_RGB (1, 2, 4 or 8 bits with the
  //   palette flag of that depth, 16 bits 5-6-5, 24 or 32 bits) or DDPF_FOURCC
  //   ('YUY2', 'YV12'); without one, the screen's format;
  // - DDSCAPS_OVERLAY needs a YUV format and a driver with DDCAPS_OVERLAY;
  // - DDSCAPS_SYSTEMMEMORY puts the surface in system memory (never lost).
  // DDERR_INVALIDPARAMS / DDERR_INVALIDPIXELFORMAT / DDERR_NOOVERLAYHW for
  // requests outside these, DDERR_OUTOFMEMORY when the driver refuses.
  HRESULT CreateSurface(const DDSURFACEDESC& request, std::unique_ptr<CDisplaySurfaceObject>* surface);

  HRESULT CreateClipper(std::shared_ptr<CDisplayClipper>* clipper);

  // Returns at once (the screen has no vertical blank to wait for).
  HRESULT WaitForVerticalBlank(DWORD flags);

 private:
  CDisplayDevice() = default;

  HWND m_window = nullptr;
  bool m_levelSet = false;
};
