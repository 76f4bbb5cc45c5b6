/*
 * Turns the text of a mount table into a list of lettered drives and answers questions about drive
 * letters and native paths from that list. The constructor does the work once: it parses the
 * mounts, filters them, hands out letters, adds the pseudo-drives and sorts. The lookups then only
 * read the stored list, so mounts made later do not appear in an existing model. Letter lookups go
 * through FindDrive, while native paths are matched against the mount points. CDriveList keeps its
 * own model and asks the file system for its space at each call.
 */
#include "platform/win/drive_model.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/win/module_path.h"

namespace fs = std::filesystem;

namespace {

// A field of the mount table with its octal escapes (\040 for a space, ...)
// decoded.
std::string DecodeField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \377 is 3*64 + 7*8 + 7 = 255. A
    // backslash without three such digits is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// "X:" at the start of a path.
bool StartsWithDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::vector<MountEntry> ReadMounts(const std::string& file) {
  // Read as a stream: /proc files report a size of 0.
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives empty text, hence no mounts.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ParseMountTable(text);
}

// Compares whole path components: "/media/usb" is below "/media", "/mediafiles" is not. The root
// needs its own case because it already ends in the separator looked for after the folder.
bool IsBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool IsNetworkFileSystem(std::string_view type) {
  for (std::string_view net : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "afs", "ceph", "glusterfs"}) {
    if (type == net) return true;
  }
  return false;
}

bool IsOpticalFileSystem(std::string_view type) { return type == "iso9660" || type == "udf"; }

bool IsSystemMountPoint(std::string_view path) {
  // Must come before the loop, whose "/run" entry would otherwise take in the user's media mounts.
  if (IsBelow(path, "/run/media")) return false;
  for (std::string_view system : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"}) {
    if (IsBelow(path, system)) return true;
  }
  return false;
}

// A missing or unreadable file gives an empty string, which IsRemovableDevice takes as "no flag
// here".
std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether sysfs reports the block device (or the disk of the partition)
// removable.
bool IsRemovableDevice(const std::string& device, const std::string& sysBlockFolder) {
  std::error_code ec;
  fs::path resolved = fs::canonical(device, ec);  // /dev/mapper/x -> /dev/dm-0
  // When the device node cannot be resolved, the last component of the name in the mount table is
  // used instead.
  const std::string name = ec ? std::string(PathFileName(device)) : resolved.filename().string();
  if (name.empty()) return false;
  const fs::path entry = fs::path(sysBlockFolder) / name;
  std::string flag = ReadFirstLine(entry / "removable");
  // A partition's folder has no flag of its own. Its sysfs entry is a link into the folder of the
  // disk, so ".." must be resolved by the system after following the link; shortening the path as
  // text would lead to the block folder instead.
  if (flag.empty()) flag = ReadFirstLine(entry / ".." / "removable");
  return flag == "1";
}

