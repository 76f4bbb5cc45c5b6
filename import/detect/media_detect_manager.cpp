/*
 * Holds the user's folders with their scan states, runs the scans and the watching that follow
 * from them, and updates the library when files are removed or renamed. The folder tree and the
 * settings file change the list, and GetFolders turns it into the roots to scan or watch.
 * m_listLock guards that list, while m_workerLock guards the workers. m_workers owns each worker
 * until ReapWorkers or the destructor deletes it; m_importWorker and m_syncWorker only point at
 * those that count as running, and OnWorkerFinished clears them.
 */
#include "import/detect/media_detect_manager.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "imaging/settings/path_helpers.h"
#include "platform/win/trace_file.h"
#include "import/detect/detect_library.h"
#include "import/detect/directory_watcher.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_scan_settings.h"
#include "import/detect/media_scan_worker.h"
#include "import/detect/path_rule.h"
#include "import/detect/scannable_entry.h"
#include "library/helpers/media_image.h"
#include "library/helpers/supported_extensions.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"

namespace {

constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
// How often the destructor reports a worker that is still busy.
constexpr auto kJoinReportStep = std::chrono::seconds(10);

}  // namespace

// The poster asks the host for its window at each post, so the host must outlive the manager.
CMediaDetectManager::CMediaDetectManager(IMediaDetectHost& host, IDetectLibrary& library,
                                         DetectEnvironment environment)
    : m_host(host),
      m_library(library),
      m_env(std::move(environment)),
      m_poster([&host] { return host.GetMainWindow(); }),
      m_watcher(std::make_unique<CDirectoryWatcher>(m_poster)) {
  // Watching takes what a scan takes: the skipped folders stay unwatched.
  m_watcher->SetSkippedFolders(m_env.skippedFolders);
}

CMediaDetectManager::~CMediaDetectManager() {
  std::vector<CMediaScanWorker*> workers;
  {
    std::lock_guard lock(m_workerLock);
    // Once this is set, neither StartWorker, StartListImport nor OnWorkerFinished adds a worker,
    // so the list copied below is complete.
    m_closing = true;
    m_syncPending = false;
    for (const auto& worker : m_workers) workers.push_back(worker.get());
  }
  // Every worker ends before the library it adds to can close.
  for (CMediaScanWorker* worker : workers) {
    worker->RequestStop();
    int waited = 0;
    while (!worker->WaitEnded(static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kJoinReportStep).count()))) {
      // Seconds, to be kept in step with kJoinReportStep.
      waited += 10;
      WriteTrace(0, "Media detection: waiting for a scan worker to end (%d s)\n", waited);
    }
    worker->Join();
  }
  {
    std::lock_guard lock(m_workerLock);
    m_workers.clear();
  }
  m_watcher->UnwatchAll();
}

// ---- the folder list -------------------------------------------------------------------------

FolderEntry* CMediaDetectManager::FindFolder(const std::string& path) {
  std::lock_guard lock(m_listLock);
  const std::string_view wanted = TrimTrailingSeparators(path);
  for (const auto& entry : m_folders) {
    // The list holds pointers, so the returned entry keeps its address when the list grows. It is
    // gone once RemoveFolder, RemoveNestedFolders or RestoreFolderList drops it.
    if (IsSamePath(entry->path, wanted)) return entry.get();
  }
  return nullptr;
}

FolderEntry* CMediaDetectManager::SetFolderEntry(std::uint8_t state, const std::string& path) {
  std::lock_guard lock(m_listLock);
  // FindFolder takes m_listLock again while it is held here, so the lock has to be one that a
  // thread can take repeatedly.
  FolderEntry* entry = FindFolder(path);
  if (entry == nullptr) {
    auto made = std::make_unique<FolderEntry>();
    made->path = std::string(TrimTrailingSeparators(path));
    entry = made.get();
    m_folders.push_back(std::move(made));
  }
  // A folder already listed keeps its place and the spelling of its path; only its state changes.
  entry->state = state;
  return entry;
}

