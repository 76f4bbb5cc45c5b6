/*
 * Shows images in a window through a primary surface, choosing the route from the image's format
 * code. ShowImage restores lost surfaces and then hands the image to a direct copy into screen
 * memory, a surface blit or an overlay update; planar YUV frames are first converted into a target
 * surface. Present falls back to device contexts when the image and the screen differ in depth.
 * The stored screen format, depth and size steer these choices, so they are read again whenever
 * the primary is made or restored. After ReleaseSurfaces the drawing routes raise EMyDDrawError,
 * because the display object is gone.
 */
#include "imaging/display/ddraw_display.h"

#include <algorithm>

#include "imaging/core/cpu_info.h"
#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_surface.h"
#include "imaging/display/gdi_display.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/image_view.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"
#include "imaging/settings/directx_probe.h"
#include "platform/win/trace_file.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/display/display_caps.h"
#include "platform/ui/display/display_device.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gdi/pen_brush.h"

namespace {

RECT WholeImage(const CBaseImage& image) { return RECT{0, 0, image.GetWidth(), image.GetHeight()}; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would give negative sides; they become the zero rectangle, so
  // callers need only test IsEmpty.
  if (r.IsEmpty()) r = RECT{};
  return r;
}

// The remembered CanBlitFourCC answer: -1 until asked.
int g_canBlitFourCC = -1;

}  // namespace

DDPIXELFORMAT PixelFormatForDepth(int bitsPerPixel) {
  DDPIXELFORMAT format;
  format.dwRGBBitCount = static_cast<DWORD>(bitsPerPixel);
  switch (bitsPerPixel) {
    case 1: format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED1; break;
    case 2: format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED2; break;
    case 4: format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED4; break;
    case 8: format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8; break;
    case 16:
      format.dwFlags = DDPF_RGB;
      format.dwRBitMask = 0xF800;
      format.dwGBitMask = 0x07E0;
      format.dwBBitMask = 0x001F;
      break;
    case 24:
    case 32:
      format.dwFlags = DDPF_RGB;
      format.dwRBitMask = 0xFF0000;
      format.dwGBitMask = 0x00FF00;
      format.dwBBitMask = 0x0000FF;
      break;
    default: break;
  }
  return format;
}

// ---- life --------------------------------------------------------------------------------

CDDrawDisplay::CDDrawDisplay(HWND window, DWORD cooperativeFlags) : m_window(window) {
  // An exception here skips the destructor, but the members already built are destroyed, so a
  // display object made before a later failure is still released.
  if (FAILED(CDisplayDevice::Create(&m_ddraw))) throw EMyDDrawError();
  if (FAILED(m_ddraw->SetCooperativeLevel(window, cooperativeFlags))) throw EMyDDrawError();
  CreatePrimary();
}

CDDrawDisplay::~CDDrawDisplay() { ReleaseSurfaces(); }

void CDDrawDisplay::CreatePrimary() {
  // After ReleaseSurfaces there is no display object to make it with.
  if (!m_ddraw) throw EMyDDrawError();
  DWORD caps = 0;
  // When the query fails, the capabilities keep their previous value, which is 0 on a new display.
  if (SUCCEEDED(m_ddraw->GetCaps(&caps))) m_driverCaps = caps;
  DDSURFACEDESC desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(m_ddraw->CreateSurface(desc, &m_primary)) || !m_primary) throw EMyDDrawError();
  ReadScreenFormat();
  std::shared_ptr<CDisplayClipper> clipper;
  if (SUCCEEDED(m_ddraw->CreateClipper(&clipper)) && clipper) {
    clipper->SetHWnd(m_window);
    // The clipper is attached before the move below, which leaves the local pointer empty.
    m_primary->SetClipper(clipper);
    m_clipper = std::move(clipper);
  }
}

