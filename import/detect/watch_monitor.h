#pragma once
// CWatchMonitor: the monitor thread's view of the watched folders. It keeps
// the table of watches (one per folder, following renamed folders), turns
// the records of each read from the watch descriptor into notices for the
// sink, and adds watches to folders that appear in a subtree watch. It is
// used by one thread only (the watcher's monitor thread; tests drive it
// directly with byte buffers).
//
// What is watched follows the scan's entry rules (scannable_entry.h): a
// subtree watch enters no skipped folder, no trash folder, no link to a
// folder and no folder of another file system than the watched folder's;
// files in a skipped folder are never added.
//
// From records to notices:
// - a created file is added once its writer closes it; a file still open
//   60 s after its last write is not reported at that point, only when the
//   close comes; a file that was empty at that close (made first, written
//   by a later open) is added again at each later close until it has
//   content; a file that was there already is added again when a writer
//   closes it (written over: the library reads its media again), unless a
//   listing of its new folder has just reported it as it is; a file moved
//   in is added at once (over a file that was there: the same); only
//   supported media files are added, folders never;
// - a file or folder deleted, or moved out of the watched folders, is
//   removed, and so is one moved to where a scan never looks (a skipped
//   folder, a trash folder); a move out and a move in with one cookie is a
//   rename (a move out waits a short time for its partner, also across
//   reads), except that a file renamed while its writer still has it open
//   is only reported at the close, under its new name, and a finished file
//   renamed from a name that is no media file to one that is (a download
//   written under a temporary name) is added;
// - a folder that appears (created or moved in) under a subtree watch is
//   watched and listed once; its supported files that no record of the same
//   read announces are added then (an empty one at its writer's close);
//   while a scan walks (SetListMovedFolders) a folder renamed inside the
//   watch is listed so too;
// - an event-queue overflow resolves the waiting moves and reports that
//   changes were lost;
// - a watched folder that is removed, moved away or unmounted ends its
//   record's watch (the record is marked failed, with a trace line).
// File notices need FILE_NOTIFY_CHANGE_FILE_NAME in the watch's filter,
// folder notices FILE_NOTIFY_CHANGE_DIR_NAME; other changes are ignored.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/detect/folder_change_poster.h"
#include "import/detect/scannable_entry.h"
#include "import/detect/watch_record.h"
#include "import/detect/watched_folder_set.h"
#include "platform/win/types.h"

// The watch operations the monitor needs (inotify in the watcher).
class IWatchBackend {
 public:
  virtual ~IWatchBackend() = default;
  // A watch on the folder: its descriptor (0 or more; the same one again
  // for a folder already watched), or -errno.
  virtual int AddWatch(const std::string& folder) = 0;
  virtual void RemoveWatch(int wd) = 0;
};

// Error code of a watch limit reached (ERROR_NOT_ENOUGH_QUOTA).
constexpr DWORD kWatchLimitError = 1816;

class CWatchMonitor {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a move out waits for its move in.
  static constexpr std::chrono::milliseconds kMovePairWait{50};
  // How long what a listing saw of a file is kept for its writer's close.
  static constexpr std::chrono::seconds kListedCloseWait{5};

  CWatchMonitor(IWatchBackend& backend, IFolderChangeSink& sink);

  // Watches the record's folder (and every folder below it for a subtree
  // watch). 0, or a Win32 error code with nothing of the record watched.
  DWORD AddRecord(CWatchRecord& record);
  // Watches the record's folder and, for a subtree watch, leaves the
  // folders below it to ContinueWalks: 0, or the error of watching the
  // folder itself. A watch limit reached on the way down ends the record
  // (marked failed, nothing of it watched).
  DWORD StartRecord(CWatchRecord& record);
  // Whether folders of started records are still to be watched.
  bool IsWalking() const { return !m_walks.empty(); }
  // Lists up to `folders` folders of the walks, oldest record first.
  void ContinueWalks(std::size_t folders);
  // Drops every watch the record holds (nothing when it holds none).
  void RemoveRecord(CWatchRecord& record);

  // Handles the records of one read.
  void Dispatch(const std::uint8_t* data, std::size_t size, Clock::time_point now);
  // Every record read so far is handled: files found by listing new
  // folders that no record claimed are reported now.
  void OnDrained();
  // When the oldest waiting move out turns into a removal.
  std::optional<Clock::time_point> NextDeadline() const;
  // Reports the moves out whose wait ended.
  void OnTime(Clock::time_point now);

