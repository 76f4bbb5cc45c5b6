#pragma once
// CTransformEffect: an effect class that is also the transform its host
// executes. COverlayEffect gives its identity (IUnknown, the interface row,
// persistence, timeline, key frames, page); the platform's transform base
// (components/dxtransform) gives Setup and Execute, which end in the
// effect's pixel work over the whole frame: one input and the output of
// the input's size, or no input and the output surface's size.

#include <atomic>

#include <functional>

#include "components/dxtransform/dx_transform_base.h"
#include "idl/orlenth.h"
#include "platform/com/com_ptr.h"
#include "libs/overlay/contract/overlay_effect.h"
#include "libs/overlay/effects/effect_frame.h"

namespace overlay {

class CTransformEffect : public COverlayEffect, public dxtransform::CDXTransformBase {
 public:
  // `inputs`: 1, or 0 for an effect that paints over its output.
  CTransformEffect(const CLSID& clsid, const EffectInterfaces& interfaces, CKeyFrameTrack& track, ULONG inputs = 1);

  HRESULT QueryInterface(REFIID riid, void** object) override { return COverlayEffect::QueryInterface(riid, object); }
  ULONG AddRef() override { return COverlayEffect::AddRef(); }
  ULONG Release() override { return COverlayEffect::Release(); }

 protected:
  ~CTransformEffect() override;
  // IDXTransform and IDXBaseObject, then QueryPropertyInterface.
  void* QueryOwnInterface(REFIID riid) final;
  // The property interface, IDispatch and IDXEffect of the class.
  virtual void* QueryPropertyInterface(REFIID riid) = 0;
  // The frame size of a new set-up.
  virtual void SetupFrame(int width, int height) = 0;
  // The pixel work of one frame (input and output of the same size; no
  // input pixels for an effect without input).
  virtual HRESULT RenderFrame(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) = 0;
  // Whether the output's pixels are kept where the work does not write.
  virtual bool PaintsOver() const { return false; }
  // An effect that works on the surfaces themselves (the platform's
  // objects, a host's fast path) answers true and gets the whole request
  // in RenderSurfaces instead of rows in RenderFrame.
  virtual bool WorksOnSurfaces() const { return false; }
  virtual HRESULT RenderSurfaces(IDXSurface*, IDXSurface*, const dxtransform::CDXTWorkInfo&, ContinueFlag) {
    return E_NOTIMPL;
  }
  // The frame done by the host's own surfaces, tried before the software
  // path: S_FALSE runs the software path, anything else is the frame's
  // result. None by default.
  virtual HRESULT HostFastPath() { return S_FALSE; }
  // The input's and the output's IEffectSurface, when both surfaces offer
  // one and the input's availability test (slot 31) answers 0.
  bool HostSurfaces(CComPtr<IEffectSurface>& input, CComPtr<IEffectSurface>& output) const;
  // A planar frame: both surfaces' 4:2:0 pictures (slot 17) handed to
  // `work`, then the output's commit (slot 28); S_OK. S_FALSE when a
  // descriptor or plane is missing or the two pictures differ in size (the
  // input would be read past its planes).
  using PlanarWork = std::function<HRESULT(const PlanarPicture& input, const PlanarPicture& output)>;
  static HRESULT PlanarFastPath(IEffectSurface& input, IEffectSurface& output, const PlanarWork& work);

 private:
  HRESULT OnSetup(DWORD flags) final;
  HRESULT OutputSize(int* width, int* height) final;
  // The frame: the input, or without one the output surface.
  IDXSurface* FrameSurface() const { return Input(0) ? Input(0) : Output(); }
  HRESULT WorkProc(const dxtransform::CDXTWorkInfo& info, const std::atomic<int>* continueFlag) final;
};

}  // namespace overlay
