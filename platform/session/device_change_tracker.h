#pragma once
// Device changes as the main window sees them: which volumes (drive
// letters of the drive model) came or went, which discs were inserted or
// ejected, and when other device nodes changed.
//
// The tracker is the logic without any watching: the device change source
// (device_change_source.h) feeds it the mount table's changes and the
// device manager's events, tests feed it fake tables and recorded events.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/drive_model.h"
#include "platform/ui/window/messages.h"

// One event of the device manager (udev), reduced to what is used.
struct UdevEventRecord {
  std::string action;     // "add", "remove", "change", ...
  std::string subsystem;  // "block", "usb", "sound", "video4linux", ...
  std::string devType;    // "disk", "partition", "usb_device", ...
  std::string devNode;    // "/dev/sr0"; empty for nodes without one
  std::map<std::string, std::string> properties;  // ID_CDROM, ID_CDROM_MEDIA, DISK_MEDIA_CHANGE, ...

  std::string Property(const std::string& name) const;
};

// One WM_DEVICECHANGE to send: a volume event (arrival or removal with the
// unit mask and flags of its DEV_BROADCAST_VOLUME) or a bare event
// (DBT_DEVNODES_CHANGED, lParam 0).
struct DeviceChangeNotice {
  WPARAM event = DBT_DEVNODES_CHANGED;
  bool volume = false;
  DWORD unitMask = 0;
  WORD flags = 0;

  bool operator==(const DeviceChangeNotice&) const = default;
};

// The unit-mask bit of a drive letter ('A' bit 0 ... 'Z' bit 25), 0 for
// anything else.
DWORD UnitMaskOfLetter(char letter);

class CDeviceChangeTracker {
 public:
  // Reads the drive model now. discEventsFromUdev: the device manager
  // reports disc insertions and ejections (so a mount or unmount of a disc
  // is an ordinary volume change); without it (no device manager) a disc's
  // mount or unmount is the only sign of it and carries DBTF_MEDIA.
  CDeviceChangeTracker(std::string mountsFile, std::string sysBlockFolder, bool discEventsFromUdev);

  // The mount table may have changed: the drive model is read again and
  // every volume that went (first) or came is a notice.
  std::vector<DeviceChangeNotice> MountTableChanged();

  // An event of the device manager:
  // - a media change of an optical drive whose disc state differs from the
  //   last one known: the volume changes first, then arrival (a disc is in)
  //   or removal (none is) with DBTF_MEDIA and the drive's letter when the
  //   disc's file system is mounted (else an empty unit mask);
  // - a block device added or removed: its volume changes, or
  //   DBT_DEVNODES_CHANGED when no volume changed;
  // - another device node added or removed: DBT_DEVNODES_CHANGED;
  // - anything else: nothing.
  std::vector<DeviceChangeNotice> UdevEvent(const UdevEventRecord& event);

  // The disc state of an optical drive known at start (from the device
  // manager's list), so that the first event compares with it.
  void SetDiscPresent(const std::string& devNode, bool present);

  const CDriveModel& GetDriveModel() const { return m_model; }

 private:
  std::vector<DeviceChangeNotice> Reread();
  char LetterOfDevice(const std::string& devNode, const CDriveModel& model) const;

  std::string m_mountsFile;
  std::string m_sysBlockFolder;
  bool m_discEventsFromUdev;
  CDriveModel m_model;
  std::map<std::string, bool> m_discPresent;
};