// The order of the tests decides: a disc mounted below /media is a DRIVE_CDROM, and a network
// share there is DRIVE_REMOTE, because both are tested before the mount point.
UINT KindOf(const MountEntry& mount, const std::string& sysBlockFolder) {
  const std::string_view deviceName = PathFileName(mount.device);
  if (IsOpticalFileSystem(mount.fileSystem) || deviceName.starts_with("sr")) return DRIVE_CDROM;
  if (IsNetworkFileSystem(mount.fileSystem)) return DRIVE_REMOTE;
  if (IsBelow(mount.mountPoint, "/media") || IsBelow(mount.mountPoint, "/run/media")) return DRIVE_REMOVABLE;
  if (mount.device.starts_with("/dev/") && IsRemovableDevice(mount.device, sysBlockFolder)) return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

// The letter of a drive root or drive path ("d:", "D:\x"), or 0.
char DriveLetterOf(std::string_view path) {
  if (!StartsWithDriveLetter(path)) return 0;
  const char c = path[0];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

DriveInfo MakeDrive(char letter, const MountEntry& mount, UINT type) {
  DriveInfo drive;
  drive.letter = letter;
  drive.root = std::string(1, letter) + ":\\";
  drive.mountPoint = mount.mountPoint;
  drive.device = mount.device;
  drive.fileSystem = mount.fileSystem;
  drive.type = type;
  return drive;
}

}  // namespace

// Fields are split before they are decoded, so an escaped space stays inside its field:
// "/media/My\040Disk" is read as one word and then becomes "/media/My Disk".
std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device;
    std::string mountPoint;
    std::string fileSystem;
    if (!(fields >> device >> mountPoint >> fileSystem)) continue;
    MountEntry entry{DecodeField(device), DecodeField(mountPoint), DecodeField(fileSystem)};
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

// Letters are handed out in table order among the accepted mounts, so a skipped mount uses up no
// letter. The pseudo-drives are read first because their letters must be known before D: is
// assigned.
CDriveModel::CDriveModel(const std::string& mountsFile, const std::string& sysBlockFolder) {
  const std::vector<MountEntry> mounts = ReadMounts(mountsFile);
  const std::vector<PseudoDrive> pseudoDrives = PseudoDrivesOfEnvironment();
  const auto pseudoLetter = [&](char letter) {
    return std::any_of(pseudoDrives.begin(), pseudoDrives.end(),
                       [letter](const PseudoDrive& drive) { return drive.letter == letter; });
  };
  // Stands in when the table names no root mount, so that C: exists in every model.
  MountEntry root{"", "/", ""};
  for (const auto& mount : mounts) {
    if (mount.mountPoint == "/") root = mount;  // the last mount over "/" is the one seen
  }
  m_drives.push_back(MakeDrive('C', root, DRIVE_FIXED));

  std::vector<std::string> devicesSeen;
  // Entering the root's device here keeps a second mount of it, such as a bind mount, from getting
  // a letter.
  if (!root.device.empty()) devicesSeen.push_back(root.device);
  char next = 'D';
  for (const auto& mount : mounts) {
    while (next <= 'Z' && pseudoLetter(next)) ++next;
    // Mounts beyond the last free letter get no drive.
    if (next > 'Z') break;
    if (mount.mountPoint == "/" || IsSystemMountPoint(mount.mountPoint)) continue;
    const bool network = IsNetworkFileSystem(mount.fileSystem);
    const bool block = mount.device.starts_with("/dev/") && !mount.device.starts_with("/dev/loop");
    if (!network && !block) continue;
    std::error_code ec;
    // Only a mount point that exists and is no folder is skipped; one that does not exist on this
    // machine still counts.
    if (fs::exists(mount.mountPoint, ec) && !fs::is_directory(mount.mountPoint, ec)) continue;
    bool seen = false;
    for (const auto& device : devicesSeen) seen = seen || device == mount.device;
    bool pointTaken = false;
    for (const auto& drive : m_drives) pointTaken = pointTaken || drive.mountPoint == mount.mountPoint;
    // The first mount of a device and the first mount on a path win, so no two lettered mounts
    // share a mount point.
    if (seen || pointTaken) continue;
    devicesSeen.push_back(mount.device);
    m_drives.push_back(MakeDrive(next++, mount, KindOf(mount, sysBlockFolder)));
  }

  // The mount point stays empty here; MapDrivePath and GetDriveRootOfPath recognise a pseudo-drive
  // by that.
  for (const PseudoDrive& pseudo : pseudoDrives) {
    DriveInfo drive;
    drive.letter = pseudo.letter;
    drive.root = std::string(1, pseudo.letter) + ":\\";
    drive.device = pseudo.spec.path;
    drive.type = DRIVE_CDROM;
    drive.pseudoKind = pseudo.spec.kind;
    m_drives.push_back(std::move(drive));
  }
  // The pseudo-drives were appended after the mounts and have to be moved to their places by
  // letter.
  std::stable_sort(m_drives.begin(), m_drives.end(),
                   [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
}

const DriveInfo* CDriveModel::FindDrive(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const auto& drive : m_drives) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

UINT CDriveModel::GetDriveType(std::string_view rootOrPath) const {
  if (char letter = DriveLetterOf(rootOrPath)) {
    const DriveInfo* drive = FindDrive(letter);
    return drive ? drive->type : DRIVE_NO_ROOT_DIR;
  }
  const std::string root = GetDriveRootOfPath(rootOrPath);
  if (root.empty()) return DRIVE_NO_ROOT_DIR;
  // Cannot be null: the root came from a drive in this same list.
  return FindDrive(root[0])->type;
}

// The drives C: and D: give 9 bytes: two roots of 3 characters, a NUL after each, and the final
// NUL.
std::string CDriveModel::GetLogicalDriveStrings() const {
  std::string out;
  for (const auto& drive : m_drives) {
    out.append(drive.root);
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

std::string CDriveModel::MapDrivePath(std::string_view path) const {
  const char letter = DriveLetterOf(path);
  if (!letter) return std::string(path);
  const DriveInfo* drive = FindDrive(letter);
  if (!drive || drive->mountPoint.empty()) return {};  // none, or a pseudo-drive: no native path
  // Dropping the leading separators makes "D:x" and "D:\x" map to the same native path, and leaves
  // nothing for "D:\", which is the mount point itself.
  std::string_view rest = path.substr(2);
  while (!rest.empty() && IsPathSeparator(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return drive->mountPoint;
  return PathJoin(drive->mountPoint, ToSlashSeparators(rest));
}

std::string CDriveModel::GetDriveRootOfPath(std::string_view path) const {
  if (path.empty() || path.front() != '/') return {};
  const DriveInfo* best = nullptr;
  for (const auto& drive : m_drives) {
    if (drive.mountPoint.empty()) continue;  // a pseudo-drive holds no native path
    // "/media/usb/a" lies below both "/" and "/media/usb"; the longer mount point wins, since that
    // file system holds the file.
    if (IsBelow(path, drive.mountPoint) && (!best || drive.mountPoint.size() > best->mountPoint.size())) {
      best = &drive;
    }
  }
  return best ? best->root : std::string();
}

CDriveList::CDriveList() : CDriveList(CDriveModel()) {}

CDriveList::CDriveList(CDriveModel model) : m_model(std::move(model)) {
  for (const auto& drive : m_model.GetDrives()) {
    if (drive.type == DRIVE_FIXED) m_fixed.push_back(drive.root);
  }
}

// Both results are cleared before the first check, so each failing return leaves them 0. Either
// pointer may be null when the caller does not need that number.
BOOL CDriveList::GetDiskFreeSpace64(const char* root, ULONGLONG* freeBytes, ULONGLONG* totalBytes) const {
  if (freeBytes) *freeBytes = 0;
  if (totalBytes) *totalBytes = 0;
  if (!root || !*root) return FALSE;
  const std::string path = m_model.MapDrivePath(root);
  if (path.empty()) return FALSE;
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return FALSE;
  // The counts are in units of f_frsize, and the cast comes first so that the product is computed
  // in 64 bits: 1000 blocks of 4096 bytes give 4096000.
  if (freeBytes) *freeBytes = static_cast<ULONGLONG>(info.f_bfree) * info.f_frsize;
  if (totalBytes) *totalBytes = static_cast<ULONGLONG>(info.f_blocks) * info.f_frsize;
  return TRUE;
}
