#pragma once
// CDVCaptureEventSink: the DV camcorder window's sink on the capture
// control's connection point. Each event (code, value, record) goes to the
// window's handler as it arrives; the control delivers them on the UI
// thread.

#include <cstdint>
#include <memory>
#include <span>

#include "components/capture/av_control.h"

// What receives the events: the DV camcorder window.
class IDVCaptureEventTarget {
 public:
  virtual ~IDVCaptureEventTarget() = default;
  virtual void OnControlEvent(UINT code, int value, std::span<const std::uint8_t> data) = 0;
};

class CDVCaptureEventSink : public IAvControlEvents {
 public:
  explicit CDVCaptureEventSink(IDVCaptureEventTarget* target) : m_target(target) {}
  void OnEvent(UINT code, int value, std::span<const std::uint8_t> data) override;
  // The window lets go of the sink before it goes away; later events are
  // dropped.
  void Detach() { m_target = nullptr; }

 private:
  IDVCaptureEventTarget* m_target;
};

// Makes the sink for `target`: S_OK with it in `out`, E_INVALIDARG for a
// null target or out-pointer.
HRESULT CreateDVCaptureEventSink(IDVCaptureEventTarget* target, std::shared_ptr<CDVCaptureEventSink>* out);
