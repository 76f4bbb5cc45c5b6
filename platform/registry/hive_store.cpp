/*
 * Keeps one registry hive in memory in step with its file, which several processes may share.
 * Reading goes through RefreshWith, which asks ReadFile for an outcome and sets the tree, mirror_
 * and stamp_ from it; the stamp lets an unchanged file be recognised from its first bytes.
 * Changing goes through Update, which takes the lock, refreshes, runs the change and hands the
 * tree to Write. A pointer into the tree is good only until the next refresh, because a reload
 * replaces the whole tree.
 */
#include "platform/registry/hive_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "platform/registry/hive_file.h"

namespace corvala::registry {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kStampProbeBytes = 4096;

std::uint64_t NewStamp() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(getpid()),
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seed);
  }();
  std::uint64_t stamp = 0;
  while (stamp == 0) stamp = generator();
  return stamp;
}

// Reads up to `limit` more bytes into text; false on a read error.
bool ReadUpTo(int fd, std::string& text, std::size_t limit) {
  char buffer[65536];
  while (limit > 0) {
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    limit -= static_cast<std::size_t>(got);
  }
  return true;
}

// A write may take only part of the text, say 100 of 300 bytes; the rest is offered again until
// nothing is left.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Flushes the folder's own entries, so that a rename made in it also survives a power failure.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself is already atomic
  ::close(fd);
}

}  // namespace

