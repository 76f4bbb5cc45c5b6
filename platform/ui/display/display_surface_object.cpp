/*
 * Implements surfaces and the copies between them. Off-screen and overlay surfaces have a 16-byte
 * aligned memory block, while a primary has none and writes straight into the pixels of the window
 * it targets. Create validates a request and registers the surface in a shared list, through which
 * video-memory surfaces are marked lost; a lost surface refuses blits and locks until Restore. Blt
 * checks state, rectangles and formats, hands primary destinations to BltIntoPrimary for clipping,
 * and both end in StretchRows. Lock and Unlock serve surfaces with memory, LockScreen and
 * UnlockScreen the primary, and the two pairs share one lock flag.
 */
#include "platform/ui/display/display_surface_object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/ui/display/display_device.h"
#include "platform/ui/display/display_pixels.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_window.h"

namespace {

constexpr int kMaxSurfaceSide = 16384;

// Every live surface, for the losses the screen injects.
std::vector<CDisplaySurfaceObject*>& LiveSurfaces() {
  // Raw, non-owning pointers: Create adds a finished surface and the destructor takes it out, so
  // the list never holds a destroyed one.
  static std::vector<CDisplaySurfaceObject*> surfaces;
  return surfaces;
}

RECT WholeRect(int width, int height) { return RECT{0, 0, width, height}; }

// Right and bottom are exclusive, so an edge equal to the width or height still fits.
bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.IsEmpty()) r = RECT{};
  return r;
}

// The flag has to belong to the depth: 8 bits with only the 4-bit flag is refused, as are odd
// depths such as 3.
bool IsPaletteDepth(DWORD bits, DWORD flags) {
  switch (bits) {
    case 1: return (flags & DDPF_PALETTEINDEXED1) != 0;
    case 2: return (flags & DDPF_PALETTEINDEXED2) != 0;
    case 4: return (flags & DDPF_PALETTEINDEXED4) != 0;
    case 8: return (flags & DDPF_PALETTEINDEXED8) != 0;
    default: return false;
  }
}

// Checks a requested pixel format; DD_OK when the display offers it.
HRESULT CheckPixelFormat(const DDPIXELFORMAT& f) {
  if (f.dwFlags & DDPF_FOURCC) {
    return (f.dwFourCC == kFourCCYuy2 || f.dwFourCC == kFourCCYv12) ? DD_OK
                                                                     : DDERR_INVALIDPIXELFORMAT;
  }
  if (!(f.dwFlags & DDPF_RGB)) return DDERR_INVALIDPIXELFORMAT;
  const DWORD bits = f.dwRGBBitCount;
  if (bits <= 8) return IsPaletteDepth(bits, f.dwFlags) ? DD_OK : DDERR_INVALIDPIXELFORMAT;
  if (bits == 16) {
    return (f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F)
               ? DD_OK
               : DDERR_INVALIDPIXELFORMAT;
  }
  if (bits == 24 || bits == 32) {
    return (f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0x00FF00 && f.dwBBitMask == 0x0000FF)
               ? DD_OK
               : DDERR_INVALIDPIXELFORMAT;
  }
  return DDERR_INVALIDPIXELFORMAT;
}

// Copies (stretching by the nearest pixel) the source rectangle onto the
// destination rectangle, writing only the destination pixels inside `clip`.
// `dst` points at destination pixel (0, 0) of the coordinates the rectangles
// use, offset by `dstOrigin` (subtracted from every destination position).
struct PixelRows {
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  int bytesPerPixel = 0;
  bool yuv = false;
};

