#include "components/dxtransform/dx_pixel_rows.h"

#include "components/dxtransform/dx_surface.h"
#include "platform/com/com_ptr.h"

namespace dxtransform {

HRESULT ReadSurface(IDXSurface* surface, const RECT* region, PixelBlock* block) {
  if (!surface || !block) return E_POINTER;
  CComPtr<IDXARGBReadPtr> in;
  HRESULT hr = surface->LockSurface(region, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p),
                                    nullptr);
  if (FAILED(hr)) return hr;
  ULONG width = 0;
  ULONG height = 0;
  in->GetLockedSize(&width, &height);
  block->width = static_cast<int>(width);
  block->height = static_cast<int>(height);
  block->samples.assign(static_cast<std::size_t>(width) * height, DXPMSAMPLE{});
  for (ULONG y = 0; y < height; ++y) {
    in->MoveToRow(y);
    in->UnpackPremult(block->Row(static_cast<int>(y)), width, FALSE);
  }
  return S_OK;
}

HRESULT WriteSurface(IDXSurface* surface, const RECT& placed, const PixelBlock& block, int fromX, int fromY) {
  CComPtr<IDXARGBReadWritePtr> out;
  HRESULT hr = surface->LockSurface(&placed, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                    reinterpret_cast<void**>(&out.p), nullptr);
  if (FAILED(hr)) return hr;
  const int width = placed.right - placed.left;
  for (int y = 0; y < placed.bottom - placed.top; ++y) {
    out->MoveToRow(static_cast<ULONG>(y));
    out->PackPremultAndMove(block.Row(fromY + y) + fromX, static_cast<ULONG>(width));
  }
  return S_OK;
}

}  // namespace dxtransform