void CMediaDetectManager::RemoveFolder(const std::string& path) {
  std::lock_guard lock(m_listLock);
  const std::string_view wanted = TrimTrailingSeparators(path);
  const auto found = std::find_if(m_folders.begin(), m_folders.end(),
                                  [&](const auto& entry) { return IsSamePath(entry->path, wanted); });
  if (found != m_folders.end()) m_folders.erase(found);
}

bool CMediaDetectManager::IsSpecialRoot(const std::string& path) const {
  return (!m_env.desktop.empty() && IsSamePath(path, TrimTrailingSeparators(m_env.desktop))) ||
         (!m_env.myDocuments.empty() && IsSamePath(path, TrimTrailingSeparators(m_env.myDocuments)));
}

void CMediaDetectManager::RemoveNestedFolders(const std::string& path) {
  std::lock_guard lock(m_listLock);
  const std::string_view folder = TrimTrailingSeparators(path);
  std::erase_if(m_folders, [&](const auto& entry) {
    // The folder itself stays, and so do the desktop and documents folders, which keep entries of
    // their own even below another listed folder.
    return !IsSamePath(entry->path, folder) && IsPathInFolder(entry->path, folder) && !IsSpecialRoot(entry->path);
  });
}

void CMediaDetectManager::CopyFolderList(std::vector<FolderEntry>& target) const {
  std::lock_guard lock(m_listLock);
  target.clear();
  for (const auto& entry : m_folders) target.push_back(*entry);
}

void CMediaDetectManager::RestoreFolderList(const std::vector<FolderEntry>& source) {
  std::lock_guard lock(m_listLock);
  m_folders.clear();
  // Each entry is made anew, so pointers obtained from FindFolder before a restore must not be
  // used after it.
  for (const FolderEntry& entry : source) m_folders.push_back(std::make_unique<FolderEntry>(entry));
}

std::vector<std::string> CMediaDetectManager::GetWatchedFolderList() const {
  std::lock_guard lock(m_listLock);
  return m_watchedFolders;
}

ScanFileKind CMediaDetectManager::ClassifyWatchedFile(const std::string& path) const {
  std::string root;
  std::uint8_t state = kScanNone;
  {
    std::lock_guard lock(m_listLock);
    // The deepest listed folder above the file decides: a listed folder
    // below a watched one has a state of its own, and the files of a
    // partial folder's unlisted sub-folders are scanned with that folder.
    for (const auto& entry : m_folders) {
      if (IsSamePath(path, entry->path) || !IsPathInFolder(path, entry->path)) continue;
      // All candidates contain the same file, so the longest path is the deepest folder. With "/a"
      // watched and "/a/b" set to kScanNone, "/a/b/x.jpg" is decided by "/a/b" and skipped.
      if (root.empty() || entry->path.size() > root.size()) {
        root = entry->path;
        state = entry->state;
      }
    }
  }
  if (root.empty() || DecodeState(state) != kScanWatch) return ScanFileKind::kSkip;
  // Works on the copied root and state, after m_listLock has been released.
  return ClassifyScanFile(path, root, GetFolderDevice(root), &m_env.skippedFolders);
}

// The caller holds m_listLock, as m_folders is read here. A sub-folder with an entry of its own is
// left out, since GetFolders judges it by that entry's state.
void CMediaDetectManager::AddUnlistedSubfolders(const FolderEntry& entry, std::vector<ScanFolder>& out) const {
  const dev_t device = GetFolderDevice(entry.path);
  for (std::string& sub : ListScannableSubfolders(entry.path, device, &m_env.skippedFolders)) {
    bool listed = false;
    for (const auto& other : m_folders) listed = listed || IsSamePath(other->path, sub);
    if (!listed) out.push_back({std::move(sub), true});
  }
}

