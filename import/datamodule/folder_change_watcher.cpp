#include "import/datamodule/folder_change_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "idl/messages.h"
#include "platform/win/trace_file.h"
#include "import/detect/file_notify_reader.h"
#include "platform/ui/window/ui_thread_call.h"
#include "platform/ui/window/window.h"

namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kWatchMask = kFolderEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Everything one watch uses. The thread holds it too, so that a thread that
// outlives its stop never reaches the next watch's state.
struct WatchState {
  HWND window = nullptr;
  std::string path;
  int inotifyFd = -1;
  int stopFd = -1;
  std::atomic<bool> run{true};
  // A refresh is queued and not yet handed to the window.
  std::atomic<bool> pending{false};
  std::map<int, std::string> folders;  // watch descriptor -> folder (the thread's)
  int rootWatch = -1;
  std::atomic<std::size_t> folderCount{0};
  std::atomic<std::size_t> recordCount{0};
  std::mutex endMutex;
  std::condition_variable endSignal;
  bool ended = false;

  ~WatchState() {
    if (inotifyFd >= 0) ::close(inotifyFd);
    if (stopFd >= 0) ::close(stopFd);
  }
};

// The watch of the process and its thread, guarded by the mutex. They are
// never destroyed, so that a watch still running when the process ends
// does not end it.
std::mutex& g_mutex = *new std::mutex;
std::shared_ptr<WatchState>& g_current = *new std::shared_ptr<WatchState>;
std::thread& g_thread = *new std::thread;

bool IsCurrent(const std::shared_ptr<WatchState>& state) {
  std::lock_guard lock(g_mutex);
  return g_current == state;
}

// Hands one refresh to the window on the UI thread; none while one waits.
// Through the window layer's queue, which orders the hand-over of the
// state for the thread sanitizer too.
void RequestRefresh(const std::shared_ptr<WatchState>& state) {
  if (state->pending.exchange(true)) return;
  const bool queued = PostToUiThread([state] {
    state->pending = false;
    // A refresh of a watch that has ended since is dropped.
    if (!IsCurrent(state)) return;
    ::SendMessage(state->window, WM_FOLDERTREE_REFRESH, 0, 0);
  });
  if (!queued) state->pending = false;
}

// Watches a folder and the folders below it, breadth first, up to the
// limit. False when the folder itself cannot be watched.
bool WatchTree(WatchState& state, const std::string& top) {
  std::deque<std::string> queue{top};
  bool first = true;
  while (!queue.empty() && state.run) {
    if (state.folders.size() >= kMaxWatchedFolders) {
      WriteTrace(0, "Folder watch: %zu folders watched; %s and %zu more folders are not\n", state.folders.size(),
                 queue.front().c_str(), queue.size() - 1);
      break;
    }
    const std::string folder = std::move(queue.front());
    queue.pop_front();
    const int wd = ::inotify_add_watch(state.inotifyFd, folder.c_str(), kWatchMask);
    if (wd < 0) {
      if (first) return false;
      continue;
    }
    first = false;
    state.folders[wd] = folder;
    state.folderCount = state.folders.size();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      // Links to folders are not followed: a link back up would loop.
      if (entry->d_type != DT_DIR) continue;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // In name order, so that which folders a limited watch takes does not
    // depend on the file system's order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) queue.push_back(folder + (folder.back() == '/' ? "" : "/") + name);
  }
  return !first;
}

void Unwatch(WatchState& state, const std::string& folder) {
  for (auto it = state.folders.begin(); it != state.folders.end();) {
    const std::string& path = it->second;
    if (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                           path[folder.size()] == '/')) {
      ::inotify_rm_watch(state.inotifyFd, it->first);
      it = state.folders.erase(it);
    } else {
      ++it;
    }
  }
  state.folderCount = state.folders.size();
}

