#pragma once
// The device change source: the mount table and the device manager (udev)
// watched on the UI thread, each change sent as WM_DEVICECHANGE.
//
// The mount table is watched with poll (the kernel marks it with POLLPRI
// when a file system is mounted or unmounted). The device manager's
// monitor reports block devices (disks, partitions, optical drives and
// their discs), USB devices, sound cards and video devices. Where no
// device manager runs (containers) the mount table alone is watched. Each
// change reads the drive model again (CDeviceChangeTracker) and sends its
// notices; a volume notice points at a DEV_BROADCAST_VOLUME that lives for
// the call.

#include <memory>
#include <string>

#include "platform/session/device_change_tracker.h"
#include "platform/session/system_events.h"

struct DeviceChangeSourceOptions {
  std::string mountsFile = "/proc/self/mounts";
  std::string sysBlockFolder = "/sys/class/block";
  // Watch the device manager when it runs (its control socket exists).
  bool useUdev = true;
  std::string udevControl = "/run/udev/control";
};

class CDeviceChangeSource final : public ISystemEventSource {
 public:
  explicit CDeviceChangeSource(DeviceChangeSourceOptions options = {});
  ~CDeviceChangeSource() override;

  void Start(ISystemEventSink& sink) override;
  void Stop() override;
  const char* GetName() const override { return "device changes"; }

  // Whether the device manager's monitor runs, and whether the mount
  // table is watched.
  bool IsWatchingUdev() const;
  bool IsWatchingMounts() const;

  // ---- injection (tests, and any caller that knows of a change) ----------
  // Reads the mount table again and sends what changed.
  void Rescan();
  // Handles one device manager event as if the monitor had reported it.
  void FeedUdevEvent(const UdevEventRecord& event);

 private:
  struct Impl;
  void Send(const std::vector<DeviceChangeNotice>& notices);

  DeviceChangeSourceOptions m_options;
  std::unique_ptr<Impl> m_impl;
  ISystemEventSink* m_sink = nullptr;
  std::unique_ptr<CDeviceChangeTracker> m_tracker;
};