void CDDrawDisplay::ReadScreenFormat() {
  if (!m_primary) return;
  m_primaryFormat = m_primary->GetSurfaceDesc().ddpfPixelFormat;
  m_screenBitsPerPixel = static_cast<int>(m_primaryFormat.dwRGBBitCount);
  // The depth comes from the primary's own format, the size from the current display mode.
  const DisplayMode mode = GetDisplayMode();
  m_screenWidth = mode.width;
  m_screenHeight = mode.height;
}

void CDDrawDisplay::ReleaseSurfaces() {
  // The surfaces go before the display object that made them. Resetting an empty pointer does
  // nothing, so the destructor can run this again after the owner has called it.
  m_backBuffer.reset();
  m_clipper.reset();
  m_primary.reset();
  m_ddraw.reset();
}

void CDDrawDisplay::RestoreSurfaces() {
  if (!m_primary) {
    CreatePrimary();
    // A back buffer from before may have the depth of the old screen; BackBufferFor makes a new
    // one when a stretched frame next needs it.
    m_backBuffer.reset();
    return;
  }
  if (!m_primary->IsLost()) return;
  if (FAILED(m_primary->Restore())) {
    // The display mode changed: a new primary has the new screen format.
    m_clipper.reset();
    m_primary.reset();
    // If this throws, m_primary stays empty and the next call tries again through the first
    // branch.
    CreatePrimary();
  } else {
    ReadScreenFormat();
  }
  // Reached after either kind of recovery, but not when the primary was intact, so the back buffer
  // survives ordinary frames.
  m_backBuffer.reset();
}

// ---- surface images ----------------------------------------------------------------------------

std::unique_ptr<CBaseImage> CDDrawDisplay::CreateSurfaceImage(int width, int height, int bitsPerPixel,
                                                              bool systemMemory, int format) {
  if (!m_ddraw || width < 1 || height < 1) return nullptr;
  if (bitsPerPixel < 1) bitsPerPixel = m_screenBitsPerPixel;
  DDSURFACEDESC desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  // The range test relies on the three YUV surface codes being consecutive, 3 to 5.
  const bool yuv = format >= kImageFormatYuvPlainSurface && format <= kImageFormatYv12Overlay;
  switch (format) {
    case kImageFormatYuvPlainSurface: desc.ddsCaps = DDSCAPS_OFFSCREENPLAIN; break;
    case kImageFormatYuy2Overlay:
    case kImageFormatYv12Overlay: desc.ddsCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY; break;
    default: desc.ddsCaps = systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_OFFSCREENPLAIN; break;
  }
  if (yuv) {
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = format == kImageFormatYv12Overlay ? kFourCCYv12 : kFourCCYuy2;
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
  } else {
    // An image of the screen's depth takes the primary's exact format rather than the standard one
    // for that depth. On a 16-bit screen whose masks are not 5-6-5, PixelFormatForDepth would
    // describe different pixels from those of the screen.
    desc.ddpfPixelFormat =
        bitsPerPixel == m_screenBitsPerPixel ? m_primaryFormat : PixelFormatForDepth(bitsPerPixel);
  }
  std::unique_ptr<CDisplaySurfaceObject> surface;
  if (FAILED(m_ddraw->CreateSurface(desc, &surface)) || !surface) return nullptr;
  auto wrapped = std::make_unique<CDDrawSurface>(std::move(surface));
  if (yuv) {
    auto image = std::make_unique<CYuvSurfaceImage>(std::move(wrapped));
    image->SetFormat(format);
    return image;
  }
  // Every format outside the YUV range ends here as a CRgbSurfaceImage, and BackBufferFor depends
  // on that for its cast.
  return std::make_unique<CRgbSurfaceImage>(std::move(wrapped));
}

std::unique_ptr<CBaseImage> CreateImageForDisplay(int width, int height, int bitsPerPixel,
                                                  CDDrawDisplay* display, bool systemMemory,
                                                  bool pitch16) {
  // With a display the result can be null and pitch16 has no effect; the flag matters only to the
  // memory image below.
  if (display) {
    return display->CreateSurfaceImage(width, height, bitsPerPixel, systemMemory, kImageFormatMemory);
  }
  return std::make_unique<CImageBuffer>(width, height, bitsPerPixel, pitch16);
}

