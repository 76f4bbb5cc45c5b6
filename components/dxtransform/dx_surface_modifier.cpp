#include "components/dxtransform/dx_surface_modifier.h"

#include <algorithm>
#include <cmath>

#include "components/dxtransform/dx_surface.h"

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
  if (background == this) return E_INVALIDARG;
  std::lock_guard guard(lock_);
  background_ = background;
  return S_OK;
}

HRESULT CDXSurfaceModifier::SetForeground(IDXSurface* foreground, BOOL tile, const POINT* origin) {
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

HRESULT CDXSurfaceModifier::Compose(PixelBlock* result) {
  RECT bounds{};
  if (HRESULT hr = GetBounds(&bounds); FAILED(hr)) return hr;
  std::lock_guard guard(lock_);
  const int width = bounds.right;
  const int height = bounds.bottom;
  PixelBlock background;
  if (background_) {
    if (HRESULT hr = ReadSurface(background_, nullptr, &background); FAILED(hr)) return hr;
  }
  PixelBlock foreground;
  if (foreground_) {
    if (HRESULT hr = ReadSurface(foreground_, nullptr, &foreground); FAILED(hr)) return hr;
  }
  const DXPMSAMPLE fill = Premultiply(fill_);
  const int opacity = static_cast<int>(std::lround(opacity_ * 255.0f));
  result->width = width;
  result->height = height;
  result->samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), DXPMSAMPLE{});
  for (int y = 0; y < height; ++y) {
    DXPMSAMPLE* out = result->Row(y);
    const DXPMSAMPLE* under = background_ ? background.Row(y) : nullptr;
    const int fy = y - origin_.y;
    for (int x = 0; x < width; ++x) {
      DXPMSAMPLE source = fill;
      if (foreground_) {
        const int fx = x - origin_.x;
        source = fx >= 0 && fy >= 0 && fx < foreground.width && fy < foreground.height ? foreground.Row(fy)[fx]
                                                                                        : DXPMSAMPLE{};
      }
      if (opacity != 255) source = Scale(source, opacity);
      if (!under) {
        out[x] = source;
      } else if (operation_ == DXSURFMOD_COMP_ALPHA_MASK) {
        out[x] = Scale(source, under[x].Alpha);
      } else {
        out[x] = Over(source, under[x]);
      }
    }
  }
  return S_OK;
}

HRESULT CDXSurfaceModifier::LockSurface(const RECT* region, ULONG timeoutMs, DWORD flags, REFIID riid,
                                        void** pointer, ULONG* generation) {
  if (!pointer) return E_POINTER;
  *pointer = nullptr;
  if (flags & DXLOCKF_READWRITE) return E_NOTIMPL;
  PixelBlock composed;
  if (HRESULT hr = Compose(&composed); FAILED(hr)) return hr;
  // The composition is handed out through a surface of its own, which the
  // read pointer keeps alive.
  CComPtr<IDXSurface> holder;
  CDXSurface* surface = CDXSurface::Create(composed.width, composed.height, DXFORMAT_PMARGB32);
  if (!surface) return E_OUTOFMEMORY;
  holder.Attach(surface);
  for (int y = 0; y < composed.height; ++y) std::copy_n(composed.Row(y), composed.width, surface->Row(y));
  return surface->LockSurface(region, timeoutMs, DXLOCKF_READ, riid, pointer, generation);
}

}  // namespace dxtransform
