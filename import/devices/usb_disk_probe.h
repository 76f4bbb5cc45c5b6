#pragma once
// Whether a block device is a removable disk on the USB bus (a flash disk or
// a card reader's slot): the disk's sysfs "removable" is 1, and either
// udev's database tags it ID_BUS=usb or its sysfs device lies below a USB
// device. A partition answers for its disk.
//
// The sysfs block folder and udev's data folder can be given, so that tests
// use fake ones.

#include <string>

struct UsbDiskProbePaths {
  std::string sysBlockFolder = "/sys/class/block";
  std::string udevDataFolder = "/run/udev/data";
};

// `device` is a device node ("/dev/sdb1") or a bare block name ("sdb1").
bool IsUsbRemovableDisk(const std::string& device, const UsbDiskProbePaths& paths = {});