// ---- showing images ----------------------------------------------------------------------------

POINT CDDrawDisplay::ToScreen(int x, int y) const {
  POINT point{x, y};
  // Without a window there is no origin to add, and the point is returned as given.
  if (m_window) DisplayClientToScreen(m_window, &point);
  return point;
}

HRESULT CDDrawDisplay::ShowImage(CBaseImage* image, int x, int y, CBaseImage* target,
                                 const RECT* sourceRect, int w, int h) {
  if (!image) return E_POINTER;
  RestoreSurfaces();
  switch (image->GetFormat()) {
    // A memory image is drawn whole at its own size: sourceRect, w and h play no part on this
    // route.
    case kImageFormatMemory: return DrawMemoryImage(*image, x, y, nullptr);
    case kImageFormatRgbSurface: return Present(*image, x, y, sourceRect, w, h);
    case kImageFormatYuvMemory: {
      if (!target) return S_FALSE;
      // The format code alone does not prove the type, so the cast is checked before the planes
      // are used.
      auto* yuv = dynamic_cast<CYuvImage*>(image);
      if (!yuv) return E_INVALIDARG;
      const bool sameSize =
          yuv->GetWidth() == target->GetWidth() && yuv->GetHeight() == target->GetHeight();
      const RECT whole = WholeImage(*yuv);
      // A target larger than the frame still holds other pixels around it. For a 320x240 frame in
      // a 640x480 target, the source becomes the 320x240 corner, so only the new frame is shown. A
      // rectangle given by the caller is kept.
      if (!sourceRect && !sameSize) sourceRect = &whole;
      // The frame goes into the target's top-left corner; one that does not
      // fit is not shown.
      if (yuv->GetWidth() > target->GetWidth() || yuv->GetHeight() > target->GetHeight()) {
        return E_INVALIDARG;
      }
      CImageView corner(*target, &whole);
      // With equal sizes the converter writes to the target itself; otherwise it writes through
      // the view, whose size is that of the frame.
      CBaseImage& destination = sameSize ? *target : static_cast<CBaseImage&>(corner);
      const int level = CCpuInfo().GetLevel();
      const int targetFormat = target->GetFormat();
      if (targetFormat >= kImageFormatYuvPlainSurface && targetFormat <= kImageFormatYv12Overlay) {
        ConvertYuvToYuy2(level, destination, *yuv);
        if (targetFormat == kImageFormatYuvPlainSurface) {
          // The -1 sizes make the YUV routes take the size of the source rectangle, or of the
          // target without one. The caller's w and h count only for an RGB target.
          return PresentYuvSurface(*target, x, y, sourceRect, -1, -1);
        }
        return ShowOverlay(*target, x, y, sourceRect, -1, -1);
      }
      if (targetFormat == kImageFormatRgbSurface) {
        ConvertYuvToRgb(level, destination, *yuv);
        return Present(*target, x, y, sourceRect, w, h);
      }
      return E_INVALIDARG;
    }
    case kImageFormatYuvPlainSurface: return PresentYuvSurface(*image, x, y, sourceRect, w, h);
    case kImageFormatYuy2Overlay:
    case kImageFormatYv12Overlay: return ShowOverlay(*image, x, y, sourceRect, w, h);
    default: return E_INVALIDARG;
  }
}

