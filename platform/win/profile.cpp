/*
 * Reads and edits INI files behind the Windows private-profile calls. A file is parsed into a list
 * of lines that keep their original text, so an edit leaves comments, blank lines and unknown
 * lines in place. Reads take a shared, unchangeable profile from LoadProfile, which caches it by
 * path. Writes go through ModifyProfile, which locks the folder, edits a copy, and replaces the
 * file by rename. Results are reported through the last error, so the order in which it is set
 * matters throughout.
 */
#include "platform/win/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/last_error.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"

namespace {

// ---- the parsed file ------------------------------------------------------------

enum class LineKind { kOther, kBlank, kComment, kSection, kKey };

// Only `text` is written back to the file; the other fields are derived from it. To change a line,
// build a new one through ClassifyLine, as an edit of `value` alone would never reach the file.
struct Line {
  std::string text;   // as in the file, without its line end
  LineKind kind = LineKind::kOther;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed (quotes kept)
};

struct Profile {
  bool bom = false;
  // Taken from the first line end of the file and used for each line on writing.
  bool crlf = false;
  std::vector<Line> lines;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Sorts a line by its first non-blank character, then by its first '='. " a = b=c " becomes key
// "a" with value "b=c", while ";a=b" is a comment. A '[' without a ']' and a line with an empty
// key name stay kOther: they are kept in the file but not found by lookups.
Line ClassifyLine(std::string text) {
  Line line;
  line.text = std::move(text);
  // `body` points into line.text, so line.text must not change until name and value have been
  // copied out.
  std::string_view body = Trim(line.text);
  if (body.empty()) {
    line.kind = LineKind::kBlank;
  } else if (body.front() == ';') {
    line.kind = LineKind::kComment;
  } else if (body.front() == '[') {
    const std::size_t close = body.find(']');
    // Text after the first ']' is ignored for the name but stays in `text`.
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = std::string(Trim(body.substr(1, close - 1)));
    }
  } else if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
    std::string_view name = Trim(body.substr(0, eq));
    if (!name.empty()) {
      line.kind = LineKind::kKey;
      line.name = std::string(name);
      line.value = std::string(Trim(body.substr(eq + 1)));
    }
  }
  return line;
}

Profile Parse(std::string_view bytes) {
  Profile profile;
  if (bytes.starts_with(kBom)) {
    profile.bom = true;
    bytes.remove_prefix(kBom.size());
  }
  if (std::size_t nl = bytes.find('\n'); nl != std::string_view::npos) {
    // The check of `nl` keeps the index in range when the file starts with a line feed.
    profile.crlf = nl > 0 && bytes[nl - 1] == '\r';
  }
  while (!bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    std::string_view piece = bytes.substr(0, nl);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    profile.lines.push_back(ClassifyLine(std::string(piece)));
    // The last piece had no line end. A file that does end in one leaves `bytes` empty instead, so
    // "a\n" gives one line and not an extra empty one.
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
  }
  return profile;
}

// Each line gets a line end, the last one too, even if the file had none there; mixed line ends
// come out uniform.
std::string Serialize(const Profile& profile) {
  std::string out;
  if (profile.bom) out.append(kBom);
  const std::string_view end = profile.crlf ? "\r\n" : "\n";
  for (const Line& line : profile.lines) {
    out.append(line.text);
    out.append(end);
  }
  return out;
}

// The lines of one section: the header and one past its last line.
struct SectionRange {
  std::size_t header = 0;
  // The range is half open and holds indexes into Profile::lines, so inserting or erasing lines
  // makes it stale.
  std::size_t end = 0;
};

// Returns the first section of that name. A later section with the same name is not reached by
// lookups or edits.
std::optional<SectionRange> FindSection(const Profile& profile, std::string_view name) {
  const auto& lines = profile.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection || !EqualsNoCase(lines[i].name, name)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != LineKind::kSection) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// The first of several equal keys wins, for reading as well as for writing.
std::optional<std::size_t> FindKey(const Profile& profile, const SectionRange& range, std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const Line& line = profile.lines[i];
    if (line.kind == LineKind::kKey && EqualsNoCase(line.name, key)) return i;
  }
  return std::nullopt;
}

