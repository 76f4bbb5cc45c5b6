#pragma once
// CDDrawDisplay: puts images on the screen in one window.
//
// Every view that shows pictures or video owns one for its window. It holds
// the display object, the primary surface with a clipper bound to the
// window, and a back-buffer surface image for stretched frames; it makes
// off-screen and overlay surface images for its owner and shows any image
// by the fastest route its format allows: a blit of an RGB surface, a
// colour-converting blit of a YUV surface, a colour-keyed overlay, or a
// copy of a memory image straight into the locked primary. Every drawing
// operation first restores lost surfaces and follows display-mode changes.
//
// Coordinates given to the drawing operations are client coordinates of
// the window; the display turns them into screen coordinates.
//
// Back-buffer slack: the back buffer is made 40 pixels wider and taller than
// the size first asked for and kept while every later size fits into it
// with no more than 40 pixels to spare either way.
//
// Failures: creating the display object, setting its cooperative level and
// creating the primary raise EMyDDrawError; CreateSurfaceImage returns null;
// Present traces failed blits ("DDraw Error: %x\n") and returns them;
// PresentYuvSurface, ShowOverlay and DrawMemoryImage raise EMyDDrawError.
//
// UI thread only.

#include <memory>

#include "imaging/model/base_image.h"
#include "platform/ui/display/display_types.h"

class CDisplayClipper;
class CDisplayDevice;
class CDisplaySurfaceObject;
class CImageBuffer;
class CRgbSurfaceImage;

// The destination colour key of overlays: RGB(16, 0, 16) as a COLORREF, and
// the same colour as a 32-bit screen pixel. Owners paint an overlay's area
// with it (PaintColorKey); overlays show only where the screen has it.
constexpr DWORD kOverlayColorKey = 0x00100010;

// The back buffer is this much larger than the size first asked for.
constexpr int kBackBufferSlack = 40;

// The pixel format asked for an RGB surface whose depth differs from the
// screen's: palette depths 1, 2, 4, 8 with their palette flag; 16 with masks
// 5-6-5; 24 and 32 with 8-bit masks; no flags for any other depth. The bit
// count is always the depth.
DDPIXELFORMAT PixelFormatForDepth(int bitsPerPixel);

class CDDrawDisplay {
 public:
  // The display of a window (null: a display that only answers questions,
  // such as the driver's capabilities). Every caller passes DDSCL_NORMAL.
  // EMyDDrawError when the display object, its cooperative level or the
  // primary cannot be made.
  CDDrawDisplay(HWND window, DWORD cooperativeFlags);
  ~CDDrawDisplay();
  CDDrawDisplay(const CDDrawDisplay&) = delete;
  CDDrawDisplay& operator=(const CDDrawDisplay&) = delete;

  // Reads the driver's capabilities, makes the primary (EMyDDrawError when
  // that fails), reads the screen format and binds a new clipper to the
  // window (a display without a clipper still works).
  void CreatePrimary();
  // The primary's pixel format, the screen depth and the screen size.
  void ReadScreenFormat();
  // Deletes the back buffer and releases the clipper, the primary and the
  // display object; the owner calls it before deleting the display.
  void ReleaseSurfaces();
  // Run first by every drawing operation: makes a missing primary, restores
  // a lost one, and makes a new one when restoring fails (the display mode
  // changed), reading the screen format again. The back buffer is deleted
  // after a loss (it is made again when next needed).
  void RestoreSurfaces();

  // A surface image (RGB: CRgbSurfaceImage; formats 3 to 5:
  // CYuvSurfaceImage with that format code) or null when the surface cannot
  // be made. bitsPerPixel below 1 means the screen's depth. Format 3 is a
  // YUY2 off-screen surface, 4 a YUY2 overlay, 5 a YV12 overlay (both in
  // video memory); any other format an RGB surface, in system memory when
  // systemMemory is set.
  std::unique_ptr<CBaseImage> CreateSurfaceImage(int width, int height, int bitsPerPixel,
                                                 bool systemMemory, int format);

  // Shows an image at (x, y) by its format: memory images through
  // DrawMemoryImage, RGB surfaces through Present, YUV surfaces through
  // PresentYuvSurface (3) or ShowOverlay (4, 5). A planar YUV image (2) is
  // shown only through a target surface image: copied into a YUV target as
  // YUY2, or converted into an RGB target, then the target is shown; it
  // goes into the target's top-left corner when the sizes differ, and
  // nothing is shown (E_INVALIDARG) when it does not fit. w and h below 1
  // mean the size of the source rectangle or of the image. Returns the
  // result of the operation that did the work.
  HRESULT ShowImage(CBaseImage* image, int x, int y, CBaseImage* target, const RECT* sourceRect,
                    int w, int h);

