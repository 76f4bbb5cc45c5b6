// The mount table (/proc/self/mounts) as the device change source reads it
// when the kernel says it changed. The input is the table's text:
// - ParseMountTable gives only entries with an absolute mount point, and
//   the table written again from them (every space, control character and
//   backslash as an octal escape) parses to the same entries;
// - the drive model over the table as a file has C: on "/" and then
//   consecutive letters to at most Z:, each mount point and device once,
//   every mount point from the table, and each drive found again by its
//   root and its mount point;
// - the device change tracker going from an empty table to this one and
//   back reports each volume that came as one that went, with the unit
//   mask of a drive of the model.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "platform/win/drive_model.h"
#include "platform/session/device_change_tracker.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

std::string Escape(const std::string& field) {
  std::string out;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == '\\' || byte == 0x7F) {
      char code[5];
      std::snprintf(code, sizeof code, "\\%03o", byte);
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void CheckParse(std::string_view text) {
  const std::vector<MountEntry> entries = ParseMountTable(text);
  std::string again;
  for (const MountEntry& entry : entries) {
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') std::abort();
    if (entry.device.empty() || entry.fileSystem.empty()) std::abort();
    again += Escape(entry.device) + ' ' + Escape(entry.mountPoint) + ' ' + Escape(entry.fileSystem) + " rw 0 0\n";
  }
  if (ParseMountTable(again) != entries) std::abort();
}

void CheckModel(const CDriveModel& model, const std::vector<MountEntry>& entries) {
  const auto& drives = model.GetDrives();
  if (drives.empty() || drives.size() > 24) std::abort();
  if (drives[0].letter != 'C' || drives[0].mountPoint != "/" || drives[0].type != DRIVE_FIXED) std::abort();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const DriveInfo& drive = drives[i];
    if (drive.letter != static_cast<char>('C' + i) || drive.root != std::string(1, drive.letter) + ":\\") std::abort();
    if (drive.type < DRIVE_REMOVABLE || drive.type > DRIVE_CDROM) std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      if (drives[j].mountPoint == drive.mountPoint) std::abort();
      if (!drive.device.empty() && drives[j].device == drive.device) std::abort();
    }
    if (i > 0) {
      bool listed = false;
      for (const MountEntry& entry : entries) listed = listed || (entry.mountPoint == drive.mountPoint &&
                                                                  entry.device == drive.device);
      if (!listed) std::abort();
    }
    if (model.FindDrive(drive.letter) != &drive) std::abort();
    if (model.GetDriveRootOfPath(drive.mountPoint) != drive.root) std::abort();
    if (model.MapDrivePath(drive.root) != drive.mountPoint) std::abort();
    if (model.GetDriveType(drive.root) != drive.type) std::abort();
  }
  if (model.GetLogicalDriveStrings().size() != drives.size() * 4 + 1) std::abort();
}

// Volume notices as (event, unit mask) pairs.
std::vector<std::pair<WPARAM, DWORD>> Volumes(const std::vector<DeviceChangeNotice>& notices) {
  std::vector<std::pair<WPARAM, DWORD>> volumes;
  for (const DeviceChangeNotice& notice : notices) {
    if (!notice.volume) std::abort();
    volumes.emplace_back(notice.event, notice.unitMask);
  }
  return volumes;
}

void CheckTracker(const std::uint8_t* data, std::size_t size, const fs::path& table, const fs::path& empty,
                  const fs::path& sys) {
  fs::copy_file(empty, table, fs::copy_options::overwrite_existing);
  CDeviceChangeTracker tracker(table.string(), sys.string(), false);
  if (!corvala::fuzz::WriteFileBytes(table, data, size)) std::abort();
  const auto there = Volumes(tracker.MountTableChanged());
  DWORD letters = 0;
  for (const DriveInfo& drive : tracker.GetDriveModel().GetDrives()) letters |= UnitMaskOfLetter(drive.letter);
  for (const auto& [event, mask] : there) {
    if (event == DBT_DEVICEARRIVAL && (mask == 0 || (mask & (mask - 1)) != 0 || (mask & letters) == 0)) std::abort();
  }
  fs::copy_file(empty, table, fs::copy_options::overwrite_existing);
  const auto back = Volumes(tracker.MountTableChanged());
  // Every arrival on the way there is a removal on the way back and the
  // other way round.
  for (const auto& [event, mask] : there) {
    const WPARAM reverse = event == DBT_DEVICEARRIVAL ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEARRIVAL;
    bool found = false;
    for (const auto& [backEvent, backMask] : back) found = found || (backEvent == reverse && backMask == mask);
    if (!found) std::abort();
  }
  if (back.size() != there.size()) std::abort();
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  add("seed_desktop", corvala::fuzz::SeedFromText(
                          "sysfs /sys sysfs rw,nosuid 0 0\n"
                          "proc /proc proc rw 0 0\n"
                          "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
                          "/dev/loop3 /snap/core/100 squashfs ro 0 0\n"
                          "/dev/sda1 /home ext4 rw 0 0\n"
                          "/dev/sda1 /srv/bind ext4 rw 0 0\n"
                          "/dev/sdb1 /mnt/My\\040Stick vfat rw 0 0\n"
                          "/dev/sdc1 /run/media/u/CAMERA exfat rw 0 0\n"
                          "/dev/sr0 /mnt/disc iso9660 ro 0 0\n"
                          "server:/export /net/share nfs4 rw 0 0\n"
                          "//nas/photos /mnt/nas cifs rw 0 0\n"));
  add("seed_escapes", corvala::fuzz::SeedFromText("a\\040b /m\\011n \\134x\nd /x\\04 t\nd /y\\400 t\n"
                                                  "d \\057abs t\nonly two\n\t\r\n/dev/x\t/\text4"));
  add("seed_two_roots",
      corvala::fuzz::SeedFromText("/dev/sda2 / ext4 rw 0 0\n/dev/sdb2 / btrfs rw 0 0\n/dev/sdb3 /media/a vfat\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckParse(text);

  // An empty sysfs folder, so that no real device is taken for removable.
  const fs::path sys = ScratchDir() / "sys";
  const fs::path table = ScratchDir() / "mounts";
  const fs::path empty = ScratchDir() / "mounts.empty";
  std::error_code ec;
  fs::create_directories(sys, ec);
  if (!corvala::fuzz::WriteFileBytes(empty, nullptr, 0)) std::abort();
  if (!corvala::fuzz::WriteFileBytes(table, data, size)) std::abort();
  CheckModel(CDriveModel(table.string(), sys.string()), ParseMountTable(text));
  CheckTracker(data, size, table, empty, sys);
  return 0;
}
