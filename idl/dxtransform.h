#pragma once
// The transform interfaces the overlay effects answer and that their
// hosts call: IDXEffect (the timing of a periodic effect, reachable through
// every effect's own dual property interface). Slot order after IDispatch
// is part of the contract.

#include "platform/com/dispatch.h"

// Capabilities: the effect repeats over its duration.
constexpr LONG DXTET_PERIODIC = 1;

struct IDXEffect : IDispatch {
  virtual HRESULT get_Capabilities(LONG* capabilities) = 0;
  virtual HRESULT get_Progress(float* progress) = 0;
  virtual HRESULT put_Progress(float progress) = 0;  // 0.0 to 1.0
  virtual HRESULT get_StepResolution(float* step) = 0;
  virtual HRESULT get_Duration(float* seconds) = 0;
  virtual HRESULT put_Duration(float seconds) = 0;  // above 0
};
constexpr IID IID_IDXEffect = MakeGuid("{E31FB81B-1335-11D1-8189-0000F87557DB}");
CORVALA_DECLARE_IID(IDXEffect, IID_IDXEffect);
