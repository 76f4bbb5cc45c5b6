#pragma once
// The screen pixels of a window, as the display layer sees them.
//
// A window that the display draws into gets an image of its client area in
// the screen format (display_screen.h). The display's primary surface, its
// overlays and its GDI drawing all write into that image; the window shows
// the parts of it the display drew (over its own painting), with shown
// overlays composited where the screen pixels carry their colour key.
//
// Handles: until the window layer's handle table exists, windows reach the
// display through handles handed out here for their widgets
// (display_qt.h). A resolver installed by the window layer is asked first.
//
// Everything here lives on the UI thread.

#include <cstdint>
#include <memory>

#include "platform/ui/display/display_types.h"
#include "platform/ui/gdi/gdi_types.h"

struct DisplaySurfaceMemory;

class CDisplayWindow {
 public:
  struct Impl;

  ~CDisplayWindow();
  CDisplayWindow(const CDisplayWindow&) = delete;
  CDisplayWindow& operator=(const CDisplayWindow&) = delete;

  // The screen pixels of the window (made on first use); null when the
  // handle names no live window.
  static std::shared_ptr<CDisplayWindow> ForHandle(HWND window);

  // false once the window is gone (then nothing is drawn any more).
  bool IsAlive() const;
  // The client area in screen coordinates (empty when the window is gone).
  RECT GetClientRectOnScreen() const;

  // The pixels of the client area in the screen format, the top-left pixel
  // first; valid until control returns to the event loop or the screen mode
  // changes. False (nothing handed out) when the window is gone or empty.
  bool AccessPixels(BYTE** bits, std::int64_t* pitch, int* width, int* height, int* bitsPerPixel);

  // The display drew the rectangle (client coordinates; cut at the client
  // area, and at the clip region when one is given): it is shown from now on.
  void MarkDrawn(const RECT& rect, const CRgn* clip = nullptr);

  // A device context over the client area's screen pixels (null when the
  // window is gone or empty). Drawing through it shows only after MarkDrawn.
  std::unique_ptr<CDC> CreateDC();
  // A device context for a window's paint of `area` (client coordinates),
  // clipped to it. Pixels of a new buffer (or of the part a new size added)
  // read black until drawn: they are cleared under the area first, unless
  // `opaque` says the paint draws every pixel of the area itself.
  std::unique_ptr<CDC> CreatePaintDC(const CRgn& area, bool opaque);

  // Shows an overlay (keyed by its owner) or moves it; the destination is in
  // screen coordinates, the source in the overlay's pixels.
  void ShowOverlay(const void* owner, std::weak_ptr<DisplaySurfaceMemory> memory,
                   const RECT& sourceRect, const RECT& destRect, DWORD keyLow, DWORD keyHigh,
                   int keyBits);
  void HideOverlay(const void* owner);
  bool IsOverlayShown(const void* owner) const;

  Impl& GetImpl() { return *m_impl; }

 private:
  explicit CDisplayWindow(std::unique_ptr<Impl> impl);
  friend struct CDisplayWindowFactory;

  std::unique_ptr<Impl> m_impl;
};

// Whether the handle names a live window.
bool IsDisplayWindow(HWND window);
// Client to screen coordinates of a window; false (point unchanged) when the
// handle names no live window.
bool DisplayClientToScreen(HWND window, POINT* point);
// The client rectangle, (0, 0) at its top left; false when there is no window.
bool GetDisplayClientRect(HWND window, RECT* rect);

// Screen pixels of every window changed format (a display-mode change):
// their content is converted to the new screen format.
void ReformatDisplayWindows();
