#pragma once
// CAVDeviceEnumerator: the video and audio capture devices through the
// capture device enumerator (made on first use), with the list of the
// controls opened on them.

#include <functional>
#include <memory>

#include "capture/base/av_control_wrapper.h"
#include "components/capture/av_control.h"

using AvDevicesFactory = std::function<HRESULT(std::unique_ptr<IAvDevices>* out)>;

// The factory of the program's device enumerator; until one is set
// Enumerate answers 0.
void SetAvDevicesFactory(AvDevicesFactory factory);

class CAVDeviceEnumerator {
 public:
  CAVDeviceEnumerator() = default;
  ~CAVDeviceEnumerator();
  CAVDeviceEnumerator(const CAVDeviceEnumerator&) = delete;
  CAVDeviceEnumerator& operator=(const CAVDeviceEnumerator&) = delete;

  // Makes the enumerator when there is none and enumerates with the mask
  // 0x101 (flag set: tuner devices) or 0x10106; 1 on success, else 0.
  int Enumerate(int flag);
  // The video device count; 0 (and 0 cached) on failure.
  int GetVideoCount();

  IAvDevices* GetDevices() const { return m_devices.get(); }
  CAVDeviceList& GetList() { return m_list; }

 private:
  std::unique_ptr<IAvDevices> m_devices;
  CAVDeviceList m_list;
  int m_videoCount = 0;
};

// The device type a video device is shown as: 256 (web camera) for the
// USB kinds 17 and 18, 16 (DV camcorder) for any other kind.
int CaptureDeviceTypeOfKind(int kind);
