/*
 * Turns udev hotplug events for gphoto2 cameras into WIA connect and disconnect callbacks.
 * Registering adds a record to a process-wide hub and starts the monitor thread; the last Release
 * of a registration object removes its record and stops the thread once no records are left.
 * Events read by the thread and events injected by a caller take the same path: each is reduced to
 * a port name, matched against the records under the hub's lock, and delivered with that lock
 * released.
 */
#include "components/imaging-devices/camera_connect_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/com/com_ptr.h"

namespace {

struct CameraEventRegistrationRecord {
  std::uint64_t id = 0;
  std::string deviceId;
  GUID eventGuid{};
  CComPtr<IWiaEventCallback> callback;
};

// The udev monitor thread: it runs while a registration lives and stops
// (woken through an eventfd, joined) when the last one goes.
class CCameraUdevMonitor {
 public:
  ~CCameraUdevMonitor() { Stop(); }

  void Start() {
    if (m_thread.joinable()) return;
    if (access("/run/udev/control", F_OK) != 0) return;  // no udev daemon (containers)
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) return;
    m_thread = std::thread([this] { Run(); });
  }

  void Stop() {
    if (!m_thread.joinable()) return;
    // Any nonzero count makes the eventfd readable. The write has to come before the join, since
    // Run waits in poll without a time limit, and the descriptor is closed only after the join
    // because the thread polls it until then.
    std::uint64_t one = 1;
    if (write(m_wake, &one, sizeof(one)) < 0) std::perror("camera monitor wake");
    m_thread.join();
    close(m_wake);
    m_wake = -1;
  }

  bool Running() const { return m_thread.joinable(); }

 private:
  void Run() {
    udev* context = udev_new();
    if (!context) return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    // libudev wants the filter installed before receiving is enabled; otherwise events of other
    // subsystems could already be queued.
    if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") >= 0 &&
        udev_monitor_enable_receiving(monitor) >= 0) {
      pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {m_wake, POLLIN, 0}};
      for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        // Looked at before the udev descriptor, so a stop wins over events still waiting.
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) continue;
        CameraUdevEvent event;
        const char* action = udev_device_get_action(device);
        const char* subsystem = udev_device_get_subsystem(device);
        const char* devType = udev_device_get_devtype(device);
        // udev answers null for an attribute the event lacks, and a std::string must not be
        // assigned from null.
        event.action = action ? action : "";
        event.subsystem = subsystem ? subsystem : "";
        event.devType = devType ? devType : "";
        for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry;
             entry = udev_list_entry_get_next(entry)) {
          const char* value = udev_list_entry_get_value(entry);
          event.properties[udev_list_entry_get_name(entry)] = value ? value : "";
        }
        // The event holds copies of the strings, so the device can go before the callbacks run on
        // this thread.
        udev_device_unref(device);
        InjectCameraUdevEvent(event);
      }
    }
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
  }

  int m_wake = -1;
  std::thread m_thread;
};

// `lock` guards nextId and records. monitorLock guards the monitor and is held across a whole
// registration or removal, so that the records and the thread's state change together.
struct CameraEventHub {
  std::mutex lock;
  std::uint64_t nextId = 1;
  std::vector<CameraEventRegistrationRecord> records;
  std::mutex monitorLock;  // taken before `lock` when both are needed
  CCameraUdevMonitor monitor;
};

CameraEventHub& TheCameraEventHub() {
  static CameraEventHub* hub = new CameraEventHub();  // lives to the end of the process
  return *hub;
}

// The registration object: releasing it ends the registration.
class CCameraEventRegistration final : public IUnknown {
 public:
  explicit CCameraEventRegistration(std::uint64_t id) : m_id(id) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) {
      Unregister();
      delete this;
    }
    return left;
  }

 private:
  ~CCameraEventRegistration() = default;
  void Unregister() {
    CameraEventHub& hub = TheCameraEventHub();
    // Held until the monitor has stopped: a registration slipping in between the emptiness test
    // and Stop would find the thread still joinable, skip Start, and then lose the thread.
    std::lock_guard<std::mutex> holdMonitor(hub.monitorLock);
    bool empty = false;
    CComPtr<IWiaEventCallback> dropped;
    {
      std::lock_guard<std::mutex> hold(hub.lock);
      auto it = std::find_if(hub.records.begin(), hub.records.end(),
                             [this](const CameraEventRegistrationRecord& record) { return record.id == m_id; });
      if (it != hub.records.end()) {
        dropped = it->callback;  // released outside the lock
        hub.records.erase(it);
      }
      empty = hub.records.empty();
    }
    // Called with `lock` free, because the join waits for a thread that may be in
    // InjectCameraUdevEvent and need `lock` to finish.
    if (empty) hub.monitor.Stop();
  }

  std::uint64_t m_id;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

