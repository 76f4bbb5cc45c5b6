#include "import/devices/usb_disk_probe.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string UsbProbeFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// udev's record of a block device ("b8:16"), read for the device number in
// the sysfs entry's "dev" file.
bool UdevSaysUsb(const fs::path& entry, const fs::path& udevData) {
  const std::string number = UsbProbeFirstLine(entry / "dev");
  if (number.empty()) return false;
  std::ifstream in(udevData / ("b" + number));
  std::string line;
  while (std::getline(in, line)) {
    if (line == "E:ID_BUS=usb") return true;
  }
  return false;
}

// A USB device's sysfs folder names the "usb" bus as its subsystem.
bool SysfsBelowUsbDevice(const fs::path& entry) {
  std::error_code ec;
  fs::path at = fs::canonical(entry, ec);
  if (ec) return false;
  for (; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    const fs::path link = fs::read_symlink(at / "subsystem", ec);
    if (!ec && link.filename() == "usb") return true;
  }
  return false;
}

}  // namespace

bool IsUsbRemovableDisk(const std::string& device, const UsbDiskProbePaths& paths) {
  std::error_code ec;
  std::string name = fs::path(device).filename().string();
  if (device.starts_with("/dev/")) {
    const fs::path resolved = fs::canonical(device, ec);  // /dev/disk/by-label/X -> /dev/sdb1
    if (!ec) name = resolved.filename().string();
  }
  if (name.empty()) return false;
  const fs::path entry = fs::path(paths.sysBlockFolder) / name;
  // A partition's folder lies inside its disk's folder, which holds the
  // flag (the partition has none of its own).
  fs::path disk = entry;
  std::string removable = UsbProbeFirstLine(entry / "removable");
  if (removable.empty()) {
    disk = fs::canonical(entry, ec).parent_path();
    if (ec) return false;
    removable = UsbProbeFirstLine(disk / "removable");
  }
  if (removable != "1") return false;
  const fs::path udevData(paths.udevDataFolder);
  return UdevSaysUsb(entry, udevData) || UdevSaysUsb(disk, udevData) || SysfsBelowUsbDevice(entry);
}
