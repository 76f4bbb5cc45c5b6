/*
 * Watches two things for device changes: the device manager's event socket and the mount table.
 * Socket notifiers on the Qt event loop wake the source, CDeviceChangeTracker turns what happened
 * into notices, and Send delivers them as WM_DEVICECHANGE. Either watch can fail to open without
 * stopping the other. A receiver may stop the source from inside a delivery, so the loops check
 * their state again after each one.
 */
#include "platform/session/device_change_source.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/win/trace_file.h"

namespace {

// One deleter for the four libudev types used here; the overload is chosen by the pointer's type.
// Each drops one reference.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// libudev returns null for a field the device does not have, and a std::string must not be built
// from null.
std::string Text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// Copies every string, so the record stays valid after the device is released.
UdevEventRecord RecordOf(udev_device* device) {
  UdevEventRecord record;
  record.action = Text(udev_device_get_action(device));
  record.subsystem = Text(udev_device_get_subsystem(device));
  record.devType = Text(udev_device_get_devtype(device));
  record.devNode = Text(udev_device_get_devnode(device));
  for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry != nullptr;
       entry = udev_list_entry_get_next(entry)) {
    record.properties[Text(udev_list_entry_get_name(entry))] = Text(udev_list_entry_get_value(entry));
  }
  return record;
}

}  // namespace

struct CDeviceChangeSource::Impl {
  UdevPtr<udev> context;
  UdevPtr<udev_monitor> monitor;
  std::unique_ptr<QSocketNotifier> udevNotifier;
  int mountsFd = -1;
  std::unique_ptr<QSocketNotifier> mountsNotifier;

  // The order matters: the notifiers go before the socket and the descriptor they watch, and the
  // monitor before its context. The descriptor is a plain int and needs an explicit close; -1
  // means it was never opened.
  ~Impl() {
    udevNotifier.reset();
    mountsNotifier.reset();
    monitor.reset();
    context.reset();
    if (mountsFd >= 0) ::close(mountsFd);
  }
};

CDeviceChangeSource::CDeviceChangeSource(DeviceChangeSourceOptions options) : m_options(std::move(options)) {}

CDeviceChangeSource::~CDeviceChangeSource() { Stop(); }

