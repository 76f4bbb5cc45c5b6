/*
 * Gives the copy engines folder creation, UTF-8 to BSTR conversion, byte string comparison and
 * folder path completion, all without shared state.
 */
#include "libs/copyengine/control/copy_helpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

// Makes one folder; an existing folder counts as made.
bool MakeFolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Something else may create the folder between the stat and the mkdir, so EEXIST is checked once
  // more and passes only for a folder.
  return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CreateDirectoryChain(const std::string& path) {
  if (path.empty()) return false;
  std::size_t next = path.find('/');
  if (next == std::string::npos) return MakeFolder(path);
  // The search starts past the first separator: "/a/b" makes "/a" here and "/a/b" at the end.
  for (next = path.find('/', next + 1); next != std::string::npos; next = path.find('/', next + 1)) {
    const std::string prefix = path.substr(0, next);
    if (prefix.empty() || prefix.back() == '/') continue;
    if (!MakeFolder(prefix)) return false;
  }
  // With a trailing separator the loop has already made the last folder.
  if (path.back() == '/') return true;
  return MakeFolder(path);
}

BSTR AnsiToBstr(const char* text, std::size_t length) {
  if (!text) return nullptr;
  return SysAllocStringFromUtf8(std::string_view(text, length));
}

int CompareNarrow(std::string_view a, std::string_view b, bool caseSensitive) {
  if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : -1) : 1;
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Going through unsigned char puts bytes from 0x80 up after ASCII and keeps tolower within its
    // allowed arguments.
    int x = static_cast<unsigned char>(a[i]);
    int y = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      x = std::tolower(x);
      y = std::tolower(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string WithTrailingSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}