std::vector<ScanFolder> CMediaDetectManager::GetFolders(std::uint8_t mask) const {
  std::lock_guard lock(m_listLock);
  std::vector<ScanFolder> folders;
  for (const auto& entry : m_folders) {
    if ((DecodeState(entry->state) & mask) == 0) continue;
    if (IsPartialState(entry->state)) {
      // A partial folder is split up. If "/p" holds a, b and c and only a is listed, "/p/b" and
      // "/p/c" are returned as recursive and "/p" as not recursive; "/p/a" appears only if its own
      // state fits the mask.
      AddUnlistedSubfolders(*entry, folders);
      folders.push_back({entry->path, false});
    } else {
      folders.push_back({entry->path, true});
    }
  }
  return folders;
}

int CMediaDetectManager::CountFolders(std::uint8_t mask) const {
  std::lock_guard lock(m_listLock);
  return static_cast<int>(std::count_if(m_folders.begin(), m_folders.end(),
                                        [&](const auto& entry) { return (DecodeState(entry->state) & mask) != 0; }));
}

bool CMediaDetectManager::IsFolderWatched(const std::string& path) const {
  std::lock_guard lock(m_listLock);
  if (path.empty() || !PathExists(path)) return false;
  const std::string_view folder = TrimTrailingSeparators(path);
  for (const auto& entry : m_folders) {
    if (DecodeState(entry->state) != kScanWatch) continue;
    // A partial folder answers only for itself, a whole one also for what lies below it.
    if (IsPartialState(entry->state) ? IsSamePath(folder, entry->path) : IsPathInFolder(folder, entry->path)) {
      return true;
    }
  }
  return false;
}

// ---- the folder tree ---------------------------------------------------------------------------

std::uint8_t CMediaDetectManager::GetItemState(const std::string& path, FolderTreeItem item,
                                               const IFolderTree& tree) const {
  std::lock_guard lock(m_listLock);
  const std::string_view wanted = TrimTrailingSeparators(path);
  for (const auto& entry : m_folders) {
    if (IsSamePath(entry->path, wanted)) return entry->state;
  }
  // An unlisted item inherits its parent's state without the partial mark: below a partial watched
  // folder it reads as plain kScanWatch.
  if (FolderTreeItem parent = tree.GetParentItem(item)) return DecodeState(tree.GetItemData(parent));
  return kScanNone;
}

namespace {

// Gives every descendant the state, depth first; the item itself is left to the caller.
void SetSubtreeData(IFolderTree& tree, FolderTreeItem item, std::uint8_t state) {
  for (FolderTreeItem child = tree.GetChildItem(item); child != nullptr; child = tree.GetNextSiblingItem(child)) {
    tree.SetItemData(child, state);
    SetSubtreeData(tree, child, state);
  }
}

}  // namespace

void CMediaDetectManager::SetFolderState(FolderTreeItem item, std::uint8_t state, IFolderTree& tree) {
  std::lock_guard lock(m_listLock);
  const FolderTreeItem parent = tree.GetParentItem(item);
  const std::string path(TrimTrailingSeparators(tree.GetItemPath(item)));
  // Set before the parents are updated, because UpdateParentStates compares the data of all
  // children, this item included.
  tree.SetItemData(item, state);
  if (FolderEntry* entry = FindFolder(path)) {
    entry->state = state;
  } else if (parent == nullptr || tree.GetItemData(parent) != state) {
    // A folder that agrees with its parent needs no entry, since GetItemState lets it inherit. One
    // without a parent, or with another state, is listed.
    SetFolderEntry(state, path);
  }
  if (parent != nullptr) UpdateParentStates(state, parent, tree);
  SetSubtreeData(tree, item, state);
  RemoveNestedFolders(path);
  tree.RepaintNow();
}

