#pragma once
// CDirectoryWatcher: reports file-name changes in the watched folders while
// the program runs, through a sink (the folder-change poster in the
// program).
//
// One inotify descriptor and one monitor thread serve every watched folder;
// the thread waits with poll on the descriptor and on an eventfd that
// carries the callers' requests and the stop. A record per watched folder
// keeps its folder, filter, subtree flag and result. The callers' side and
// the monitor meet in a handshake per record: watching a folder waits for
// the monitor's answer to the start (whether the folder could be watched);
// unwatching waits for the monitor to drop the record's watches, pumping
// the calling UI thread's messages meanwhile.
//
// Watching a folder with its subtree may wait only for the folder itself
// (kWalkInBackground): the folders below it are then watched by the
// monitor thread afterwards, a slice at a time between the changes it
// reports (IsWalking tells whether it still does), so that restarting the
// watch of a large tree does not hold up the calling thread. The walk takes
// the folders in name order, as a scan does; a sync that walks beside it
// waits for each folder's watch before it reads the folder
// (WaitUntilWatched).
//
// Calls may nest: a message handled while an unwatch waits may unwatch or
// watch again. The latest call wins: an outer UnwatchAll whose monitor
// thread a nested call has already ended (and perhaps replaced) leaves it
// at that.
//
// Locks: the record array is guarded by the watcher's lock, taken only by
// the callers. The monitor never takes it: a folder that cannot be watched
// any more (removed, moved away, unmounted) is marked failed by the monitor
// and removed by the closing side, so unwatching can never wait on a
// monitor that waits for it.

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "import/detect/folder_change_poster.h"
#include "import/detect/watch_record.h"
#include "import/detect/watched_folder_set.h"
#include "platform/win/types.h"

class CWatchMonitor;

class CDirectoryWatcher {
 public:
  explicit CDirectoryWatcher(IFolderChangeSink& sink);
  virtual ~CDirectoryWatcher();
  CDirectoryWatcher(const CDirectoryWatcher&) = delete;
  CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

  // Watches a folder (with `subtree`, every folder below it too). 0, or a
  // Win32 error code: 87 for an empty path or a filter of 0, 161 when the
  // path is not an existing folder, 14 when no record can be made, 164 when
  // the monitor thread cannot be started, 1816 when the system's watch limit
  // is reached (nothing of that folder is watched), else the error of
  // watching the folder (5 access denied, ...). A folder watched already is
  // unwatched first, so the new watch replaces it.
  // With kWaitForSubtree the call returns once every folder below is
  // watched too; with kWalkInBackground once the folder itself is, the
  // monitor thread watching the others afterwards (a watch limit reached
  // then ends the record: nothing of it watched, IsWatching false).
  enum WalkMode { kWaitForSubtree, kWalkInBackground };
  DWORD WatchDirectory(const std::string& path, DWORD filter, BOOL subtree, WalkMode walk = kWaitForSubtree);
  // Ends that folder's watch; whether there was one (also a failed one).
  bool UnwatchDirectory(const std::string& path);
  // Ends every watch and the monitor thread; false when no thread ran.
  bool UnwatchAll();
  // Whether the monitor thread runs.
  bool IsRunning() const { return m_running.load(); }
  // Whether the folder has a record that still watches (false once the
  // monitor dropped the folder).
  bool IsWatching(const std::string& path);
  // Whether the monitor is still watching the folders below folders
  // watched with their subtree.
  bool IsWalking() const { return m_walking.load(); }

  // While set (a sync walks the watched folders beside the monitor's walk),
  // each folder the monitor watches is noted, so that WaitUntilWatched
  // tells when a folder's watch exists; turning it off forgets them. Any
  // thread.
  void SetNoteWatchedFolders(bool note) { m_watched.SetNoting(note); }
  // Waits until the folder (device and inode) is watched (true), or until
  // no watch of it is coming: the monitor's walks are over or watching
  // ended, or `stop` returns true (false). Without noting, that is until
  // the walks are over. Any thread but the monitor's.
  bool WaitUntilWatched(dev_t device, ino_t inode, const std::function<bool()>& stop);

  // While set, a folder renamed inside a subtree watch is listed as a
  // folder moved in is: its supported files are reported added (a sync
  // walking meanwhile may have missed them). Any thread.
  void SetListMovedFolders(bool list) { m_listMoved = list; }
  // The folders whose contents are never watched (a scan's skipped
  // folders); they apply from the next start of the monitor thread.
  void SetSkippedFolders(std::vector<std::string> folders);
  // Called on the monitor thread with each folder below a watched folder
  // before it is listed; tests hold the walk there. Applies from the next
  // start of the monitor thread.
  void SetWalkHook(std::function<void(const std::string&)> hook);

 private:
  struct Command {
    CWatchRecord::Operation operation;
    CWatchRecord* record;
  };
  class Backend;

  DWORD Start(CWatchRecord& record);
  void Close(CWatchRecord& record);
  void Send(CWatchRecord& record, CWatchRecord::Operation operation);
  bool UnwatchLocked(const std::string& path);
  // Ends the monitor thread of `generation` and joins it, handling the
  // calling thread's messages meanwhile; returns at once when a call made
  // by one of those messages has ended that thread first.
  void StopThread(unsigned generation);
  bool EndedSince(unsigned generation) const { return m_generation != generation || !m_thread.joinable(); }
  void Wake();
  void MonitorThread();
  bool RunCommands();
  void CloseDescriptors();

  IFolderChangeSink& m_sink;
  std::recursive_mutex m_lock;  // the record array
  std::vector<std::unique_ptr<CWatchRecord>> m_records;  // null: an empty slot

  int m_inotify = -1;
  int m_wake = -1;
  std::unique_ptr<Backend> m_backend;
  std::unique_ptr<CWatchMonitor> m_monitor;  // used on the monitor thread only
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_threadDone{false};
  std::atomic<bool> m_walking{false};
  std::atomic<bool> m_listMoved{false};
  CWatchedFolderSet m_watched;
  unsigned m_generation = 0;  // monitor threads started so far
  std::vector<std::string> m_skipped;
  std::function<void(const std::string&)> m_walkHook;

  std::mutex m_commandLock;
  std::deque<Command> m_commands;
};
