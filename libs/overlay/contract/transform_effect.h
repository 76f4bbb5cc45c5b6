#pragma once
// CTransformEffect: an effect class that is also the transform its host
// executes. COverlayEffect gives its identity (IUnknown, the interface row,
// persistence, timeline, key frames, page); the platform's transform base
// (components/dxtransform) gives Setup and Execute, which end in the
// effect's pixel work over the whole frame: one input, the output of the
// input's size.

#include <atomic>

#include "components/dxtransform/dx_transform_base.h"
#include "libs/overlay/contract/overlay_effect.h"
#include "libs/overlay/effects/effect_frame.h"

namespace overlay {

class CTransformEffect : public COverlayEffect, public dxtransform::CDXTransformBase {
 public:
  CTransformEffect(const CLSID& clsid, const EffectInterfaces& interfaces, CKeyFrameTrack& track);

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
  // The pixel work of one frame (input and output of the same size).
  virtual HRESULT RenderFrame(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) = 0;

 private:
  HRESULT OnSetup(DWORD flags) final;
  HRESULT WorkProc(const dxtransform::CDXTWorkInfo& info, const std::atomic<int>* continueFlag) final;
};

}  // namespace overlay
