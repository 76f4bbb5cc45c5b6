/*
 * Keeps copies of files in one folder, which it holds open as a descriptor from a successful open
 * until the next open or the destructor. Storing, loading and removing name files relative to that
 * descriptor, so they stay with the folder that was opened even if its path later leads elsewhere.
 * Every write, a restore included, goes through WriteReplacing, which fills a temporary file and
 * renames it into place. The helpers leave their reason in errno, and the methods turn it into the
 * text of GetError through Fail. Without an open folder the file methods do nothing and set no
 * error text.
 */
#include "library/library_backup_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/win/module_path.h"
#include "platform/win/unique_fd.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBackupFolderName[] = "Backup";
constexpr char kCopyingSuffix[] = ".copying";

// A write may take only part of the data, so the loop goes on from there: if 65536 of 100000 bytes
// were taken, 34464 remain. An interrupted call is repeated; on other errors errno is left for the
// caller.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CopyData(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) return false;
  }
}

// Writes the bytes of `source` to `name` in the folder `folderFd`: first to
// a name of its own created exclusively (a link or file planted there is
// removed, never written through), then renamed over `name`.
bool WriteReplacing(int folderFd, const std::string& name, const std::function<bool(int target)>& write,
                    mode_t mode) {
  const std::string copying = name + kCopyingSuffix;
  // The temporary name is fixed, for example "Media.hmd.copying", so a leftover of an interrupted
  // write must go first or O_EXCL would fail. Finding none is the normal case.
  if (::unlinkat(folderFd, copying.c_str(), 0) != 0 && errno != ENOENT) return false;
  CUniqueFd target(
      ::openat(folderFd, copying.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (target.Get() < 0) return false;
  // The data is flushed before the rename, so that the final name does not come to stand for bytes
  // that had not reached the disk.
  const bool written = write(target.Get()) && ::fsync(target.Get()) == 0;
  // Close is tested first so that it runs even after a failed write; the rename happens only when
  // both went well.
  if (!target.Close() || !written || ::renameat(folderFd, copying.c_str(), folderFd, name.c_str()) != 0) {
    // The removal may change errno, from which the callers build their message.
    const int saved = errno;
    ::unlinkat(folderFd, copying.c_str(), 0);
    errno = saved;
    return false;
  }
  return true;
}

// A library name as one folder name: separators become '_', and a name
// that would name the folder itself or its parent is replaced.
std::string FolderNameOf(const std::string& libraryName) {
  std::string name = libraryName;
  for (char& c : name) {
    // "Films/2004" becomes "Films_2004". A null character would cut the name short once it is
    // passed as a C string.
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "Library";
  return name;
}

// The library's files folder as one absolute path without a trailing
// separator, the same for every way of writing it.
std::string NormalFolder(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), error);
  if (error) path = folder;
  // Resolves links and dots in the part of the path that exists and accepts a missing rest, so a
  // folder reached through a link gives the same text as its real path.
  fs::path normal = fs::weakly_canonical(path, error);
  if (error) normal = path.lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The result becomes part of a folder name on disk, so it must stay the same from build to build,
// which std::hash does not promise. Any change here or in NormalFolder would leave existing
// backups unfound.
std::uint64_t Fnv1a64(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The key also separates libraries in different folders whose names become equal, such as "A/B"
// and "A_B". A space, 16 digits and the ending null take 18 of the 24 bytes.
std::string DefaultLeaf(const std::string& libraryName, const std::string& filesFolder) {
  char key[24];
  std::snprintf(key, sizeof key, " %016llx",
                static_cast<unsigned long long>(Fnv1a64(NormalFolder(filesFolder))));
  return FolderNameOf(libraryName) + key;
}

}  // namespace

CLibraryBackupFolder::~CLibraryBackupFolder() { Close(); }

void CLibraryBackupFolder::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

// Returns false so that callers can return it directly. Only the two opens clear the text, so
// after a later success it may still tell an older failure.
bool CLibraryBackupFolder::Fail(const std::string& what, int error) {
  m_error = what + ": " + std::strerror(error);
  return false;
}

// Only builds the text and creates nothing; it must name the same folders as OpenDefault.
std::string CLibraryBackupFolder::DefaultPath(const std::string& libraryName, const std::string& filesFolder) {
  return PathJoin(PathJoin(GetUserDataFolder(), kBackupFolderName), DefaultLeaf(libraryName, filesFolder)) + "/";
}

bool CLibraryBackupFolder::OpenDefault(const std::string& libraryName, const std::string& filesFolder) {
  return OpenPrivate(GetUserDataFolder(), {kBackupFolderName, DefaultLeaf(libraryName, filesFolder)});
}

// Goes down one folder at a time, opening each relative to its parent's descriptor and checking
// the opened folder itself, so a path swapped in between does not escape the checks. Only one
// descriptor is kept at each step, and m_fd is set only after the last one passed.
bool CLibraryBackupFolder::OpenPrivate(const std::string& base, const std::vector<std::string>& below) {
  Close();
  m_error.clear();
  std::error_code created;
  // The error is not looked at, because the open that follows decides.
  fs::create_directories(base, created);
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(base, errno);
  std::string path = base;
  for (const std::string& name : below) {
    path = PathJoin(path, name);
    // A name with a slash would pass through several folders in one step and leave those between
    // unchecked.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      ::close(fd);
      return Fail(path, EINVAL);
    }
    // An existing folder is accepted here and judged by the checks below.
    if (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
      const int saved = errno;
      ::close(fd);
      return Fail(path, saved);
    }
    // A symbolic link in the folder's place is refused, not followed.
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(fd);
    if (child < 0) return Fail(path + " (not a folder of its own)", saved);
    fd = child;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      const int statError = errno;
      ::close(fd);
      return Fail(path, statError);
    }
    if (info.st_uid != ::geteuid()) {
      ::close(fd);
      return Fail(path + " (owned by another user)", EPERM);
    }
    // The mask takes in the set-id and sticky bits, so 0755 and 01700 are both brought back to
    // 0700.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
      const int chmodError = errno;
      ::close(fd);
      return Fail(path, chmodError);
    }
  }
  m_fd = fd;
  m_path = path.empty() || path.back() == '/' ? path : path + "/";
  return true;
}

