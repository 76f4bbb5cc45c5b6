/*
 * Forwards capture control events to the target, which it does not own, and drops them once Detach
 * has cleared the pointer.
 */
#include "capture/camera/dv_capture_event_sink.h"

void CDVCaptureEventSink::OnEvent(UINT code, int value, std::span<const std::uint8_t> data) {
  if (m_target != nullptr) m_target->OnControlEvent(code, value, data);
}

HRESULT CreateDVCaptureEventSink(IDVCaptureEventTarget* target, std::shared_ptr<CDVCaptureEventSink>* out) {
  if (target == nullptr || out == nullptr) return E_INVALIDARG;
  *out = std::make_shared<CDVCaptureEventSink>(target);
  return S_OK;
}
