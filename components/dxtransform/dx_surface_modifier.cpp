/*
 * Builds a composed picture on demand: the setters only record the parts, and each LockSurface
 * call runs Compose, which reads the background and foreground and writes the result into an
 * ordinary CDXSurface. The caller's read pointer then refers to that surface, so later setter
 * calls show only in later locks. One mutex covers the recorded parts and the cached surface, and
 * it stays held for the whole composition.
 */
#include "components/dxtransform/dx_surface_modifier.h"

#include <algorithm>
#include <cmath>


namespace dxtransform {

HRESULT CDXSurfaceModifier::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDXSurfaceModifier) {
    *object = static_cast<IDXSurfaceModifier*>(this);
  } else if (riid == IID_IDXSurface) {
    *object = static_cast<IDXSurface*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

CDXSurfaceModifier::~CDXSurfaceModifier() {
  // This gives up only the modifier's own reference; a read pointer still out keeps the surface
  // alive.
  if (cache_) cache_->Release();
}

ULONG CDXSurfaceModifier::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CDXSurfaceModifier::SetFillColor(DXSAMPLE color) {
  std::lock_guard guard(lock_);
  fill_ = color;
  return S_OK;
}

HRESULT CDXSurfaceModifier::SetBackground(IDXSurface* background) {
  // A modifier set as its own background would take the non-recursive lock_ a second time when
  // BoundsLocked asks it for its bounds.
  if (background == this) return E_INVALIDARG;
  std::lock_guard guard(lock_);
  background_ = background;
  return S_OK;
}

HRESULT CDXSurfaceModifier::SetForeground(IDXSurface* foreground, BOOL tile, const POINT* origin) {
  // Tiling is refused before anything is stored, so the previous foreground stays in place.
  if (tile) return E_NOTIMPL;
  if (foreground == this) return E_INVALIDARG;
  std::lock_guard guard(lock_);
  foreground_ = foreground;
  origin_ = origin ? *origin : POINT{0, 0};
  return S_OK;
}

HRESULT CDXSurfaceModifier::SetCompositeOperation(DWORD operation) {
  if (operation != DXSURFMOD_COMP_OVER && operation != DXSURFMOD_COMP_ALPHA_MASK) return E_INVALIDARG;
  std::lock_guard guard(lock_);
  operation_ = operation;
  return S_OK;
}

HRESULT CDXSurfaceModifier::SetOpacity(float opacity) {
  // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
  if (!(opacity >= 0.0f && opacity <= 1.0f)) return E_INVALIDARG;
  std::lock_guard guard(lock_);
  opacity_ = opacity;
  return S_OK;
}

HRESULT CDXSurfaceModifier::GetPixelFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = DXFORMAT_PMARGB32;
  return S_OK;
}

HRESULT CDXSurfaceModifier::GetBounds(RECT* bounds) {
  if (!bounds) return E_POINTER;
  std::lock_guard guard(lock_);
  return BoundsLocked(bounds);
}

// The caller must hold lock_. Without a background, the size is where the foreground ends: 100
// wide at x = 20 gives 120, at x = -30 gives 70, and one lying wholly left of 0 gives 0.
HRESULT CDXSurfaceModifier::BoundsLocked(RECT* bounds) {
  int width = 0;
  int height = 0;
  if (background_) {
    if (!SurfaceSize(background_, &width, &height)) return E_FAIL;
  } else if (foreground_) {
    if (!SurfaceSize(foreground_, &width, &height)) return E_FAIL;
    width = std::max(0, width + origin_.x);
    height = std::max(0, height + origin_.y);
  } else {
    return E_FAIL;
  }
  *bounds = {0, 0, width, height};
  return S_OK;
}

