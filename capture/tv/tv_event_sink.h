#pragma once
// CTVEventSink: the TV window's sink on the capture control's connection
// point. Each event (code, value, record) goes to the owner as it arrives
// (the control delivers them on the UI thread); after Detach they are
// dropped.

#include <cstdint>
#include <span>

#include "components/capture/av_control.h"

class ITVEventOwner {
 public:
  virtual ~ITVEventOwner() = default;
  virtual void OnCaptureEvent(UINT code, int value, std::span<const std::uint8_t> data) = 0;
};

class CTVEventSink : public IAvControlEvents {
 public:
  explicit CTVEventSink(ITVEventOwner* owner) : m_owner(owner) {}
  void OnEvent(UINT code, int value, std::span<const std::uint8_t> data) override {
    if (m_owner != nullptr) m_owner->OnCaptureEvent(code, value, data);
  }
  void Detach() { m_owner = nullptr; }

 private:
  ITVEventOwner* m_owner;
};
