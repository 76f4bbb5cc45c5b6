#pragma once
// A fake machine for the flash-disk back end: a mount table, a sysfs block
// folder and udev's data folder below one test folder.
//
//   D: /dev/sdb1, removable, its sysfs device below a USB device  -> listed
//   E: /dev/sdc1, removable, on the ATA bus                        -> not listed
//   F: /dev/sde1, removable, tagged ID_BUS=usb by udev             -> listed
//   G: /dev/sdf1, a fixed disk below a USB device                  -> not listed
//
// Each drive's files live in `<root>/mnt/<letter>`.

#include <filesystem>
#include <fstream>
#include <string>

#include "import/devices/flash_disk_source.h"

namespace flash_test {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A block disk `disk` with one partition in the sysfs device folder `device`,
// linked from the class folder.
inline void AddSysfsDisk(const fs::path& root, const fs::path& device, const std::string& disk, int minor,
                         bool removable) {
  const fs::path diskFolder = device / "block" / disk;
  WriteText(diskFolder / "removable", removable ? "1\n" : "0\n");
  WriteText(diskFolder / "dev", "8:" + std::to_string(minor) + "\n");
  WriteText(diskFolder / (disk + "1") / "dev", "8:" + std::to_string(minor + 1) + "\n");
  fs::create_directories(root / "class" / "block");
  fs::create_symlink(diskFolder, root / "class" / "block" / disk);
  fs::create_symlink(diskFolder / (disk + "1"), root / "class" / "block" / (disk + "1"));
}

struct FakeFlashMachine {
  explicit FakeFlashMachine(const fs::path& root) : root(root) {
    const fs::path sys = root / "sys";
    const fs::path usbDevice = sys / "devices" / "pci0000:00" / "usb1" / "1-1";
    fs::create_directories(usbDevice);
    fs::create_directories(sys / "bus" / "usb");
    fs::create_symlink(sys / "bus" / "usb", usbDevice / "subsystem");
    AddSysfsDisk(sys, usbDevice / "1-1:1.0" / "host6" / "target6:0:0" / "6:0:0:0", "sdb", 16, true);
    AddSysfsDisk(sys, sys / "devices" / "pci0000:00" / "ata2" / "host1" / "target1:0:0" / "1:0:0:0", "sdc", 32,
                 true);
    AddSysfsDisk(sys, sys / "devices" / "virtual" / "reader", "sde", 64, true);
    AddSysfsDisk(sys, usbDevice / "1-1:1.1" / "host7" / "target7:0:0" / "7:0:0:0", "sdf", 80, false);
    const fs::path udev = root / "udev";
    WriteText(udev / "b8:33", "S:disk/by-id/ata-CARD\nE:ID_BUS=ata\n");
    WriteText(udev / "b8:65", "S:disk/by-id/usb-READER\nE:ID_BUS=usb\n");
    for (const char* letter : {"D", "E", "F", "G"}) fs::create_directories(Drive(letter));
    WriteText(root / "mounts",
              "/dev/sda1 / ext4 rw 0 0\n"
              "/dev/sdb1 " + Drive("D").string() + " vfat rw 0 0\n"
              "/dev/sdc1 " + Drive("E").string() + " vfat rw 0 0\n"
              "/dev/sde1 " + Drive("F").string() + " exfat rw 0 0\n"
              "/dev/sdf1 " + Drive("G").string() + " ext4 rw 0 0\n");
    fs::create_directories(root / "tmp");
  }

  fs::path Drive(const std::string& letter) const { return root / "mnt" / letter; }

  FlashDiskPaths Paths() const {
    FlashDiskPaths paths;
    paths.mountsFile = (root / "mounts").string();
    paths.probe.sysBlockFolder = (root / "sys" / "class" / "block").string();
    paths.probe.udevDataFolder = (root / "udev").string();
    paths.tempFolder = (root / "tmp").string();
    return paths;
  }

  fs::path root;
};

}  // namespace flash_test