// Where a new key line goes: after the last key line of the section, or
// right after its header.
std::size_t InsertionPoint(const Profile& profile, const SectionRange& range) {
  // With the header at 0, a key at 1, a blank line at 2 and a comment at 3, the result is 2: the
  // new key joins the keys and not the comment.
  std::size_t at = range.header + 1;
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (profile.lines[i].kind == LineKind::kKey) at = i + 1;
  }
  return at;
}

// One past the last non-blank line of the section (blank lines that part it
// from the next section stay where they are).
std::size_t ContentEnd(const Profile& profile, const SectionRange& range) {
  // The loop stops just after the header, so a section of blank lines only gives an empty range
  // and keeps its header.
  std::size_t end = range.end;
  while (end > range.header + 1 && profile.lines[end - 1].kind == LineKind::kBlank) --end;
  return end;
}

std::string_view StripQuotes(std::string_view value) {
  // Needs two characters, so that a lone quote is not taken as both the opening and the closing
  // one. One pair is removed at most, and only if both ends match.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// ---- loading, with the cache ------------------------------------------------------

struct FileStamp {
  // Device and inode tell a file replaced by rename from the old one, even if size and times
  // agree.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  // Catches a change after which the modification time was set back, since the change time moves
  // on then.
  std::int64_t ctime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// A file changed this close to the moment it was read may change again
// without a visible change of its times (coarse file-system clocks), so such
// a cache entry is never trusted.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;

// The bytes are kept so that a file read again before it settled is parsed
// again only when its contents differ: a caller reading many keys of a file
// just written parses it once.
struct CacheEntry {
  // The stamp comes from fstat before the bytes were read, and read_at_ns from the clock just
  // after that fstat.
  FileStamp stamp;
  std::int64_t read_at_ns = 0;
  std::string bytes;
  std::shared_ptr<const Profile> profile;
};

constexpr std::size_t kMaxCacheEntries = 64;

// Guards Cache(). It is held for lookups and updates but not while a file is read or parsed, so a
// slow file does not hold up other threads.
std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

// Call only with CacheMutex() held, and use references into the map only that long.
std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> cache;
  return cache;
}

void ForgetCached(const std::string& path) {
  std::lock_guard lock(CacheMutex());
  Cache().erase(path);
}

// On an error `profile` is the empty one, so readers can search it without a check and find
// nothing. Writers must look at `error` first, or they would take an unreadable file for an empty
// one.
struct Loaded {
  std::shared_ptr<const Profile> profile;  // never null
  DWORD error = ERROR_SUCCESS;             // ERROR_FILE_NOT_FOUND for a missing file
  // Set once a regular file was opened, even if it then proves too large or fails to read.
  bool exists = false;
  mode_t mode = 0;
};

const std::shared_ptr<const Profile>& EmptyProfile() {
  static const std::shared_ptr<const Profile> empty = std::make_shared<const Profile>();
  return empty;
}

// Tries three ways, cheapest first: a cached profile whose stamp still fits, a cached profile
// whose bytes equal those just read, and a fresh parse. The cache key is the path as given, so two
// spellings of one file have separate entries.
Loaded LoadProfile(const std::string& path) {
  Loaded result;
  result.profile = EmptyProfile();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = (errno == ENOENT || errno == ENOTDIR) ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND)
                                                          : Win32ErrorFromErrno(errno);
    return result;
  }
  struct stat st {};
  // Folders, devices and pipes are refused here, as their size says nothing about what a read
  // would return.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    result.error = ERROR_ACCESS_DENIED;
    return result;
  }
  result.exists = true;
  result.mode = st.st_mode & 07777;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxProfileFileBytes) {
    close(fd);
    result.error = ERROR_FILE_TOO_LARGE;
    return result;
  }
  const FileStamp stamp = StampOf(st);
  // Taken before the read, so that a change made while reading counts as recent and the entry is
  // not trusted on its stamp.
  const std::int64_t now = NowNanoseconds();
  {
    std::lock_guard lock(CacheMutex());
    auto it = Cache().find(path);
    // The stamp must match, and the file must have been at least two seconds old when read. A file
    // changed at 10 s and read at 11 s is read again next time; read at 13 s, it is served from
    // here while its stamp stays the same.
    if (it != Cache().end() && it->second.stamp == stamp &&
        it->second.read_at_ns - stamp.mtime_ns >= kSettledNanoseconds &&
        it->second.read_at_ns - stamp.ctime_ns >= kSettledNanoseconds) {
      close(fd);
      result.profile = it->second.profile;
      return result;
    }
  }
  std::string bytes;
  // One byte more than the size: the read that finds the end needs no
  // larger buffer unless the file grew.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  bool failed = false;
  for (;;) {
    if (got == bytes.size()) bytes.resize(got + 4096);  // the file may have grown
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // The size was checked before reading, but the file may have grown since; this bounds the
    // memory used.
    if (got > kMaxProfileFileBytes) break;
  }
  // Saved because close may overwrite errno.
  const int read_errno = errno;
  close(fd);
  if (failed) {
    result.error = Win32ErrorFromErrno(read_errno);
    return result;
  }
  if (got > kMaxProfileFileBytes) {
    result.error = ERROR_FILE_TOO_LARGE;
    return result;
  }
  bytes.resize(got);
  {
    std::lock_guard lock(CacheMutex());
    // Looked up afresh, since the lock was released during the read and another thread may have
    // changed the map.
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.bytes == bytes) {
      result.profile = it->second.profile;
      return result;
    }
  }
  auto profile = std::make_shared<const Profile>(Parse(bytes));
  result.profile = profile;
  // If the byte count differs from the size in the stamp, the file changed under the read and the
  // stamp does not describe these bytes. The result is still returned, but not cached.
  if (got == static_cast<std::size_t>(st.st_size)) {
    std::lock_guard lock(CacheMutex());
    auto& cache = Cache();
    // A full cache is emptied as a whole. Callers that hold a profile keep it alive through their
    // shared_ptr. Replacing the entry of a known path needs no room and clears nothing.
    if (cache.size() >= kMaxCacheEntries && cache.find(path) == cache.end()) cache.clear();
    cache[path] = CacheEntry{stamp, now, std::move(bytes), profile};
  }
  return result;
}

