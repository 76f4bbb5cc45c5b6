/*
 * Gathers the folders detection starts from or avoids, and tells folders that are really there
 * from those on a disk that is not mounted. The environment is filled once from the user's
 * settings, while the mount tables are read again on each query. Presence checks combine a look at
 * the file system with the list of absent mount points, so a caller testing many folders can fetch
 * that list once and pass it in.
 */
#include "import/detect/detect_environment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "imaging/settings/path_helpers.h"
#include "imaging/settings/special_folders.h"
#include "import/detect/path_rule.h"

DetectEnvironment DetectEnvironment::FromSystem() {
  DetectEnvironment env;
  GetShellFolderPath(kShellFolderMyDocuments, &env.myDocuments, false);
  env.desktop = GetXdgUserFolder("XDG_DESKTOP_DIR", "Desktop");
  // ~/.local, the parent of the default data home: the program's own data
  // and other programs' data live there. Taken from the home folder, not
  // from $XDG_DATA_HOME, whose parent may be the home folder itself.
  const char* home = std::getenv("HOME");
  // Only absolute values count: a relative one would depend on the current directory.
  const bool haveHome = home != nullptr && home[0] == '/';
  if (haveHome) env.skippedFolders.push_back(CombinePath(home, ".local"));
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') {
    env.skippedFolders.emplace_back(cache);
  } else if (haveHome) {
    env.skippedFolders.push_back(CombinePath(home, ".cache"));
  }
  // The user's trash, where file managers move deleted files.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') {
    const std::string trash = CombinePath(data, "Trash");
    bool covered = false;
    // A data home of /home/u/.local/share puts the trash below /home/u/.local, already skipped, so
    // nothing is added; /data/share adds /data/share/Trash.
    for (const std::string& skipped : env.skippedFolders) covered = covered || IsPathInFolder(trash, skipped);
    if (!covered) env.skippedFolders.push_back(trash);
  }
  return env;
}

namespace {

std::vector<MountEntry> ReadMountTable(const std::string& file, bool dropComments) {
  std::ifstream in(file);
  if (!in) return {};
  std::string text;
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find_first_not_of(" \t");
    // Only fstab has comments; in the live table a leading # would belong to an entry.
    if (dropComments && first != std::string::npos && line[first] == '#') continue;
    text += line;
    text += '\n';
  }
  return ParseMountTable(text);
}

}  // namespace

std::vector<std::string> DetectEnvironment::GetAbsentMountPoints() const {
  std::vector<std::string> absent;
  const std::vector<MountEntry> declared = ReadMountTable(fstabFile, true);
  // With no declared mounts, or an fstab that cannot be opened, no folder is held to be absent.
  if (declared.empty()) return absent;
  const std::vector<MountEntry> mounted = ReadMountTable(mountsFile, false);
  for (const MountEntry& entry : declared) {
    // The root is always mounted, and swap has no folder to look for.
    if (entry.mountPoint == "/" || entry.fileSystem == "swap") continue;
    bool isMounted = false;
    for (const MountEntry& now : mounted) isMounted = isMounted || IsSamePath(now.mountPoint, entry.mountPoint);
    if (!isMounted) absent.push_back(std::string(TrimTrailingSeparators(entry.mountPoint)));
  }
  return absent;
}

bool DetectEnvironment::IsFolderPresent(const std::string& folder, const std::vector<std::string>& absent) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder passes as a folder.
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  for (const std::string& point : absent) {
    // With /mnt/nas absent, an existing /mnt/nas/photos is refused: it lies on the disk beneath
    // the mount point.
    if (IsPathInFolder(folder, point)) return false;
  }
  return true;
}

std::vector<std::string> DetectEnvironment::GetFixedDriveRoots() const {
  std::vector<std::string> roots;
  for (const DriveInfo& drive : drives.GetDrives()) {
    if (drive.type == DRIVE_FIXED) roots.push_back(drive.mountPoint);
  }
  return roots;
}

bool DetectEnvironment::IsDriveRoot(std::string_view folder) const {
  for (const DriveInfo& drive : drives.GetDrives()) {
    // Trimming first lets /mnt/photos/ match the drive mounted at /mnt/photos.
    if (drive.type == DRIVE_FIXED && IsSamePath(TrimTrailingSeparators(folder), drive.mountPoint)) return true;
  }
  return false;
}

std::string DetectEnvironment::ToNativePath(std::string_view stored) const {
  if (!IsDrivePath(stored)) return std::string(stored);
  return drives.MapDrivePath(stored);
}
