#include "import/detect/detect_environment.h"

#include <cstdlib>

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
  const bool haveHome = home != nullptr && home[0] == '/';
  if (haveHome) env.skippedFolders.push_back(CombinePath(home, ".local"));
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') {
    env.skippedFolders.emplace_back(cache);
  } else if (haveHome) {
    env.skippedFolders.push_back(CombinePath(home, ".cache"));
  }
  return env;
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
    if (drive.type == DRIVE_FIXED && IsSamePath(TrimTrailingSeparators(folder), drive.mountPoint)) return true;
  }
  return false;
}

std::string DetectEnvironment::ToNativePath(std::string_view stored) const {
  if (!IsDrivePath(stored)) return std::string(stored);
  return drives.MapDrivePath(stored);
}
