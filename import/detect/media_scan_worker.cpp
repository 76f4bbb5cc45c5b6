#include "import/detect/media_scan_worker.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "idl/messages.h"
#include "imaging/settings/path_helpers.h"
#include "platform/win/trace_file.h"
#include "import/detect/detect_library.h"
#include "import/detect/directory_watcher.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/path_rule.h"

namespace {

// The worker's nice value.
constexpr int kScanNice = 10;
// How long a paused worker sleeps between looks at its flag.
constexpr auto kPauseStep = std::chrono::milliseconds(300);
// How often a sync looks whether every watched folder is watched.
constexpr auto kWatchWalkStep = std::chrono::milliseconds(5);
// How long before watching starts a sync takes a file's change as made
// since then: the system stamps changes from a clock that may lag the one
// read here.
constexpr long long kSyncChangeMarginNs = 1000000000LL;

void Post(CMediaDetectManager& manager, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND main = manager.GetHost().GetMainWindow();
  if (main == nullptr || !IsWindow(main)) return;
  ::PostMessage(main, message, wParam, lParam);
}

template <class T>
void PostPayload(CMediaDetectManager& manager, UINT message, WPARAM wParam, std::unique_ptr<T> payload) {
  const HWND main = manager.GetHost().GetMainWindow();
  if (main == nullptr || !IsWindow(main)) return;  // the block is freed here
  PostPayloadMessage(main, message, wParam, std::move(payload));
}

// Whether nothing is at the path any more.
bool IsGoneFromDisk(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

CMediaScanWorker::CMediaScanWorker(CMediaDetectManager& manager) : m_manager(manager) {}

CMediaScanWorker::~CMediaScanWorker() {
  RequestStop();
  Join();
}

void CMediaScanWorker::Start(std::uint8_t mask, ScanMode mode) {
  m_mode = mode;
  m_mask = mask;
  m_run.store(kScanRun);
  m_masks = GetMediaScanSettings().GetTypeMasks();
  m_skipped = m_manager.GetEnvironment().skippedFolders;
  m_thread = std::thread([this] { ThreadProc(); });
}

void CMediaScanWorker::StartList(std::vector<std::string> paths, ListedFileFilter filter) {
  m_list = std::move(paths);
  m_listFilter = std::move(filter);
  Start(0, kScanModeList);
}

void CMediaScanWorker::RequestStop() {
  {
    std::lock_guard lock(m_waitLock);
    m_run.store(kScanStop);
  }
  m_wake.notify_all();
}

void CMediaScanWorker::SetPaused(bool pause) {
  {
    std::lock_guard lock(m_waitLock);
    int expected = pause ? kScanRun : kScanPause;
    m_run.compare_exchange_strong(expected, pause ? kScanPause : kScanRun);
  }
  m_wake.notify_all();
}

bool CMediaScanWorker::WaitEnded(unsigned ms) {
  std::unique_lock lock(m_waitLock);
  return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended.load(); });
}

void CMediaScanWorker::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool CMediaScanWorker::WaitWhilePaused() {
  std::unique_lock lock(m_waitLock);
  while (m_run.load() == kScanPause) m_wake.wait_for(lock, kPauseStep);
  return m_run.load() == kScanRun;
}

void CMediaScanWorker::PostStarted() {
  if (m_started) return;
  m_started = true;
  Post(m_manager, WM_SCAN_STARTED, 0, 0);
}

