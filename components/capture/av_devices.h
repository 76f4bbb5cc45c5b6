#pragma once
// CAvDevices: the capture device enumerator behind `IAvDevices`. Video
// devices are the pattern test devices of the process first, then udev's
// V4L2 nodes that can capture (ID_V4L_CAPABILITIES has "capture"), named
// by ID_V4L_PRODUCT, kind 17 on USB and 18 otherwise. Audio devices are the
// sound server's sources without the monitors of its sinks (none when no
// server answers). The mask 0x101 keeps the video devices with a tuner
// input; 0x10106 keeps all. Monikers are equal by syspath or source name.
//
// The window handed over (SetNotifyWindow) is posted WM_DEVICE_NOTIFY
// (0, 0) whenever a video capture device comes or goes: a V4L2 node added
// or removed (udev's monitor, on a thread that runs while any enumerator
// of the process has a window and the device manager runs), or a pattern
// test device registered or unregistered. The device lists themselves
// change only with the next Enumerate.

#include <memory>
#include <string>
#include <vector>

#include "components/capture/av_control.h"

class CAvDeviceMoniker;

// udev's V4L2 capture nodes, in syspath order.
std::vector<std::shared_ptr<CAvDeviceMoniker>> EnumerateV4l2CaptureNodes();
// The sound server's sources that are not monitors (name and description).
std::vector<std::shared_ptr<CAvDeviceMoniker>> EnumeratePulseSources();

class CAvDevices : public IAvDevices {
 public:
  CAvDevices() = default;
  ~CAvDevices() override;
  CAvDevices(const CAvDevices&) = delete;
  CAvDevices& operator=(const CAvDevices&) = delete;

  HRESULT Enumerate(DWORD mask) override;
  HRESULT GetVideoDeviceCount(int* count) override;
  HRESULT GetAudioDeviceCount(int* count) override;
  HRESULT GetVideoDevice(int index, std::shared_ptr<IAvMoniker>* moniker) override;
  HRESULT GetAudioDevice(int index, std::shared_ptr<IAvMoniker>* moniker) override;
  HRESULT GetVideoDeviceName(int index, std::string* name) override;
  HRESULT GetAudioDeviceName(int index, std::string* name) override;
  HRESULT GetDeviceKind(const IAvMoniker& moniker, int* kind) override;
  HRESULT Shutdown() override;
  HRESULT SetNotifyWindow(HWND window) override;

 private:
  std::vector<std::shared_ptr<CAvDeviceMoniker>> m_video;
  std::vector<std::shared_ptr<CAvDeviceMoniker>> m_audio;
};

// Tells every window handed to an enumerator of this process that the
// capture devices changed (any thread).
void NotifyAvDevicesChanged();
// Whether udev's monitor of video devices runs (it needs the device
// manager, and a window handed over).
bool IsAvDeviceMonitorRunning();

// Creates the enumerator for the capture side's factory.
HRESULT CreateAvDevices(std::unique_ptr<IAvDevices>* out);
