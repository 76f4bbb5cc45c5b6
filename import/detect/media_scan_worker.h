#pragma once
// CMediaScanWorker: the thread that brings the media of the folder list
// into the library, in one of two modes:
// - import: walks the folders whose scan state matches a mask and hands
//   every supported file the library does not hold to it, folder by folder
//   (a batch boundary at each sub-folder);
// - sync: walks the watched folders, compares what it found with the
//   library, adds the new files and reports the media whose files are gone
//   (WM_MEDIA_FOLDER_CHANGE, 3);
// - list: adds a given list of files in order (the files that appeared in
//   the watched folders), each one its filter takes, in one batch, and
//   reads again the media of the files it names that the library holds and
//   that were written over.
// The import stops folder watching when it starts and starts it again at
// its end. The sync watches from before its walk to its end (and leaves
// watching running; the watcher's thread watches the folders below the
// watched ones beside the walk, which reads each folder once it is
// watched), so that what changes while it walks and adds is reported:
// removals and renames are handled while it runs, additions after it, and
// a file it adds that is gone by the time its record is stored is taken
// out again. The list leaves watching alone, since its files come from
// watching and later changes must go on being reported.
// The import (each folder's batch), the sync and the list hand their files
// to the library as one list, read on every processor
// (IDetectLibrary::AddMediaList), one record after the other.
//
// Messages to the main window (read at each post):
//   WM_SCAN_STARTED (0, 0)    once, before the first report or file
//   WM_SCAN_PROGRESS (1, ScanFolderRecord)  import and list, at each new
//                             multiple of 10 examined files (0 included)
//   WM_SCAN_PROGRESS (0, 0)   import, after each batch handed over in full
//                             (the list's one batch ends with the scan)
//   WM_SCAN_FINISHED (added, failed)  at the end, only after a start
//   WM_MEDIA_FOLDER_CHANGE (3, MediaIdList)  sync, missing media
// A sync that finds nothing to add or remove posts nothing at all.
//
// The thread runs at a lower priority than the UI thread (nice 10), so
// that decoding pictures never starves the window.
//
// The run flag (0 stop, 1 run, 2 pause) is the only state other threads
// write. The thread checks it between folders, between the entries of a
// folder and before each file handed to the library; a pause holds before
// the next file, and a stop ends a pause at once.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "import/detect/scannable_entry.h"
#include "library/helpers/supported_extensions.h"
#include "library/storage/path_index.h"

class CMediaDetectManager;

enum ScanMode : int {
  kScanModeSync = 0,
  kScanModeImport = 1,
  kScanModeList = 2,
};

// What the list mode does with one listed file.
enum class ListedFileAction {
  kSkip,
  kAdd,
  // Added, and the media marked hidden.
  kAddHidden,
  // The library holds the path: its media is read again when the file
  // changed since (written over).
  kRefresh,
};
// Decides for one listed file, on the worker's thread, just before the
// file would be added (so a file gone or taken meanwhile is passed over).
using ListedFileFilter = std::function<ListedFileAction(const std::string& path)>;

enum ScanRunFlag : int {
  kScanStop = 0,
  kScanRun = 1,
  kScanPause = 2,
};

class CMediaScanWorker {
 public:
  explicit CMediaScanWorker(CMediaDetectManager& manager);
  // Joins the thread (it must have been asked to stop or have ended).
  ~CMediaScanWorker();
  CMediaScanWorker(const CMediaScanWorker&) = delete;
  CMediaScanWorker& operator=(const CMediaScanWorker&) = delete;

  // Sets the run flag to 1, then starts the thread.
  void Start(std::uint8_t mask, ScanMode mode);
  // The same in list mode over the files (null filter: every file).
  void StartList(std::vector<std::string> paths, ListedFileFilter filter);
  void RequestStop();
  // 1 run, 2 pause; nothing once stopped.
  void SetPaused(bool pause);
  int GetRunFlag() const { return m_run.load(); }
  ScanMode GetMode() const { return m_mode; }
  bool HasEnded() const { return m_ended.load(); }
  // Waits for the thread's end (true) or the time (false).
  bool WaitEnded(unsigned ms);
  void Join();

  int GetAddedCount() const { return m_added; }
  int GetFailedCount() const { return m_failed; }
  int GetExaminedCount() const { return m_examined; }

 private:
  struct FileRecord {
    std::string path;
    bool hidden = false;
    FileStamp stamp;
  };

  void ThreadProc();
  // The sync's start: watching runs (started when it did not), the
  // watcher watching the folders below the watched ones beside the walk.
  void WatchBesideTheWalk();
  // The skipped folders that can refuse entries of a folder.
  struct SkipRules {
    bool everything = false;          // the folder lies in a skipped folder
    std::vector<std::string> below;   // skipped folders at or below it
  };
  SkipRules SkipRulesOf(const std::string& folder) const;
  // Walks a folder (device and inode: the folder's own). In sync mode it is
  // read once its watch exists.
  void WalkFolder(const std::string& folder, bool recursive, dev_t device, ino_t inode, std::size_t depth);
  // Marks a folder walked with its subtree; false when it was already.
  bool EnterFolder(dev_t device, ino_t inode) { return m_entered.emplace(device, inode).second; }
  void ImportFiles();
  void ImportList();
  void ReportProgress(const std::string& folder);
  // The thumbnails the library queued for restored media (sync only).
  void RemakeLibraryThumbnails();
  void SyncWithLibrary();
  void Finish();
  // Waits while paused; true when the flag is then "run".
  bool WaitWhilePaused();
  // A file the library could not open as media: excluded for good, unless
  // it may still be being written (then only counted as failed).
  bool ExcludeRefusedFile(const std::string& path, const FileStamp* walkStamp);
  void PostStarted();
  bool Running() const { return m_run.load() != kScanStop; }

  CMediaDetectManager& m_manager;
  std::thread m_thread;
  std::vector<FileRecord> m_pending;
  std::vector<std::string> m_list;
  ListedFileFilter m_listFilter;
  std::string m_currentFolder;
  std::uint8_t m_mask = 0;
  ScanMode m_mode = kScanModeImport;
  bool m_started = false;
  int m_lastReported = -1;
  int m_examined = 0;
  int m_added = 0;
  int m_failed = 0;
  CPathIndex m_diskIndex{true};
  // Sync: a little before watching started (real time, nanoseconds), and
  // the supported files the walk saw changed since then. A folder is
  // watched only some time after that start (its parent's turn in the
  // watcher's walk), so a write into it meanwhile is never reported: the
  // walk notes those files, and their media are read again when they differ
  // from their records.
  long long m_syncWatchFrom = 0;
  std::vector<std::string> m_changedInSync;
  MediaTypeMasks m_masks;
  // Folders walked with their whole subtree by this scan (device and
  // inode): a folder mounted again inside itself, or a listed folder that
  // an earlier folder's walk covered already, is walked once.
  std::set<std::pair<dev_t, ino_t>> m_entered;
  std::vector<std::string> m_skipped;
  std::function<void(const std::string&)> m_walkHook;
  // The listing and the entry of each level of the walk, kept from one
  // folder to the next so that their storage is reused.
  struct Level {
    CFolderListing listing;
    ScanEntry entry;
  };
  std::vector<std::unique_ptr<Level>> m_levels;

  std::atomic<int> m_run{kScanStop};
  std::atomic<bool> m_ended{false};
  std::mutex m_waitLock;
  std::condition_variable m_wake;
};
