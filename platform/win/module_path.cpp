/*
 * Finds the program, home and user folders from the environment and the system, and takes paths
 * apart without touching the disk. The folder lookups fall back step by step, from an environment
 * variable to a file or database entry to a fixed default, and build their results with PathJoin.
 * The splitting helpers return views into the caller's text, so that text must outlive them.
 */
#include "platform/win/module_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

bool IsAbsolutePath(const char* path) { return path && path[0] == '/'; }

// The value of `variable` in user-dirs.dirs: lines of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents" (a path relative to the home folder
// after "$HOME", or an absolute path). Empty when there is none.
std::string ReadUserDirsEntry(const char* variable) {
  std::string config;
  // A relative or empty XDG_CONFIG_HOME counts as unset.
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
    // The name must be followed directly by '=', so a longer variable name with the same beginning
    // does not match.
    if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') continue;
    text.remove_prefix(name.size() + 1);
    if (text.size() < 2 || text.front() != '"') continue;
    const std::size_t close = text.find('"', 1);
    // A malformed line is passed over and the search goes on, so the first usable line wins.
    if (close == std::string_view::npos) continue;
    std::string_view value = text.substr(1, close - 1);
    std::string path;
    if (value.starts_with("$HOME")) {
      value.remove_prefix(5);
      if (!value.empty() && value.front() != '/') continue;  // "$HOMEfoo" is no folder of home
      // Slashes at the end of the home folder go first: "/home/u/" and "/Documents" give
      // "/home/u/Documents".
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

}  // namespace

std::string GetProgramPath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// The copy is made while the temporary path still exists, since PathFolder returns a view into it.
std::string GetProgramFolder() { return std::string(PathFolder(GetProgramPath())); }

std::string GetHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only `found` tells the two apart.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

std::string GetUserDataFolder() {
  std::string base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    base = data;
  } else {
    base = PathJoin(GetHomeFolder(), ".local/share");
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return PathJoin(base, "Tervel ZUZ OdaDuv/RodEdu Reriro");
}

std::string GetXdgUserFolder(const char* variable, const char* fallbackName) {
  if (const char* value = std::getenv(variable); IsAbsolutePath(value)) {
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  // An entry equal to the home folder itself ("$HOME") is a valid answer and stops the fallback.
  if (std::string entry = ReadUserDirsEntry(variable); !entry.empty()) return entry;
  return PathJoin(GetHomeFolder(), fallbackName);
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view PathFileName(std::string_view path) {
  std::size_t sep = LastSeparator(path);
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view PathFolder(std::string_view path) {
  std::size_t sep = LastSeparator(path);
  if (sep == std::string_view::npos) return {};
  // For "/a" the separator is the whole folder, and cutting it off would leave an empty path.
  if (sep == 0) return path.substr(0, 1);
  return path.substr(0, sep);
}

std::string_view PathExtension(std::string_view path) {
  std::string_view name = PathFileName(path);
  std::size_t dot = name.rfind('.');
  // A leading dot counts too: ".profile" is all extension and has an empty stem.
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view PathStem(std::string_view path) {
  std::string_view name = PathFileName(path);
  // "a/b.tar.gz" has the name "b.tar.gz" and the extension ".gz", which leaves "b.tar".
  return name.substr(0, name.size() - PathExtension(name).size());
}

std::string PathJoin(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsPathSeparator(out.back())) out.push_back('/');
  out.append(name);
  return out;
}

std::string ToSlashSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}