HRESULT CDXSurfaceModifier::Compose(CDXSurface** composed) {
  std::lock_guard guard(lock_);
  RECT bounds{};
  if (HRESULT hr = BoundsLocked(&bounds); FAILED(hr)) return hr;
  const int width = bounds.right;
  const int height = bounds.bottom;
  CSurfaceReader background;
  if (background_) {
    if (HRESULT hr = background.Open(background_, nullptr); FAILED(hr)) return hr;
    // A background that changed its size since it was measured.
    if (background.Rows().width < width || background.Rows().height < height) return E_FAIL;
  }
  CSurfaceReader foreground;
  if (foreground_) {
    if (HRESULT hr = foreground.Open(foreground_, nullptr); FAILED(hr)) return hr;
  }
  // Each read pointer holds a reference to the surface it was given. A shared cache is therefore
  // dropped and not overwritten, so those pointers keep seeing the composition they were locked
  // on.
  if (cache_ && (cache_->Shared() || cache_->Width() != width || cache_->Height() != height)) {
    cache_->Release();
    cache_ = nullptr;
  }
  if (!cache_) cache_ = CDXSurface::Create(width, height, DXFORMAT_PMARGB32);
  if (!cache_) return E_OUTOFMEMORY;
  CDXSurface* surface = cache_;
  const DXPMSAMPLE fill = Premultiply(fill_);
  // Opacity becomes a weight from 0 to 255, rounded to nearest: 0.5 gives 127.5 and so 128.
  const int opacity = static_cast<int>(std::lround(opacity_ * 255.0f));
  const PixelRows& front = foreground.Rows();
  // The foreground's columns on the surface.
  const int frontLeft = std::clamp(origin_.x, 0, width);
  // On a surface 100 wide, a foreground 50 wide at x = -30 covers columns 0 to 20, and its copy
  // starts at source column 0 - (-30) = 30. Without the clamping, the copy would run outside the
  // row.
  const int frontRight = std::clamp(origin_.x + front.width, 0, width);
  for (int y = 0; y < height; ++y) {
    DXPMSAMPLE* out = surface->Row(y);
    if (!foreground_) {
      std::fill_n(out, width, fill);
    } else {
      // Transparent where the foreground does not reach.
      const int fy = y - origin_.y;
      if (fy >= 0 && fy < front.height && frontRight > frontLeft) {
        std::fill_n(out, frontLeft, DXPMSAMPLE{});
        std::copy_n(front.Row(fy) + (frontLeft - origin_.x), frontRight - frontLeft, out + frontLeft);
        std::fill_n(out + frontRight, width - frontRight, DXPMSAMPLE{});
      } else {
        std::fill_n(out, width, DXPMSAMPLE{});
      }
    }
    // A weight of 255 would leave the samples unchanged, so the pass is skipped. This and the
    // steps below work in place on the output row.
    if (opacity != 255) ScaleRow(out, opacity, out, width);
    if (background_) {
      if (operation_ == DXSURFMOD_COMP_ALPHA_MASK) {
        MaskRow(out, background.Rows().Row(y), out, width);
      } else {
        OverRow(out, background.Rows().Row(y), out, width);
      }
    }
  }
  // The caller's reference is taken while lock_ is still held; otherwise another thread's Compose
  // could find the cache unshared and write over it.
  surface->AddRef();
  *composed = surface;
  return S_OK;
}

HRESULT CDXSurfaceModifier::LockSurface(const RECT* region, ULONG timeoutMs, DWORD flags, REFIID riid,
                                        void** pointer, ULONG* generation) {
  if (!pointer) return E_POINTER;
  *pointer = nullptr;
  if (flags & DXLOCKF_READWRITE) return E_NOTIMPL;
  // The composition is handed out through a surface of its own, which the
  // read pointer keeps alive.
  CDXSurface* composed = nullptr;
  if (HRESULT hr = Compose(&composed); FAILED(hr)) return hr;
  const HRESULT hr = composed->LockSurface(region, timeoutMs, DXLOCKF_READ, riid, pointer, generation);
  // Drops the reference from Compose whether or not the lock succeeded. After success the read
  // pointer holds its own, and once that is released the cache can be used again.
  composed->Release();
  return hr;
}

}  // namespace dxtransform
