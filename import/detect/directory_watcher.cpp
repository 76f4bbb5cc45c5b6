#include "import/detect/directory_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

#include "platform/win/trace_file.h"
#include "import/detect/path_rule.h"
#include "import/detect/watch_monitor.h"
#include "platform/ui/window/window.h"
#include "platform/win/last_error.h"

namespace {

constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kBadPathname = 161;
constexpr DWORD kOutOfMemory = 14;
constexpr DWORD kMaxThreadsReached = 164;
constexpr DWORD kTooManyOpenFiles = 4;
constexpr DWORD kOperationAborted = 995;
// How long the closing side waits for the monitor thread before it says so
// in the trace (it goes on waiting: the thread only ever ends by itself).
constexpr auto kJoinBound = std::chrono::seconds(10);
// Folders the monitor lists between two looks at its requests and changes.
constexpr std::size_t kWalkSlice = 64;

// What a watch listens to: names that appear, go or move, closes after
// writing, and the end of the folder itself.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                     IN_EXCL_UNLINK;

DWORD ErrorFromErrno(int err) { return err == EMFILE ? kTooManyOpenFiles : Win32ErrorFromErrno(err); }

}  // namespace

class CDirectoryWatcher::Backend : public IWatchBackend {
 public:
  explicit Backend(int fd) : m_fd(fd) {}
  int AddWatch(const std::string& folder) override {
    const int wd = ::inotify_add_watch(m_fd, folder.c_str(), kWatchMask);
    return wd >= 0 ? wd : -errno;
  }
  void RemoveWatch(int wd) override { ::inotify_rm_watch(m_fd, wd); }

 private:
  int m_fd;
};

CDirectoryWatcher::CDirectoryWatcher(IFolderChangeSink& sink) : m_sink(sink) {}

CDirectoryWatcher::~CDirectoryWatcher() {
  UnwatchAll();
  CloseDescriptors();
}

void CDirectoryWatcher::CloseDescriptors() {
  m_monitor.reset();
  m_backend.reset();
  if (m_inotify >= 0) ::close(m_inotify);
  if (m_wake >= 0) ::close(m_wake);
  m_inotify = -1;
  m_wake = -1;
}

void CDirectoryWatcher::Wake() {
  const std::uint64_t one = 1;
  if (m_wake >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
  }
}

void CDirectoryWatcher::Send(CWatchRecord& record, CWatchRecord::Operation operation) {
  record.Request(operation);
  {
    std::lock_guard lock(m_commandLock);
    m_commands.push_back({operation, &record});
  }
  Wake();
}

DWORD CDirectoryWatcher::Start(CWatchRecord& record) {
  Send(record, CWatchRecord::kStart);
  const bool answered = record.WaitAnswer([this] { return m_threadDone.load(); }, [] {});
  return answered ? record.GetResult() : kOperationAborted;
}

void CDirectoryWatcher::Close(CWatchRecord& record) {
  Send(record, CWatchRecord::kClose);
  // On the UI thread the wait keeps its messages flowing.
  record.WaitAnswer([this] { return m_threadDone.load(); }, [] { PumpMessages(); });
}

void CDirectoryWatcher::SetSkippedFolders(std::vector<std::string> folders) {
  std::lock_guard lock(m_lock);
  m_skipped = std::move(folders);
}

void CDirectoryWatcher::SetWalkHook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(m_lock);
  m_walkHook = std::move(hook);
}

DWORD CDirectoryWatcher::WatchDirectory(const std::string& path, DWORD filter, BOOL subtree, WalkMode walk) {
  if (path.empty() || filter == 0) return kInvalidParameter;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kBadPathname;

  std::lock_guard lock(m_lock);
  UnwatchLocked(path);
  // A thread on its way out (being stopped by an outer call, or ended by a
  // failure) is joined first; a new one takes its place.
  if (m_thread.joinable() && (m_stop || m_threadDone)) StopThread(m_generation);
  if (m_inotify < 0) {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return ErrorFromErrno(errno);
  }
  if (m_wake < 0) {
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) return ErrorFromErrno(errno);
  }
  std::unique_ptr<CWatchRecord> record;
  try {
    record = std::make_unique<CWatchRecord>(path, filter, subtree);
    record->walkInBackground = walk == kWalkInBackground;
  } catch (const std::bad_alloc&) {
    SetLastError(kOutOfMemory);
    return kOutOfMemory;
  }
  if (!m_thread.joinable()) {
    m_backend = std::make_unique<Backend>(m_inotify);
    m_monitor = std::make_unique<CWatchMonitor>(*m_backend, m_sink);
    m_monitor->SetStopFlag(&m_stop);
    m_monitor->SetListMovedFolders(&m_listMoved);
    m_monitor->SetSkippedFolders(m_skipped);
    m_monitor->SetWalkHook(m_walkHook);
    m_monitor->SetWatchedFolders(&m_watched);
    m_stop = false;
    m_threadDone = false;
    m_walking = false;
    ++m_generation;
    {
      std::lock_guard commandLock(m_commandLock);
      m_commands.clear();
    }
    try {
      m_thread = std::thread(&CDirectoryWatcher::MonitorThread, this);
    } catch (const std::system_error& error) {
      const DWORD code = error.code().value() != 0 ? ErrorFromErrno(error.code().value()) : 0;
      return code != 0 ? code : kMaxThreadsReached;
    }
    m_running = true;
  }
  const DWORD result = Start(*record);
  if (result != 0) return result;
  for (auto& slot : m_records) {
    if (!slot) {
      slot = std::move(record);
      return 0;
    }
  }
  m_records.push_back(std::move(record));
  return 0;
}