  // Blits an RGB surface image (or its source rectangle) into (x, y, x + w,
  // y + h), stretching through the back buffer. An image of another depth
  // than the screen's goes through StretchToWindow.
  HRESULT Present(CBaseImage& image, int x, int y, const RECT* sourceRect, int w, int h);

  // Shows the whole image fitted (FitSizeScaled) into a box at (x, y): a box
  // side of 0 is the image's side; an aspect side of 0 makes the aspect the
  // image's size. `fitted` (optional) receives the rectangle relative to the
  // box.
  HRESULT PresentFitted(CBaseImage& image, int x, int y, int boxW, int boxH, int aspectW, int aspectH,
                        RECT* fitted);

  // Copies a memory image (or its rectangle) into the locked primary with
  // its top-left pixel at (x, y), converted to the screen's depth when they
  // differ (24- and 32-bit screens; other screens, and depths that cannot be
  // converted, go through the window's device context). Only pixels inside
  // the window's part of the screen are written. EMyDDrawError when the
  // primary cannot be locked.
  HRESULT DrawMemoryImage(CBaseImage& image, int x, int y, const RECT* rect);

  // Blits a YUY2 surface image (format 3) into (x, y, x + w, y + h) with the
  // colours converted by the driver. EMyDDrawError when the blit fails.
  HRESULT PresentYuvSurface(CBaseImage& image, int x, int y, const RECT* sourceRect, int w, int h);

  // Shows an overlay surface image (formats 4, 5) at (x, y, x + w, y + h),
  // cut at the screen's right and bottom edges (the source rectangle cut in
  // proportion), with the overlay colour key. EMyDDrawError when that fails.
  HRESULT ShowOverlay(CBaseImage& image, int x, int y, const RECT* sourceRect, int w, int h);

  // Fills the window's client area with the overlay colour key.
  void PaintColorKey();

  // Stretches an RGB surface image (or its source rectangle) into the
  // window's rectangle through device contexts; the route for images whose
  // depth is not the screen's.
  HRESULT StretchToWindow(CBaseImage& image, const RECT& destRect, const RECT* sourceRect);

  // Whether the driver blits from YUV surfaces converting the colours; asked
  // once per process of a display over no window, then remembered.
  static BOOL CanBlitFourCC();
  // The screen's depth.
  static int GetScreenBitsPerPixel();

  HWND GetWindow() const { return m_window; }
  DWORD GetDriverCaps() const { return m_driverCaps; }
  const DDPIXELFORMAT& GetPrimaryFormat() const { return m_primaryFormat; }
  int GetScreenBits() const { return m_screenBitsPerPixel; }
  int GetScreenWidth() const { return m_screenWidth; }
  int GetScreenHeight() const { return m_screenHeight; }
  bool HasPrimary() const { return m_primary != nullptr; }
  bool HasClipper() const { return m_clipper != nullptr; }
  // The back buffer, or null while there is none.
  CRgbSurfaceImage* GetBackBuffer() const { return m_backBuffer.get(); }

  // Tests: forget the remembered CanBlitFourCC answer.
  static void ResetCanBlitFourCCForTesting();

 private:
  // Client to screen coordinates of the window.
  POINT ToScreen(int x, int y) const;
  // The back buffer holding at least (w, h) within the slack, made when
  // needed; null when it cannot be made.
  CRgbSurfaceImage* BackBufferFor(int w, int h);

  HWND m_window = nullptr;
  std::unique_ptr<CDisplayDevice> m_ddraw;
  DWORD m_driverCaps = 0;
  DDPIXELFORMAT m_primaryFormat;
  std::unique_ptr<CDisplaySurfaceObject> m_primary;
  std::shared_ptr<CDisplayClipper> m_clipper;
  std::unique_ptr<CRgbSurfaceImage> m_backBuffer;
  int m_screenBitsPerPixel = 0;
  int m_screenWidth = 0;
  int m_screenHeight = 0;
};

// A surface image of the display (RGB, format 0 asked) or, without a
// display, a memory image (CImageBuffer with the pitch-16 flag).
std::unique_ptr<CBaseImage> CreateImageForDisplay(int width, int height, int bitsPerPixel,
                                                  CDDrawDisplay* display, bool systemMemory,
                                                  bool pitch16);

// Makes the system probe of the display services' version
// (GetDirectXVersion, directx_probe.h) ask the display layer. The program
// calls it once at start-up.
void InstallDisplayVersionProbe();
