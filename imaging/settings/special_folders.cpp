#include "imaging/settings/special_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "imaging/core/windows_version.h"
#include "platform/win/module_path.h"

namespace {

bool IsAbsolutePath(const char* path) { return path && path[0] == '/'; }

// The value of `variable` in user-dirs.dirs: lines of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents" (a path relative to the home folder
// after "$HOME", or an absolute path). Empty when there is none.
std::string ReadUserDirsEntry(const char* variable) {
  std::string config;
  if (const char* home = std::getenv("XDG_CONFIG_HOME"); IsAbsolutePath(home)) {
    config = home;
  } else {
    config = PathJoin(GetHomeFolder(), ".config");
  }
  std::ifstream in(PathJoin(config, "user-dirs.dirs"));
  std::string line;
  const std::string_view name(variable);
  while (std::getline(in, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') continue;
    text.remove_prefix(name.size() + 1);
    if (text.size() < 2 || text.front() != '"') continue;
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = text.substr(1, close - 1);
    std::string path;
    if (value.starts_with("$HOME")) {
      value.remove_prefix(5);
      if (!value.empty() && value.front() != '/') continue;  // "$HOMEfoo" is no folder of home
      path = GetHomeFolder();
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      path.append(value);
    } else if (!value.empty() && value.front() == '/') {
      path = value;
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  return {};
}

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

bool Is2000OrLater(int version) { return version == kWindows2000 || version == kWindowsXpOrLater; }

// Finishes a folder: with `create` a missing folder is made.
int Deliver(const std::string& folder, std::string* out, bool create) {
  if (folder.empty()) return 0;
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return 0;
  }
  *out = folder;
  return 1;
}

// A folder below a base kind (the fallback of older systems).
int DeliverBelow(int baseKind, const char* name, int version, std::string* out, bool create) {
  std::string base;
  if (!GetShellFolderPathForVersion(baseKind, version, &base, false)) return 0;
  return Deliver(PathJoin(base, name), out, create);
}

}  // namespace

std::string GetDataHomeFolder() {
  // The program's data folder is the data home + two fixed folder names.
  return std::string(PathFolder(PathFolder(GetUserDataFolder())));
}

std::string GetXdgUserFolder(const char* variable, const char* fallbackName) {
  if (const char* value = std::getenv(variable); IsAbsolutePath(value)) {
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  if (std::string entry = ReadUserDirsEntry(variable); !entry.empty()) return entry;
  return PathJoin(GetHomeFolder(), fallbackName);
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

int GetShellFolderPath(int kind, std::string* out, bool create) {
  return GetShellFolderPathForVersion(kind, GetWindowsVersionKind(), out, create);
}
