/*
 * Gives a damaged file a second name in its own folder and leaves the first name in place.
 * KeepDamagedCopy looks for a name that already holds the file, then tries numbered names with a
 * hard link, or with a copy where links are not possible, and syncs the folder before it reports
 * success. The linking and copying steps report why they failed through errno, so nothing that may
 * change errno can be put between a failure and the test of it.
 */
#include "library/damaged_file_keeper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "library/storage/storage_io.h"

namespace fs = std::filesystem;

namespace {

// A rename that never replaces its target: false with errno EEXIST when the
// name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors lead to the fallback; any other, EEXIST included, is the final answer
  // and stays in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: look first (the folder is the user's
  // own library folder, where nothing else makes these names).
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::vector<std::uint8_t> first, second;
  // A file that cannot be read counts as different, so it is never reused as the kept copy.
  return LoadWholeFile(a, first) && LoadWholeFile(b, second) && first == second;
}

// A name "<file>.damaged-..." beside the file that already keeps it.
std::string ExistingKeptName(const std::string& path, const struct stat& file) {
  const fs::path target(path);
  const std::string prefix = target.filename().string() + ".damaged-";
  std::error_code error;
  for (fs::directory_iterator it(target.has_parent_path() ? target.parent_path() : fs::path("."), error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    struct stat kept {};
    if (::lstat(it->path().c_str(), &kept) != 0 || !S_ISREG(kept.st_mode)) continue;
    // The same device and inode mean a hard link to this very file, so its bytes need no reading.
    // For other files the sizes are compared first, and whole files are loaded only when these
    // agree.
    if (kept.st_dev == file.st_dev && kept.st_ino == file.st_ino) return it->path().string();
    if (kept.st_size == file.st_size && SameBytes(it->path().string(), path)) return it->path().string();
  }
  return {};
}

// Writes a copy of the file beside `kept` and renames it to that name
// without replacing anything; errno EEXIST when the name is taken.
bool CopyTo(const std::string& path, const std::string& kept) {
  std::vector<std::uint8_t> bytes;
  if (!LoadWholeFile(path, bytes)) return false;
  const std::string copying = kept + ".copying";
  ::unlink(copying.c_str());
  const int fd = ::open(copying.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write has written nothing, so the same range is tried again.
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) done += static_cast<std::size_t>(written);
  }
  // The bytes are synced before the rename, so the kept name does not appear ahead of its
  // contents.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  ok = ::close(fd) == 0 && ok;
  if (ok && RenameNoReplace(copying, kept)) return true;
  // The unlink below may overwrite errno, which the caller needs to tell a taken name from a real
  // failure.
  const int saved = errno;
  ::unlink(copying.c_str());
  errno = ok ? saved : (saved != 0 ? saved : EIO);
  return false;
}

bool NoHardLinks(int error) {
  return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK ||
         error == ENOSYS;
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

std::string KeepDamagedCopy(const std::string& path, std::time_t when, std::string* error, bool* created) {
  if (created != nullptr) *created = false;
  auto fail = [&](const char* reason) {
    if (error != nullptr) *error = reason;
    return std::string();
  };
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return fail(std::strerror(errno));
  if (std::string kept = ExistingKeptName(path, file); !kept.empty()) return kept;
  const std::string folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path().string() : ".";
  // Once linking has proved impossible, this stays set and later numbers go straight to copying.
  bool copy = false;
  for (int number = 1; number < 1000; ++number) {
    const std::string kept = DamagedFileName(path, when, number);
    bool made = false;
    if (!copy) {
      made = ::link(path.c_str(), kept.c_str()) == 0;
      if (!made && NoHardLinks(errno)) {
        copy = true;
        made = CopyTo(path, kept);
      }
    } else {
      made = CopyTo(path, kept);
    }
    if (made) {
      // The kept name must be on the disk before the file is replaced.
      if (!SyncFolder(folder)) {
        // The new name is removed again when the sync fails, so a failed call does not leave it
        // behind.
        const int saved = errno;
        ::unlink(kept.c_str());
        return fail(std::strerror(saved != 0 ? saved : EIO));
      }
      if (created != nullptr) *created = true;
      return kept;
    }
    // A taken name moves on to the next number; any other error would meet the next name too, so
    // it ends the search.
    if (errno == EEXIST) continue;
    return fail(std::strerror(errno));
  }
  return fail("every name for the kept copy is taken");
}