// Takes the folder as it is: links are followed, and owner and mode are neither checked nor
// changed.
bool CLibraryBackupFolder::OpenChosen(const std::string& folder) {
  Close();
  m_error.clear();
  std::error_code created;
  fs::create_directories(folder, created);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(folder, errno);
  m_fd = fd;
  m_path = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return true;
}

bool CLibraryBackupFolder::Store(const std::string& source, const std::string& name) {
  if (m_fd < 0) return false;
  CUniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.Get() < 0) return Fail(source, errno);
  struct stat info {};
  if (::fstat(input.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fail(source, EINVAL);
  const int from = input.Get();
  if (!WriteReplacing(m_fd, name, [from](int to) { return CopyData(from, to); }, 0600)) {
    return Fail(m_path + name, errno);
  }
  return true;
}

// An empty vector is stored as an empty file.
bool CLibraryBackupFolder::StoreBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  if (m_fd < 0) return false;
  auto write = [&bytes](int to) { return WriteAll(to, reinterpret_cast<const char*>(bytes.data()), bytes.size()); };
  if (!WriteReplacing(m_fd, name, write, 0600)) return Fail(m_path + name, errno);
  return true;
}

// After a read error the vector may hold the part read so far, so go by the result and not by its
// size. An empty file gives true and no bytes.
bool CLibraryBackupFolder::LoadBytes(const std::string& name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (m_fd < 0) return false;
  CUniqueFd input(::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (input.Get() < 0) return Fail(m_path + name, errno);
  struct stat info {};
  if (::fstat(input.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fail(m_path + name, EINVAL);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(input.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(m_path + name, errno);
    }
    if (got == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

bool CLibraryBackupFolder::Has(const std::string& name) const {
  if (m_fd < 0) return false;
  struct stat info {};
  return ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

bool CLibraryBackupFolder::Restore(const std::string& name, const std::string& target) {
  if (m_fd < 0) return false;
  // A link in the folder is not followed: its target is no copy of ours.
  CUniqueFd input(::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (input.Get() < 0) return Fail(m_path + name, errno);
  struct stat info {};
  if (::fstat(input.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fail(m_path + name, EINVAL);
  const fs::path targetPath(target);
  const std::string folder = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
  // The target's own folder is opened so that the temporary file lies beside the target, since a
  // rename cannot cross file systems. The folder must exist already.
  CUniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Get() < 0) return Fail(folder, errno);
  const int from = input.Get();
  // The umask narrows 0666, so a restored file gets ordinary permissions and not the 0600 of the
  // backup copies.
  if (!WriteReplacing(folderFd.Get(), targetPath.filename().string(), [from](int to) { return CopyData(from, to); },
                      0666)) {
    return Fail(target, errno);
  }
  return true;
}

void CLibraryBackupFolder::Remove(const std::string& name) {
  if (m_fd >= 0) ::unlinkat(m_fd, name.c_str(), 0);
}