// Walks from the changed item's parent to the top and settles whether each folder is whole or
// partial. Take a watched folder with two watched children: setting one to kScanNone makes the
// folder partial, and setting it back makes the children agree again, so the folder returns to
// plain kScanWatch. The folders above follow in the same walk, because each step compares the data
// that the step below has just written.
void CMediaDetectManager::UpdateParentStates(std::uint8_t state, FolderTreeItem parent, IFolderTree& tree) {
  for (FolderTreeItem p = parent; p != nullptr; p = tree.GetParentItem(p)) {
    if (!tree.ItemHasChildren(p)) continue;
    const std::uint8_t ps = tree.GetItemData(p);
    bool allSame = true;
    for (FolderTreeItem child = tree.GetChildItem(p); child != nullptr; child = tree.GetNextSiblingItem(child)) {
      if (tree.GetItemData(child) != state) {  // a partial child always differs
        allSame = false;
        break;
      }
    }
    const std::string path(TrimTrailingSeparators(tree.GetItemPath(p)));
    auto makePartial = [&] {
      // The offset is added once only; a second time would give a different state.
      if (IsPartialState(ps)) return;
      const auto partial = static_cast<std::uint8_t>(ps + kPartialOffset);
      tree.SetItemData(p, partial);
      SetFolderEntry(partial, path);
    };
    if (!allSame) {
      makePartial();
    } else if (DecodeState(ps) == state) {
      if (state == kScanNone) {
        tree.SetItemData(p, kScanNone);
        RemoveFolder(path);
      } else if (IsPartialState(ps)) {
        tree.SetItemData(p, state);
        SetFolderEntry(state, path);
      }
    } else {
      // The children agree with each other but not with the folder's own base state: a kScanOnce
      // folder whose children are all set to kScanWatch becomes partial kScanOnce.
      makePartial();
    }
  }
}

// ---- scans -------------------------------------------------------------------------------------

void CMediaDetectManager::ReapWorkers() {
  // Ended workers are moved here under the lock and destroyed after it is released, so that
  // joining a thread does not hold up others that need m_workerLock.
  std::vector<std::unique_ptr<CMediaScanWorker>> ended;
  {
    std::lock_guard lock(m_workerLock);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if ((*it)->HasEnded()) {
        ended.push_back(std::move(*it));
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
  }
  ended.clear();  // joins each thread (ended already) and deletes the worker
}

void CMediaDetectManager::StartWorker(std::uint8_t mask, bool import) {
  auto worker = std::make_unique<CMediaScanWorker>(*this);
  CMediaScanWorker* raw = worker.get();
  {
    // The lock is held from the check of m_closing until the worker runs. A worker that ends at
    // once can therefore report to OnWorkerFinished only after its pointer is stored.
    std::lock_guard lock(m_workerLock);
    if (m_closing) return;
    (import ? m_importWorker : m_syncWorker) = raw;
    m_workers.push_back(std::move(worker));
    // The flag is 1 before the thread runs, so the scan counts as running
    // at once.
    raw->Start(mask, import ? kScanModeImport : kScanModeSync);
  }
}

void CMediaDetectManager::StartImportScan(std::uint8_t mask) {
  // An import replaces the running scan, whereas StartListImport refuses while one is running.
  StopScan();
  ReapWorkers();
  StartWorker(mask, true);
}

void CMediaDetectManager::StartSyncScan() {
  ReapWorkers();
  StartWorker(kScanWatch, false);
}

bool CMediaDetectManager::StartListImport(std::vector<std::string>&& paths, ListedFileFilter filter) {
  ReapWorkers();
  auto worker = std::make_unique<CMediaScanWorker>(*this);
  CMediaScanWorker* raw = worker.get();
  std::lock_guard lock(m_workerLock);
  // Check and start share one lock, so two callers cannot both pass. On a refusal the paths have
  // not been moved from and are still the caller's.
  if (m_closing || m_importWorker || m_syncWorker) return false;
  m_importWorker = raw;
  m_workers.push_back(std::move(worker));
  raw->StartList(std::move(paths), std::move(filter));
  return true;
}

void CMediaDetectManager::StopScan() {
  CMediaScanWorker* worker = nullptr;
  {
    std::lock_guard lock(m_workerLock);
    // Without this, OnWorkerFinished would start the postponed sync as soon as the stopped worker
    // ends.
    m_syncPending = false;
    worker = m_syncWorker ? m_syncWorker : m_importWorker;
    if (worker == nullptr) return;
    worker->RequestStop();
  }
  // After the stop request the worker may be deleted at any time, so from here on its pointer is
  // only compared, never followed.
  auto stillCurrent = [&] {
    std::lock_guard lock(m_workerLock);
    return m_syncWorker == worker || m_importWorker == worker;
  };
  const HWND main = m_host.GetMainWindow();
  CWindow* mainWindow = main ? CWindow::FromHandle(main) : nullptr;
  if (mainWindow) mainWindow->SetCursor(IDC_WAIT);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stopWaitMs);
  // Runs without m_workerLock held between the checks, so that OnWorkerFinished can clear the
  // pointer, which ends the wait before m_stopWaitMs is over.
  while (stillCurrent() && std::chrono::steady_clock::now() < until) {
    PumpMessages();  // the worker's posts are handled meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Tested again, because the messages handled during the wait may have destroyed the window.
  if (mainWindow && IsWindow(main)) mainWindow->SetCursor(IDC_ARROW);
  {
    std::lock_guard lock(m_workerLock);
    if (m_syncWorker != worker && m_importWorker != worker) worker = nullptr;
  }
  if (worker == nullptr) {
    ReapWorkers();
    return;
  }
  std::lock_guard lock(m_workerLock);
  // Asked once more under this lock, as the worker may have finished since the last check.
  if (m_syncWorker == worker || m_importWorker == worker) {
    // Busy inside the library: it is not killed (it may hold the library's
    // lock) but left to finish at its next look at its flag; it no longer
    // counts as the running scan.
    WriteTrace(0, "Media detection: a scan worker did not stop within %u ms; it ends on its own\n", m_stopWaitMs);
    // The worker stays in m_workers for ReapWorkers or the destructor. Its late OnWorkerFinished
    // matches neither pointer, so a scan started meanwhile is not disturbed.
    if (m_syncWorker == worker) m_syncWorker = nullptr;
    if (m_importWorker == worker) m_importWorker = nullptr;
  }
}


void CMediaDetectManager::SetScanWalkHook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(m_workerLock);
  m_scanWalkHook = std::move(hook);
}

