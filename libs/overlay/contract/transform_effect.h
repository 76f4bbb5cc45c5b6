#pragma once
// CTransformEffect: an effect class that is also the transform its host
// executes. COverlayEffect gives its identity (IUnknown, the interface row,
// persistence, timeline, key frames, page); the platform's transform base
// (components/dxtransform) gives Setup and Execute, which end in the
// effect's pixel work over the whole frame: one input and the output of
// the input's size, or no input and the output surface's size.

#include <atomic>

#include "components/dxtransform/dx_transform_base.h"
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

 private:
  HRESULT OnSetup(DWORD flags) final;
  HRESULT OutputSize(int* width, int* height) final;
  // The frame: the input, or without one the output surface.
  IDXSurface* FrameSurface() const { return Input(0) ? Input(0) : Output(); }
  HRESULT WorkProc(const dxtransform::CDXTWorkInfo& info, const std::atomic<int>* continueFlag) final;
};

}  // namespace overlay
