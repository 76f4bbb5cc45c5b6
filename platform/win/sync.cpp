#include "platform/win/sync.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win/last_error.h"

namespace corvala::win_detail {

// The owner record at the start of a lock file: the owning process's id in
// decimal while a process holds the lock, all zero bytes when it is free. An
// owner that ends holding the lock leaves its id, which the next owner reads
// as an abandonment.
constexpr std::size_t kOwnerRecordBytes = 32;
// After it, 8-byte aligned, the change count (see CNamedMutex::
// ReadChangeCount): every taking and freeing of the lock moves it on, odd
// while the lock is held. Only the holder of the file lock writes it.
constexpr std::size_t kChangeCountOffset = 32;
constexpr std::size_t kLockFileBytes = 40;

struct MutexCore {
  std::string name;
  int lock_fd = -1;  // the lock file; -1 for a mutex without a name
  int ref_fd = -1;   // held shared while this process has the mutex open
  // The owner record mapped shared, so that taking and freeing the mutex
  // reads and writes it without system calls; null where the file cannot be
  // mapped, and the record is then read and written through the descriptor.
  char* owner_record = nullptr;

  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;   // none when free
  unsigned long count = 0;  // levels of ownership of the owning thread
  bool acquiring = false;  // a thread of this process is taking the lock file
  bool abandoned = false;  // an owning thread of this process ended holding it

  ~MutexCore() {
    if (owner_record != nullptr) munmap(owner_record, kLockFileBytes);
    if (lock_fd >= 0) close(lock_fd);
    if (ref_fd >= 0) close(ref_fd);
  }
};

struct EventCore {
  std::mutex m;
  std::condition_variable cv;
  bool manual_reset = false;
  bool set = false;
};

}  // namespace corvala::win_detail

using corvala::win_detail::EventCore;
using corvala::win_detail::MutexCore;
using corvala::win_detail::kOwnerRecordBytes;
using corvala::win_detail::kChangeCountOffset;
using corvala::win_detail::kLockFileBytes;

namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> DeadlineAfter(DWORD timeout_ms) {
  if (timeout_ms == INFINITE) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// ---- lock files -----------------------------------------------------------------

struct LockPlace {
  std::string folder;  // with a trailing '/'
  std::string stem;    // common start of every file name
};

LockPlace GetLockPlace() {
  LockPlace place;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    place.folder = runtime;
    place.stem = "corvala-mutex";
  } else {
    // A folder shared with other users: keep each user's files apart.
    const char* tmp = std::getenv("TMPDIR");
    place.folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    place.stem = "corvala-mutex-" + std::to_string(getuid());
  }
  if (place.folder.back() != '/') place.folder.push_back('/');
  return place;
}

// The mutex name as part of a file name: letters, digits, '.', '_' and '-'
// stay, every other byte becomes %XX, so that different names never share a
// file. A very long name is cut and completed with a hash of the whole name.
std::string EncodeName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    auto b = static_cast<unsigned char>(ch);
    bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                 b == '_' || b == '-';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  constexpr std::size_t kMaxEncoded = 180;
  if (out.size() > kMaxEncoded) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char ch : name) {
      hash ^= static_cast<unsigned char>(ch);
      hash *= 1099511628211ull;
    }
    out.resize(kMaxEncoded - 17);
    out.push_back('~');
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(hash >> shift) & 15]);
  }
  return out;
}