void CMediaScanWorker::ThreadProc() {
  // The scan yields the processor to the UI thread, which must stay
  // responsive while pictures are decoded here (on Linux the nice value of
  // a thread id is that thread's alone).
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kScanNice) != 0) {
    WriteTrace(0, "Media scan: the worker's priority could not be lowered (%d)\n", errno);
  }
  // Read here: the manager starts workers under the lock the hook is kept
  // under.
  m_walkHook = m_manager.GetScanWalkHook();
  if (m_mode == kScanModeList) {
    try {
      ImportList();
    } catch (const std::exception& error) {
      WriteTrace(0, "Media list import ended by an error: %s\n", error.what());
    }
    Finish();
    return;
  }
  try {
    if (m_mode == kScanModeSync) {
      // What changes while the walk runs is seen by watching: it runs from
      // before the walk to the end, and the notices of those changes are
      // handled after (or, for removals and renames, while) the sync adds.
      m_syncWatchFrom = SeenNowStamp().seenAt - kSyncChangeMarginNs;
      WatchBesideTheWalk();
      RemakeLibraryThumbnails();
    } else if (m_manager.IsWatching()) {
      m_manager.StopWatching();
    }
    if (m_mode == kScanModeImport) {
      m_pending.clear();
    } else {
      m_diskIndex.Clear();
    }
    const std::vector<ScanFolder> folders = m_manager.GetFolders(m_mask);
    for (const ScanFolder& folder : folders) {
      if (!Running()) break;
      if (folder.path.empty()) continue;
      struct stat info {};
      if (::stat(folder.path.c_str(), &info) != 0) continue;
      if (m_entered.count({info.st_dev, info.st_ino}) != 0) continue;  // covered already
      if (folder.recursive) EnterFolder(info.st_dev, info.st_ino);
      m_currentFolder = folder.path;
      WalkFolder(folder.path, folder.recursive, info.st_dev, info.st_ino, 0);
      if (m_mode == kScanModeImport) {
        ImportFiles();
        m_pending.clear();
      }
    }
    if (m_mode == kScanModeSync) {
      // The sync is over only once every folder below the watched ones is
      // watched (the walk waited only for the folders it read).
      CDirectoryWatcher& watcher = m_manager.GetWatcher();
      while (Running() && watcher.IsRunning() && watcher.IsWalking()) std::this_thread::sleep_for(kWatchWalkStep);
    }
    // A stopped sync has walked only part of the folders: comparing that
    // with the library would report present media as missing.
    if (m_mode == kScanModeSync && Running()) SyncWithLibrary();
  } catch (const std::exception& error) {
    WriteTrace(0, "Media scan ended by an error: %s\n", error.what());
  }
  Finish();
}

void CMediaScanWorker::WatchBesideTheWalk() {
  CDirectoryWatcher& watcher = m_manager.GetWatcher();
  // A folder moved while the walk runs may be passed at its old place
  // before the move and at its new one after it: the watcher lists it.
  watcher.SetListMovedFolders(true);
  // The folders below the watched ones are watched by the watcher's thread
  // while this one walks; the walk reads each folder once it is watched
  // (WalkFolder), so that a change made in it after the read is reported.
  watcher.SetNoteWatchedFolders(true);
  if (!m_manager.IsWatching()) m_manager.StartWatching();
}

CMediaScanWorker::SkipRules CMediaScanWorker::SkipRulesOf(const std::string& folder) const {
  SkipRules rules;
  for (const std::string& skipped : m_skipped) {
    if (skipped.empty()) continue;
    if (IsPathInFolder(folder, skipped)) {
      rules.everything = true;
      break;
    }
    // Only a skipped folder at or below this one can hold one of its
    // entries.
    if (IsPathInFolder(skipped, folder)) rules.below.push_back(skipped);
  }
  return rules;
}