CRgbSurfaceImage* CDDrawDisplay::BackBufferFor(int w, int h) {
  if (m_backBuffer) {
    const int bw = m_backBuffer->GetWidth(), bh = m_backBuffer->GetHeight();
    // A buffer made for 100x100 measures 140x140. It serves sizes from 100 to 140 each way: 141 no
    // longer fits, and at 99 the spare would be 41, so both lead to a new one.
    if (bw < w || bh < h || bw > w + kBackBufferSlack || bh > h + kBackBufferSlack) {
      m_backBuffer.reset();
    }
  }
  if (!m_backBuffer) {
    std::unique_ptr<CBaseImage> made = CreateSurfaceImage(
        w + kBackBufferSlack, h + kBackBufferSlack, m_screenBitsPerPixel, false, kImageFormatMemory);
    // The cast is valid because the format passed above takes the RGB branch of
    // CreateSurfaceImage. If creation fails the pointer stays null, and Present blits without a
    // back buffer.
    if (made) m_backBuffer.reset(static_cast<CRgbSurfaceImage*>(made.release()));
  }
  return m_backBuffer.get();
}

HRESULT CDDrawDisplay::Present(CBaseImage& image, int x, int y, const RECT* sourceRect, int w, int h) {
  if (w < 1 || h < 1) {
    w = sourceRect ? sourceRect->Width() : image.GetWidth();
    h = sourceRect ? sourceRect->Height() : image.GetHeight();
  }
  const RECT destClient{x, y, x + w, y + h};
  // Decided before touching the primary, because the device context route needs neither the
  // primary nor a surface restore.
  if (image.GetBitsPerPixel() != m_screenBitsPerPixel) {
    return StretchToWindow(image, destClient, sourceRect);
  }
  RestoreSurfaces();
  // Restoring may have found a new screen depth: the frame then goes the GDI
  // way at once instead of failing against the new primary.
  if (image.GetBitsPerPixel() != m_screenBitsPerPixel) {
    return StretchToWindow(image, destClient, sourceRect);
  }

  CBaseImage* source = &image;
  const RECT* sourceArea = sourceRect;
  RECT backArea{};
  // Stretching is needed when the size shown differs from the size of the area read, which is the
  // source rectangle if there is one and the whole image otherwise.
  const bool stretch = sourceRect ? (w > 0 && (w != sourceRect->Width() || h != sourceRect->Height()))
                                  : (w != image.GetWidth() || h != image.GetHeight());
  if (stretch) {
    // Without a back buffer the primary's blit stretches the frame itself.
    if (CRgbSurfaceImage* back = BackBufferFor(w, h)) {
      backArea = RECT{0, 0, w, h};
      // A 320x240 image shown at 640x480 is scaled here into the corner of a back buffer of at
      // least that size. The later blit to the primary is then a same-size copy, which follows the
      // wait for the vertical blank directly.
      back->BltFrom(image, &backArea, sourceRect);  // a failed copy leaves the old pixels
      source = back;
      // The source must be limited to the area just filled; the back buffer is usually larger, and
      // a blit of all of it would squeeze its spare border into the picture.
      sourceArea = &backArea;
    }
  }

  const POINT at = ToScreen(x, y);
  const RECT dest{at.x, at.y, at.x + w, at.y + h};
  if (m_primary->IsLost()) m_primary->Restore();
  m_ddraw->WaitForVerticalBlank(DDWAITVB_BLOCKEND);
  CDisplaySurfaceObject* from = GetDisplaySurfaceObject(*source);
  // An image with no display surface behind it is reported as an invalid parameter, and traced
  // below like a failed blit.
  const HRESULT hr = from ? m_primary->Blt(&dest, *from, sourceArea, DDBLT_WAIT) : DDERR_INVALIDPARAMS;
  if (FAILED(hr)) WriteTrace(0, "DDraw Error: %x\n", static_cast<unsigned>(hr));
  return hr;
}

HRESULT CDDrawDisplay::PresentFitted(CBaseImage& image, int x, int y, int boxW, int boxH, int aspectW,
                                     int aspectH, RECT* fitted) {
  if (boxW == 0) boxW = image.GetWidth();
  if (boxH == 0) boxH = image.GetHeight();
  // One missing side replaces both, since a ratio mixing a given side with an image side would
  // mean nothing: 16 and 0 become the image's width and height.
  if (aspectW == 0 || aspectH == 0) {
    aspectW = image.GetWidth();
    aspectH = image.GetHeight();
  }
  RECT rect{};
  FitSizeScaled(aspectW, aspectH, boxW, boxH, &rect);
  if (fitted) *fitted = rect;
  // The fitted rectangle is relative to the box, so its corner is added to the box's position.
  return ShowImage(&image, x + rect.left, y + rect.top, nullptr, nullptr, rect.Width(), rect.Height());
}