std::function<void(const std::string&)> CMediaDetectManager::GetScanWalkHook() const {
  // Hands out a copy, which the caller can run without holding m_workerLock.
  std::lock_guard lock(m_workerLock);
  return m_scanWalkHook;
}

void CMediaDetectManager::PauseScan(bool pause) {
  std::lock_guard lock(m_workerLock);
  CMediaScanWorker* worker = m_syncWorker ? m_syncWorker : m_importWorker;
  if (worker != nullptr) worker->SetPaused(pause);
}

bool CMediaDetectManager::IsScanRunning() const {
  std::lock_guard lock(m_workerLock);
  return (m_importWorker && m_importWorker->GetRunFlag() == kScanRun) ||
         (m_syncWorker && m_syncWorker->GetRunFlag() == kScanRun);
}

bool CMediaDetectManager::HasWorkers() const {
  std::lock_guard lock(m_workerLock);
  // Also counts a worker that StopScan gave up on, which IsScanRunning no longer sees.
  return std::any_of(m_workers.begin(), m_workers.end(), [](const auto& worker) { return !worker->HasEnded(); });
}

void CMediaDetectManager::OnWorkerFinished(CMediaScanWorker* worker) {
  std::lock_guard lock(m_workerLock);
  if (m_importWorker == worker) m_importWorker = nullptr;
  if (m_syncWorker == worker) m_syncWorker = nullptr;
  m_workerEnded.notify_all();
  // A sync postponed by OnChangesLost starts only when no scan is left. It is built here under the
  // lock already held, so no other start can come between the check and the new worker. The
  // finished worker is not deleted here; ReapWorkers does that.
  if (m_syncPending && !m_closing && !m_importWorker && !m_syncWorker) {
    m_syncPending = false;
    auto sync = std::make_unique<CMediaScanWorker>(*this);
    m_syncWorker = sync.get();
    sync->Start(kScanWatch, kScanModeSync);
    m_workers.push_back(std::move(sync));
  }
}

