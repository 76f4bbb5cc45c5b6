#include "platform/win/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/win/last_error.h"
#include "platform/win/text.h"

namespace {

std::string PrefixPart(const std::string& prefix) {
  // Three characters, never a part of one.
  std::size_t end = 0;
  for (int i = 0; i < 3 && end < prefix.size(); ++i) end = NextUtf8Char(prefix, end);
  return prefix.substr(0, end);
}

std::string FormName(const std::string& folder, const std::string& prefix, UINT number) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/' && name.back() != '\\') name.push_back('/');
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
  return name + PrefixPart(prefix) + hex + ".tmp";
}

std::string WithSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.back() != '/') path.push_back('/');
  return path;
}

// The folder at `path` when it is a folder of this user's that no one else
// may enter: not a link, owned by the user, no rights for group or others.
// With `tighten`, rights a folder of the user's own gives others are taken
// away first.
bool IsPrivateFolder(const std::string& path, bool tighten) {
  // O_NOFOLLOW refuses a link in the last place; the checks hold for the
  // folder that is open, not for a name that may change meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  if (ok && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) ok = tighten && ::fchmod(fd, S_IRWXU) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string GetTempPath() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = WithSlash(tmp && tmp[0] == '/' ? tmp : "/tmp");
  // The user's own folder below the shared one, made private on first use;
  // a name someone else took first is passed over for a fresh folder.
  const std::string own = base + "corvala-" + std::to_string(::geteuid());
  if ((::mkdir(own.c_str(), S_IRWXU) == 0 || errno == EEXIST) && IsPrivateFolder(own, true)) return own + "/";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime, false)) return WithSlash(runtime);
  static std::mutex lock;
  static std::string fresh;
  std::lock_guard<std::mutex> guard(lock);
  if (fresh.empty() || !IsPrivateFolder(fresh, false) || fresh.rfind(base, 0) != 0) {
    std::string pattern = own + "-XXXXXX";
    fresh = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  // With no folder of its own to be had, the shared folder is named: it is
  // not writable either then, so nothing is left there.
  return fresh.empty() ? base : fresh + "/";
}

UINT GetTempFileName(const std::string& folder, const std::string& prefix, UINT unique, std::string& out) {
  out.clear();
  if (unique != 0) {
    out = FormName(folder, prefix, unique);
    SetLastError(ERROR_SUCCESS);
    return unique;
  }
  // Start from the clock, moved on by a counter so that calls in quick
  // succession do not walk the same numbers.
  static std::atomic<UINT> calls{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  UINT start = static_cast<UINT>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
               static_cast<UINT>(getpid()) * 7919u + calls.fetch_add(1) * 257u;
  for (UINT tried = 0; tried < 0xFFFFu; ++tried) {
    UINT number = (start + tried) % 0xFFFFu + 1;  // 1..0xFFFF, never 0
    std::string name = FormName(folder, prefix, number);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      out = std::move(name);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
