#include "library/damaged_file_keeper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A rename that never replaces its target: false with errno EEXIST when the
// name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: look first (the folder is the user's
  // own library folder, where nothing else makes these names).
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string DamagedFileName(const std::string& path, std::time_t when, int number) {
  std::tm local {};
  if (::localtime_r(&when, &local) == nullptr) local = std::tm{};
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, ".damaged-%04d-%02d-%02d-%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  std::string name = path + stamp;
  if (number > 1) name += "-" + std::to_string(number);
  return name;
}

std::string KeepDamagedFile(const std::string& path, std::time_t when, std::string* error) {
  for (int number = 1; number < 1000; ++number) {
    const std::string kept = DamagedFileName(path, when, number);
    if (RenameNoReplace(path, kept)) return kept;
    if (errno == EEXIST) continue;
    if (error != nullptr) *error = std::strerror(errno);
    return {};
  }
  if (error != nullptr) *error = "every name for the kept copy is taken";
  return {};
}
