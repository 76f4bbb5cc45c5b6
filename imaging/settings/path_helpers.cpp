/*
 * Joins, splits and normalises paths as text, and moves them in and out of fixed-size fields.
 * CombinePath is the centre of the joining side: it picks or concatenates its two inputs and lets
 * Normalize clean up the result. The splitting side cuts at separators but never into the root
 * that RootLength measures. Only PathExists and CreateFolderTree touch the file system, and both
 * refuse drive paths before doing so.
 */
#include "imaging/settings/path_helpers.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "imaging/core/my_error.h"
#include "platform/win/module_path.h"

namespace fs = std::filesystem;

namespace {

// A letter and a colon are enough, so "C:a" counts as absolute too and replaces the folder in
// CombinePath.
bool IsAbsolute(std::string_view path) {
  return (!path.empty() && IsPathSeparator(path.front())) || IsDrivePath(path);
}

// Drops "." parts, resolves ".." parts lexically and writes every separator
// as '/'. A trailing separator stays.
std::string Normalize(std::string_view path) {
  // The root is kept apart from the parts so that ".." can't remove it. For "C:\a\..\b\" the root
  // is "C:/", "a" is added and removed again, "b" stays, and the trailing separator returns:
  // "C:/b/".
  std::string root;
  if (!path.empty() && IsPathSeparator(path.front())) {
    root = "/";
  } else if (IsDrivePath(path)) {
    root = std::string(path.substr(0, 2));
    if (path.size() > 2 && IsPathSeparator(path[2])) root.push_back('/');
    path.remove_prefix(2);
  }
  const bool trailing = !path.empty() && IsPathSeparator(path.back());
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      // A ".." with nothing left to remove is dropped under a root ("/../a" gives "/a") but kept
      // in a relative path, where "../a" still has a meaning.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  // With no parts left the root already carries its own separator, so adding another would turn
  // "/" into "//".
  if (trailing && !parts.empty()) out.push_back('/');
  if (out.empty()) out = ".";
  return out;
}

// The length of the root part that a path's last part can never remove:
// "/" or "C:\" or "C:".
std::size_t RootLength(std::string_view path) {
  if (!path.empty() && IsPathSeparator(path.front())) return 1;
  if (IsDrivePath(path)) return (path.size() > 2 && IsPathSeparator(path[2])) ? 3 : 2;
  return 0;
}

}  // namespace

// Strictly less, to leave a byte for the NUL: 259 bytes fit a field of 260, but 260 do not.
bool FitsStoredPath(std::string_view path, std::size_t fieldBytes) { return path.size() < fieldBytes; }

void StorePathField(char* field, std::size_t fieldBytes, std::string_view path) {
  // The check comes before any write, so a refused path leaves the field as it was; a null field
  // is refused the same way. Once it passes, the memset below covers at least one byte, which ends
  // the string.
  if (!field || !FitsStoredPath(path, fieldBytes)) {
    EMyError error;
    error.FormatMessage("Path too long to store (%zu bytes, at most %zu): %.*s", path.size(),
                        fieldBytes > 0 ? fieldBytes - 1 : 0, static_cast<int>(path.size()), path.data());
    throw error;
  }
  std::memcpy(field, path.data(), path.size());
  std::memset(field + path.size(), 0, fieldBytes - path.size());
}

std::string ReadPathField(const char* field, std::size_t fieldBytes) {
  if (!field) return {};
  const void* nul = std::memchr(field, '\0', fieldBytes);
  // A field filled to its last byte has no NUL; its whole length is then the path.
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : fieldBytes;
  return std::string(field, n);
}

bool IsDrivePath(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool PathExists(const std::string& path) {
  if (path.empty() || IsDrivePath(path)) return false;
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  // A backslash is a legal character in a POSIX file name, so the path is tried as given before
  // its separators are converted.
  return path.find('\\') != std::string::npos && fs::exists(ToSlashSeparators(path), ec);
}

bool CreateFolderTree(const std::string& path) {
  if (path.empty() || IsDrivePath(path)) return false;
  const std::string native = ToSlashSeparators(path);
  std::error_code ec;
  fs::create_directories(native, ec);
  // The outcome of the creation is not used: this test accepts a folder that was already there and
  // rejects a plain file of that name.
  return fs::is_directory(native, ec);
}

std::string_view GetFileNamePart(std::string_view path) { return PathFileName(path); }

std::string_view GetFileExtension(std::string_view path) { return PathExtension(path); }

std::string ChangeFileExtension(std::string_view path, std::string_view extension) {
  std::string out(path.substr(0, path.size() - PathExtension(path).size()));
  out.append(extension);
  return out;
}

std::string RemoveFileExtension(std::string_view path) { return ChangeFileExtension(path, {}); }

std::string CombinePath(std::string_view folder, std::string_view file) {
  // Without this, Normalize would turn two empty inputs into ".".
  if (folder.empty() && file.empty()) return {};
  std::string joined;
  if (folder.empty() || IsAbsolute(file)) {
    joined = file;
  } else if (file.empty()) {
    joined = folder;
  } else {
    joined = folder;
    if (!IsPathSeparator(joined.back())) joined.push_back('/');
    joined.append(file);
  }
  return Normalize(joined);
}

std::string CombinePathWithSuffix(std::string_view folder, std::string_view file, std::string_view suffix) {
  std::string out = CombinePath(folder, file);
  // Added after normalising, so the suffix is never read as a path part; two empty inputs give
  // just the suffix.
  out.append(suffix);
  return out;
}

std::string RemoveFileSpec(std::string_view path) {
  const std::size_t root = RootLength(path);
  const std::size_t sep = path.find_last_of("/\\");
  // "/a" -> "/", "C:\a" -> "C:\": the root stays.
  if (sep == std::string_view::npos || sep < root) return std::string(path.substr(0, root));
  return std::string(path.substr(0, sep));
}

std::string GetParentFolder(std::string_view path) {
  // The length test keeps "/" and "C:\" whole, so the parent of a root is that root.
  if (path.size() > RootLength(path) && IsPathSeparator(path.back())) path.remove_suffix(1);
  return RemoveFileSpec(path);
}

bool GetModuleFilePath(HMODULE /*module*/, std::string& out, std::string_view relativeFile) {
  out.clear();
  const std::string folder = GetProgramFolder();
  if (folder.empty()) return false;
  out = CombinePath(folder, ToSlashSeparators(relativeFile));
  return true;
}

std::string_view GetLastFolderAndName(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  // A separator at index 0 has nothing before it, and last - 1 would wrap around.
  if (last == std::string_view::npos || last == 0) return path;
  const std::size_t before = path.find_last_of("/\\", last - 1);
  return before == std::string_view::npos ? path : path.substr(before + 1);
}
