#pragma once
// CMediaDetectManager: which folders of the user's disks feed the media
// library without being imported by hand.
//
// It keeps the folder list (every folder given a scan state), stores it in
// MediaDetect.cfg in the per-user data folder, starts the scan worker that
// imports folders or compares the watched folders with the library, and
// starts and stops the directory watcher on the watched folders. It also
// handles what the watcher reports (WM_MEDIA_FOLDER_CHANGE).
//
// Scan states, one byte per folder:
//   0 do not scan, 1 scan once, 2 scan and watch;
//   240, 241, 242 the same with exceptions below the folder (partial).
//
// MediaDetect.cfg:
//   [Main]   TreeSelPath=<folder last selected in the tree>  Total=<n>
//   [Node0]  Path=<folder>  Status=<raw state, 240-242 included>
//   [Node1]  ...
// Folder paths are native paths without a trailing "/"; stored drive paths
// ("C:\Photos", "D:") read back through the drive model.
//
// Threads: the folder list is changed on the UI thread, and the scan is
// stopped before it is edited. Workers read it from their threads
// (GetFolders when a scan starts and when watching restarts at its end), so
// every operation on the list holds the list's lock; GetFolderList and
// FindFolder hand out the entries themselves and are for the UI thread.
// Workers run on threads of their own; they are stopped cooperatively and
// joined, never killed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "import/detect/detect_environment.h"
#include "import/detect/folder_change_poster.h"
#include "import/detect/folder_tree.h"
#include "import/detect/media_scan_worker.h"
#include "import/detect/scannable_entry.h"

class CDirectoryWatcher;
class IDetectLibrary;
class IMediaDetectHost;

// Scan states.
inline constexpr std::uint8_t kScanNone = 0;
inline constexpr std::uint8_t kScanOnce = 1;
inline constexpr std::uint8_t kScanWatch = 2;
inline constexpr std::uint8_t kPartialOffset = 240;

// 240..242 -> 0..2; every other value unchanged.
constexpr std::uint8_t DecodeState(std::uint8_t state) {
  return state >= 240 && state <= 242 ? static_cast<std::uint8_t>(state - kPartialOffset) : state;
}
constexpr bool IsPartialState(std::uint8_t state) { return state >= 240 && state <= 242; }

inline constexpr char kMediaDetectFileName[] = "MediaDetect.cfg";

// One folder of the list.
struct FolderEntry {
  std::uint8_t state = 0;
  std::string path;
};

// What GetFolders hands out: a folder, with its whole subtree (recursive)
// or its own files only.
struct ScanFolder {
  std::string path;
  bool recursive = true;
};

class CMediaDetectManager {
 public:
  // Makes the watcher and the empty lists; reads nothing. The host, the
  // library and the environment outlive the manager.
  CMediaDetectManager(IMediaDetectHost& host, IDetectLibrary& library, DetectEnvironment environment);
  // Stops every scan and joins its thread (a trace line every 10 s while
  // one is still busy), then ends watching.
  ~CMediaDetectManager();
  CMediaDetectManager(const CMediaDetectManager&) = delete;
  CMediaDetectManager& operator=(const CMediaDetectManager&) = delete;

  // ---- settings file ----
  // Reads TreeSelPath, then the file (fromFile) or the defaults, adding to
  // the folder list; with startSync starts the sync scan.
  void LoadConfig(bool fromFile, bool startSync);
  // Deletes the file and writes it anew; false when it could not be
  // written.
  bool SaveConfig();
  std::string GetConfigPath() const;
  const std::string& GetTreeSelPath() const { return m_treeSelPath; }
  void SetTreeSelPath(const std::string& path) { m_treeSelPath = path; }
  // TreeSelPath from the file; My Documents when that folder is gone.
  void ReadTreeSelPath();
  // Loading steps, public for the start-up wizard and the tests.
  void LoadFromFile();
  void LoadDefaults();
  void AddDefaultExclusions();
  void ExcludeFolder(const std::string& path);
  void MarkAncestorsPartial(const std::string& path);

  // ---- the folder list ----
  const std::vector<std::unique_ptr<FolderEntry>>& GetFolderList() const { return m_folders; }
  // The folders whose decoded state shares a bit with the mask (1 scan
  // once, 2 watch, 3 both). A partial folder gives first its unlisted
  // scannable sub-folders (recursive), then itself (its own files only).
  std::vector<ScanFolder> GetFolders(std::uint8_t mask) const;
  int CountFolders(std::uint8_t mask) const;
  // Whether new files in that folder are picked up by watching.
  bool IsFolderWatched(const std::string& path) const;
  FolderEntry* FindFolder(const std::string& path);
  // Sets the folder's state, appending an entry when it is not listed.
  FolderEntry* SetFolderEntry(std::uint8_t state, const std::string& path);
  void RemoveFolder(const std::string& path);
  // Removes every entry below the folder, apart from the two special roots
  // (desktop, My Documents).
  void RemoveNestedFolders(const std::string& path);
  void CopyFolderList(std::vector<FolderEntry>& target) const;
  void RestoreFolderList(const std::vector<FolderEntry>& source);
  // The watched folders of the settings file, as loaded.
  std::vector<std::string> GetWatchedFolderList() const;
  // What the import of a file that appeared in a watched folder does with
  // it: the scan's rules on the way down from the watched folder that
  // covers it (the deepest listed folder above it, which must be watched),
  // so that watching takes what a scan of that folder takes. Skip when no
  // watched folder covers it. Any thread.
  ScanFileKind ClassifyWatchedFile(const std::string& path) const;

