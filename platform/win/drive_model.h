#pragma once
// Drives over mount points. The program thinks in drive letters ("C:\");
// here a letter names a mounted file system:
//
// - C: is the root file system "/", always a fixed drive.
// - D: to Z: go, in the order of the mount table, to the other mounted file
//   systems that hold the user's data: block devices (not loop devices, not
//   mounts below /proc, /sys, /dev, /run other than /run/media, /boot or
//   /snap, not a file mounted over a file), network file systems, optical
//   discs. A device mounted more than once keeps its first mount point.
// - Kinds: an optical file system (iso9660, udf) or an sr device is
//   DRIVE_CDROM; a network file system DRIVE_REMOTE; a block device that the
//   kernel reports removable (sysfs "removable"), or a mount below /media or
//   /run/media, DRIVE_REMOVABLE; the others DRIVE_FIXED.
// - The pseudo-drives of CORVALA_EXTRA_RECORDERS (pseudo_drives.h) are
//   DRIVE_CDROM drives under their own letters (Z: down), which the mounts
//   leave to them. Their device is the pseudo-drive's file or folder; they
//   have no mount point, so no native path lies on them and their drive
//   paths map to no native path.
//
// The mount table ("/proc/self/mounts") and the sysfs block folder
// ("/sys/class/block") can be given, so that tests use fake ones.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/pseudo_drives.h"
#include "platform/win/types.h"

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

struct DriveInfo {
  char letter = 0;          // 'C' ... 'Z'
  std::string root;         // "C:\"
  std::string mountPoint;   // "/"; empty for a pseudo-drive
  std::string device;       // "/dev/sda1", "server:/share", a pseudo-drive's path
  std::string fileSystem;   // "ext4"
  UINT type = DRIVE_UNKNOWN;
  std::optional<PseudoRecorderKind> pseudoKind;  // set on the pseudo-drives
};

// One line of the mount table: its first three fields with their octal
// escapes (\040 for a space, ...) decoded.
struct MountEntry {
  std::string device;
  std::string mountPoint;
  std::string fileSystem;

  bool operator==(const MountEntry&) const = default;
};

// The lines of a mount table's text that name a device, an absolute mount
// point and a file system type, in order; other lines are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

class CDriveModel {
 public:
  // Reads the mount table and the pseudo-drives now; a table that cannot be
  // read gives the root drive (and the pseudo-drives) alone. The drives are
  // in the order of their letters.
  explicit CDriveModel(const std::string& mountsFile = "/proc/self/mounts",
                       const std::string& sysBlockFolder = "/sys/class/block");

  const std::vector<DriveInfo>& GetDrives() const { return m_drives; }

  // The drive of a letter (either case), or null.
  const DriveInfo* FindDrive(char letter) const;

  // The kind of a drive root ("D:\", "d:" or "D:/") or of the drive that
  // holds a native path; DRIVE_NO_ROOT_DIR when there is none.
  UINT GetDriveType(std::string_view rootOrPath) const;

  // The roots of every drive, each with its NUL, and a final NUL.
  std::string GetLogicalDriveStrings() const;

  // A stored drive path as a native one: "D:\Photos\a.jpg" -> the mount
  // point of D: + "/Photos/a.jpg". A path without a drive letter is returned
  // unchanged; a letter with no drive gives "".
  std::string MapDrivePath(std::string_view path) const;

  // The drive root ("D:\") of the drive holding a native absolute path (the
  // longest mount point that contains it), "" for other paths.
  std::string GetDriveRootOfPath(std::string_view path) const;

 private:
  std::vector<DriveInfo> m_drives;
};

// The fixed drives of the machine.
class CDriveList {
 public:
  CDriveList();
  explicit CDriveList(CDriveModel model);

  // "C:\", ... of the fixed drives.
  const std::vector<std::string>& GetFixedDrives() const { return m_fixed; }
  const CDriveModel& GetModel() const { return m_model; }

  // The free bytes (all of them, including those kept for the system's
  // administrator) and the total bytes of the file system of a drive root
  // ("C:\") or a native path. FALSE (both 0) when there is no such drive or
  // the file system cannot be asked.
  BOOL GetDiskFreeSpace64(const char* root, ULONGLONG* freeBytes, ULONGLONG* totalBytes) const;

 private:
  CDriveModel m_model;
  std::vector<std::string> m_fixed;
};