void CMediaScanWorker::WalkFolder(const std::string& folder, bool recursive, dev_t device, ino_t inode,
                                  std::size_t depth) {
  const bool import = m_mode == kScanModeImport;
  if (m_mode == kScanModeSync) {
    // The watch of the folder comes before the read, so that no change
    // made in it after the read goes unreported.
    m_manager.GetWatcher().WaitUntilWatched(device, inode, [this] { return !Running(); });
  }
  if (m_walkHook) m_walkHook(folder);
  // Every entry of a folder inside a skipped one is refused.
  const SkipRules rules = SkipRulesOf(folder);
  if (rules.everything) return;
  // One listing per level, kept from folder to folder.
  if (m_levels.size() <= depth) m_levels.push_back(std::make_unique<Level>());
  CFolderListing& listing = m_levels[depth]->listing;
  ScanEntry& entry = m_levels[depth]->entry;
  if (!listing.Read(folder)) return;
  for (std::size_t i = 0; i < listing.GetCount(); ++i) {
    if (!Running()) break;
    listing.GetEntry(i, entry);
    if (!IsScannableEntry(entry, &rules.below)) continue;
    if (entry.isFolder) {
      // A walk stays on its own file system, and enters a folder once.
      if (entry.device != device) continue;
      if (recursive && !EnterFolder(entry.device, entry.inode)) continue;
      // A deep walk holds no descriptor per level.
      if (recursive) listing.Close();
      if (import) {
        ImportFiles();
        m_pending.clear();
        if (recursive) {
          WalkFolder(entry.path, true, device, entry.inode, depth + 1);
          ImportFiles();
          m_pending.clear();
        }
      } else if (recursive) {
        WalkFolder(entry.path, true, device, entry.inode, depth + 1);
      }
      continue;
    }
    if (import) ReportProgress(folder);
    if (entry.path.size() > kMaxScanPathBytes) continue;
    if (!IsSupportedMediaFile(entry.path, 1, m_masks)) {
      ++m_examined;
      continue;
    }
    if (import) {
      if (m_manager.GetLibrary().FindMedia(entry.path) >= 0) continue;
      CExcludedMediaList* excluded = m_manager.GetHost().GetExcludedList();
      if (excluded != nullptr && excluded->Contains(entry.path)) continue;
      // The moment the walk saw the file, not its attributes: a file
      // refused later is excluded only when it has not changed since.
      m_pending.push_back({entry.path, entry.hidden, SeenNowStamp()});
    } else {
      m_diskIndex.Insert(entry.path, 0);
      // Changed since watching started: perhaps before this folder's watch
      // existed, so that no notice of it comes.
      if (m_mode == kScanModeSync && listing.GetChangedAt(i) >= m_syncWatchFrom) {
        m_changedInSync.push_back(entry.path);
      }
    }
  }
  listing.Close();
}

void CMediaScanWorker::ImportFiles() {
  if (m_pending.empty() || !Running()) return;
  const std::string progressFolder = GetParentFolder(m_pending.front().path);
  IDetectLibrary& library = m_manager.GetLibrary();
  std::vector<std::string> paths;
  paths.reserve(m_pending.size());
  for (const FileRecord& file : m_pending) paths.push_back(file.path);
  // The files are read and their thumbnails made on every processor ahead
  // of the records; before and after each record the worker does what it
  // does around a file added on its own (the walk looked the paths up).
  bool batchOpen = false;
  bool stopped = false;
  IDetectLibrary::AddListSteps steps;
  steps.lookUpFirst = false;
  steps.before = [&](std::size_t) {
    if (!WaitWhilePaused()) {
      stopped = true;
      return IDetectLibrary::AddStep::kStop;
    }
    PostStarted();
    if (!batchOpen) {
      library.BeginAddBatch();
      batchOpen = true;
    }
    return IDetectLibrary::AddStep::kAdd;
  };
  steps.after = [&](std::size_t k, int result) {
    const FileRecord& file = m_pending[k];
    if (result >= 0) {
      ++m_added;
      if (file.hidden) library.SetHidden(result);
    } else if (result == -2) {
      if (!ExcludeRefusedFile(file.path, &file.stamp)) ++m_failed;
    } else {
      ++m_failed;
    }
    ReportProgress(progressFolder);
    ++m_examined;
  };
  library.AddMediaList(paths, steps);
  // Stopped: no batch message.
  if (stopped) return;
  Post(m_manager, WM_SCAN_PROGRESS, 0, 0);
}