// ---- copying out ------------------------------------------------------------------

// The largest count of bytes up to `limit` that does not end inside a UTF-8
// sequence of the text.
std::size_t CutAtCharBoundary(std::string_view text, std::size_t limit) {
  // Past this check text[limit] exists, which the loop below relies on. For "a" plus a two-byte
  // character and limit 2, index 2 is a continuation byte, so the cut moves back to 1.
  if (limit >= text.size()) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// Returns the bytes copied without the closing NUL. "abcd" into 4 bytes gives "abc", returns 3 and
// sets ERROR_MORE_DATA; when the text fits, the last error is left as the caller set it.
DWORD CopyText(std::string_view text, char* out, DWORD size) {
  if (!out || size == 0) return 0;
  std::size_t n = text.size();
  if (n + 1 > size) {
    n = CutAtCharBoundary(text, size - 1);
    SetLastError(ERROR_MORE_DATA);
  }
  if (n > 0) std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// Writes each item with its NUL and one more NUL to end the list. "ab" and "cd" need 7 bytes and
// return 6. With size 6 the text is cut to 4 bytes, "ab", NUL, "c", followed by two NULs, and 4 is
// returned.
DWORD CopyList(const std::vector<std::string>& items, char* out, DWORD size) {
  if (!out || size == 0) return 0;
  std::string joined;
  for (const auto& item : items) {
    joined.append(item);
    joined.push_back('\0');
  }
  if (joined.size() + 1 <= size) {
    std::memcpy(out, joined.data(), joined.size());
    out[joined.size()] = '\0';
    // An empty list also ends in two NULs, so that a caller stepping from string to string stops
    // at once.
    if (joined.empty() && size >= 2) out[1] = '\0';
    return static_cast<DWORD>(joined.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  // Two bytes are held back for the NUL of the cut item and the one that ends the list.
  const std::size_t n = CutAtCharBoundary(joined, size - 2);
  std::memcpy(out, joined.data(), n);
  out[n] = '\0';
  out[n + 1] = '\0';
  return static_cast<DWORD>(n);
}

// ---- checks of what is written ------------------------------------------------------

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A ']' would end the name early when read back: "[a]b]" reads as section "a". An empty name is
// allowed and is written as "[]".
bool ValidSectionName(std::string_view name) { return !HasLineBreak(name) && name.find(']') == std::string_view::npos; }

// Refuses names that ClassifyLine would read back as something else: a section, a comment, a
// shorter key or no key at all. Expects a trimmed name, since only the first character is tested
// for '[' and ';'.
bool ValidKeyName(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && name.find('=') == std::string_view::npos &&
         name.front() != '[' && name.front() != ';';
}

// A line break would split the value into a second line, which could then pass for a key or a
// section.
bool ValidValue(std::string_view value) { return !HasLineBreak(value); }

// Going through ClassifyLine keeps name and value in step with the text. Blanks around the value
// stay in the text but not in `value`.
Line MakeKeyLine(std::string_view name, std::string_view value) {
  return ClassifyLine(std::string(name) + "=" + std::string(value));
}

Line MakeSectionLine(std::string_view name) { return ClassifyLine("[" + std::string(name) + "]"); }

// ---- writing ------------------------------------------------------------------------

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Closes a descriptor when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it; the destructor then does nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes the bytes to a new file beside `target` and renames it over the
// target, so that a reader sees the old or the new file whole. The data is
// not forced to the disk (settings are saved one key at a time, and a flush
// per key would make saving slow); the rename keeps the replacement whole on
// the usual Linux file systems. Returns ERROR_SUCCESS or the error.
DWORD ReplaceFile(const std::string& target, const std::string& folder, std::string_view bytes,
                  std::optional<mode_t> mode) {
  // Together with the process id this gives each attempt its own name, also between threads:
  // ".a.ini.tmp1234-0", then ".a.ini.tmp1234-1".
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = PathJoin(folder, "." + std::string(PathFileName(target)) + ".tmp" + std::to_string(getpid()) + "-" +
                                std::to_string(counter.fetch_add(1)));
    // O_EXCL refuses a name that already exists, for instance one left by an earlier process with
    // the same id; the loop then tries the next number.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
  }
  if (fd < 0) return ERROR_ALREADY_EXISTS;
  ScopedFd file(fd);
  // fchmod sets the old file's mode exactly, while the mode given to open is reduced by the umask.
  // It may come before the write, because an open descriptor stays writable even if the new mode
  // is read-only.
  bool ok = (!mode || fchmod(fd, *mode) == 0) && WriteAll(fd, bytes);
  int err = errno;
  // Closed by hand, not by the destructor, because close can report a late write error and the
  // rename must not happen then. An earlier error in `err` is kept.
  if (close(file.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return Win32ErrorFromErrno(err);
  }
  return ERROR_SUCCESS;
}

// Reads the file under the folder's lock, lets `change` edit it and writes it
// back when it changed. `change` returns false (with the last error set) to
// refuse.
BOOL ModifyProfile(const char* file, const std::function<bool(Profile&, bool& changed)>& change) {
  if (!file || !*file) return Fail(ERROR_INVALID_PARAMETER);
  // A link is resolved first, as rename would otherwise replace the link itself and leave the file
  // it points to unchanged.
  std::string target = file;
  {
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
      auto resolved = std::filesystem::canonical(target, ec);
      if (!ec) target = resolved.string();
    }
  }
  std::string folder(PathFolder(target));
  // A bare file name has no folder part and belongs to the current folder.
  if (folder.empty()) folder = ".";
  ScopedFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return Fail(errno == ENOENT || errno == ENOTDIR ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                                                    : Win32ErrorFromErrno(errno));
  }
  // The folder is locked and not the file, since each save puts a new file in place and a lock on
  // the old one would no longer hold off the next writer. The lock binds only those who also take
  // it; readers do without and rely on the rename. It must be held from the load to the rename, or
  // a save in between would be lost.
  while (flock(dir.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Fail(Win32ErrorFromErrno(errno));
  }
  // The lock goes with the descriptor when `dir` closes.

  Loaded loaded = LoadProfile(target);
  // A missing file is fine: the edit starts from an empty profile and the file is created.
  if (loaded.error != ERROR_SUCCESS && loaded.error != static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) {
    return Fail(loaded.error);  // never overwrite a file that could not be read
  }
  // rename needs write permission on the folder only, so without this check a read-only file would
  // be replaced.
  if (loaded.exists && access(target.c_str(), W_OK) != 0) return Fail(ERROR_ACCESS_DENIED);

  // The loaded profile may be shared with the cache and other threads, so the edit works on a
  // copy.
  Profile profile = *loaded.profile;
  bool changed = false;
  if (!change(profile, changed)) return FALSE;
  // Nothing to write: the file keeps its times and its cache entry.
  if (!changed) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  const std::string bytes = Serialize(profile);
  // Keeps the file within the limit that LoadProfile enforces, or it could not be read again.
  if (bytes.size() > kMaxProfileFileBytes) return Fail(ERROR_FILE_TOO_LARGE);
  const DWORD error =
      ReplaceFile(target, folder, bytes, loaded.exists ? std::optional<mode_t>(loaded.mode) : std::nullopt);
  // Done even after a failed replacement. Readers may have cached the file under the link's name
  // as well, so both paths are dropped.
  ForgetCached(target);
  if (target != file) ForgetCached(file);
  if (error != ERROR_SUCCESS) return Fail(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Sets or deletes one key (value null) in a profile.
void SetKey(Profile& profile, std::string_view section, std::string_view key, const char* value,
            bool& changed) {
  auto range = FindSection(profile, section);
  if (!range) {
    // Deleting what is not there counts as success and leaves `changed` false, so the file is not
    // rewritten.
    if (!value) return;
    profile.lines.push_back(MakeSectionLine(section));
    profile.lines.push_back(MakeKeyLine(key, value));
    changed = true;
    return;
  }
  if (auto at = FindKey(profile, *range, key)) {
    Line& line = profile.lines[*at];
    if (!value) {
      profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(*at));
      changed = true;
    } else if (line.value != Trim(value)) {
      // Keeps the key as spelled in the file, not as the caller spelled it. Blanks around '=' are
      // lost.
      line = MakeKeyLine(line.name, value);
      changed = true;
    }
    return;
  }
  if (!value) return;
  const std::size_t at = InsertionPoint(profile, *range);
  profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), MakeKeyLine(key, value));
  changed = true;
}

// Takes the header and all lines up to the next header, comments and blank lines included.
void DeleteSection(Profile& profile, std::string_view section, bool& changed) {
  if (auto range = FindSection(profile, section)) {
    profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                        profile.lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    changed = true;
  }
}

// The value of a key as GetPrivateProfileString gives it (quotes removed),
// or nothing; the last error tells why nothing.
std::optional<std::string> LookUp(const char* section, const char* key, const char* file) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  Loaded loaded = LoadProfile(file);
  const Profile& profile = *loaded.profile;
  if (auto range = FindSection(profile, Trim(section))) {
    if (auto at = FindKey(profile, *range, Trim(key))) {
      SetLastError(ERROR_SUCCESS);
      return std::string(StripQuotes(profile.lines[*at].value));
    }
  }
  // A file that loaded well but lacks the key also reports ERROR_FILE_NOT_FOUND.
  SetLastError(loaded.error != ERROR_SUCCESS ? loaded.error : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  return std::nullopt;
}

}  // namespace

// A null section lists the section names and a null key lists the keys of the section; otherwise
// the value or the default is copied. Returns the bytes copied without the final NUL.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* returned,
                              DWORD size, const char* file) {
  if (!returned || size == 0) return 0;
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    returned[0] = '\0';
    return 0;
  }
  if (!section || !key) {
    Loaded loaded = LoadProfile(file);
    const Profile& profile = *loaded.profile;
    std::vector<std::string> names;
    if (!section) {
      for (const Line& line : profile.lines) {
        if (line.kind != LineKind::kSection) continue;
        bool seen = false;
        // A repeated section is listed once, in its first spelling, as lookups reach only the
        // first one.
        for (const auto& name : names) seen = seen || EqualsNoCase(name, line.name);
        if (!seen) names.push_back(line.name);
      }
    } else if (auto range = FindSection(profile, Trim(section))) {
      for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (profile.lines[i].kind == LineKind::kKey) names.push_back(profile.lines[i].name);
      }
    }
    // Set before copying, so that ERROR_MORE_DATA from CopyList stays visible to the caller.
    SetLastError(loaded.error);
    return CopyList(names, returned, size);
  }
  if (auto value = LookUp(section, key, file)) return CopyText(*value, returned, size);
  const DWORD error = GetLastError();
  // Trailing spaces of the default are dropped, and a null default counts as empty.
  std::string_view fallback = default_value ? std::string_view(default_value) : std::string_view();
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  const DWORD n = CopyText(fallback, returned, size);
  // The reason for the failed lookup is reported, unless the default itself was cut; then
  // ERROR_MORE_DATA stands.
  if (GetLastError() != static_cast<DWORD>(ERROR_MORE_DATA)) SetLastError(error);
  return n;
}

