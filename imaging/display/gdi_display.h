#pragma once
// CGdiDisplay: shows images in a window through its device context, for
// windows that do not use the display's surfaces. YUV images are converted
// to 32-bit RGB first. Coordinates are client coordinates of the window.
//
// UI thread only.

#include "imaging/model/base_image.h"
#include "platform/ui/gdi/gdi_types.h"

class CGdiDisplay {
 public:
  explicit CGdiDisplay(HWND window);
  virtual ~CGdiDisplay();
  CGdiDisplay(const CGdiDisplay&) = delete;
  CGdiDisplay& operator=(const CGdiDisplay&) = delete;

  // Drawing is clipped to the region from now on (null: no clip). The
  // region is not owned: it must live while it is selected.
  void SetClipRegion(HRGN region) { m_clipRegion = region; }
  HRGN GetClipRegion() const { return m_clipRegion; }

  // Draws the image centred on the client area and fills the rest with
  // `color` (0x00RRGGBB; kNoFrameColor of gdi_bridge.h: the rest is left as
  // it is); without an image the whole client area is filled.
  void FillBackground(CBaseImage* image, DWORD color);

  // Draws the image (or its source rectangle) with its top-left pixel at
  // (x, y). YUV images (planar frames and the display's YUY2 surfaces) go
  // through a 32-bit copy. S_OK, or E_FAIL when there is no window or the
  // image cannot be drawn.
  virtual HRESULT Present(CBaseImage* image, int x, int y, const RECT* sourceRect);

  HWND GetWindow() const { return m_window; }

 private:
  HWND m_window = nullptr;
  HRGN m_clipRegion = nullptr;  // not owned
};