HRESULT CDDrawDisplay::DrawMemoryImage(CBaseImage& image, int x, int y, const RECT* rect) {
  // Surfaces are not restored here; ShowImage does that before it calls this method, and without a
  // primary the call raises.
  if (!m_primary || !m_ddraw) throw EMyDDrawError();
  const POINT at = ToScreen(x, y);
  m_ddraw->WaitForVerticalBlank(DDWAITVB_BLOCKEND);
  RECT reach{};
  BYTE* screen = nullptr;
  std::int64_t screenPitch = 0;
  // From here on the screen is locked, and each return below unlocks it first.
  if (FAILED(m_primary->LockScreen(&reach, &screen, &screenPitch))) throw EMyDDrawError();

  // The part of the image asked for, cut to the image; its top-left pixel
  // lands at (x, y) however much was cut.
  const RECT asked = rect ? *rect : WholeImage(image);
  const RECT part = Intersect(asked, WholeImage(image));
  // Where it lands, cut to the pixels this primary reaches (the window's
  // part of the screen): rows never run past the screen memory.
  const RECT landing{at.x + (part.left - asked.left), at.y + (part.top - asked.top),
                     at.x + (part.right - asked.left), at.y + (part.bottom - asked.top)};
  const RECT dest = part.IsEmpty() ? RECT{} : Intersect(landing, reach);
  if (dest.IsEmpty() || !screen) {
    m_primary->UnlockScreen(nullptr);
    return S_OK;
  }

  CBaseImage* source = &image;
  std::unique_ptr<CImageBuffer> converted;
  const bool screenTakesCopies = m_screenBitsPerPixel == 24 || m_screenBitsPerPixel == 32;
  if (image.GetBitsPerPixel() != m_screenBitsPerPixel) {
    if (screenTakesCopies) converted = CreateImageOfDepth(image, m_screenBitsPerPixel);
    if (!converted) {
      // A screen of another depth, or an image that cannot be converted:
      // the window's device context draws it.
      m_primary->UnlockScreen(nullptr);
      CGdiDisplay gdi(m_window);
      return gdi.Present(&image, x, y, rect);
    }
    // `converted` owns the new image and lives until the method returns, so `source` stays valid
    // through the copy.
    source = converted.get();
  }

  bool copied = false;
  {
    CImageLock lock(*source);
    if (lock) {
      copied = true;
      const int bytesPerPixel = m_screenBitsPerPixel / 8;
      const std::int64_t rowBytes = static_cast<std::int64_t>(dest.Width()) * bytesPerPixel;
      // What the screen edge removed is skipped in the source as well. If the landing starts at
      // 110 but the reachable area at 120, copying starts 10 pixels into the part.
      const LONG sourceLeft = part.left + (dest.left - landing.left);
      const LONG sourceTop = part.top + (dest.top - landing.top);
      for (LONG row = 0; row < dest.Height(); ++row) {
        const BYTE* from = lock.Bits() + (sourceTop + row) * source->GetPitch() +
                           static_cast<std::int64_t>(sourceLeft) * bytesPerPixel;
        // The screen pointer addresses the top-left pixel of `reach`, not of the whole screen, so
        // the destination is taken relative to that corner.
        BYTE* to = screen + (dest.top - reach.top + row) * screenPitch +
                   static_cast<std::int64_t>(dest.left - reach.left) * bytesPerPixel;
        FastMemCopy(to, from, static_cast<std::size_t>(rowBytes));
      }
    }
  }
  // The changed rectangle is passed on only if rows were really copied; a source that could not be
  // locked leaves the screen as it was.
  m_primary->UnlockScreen(copied ? &dest : nullptr);
  return S_OK;
}