// The default is for a missing or empty value only. Text that does not start with a number gives
// 0, and reading stops at the first foreign character: "12abc" gives 12.
UINT GetPrivateProfileInt(const char* section, const char* key, INT default_value, const char* file) {
  if (!section || !key) return static_cast<UINT>(default_value);
  auto value = LookUp(section, key, file);
  if (!value || value->empty()) return static_cast<UINT>(default_value);
  std::string_view s = *value;
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  UINT base = 10;
  // A hex digit must follow the prefix; "0xg" is read as decimal and gives 0.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigitValue(s[2]) >= 0) {
    base = 16;
    s.remove_prefix(2);
  }
  UINT result = 0;
  for (char c : s) {
    int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<UINT>(digit) >= base) break;
    // Unsigned arithmetic, so a number too large wraps modulo 2^32 without undefined behaviour.
    result = result * base + static_cast<UINT>(digit);
  }
  // "-5" gives 4294967291, which is -5 again once cast to INT.
  return negative ? 0u - result : result;
}

DWORD GetPrivateProfileSection(const char* section, char* returned, DWORD size, const char* file) {
  if (!returned || size == 0) return 0;
  if (!section || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CopyList({}, returned, size);
  }
  Loaded loaded = LoadProfile(file);
  const Profile& profile = *loaded.profile;
  std::vector<std::string> lines;
  if (auto range = FindSection(profile, Trim(section))) {
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      const Line& line = profile.lines[i];
      // Built from the parsed parts, so "a = 1" is returned as "a=1". Quotes are kept here, unlike
      // in GetPrivateProfileString.
      if (line.kind == LineKind::kKey) lines.push_back(line.name + "=" + line.value);
    }
    SetLastError(ERROR_SUCCESS);
  } else {
    SetLastError(loaded.error != ERROR_SUCCESS ? loaded.error : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  return CopyList(lines, returned, size);
}

DWORD GetPrivateProfileSectionNames(char* returned, DWORD size, const char* file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, returned, size, file);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  // Writes reach the file at once, so a call with all three null has nothing to do.
  if (!section && !key && !value) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!section) return Fail(ERROR_INVALID_PARAMETER);
  const std::string_view section_name = Trim(section);
  if (!ValidSectionName(section_name)) return Fail(ERROR_INVALID_PARAMETER);
  // A null key deletes the whole section, whatever `value` holds.
  if (!key) {
    return ModifyProfile(file, [&](Profile& profile, bool& changed) {
      DeleteSection(profile, section_name, changed);
      return true;
    });
  }
  const std::string_view key_name = Trim(key);
  if (!ValidKeyName(key_name) || (value && !ValidValue(value))) return Fail(ERROR_INVALID_PARAMETER);
  // The lambda holds references to locals, which is fine because ModifyProfile runs it before it
  // returns.
  return ModifyProfile(file, [&](Profile& profile, bool& changed) {
    SetKey(profile, section_name, key_name, value, changed);
    return true;
  });
}