  // Listing long folder trees stops when this flag is set.
  void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
  // While this flag is set, a folder renamed or moved inside a subtree
  // watch is listed as one moved in is (its supported files reported
  // added): a scan walking the folders meanwhile may have passed its old
  // place before the move and its new one after it.
  void SetListMovedFolders(const std::atomic<bool>* list) { m_listMoved = list; }
  // The folders whose contents are never watched (a scan's skipped
  // folders).
  void SetSkippedFolders(std::vector<std::string> folders) { m_skipped = std::move(folders); }
  // Where each watched folder is noted (a scan waits there for the folders
  // it reads); none: nowhere.
  void SetWatchedFolders(CWatchedFolderSet* watched) { m_watched = watched; }
  // Called with each folder of a walk of ContinueWalks before it is listed
  // (tests hold the walk there).
  void SetWalkHook(std::function<void(const std::string&)> hook) { m_walkHook = std::move(hook); }

  std::size_t GetWatchCount() const { return m_watches.size(); }
  // The folder a descriptor watches (empty when none).
  std::string GetWatchPath(int wd) const;

 private:
  struct Watch {
    std::string path;
    std::vector<CWatchRecord*> owners;
  };
  struct WaitingMove {
    std::uint32_t cookie;
    std::string path;
    bool isDir;
    DWORD filter;
    Clock::time_point arrived;
  };

  // A subtree being watched: the folders watched but not listed yet, for
  // the owners, on one file system.
  struct Walk {
    std::vector<CWatchRecord*> owners;
    dev_t device;
    bool list;         // the supported files found become candidates
    DWORD listFilter;  // the filter they report under
    std::vector<std::string> pending;
  };

  void HandleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                   Clock::time_point now);
  void MovedIn(const Watch& watch, const std::string& path, std::uint32_t cookie, bool isDir);
  // Watches `folder` (and, descending, its sub-folders) for the owners;
  // with `list` the supported files found become candidates. Returns the
  // folder's descriptor, or -errno for the folder itself or a watch limit.
  int WatchTree(const std::string& folder, const std::vector<CWatchRecord*>& owners, bool list,
                DWORD listFilter);
  // Lists the walk's next folder: its scannable sub-folders on the walk's
  // file system are watched and queued. -ENOSPC at the watch limit, else 0.
  int WalkStep(Walk& walk);
  // Whether a subtree watch of `device` enters the folder.
  bool TakesFolder(const std::string& path, dev_t device) const;
  // Whether a scan looks at the path (by its place and name alone).
  bool TakesPath(const std::string& path, bool isDir) const;
  void EndRecord(CWatchRecord* record, const char* why);
  DWORD WatchError(int err, const CWatchRecord& record);
  // Watches a folder for the owners: its descriptor, or -errno. `known`:
  // the folder's entry when the caller has read it (its device and inode).
  int AddOwnedWatch(const std::string& folder, const std::vector<CWatchRecord*>& owners,
                    const ScanEntry* known = nullptr);
  void DropOwner(int wd, CWatchRecord* record);
  void EndRecordsRootedAt(int wd, const char* why);
  void ForgetFolder(const std::string& folder);
  void RenameFolder(const std::string& oldPath, const std::string& newPath);
  void ResolveMove(const WaitingMove& move);
  void ReportAdded(const std::string& path, DWORD filter);
  void ReportRemoved(const std::string& path, bool isDir, DWORD filter);
  static DWORD FilterOf(const Watch& watch);
  static std::vector<CWatchRecord*> SubtreeOwners(const Watch& watch);

  IWatchBackend& m_backend;
  IFolderChangeSink& m_sink;
  const std::atomic<bool>* m_stop = nullptr;
  const std::atomic<bool>* m_listMoved = nullptr;
  std::unordered_map<int, Watch> m_watches;
  std::unordered_map<std::string, int> m_watchOfPath;
  std::unordered_map<CWatchRecord*, int> m_roots;
  // Created files waiting for their writer's close; true once one was
  // reported while still empty, so that a later close reports it again.
  std::unordered_map<std::string, bool> m_created;
  // Files found by listing a new folder, with the filter they report under.
  std::unordered_map<std::string, DWORD> m_listed;
  std::vector<std::string> m_listedOrder;
  // What a listing saw of each file it found, for a short while: a close
  // that follows (its writer was done when the folder was listed) reports
  // the file again only when it changed since. Oldest first.
  struct ListedStamp {
    FileStamp stamp;
    Clock::time_point seen;
  };
  std::unordered_map<std::string, ListedStamp> m_listedStamps;
  std::deque<std::pair<std::string, Clock::time_point>> m_listedStampOrder;
  std::deque<WaitingMove> m_moves;
  std::deque<Walk> m_walks;
  std::vector<std::string> m_skipped;
  std::function<void(const std::string&)> m_walkHook;
  CWatchedFolderSet* m_watched = nullptr;
};
