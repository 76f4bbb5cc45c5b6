#include "platform/win/module_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

}  // namespace

std::string GetProgramPath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string GetProgramFolder() { return std::string(PathFolder(GetProgramPath())); }

std::string GetHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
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

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view PathFileName(std::string_view path) {
  std::size_t sep = LastSeparator(path);
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view PathFolder(std::string_view path) {
  std::size_t sep = LastSeparator(path);
  if (sep == std::string_view::npos) return {};
  if (sep == 0) return path.substr(0, 1);
  return path.substr(0, sep);
}

std::string_view PathExtension(std::string_view path) {
  std::string_view name = PathFileName(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view PathStem(std::string_view path) {
  std::string_view name = PathFileName(path);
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
