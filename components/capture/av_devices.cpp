#include "components/capture/av_devices.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/videodev2.h>
#include <pulse/pulseaudio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "components/audio/pulse_connection.h"
#include "components/capture/av_device_moniker.h"

namespace {

// Whether a V4L2 node has a tuner input.
bool V4l2NodeHasTuner(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool tuner = false;
  for (std::uint32_t i = 0; i < 64 && !tuner; ++i) {
    v4l2_input input{};
    input.index = i;
    if (::ioctl(fd, VIDIOC_ENUMINPUT, &input) < 0) break;
    tuner = input.type == V4L2_INPUT_TYPE_TUNER;
  }
  ::close(fd);
  return tuner;
}

bool DeviceHasTuner(const CAvDeviceMoniker& moniker) {
  if (moniker.DeviceClass() == AvDeviceClass::kPattern) {
    PatternDeviceOptions options;
    return FindTestDevice(moniker.Id(), &options) &&
           std::find(options.inputTypes.begin(), options.inputTypes.end(), 1) != options.inputTypes.end();
  }
  return V4l2NodeHasTuner(moniker.Node());
}

struct PulseSourceWalk {
  std::vector<std::shared_ptr<CAvDeviceMoniker>> sources;
  bool done = false;
};

void OnPulseSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* walk = static_cast<PulseSourceWalk*>(data);
  if (eol != 0 || info == nullptr) {
    walk->done = true;
    CPulseConnection::Instance().Signal();
    return;
  }
  if (info->monitor_of_sink != PA_INVALID_INDEX || info->name == nullptr) return;
  const std::string name = info->name;
  const std::string description = info->description != nullptr ? info->description : name;
  walk->sources.push_back(std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kPulseSource, name, description,
                                                             std::string(), "pulse-" + name, 0));
}

}  // namespace

std::vector<std::shared_ptr<CAvDeviceMoniker>> EnumerateV4l2CaptureNodes() {
  std::vector<std::shared_ptr<CAvDeviceMoniker>> nodes;
  udev* context = udev_new();
  if (context == nullptr) return nodes;
  if (udev_enumerate* walk = udev_enumerate_new(context)) {
    udev_enumerate_add_match_subsystem(walk, "video4linux");
    udev_enumerate_scan_devices(walk);
    for (udev_list_entry* e = udev_enumerate_get_list_entry(walk); e != nullptr; e = udev_list_entry_get_next(e)) {
      udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(e));
      if (device == nullptr) continue;
      const char* node = udev_device_get_devnode(device);
      const char* caps = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
      const char* product = udev_device_get_property_value(device, "ID_V4L_PRODUCT");
      const char* bus = udev_device_get_property_value(device, "ID_BUS");
      const char* path = udev_device_get_property_value(device, "ID_PATH");
      if (node != nullptr && caps != nullptr && std::string(caps).find(":capture:") != std::string::npos) {
        const std::string lockId = path != nullptr ? path : node;
        nodes.push_back(std::make_shared<CAvDeviceMoniker>(
            AvDeviceClass::kV4l2, udev_device_get_syspath(device), product != nullptr ? product : node, node, lockId,
            bus != nullptr && std::string(bus) == "usb" ? kAvDeviceKindUsb : kAvDeviceKindUsbOther));
      }
      udev_device_unref(device);
    }
    udev_enumerate_unref(walk);
  }
  udev_unref(context);
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
  return nodes;
}

std::vector<std::shared_ptr<CAvDeviceMoniker>> EnumeratePulseSources() {
  CPulseConnection& pulse = CPulseConnection::Instance();
  if (!pulse.Connect()) return {};
  CPulseLock lock;
  if (!pulse.IsReady()) return {};
  PulseSourceWalk walk;
  pa_operation* operation = pa_context_get_source_info_list(pulse.Context(), OnPulseSourceInfo, &walk);
  if (operation == nullptr) return {};
  // The walk's state lives on this stack: wait for its end, or cancel the
  // operation before leaving.
  if (!pulse.WaitOperation(operation)) return {};
  return walk.done ? walk.sources : std::vector<std::shared_ptr<CAvDeviceMoniker>>{};
}

HRESULT CAvDevices::Enumerate(DWORD mask) {
  m_video.clear();
  m_audio.clear();
  const bool tunersOnly = mask == kAvDeviceMaskTuner;
  std::vector<std::shared_ptr<CAvDeviceMoniker>> video = TestDevices();
  for (auto& node : EnumerateV4l2CaptureNodes()) video.push_back(std::move(node));
  for (auto& device : video) {
    if (!tunersOnly || DeviceHasTuner(*device)) m_video.push_back(std::move(device));
  }
  m_audio = EnumeratePulseSources();
  return S_OK;
}

HRESULT CAvDevices::GetVideoDeviceCount(int* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<int>(m_video.size());
  return S_OK;
}

HRESULT CAvDevices::GetAudioDeviceCount(int* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<int>(m_audio.size());
  return S_OK;
}

HRESULT CAvDevices::GetVideoDevice(int index, std::shared_ptr<IAvMoniker>* moniker) {
  if (moniker == nullptr) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(m_video.size())) return E_INVALIDARG;
  *moniker = m_video[static_cast<std::size_t>(index)];
  return S_OK;
}

HRESULT CAvDevices::GetAudioDevice(int index, std::shared_ptr<IAvMoniker>* moniker) {
  if (moniker == nullptr) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(m_audio.size())) return E_INVALIDARG;
  *moniker = m_audio[static_cast<std::size_t>(index)];
  return S_OK;
}

HRESULT CAvDevices::GetVideoDeviceName(int index, std::string* name) {
  if (name == nullptr) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(m_video.size())) return E_INVALIDARG;
  *name = m_video[static_cast<std::size_t>(index)]->Name();
  return S_OK;
}

HRESULT CAvDevices::GetAudioDeviceName(int index, std::string* name) {
  if (name == nullptr) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(m_audio.size())) return E_INVALIDARG;
  *name = m_audio[static_cast<std::size_t>(index)]->Name();
  return S_OK;
}

HRESULT CAvDevices::GetDeviceKind(const IAvMoniker& moniker, int* kind) {
  if (kind == nullptr) return E_POINTER;
  if (moniker.GetClassId() != CLSID_RyxAvDeviceMoniker) return E_INVALIDARG;
  *kind = static_cast<const CAvDeviceMoniker&>(moniker).Kind();
  return S_OK;
}

HRESULT CAvDevices::Shutdown() {
  m_video.clear();
  m_audio.clear();
  return S_OK;
}

HRESULT CreateAvDevices(std::unique_ptr<IAvDevices>* out) {
  if (out == nullptr) return E_POINTER;
  *out = std::make_unique<CAvDevices>();
  return S_OK;
}
