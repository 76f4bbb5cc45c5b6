#include "app/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>


namespace {

constexpr const char* kTempFolderStem = "corvala-";

}  // namespace

bool IsUsersOwnFolder(const std::string& path, uid_t owner, bool privateMode) {
  if (path.empty()) return false;
  // O_NOFOLLOW refuses a symbolic link in the last place; the checks then
  // hold for the folder that is open, not for a name that may change.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool own = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == owner;
  if (own && privateMode && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) own = ::fchmod(fd, S_IRWXU) == 0;
  ::close(fd);
  return own;
}

std::optional<std::string> GetUserRuntimeFolder() {
  const uid_t user = ::getuid();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (IsUsersOwnFolder(folder, user, false)) return folder;
  }
  // The user's own folder in the shared temporary folder, checked here
  // (GetTempPath would pass over a name someone else took; the hand-over
  // file must then be refused, not moved).
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string folder = base + "/" + kTempFolderStem + std::to_string(user);
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsUsersOwnFolder(folder, user, true)) return std::nullopt;
  return folder;
}
