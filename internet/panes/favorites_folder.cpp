/*
 * Builds the favourites tree from a directory on disk and works out which directory that is.
 * ReadFavorites makes the root and starts a recursive walk that hangs what it finds on the parent
 * it is handed. One counter, owned by ReadFavorites and passed down by pointer, runs through the
 * whole recursion, so the item limit holds for the tree and not for each folder.
 */
#include "internet/panes/favorites_folder.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/win/profile.h"

namespace {

namespace fs = std::filesystem;

bool EndsWithUrl(const std::string& name) {
  // The size must exceed 4, so a file named just ".url" is refused and the name left after cutting
  // the suffix is never empty.
  return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".url") == 0;
}

std::string ShortcutAddress(const fs::path& file) {
  char buffer[2048] = {};
  GetPrivateProfileString("InternetShortcut", "URL", "", buffer, sizeof(buffer), file.string().c_str());
  return buffer;
}

void Walk(const fs::path& folder, int depth, int* items, FavoriteItem* parent) {
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& entry : it) {
    // Bounds the gathering before the sort: with 9,990 items already counted, at most 10 entries
    // are taken from this folder.
    if (*items + static_cast<int>(entries.size()) >= kFavoritesMaxItems) break;
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return ::strcasecmp(a.path().filename().c_str(), b.path().filename().c_str()) < 0;
  });
  for (const fs::directory_entry& entry : entries) {
    // Checked again because subfolders walked earlier in this loop have raised the shared count
    // since the entries were gathered.
    if (*items >= kFavoritesMaxItems) return;
    const std::string name = entry.path().filename().string();
    std::error_code kind;
    if (entry.is_directory(kind)) {
      // The root is walked at depth 0 and the deepest folder at 15; one below that is left out
      // altogether, not shown empty. This also ends a symbolic link that leads back to a parent.
      if (depth + 1 >= kFavoritesMaxDepth) continue;
      FavoriteItem child;
      child.name = name;
      child.folder = true;
      ++*items;
      Walk(entry.path(), depth + 1, items, &child);
      parent->children.push_back(std::move(child));
    } else if (EndsWithUrl(name) && entry.is_regular_file(kind)) {
      FavoriteItem child;
      child.name = name.substr(0, name.size() - 4);
      child.address = ShortcutAddress(entry.path());
      ++*items;
      parent->children.push_back(std::move(child));
    }
  }
}

// "%NAME%" replaced by the environment's value (an unknown name stays as
// written).
std::string ExpandVariables(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
    if (end == std::string::npos) {
      out += text[i++];
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    // With HOME set to "/home/u", "%HOME%/Fav" becomes "/home/u/Fav"; "%%" has an empty name and
    // is copied unchanged.
    out += value ? std::string(value) : text.substr(i, end - i + 1);
    i = end + 1;
  }
  return out;
}

}  // namespace

std::string FavoritesFolderPath(const std::string& dataFolder) {
  const std::optional<std::string> value = corvala::registry::ReadString(
      HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", "Favorites");
  std::string path = value ? ExpandVariables(*value) : std::string();
  if (path.empty()) path = dataFolder + "/Favorites";
  return path;
}

FavoriteItem ReadFavorites(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  FavoriteItem root;
  root.folder = true;
  const std::size_t slash = path.find_last_of("/\\");
  root.name = slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
  int items = 0;
  if (!path.empty()) Walk(path, 0, &items, &root);
  return root;
}