// Each destination pixel maps back by its share of dstRect: columns 0 to 3 of a 4-wide target over
// a 2-wide source at 10 read 10, 10, 11, 11. dstRect must not be empty, since its sizes are
// divisors, and clip must lie inside it, or the source position leaves srcRect. A row takes one of
// three paths: a plain memcpy, a column gather or a pixel loop.
void StretchRows(const PixelRows& dst, POINT dstOrigin, const RECT& dstRect, const RECT& clip,
                 const PixelRows& src, const RECT& srcRect) {
  const std::int64_t dw = dstRect.Width(), dh = dstRect.Height();
  const std::int64_t sw = srcRect.Width(), sh = srcRect.Height();
  const bool convert = src.yuv && !dst.yuv;
  const bool sameSize = dw == sw && dh == sh;
  std::vector<std::int64_t> columns;
  for (LONG y = clip.top; y < clip.bottom; ++y) {
    const std::int64_t sy = srcRect.top + (y - dstRect.top) * sh / dh;
    const BYTE* srow = src.bits + sy * src.pitch;
    BYTE* drow = dst.bits + static_cast<std::int64_t>(y - dstOrigin.y) * dst.pitch;
    const std::int64_t sx0 = srcRect.left + (clip.left - dstRect.left);
    // A YUY2 pixel holds Y plus U in even columns and Y plus V in odd ones, so a straight copy
    // works only when source and destination columns have equal parity. Source column 3 to
    // destination column 2 goes to the pixel loop instead.
    if (!convert && sameSize && (!src.yuv || (clip.left - dstOrigin.x - sx0) % 2 == 0)) {
      const std::int64_t sx = sx0;
      std::memcpy(drow + static_cast<std::int64_t>(clip.left - dstOrigin.x) * dst.bytesPerPixel,
                  srow + sx * src.bytesPerPixel,
                  static_cast<std::size_t>(clip.Width()) * dst.bytesPerPixel);
      continue;
    }
    if (!convert && !src.yuv) {
      // RGB stretch: the source column of every destination column is worked
      // out once per blit, then each row is a gather.
      if (columns.empty()) {
        columns.resize(static_cast<std::size_t>(clip.Width()));
        for (LONG x = clip.left; x < clip.right; ++x) {
          columns[static_cast<std::size_t>(x - clip.left)] = srcRect.left + (x - dstRect.left) * sw / dw;
        }
      }
      BYTE* d = drow + static_cast<std::int64_t>(clip.left - dstOrigin.x) * dst.bytesPerPixel;
      const int bpp = src.bytesPerPixel;
      if (bpp == 4) {
        for (std::size_t i = 0; i < columns.size(); ++i) std::memcpy(d + i * 4, srow + columns[i] * 4, 4);
      } else {
        for (std::size_t i = 0; i < columns.size(); ++i) {
          std::memcpy(d + i * static_cast<std::size_t>(bpp), srow + columns[i] * bpp, static_cast<std::size_t>(bpp));
        }
      }
      continue;
    }
    for (LONG x = clip.left; x < clip.right; ++x) {
      const std::int64_t sx = srcRect.left + (x - dstRect.left) * sw / dw;
      BYTE* d = drow + static_cast<std::int64_t>(x - dstOrigin.x) * dst.bytesPerPixel;
      if (convert) {
        BYTE b, g, r;
        display_pixels::Yuy2ToBgr(srow, static_cast<int>(sx), &b, &g, &r);
        display_pixels::WriteBgr(d, dst.bytesPerPixel, b, g, r);
      } else if (src.yuv) {
        // YUY2 to YUY2: luma of the pixel, chroma of its pair by its parity.
        const BYTE* unit = srow + (sx & ~std::int64_t{1}) * 2;
        // With source column 5 and destination column 2, the pair starts at byte 8, the luma is
        // byte 10, and the even destination takes U from byte 9.
        d[0] = srow[sx * 2];
        d[1] = (x - dstOrigin.x) % 2 == 0 ? unit[1] : unit[3];
      } else {
        std::memcpy(d, srow + sx * src.bytesPerPixel, static_cast<std::size_t>(src.bytesPerPixel));
      }
    }
  }
}

}  // namespace

// Marks every video-memory surface lost (the screen's losses and mode changes).
void NotifyDisplaySurfacesLost(bool /*modeChanged*/) {
  // Primaries count as video memory, so they are lost too. The argument is not needed here:
  // Restore tells a mode change from a plain loss by the serial.
  for (CDisplaySurfaceObject* surface : LiveSurfaces()) {
    if (surface->InVideoMemory()) surface->MarkLost();
  }
}

