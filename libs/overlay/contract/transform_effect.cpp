/*
 * Runs an effect's pixel work when the transform base asks for a frame. Setup measures the frame
 * surface and passes its size to the effect. Each execution then tries three routes in order: the
 * effect working on the surfaces itself, the host's fast path, and last the software route, which
 * opens the surfaces as rows of 32-bit pixels and calls RenderFrame. The host surface and planar
 * helpers are building blocks for an effect's fast path.
 */
#include "libs/overlay/contract/transform_effect.h"

#include <algorithm>
#include <vector>

#include "components/dxtransform/dx_pixel_rows.h"
#include "platform/com/server.h"

namespace overlay {

CTransformEffect::CTransformEffect(const CLSID& clsid, const EffectInterfaces& interfaces, CKeyFrameTrack& track,
                                   ULONG inputs)
    : COverlayEffect(clsid, interfaces, track), CDXTransformBase(inputs, inputs) {
  // The module count covers the object's whole life; the destructor gives it back.
  ModuleLock();
}

CTransformEffect::~CTransformEffect() { ModuleUnlock(); }

void* CTransformEffect::QueryOwnInterface(REFIID riid) {
  if (riid == IID_IDXTransform || riid == IID_IDXBaseObject) return static_cast<IDXTransform*>(this);
  return QueryPropertyInterface(riid);
}

HRESULT CTransformEffect::OnSetup(DWORD) {
  int width = 0;
  int height = 0;
  if (!dxtransform::SurfaceSize(FrameSurface(), &width, &height)) return E_FAIL;
  SetupFrame(width, height);
  return S_OK;
}

HRESULT CTransformEffect::OutputSize(int* width, int* height) {
  return dxtransform::SurfaceSize(FrameSurface(), width, height) ? S_OK : DXTERR_UNINITIALIZED;
}

// Either pointer may already be filled when this answers false, so callers must go by the result
// alone.
bool CTransformEffect::HostSurfaces(CComPtr<IEffectSurface>& input, CComPtr<IEffectSurface>& output) const {
  if (!Input(0) || !Output()) return false;
  if (FAILED(Input(0)->QueryInterface(IID_IEffectSurface, reinterpret_cast<void**>(&input.p))) || !input) return false;
  if (FAILED(Output()->QueryInterface(IID_IEffectSurface, reinterpret_cast<void**>(&output.p))) || !output) {
    return false;
  }
  return input->FastPathAvailable() == 0;
}

namespace {

// The descriptor's picture, or none (a null plane, a size below 1).
bool PlanarOf(EffectPlanarDescriptor* descriptor, PlanarPicture* picture) {
  if (descriptor == nullptr || descriptor->luma == nullptr || descriptor->sizeX <= 0 || descriptor->sizeY <= 0) {
    return false;
  }
  *picture = PlanarPicture{descriptor->luma, descriptor->sizeX, descriptor->sizeY};
  return true;
}

}  // namespace

HRESULT CTransformEffect::PlanarFastPath(IEffectSurface& input, IEffectSurface& output, const PlanarWork& work) {
  EffectPlanarDescriptor* in = nullptr;
  EffectPlanarDescriptor* out = nullptr;
  if (FAILED(input.GetPlanarPicture(&in)) || FAILED(output.GetPlanarPicture(&out))) return S_FALSE;
  PlanarPicture source;
  PlanarPicture target;
  if (!PlanarOf(in, &source) || !PlanarOf(out, &target) || source.LumaBytes() != target.LumaBytes()) return S_FALSE;
  // Work that fails ends the call before the commit, and its error is returned instead of S_FALSE,
  // which would ask for the software path.
  if (HRESULT hr = work(source, target); FAILED(hr)) return hr;
  output.Commit();
  return S_OK;
}

HRESULT CTransformEffect::WorkProc(const dxtransform::CDXTWorkInfo& info, const std::atomic<int>* continueFlag) {
  if (WorksOnSurfaces()) return RenderSurfaces(Input(0), Output(), info, continueFlag);
  if (const HRESULT hr = HostFastPath(); hr != S_FALSE) return hr;
  dxtransform::CSurfaceReader input;
  if (Input(0)) {
    if (HRESULT hr = input.Open(Input(0), nullptr); FAILED(hr)) return hr;
  }
  dxtransform::CSurfaceWriter output;
  if (HRESULT hr = output.Open(Output(), info.outputBounds, PaintsOver()); FAILED(hr)) return hr;
  int frameWidth = 0;
  int frameHeight = 0;
  if (HRESULT hr = OutputSize(&frameWidth, &frameHeight); FAILED(hr)) return hr;
  dxtransform::PixelRows in = input.Rows();
  // Without an input the view has no pixels but still carries the frame's size, which the
  // whole-frame test and the band below depend on.
  if (!Input(0)) in = {nullptr, frameWidth, frameHeight, 0};
  const dxtransform::PixelRowsOut& out = output.Rows();
  const ArgbView view{reinterpret_cast<const std::uint32_t*>(in.first), in.width, in.height, in.stride};
  const RECT& part = info.doBounds;
  // Painting over a part of the output: the work draws into it from the
  // part's corner (the effect clips to its frame itself).
  if (PaintsOver()) {
    const HRESULT hr = RenderFrame(
        view, ArgbTarget{reinterpret_cast<std::uint32_t*>(out.first), out.width, out.height, out.stride}, continueFlag);
    output.Commit();
    return hr;
  }
  // A 640 x 480 frame with bounds 0, 0, 640, 480 renders straight into the output; other bounds
  // need the detour, because RenderFrame expects a target of the full frame size.
  const bool whole = part.left == 0 && part.top == 0 && part.right == in.width && part.bottom == in.height;
  HRESULT hr = S_OK;
  if (whole) {
    hr = RenderFrame(view, ArgbTarget{reinterpret_cast<std::uint32_t*>(out.first), out.width, out.height, out.stride},
                     continueFlag);
  } else {
    // The whole frame is rendered in one band; the requested part is copied out.
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.height));
    hr = RenderFrame(view, ArgbTarget{frame.data(), in.width, in.height, in.width}, continueFlag);
    for (int y = 0; SUCCEEDED(hr) && y < out.height; ++y) {
      // The band is packed, in.width pixels a row, while the output's rows start at the part's
      // corner. For width 640 and a part at left 10, top 20, output row 0 comes from band index 20
      // x 640 + 10 = 12810.
      std::copy_n(frame.data() + static_cast<std::size_t>(part.top + y) * in.width + part.left, out.width,
                  reinterpret_cast<std::uint32_t*>(out.Row(y)));
    }
  }
  output.Commit();
  return hr;
}

}  // namespace overlay
