/*
 * Turns a folder kind into a path in two stages. GetShellFolderPathForVersion first lets the
 * Windows version decide whether the kind is refused, built below a documents folder or looked up
 * by NativeFolder; Deliver then makes the folder if asked and stores the path. Deliver is the one
 * place that writes *out, and only on success, so a call that returns 0 leaves the caller's string
 * as it was. GetShellFolderPath supplies the running system's version, and GetDefaultOutputFolder
 * builds on that.
 */
#include "imaging/settings/special_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "imaging/core/windows_version.h"
#include "platform/win/module_path.h"

namespace {

// The folder of a kind on this system (the kinds all exist here).
std::string NativeFolder(int kind) {
  switch (kind) {
    case kShellFolderCommonAppData:
    case kShellFolderAppData:
      return GetDataHomeFolder();
    case kShellFolderCommonDocuments:
    case kShellFolderMyDocuments:
      return GetXdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case kShellFolderCommonMusic:
    case kShellFolderMyMusic:
      return GetXdgUserFolder("XDG_MUSIC_DIR", "Music");
    case kShellFolderCommonPictures:
    case kShellFolderMyPictures:
      return GetXdgUserFolder("XDG_PICTURES_DIR", "Pictures");
    case kShellFolderCommonVideo:
    case kShellFolderMyVideos:
      return GetXdgUserFolder("XDG_VIDEOS_DIR", "Videos");
    case kShellFolderCdBurnArea:
      return PathJoin(GetUserDataFolder(), "CD Burning");
    default:
      return {};
  }
}

// Tests for equality, not order, so a version code outside the known ones counts as an older
// system.
bool Is2000OrLater(int version) { return version == kWindows2000 || version == kWindowsXpOrLater; }

// Finishes a folder: with `create` a missing folder is made.
int Deliver(const std::string& folder, std::string* out, bool create) {
  if (folder.empty()) return 0;
  if (create) {
    std::error_code ec;
    // The error code is not looked at, because the directory test below decides: it accepts a
    // folder that was there before and rejects a plain file of that name. Without create nothing
    // is checked, so the path returned may not exist.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return 0;
  }
  *out = folder;
  return 1;
}

// A folder below a base kind (the fallback of older systems).
int DeliverBelow(int baseKind, const char* name, int version, std::string* out, bool create) {
  std::string base;
  // The base is asked for without create, since create_directories in Deliver makes missing
  // parents too. A version that refuses the base kind refuses this one as well. For example, My
  // Music on Windows 98 becomes "My Music" below the documents folder.
  if (!GetShellFolderPathForVersion(baseKind, version, &base, false)) return 0;
  return Deliver(PathJoin(base, name), out, create);
}

}  // namespace

std::string GetDataHomeFolder() {
  // The program's data folder is the data home + two fixed folder names.
  return std::string(PathFolder(PathFolder(GetUserDataFolder())));
}

int GetShellFolderPathForVersion(int kind, int version, std::string* out, bool create) {
  if (!out) return 0;
  switch (kind) {
    case kShellFolderCommonAppData:
      if (version < kWindows2000) return 0;
      break;
    case kShellFolderCommonDocuments:
    case kShellFolderMyDocuments:
      if (version < kWindows95) return 0;
      break;
    case kShellFolderCommonMusic:
      if (!Is2000OrLater(version)) return DeliverBelow(kShellFolderCommonDocuments, "My Music", version, out, create);
      break;
    case kShellFolderCommonPictures:
      if (!Is2000OrLater(version)) {
        return DeliverBelow(kShellFolderCommonDocuments, "My Pictures", version, out, create);
      }
      break;
    case kShellFolderCommonVideo:
      if (!Is2000OrLater(version)) return DeliverBelow(kShellFolderCommonDocuments, "My Videos", version, out, create);
      break;
    case kShellFolderAppData:
      if (version < kWindows9xOther) return 0;
      break;
    case kShellFolderMyMusic:
      if (!Is2000OrLater(version)) return DeliverBelow(kShellFolderMyDocuments, "My Music", version, out, create);
      break;
    case kShellFolderMyPictures:
      // Pictures switch to their own folder from Windows 98 on, while music and video do so only
      // from 2000 on.
      if (version < kWindows98) return DeliverBelow(kShellFolderMyDocuments, "My Pictures", version, out, create);
      break;
    case kShellFolderMyVideos:
      if (!Is2000OrLater(version)) return DeliverBelow(kShellFolderMyDocuments, "My Videos", version, out, create);
      break;
    case kShellFolderCdBurnArea:
      if (version != kWindowsXpOrLater) return 0;
      break;
    default:
      return 0;
  }
  return Deliver(NativeFolder(kind), out, create);
}

std::string GetDefaultOutputFolder() {
  std::string folder;
  if (GetShellFolderPath(kShellFolderMyDocuments, &folder, true) && !folder.empty()) return folder;
  return GetHomeFolder();
}

int GetShellFolderPath(int kind, std::string* out, bool create) {
  return GetShellFolderPathForVersion(kind, GetWindowsVersionKind(), out, create);
}
