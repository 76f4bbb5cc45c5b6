#pragma once
// CDisplaySurfaceObject: one surface of the display layer, in memory.
//
// Kinds:
// - the primary surface: the screen. It reaches the screen pixels of its
//   window (the window of its clipper, else its display object's window):
//   the window's client area in screen coordinates, cut at the screen's
//   edges. Blits into it take screen coordinates and change only the pixels
//   it reaches; what lies outside is left out. A primary without a window
//   reaches nothing.
// - off-screen surfaces: RGB (1, 2, 4, 8, 16, 24 or 32 bits a pixel) or YUV
//   (FourCC 'YUY2' or 'YV12');
// - overlays: YUV surfaces shown over the screen with a destination colour
//   key (UpdateOverlay).
//
// Memory: rows are `pitch` bytes apart (the row's bytes rounded up to 16),
// top row first. YUV surfaces of both FourCCs hold packed YUY2 rows: Y0, U,
// Y1, V for every two pixels (the program fills them with its planar-to-YUY2
// copy); their description keeps the YUV bit count they were asked for.
//
// A surface is busy while it is locked: a second lock, and blits and fills
// from or into it, give DDERR_SURFACEBUSY. Lost surfaces (display_screen.h)
// give DDERR_SURFACELOST.

#include <cstdint>
#include <memory>

#include "platform/ui/display/display_types.h"

class CDisplayClipper;
class CDisplayWindow;
struct DisplaySurfaceMemory;

class CDisplaySurfaceObject {
 public:
  enum class Kind { Primary, Offscreen, Overlay };

  ~CDisplaySurfaceObject();
  CDisplaySurfaceObject(const CDisplaySurfaceObject&) = delete;
  CDisplaySurfaceObject& operator=(const CDisplaySurfaceObject&) = delete;

  // Makes a surface as the description asks (see CDisplayDevice::CreateSurface,
  // which checks the request against the driver). `window` is the display
  // object's window (primaries only).
  static HRESULT Create(const DDSURFACEDESC& request, HWND window,
                        std::unique_ptr<CDisplaySurfaceObject>* surface);

  Kind GetKind() const { return m_kind; }
  // Every field filled: flags DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH
  // | DDSD_PIXELFORMAT. A primary describes the screen (its size and format).
  const DDSURFACEDESC& GetSurfaceDesc() const { return m_desc; }
  bool IsYuv() const;
  bool InVideoMemory() const;

  // ---- off-screen and overlay surfaces ----------------------------------------------------
  // Locks the whole surface: the top row and the pitch.
  HRESULT Lock(BYTE** bits, std::int64_t* pitch);
  HRESULT Unlock();

  // ---- every kind ------------------------------------------------------------------------------
  bool IsLost() const;
  HRESULT Restore();

  // Copies a rectangle of the source (null: all of it) into a rectangle of
  // this surface (null: all of it), stretching by the nearest pixel when the
  // sizes differ. Into the primary the destination is in screen coordinates
  // (null: the whole screen) and only the pixels the primary reaches change
  // (the clipper's work). Equal pixel formats copy; a YUV source into a 16-,
  // 24- or 32-bit RGB destination converts its colours (studio-range BT.601)
  // when the driver offers DDCAPS_BLTFOURCC. DDERR_INVALIDRECT for an empty
  // rectangle or one outside its surface, DDERR_UNSUPPORTED for other format
  // pairs, surfaces below 8 bits a pixel and the primary as a source.
  HRESULT Blt(const RECT* destRect, CDisplaySurfaceObject& source, const RECT* sourceRect,
              DWORD flags);
  // Fills a rectangle (null: all of the surface) with a raw pixel value of
  // its format: its low bytes, as many as a pixel has; on YUV surfaces the
  // value is a pair of pixels (Y0, U, Y1, V from the low byte up). Not for
  // the primary (DDERR_UNSUPPORTED).
  HRESULT ColorFill(const RECT* rect, DWORD value);

  // ---- overlays ----------------------------------------------------------------------------------
  // Shows this overlay's source rectangle (null: all of it) stretched into
  // the destination rectangle of the screen, in the window of the primary,
  // wherever the screen pixel lies within the colour key [keyLow, keyHigh]
  // (raw screen values, compared over the screen's bytes); DDOVER_HIDE hides
  // it. DDERR_NOTAOVERLAYSURFACE for other surfaces, DDERR_INVALIDPARAMS
  // when `primary` is not a primary, DDERR_INVALIDRECT for an empty
  // rectangle, one outside this surface or outside the screen.
  HRESULT UpdateOverlay(const RECT* sourceRect, CDisplaySurfaceObject& primary,
                        const RECT* destRect, DWORD flags, DWORD keyLow, DWORD keyHigh);

  // ---- the primary --------------------------------------------------------------------------------
  // Attaches the clipper (shared with its creator; null detaches it).
  HRESULT SetClipper(std::shared_ptr<CDisplayClipper> clipper);
  CDisplayClipper* GetClipper() const { return m_clipper.get(); }
  // Locks the screen pixels this primary reaches: `area` receives their
  // rectangle in screen coordinates (empty when it reaches nothing) and
  // `bits` the address of its top-left pixel (null when empty). Rows are
  // `pitch` bytes apart.
  HRESULT LockScreen(RECT* area, BYTE** bits, std::int64_t* pitch);
  // Ends the lock; the pixels of `changed` (screen coordinates, null: none)
  // are shown.
  HRESULT UnlockScreen(const RECT* changed);
  // The screen area this primary reaches now (empty when none).
  RECT GetReachableArea() const;

  // ---- tests -----------------------------------------------------------------------------
  // Keeps the surface busy as if another user held it locked.
  void SetBusyForTesting(bool busy) { m_forcedBusy = busy; }
  // Gives the surface's memory up as a display loss would, whichever
  // memory it lies in (a loss of the screen reaches video memory only).
  void MarkLostForTesting() { MarkLost(); }

 private:
  CDisplaySurfaceObject() = default;
  friend void NotifyDisplaySurfacesLost(bool modeChanged);

  bool IsBusy() const;
  // The window whose screen pixels a primary reaches (null: none).
  std::shared_ptr<CDisplayWindow> TargetWindow() const;
  HRESULT BltIntoPrimary(const RECT* destRect, CDisplaySurfaceObject& source,
                         const RECT& sourceRect);
  void MarkLost();

  Kind m_kind = Kind::Offscreen;
  DDSURFACEDESC m_desc;
  std::shared_ptr<DisplaySurfaceMemory> m_memory;  // null for the primary
  HWND m_window = nullptr;                         // primaries: the display's window
  std::shared_ptr<CDisplayClipper> m_clipper;
  std::weak_ptr<CDisplayWindow> m_overlayWindow;  // overlays: where it is shown
  int m_modeSerial = 0;
  bool m_lost = false;
  bool m_locked = false;
  bool m_forcedBusy = false;
};

// The memory of an off-screen or overlay surface; shared with the screen
// windows that show an overlay, which drop it when the surface goes.
struct DisplaySurfaceMemory {
  std::unique_ptr<BYTE[]> block;
  BYTE* bits = nullptr;  // 16-byte aligned start inside block
  std::int64_t pitch = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;  // 0 below 8 bits a pixel
  bool yuv = false;
  bool lost = false;
};