BOOL WritePrivateProfileSection(const char* section, const char* lines, const char* file) {
  if (!section) return Fail(ERROR_INVALID_PARAMETER);
  const std::string_view section_name = Trim(section);
  if (!ValidSectionName(section_name)) return Fail(ERROR_INVALID_PARAMETER);
  if (!lines) return WritePrivateProfileString(section, nullptr, nullptr, file);
  std::vector<Line> entries;
  // The list ends at an empty string. All entries are checked before the file is opened, so a bad
  // one changes nothing. An empty list leaves the section with its header but without keys.
  for (const char* p = lines; *p; p += std::strlen(p) + 1) {
    std::string_view entry = p;
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return Fail(ERROR_INVALID_PARAMETER);
    std::string_view name = Trim(entry.substr(0, eq));
    std::string_view value = Trim(entry.substr(eq + 1));
    if (!ValidKeyName(name) || !ValidValue(value)) return Fail(ERROR_INVALID_PARAMETER);
    entries.push_back(MakeKeyLine(name, value));
  }
  return ModifyProfile(file, [&](Profile& profile, bool& changed) {
    auto range = FindSection(profile, section_name);
    if (!range) {
      profile.lines.push_back(MakeSectionLine(section_name));
      profile.lines.insert(profile.lines.end(), entries.begin(), entries.end());
      changed = true;
      return true;
    }
    const auto first = profile.lines.begin() + static_cast<std::ptrdiff_t>(range->header + 1);
    // Blank lines before the next section lie outside the replaced part; comments within it are
    // replaced along with the keys.
    const auto last = profile.lines.begin() + static_cast<std::ptrdiff_t>(ContentEnd(profile, *range));
    std::vector<Line> old(first, last);
    bool same = old.size() == entries.size();
    // Compares the text as written, so "a = 1" in the file differs from "a=1" and is rewritten.
    for (std::size_t i = 0; same && i < old.size(); ++i) same = old[i].text == entries[i].text;
    if (!same) {
      // erase invalidates `first` and `last`; the position it returns is where the new lines go.
      const auto at = profile.lines.erase(first, last);
      profile.lines.insert(at, entries.begin(), entries.end());
      changed = true;
    }
    return true;
  });
}

