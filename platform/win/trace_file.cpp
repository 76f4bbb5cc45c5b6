/*
 * Builds an indented, printf-formatted line in memory, cuts it to the size limit and appends it to
 * the trace file. Formatting runs before the lock is taken; the path lookup, the open and the
 * writes run under it, so threads of this process do not mix their lines. The file is opened anew
 * for each trace, and a set of paths already opened decides whether the open also empties it.
 */
#include "platform/win/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/win/module_path.h"
#include "platform/win/unique_fd.h"

namespace {

constexpr int kMaxIndentLevel = 50;
constexpr int kIndentPerLevel = 16;
constexpr std::size_t kMaxLineBytes = 2047;

// Cuts the text to at most `limit` bytes without splitting a UTF-8 sequence.
void CutTraceLine(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // text[cut] is the first byte to drop. While it is a continuation byte (10xxxxxx) the cut moves
  // back to the lead byte: a three-byte character at 2045..2047 with limit 2047 gives a cut at
  // 2045.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

}  // namespace

std::string GetTraceFilePath() { return PathJoin(GetUserDataFolder(), "trace.txt"); }

int WriteTrace(int level, const char* format, ...) {
  const int indent = std::clamp(level, 0, kMaxIndentLevel) * kIndentPerLevel;
  std::string line(static_cast<std::size_t>(indent), ' ');
  if (format) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up the va_list it is given, so the measuring pass works on a copy and args
    // stays fresh for the second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0) {
      std::string text(static_cast<std::size_t>(needed) + 1, '\0');
      std::vsnprintf(text.data(), text.size(), format, args);
      text.resize(static_cast<std::size_t>(needed));
      line.append(text);
    }
    va_end(args);
  }
  CutTraceLine(line, kMaxLineBytes);

  static std::mutex mutex;
  static std::set<std::string> started;  // files this process has emptied
  std::lock_guard lock(mutex);
  const std::string path = GetTraceFilePath();
  std::error_code ec;
  std::filesystem::create_directories(PathFolder(path), ec);
  const bool first = !started.contains(path);
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (first ? O_TRUNC : 0);
  CUniqueFd fd(::open(path.c_str(), flags, 0666));
  if (fd.Get() < 0) return -1;
  // Recorded only after a successful open, so a failed first trace leaves the emptying to the next
  // one.
  started.insert(path);
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd.Get(), line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == line.size();
  return ok ? 0 : -1;
}