// ---- watching ----------------------------------------------------------------------------------

void CMediaDetectManager::StartWatching() {
  // While the watcher runs this does nothing, so a changed folder list takes effect only after
  // StopWatching.
  if (m_watcher->IsRunning()) return;
  for (const ScanFolder& folder : GetFolders(kScanWatch)) {
    // A folder that cannot be watched is left out; the others are watched.
    // The folders below each are watched by the watcher's own thread: a
    // restart after an import or a scan does not wait for large trees.
    const DWORD error = m_watcher->WatchDirectory(folder.path, kWatchFilter, folder.recursive ? TRUE : FALSE,
                                                  CDirectoryWatcher::kWalkInBackground);
    if (error != 0) WriteTrace(0, "Media detection: %s not watched (%u)\n", folder.path.c_str(), error);
  }
}

void CMediaDetectManager::StopWatching() {
  if (m_watcher->IsRunning()) m_watcher->UnwatchAll();
}

bool CMediaDetectManager::IsWatching() const { return m_watcher->IsRunning(); }

// ---- changes -------------------------------------------------------------------------------------

void CMediaDetectManager::OnChangesLost() {
  // Carries the decision out of the locked block, because StartSyncScan takes m_workerLock itself.
  bool startNow = false;
  {
    std::lock_guard lock(m_workerLock);
    if (m_closing) return;
    if (m_importWorker || m_syncWorker) {
      // A flag, not a count: several losses during one scan lead to a single sync after it.
      m_syncPending = true;
    } else {
      startNow = true;
    }
  }
  if (startNow) StartSyncScan();
}

bool CMediaDetectManager::OnFileRemoved(const std::string& path, bool refresh) {
  if (!IsSupportedMediaFile(path, 1, GetMediaScanSettings().GetTypeMasks())) return false;
  const std::int32_t index = m_library.FindMedia(path);
  // False tells the caller that the library held no such media and nothing was changed.
  if (index < 0) return false;
  m_library.RemoveMedia(index);
  if (refresh && m_host.GetMainWindow() != nullptr) RefreshAfterFileChange();
  return true;
}

void CMediaDetectManager::RefreshAfterFileChange() {
  m_host.RefreshMediaTree(0);
  m_host.UpdateMainWindow();
}

bool CMediaDetectManager::OnFileRenamed(const std::string& oldPath, const std::string& newPath, bool refresh) {
  const MediaTypeMasks masks = GetMediaScanSettings().GetTypeMasks();
  if (!IsSupportedMediaFile(oldPath, 1, masks)) return false;
  const std::int32_t index = m_library.FindMedia(oldPath);
  // An unsupported or unknown old name gives false too: there is no record to rename.
  if (index < 0) return false;
  // Both names may lead to the same record. Then holder equals index, and the record is renamed
  // below instead of being removed as a duplicate.
  const std::int32_t holder = m_library.FindMedia(newPath);
  if (!IsSupportedMediaFile(newPath, 1, masks)) {
    // A name the library does not take: the media is gone from it (a
    // rename back to a media name adds it again).
    m_library.RemoveMedia(index);
  } else if (!KeepsPictureReader(oldPath, newPath)) {
    // The new name picks another reader (PNG bytes renamed to .jpg, say):
    // the record, read by the old one, goes, and the caller takes the new
    // name as an addition, which the import's rule decides as a start-up
    // sync of the folder would.
    m_library.RemoveMedia(index);
    // This branch returns false although a record was removed, so it refreshes here, before the
    // shared refresh below is reached.
    if (refresh) RefreshAfterFileChange();
    return false;
  } else if (holder >= 0 && holder != index) {
    // Moved over a media the library holds: that record stays (the caller
    // has it read again) and this one goes, so the file has one record.
    m_library.RemoveMedia(index);
  } else {
    m_library.RenameMediaFile(index, newPath);
  }
  if (refresh) RefreshAfterFileChange();
  return true;
}
