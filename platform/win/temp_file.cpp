#include "platform/win/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

std::string GetTempPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = tmp && tmp[0] == '/' ? tmp : "/tmp";
  if (path.back() != '/') path.push_back('/');
  return path;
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