void CMediaScanWorker::ImportList() {
  if (m_list.empty()) return;
  IDetectLibrary& library = m_manager.GetLibrary();
  // The import minimums of the settings, as the sync applies them; set
  // before the files are read ahead.
  library.SetThumbnailGeometry(GetMediaScanSettings().GetLimits());
  // What was decided for each file just before it was added.
  std::vector<ListedFileAction> actions(m_list.size(), ListedFileAction::kSkip);
  std::vector<FileStamp> seen(m_list.size());
  bool batchOpen = false;
  IDetectLibrary::AddListSteps steps;
  steps.before = [&](std::size_t k) {
    if (!WaitWhilePaused()) return IDetectLibrary::AddStep::kStop;
    const std::string& path = m_list[k];
    const ListedFileAction action = m_listFilter ? m_listFilter(path) : ListedFileAction::kAdd;
    if (action == ListedFileAction::kSkip) return IDetectLibrary::AddStep::kSkip;
    if (action == ListedFileAction::kRefresh) {
      // A file the library holds, written over: its media is read again;
      // the batch's end then has the library written and the views redrawn.
      if (library.RefreshChangedMedia(path)) PostStarted();
      return IDetectLibrary::AddStep::kSkip;
    }
    ReportProgress(GetParentFolder(path));
    PostStarted();
    if (!batchOpen) {
      library.BeginAddBatch();
      batchOpen = true;
    }
    actions[k] = action;
    // A refused file is excluded only when it has not changed since here.
    seen[k] = GetFileStamp(path);
    return IDetectLibrary::AddStep::kAdd;
  };
  steps.after = [&](std::size_t k, int result) {
    const std::string& path = m_list[k];
    if (result >= 0) {
      ++m_added;
      if (actions[k] == ListedFileAction::kAddHidden) library.SetHidden(result);
      // Removed or renamed while it was read: its notice may have been
      // handled before the record existed.
      if (IsGoneFromDisk(path)) library.RemoveMediaOfGoneFile(path);
    } else if (result == -2) {
      if (!ExcludeRefusedFile(path, &seen[k])) ++m_failed;
    } else {
      ++m_failed;
    }
    ++m_examined;
  };
  // Looked up first: a file added meanwhile (dropped, say) keeps its record.
  library.AddMediaList(m_list, steps);
}

bool CMediaScanWorker::ExcludeRefusedFile(const std::string& path, const FileStamp* walkStamp) {
  // A file still being written is only counted as failed, and a later scan
  // tries it again.
  if (!IsSettledRefusedFile(path, walkStamp)) return false;
  CExcludedMediaList* excluded = m_manager.GetHost().GetExcludedList();
  if (excluded != nullptr) excluded->Add(path, true);
  return true;
}

void CMediaScanWorker::ReportProgress(const std::string& folder) {
  if (m_mode == kScanModeSync) return;
  if (m_examined % 10 != 0 || m_examined == m_lastReported) return;
  PostStarted();
  auto block = std::make_unique<ScanFolderRecord>();
  block->path = folder;
  block->value = m_examined;
  PostPayload(m_manager, WM_SCAN_PROGRESS, 1, std::move(block));
  m_lastReported = m_examined;
}

void CMediaScanWorker::RemakeLibraryThumbnails() {
  // Records the library got back from its backup whose thumbnails had gone
  // since: made as an import makes a new file's, paused and stopped with
  // the sync.
  IDetectLibrary::AddListSteps steps;
  steps.before = [this](std::size_t) {
    return WaitWhilePaused() ? IDetectLibrary::AddStep::kAdd : IDetectLibrary::AddStep::kStop;
  };
  const int made = m_manager.GetLibrary().RemakeQueuedThumbnails(steps);
  if (made > 0) WriteTrace(0, "Media sync: the thumbnails of %d restored media were made again\n", made);
}

