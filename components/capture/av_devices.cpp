/*
 * Lists the capture devices of the machine and tells windows when the video ones change. Enumerate
 * gathers pattern devices, udev's V4L2 nodes and the sound server's sources into two lists, which
 * the index-based getters then read until the next Enumerate or Shutdown. Separately, a
 * process-wide watch maps enumerators to their windows and runs a udev monitor thread while that
 * map has entries. The thread and NotifyAvDevicesChanged both end in the watch's Changed, which
 * posts to the windows and leaves the lists alone.
 */
#include "components/capture/av_devices.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "components/audio/pulse_connection.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/simulated_tuners.h"
#include "idl/messages.h"
#include "platform/ui/window/messages.h"

namespace {

// Whether a V4L2 node has a tuner input.
bool V4l2NodeHasTuner(const std::string& node) {
  // A node that cannot be opened counts as one without a tuner, so it is still listed with the
  // ordinary devices.
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool tuner = false;
  for (std::uint32_t i = 0; i < 64 && !tuner; ++i) {
    v4l2_input input{};
    input.index = i;
    // The driver refuses the first index past its last input, which ends the walk; the bound of 64
    // holds if it never does.
    if (::ioctl(fd, VIDIOC_ENUMINPUT, &input) < 0) break;
    tuner = input.type == V4L2_INPUT_TYPE_TUNER;
  }
  ::close(fd);
  return tuner;
}

bool DeviceHasTuner(const CAvDeviceMoniker& moniker) {
  if (moniker.DeviceClass() == AvDeviceClass::kPattern) {
    PatternDeviceOptions options;
    // A pattern device removed since its moniker was made is not found and counts as having no
    // tuner.
    return FindTestDevice(moniker.Id(), &options) &&
           std::find(options.inputTypes.begin(), options.inputTypes.end(), 1) != options.inputTypes.end();
  }
  return V4l2NodeHasTuner(moniker.Node());
}

struct PulseSourceWalk {
  std::vector<std::shared_ptr<CAvDeviceMoniker>> sources;
  bool done = false;
};

// Called once for each source with `eol` 0, then a last time with `eol` non-zero, at the end of
// the list or on an error. The strings in `info` are valid only during the call, so the moniker
// gets copies.
void OnPulseSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* walk = static_cast<PulseSourceWalk*>(data);
  if (eol != 0 || info == nullptr) {
    walk->done = true;
    CPulseConnection::Instance().Signal();
    return;
  }
  // A real source has PA_INVALID_INDEX here; another value names the sink it monitors.
  if (info->monitor_of_sink != PA_INVALID_INDEX || info->name == nullptr) return;
  const std::string name = info->name;
  const std::string description = info->description != nullptr ? info->description : name;
  walk->sources.push_back(std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kPulseSource, name, description,
                                                             std::string(), "pulse-" + name, 0));
}

// The windows the enumerators of this process were handed, and udev's
// monitor of video devices, which runs while there is one. The monitor's
// thread only posts; it is woken through an eventfd and joined when the
// last window goes.
class CAvDeviceWatch {
 public:
  // Lives to the end of the process: the monitor thread may still post
  // while static objects go.
  static CAvDeviceWatch& Instance() {
    static auto* watch = new CAvDeviceWatch();
    return *watch;
  }

  // Keyed by enumerator, so a second window replaces the first, and null withdraws it (harmless if
  // there was none). m_monitorLock is held throughout, so that a start and a stop from two
  // enumerators cannot interleave. m_lock is released before StopMonitor, which joins a thread
  // that may be waiting for it in Changed.
  void SetWindow(const void* enumerator, HWND window) {
    std::lock_guard<std::mutex> holdMonitor(m_monitorLock);
    bool any = false;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (window != nullptr) {
        m_windows[enumerator] = window;
      } else {
        m_windows.erase(enumerator);
      }
      any = !m_windows.empty();
    }
    if (any) {
      StartMonitor();
    } else {
      StopMonitor();
    }
  }

  // Copies the windows out so that m_lock is not held while posting. Two enumerators that share a
  // window cause one message, not two.
  void Changed() {
    std::vector<HWND> windows;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      for (const auto& [enumerator, window] : m_windows) {
        if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
      }
    }
    // A window that is gone is refused by PostMessage; nothing else to do.
    for (HWND window : windows) ::PostMessage(window, WM_DEVICE_NOTIFY, 0, 0);
  }

  bool MonitorRunning() {
    std::lock_guard<std::mutex> holdMonitor(m_monitorLock);
    return m_thread.joinable();
  }

 private:
  // m_monitorLock held.
  void StartMonitor() {
    if (m_thread.joinable()) return;
    if (::access("/run/udev/control", F_OK) != 0) return;  // no device manager (containers)
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) return;
    try {
      // If the thread cannot be created, the eventfd is closed again and the monitor counts as not
      // running, so the next SetWindow with a window tries once more.
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      ::close(m_wake);
      m_wake = -1;
    }
  }

  // m_monitorLock held, m_lock not (the thread takes it).
  void StopMonitor() {
    if (!m_thread.joinable()) return;
    const std::uint64_t one = 1;
    // Makes the eventfd readable, which ends the endless poll in Run.
    if (::write(m_wake, &one, sizeof one) < 0) std::perror("capture device monitor wake");
    // The join comes before the close, as the thread polls m_wake until it ends.
    m_thread.join();
    ::close(m_wake);
    m_wake = -1;
  }

  void Run() {
    udev* context = udev_new();
    if (context == nullptr) return;
    // "udev" events arrive after the device manager has handled the device, so an Enumerate that
    // follows one can find its properties; "kernel" events would come earlier.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor != nullptr && udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor) >= 0) {
      pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {m_wake, POLLIN, 0}};
      for (;;) {
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        // The wake is looked at first, so a stop is not held up by device events still waiting.
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (device == nullptr) continue;
        const char* action = udev_device_get_action(device);
        // Other actions, such as "change", do not alter which devices exist. The action string
        // belongs to `device`, so it is compared before the unref.
        const bool change = action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
        udev_device_unref(device);
        if (change) Changed();
      }
    }
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
  }

  std::mutex m_monitorLock;  // taken before m_lock when both are needed
  std::mutex m_lock;
  std::map<const void*, HWND> m_windows;
  std::thread m_thread;
  int m_wake = -1;
};

}  // namespace