// The lock has a file of its own because the hive file is replaced by rename: a flock stays with
// the opened file, so a holder on the old hive file would not exclude users of the new one. Waits
// without a time limit.
HiveLock::HiveLock(const fs::path& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

HiveLock::~HiveLock() {
  if (fd_ < 0) return;
  // Unlock explicitly: a child forked meanwhile may share the descriptor.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

HiveStore::HiveStore(std::string name, fs::path folder)
    : name_(std::move(name)),
      folder_(std::move(folder)),
      file_(folder_ / (name_ + ".reg")),
      lock_file_(folder_ / (name_ + ".reg.lock")),
      root_(std::make_unique<Key>()) {}

// Only Loaded fills loaded and stamp, and only Damaged and Unreadable set why. No member changes
// here; RefreshWith acts on the outcome.
HiveStore::Outcome HiveStore::ReadFile(std::unique_ptr<Key>& loaded, std::uint64_t& stamp,
                                       std::string& why) {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Outcome::Missing;
    why = std::strerror(errno);
    return Outcome::Unreadable;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // The open descriptor is examined, not the path, so the check and the reading concern the same
  // file even if a rename replaces it meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "not a readable regular file";
    return Outcome::Unreadable;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxHiveFileBytes) {
    why = "file too large";
    return Outcome::Damaged;
  }
  std::string text;
  if (!ReadUpTo(fd, text, kStampProbeBytes)) {
    why = std::strerror(errno);
    return Outcome::Unreadable;
  }
  // A matching stamp counts only while the tree mirrors a stamped file; in the other states the
  // tree is not the content that belongs to stamp_.
  if (mirror_ == Mirror::Stamp) {
    if (auto peeked = PeekHiveStamp(text); peeked && *peeked == stamp_) return Outcome::Unchanged;
  }
  // One byte past the limit tells a file that grew beyond it while read.
  if (!ReadUpTo(fd, text, kMaxHiveFileBytes + 1 - text.size())) {
    why = std::strerror(errno);
    return Outcome::Unreadable;
  }
  ParsedHive parsed = ParseHive(text);
  if (!parsed.root) {
    why = parsed.error;
    return Outcome::Damaged;
  }
  loaded = std::move(parsed.root);
  stamp = parsed.stamp;
  return Outcome::Loaded;
}

// The root keeps its id, while the keys below vanish with theirs, so handles to them resolve to
// ERROR_KEY_DELETED.
void HiveStore::ResetEmpty() {
  auto empty = std::make_unique<Key>();
  empty->id = root_->id;
  root_ = std::move(empty);
}

void HiveStore::Refresh() { RefreshWith(false); }

// haveLock must be true when the caller holds the hive's lock: a second flock through another
// descriptor would wait for the first for ever, even within one process.
bool HiveStore::RefreshWith(bool haveLock) {
  std::unique_ptr<Key> loaded;
  std::uint64_t stamp = 0;
  std::string why;
  switch (ReadFile(loaded, stamp, why)) {
    case Outcome::Unchanged:
      return true;
    case Outcome::Loaded:
      // Ids are taken over before the assignment, which destroys the old tree.
      AdoptIds(*loaded, *root_);
      root_ = std::move(loaded);
      mirror_ = Mirror::Stamp;
      stamp_ = stamp;
      reported_unreadable_ = false;
      return true;
    case Outcome::Missing:
      if (mirror_ != Mirror::Missing) ResetEmpty();
      mirror_ = Mirror::Missing;
      reported_unreadable_ = false;
      return true;
    case Outcome::Unreadable:
      // The tree stays as it was; a write will replace the file.
      if (!reported_unreadable_)
        std::fprintf(stderr, "registry: cannot read %s: %s\n", file_.c_str(), why.c_str());
      reported_unreadable_ = true;
      return false;
    case Outcome::Damaged:
      break;
  }
  if (!haveLock) {
    // Another process may be replacing the file right now: decide under the
    // lock, on the file as it is then.
    if (EnsureFolder()) {
      HiveLock lock(lock_file_);
      if (lock.Held()) return RefreshWith(true);
    }
    std::fprintf(stderr, "registry: %s is damaged (%s); hive left empty\n", file_.c_str(), why.c_str());
    ResetEmpty();
    mirror_ = Mirror::Unknown;
    return true;
  }
  const fs::path bad = fs::path(file_.string() + ".bad");
  if (::rename(file_.c_str(), bad.c_str()) == 0) {
    std::fprintf(stderr, "registry: %s is damaged (%s); moved to %s\n", file_.c_str(), why.c_str(),
                 bad.c_str());
    mirror_ = Mirror::Missing;
  } else {
    std::fprintf(stderr, "registry: %s is damaged (%s) and cannot be moved aside: %s\n", file_.c_str(),
                 why.c_str(), std::strerror(errno));
    mirror_ = Mirror::Unknown;
  }
  ResetEmpty();
  return true;
}

// A failure to create the parents is not checked by itself, since mkdir then fails too and leaves
// the reason in errno for Update. Only the last folder gets mode 0700 here.
bool HiveStore::EnsureFolder() {
  std::error_code error;
  fs::create_directories(folder_.parent_path(), error);
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return true;
}

// Needs the hive's lock. The order matters: the data is synced before the rename, or a crash could
// leave the hive's name on incomplete content. Until the rename the old file stays whole.
bool HiveStore::Write(std::string& why) {
  const std::uint64_t stamp = NewStamp();
  const std::string text = FormatHive(*root_, stamp);
  // ReadFile would take a larger file for damaged.
  if (text.size() > kMaxHiveFileBytes) {
    why = "hive too large";
    return false;
  }
  const fs::path temp = fs::path(file_.string() + ".tmp." + std::to_string(getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), file_.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder_);
  // Remembering our own stamp lets the next refresh answer Unchanged instead of loading what the
  // tree already holds.
  mirror_ = Mirror::Stamp;
  stamp_ = stamp;
  return true;
}

// The refresh has to come after the lock, or a change made by another process in between would be
// overwritten.
LONG HiveStore::Update(const Change& change) {
  if (!EnsureFolder()) {
    std::fprintf(stderr, "registry: cannot create %s: %s\n", folder_.c_str(), std::strerror(errno));
    return ERROR_CANTWRITE;
  }
  HiveLock lock(lock_file_);
  if (!lock.Held()) {
    std::fprintf(stderr, "registry: cannot lock %s: %s\n", lock_file_.c_str(), std::strerror(errno));
    return ERROR_CANTWRITE;
  }
  // A file that exists but cannot be read is not replaced blindly.
  if (!RefreshWith(true)) return ERROR_ACCESS_DENIED;
  bool modified = false;
  const LONG result = change(*root_, modified);
  if (!modified) return result;
  std::string why;
  if (!Write(why)) {
    std::fprintf(stderr, "registry: cannot write %s: %s\n", file_.c_str(), why.c_str());
    mirror_ = Mirror::Unknown;  // the next use reads the file again
    return ERROR_CANTWRITE;
  }
  return result;
}

}  // namespace corvala::registry