HRESULT CDisplaySurfaceObject::Create(const DDSURFACEDESC& request, HWND window,
                                      std::unique_ptr<CDisplaySurfaceObject>* surface) {
  if (!surface) return DDERR_INVALIDPARAMS;
  surface->reset();
  if (!(request.dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  const DWORD caps = request.ddsCaps;
  std::unique_ptr<CDisplaySurfaceObject> made(new CDisplaySurfaceObject());
  const DisplayMode mode = GetDisplayMode();

  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (request.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    // A primary gets no m_memory, so code that dereferences it has to rule out this kind first.
    made->m_kind = Kind::Primary;
    made->m_window = window;
    made->m_modeSerial = GetDisplayModeSerial();
    DDSURFACEDESC& d = made->m_desc;
    d.dwWidth = static_cast<DWORD>(mode.width);
    d.dwHeight = static_cast<DWORD>(mode.height);
    d.ddpfPixelFormat = ScreenPixelFormat(mode.bitsPerPixel);
    d.lPitch = static_cast<std::int64_t>(mode.width) * (mode.bitsPerPixel / 8);
    d.ddsCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  } else {
    if ((request.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) {
      return DDERR_INVALIDPARAMS;
    }
    if (request.dwWidth < 1 || request.dwHeight < 1 || request.dwWidth > kMaxSurfaceSide ||
        request.dwHeight > kMaxSurfaceSide) {
      return DDERR_INVALIDPARAMS;
    }
    const DDPIXELFORMAT format = (request.dwFlags & DDSD_PIXELFORMAT)
                                     ? request.ddpfPixelFormat
                                     : ScreenPixelFormat(mode.bitsPerPixel);
    if (const HRESULT hr = CheckPixelFormat(format); FAILED(hr)) return hr;
    const bool yuv = (format.dwFlags & DDPF_FOURCC) != 0;
    const bool overlay = (caps & DDSCAPS_OVERLAY) != 0;
    const bool system = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
    if (overlay && !yuv) return DDERR_INVALIDPIXELFORMAT;
    if (overlay && system) return DDERR_INVALIDPARAMS;
    if (overlay && !(GetDisplayDriverCaps() & DDCAPS_OVERLAY)) return DDERR_NOOVERLAYHW;

    made->m_kind = overlay ? Kind::Overlay : Kind::Offscreen;
    auto memory = std::make_shared<DisplaySurfaceMemory>();
    memory->width = static_cast<int>(request.dwWidth);
    memory->height = static_cast<int>(request.dwHeight);
    memory->yuv = yuv;
    const int bits = static_cast<int>(format.dwRGBBitCount);
    std::int64_t rowBytes = 0;
    if (yuv) {
      memory->bytesPerPixel = 2;
      rowBytes = static_cast<std::int64_t>(memory->width) * 2;
    } else {
      // Depths of 1, 2 and 4 bits have no whole byte per pixel and get 0, which Blt and ColorFill
      // refuse; Lock still works on them.
      memory->bytesPerPixel = bits >= 8 ? bits / 8 : 0;
      rowBytes = (static_cast<std::int64_t>(memory->width) * bits + 7) / 8;
    }
    // Rounds the row up to a multiple of 16, so 20 bytes become 32. Code walking rows has to step
    // by the pitch, not by width times pixel size.
    memory->pitch = (rowBytes + 15) & ~std::int64_t{15};
    const std::int64_t total = memory->pitch * memory->height;
    // The 15 spare bytes leave room to move the start up to a 16-byte boundary; nothrow turns a
    // failed allocation into a null that is reported below.
    memory->block.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(total) + 15]);
    if (!memory->block) return DDERR_OUTOFMEMORY;
    const auto address = reinterpret_cast<std::uintptr_t>(memory->block.get());
    // An address 8 past a boundary moves up by 8; one already on the boundary gives 16 & 15 = 0
    // and stays.
    memory->bits = memory->block.get() + ((16 - (address & 15)) & 15);
    std::memset(memory->bits, 0, static_cast<std::size_t>(total));

    DDSURFACEDESC& d = made->m_desc;
    d.dwWidth = request.dwWidth;
    d.dwHeight = request.dwHeight;
    d.ddpfPixelFormat = format;
    d.lPitch = memory->pitch;
    d.ddsCaps = (caps & (DDSCAPS_OVERLAY | DDSCAPS_OFFSCREENPLAIN)) |
                (system ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
    if (!overlay) d.ddsCaps |= DDSCAPS_OFFSCREENPLAIN;
    made->m_memory = std::move(memory);
  }
  made->m_desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  // Has to come before the move, after which made is null.
  LiveSurfaces().push_back(made.get());
  *surface = std::move(made);
  return DD_OK;
}

CDisplaySurfaceObject::~CDisplaySurfaceObject() {
  auto& live = LiveSurfaces();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // The weak pointer gives null if the window has already gone; otherwise the overlay must be
  // withdrawn before this address becomes stale.
  if (auto window = m_overlayWindow.lock()) window->HideOverlay(this);
}

bool CDisplaySurfaceObject::IsYuv() const { return m_memory && m_memory->yuv; }

bool CDisplaySurfaceObject::InVideoMemory() const {
  return (m_desc.ddsCaps & DDSCAPS_SYSTEMMEMORY) == 0;
}

bool CDisplaySurfaceObject::IsBusy() const { return m_locked || m_forcedBusy; }

void CDisplaySurfaceObject::MarkLost() {
  m_lost = true;
  // The second flag lives in the shared memory, so whoever holds only that block can see the loss.
  // The bytes stay allocated and are zeroed by Restore.
  if (m_memory) m_memory->lost = true;
}

bool CDisplaySurfaceObject::IsLost() const { return m_lost; }

HRESULT CDisplaySurfaceObject::Restore() {
  // Checked before m_lost, so the injected fault also fails a restore of a surface that is not
  // lost.
  if (GetDisplayFaults().failRestore) return DDERR_GENERIC;
  if (!m_lost) return DD_OK;
  if (m_kind == Kind::Primary) {
    // The surface stays lost here, and repeating the call cannot help, since the serial only
    // grows.
    if (m_modeSerial != GetDisplayModeSerial()) return DDERR_WRONGMODE;
  } else {
    // The memory was given up: it comes back with nothing in it.
    std::memset(m_memory->bits, 0, static_cast<std::size_t>(m_memory->pitch * m_memory->height));
    m_memory->lost = false;
  }
  m_lost = false;
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::Lock(BYTE** bits, std::int64_t* pitch) {
  if (!bits || !pitch) return DDERR_INVALIDPARAMS;
  *bits = nullptr;
  if (m_kind == Kind::Primary) return DDERR_INVALIDPARAMS;
  if (m_lost) return DDERR_SURFACELOST;
  // Locks do not nest: a second Lock before Unlock ends here.
  if (IsBusy()) return DDERR_SURFACEBUSY;
  m_locked = true;
  *bits = m_memory->bits;
  *pitch = m_memory->pitch;
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::Unlock() {
  if (!m_locked || m_kind == Kind::Primary) return DDERR_NOTLOCKED;
  // m_lost is not consulted, so a surface lost while locked can still be unlocked.
  m_locked = false;
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::Blt(const RECT* destRect, CDisplaySurfaceObject& source,
                                   const RECT* sourceRect, DWORD /*flags*/) {
  if (m_lost || source.m_lost) return DDERR_SURFACELOST;
  if (IsBusy() || source.IsBusy()) return DDERR_SURFACEBUSY;
  // Must precede the dereference of source.m_memory below, which is null for a primary.
  if (source.m_kind == Kind::Primary || !(GetDisplayDriverCaps() & DDCAPS_BLT)) {
    return DDERR_UNSUPPORTED;
  }
  const DisplaySurfaceMemory& src = *source.m_memory;
  const RECT s = sourceRect ? *sourceRect : WholeRect(src.width, src.height);
  if (s.IsEmpty() || !Inside(s, src.width, src.height)) return DDERR_INVALIDRECT;
  if (m_kind == Kind::Primary) return BltIntoPrimary(destRect, source, s);

  DisplaySurfaceMemory& dst = *m_memory;
  const RECT d = destRect ? *destRect : WholeRect(dst.width, dst.height);
  if (d.IsEmpty() || !Inside(d, dst.width, dst.height)) return DDERR_INVALIDRECT;
  if (dst.bytesPerPixel == 0 || src.bytesPerPixel == 0) return DDERR_UNSUPPORTED;
  const bool stretch = d.Width() != s.Width() || d.Height() != s.Height();
  if (stretch && !(GetDisplayDriverCaps() & DDCAPS_BLTSTRETCH)) return DDERR_UNSUPPORTED;
  const bool sameFormat =
      src.yuv == dst.yuv && (src.yuv || src.bytesPerPixel == dst.bytesPerPixel);
  // WriteBgr handles 2, 3 and 4 bytes per pixel, hence the lower limit: a YUV source onto an 8-bit
  // surface is unsupported.
  const bool convert = src.yuv && !dst.yuv && dst.bytesPerPixel >= 2 &&
                       (GetDisplayDriverCaps() & DDCAPS_BLTFOURCC);
  if (!sameFormat && !convert) return DDERR_UNSUPPORTED;
  // Moving rows 0 to 9 down by one in place would overwrite row 1 with row 0 before row 1 was
  // read.
  if (&source == this) {
    // Overlapping copies within one surface go through a copy of the source.
    DisplaySurfaceMemory copy;
    copy.block.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(src.pitch * src.height)]);
    if (!copy.block) return DDERR_OUTOFMEMORY;
    std::memcpy(copy.block.get(), src.bits, static_cast<std::size_t>(src.pitch * src.height));
    StretchRows(PixelRows{dst.bits, dst.pitch, dst.bytesPerPixel, dst.yuv}, POINT{}, d, d,
                PixelRows{copy.block.get(), src.pitch, src.bytesPerPixel, src.yuv}, s);
    return DD_OK;
  }
  StretchRows(PixelRows{dst.bits, dst.pitch, dst.bytesPerPixel, dst.yuv}, POINT{}, d, d,
              PixelRows{src.bits, src.pitch, src.bytesPerPixel, src.yuv}, s);
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::BltIntoPrimary(const RECT* destRect, CDisplaySurfaceObject& source,
                                              const RECT& s) {
  const DisplaySurfaceMemory& src = *source.m_memory;
  const int screenBytes = static_cast<int>(m_desc.ddpfPixelFormat.dwRGBBitCount / 8);
  const RECT d = destRect ? *destRect
                          : WholeRect(static_cast<int>(m_desc.dwWidth), static_cast<int>(m_desc.dwHeight));
  // Unlike a blit between memory surfaces, a destination that runs off the screen is accepted and
  // clipped below.
  if (d.IsEmpty()) return DDERR_INVALIDRECT;
  const bool stretch = d.Width() != s.Width() || d.Height() != s.Height();
  if (stretch && !(GetDisplayDriverCaps() & DDCAPS_BLTSTRETCH)) return DDERR_UNSUPPORTED;
  const bool sameFormat = !src.yuv && src.bytesPerPixel == screenBytes;
  const bool convert = src.yuv && (GetDisplayDriverCaps() & DDCAPS_BLTFOURCC);
  if (!sameFormat && !convert) return DDERR_UNSUPPORTED;

  const std::shared_ptr<CDisplayWindow> window = TargetWindow();
  if (!window) return DD_OK;  // reaches no pixels
  // The clip limits what is written, while the scale still comes from the whole of d. With d from
  // 50 to 250, a source of the same width from 0 and a client area starting at 100, the first
  // pixel read is source column 50.
  const RECT clip = Intersect(d, GetReachableArea());
  if (clip.IsEmpty()) return DD_OK;
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  int width = 0, height = 0, depth = 0;
  if (!window->AccessPixels(&bits, &pitch, &width, &height, &depth)) return DD_OK;
  if (depth / 8 != screenBytes) return DDERR_WRONGMODE;
  const RECT client = window->GetClientRectOnScreen();
  // The client corner is the origin: with the client at (100, 50), screen pixel (120, 80) lands in
  // buffer column 20, row 30.
  StretchRows(PixelRows{bits, pitch, screenBytes, false}, POINT{client.left, client.top}, d, clip,
              PixelRows{src.bits, src.pitch, src.bytesPerPixel, src.yuv}, s);
  window->MarkDrawn(RECT{clip.left - client.left, clip.top - client.top, clip.right - client.left,
                         clip.bottom - client.top});
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::ColorFill(const RECT* rect, DWORD value) {
  if (m_kind == Kind::Primary) return DDERR_UNSUPPORTED;
  if (m_lost) return DDERR_SURFACELOST;
  if (IsBusy()) return DDERR_SURFACEBUSY;
  if (!(GetDisplayDriverCaps() & DDCAPS_BLTCOLORFILL)) return DDERR_UNSUPPORTED;
  DisplaySurfaceMemory& m = *m_memory;
  const RECT r = rect ? *rect : WholeRect(m.width, m.height);
  if (r.IsEmpty() || !Inside(r, m.width, m.height)) return DDERR_INVALIDRECT;
  if (m.bytesPerPixel == 0) return DDERR_UNSUPPORTED;
  BYTE bytes[4];
  // Lowest byte first. For a YUY2 fill of 0x80108010 the bytes are 10 80 10 80 in hex, so both
  // pixels of a pair get luma 0x10 and chroma 0x80, which is black.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
  for (LONG y = r.top; y < r.bottom; ++y) {
    BYTE* row = m.bits + static_cast<std::int64_t>(y) * m.pitch;
    for (LONG x = r.left; x < r.right; ++x) {
      BYTE* p = row + static_cast<std::int64_t>(x) * m.bytesPerPixel;
      if (m.yuv) {
        // Pixel x takes its half of the four-byte pair value: Y0 U or Y1 V.
        const int half = (x & 1) * 2;
        p[0] = bytes[half];
        p[1] = bytes[half + 1];
      } else {
        std::memcpy(p, bytes, static_cast<std::size_t>(m.bytesPerPixel));
      }
    }
  }
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::UpdateOverlay(const RECT* sourceRect, CDisplaySurfaceObject& primary,
                                             const RECT* destRect, DWORD flags, DWORD keyLow,
                                             DWORD keyHigh) {
  if (m_kind != Kind::Overlay) return DDERR_NOTAOVERLAYSURFACE;
  if (primary.m_kind != Kind::Primary) return DDERR_INVALIDPARAMS;
  const std::shared_ptr<CDisplayWindow> window = primary.TargetWindow();
  // Hiding is handled before the loss and rectangle checks, so a lost overlay can still be taken
  // down.
  if (flags & DDOVER_HIDE) {
    if (auto shown = m_overlayWindow.lock()) shown->HideOverlay(this);
    m_overlayWindow.reset();
    return DD_OK;
  }
  if (m_lost || primary.m_lost) return DDERR_SURFACELOST;
  const RECT s = sourceRect ? *sourceRect : WholeRect(m_memory->width, m_memory->height);
  if (s.IsEmpty() || !Inside(s, m_memory->width, m_memory->height)) return DDERR_INVALIDRECT;
  const int screenW = static_cast<int>(primary.m_desc.dwWidth);
  const int screenH = static_cast<int>(primary.m_desc.dwHeight);
  const RECT d = destRect ? *destRect : WholeRect(screenW, screenH);
  if (d.IsEmpty() || !Inside(d, screenW, screenH)) return DDERR_INVALIDRECT;
  if (!(flags & DDOVER_SHOW) && !m_overlayWindow.lock()) return DD_OK;  // moved while hidden
  // On a change of window the old one has to drop the overlay first, or it would stay shown there
  // as well.
  if (auto shown = m_overlayWindow.lock(); shown && shown != window) shown->HideOverlay(this);
  m_overlayWindow.reset();
  if (!window) return DD_OK;
  const bool keyed = (flags & DDOVER_KEYDESTOVERRIDE) != 0;
  // Without DDOVER_KEYDESTOVERRIDE the key range spans every DWORD value. The key is not
  // remembered between calls, so a move that should stay keyed has to pass the flag and the key
  // again.
  window->ShowOverlay(this, m_memory, s, d, keyed ? keyLow : 0, keyed ? keyHigh : 0xFFFFFFFF,
                      static_cast<int>(primary.m_desc.ddpfPixelFormat.dwRGBBitCount));
  m_overlayWindow = window;
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::SetClipper(std::shared_ptr<CDisplayClipper> clipper) {
  if (m_kind != Kind::Primary) return DDERR_INVALIDPARAMS;
  m_clipper = std::move(clipper);
  return DD_OK;
}

std::shared_ptr<CDisplayWindow> CDisplaySurfaceObject::TargetWindow() const {
  if (m_kind != Kind::Primary) return nullptr;
  // A clipper's window wins over the one given at creation. It is looked up on each call, so
  // binding the shared clipper to another window redirects the next blit.
  HWND window = m_clipper && m_clipper->GetHWnd() ? m_clipper->GetHWnd() : m_window;
  if (!window) return nullptr;
  auto target = CDisplayWindow::ForHandle(window);
  return target && target->IsAlive() ? target : nullptr;
}

RECT CDisplaySurfaceObject::GetReachableArea() const {
  const std::shared_ptr<CDisplayWindow> window = TargetWindow();
  if (!window) return RECT{};
  // In screen coordinates: a client area from -50 to 150 is reachable from 0 to 150.
  return Intersect(window->GetClientRectOnScreen(),
                   WholeRect(static_cast<int>(m_desc.dwWidth), static_cast<int>(m_desc.dwHeight)));
}

HRESULT CDisplaySurfaceObject::LockScreen(RECT* area, BYTE** bits, std::int64_t* pitch) {
  if (!area || !bits || !pitch) return DDERR_INVALIDPARAMS;
  *area = RECT{};
  *bits = nullptr;
  *pitch = 0;
  if (m_kind != Kind::Primary) return DDERR_INVALIDPARAMS;
  if (m_lost) return DDERR_SURFACELOST;
  if (IsBusy()) return DDERR_SURFACEBUSY;
  // Set ahead of the early returns, so a DD_OK with an empty area also holds the lock and needs
  // UnlockScreen. The depth mismatch below undoes it, since a failed call must not leave the
  // surface busy.
  m_locked = true;
  const std::shared_ptr<CDisplayWindow> window = TargetWindow();
  const RECT reach = GetReachableArea();
  if (!window || reach.IsEmpty()) return DD_OK;
  BYTE* pixels = nullptr;
  std::int64_t rowPitch = 0;
  int width = 0, height = 0, depth = 0;
  if (!window->AccessPixels(&pixels, &rowPitch, &width, &height, &depth)) return DD_OK;
  if (static_cast<DWORD>(depth) != m_desc.ddpfPixelFormat.dwRGBBitCount) {
    m_locked = false;
    return DDERR_WRONGMODE;
  }
  // The returned address belongs to the top left of the area, not of the client. With the client
  // at -50 and the area at 0 in 32-bit, it skips 50 * 4 = 200 bytes.
  const RECT client = window->GetClientRectOnScreen();
  *area = reach;
  *bits = pixels + static_cast<std::int64_t>(reach.top - client.top) * rowPitch +
          static_cast<std::int64_t>(reach.left - client.left) * (depth / 8);
  *pitch = rowPitch;
  return DD_OK;
}

HRESULT CDisplaySurfaceObject::UnlockScreen(const RECT* changed) {
  if (m_kind != Kind::Primary || !m_locked) return DDERR_NOTLOCKED;
  // Released before the window is looked at, so a window that has vanished since LockScreen does
  // not leave the primary busy.
  m_locked = false;
  if (!changed) return DD_OK;
  const std::shared_ptr<CDisplayWindow> window = TargetWindow();
  if (!window) return DD_OK;
  // Screen coordinates again, clipped to the area reachable now, which may differ from the one
  // that was locked.
  const RECT r = Intersect(*changed, GetReachableArea());
  if (r.IsEmpty()) return DD_OK;
  const RECT client = window->GetClientRectOnScreen();
  window->MarkDrawn(RECT{r.left - client.left, r.top - client.top, r.right - client.left,
                         r.bottom - client.top});
  return DD_OK;
}