int FlockRetry(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Held while a process decides whether a name is open anywhere and registers
// its own handle, so that two processes never both find a name new.
class CreationGuard {
 public:
  explicit CreationGuard(const LockPlace& place) {
    std::string path = place.folder + place.stem + ".guard";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    if (FlockRetry(fd_, LOCK_EX) != 0) {
      error_ = errno;
      close(fd_);
      fd_ = -1;
    }
  }
  ~CreationGuard() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }
  CreationGuard(const CreationGuard&) = delete;
  CreationGuard& operator=(const CreationGuard&) = delete;
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Maps the lock file's owner record and change count, growing a new (or
// emptied) file to hold them; null when the file cannot be mapped.
char* MapOwnerRecord(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return nullptr;
  // Growing adds zero bytes after whatever an owner wrote, so a concurrent
  // grow by another process loses nothing.
  if (info.st_size < static_cast<off_t>(kLockFileBytes) && ftruncate(fd, kLockFileBytes) != 0) return nullptr;
  void* map = mmap(nullptr, kLockFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<char*>(map);
}

std::atomic_ref<std::uint64_t> ChangeCountOf(const MutexCore& core) {
  return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(core.owner_record + kChangeCountOffset));
}

// Moves the change count on (the caller holds the file lock): to an odd
// number while the lock stays held, to an even one when it is freed.
void MoveChangeCount(const MutexCore& core, bool held) {
  const auto next = [held](std::uint64_t now) { return held ? (now + 1) | 1 : (now | 1) + 1; };
  if (core.owner_record != nullptr) {
    auto count = ChangeCountOf(core);
    count.store(next(count.load(std::memory_order_relaxed)), std::memory_order_seq_cst);
    return;
  }
  // Without the mapping, through the descriptor: other processes may read
  // the count through theirs.
  std::uint64_t now = 0;
  if (pread(core.lock_fd, &now, sizeof now, kChangeCountOffset) != static_cast<ssize_t>(sizeof now)) now = 0;
  now = next(now);
  if (pwrite(core.lock_fd, &now, sizeof now, kChangeCountOffset) != static_cast<ssize_t>(sizeof now)) {
    // Readers that go by the count then take the mutex: they find it
    // unreadable or unchanged only when this write failed as well.
  }
}

// Whether the lock file tells of an owner that ended while holding it; then
// records the calling process as the owner. The caller holds the file lock.
// The process id, asked of the system once per process (a forked child
// asks again): every acquisition writes it.
pid_t CurrentProcessId() {
  static std::atomic<pid_t> cached{0};
  static std::once_flag watch_forks;
  std::call_once(watch_forks, [] { pthread_atfork(nullptr, nullptr, [] { cached.store(0); }); });
  pid_t pid = cached.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = getpid();
    cached.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

bool TakeOverLockFile(const MutexCore& core) {
  char record[kOwnerRecordBytes] = {};
  const std::string pid = std::to_string(CurrentProcessId());
  std::memcpy(record, pid.data(), std::min(pid.size(), kOwnerRecordBytes - 1));
  if (core.owner_record != nullptr) {
    const bool abandoned = core.owner_record[0] != '\0';
    std::memcpy(core.owner_record, record, kOwnerRecordBytes);
    MoveChangeCount(core, true);
    return abandoned;
  }
  char held[kOwnerRecordBytes];
  const bool abandoned = pread(core.lock_fd, held, sizeof held, 0) > 0 && held[0] != '\0';
  if (pwrite(core.lock_fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) {
    // Without the id a later abandonment goes unnoticed; the lock still holds.
  }
  MoveChangeCount(core, true);
  return abandoned;
}

void ClearLockFile(const MutexCore& core) {
  if (core.owner_record != nullptr) {
    std::memset(core.owner_record, 0, kOwnerRecordBytes);
    MoveChangeCount(core, false);
    return;
  }
  // The file keeps its size (another process may have it mapped): the
  // record is zeroed in place.
  const char none[kOwnerRecordBytes] = {};
  if (pwrite(core.lock_fd, none, sizeof none, 0) != static_cast<ssize_t>(sizeof none)) {
    // A leftover id would make the next owner see an abandonment; nothing else
    // can be done here.
  }
  MoveChangeCount(core, false);
}

enum class FileLockResult { kLocked, kTimeout, kFailed };

// Polls for the exclusive lock with short sleeps until the deadline.
FileLockResult LockFileUntil(int fd, std::optional<Clock::time_point> deadline) {
  auto pause = std::chrono::microseconds(500);
  constexpr auto kMaxPause = std::chrono::milliseconds(5);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLockResult::kLocked;
    if (errno != EWOULDBLOCK && errno != EINTR) return FileLockResult::kFailed;
    auto now = Clock::now();
    if (deadline && now >= *deadline) return FileLockResult::kTimeout;
    auto sleep = std::chrono::duration_cast<Clock::duration>(pause);
    if (deadline) sleep = std::min(sleep, *deadline - now);
    std::this_thread::sleep_for(sleep);
    pause = std::min<std::chrono::microseconds>(pause * 2, kMaxPause);
  }
}

// ---- ownership by threads ---------------------------------------------------------

void AbandonIfOwned(MutexCore& core);

// The mutexes the calling thread owns; when the thread ends they are
// abandoned, as on Windows.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexCore>> cores;
  ~OwnedMutexes() {
    for (auto& weak : cores) {
      if (auto core = weak.lock()) AbandonIfOwned(*core);
    }
  }
};
thread_local OwnedMutexes t_owned;

void TrackOwned(const std::shared_ptr<MutexCore>& core) { t_owned.cores.push_back(core); }

void UntrackOwned(const MutexCore* core) {
  auto& cores = t_owned.cores;
  cores.erase(std::remove_if(cores.begin(), cores.end(),
                             [&](const std::weak_ptr<MutexCore>& w) {
                               auto locked = w.lock();
                               return !locked || locked.get() == core;
                             }),
              cores.end());
}

void AbandonIfOwned(MutexCore& core) {
  std::lock_guard lock(core.m);
  if (core.owner != std::this_thread::get_id()) return;
  core.owner = std::thread::id();
  core.count = 0;
  core.abandoned = true;
  // The owner's id stays in the lock file so other processes see the
  // abandonment too.
  if (core.lock_fd >= 0) FlockRetry(core.lock_fd, LOCK_UN);
  core.cv.notify_all();
}

// Makes the calling thread the owner; the core's mutex is held.
DWORD BecomeOwner(const std::shared_ptr<MutexCore>& core, bool abandoned_file) {
  core->owner = std::this_thread::get_id();
  core->count = 1;
  bool abandoned = core->abandoned || abandoned_file;
  core->abandoned = false;
  TrackOwned(core);
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

DWORD WaitMutex(const std::shared_ptr<MutexCore>& core, DWORD timeout_ms) {
  auto deadline = DeadlineAfter(timeout_ms);
  std::unique_lock lock(core->m);
  const auto self = std::this_thread::get_id();
  if (core->owner == self) {
    ++core->count;
    // A nested taking moves the count on too: whatever the owner does
    // under it is a change to anyone who read the count before.
    if (core->lock_fd >= 0) MoveChangeCount(*core, true);
    return WAIT_OBJECT_0;
  }
  auto free_here = [&] { return core->owner == std::thread::id() && !core->acquiring; };
  if (deadline) {
    if (!core->cv.wait_until(lock, *deadline, free_here)) return WAIT_TIMEOUT;
  } else {
    core->cv.wait(lock, free_here);
  }
  if (core->lock_fd < 0) return BecomeOwner(core, false);

  // Free within the process: now take the lock file, which another process
  // may hold. Other threads of this process wait until this try ends.
  core->acquiring = true;
  lock.unlock();
  FileLockResult got = LockFileUntil(core->lock_fd, deadline);
  int error = errno;
  bool abandoned_file = got == FileLockResult::kLocked && TakeOverLockFile(*core);
  lock.lock();
  core->acquiring = false;
  core->cv.notify_all();
  switch (got) {
    case FileLockResult::kLocked:
      return BecomeOwner(core, abandoned_file);
    case FileLockResult::kTimeout:
      return WAIT_TIMEOUT;
    case FileLockResult::kFailed:
      break;
  }
  SetLastError(Win32ErrorFromErrno(error));
  return WAIT_FAILED;
}

bool ReleaseCore(MutexCore& core) {
  std::lock_guard lock(core.m);
  if (core.owner != std::this_thread::get_id() || core.count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--core.count == 0) {
    if (core.lock_fd >= 0) {
      ClearLockFile(core);
      FlockRetry(core.lock_fd, LOCK_UN);
    }
  } else if (core.lock_fd >= 0) {
    MoveChangeCount(core, true);
  }
  if (core.count == 0) {
    core.owner = std::thread::id();
    UntrackOwned(&core);
    core.cv.notify_all();
  }
  return true;
}

// ---- the mutexes of this process, by name ------------------------------------

struct MutexRegistry {
  std::mutex m;
  std::map<std::string, std::weak_ptr<MutexCore>, std::less<>> by_name;
};

MutexRegistry& Registry() {
  static MutexRegistry registry;
  return registry;
}

enum class OpenMode { kCreate, kOpenExisting };

std::shared_ptr<MutexCore> OpenNamedCore(std::string_view name, OpenMode mode, bool initially_owned,
                                         bool* already_existed) {
  auto& registry = Registry();
  std::lock_guard registry_lock(registry.m);
  if (auto it = registry.by_name.find(name); it != registry.by_name.end()) {
    if (auto core = it->second.lock()) {
      if (already_existed) *already_existed = true;
      SetLastError(mode == OpenMode::kCreate ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
      return core;
    }
    registry.by_name.erase(it);
  }

  LockPlace place = GetLockPlace();
  std::string base = place.folder + place.stem + "-" + EncodeName(name);
  CreationGuard guard(place);
  if (!guard.ok()) {
    SetLastError(Win32ErrorFromErrno(guard.error()));
    return nullptr;
  }

  auto core = std::make_shared<MutexCore>();
  core->name = std::string(name);
  int ref_flags = O_RDWR | O_CLOEXEC | (mode == OpenMode::kCreate ? O_CREAT : 0);
  core->ref_fd = open((base + ".ref").c_str(), ref_flags, 0600);
  if (core->ref_fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno));
    return nullptr;
  }
  // Every process that has the mutex open holds the reference file shared:
  // an exclusive try succeeds only when no other process has it open.
  bool existed = false;
  if (FlockRetry(core->ref_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      SetLastError(Win32ErrorFromErrno(errno));
      return nullptr;
    }
    existed = true;
  }
  if (!existed && mode == OpenMode::kOpenExisting) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (FlockRetry(core->ref_fd, LOCK_SH) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  core->lock_fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (core->lock_fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  core->owner_record = MapOwnerRecord(core->lock_fd);
  if (!existed) {
    // A fresh mutex: nobody else has it open, so its lock is free; forget an
    // owner id left by a process that ended long ago.
    if (FlockRetry(core->lock_fd, LOCK_EX | LOCK_NB) == 0) {
      ClearLockFile(*core);
      if (initially_owned) {
        TakeOverLockFile(*core);
        std::lock_guard lock(core->m);
        BecomeOwner(core, false);
      } else {
        FlockRetry(core->lock_fd, LOCK_UN);
      }
    }
  }
  registry.by_name[core->name] = core;
  if (already_existed) *already_existed = existed;
  SetLastError(existed && mode == OpenMode::kCreate ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return core;
}

// ---- handles ----------------------------------------------------------------------

struct HandleEntry {
  std::shared_ptr<CNamedMutex> mutex;
  std::shared_ptr<CEvent> event;
};

struct HandleTable {
  std::mutex m;
  std::unordered_map<std::uintptr_t, HandleEntry> entries;
  std::uintptr_t next = 0x100;
  std::map<std::string, std::weak_ptr<CEvent>, std::less<>> events_by_name;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

HANDLE AddHandle(HandleEntry entry) {
  auto& table = Handles();
  std::lock_guard lock(table.m);
  std::uintptr_t value = table.next;
  table.next += 4;
  table.entries.emplace(value, std::move(entry));
  return reinterpret_cast<HANDLE>(value);
}

std::optional<HandleEntry> FindHandle(HANDLE handle) {
  auto& table = Handles();
  std::lock_guard lock(table.m);
  auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return it->second;
}

HANDLE AddMutexHandle(std::unique_ptr<CNamedMutex> mutex) {
  if (!mutex) return nullptr;
  DWORD error = GetLastError();  // keep ERROR_ALREADY_EXISTS for the caller
  HANDLE handle = AddHandle(HandleEntry{std::shared_ptr<CNamedMutex>(std::move(mutex)), nullptr});
  SetLastError(error);
  return handle;
}

}  // namespace

// ---- CNamedMutex ------------------------------------------------------------------

CNamedMutex::CNamedMutex(std::shared_ptr<MutexCore> core) : core_(std::move(core)) {}
CNamedMutex::~CNamedMutex() = default;

std::unique_ptr<CNamedMutex> CNamedMutex::Create(std::string_view name, bool initially_owned,
                                                 bool* already_existed) {
  std::shared_ptr<MutexCore> core;
  if (name.empty()) {
    core = std::make_shared<MutexCore>();
    if (initially_owned) {
      std::lock_guard lock(core->m);
      BecomeOwner(core, false);
    }
    if (already_existed) *already_existed = false;
    SetLastError(ERROR_SUCCESS);
  } else {
    core = OpenNamedCore(name, OpenMode::kCreate, initially_owned, already_existed);
    if (!core) return nullptr;
  }
  return std::unique_ptr<CNamedMutex>(new CNamedMutex(std::move(core)));
}

std::unique_ptr<CNamedMutex> CNamedMutex::CreateInProcess(std::string_view name) {
  auto core = std::make_shared<MutexCore>();
  core->name = std::string(name);
  return std::unique_ptr<CNamedMutex>(new CNamedMutex(std::move(core)));
}

std::unique_ptr<CNamedMutex> CNamedMutex::Open(std::string_view name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  auto core = OpenNamedCore(name, OpenMode::kOpenExisting, false, nullptr);
  if (!core) return nullptr;
  return std::unique_ptr<CNamedMutex>(new CNamedMutex(std::move(core)));
}

DWORD CNamedMutex::Wait(DWORD timeout_ms) { return WaitMutex(core_, timeout_ms); }

bool CNamedMutex::Release() { return ReleaseCore(*core_); }

const std::string& CNamedMutex::Name() const { return core_->name; }

bool CNamedMutex::IsOwnedByCallingThread() const {
  std::lock_guard lock(core_->m);
  return core_->owner == std::this_thread::get_id() && core_->count > 0;
}

bool CNamedMutex::ReadChangeCount(std::uint64_t& count) const {
  if (core_->lock_fd < 0 || core_->owner_record == nullptr) return false;
  count = ChangeCountOf(*core_).load(std::memory_order_seq_cst);
  return true;
}

// ---- CEvent -----------------------------------------------------------------------

CEvent::CEvent(bool manual_reset, bool initially_set) : core_(std::make_unique<EventCore>()) {
  core_->manual_reset = manual_reset;
  core_->set = initially_set;
}

CEvent::~CEvent() = default;

void CEvent::Set() {
  std::lock_guard lock(core_->m);
  core_->set = true;
  if (core_->manual_reset) {
    core_->cv.notify_all();
  } else {
    core_->cv.notify_one();
  }
}

void CEvent::Reset() {
  std::lock_guard lock(core_->m);
  core_->set = false;
}

DWORD CEvent::Wait(DWORD timeout_ms) {
  auto deadline = DeadlineAfter(timeout_ms);
  std::unique_lock lock(core_->m);
  auto is_set = [&] { return core_->set; };
  if (deadline) {
    if (!core_->cv.wait_until(lock, *deadline, is_set)) return WAIT_TIMEOUT;
  } else {
    core_->cv.wait(lock, is_set);
  }
  if (!core_->manual_reset) core_->set = false;
  return WAIT_OBJECT_0;
}

// ---- Win32-style functions ----------------------------------------------------------

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initial_owner, const char* name) {
  return AddMutexHandle(CNamedMutex::Create(name ? name : "", initial_owner != FALSE));
}

HANDLE OpenMutex(DWORD, BOOL, const char* name) {
  return AddMutexHandle(CNamedMutex::Open(name ? name : ""));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto entry = FindHandle(mutex);
  if (!entry || !entry->mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return entry->mutex->Release() ? TRUE : FALSE;
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, const char* name) {
  std::shared_ptr<CEvent> event;
  bool existed = false;
  if (name && *name) {
    auto& table = Handles();
    std::lock_guard lock(table.m);
    std::erase_if(table.events_by_name, [](const auto& item) { return item.second.expired(); });
    auto& slot = table.events_by_name[name];
    event = slot.lock();
    existed = event != nullptr;
    if (!event) {
      event = std::make_shared<CEvent>(manual_reset != FALSE, initial_state != FALSE);
      slot = event;
    }
  } else {
    event = std::make_shared<CEvent>(manual_reset != FALSE, initial_state != FALSE);
  }
  HANDLE handle = AddHandle(HandleEntry{nullptr, std::move(event)});
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL SetEvent(HANDLE event) {
  auto entry = FindHandle(event);
  if (!entry || !entry->event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  entry->event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto entry = FindHandle(event);
  if (!entry || !entry->event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  entry->event->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) {
  auto entry = FindHandle(handle);
  if (!entry) return WAIT_FAILED;
  if (entry->mutex) return entry->mutex->Wait(timeout_ms);
  return entry->event->Wait(timeout_ms);
}

BOOL CloseHandle(HANDLE handle) {
  HandleEntry closing;  // destroyed after the table's lock is dropped
  {
    auto& table = Handles();
    std::lock_guard lock(table.m);
    auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.entries.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    closing = std::move(it->second);
    table.entries.erase(it);
  }
  return TRUE;
}