HRESULT CDDrawDisplay::PresentYuvSurface(CBaseImage& image, int x, int y, const RECT* sourceRect,
                                         int w, int h) {
  RestoreSurfaces();
  const POINT at = ToScreen(x, y);
  if (w < 1 || h < 1) {
    w = sourceRect ? sourceRect->Width() : image.GetWidth();
    h = sourceRect ? sourceRect->Height() : image.GetHeight();
  }
  CDisplaySurfaceObject* from = GetDisplaySurfaceObject(image);
  if (!from) throw EMyDDrawError();
  if (m_primary->IsLost()) {
    // A surface that cannot be restored is returned as an error code, while a failed blit below
    // raises; callers have to expect both.
    if (const HRESULT hr = m_primary->Restore(); FAILED(hr)) return hr;
  }
  if (from->IsLost()) {
    if (const HRESULT hr = from->Restore(); FAILED(hr)) return hr;
  }
  m_ddraw->WaitForVerticalBlank(DDWAITVB_BLOCKEND);
  const RECT dest{at.x, at.y, at.x + w, at.y + h};
  // The blit itself does any scaling between the source rectangle and w by h, without the back
  // buffer.
  const HRESULT hr = m_primary->Blt(&dest, *from, sourceRect, DDBLT_WAIT);
  if (FAILED(hr)) throw EMyDDrawError();
  return hr;
}

HRESULT CDDrawDisplay::ShowOverlay(CBaseImage& image, int x, int y, const RECT* sourceRect, int w,
                                   int h) {
  RestoreSurfaces();
  const POINT at = ToScreen(x, y);
  if (w < 1 || h < 1) {
    w = sourceRect ? sourceRect->Width() : image.GetWidth();
    h = sourceRect ? sourceRect->Height() : image.GetHeight();
  }
  CDisplaySurfaceObject* overlay = GetDisplaySurfaceObject(image);
  if (!overlay) throw EMyDDrawError();

  // The destination is cut at the screen's edges, the source in proportion,
  // so the part still on screen keeps its scale.
  const RECT full{at.x, at.y, at.x + w, at.y + h};
  const RECT source = sourceRect ? *sourceRect : WholeImage(image);
  // The cut applies at all four screen edges, and it is made in screen coordinates, after
  // ToScreen.
  const RECT dest = Intersect(full, RECT{0, 0, m_screenWidth, m_screenHeight});
  RECT cut = source;
  if (!dest.IsEmpty()) {
    const std::int64_t sw = source.Width(), sh = source.Height();
    // A source 200 wide shown 400 wide at screen x = -100 loses 100 screen pixels, so the cut
    // starts at 100 * 200 / 400 = 50. The products are 64-bit, and w and h cannot be 0 here
    // because an empty `full` gives an empty `dest`.
    cut.left = source.left + static_cast<LONG>((dest.left - full.left) * sw / w);
    cut.right = source.left + static_cast<LONG>((dest.right - full.left) * sw / w);
    cut.top = source.top + static_cast<LONG>((dest.top - full.top) * sh / h);
    cut.bottom = source.top + static_cast<LONG>((dest.bottom - full.top) * sh / h);
  }
  // The cut can be empty while the destination is not: a source 10 wide shown 400 wide with 20
  // pixels on screen gives 20 * 10 / 400, which rounds down to 0. The overlay is then hidden as
  // well.
  if (dest.IsEmpty() || cut.IsEmpty()) {
    // Nothing of it is on screen.
    overlay->UpdateOverlay(nullptr, *m_primary, nullptr, DDOVER_HIDE, 0, 0);
    return DD_OK;
  }

  if (m_primary->IsLost()) m_primary->Restore();
  if (overlay->IsLost()) overlay->Restore();
  m_ddraw->WaitForVerticalBlank(DDWAITVB_BLOCKEND);
  // The overlay appears only over pixels of the key colour, and this method does not paint them;
  // PaintColorKey does.
  const HRESULT hr = overlay->UpdateOverlay(&cut, *m_primary, &dest,
                                            DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE | DDOVER_DDFX,
                                            kOverlayColorKey, kOverlayColorKey);
  if (FAILED(hr)) throw EMyDDrawError();
  return hr;
}

