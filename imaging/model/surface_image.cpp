/*
 * Gives display surfaces the image interface, so that code working on locked pixels can also work
 * on them. Geometry is read from the surface description once, at construction, and each lock is
 * checked against the pitch kept then. Both classes pass locking to LockSurface and blitting to
 * BltInto, which finds the source's surface through GetImageSurface. The RGB image may exist
 * without a surface, while the YUV image refuses to be built without one.
 */
#include "imaging/model/surface_image.h"

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"

namespace {

// Locks the whole surface after restoring it when lost; E_FAIL when there is
// no surface, the lock fails or the locked pitch is not the described one.
HRESULT LockSurface(IDisplaySurface* surface, std::int64_t expectedPitch, BYTE** bits) {
  if (!bits) return E_FAIL;
  *bits = nullptr;
  if (!surface) return E_FAIL;
  // The result of Restore is not looked at here; the Lock that follows decides whether the call
  // succeeds.
  if (surface->IsLost()) surface->Restore();
  BYTE* locked = nullptr;
  std::int64_t pitch = 0;
  if (FAILED(surface->Lock(&locked, &pitch))) return E_FAIL;
  // Callers step from row to row with the pitch stored in the image, so a different locked pitch
  // would send them to wrong addresses. The surface is unlocked here because a caller does not
  // unlock after a failed lock.
  if (!locked || pitch != expectedPitch) {
    surface->Unlock();
    return E_FAIL;
  }
  *bits = locked;
  return S_OK;
}

// Right and bottom are exclusive, so a rectangle ending exactly at width and height is inside. A
// null rectangle stands for the whole image and passes.
bool ReachesOutside(const RECT* rect, int width, int height) {
  return rect && (rect->left < 0 || rect->top < 0 || rect->right > width || rect->bottom > height);
}

// The blit shared by both surface images.
HRESULT BltInto(IDisplaySurface* target, int width, int height, CBaseImage& source,
                const RECT* destRect, const RECT* sourceRect) {
  if (!target) return S_FALSE;
  if (target->IsLost() && FAILED(target->Restore())) throw EMyDDrawError();
  // S_FALSE counts as success for SUCCEEDED, so a caller that must know whether anything was drawn
  // compares with S_OK.
  if (ReachesOutside(destRect, width, height) ||
      ReachesOutside(sourceRect, source.GetWidth(), source.GetHeight())) {
    return S_FALSE;
  }
  IDisplaySurface* from = GetImageSurface(source);
  if (!from) return S_FALSE;
  // A busy or refused blit leaves the destination as it was; the caller gets
  // the result code.
  return target->Blt(destRect, *from, sourceRect);
}

}  // namespace

// ---- CRgbSurfaceImage -----------------------------------------------------------

CRgbSurfaceImage::CRgbSurfaceImage(std::unique_ptr<IDisplaySurface> surface)
    : CImageBuffer(NoPixels{}), m_surface(std::move(surface)) {
  m_format = kImageFormatRgbSurface;
  if (!m_surface) return;
  const SurfaceDescription desc = m_surface->Describe();
  m_width = desc.width;
  m_height = desc.height;
  m_pitch = desc.pitch;
  m_bitsPerPixel = desc.bitsPerPixel;
  m_rowBytes = RowBytesFor(m_width, m_bitsPerPixel);
  // Counts the padding, unlike m_rowBytes: 101 pixels at 24 bits have 304 row bytes, but with a
  // pitch of 512 and 10 rows the size is 5120.
  m_imageSize = static_cast<std::int64_t>(m_height) * m_pitch;
}

// Members are destroyed in reverse order of declaration, so without the explicit reset m_surface
// would be gone before m_textDrawer.
CRgbSurfaceImage::~CRgbSurfaceImage() {
  // A context still held for text is given back first: the drawer goes
  // through the deleter its maker set, then the surface is unlocked.
  m_textDrawer.reset();
  if (m_textLocked && m_surface) m_surface->Unlock();
}

HRESULT CRgbSurfaceImage::LockBits(BYTE** bits) {
  return LockSurface(m_surface.get(), m_pitch, bits);
}

HRESULT CRgbSurfaceImage::UnlockBits() {
  if (!m_surface) return S_FALSE;
  m_surface->Unlock();
  return S_OK;
}

void CRgbSurfaceImage::Clear() {
  CImageLock lock(*this);
  if (!lock) return;
  for (int y = 0; y < m_height; ++y) {
    // Only the row bytes are cleared; what lies between them and the pitch keeps its content.
    ZeroBytes(lock.Bits() + y * m_pitch, static_cast<std::size_t>(m_rowBytes));
  }
}

bool CRgbSurfaceImage::IsLost() const { return m_surface && m_surface->IsLost(); }

HRESULT CRgbSurfaceImage::BltFrom(CBaseImage& source, const RECT* destRect,
                                  const RECT* sourceRect) {
  return BltInto(m_surface.get(), m_width, m_height, source, destRect, sourceRect);
}

// ---- CYuvSurfaceImage -----------------------------------------------------------

CYuvSurfaceImage::CYuvSurfaceImage(std::unique_ptr<IDisplaySurface> surface)
    : m_surface(std::move(surface)) {
  if (!m_surface) throw EMyNULLPointerError();
  const SurfaceDescription desc = m_surface->Describe();
  if (!desc.isOverlay) {
    m_format = kImageFormatYuvPlainSurface;
  } else {
    m_format = desc.fourCC == kFourCCYv12 ? kImageFormatYv12Overlay : kImageFormatYuy2Overlay;
  }
  m_width = desc.width;
  m_height = desc.height;
  m_pitch = desc.pitch;
  m_bitsPerPixel = desc.bitsPerPixel;
  // Two bytes a pixel whatever depth the surface reports: 320 x 240 gives 640 row bytes and an
  // image size of 153600.
  m_rowBytes = static_cast<std::int64_t>(m_width) * 2;
  m_imageSize = m_rowBytes * m_height;
}

CYuvSurfaceImage::~CYuvSurfaceImage() = default;

HRESULT CYuvSurfaceImage::LockBits(BYTE** bits) {
  return LockSurface(m_surface.get(), m_pitch, bits);
}

HRESULT CYuvSurfaceImage::UnlockBits() {
  if (!m_surface) return S_FALSE;
  return FAILED(m_surface->Unlock()) ? E_FAIL : S_OK;
}

void CYuvSurfaceImage::Clear() { ColorFill(nullptr, 0); }

HRESULT CYuvSurfaceImage::BltFrom(CBaseImage& source, const RECT* destRect,
                                  const RECT* sourceRect) {
  return BltInto(m_surface.get(), m_width, m_height, source, destRect, sourceRect);
}

void CYuvSurfaceImage::ColorFill(const RECT* rect, DWORD value) {
  if (!m_surface) return;
  if (FAILED(m_surface->ColorFill(rect, value))) throw EMyDDrawError();
}

// ---- lookup ---------------------------------------------------------------------

IDisplaySurface* GetImageSurface(CBaseImage& image) {
  // The casts test the object itself, so a CImageView over a surface image gives null and cannot
  // be a blit source.
  if (auto* rgb = dynamic_cast<CRgbSurfaceImage*>(&image)) return rgb->GetSurface();
  if (auto* yuv = dynamic_cast<CYuvSurfaceImage*>(&image)) return yuv->GetSurface();
  return nullptr;
}
