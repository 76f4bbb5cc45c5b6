#pragma once
// CWatchMonitor: the monitor thread's view of the watched folders. It keeps
// the table of watches (one per folder, following renamed folders), turns
// the records of each read from the watch descriptor into notices for the
// sink, and adds watches to folders that appear in a subtree watch. It is
// used by one thread only (the watcher's monitor thread; tests drive it
// directly with byte buffers).
//
// From records to notices:
// - a created file is added once its writer closes it; a file still open
//   60 s after its last write is not reported at that point, only when the
//   close comes; a file moved in is added at once; only supported media
//   files are added, folders never;
// - a file or folder deleted, or moved out of the watched folders, is
//   removed; a move out and a move in with one cookie is a rename (a move
//   out waits a short time for its partner, also across reads), except
//   that a file renamed while its writer still has it open is only
//   reported at the close, under its new name, and a finished file renamed
//   from a name that is no media file to one that is (a download written
//   under a temporary name) is added;
// - a folder that appears (created or moved in) under a subtree watch is
//   watched and listed once; its supported files that no record of the same
//   read announces are added then;
// - an event-queue overflow resolves the waiting moves and reports that
//   changes were lost;
// - a watched folder that is removed, moved away or unmounted ends its
//   record's watch (the record is marked failed, with a trace line).
// File notices need FILE_NOTIFY_CHANGE_FILE_NAME in the watch's filter,
// folder notices FILE_NOTIFY_CHANGE_DIR_NAME; other changes are ignored.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/detect/folder_change_poster.h"
#include "import/detect/watch_record.h"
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

  CWatchMonitor(IWatchBackend& backend, IFolderChangeSink& sink);

  // Watches the record's folder (and every folder below it for a subtree
  // watch). 0, or a Win32 error code with nothing of the record watched.
  DWORD AddRecord(CWatchRecord& record);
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

  void HandleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                   Clock::time_point now);
  void MovedIn(const Watch& watch, const std::string& path, std::uint32_t cookie, bool isDir);
  // Watches `folder` (and, descending, its sub-folders) for the owners;
  // with `list` the supported files found become candidates. Returns the
  // folder's descriptor, or -errno for the folder itself or a watch limit.
  int WatchTree(const std::string& folder, const std::vector<CWatchRecord*>& owners, bool list,
                DWORD listFilter);
  int AddOwnedWatch(const std::string& folder, const std::vector<CWatchRecord*>& owners);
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
  std::unordered_map<int, Watch> m_watches;
  std::unordered_map<std::string, int> m_watchOfPath;
  std::unordered_map<CWatchRecord*, int> m_roots;
  // Created files waiting for their writer's close.
  std::unordered_set<std::string> m_created;
  // Files found by listing a new folder, with the filter they report under.
  std::unordered_map<std::string, DWORD> m_listed;
  std::vector<std::string> m_listedOrder;
  std::deque<WaitingMove> m_moves;
};