BOOL GetPrivateProfileStruct(const char* section, const char* key, void* data, UINT size, const char* file) {
  if (!section || !key || (!data && size > 0)) return Fail(ERROR_INVALID_PARAMETER);
  auto value = LookUp(section, key, file);
  if (!value) return FALSE;
  const std::string& text = *value;
  // Two hex digits per byte plus two for the checksum: a size of 2 needs exactly 6 characters.
  if (text.size() != (static_cast<std::size_t>(size) + 1) * 2) return Fail(ERROR_BAD_LENGTH);
  // Decoded into a buffer first, so `data` stays untouched if a digit or the checksum is wrong.
  std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return Fail(ERROR_INVALID_DATA);
    bytes[i] = static_cast<BYTE>(high * 16 + low);
  }
  BYTE sum = 0;
  // The sum is kept modulo 256: bytes 01 and FF add up to 00, so the stored text is "01FF00".
  for (UINT i = 0; i < size; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
  if (sum != bytes[size]) return Fail(ERROR_INVALID_DATA);
  if (size > 0) std::memcpy(data, bytes.data(), size);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WritePrivateProfileStruct(const char* section, const char* key, const void* data, UINT size,
                               const char* file) {
  // Null data deletes the key, or the whole section if the key is null too.
  if (!data) return WritePrivateProfileString(section, key, nullptr, file);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve((static_cast<std::size_t>(size) + 1) * 2);
  const auto* bytes = static_cast<const BYTE*>(data);
  BYTE sum = 0;
  for (UINT i = 0; i < size; ++i) {
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
    sum = static_cast<BYTE>(sum + bytes[i]);
  }
  // The checksum follows the data in the same form; with size 0 the text is just "00".
  text.push_back(kHex[sum >> 4]);
  text.push_back(kHex[sum & 0x0F]);
  return WritePrivateProfileString(section, key, text.c_str(), file);
}
