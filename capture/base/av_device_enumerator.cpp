/*
 * Makes the capture device enumerator through a replaceable factory on the first scan and keeps it
 * for later scans and counts. Set the factory before Enumerate is called; until an enumerator
 * exists GetVideoCount gives 0.
 */
#include "capture/base/av_device_enumerator.h"

#include "capture/base/capture_settings.h"

namespace {

// A function-local static is built on first use, so SetAvDevicesFactory works even during static
// initialisation.
AvDevicesFactory& AvDevicesFactorySlot() {
  static AvDevicesFactory factory;
  return factory;
}

}  // namespace

void SetAvDevicesFactory(AvDevicesFactory factory) { AvDevicesFactorySlot() = std::move(factory); }

CAVDeviceEnumerator::~CAVDeviceEnumerator() {
  if (m_devices) m_devices->Shutdown();
  m_devices.reset();
}

int CAVDeviceEnumerator::Enumerate(int flag) {
  if (!m_devices) {
    const AvDevicesFactory& factory = AvDevicesFactorySlot();
    std::unique_ptr<IAvDevices> devices;
    // A failure leaves m_devices null, so the next Enumerate asks the factory again.
    if (!factory || FAILED(factory(&devices)) || !devices) return 0;
    m_devices = std::move(devices);
  }
  return SUCCEEDED(m_devices->Enumerate(flag ? kAvDeviceMaskTuner : kAvDeviceMaskAll)) ? 1 : 0;
}

int CAVDeviceEnumerator::GetVideoCount() {
  int count = 0;
  if (!m_devices || FAILED(m_devices->GetVideoDeviceCount(&count)) || count <= 0) count = 0;
  m_videoCount = count;
  return count;
}

int CaptureDeviceTypeOfKind(int kind) {
  return kind == kAvDeviceKindUsb || kind == kAvDeviceKindUsbOther ? kCaptureDeviceWebCamera : kCaptureDeviceDV;
}