void CMediaScanWorker::SyncWithLibrary() {
  IDetectLibrary& library = m_manager.GetLibrary();
  library.SetThumbnailGeometry(GetMediaScanSettings().GetLimits());
  std::vector<std::int32_t> missing;
  std::vector<std::string> found;
  // A watched folder whose disk is absent (a drive or a share not mounted)
  // was not walked: its media are kept, not reported missing.
  std::vector<std::string> watched = m_manager.GetWatchedFolderList();
  const std::vector<std::string> absent = m_manager.GetEnvironment().GetAbsentMountPoints();
  std::erase_if(watched, [&](const std::string& folder) {
    if (DetectEnvironment::IsFolderPresent(folder, absent)) return false;
    WriteTrace(0, "Media sync: %s is not there; its media are kept\n", folder.c_str());
    return true;
  });
  if (!library.CompareWithDisk(m_diskIndex, watched, missing, found)) {
    WriteTrace(0, "Media sync: the library could not be compared (busy)\n");
    return;
  }
  // A held file written over while the walk ran, in a folder not watched
  // yet, is read again here (new files are added below, not here).
  for (const std::string& path : m_changedInSync) {
    if (!WaitWhilePaused()) return;
    if (library.RefreshChangedMedia(path)) PostStarted();
  }
  CExcludedMediaList* excluded = m_manager.GetHost().GetExcludedList();
  std::vector<std::string> toAdd;
  toAdd.reserve(found.size());
  for (std::string& path : found) {
    if (excluded == nullptr || !excluded->Contains(path)) toAdd.push_back(std::move(path));
  }
  if (missing.empty() && toAdd.empty()) return;
  PostStarted();
  if (!toAdd.empty()) {
    library.BeginAddBatch();
    // The files are read on every processor ahead of the records; a pause
    // or a stop holds before the next record as it did before the next file.
    IDetectLibrary::AddListSteps steps;
    steps.before = [this](std::size_t) {
      return WaitWhilePaused() ? IDetectLibrary::AddStep::kAdd : IDetectLibrary::AddStep::kStop;
    };
    steps.after = [&](std::size_t k, int result) {
      if (result == -2) {
        ExcludeRefusedFile(toAdd[k], nullptr);
      } else if (result >= 0 && IsGoneFromDisk(toAdd[k])) {
        // Removed or renamed since the walk saw it: its notice may have been
        // handled before the record existed.
        library.RemoveMediaOfGoneFile(toAdd[k]);
      }
    };
    library.AddMediaList(toAdd, steps);
  }
  if (!missing.empty()) {
    auto list = std::make_unique<MediaIdList>();
    list->ids = std::move(missing);
    PostPayload(m_manager, WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_MISSING, std::move(list));
  }
}

void CMediaScanWorker::Finish() {
  {
    std::lock_guard lock(m_waitLock);
    m_run.store(kScanStop);
  }
  // The sync does not count its files.
  if (m_started) {
    if (m_mode != kScanModeSync) {
      Post(m_manager, WM_SCAN_FINISHED, static_cast<WPARAM>(m_added), static_cast<LPARAM>(m_failed));
    } else {
      Post(m_manager, WM_SCAN_FINISHED, 0, 0);
    }
  }
  try {
    // The list never stopped watching, and the sync watched all along (its
    // watches stay, so that no change between two watches is missed); an
    // import restarts watching with the current watched folders.
    if (m_mode == kScanModeImport) {
      if (m_manager.IsWatching()) m_manager.StopWatching();
      m_manager.StartWatching();
    } else if (m_mode == kScanModeSync) {
      m_manager.GetWatcher().SetListMovedFolders(false);
      m_manager.GetWatcher().SetNoteWatchedFolders(false);
      if (!m_manager.IsWatching()) m_manager.StartWatching();
    }
  } catch (const std::exception& error) {
    WriteTrace(0, "Media scan: watching not restarted: %s\n", error.what());
  }
  m_manager.OnWorkerFinished(this);
  {
    std::lock_guard lock(m_waitLock);
    m_ended.store(true);
  }
  m_wake.notify_all();
}