std::string CameraPortOfUdevEvent(const CameraUdevEvent& event, bool* connected) {
  if (connected) *connected = false;
  if (event.subsystem != "usb") return std::string();
  // An empty device type passes, but a "usb_interface" event does not, so the interfaces of one
  // camera are not reported as further cameras.
  if (!event.devType.empty() && event.devType != "usb_device") return std::string();
  auto property = [&](const char* name) {
    auto it = event.properties.find(name);
    return it == event.properties.end() ? std::string() : it->second;
  };
  if (property("ID_GPHOTO2") != "1") return std::string();
  bool add = event.action == "add";
  if (!add && event.action != "remove") return std::string();
  std::string bus = property("BUSNUM");
  std::string dev = property("DEVNUM");
  if (bus.empty() || dev.empty()) return std::string();
  char port[32];
  // Padded to three digits whatever the property's own padding: BUSNUM "1" and DEVNUM "004" give
  // "usb:001,004".
  std::snprintf(port, sizeof(port), "usb:%03d,%03d", std::atoi(bus.c_str()), std::atoi(dev.c_str()));
  if (connected) *connected = add;
  return port;
}

void InjectCameraUdevEvent(const CameraUdevEvent& event) {
  bool connected = false;
  std::string port = CameraPortOfUdevEvent(event, &connected);
  if (port.empty()) return;
  const GUID& eventGuid = connected ? WIA_EVENT_DEVICE_CONNECTED : WIA_EVENT_DEVICE_DISCONNECTED;
  // References are gathered under the lock and called after it, so client code does not run with
  // the lock held and a callback stays alive even if its record is erased meanwhile.
  std::vector<CComPtr<IWiaEventCallback>> callbacks;
  {
    CameraEventHub& hub = TheCameraEventHub();
    std::lock_guard<std::mutex> hold(hub.lock);
    for (const CameraEventRegistrationRecord& record : hub.records) {
      if (record.eventGuid != eventGuid) continue;
      if (!record.deviceId.empty() && record.deviceId != port) continue;
      callbacks.push_back(record.callback);
    }
  }
  CComBSTR id(port);
  CComBSTR description(connected ? "Camera connected" : "Camera disconnected");
  for (const CComPtr<IWiaEventCallback>& callback : callbacks) {
    ULONG eventType = 0;
    callback->ImageEventCallback(&eventGuid, description.m_str, id.m_str, id.m_str, 0, nullptr, &eventType, 0);
  }
}

HRESULT RegisterCameraEventCallback(const std::string& deviceId, const GUID& eventGuid, IWiaEventCallback* callback,
                                    IUnknown** registration) {
  if (!callback || !registration) return E_POINTER;
  *registration = nullptr;
  CameraEventHub& hub = TheCameraEventHub();
  std::lock_guard<std::mutex> holdMonitor(hub.monitorLock);
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(hub.lock);
    // Ids count up and are not handed out again, so a registration can erase no record but its
    // own.
    id = hub.nextId++;
    hub.records.push_back(CameraEventRegistrationRecord{id, deviceId, eventGuid, CComPtr<IWiaEventCallback>(callback)});
  }
  // Does nothing when the thread already exists. Without a udev daemon no thread starts, yet the
  // registration succeeds and still receives injected events.
  hub.monitor.Start();
  *registration = new CCameraEventRegistration(id);
  return S_OK;
}

bool IsCameraUdevMonitorRunning() {
  CameraEventHub& hub = TheCameraEventHub();
  std::lock_guard<std::mutex> holdMonitor(hub.monitorLock);
  return hub.monitor.Running();
}