void NotifyAvDevicesChanged() { CAvDeviceWatch::Instance().Changed(); }

bool IsAvDeviceMonitorRunning() { return CAvDeviceWatch::Instance().MonitorRunning(); }

// Takes this enumerator out of the watch, so its address does not stay behind as a key. If it was
// the last one with a window, this also waits for the monitor thread to end.
CAvDevices::~CAvDevices() { CAvDeviceWatch::Instance().SetWindow(this, nullptr); }

HRESULT CAvDevices::SetNotifyWindow(HWND window) {
  CAvDeviceWatch::Instance().SetWindow(this, window);
  return S_OK;
}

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
      // The property is a list with a colon on both sides of each word, so searching with the
      // colons matches the whole word only: ":capture:tuner:" passes, ":video_output:" does not.
      if (node != nullptr && caps != nullptr && std::string(caps).find(":capture:") != std::string::npos) {
        const std::string lockId = path != nullptr ? path : node;
        // The strings udev returned belong to `device`; the moniker's constructor takes them as
        // std::string copies, so they outlive the unref below.
        nodes.push_back(std::make_shared<CAvDeviceMoniker>(
            AvDeviceClass::kV4l2, udev_device_get_syspath(device), product != nullptr ? product : node, node, lockId,
            bus != nullptr && std::string(bus) == "usb" ? kAvDeviceKindUsb : kAvDeviceKindUsbOther));
      }
      udev_device_unref(device);
    }
    udev_enumerate_unref(walk);
  }
  udev_unref(context);
  // Ordering by syspath keeps a device's index the same between calls while the set of nodes is
  // unchanged.
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
  return nodes;
}

std::vector<std::shared_ptr<CAvDeviceMoniker>> EnumeratePulseSources() {
  CPulseConnection& pulse = CPulseConnection::Instance();
  if (!pulse.Connect()) return {};
  CPulseLock lock;
  // Checked again under the lock, as the connection may have dropped since Connect.
  if (!pulse.IsReady()) return {};
  PulseSourceWalk walk;
  pa_operation* operation = pa_context_get_source_info_list(pulse.Context(), OnPulseSourceInfo, &walk);
  if (operation == nullptr) return {};
  // The walk's state lives on this stack: wait for its end, or cancel the
  // operation before leaving.
  if (!pulse.WaitOperation(operation)) return {};
  // An operation that ended without the last callback gives an empty list rather than a partial
  // one.
  return walk.done ? walk.sources : std::vector<std::shared_ptr<CAvDeviceMoniker>>{};
}

// Rebuilds both lists, so earlier indexes no longer hold. The mask is compared as a whole, not bit
// by bit: kAvDeviceMaskTuner gives the devices with a tuner, and any other value gives those
// without. The audio sources do not depend on it.
HRESULT CAvDevices::Enumerate(DWORD mask) {
  m_video.clear();
  m_audio.clear();
  const bool tunersOnly = mask == kAvDeviceMaskTuner;
  // Runs before TestDevices() takes its snapshot, so the devices it registers are in this list.
  RegisterSimulatedTuners();
  std::vector<std::shared_ptr<CAvDeviceMoniker>> video = TestDevices();
  for (auto& node : EnumerateV4l2CaptureNodes()) video.push_back(std::move(node));
  // A device with a tuner input is listed with the tuners only: the other
  // categories would show the same card again.
  for (auto& device : video) {
    // For a V4L2 device this opens the node to query its inputs.
    if (DeviceHasTuner(*device) == tunersOnly) m_video.push_back(std::move(device));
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

// The index refers to the last Enumerate. The caller shares ownership, so the moniker stays valid
// after the lists are rebuilt or cleared.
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
  // Guards the downcast. The moniker need not be in the current lists, as the kind is stored in
  // it.
  if (moniker.GetClassId() != CLSID_RyxAvDeviceMoniker) return E_INVALIDARG;
  *kind = static_cast<const CAvDeviceMoniker&>(moniker).Kind();
  return S_OK;
}

// Drops the lists only: a window handed over stays registered until it is withdrawn or the
// enumerator is destroyed.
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