bool CDirectoryWatcher::UnwatchLocked(const std::string& path) {
  const std::string_view wanted = TrimTrailingSeparators(path);
  for (std::size_t i = 0; i < m_records.size(); ++i) {
    if (!m_records[i] || !IsSamePath(m_records[i]->root, wanted)) continue;
    // Out of the array first: the wait pumps messages, and a handler may
    // watch or unwatch meanwhile.
    std::unique_ptr<CWatchRecord> record = std::move(m_records[i]);
    Close(*record);
    return true;
  }
  return false;
}

bool CDirectoryWatcher::UnwatchDirectory(const std::string& path) {
  std::lock_guard lock(m_lock);
  return UnwatchLocked(path);
}

bool CDirectoryWatcher::IsWatching(const std::string& path) {
  std::lock_guard lock(m_lock);
  const std::string_view wanted = TrimTrailingSeparators(path);
  for (const auto& slot : m_records) {
    if (slot && IsSamePath(slot->root, wanted)) return !slot->failed;
  }
  return false;
}

bool CDirectoryWatcher::WaitUntilWatched(dev_t device, ino_t inode, const std::function<bool()>& stop) {
  return m_watched.WaitFor(device, inode, [&] { return stop() || !m_running || !m_walking; });
}

bool CDirectoryWatcher::UnwatchAll() {
  std::lock_guard lock(m_lock);
  if (!m_thread.joinable()) return false;
  const unsigned generation = m_generation;
  // Each close handles messages while it waits: one of them may watch a
  // folder (closed in the next round), or end the thread already, and the
  // records it knew went with it.
  while (!m_records.empty() && !EndedSince(generation)) {
    std::vector<std::unique_ptr<CWatchRecord>> records;
    records.swap(m_records);
    for (auto& record : records) {
      if (record && !EndedSince(generation)) Close(*record);
    }
  }
  if (!EndedSince(generation)) StopThread(generation);
  return true;
}

void CDirectoryWatcher::StopThread(unsigned generation) {
  m_stop = true;
  Wake();
  const auto start = std::chrono::steady_clock::now();
  bool reported = false;
  while (!m_threadDone) {
    PumpMessages();
    if (EndedSince(generation)) return;  // joined by a call made meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!reported && std::chrono::steady_clock::now() - start > kJoinBound) {
      WriteTrace(0, "Folder watch: the monitor thread has not ended after %d s\n",
                 static_cast<int>(kJoinBound.count()));
      reported = true;
    }
  }
  m_thread.join();
  m_running = false;
  m_walking = false;
  // The watches ended with the thread: what was noted of them is stale.
  m_watched.Clear();
  {
    // Requests that came after the thread's last answers name records
    // that are gone.
    std::lock_guard commandLock(m_commandLock);
    m_commands.clear();
  }
  CloseDescriptors();
}

bool CDirectoryWatcher::RunCommands() {
  std::deque<Command> commands;
  {
    std::lock_guard lock(m_commandLock);
    commands.swap(m_commands);
  }
  for (const Command& command : commands) {
    if (command.operation == CWatchRecord::kStart) {
      // In the background the folders below follow on this thread, and the
      // caller waits only for the folder itself.
      CWatchRecord& record = *command.record;
      const DWORD result = record.walkInBackground ? m_monitor->StartRecord(record) : m_monitor->AddRecord(record);
      m_walking = m_monitor->IsWalking();
      record.Answer(result);
    } else {
      m_monitor->RemoveRecord(*command.record);
      m_walking = m_monitor->IsWalking();
      command.record->Answer(0);
    }
  }
  return m_stop.load();
}

void CDirectoryWatcher::MonitorThread() {
  // Room for many records per read; aligned for the records' header.
  alignas(struct inotify_event) static thread_local std::uint8_t buffer[64 * 1024];
  pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (m_monitor->IsWalking()) {
      timeout = 0;  // a look at requests and changes, then the next slice
    } else if (const auto deadline = m_monitor->NextDeadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - CWatchMonitor::Clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) {
      WriteTrace(0, "Folder watch: poll failed (errno %d)\n", errno);
      break;
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof(count));
    }
    if (RunCommands()) break;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      while (!m_stop) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof(buffer));
        if (got > 0) {
          m_monitor->Dispatch(buffer, static_cast<std::size_t>(got), CWatchMonitor::Clock::now());
          continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) WriteTrace(0, "Folder watch: read failed (errno %d)\n", errno);
        break;
      }
      m_monitor->OnDrained();
    }
    m_monitor->OnTime(CWatchMonitor::Clock::now());
    if (m_monitor->IsWalking()) {
      m_monitor->ContinueWalks(kWalkSlice);
      m_walking = m_monitor->IsWalking();
    }
  }
  // Requests that came with the stop are answered, so that no caller waits
  // on a thread that is gone.
  m_threadDone = true;
  RunCommands();
  m_walking = false;
}