void CDDrawDisplay::PaintColorKey() {
  const std::shared_ptr<CDisplayWindow> window = CDisplayWindow::ForHandle(m_window);
  if (!window) return;
  RECT client{};
  if (!GetDisplayClientRect(m_window, &client)) return;
  std::unique_ptr<CDC> dc = window->CreateDC();
  if (!dc) return;
  // The pen has the key colour too, because Rectangle draws its outline with the pen and another
  // colour would leave a frame the overlay does not cover.
  CPen pen(PS_SOLID, 1, kOverlayColorKey);
  CBrush brush(kOverlayColorKey);
  CPen* oldPen = dc->SelectObject(&pen);
  CBrush* oldBrush = dc->SelectObject(&brush);
  dc->Rectangle(client.left, client.top, client.right, client.bottom);
  // The old objects go back before the method ends: the pen and brush are destroyed before the
  // device context, which must not still have them selected.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  window->MarkDrawn(client);
}

HRESULT CDDrawDisplay::StretchToWindow(CBaseImage& image, const RECT& destRect, const RECT* sourceRect) {
  const std::shared_ptr<CDisplayWindow> window = CDisplayWindow::ForHandle(m_window);
  if (!window) return E_FAIL;
  std::unique_ptr<CDC> windowDC = window->CreateDC();
  if (!windowDC) return E_FAIL;
  // The lock is held until the method returns because the source device context is made on the
  // locked bits, and StretchBlt reads them.
  CImageLock lock(image);
  if (!lock) return E_FAIL;
  std::unique_ptr<CDC> surfaceDC = CDC::CreateOnBits(lock.Bits(), image.GetWidth(), image.GetHeight(),
                                                     image.GetPitch(), image.GetBitsPerPixel());
  if (!surfaceDC) return E_FAIL;
  const RECT source = sourceRect ? *sourceRect : WholeImage(image);
  // The destination stays in client coordinates, as this is the window's own device context;
  // Present therefore passes its rectangle without ToScreen.
  const BOOL done = windowDC->StretchBlt(destRect.left, destRect.top, destRect.Width(), destRect.Height(),
                                         surfaceDC.get(), source.left, source.top, source.Width(),
                                         source.Height(), SRCCOPY);
  window->MarkDrawn(destRect);
  return done ? S_OK : E_FAIL;
}

// ---- questions ----------------------------------------------------------------------------

BOOL CDDrawDisplay::CanBlitFourCC() {
  // Both answers are remembered, and so is a failure to make the probe display, which counts as
  // no. A later call does not ask again until the value is reset to -1.
  if (g_canBlitFourCC < 0) {
    try {
      auto probe = std::make_unique<CDDrawDisplay>(nullptr, DDSCL_NORMAL);
      g_canBlitFourCC = (probe->GetDriverCaps() & DDCAPS_BLTFOURCC) ? 1 : 0;
      probe->ReleaseSurfaces();
    } catch (const EMyDDrawError&) {
      g_canBlitFourCC = 0;
    }
  }
  return g_canBlitFourCC;
}

void CDDrawDisplay::ResetCanBlitFourCCForTesting() { g_canBlitFourCC = -1; }

// This asks for the current mode on each call, whereas GetScreenBits returns the depth stored when
// the screen format was last read.
int CDDrawDisplay::GetScreenBitsPerPixel() { return GetDisplayMode().bitsPerPixel; }

void InstallDisplayVersionProbe() {
  SetDirectXVersionProbe([](DWORD& major, DWORD& minor, char& letter) {
    // A failed query makes the probe return false, which tells its caller that the version values
    // are not to be used.
    return SUCCEEDED(GetDisplayRuntimeVersion(&major, &minor, &letter));
  });
}