void CDeviceChangeSource::Start(ISystemEventSink& sink) {
  Stop();
  m_sink = &sink;
  m_impl = std::make_unique<Impl>();

  // Without the control file no monitor is tried and no trace is written; the mount table is still
  // watched.
  const bool udevRuns = m_options.useUdev && ::access(m_options.udevControl.c_str(), F_OK) == 0;
  if (udevRuns) {
    m_impl->context.reset(udev_new());
    // "udev" asks for events after the device manager has handled them, when properties such as
    // ID_CDROM are filled in. The "kernel" source would report earlier, without them.
    if (m_impl->context) m_impl->monitor.reset(udev_monitor_new_from_netlink(m_impl->context.get(), "udev"));
    udev_monitor* monitor = m_impl->monitor.get();
    if (monitor != nullptr) {
      // The filters have to be in place before receiving is enabled. They add up: an event passes
      // if it matches one of them. A null device type takes every type of the subsystem, while
      // "usb_device" leaves out the single interfaces of a USB device.
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr);
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "sound", nullptr);
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
      // Dropping the monitor here makes all later checks, IsWatchingUdev included, treat the
      // device manager as not watched.
      if (udev_monitor_enable_receiving(monitor) < 0) m_impl->monitor.reset();
    }
    if (!m_impl->monitor) WriteTrace(0, "Device changes: the device manager's monitor could not be opened\n");
  }
  // Made only now because the tracker is told whether the monitor really runs.
  m_tracker = std::make_unique<CDeviceChangeTracker>(m_options.mountsFile, m_options.sysBlockFolder,
                                                     m_impl->monitor != nullptr);

  if (m_impl->monitor) {
    // The disc state of every optical drive now, so that the first event
    // of each compares with it.
    UdevPtr<udev_enumerate> list(udev_enumerate_new(m_impl->context.get()));
    if (list) {
      udev_enumerate_add_match_subsystem(list.get(), "block");
      udev_enumerate_add_match_property(list.get(), "ID_CDROM", "1");
      // The monitor is already receiving, so a disc changed during this scan is not missed: its
      // event waits in the socket until the notifier reads it.
      udev_enumerate_scan_devices(list.get());
      for (udev_list_entry* entry = udev_enumerate_get_list_entry(list.get()); entry != nullptr;
           entry = udev_list_entry_get_next(entry)) {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(m_impl->context.get(), udev_list_entry_get_name(entry)));
        // A device can vanish between the scan and this lookup.
        if (!device) continue;
        // A drive without the media property yields an empty text, which is not "1", and so counts
        // as having no disc.
        m_tracker->SetDiscPresent(Text(udev_device_get_devnode(device.get())),
                                  Text(udev_device_get_property_value(device.get(), "ID_CDROM_MEDIA")) == "1");
      }
    }
    m_impl->udevNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_impl->monitor.get()),
                                                             QSocketNotifier::Read);
    QObject::connect(m_impl->udevNotifier.get(), &QSocketNotifier::activated, [this] {
      if (!m_impl || !m_impl->monitor) return;
      // The monitor's socket does not block: take every queued event.
      while (UdevPtr<udev_device> device{udev_monitor_receive_device(m_impl->monitor.get())}) {
        FeedUdevEvent(RecordOf(device.get()));
        if (!m_impl || !m_impl->monitor) return;  // stopped by a receiver
      }
    });
  }

  // The descriptor serves only to be told of changes and stays open for the whole run; the tracker
  // gets the file's path instead.
  m_impl->mountsFd = ::open(m_options.mountsFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_impl->mountsFd >= 0) {
    // POLLPRI (an exception condition to the event loop) marks a change of
    // the mount table; each poll that reports it takes the mark away.
    m_impl->mountsNotifier = std::make_unique<QSocketNotifier>(m_impl->mountsFd, QSocketNotifier::Exception);
    QObject::connect(m_impl->mountsNotifier.get(), &QSocketNotifier::activated, [this] { Rescan(); });
  } else {
    WriteTrace(0, "Device changes: the mount table %s cannot be read\n", m_options.mountsFile.c_str());
  }
}

void CDeviceChangeSource::Stop() {
  // The notifiers go first, so that neither can fire into a missing tracker. The null sink ends a
  // Send loop that is still running.
  m_impl.reset();
  m_tracker.reset();
  m_sink = nullptr;
}

bool CDeviceChangeSource::IsWatchingUdev() const { return m_impl && m_impl->monitor; }

bool CDeviceChangeSource::IsWatchingMounts() const { return m_impl && m_impl->mountsNotifier; }

void CDeviceChangeSource::Rescan() {
  // Without a tracker, before Start or after Stop, the call does nothing.
  if (m_tracker) Send(m_tracker->MountTableChanged());
}

void CDeviceChangeSource::FeedUdevEvent(const UdevEventRecord& event) {
  if (m_tracker) Send(m_tracker->UdevEvent(event));
}

void CDeviceChangeSource::Send(const std::vector<DeviceChangeNotice>& notices) {
  for (const auto& notice : notices) {
    if (m_sink == nullptr) return;  // stopped by a receiver
    if (notice.volume) {
      // The structure lives on the stack and lParam is its address, so a receiver must copy what
      // it needs before Deliver returns. Notices that are not about a volume carry 0 instead.
      DEV_BROADCAST_VOLUME volume;
      volume.dbcv_unitmask = notice.unitMask;
      volume.dbcv_flags = notice.flags;
      m_sink->Deliver(WM_DEVICECHANGE, notice.event, reinterpret_cast<LPARAM>(&volume));
    } else {
      m_sink->Deliver(WM_DEVICECHANGE, notice.event, 0);
    }
  }
}