  // ---- the folder tree ----
  std::uint8_t GetItemState(const std::string& path, FolderTreeItem item, const IFolderTree& tree) const;
  void SetFolderState(FolderTreeItem item, std::uint8_t state, IFolderTree& tree);

  // ---- scans ----
  void StartImportScan(std::uint8_t mask);
  void StartSyncScan();
  // Adds the listed files (what appeared in the watched folders) on a
  // worker in list mode (see CMediaScanWorker) that counts as the import
  // scan: it is stopped, paused and waited for as a scan is. False, and the
  // list left with the caller, while a scan runs or the manager ends.
  bool StartListImport(std::vector<std::string>&& paths, ListedFileFilter filter);
  // Stops the running scan (the sync scan first), waiting up to 10,000 ms
  // while the UI thread's messages are handled under a wait cursor. A
  // worker still busy then is left to finish on its own.
  void StopScan();
  void PauseScan(bool pause);
  // Whether a scan runs (a paused one does not).
  bool IsScanRunning() const;
  // Whether any worker thread still exists (also a paused one, or one
  // left to finish after a stop).
  bool HasWorkers() const;

  // ---- watching ----
  void StartWatching();
  void StopWatching();
  bool IsWatching() const;
  CDirectoryWatcher& GetWatcher() { return *m_watcher; }

  // ---- what the watcher and the sync report (UI thread) ----
  // Runs one step under the library's table lock; false (the step not
  // run) when the lock was not had within its wait.
  using LockedStep = std::function<bool(const std::function<void()>&)>;
  // wParam 3: removes the listed media whose files are really gone, under a
  // progress window ("Delete Media"). Each id is looked at (and removed)
  // in a step of `runLocked` of its own, never across the window's message
  // loop; none runs the steps directly. Gives the ids, in their order, from
  // the first whose step found the library busy to the end: nothing was
  // done with them. The ids after a stop of the window are dropped.
  std::vector<std::int32_t> OnMissingMedia(std::vector<std::int32_t> ids, const LockedStep& runLocked = {});
  // wParam 1: a supported media file of the library was removed. Without
  // `refresh` the tree and the main window are left to the caller
  // (RefreshAfterFileChange), which may hold the library's lock.
  bool OnFileRemoved(const std::string& path, bool refresh = true);
  // wParam 2: a media file of the library got a new name: its media
  // follows; a name the library does not take (another extension) removes
  // it, and so does a rename over another media of the library (whose
  // record stays). False when the old path is no media of the library, and
  // when the new name picks another picture reader (KeepsPictureReader):
  // the media is removed then, and the caller takes the new name as an
  // addition. `refresh` as for OnFileRemoved.
  bool OnFileRenamed(const std::string& oldPath, const std::string& newPath, bool refresh = true);
  // Redraws the media tree and the main window after OnFileRemoved or
  // OnFileRenamed without refresh changed the library.
  void RefreshAfterFileChange();
  // wParam 4: changes were lost; the watched folders are compared with the
  // library again, now or after the running scan.
  void OnChangesLost();

  IMediaDetectHost& GetHost() const { return m_host; }
  IDetectLibrary& GetLibrary() const { return m_library; }
  const DetectEnvironment& GetEnvironment() const { return m_env; }

  // Bound of StopScan's wait (ms); tests shorten it.
  void SetStopWaitMs(unsigned ms) { m_stopWaitMs = ms; }
  // Called on a scan worker's thread with each folder its walk is about to
  // read (tests change the folders there); taken by the scans started
  // after it is set.
  void SetScanWalkHook(std::function<void(const std::string&)> hook);
  std::function<void(const std::string&)> GetScanWalkHook() const;

 private:
  friend class CMediaScanWorker;
  // Called by a worker at its end (on its thread): clears the manager's
  // pointer to it and starts a sync that waited for it.
  void OnWorkerFinished(CMediaScanWorker* worker);
  // Joins the threads of workers that have ended and deletes them.
  void ReapWorkers();
  void StartWorker(std::uint8_t mask, bool import);
  void UpdateParentStates(std::uint8_t state, FolderTreeItem parent, IFolderTree& tree);
  void AddUnlistedSubfolders(const FolderEntry& entry, std::vector<ScanFolder>& out) const;
  bool IsSpecialRoot(const std::string& path) const;

  IMediaDetectHost& m_host;
  IDetectLibrary& m_library;
  DetectEnvironment m_env;
  CFolderChangePoster m_poster;
  std::unique_ptr<CDirectoryWatcher> m_watcher;
  std::string m_configPath;
  std::string m_treeSelPath;
  mutable std::recursive_mutex m_listLock;  // the two lists
  std::vector<std::unique_ptr<FolderEntry>> m_folders;
  std::vector<std::string> m_watchedFolders;

  // Workers: every one whose thread has not been joined yet, and the two
  // that count as the current import and sync scans.
  mutable std::mutex m_workerLock;
  std::condition_variable m_workerEnded;
  std::vector<std::unique_ptr<CMediaScanWorker>> m_workers;
  CMediaScanWorker* m_importWorker = nullptr;
  CMediaScanWorker* m_syncWorker = nullptr;
  bool m_syncPending = false;
  bool m_closing = false;
  unsigned m_stopWaitMs = 10000;
  std::function<void(const std::string&)> m_scanWalkHook;  // under m_workerLock
};