// Reads what inotify has; false when the watched folder itself is gone.
bool ReadChanges(const std::shared_ptr<WatchState>& shared) {
  WatchState& state = *shared;
  alignas(inotify_event) std::uint8_t buffer[16384];
  bool changed = false;
  bool alive = true;
  std::vector<std::string> madeFolders;
  while (true) {
    const ssize_t got = ::read(state.inotifyFd, buffer, sizeof(buffer));
    if (got <= 0) break;
    CFileNotifyReader reader(buffer, static_cast<std::size_t>(got));
    for (bool more = reader.IsValid(); more; more = reader.Next()) {
      ++state.recordCount;
      const std::uint32_t mask = reader.GetAction();
      const auto folder = state.folders.find(reader.GetWatch());
      if (mask & IN_Q_OVERFLOW) {
        changed = true;
        continue;
      }
      if (mask & IN_IGNORED) {
        if (reader.GetWatch() == state.rootWatch) alive = false;
        if (folder != state.folders.end()) state.folders.erase(folder);
        state.folderCount = state.folders.size();
        continue;
      }
      if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && reader.GetWatch() == state.rootWatch) {
        alive = false;
        continue;
      }
      if (!(mask & IN_ISDIR) || !(mask & kFolderEvents) || folder == state.folders.end()) continue;
      changed = true;
      const std::string path = reader.GetFullPath(folder->second);
      if (mask & (IN_CREATE | IN_MOVED_TO)) {
        madeFolders.push_back(path);
      } else if (mask & IN_MOVED_FROM) {
        Unwatch(state, path);
      }
    }
  }
  // The refresh goes first; the new folders are watched right after it (a
  // folder made inside one meanwhile is found by its walk).
  if (changed && alive) RequestRefresh(shared);
  if (alive) {
    for (const std::string& folder : madeFolders) WatchTree(state, folder);
  }
  return alive;
}

void FolderChangeThread(std::shared_ptr<WatchState> shared) {
  WatchState& state = *shared;
  if (WatchTree(state, state.path)) {
    state.rootWatch = state.folders.begin() != state.folders.end() ? state.folders.begin()->first : -1;
    for (const auto& [wd, folder] : state.folders) {
      if (folder == state.path) state.rootWatch = wd;
    }
    pollfd waits[2] = {{state.inotifyFd, POLLIN, 0}, {state.stopFd, POLLIN, 0}};
    while (state.run) {
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (!state.run || (waits[1].revents & POLLIN)) break;
      if ((waits[0].revents & POLLIN) && !ReadChanges(shared)) break;
      if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    }
  }
  state.folderCount = 0;
  std::lock_guard lock(state.endMutex);
  state.ended = true;
  state.endSignal.notify_all();
}

}  // namespace

bool StartFolderWatch(HWND window, const std::string& path) {
  StopFolderWatch();
  // Only a native folder path is watched: the stand-in path of a folder
  // without one ("C:\") would take the whole root file system.
  if (path.empty() || path.front() != '/') return false;
  auto state = std::make_shared<WatchState>();
  state->window = window;
  state->path = path;
  while (state->path.size() > 1 && state->path.back() == '/') state->path.pop_back();
  state->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  state->stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->inotifyFd < 0 || state->stopFd < 0) {
    WriteTrace(0, "Folder watch: %s cannot be watched: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::lock_guard lock(g_mutex);
  g_current = state;
  g_thread = std::thread(FolderChangeThread, state);
  return true;
}

bool StopFolderWatch() {
  std::shared_ptr<WatchState> state;
  std::thread thread;
  {
    std::lock_guard lock(g_mutex);
    state = std::move(g_current);
    thread = std::move(g_thread);
  }
  if (!state) return true;
  state->run = false;
  const std::uint64_t one = 1;
  if (::write(state->stopFd, &one, sizeof(one)) < 0) {
    // The run flag still ends the thread at its next wake-up.
  }
  bool ended = false;
  {
    std::unique_lock lock(state->endMutex);
    ended = state->endSignal.wait_for(lock, std::chrono::milliseconds(kFolderWatchJoinMs),
                                      [&] { return state->ended; });
  }
  if (ended) {
    if (thread.joinable()) thread.join();
    return true;
  }
  WriteTrace(0, "Folder watch: the thread of %s did not end within %d ms\n", state->path.c_str(), kFolderWatchJoinMs);
  if (thread.joinable()) thread.detach();
  return false;
}

bool IsFolderWatchRunning() {
  std::lock_guard lock(g_mutex);
  if (!g_current) return false;
  std::lock_guard endLock(g_current->endMutex);
  return !g_current->ended;
}

std::size_t FolderWatchFolderCount() {
  std::lock_guard lock(g_mutex);
  return g_current ? g_current->folderCount.load() : 0;
}

std::size_t FolderWatchRecordCount() {
  std::lock_guard lock(g_mutex);
  return g_current ? g_current->recordCount.load() : 0;
}
