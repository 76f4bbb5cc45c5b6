/*
 * Compares paths by the ordering of the path index's keys: two paths are the same when neither
 * sorts before the other, and a path lies in a folder when that folder is a prefix ending at a
 * separator.
 */
#include "import/detect/path_rule.h"

#include "library/storage/path_index.h"
#include "platform/win/module_path.h"

bool IsSamePath(std::string_view a, std::string_view b) {
  const CPathIndex::Map::key_compare less;
  return !less(a, b) && !less(b, a);
}

std::string_view TrimTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  return path;
}

bool IsPathInFolder(std::string_view path, std::string_view folder) {
  folder = TrimTrailingSeparators(folder);
  // The length check keeps the prefix and the separator index below within the path.
  if (folder.empty() || path.size() < folder.size()) return false;
  if (!IsSamePath(path.substr(0, folder.size()), folder)) return false;
  if (path.size() == folder.size()) return true;
  // The root folder "/" ends in its separator already.
  return IsPathSeparator(folder.back()) || IsPathSeparator(path[folder.size()]);
}
