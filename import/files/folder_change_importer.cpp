#include "import/files/folder_change_importer.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "idl/messages.h"
#include "platform/win/trace_file.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/media_scan_settings.h"
#include "import/detect/path_rule.h"
#include "import/files/file_import_host.h"
#include "library/helpers/supported_extensions.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/path_index.h"

namespace {

bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The path of `path` (below `oldFolder`) once the folder is `newFolder`.
std::string Rebase(const std::string& path, std::string_view oldFolder, const std::string& newFolder) {
  return newFolder + path.substr(oldFolder.size());
}

// The library's index of a path (-1: none), read under the library's lock,
// since a scan worker may be adding meanwhile.
std::int32_t FindMediaLocked(const CMediaLibrary& library, const std::string& path) {
  std::int32_t index = -1;
  if (!library.RunLocked([&] { index = library.FindMedia(path); })) {
    WriteTrace(0, "The library was busy; %s taken as new\n", path.c_str());
  }
  return index;
}

bool IsScanMediaFile(const std::string& path) {
  return IsSupportedMediaFile(path, 1, GetMediaScanSettings().GetTypeMasks()) != 0;
}

}  // namespace

CFolderChangeImporter::CFolderChangeImporter(IFileImportHost& host, std::function<bool()> scanActive)
    : m_host(host), m_scanActive(std::move(scanActive)) {}

CFolderChangeImporter::~CFolderChangeImporter() = default;

LRESULT CFolderChangeImporter::OnMediaFolderChange(WPARAM wParam, LPARAM lParam) {
  const auto block = static_cast<std::uintptr_t>(lParam);
  switch (wParam) {
    case MEDIA_FOLDER_ADDED:
    case MEDIA_FOLDER_REMOVED:
    case MEDIA_FOLDER_RENAMED: {
      std::unique_ptr<MediaFolderChange> change = TakeMessagePayload<MediaFolderChange>(block);
      if (!change || change->path.empty()) return 0;
      if (wParam == MEDIA_FOLDER_ADDED) {
        OnAdded(change->path);
      } else if (wParam == MEDIA_FOLDER_REMOVED) {
        // Pending additions at or below the path are gone with it.
        m_pending.RemoveBelow(change->path);
        Submit({MEDIA_FOLDER_REMOVED, std::move(change->path), {}, {}});
      } else if (!change->newPath.empty()) {
        // Pending additions follow the rename.
        m_pending.RenameBelow(change->path, change->newPath);
        Submit({MEDIA_FOLDER_RENAMED, std::move(change->path), std::move(change->newPath), {}});
      }
      return 0;
    }
    case MEDIA_FOLDER_MISSING: {
      std::unique_ptr<MediaIdList> ids = TakeMessagePayload<MediaIdList>(block);
      if (ids && !ids->ids.empty()) Submit({MEDIA_FOLDER_MISSING, {}, {}, std::move(ids->ids)});
      return 0;
    }
    case MEDIA_FOLDER_CHANGES_LOST:
      TakeMessagePayload<CMessagePayload>(block);
      if (CMediaDetectManager* manager = m_host.GetDetectManager()) manager->OnChangesLost();
      return 0;
    default:
      TakeMessagePayload<CMessagePayload>(block);
      return 0;
  }
}

// ---- additions ---------------------------------------------------------------------------------

namespace {

// What a batch does with one reported addition, looked at on the scan
// worker's thread just before the file would be added.
ListedFileAction ClassifyAddition(const std::string& path, const MediaTypeMasks& masks,
                                  const CMediaDetectManager& manager, CMediaLibrary& library,
                                  CExcludedMediaList* excluded) {
  // Gone again, or renamed to something else since it was reported.
  if (!IsFile(path) || IsSupportedMediaFile(path, 1, masks) == 0) return ListedFileAction::kSkip;
  // What a scan of the watched folder would leave out stays out.
  const ScanFileKind kind = manager.ClassifyWatchedFile(path);
  if (kind == ScanFileKind::kSkip) return ListedFileAction::kSkip;
  // Held already: the file was written over (or replaced by a rename) since
  // its record was made, or it is reported twice; its media is read again
  // when the file changed.
  if (FindMediaLocked(library, path) >= 0) return ListedFileAction::kRefresh;
  if (excluded != nullptr && excluded->Contains(path)) return ListedFileAction::kSkip;
  // A hidden file becomes a hidden media, as a scan makes it.
  return kind == ScanFileKind::kImportHidden ? ListedFileAction::kAddHidden : ListedFileAction::kAdd;
}

}  // namespace

void CFolderChangeImporter::AddPending(const std::string& path) { m_pending.Add(path); }

void CFolderChangeImporter::OnAdded(const std::string& path) {
  AddPending(path);
  // The set goes in once the changes have been quiet for a while.
  m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
}

bool CFolderChangeImporter::IsBusy() const {
  if (m_scanActive && m_scanActive()) return true;
  if (CMediaDetectManager* manager = m_host.GetDetectManager(); manager != nullptr && manager->HasWorkers()) {
    return true;
  }
  CMediaLibrary* library = m_host.GetLibrary();
  return library != nullptr && library->IsBatchOpen();
}

bool CFolderChangeImporter::IsImporting() const {
  if (!m_batch) return false;
  if (m_batch->load()) return true;
  // Nothing added yet: running while the worker exists.
  CMediaDetectManager* manager = m_host.GetDetectManager();
  return manager != nullptr && manager->HasWorkers();
}

void CFolderChangeImporter::ForgetQuietBatch() {
  if (m_batch && !IsImporting()) m_batch.reset();
}

void CFolderChangeImporter::OnTimer() {
  m_host.KillFolderChangeTimer();
  ForgetQuietBatch();
  // The kept-back changes first: an addition that came after them goes in
  // once they are applied.
  ApplyKept();
  if (!m_kept.empty()) {
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
    return;
  }
  if (m_pending.Empty()) return;
  // A scan adds in batches of its own; the set waits for its end (and
  // looks again after each delay, since not every scan reports its end).
  if (IsBusy()) {
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
    return;
  }
  ImportPending();
}

void CFolderChangeImporter::OnScanFinished() {
  // Every batch that added a file ends with its WM_SCAN_FINISHED, before any
  // later scan can start.
  if (m_batch && m_batch->load()) {
    ++m_batches;
    m_batch.reset();
  }
  if (!m_pending.Empty() || !m_kept.empty()) m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
}

void CFolderChangeImporter::ImportPending() {
  CMediaLibrary* library = m_host.GetLibrary();
  CMediaDetectManager* manager = m_host.GetDetectManager();
  if (library == nullptr || manager == nullptr) {
    // No detection, no worker to import on: what waits is dropped (a sync
    // at the next start finds it).
    WriteTrace(0, "%zu new files in the watched folders not imported: no media detection\n", m_pending.Size());
    m_pending.Clear();
    return;
  }
  CExcludedMediaList* excluded = m_host.GetExcludedList();
  const MediaTypeMasks masks = GetMediaScanSettings().GetTypeMasks();
  auto batch = std::make_shared<std::atomic<bool>>(false);
  // The manager outlives its workers.
  auto classify = [masks, manager, library, excluded, batch](const std::string& path) {
    const ListedFileAction action = ClassifyAddition(path, masks, *manager, *library, excluded);
    // A file to add makes the worker report the batch (a media read again
    // only when its file changed).
    if (action == ListedFileAction::kAdd || action == ListedFileAction::kAddHidden) batch->store(true);
    return action;
  };
  std::vector<std::string> paths = m_pending.Paths();
  if (!manager->StartListImport(std::move(paths), classify)) {
    // A scan began meanwhile: the set waits for it.
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
    return;
  }
  m_pending.Clear();
  m_batch = std::move(batch);
}

// ---- removals and renames --------------------------------------------------------------------------

std::vector<std::int32_t> CFolderChangeImporter::MediaBelow(const std::string& folder) const {
  std::vector<std::int32_t> ids;
  CMediaLibrary* library = m_host.GetLibrary();
  if (library == nullptr) return ids;
  const std::string_view trimmed = TrimTrailingSeparators(folder);
  // Under the library's lock: a scan worker may be adding meanwhile.
  // The index is in path order: the paths below the folder follow one
  // another from the first one that starts with the folder and a
  // separator, so a notice looks at those alone, however large the library.
  const bool read = library->RunLocked([&] {
    const auto& entries = library->GetMediaTable()->GetPathIndex().Entries();
    for (const char separator : {'/', '\\'}) {
      std::string prefix(trimmed);
      if (prefix.empty() || prefix.back() != separator) prefix += separator;
      for (auto it = entries.lower_bound(prefix); it != entries.end() && it->first.starts_with(prefix); ++it) {
        if (it->second >= 0 && !IsSamePath(it->first, trimmed) && IsPathInFolder(it->first, trimmed)) {
          ids.push_back(it->second);
        }
      }
    }
  });
  if (!read) WriteTrace(0, "The media below %s could not be looked up (library busy)\n", folder.c_str());
  return ids;
}

void CFolderChangeImporter::Submit(Change change) {
  // Behind a kept-back change it waits its turn, so that no later notice
  // about the same files is applied before an earlier one.
  const bool behind = !m_kept.empty();
  m_kept.push_back(std::move(change));
  if (behind) return;
  ApplyKept();
  if (!m_kept.empty()) {
    WriteTrace(0, "The media library was busy: %zu folder changes kept back\n", m_kept.size());
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
  } else if (!m_pending.Empty()) {
    // Additions that waited behind the queue.
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
  }
}

void CFolderChangeImporter::ApplyKept() {
  // A change being applied may handle messages (a progress window, a
  // redraw): what comes then joins the queue, and the applying goes on here.
  if (m_applying) return;
  m_applying = true;
  // The front stays in the queue while it is applied; a deque keeps it in
  // place while others join the end.
  while (!m_kept.empty() && Apply(m_kept.front())) m_kept.pop_front();
  m_applying = false;
}

bool CFolderChangeImporter::Apply(Change& change) {
  CMediaLibrary* library = m_host.GetLibrary();
  CMediaDetectManager* manager = m_host.GetDetectManager();
  if (change.kind == MEDIA_FOLDER_MISSING) {
    if (manager == nullptr) return true;
    CMediaDetectManager::LockedStep runLocked;
    if (library != nullptr) {
      runLocked = [library](const std::function<void()>& step) { return library->RunLocked(step); };
    }
    std::vector<std::int32_t> busy = manager->OnMissingMedia(change.ids, runLocked);
    if (busy.empty()) return true;
    change.ids = std::move(busy);
    return false;
  }
  if (library == nullptr) return true;
  Redraw redraw;
  {
    // The whole change under one hold of the lock (recursive: the
    // operations inside take it again at no cost), so that a busy library
    // is known before any part of it is done.
    CMediaLibrary::CTableLock lock(*library);
    if (!lock.Owns()) return false;
    if (change.kind == MEDIA_FOLDER_REMOVED) {
      RemoveLocked(change.path, redraw);
    } else {
      RenameLocked(change.path, change.newPath, redraw);
    }
  }
  if (redraw.manager && manager != nullptr) manager->RefreshAfterFileChange();
  if (redraw.tree) m_host.RefreshMediaTree(0);
  if (!redraw.addition.empty()) {
    AddPending(redraw.addition);
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
  }
  return true;
}

void CFolderChangeImporter::RemoveLocked(const std::string& path, Redraw& redraw) {
  CMediaDetectManager* manager = m_host.GetDetectManager();
  if (manager != nullptr && manager->OnFileRemoved(path, false)) {
    redraw.manager = m_host.GetMainWindow() != nullptr;
    return;
  }
  // A folder: its media go with it (the path no longer tells what it was).
  const std::vector<std::int32_t> ids = MediaBelow(path);
  if (ids.empty()) return;
  CMediaLibrary* library = m_host.GetLibrary();
  for (const std::int32_t id : ids) library->RemoveMedia(id, true, false);
  redraw.tree = true;
}

void CFolderChangeImporter::RenameLocked(const std::string& oldPath, const std::string& newPath, Redraw& redraw) {
  const std::string_view oldFolder = TrimTrailingSeparators(oldPath);
  CMediaLibrary* library = m_host.GetLibrary();
  CMediaDetectManager* manager = m_host.GetDetectManager();
  // What the rename does is read from the library, never from the disk: by
  // the time a notice is handled the file or folder may have been renamed
  // again (the notices of both renames wait in the queue).
  // A media file that took the place of a media the library holds (mv -f):
  // that record stays and reads its new content.
  const bool replaces = IsScanMediaFile(newPath) && library->FindMedia(newPath) >= 0;
  const bool held = library->FindMedia(oldPath) >= 0;
  if (manager != nullptr) {
    const bool followed = manager->OnFileRenamed(oldPath, newPath, false);
    // The manager changed the record (also when it removed it and leaves
    // the new name to the addition below).
    redraw.manager = held;
    if (followed) {
      if (replaces) redraw.addition = newPath;
      return;
    }
  }
  // A folder: every media of the library below it follows. A path the
  // library holds already (left from before) keeps its record, and the
  // moved one goes: one file, one record.
  const std::vector<std::int32_t> ids = MediaBelow(oldPath);
  if (!ids.empty()) {
    for (const std::int32_t id : ids) {
      const std::string* path = library->GetMediaPath(id);
      if (path == nullptr || !IsPathInFolder(*path, oldFolder)) continue;
      const std::string moved = Rebase(*path, oldFolder, newPath);
      const std::int32_t holder = library->FindMedia(moved);
      if (holder >= 0 && holder != id) {
        library->RemoveMedia(id, true, false);
      } else {
        library->RenameMediaFile(id, moved, false);
      }
    }
    redraw.tree = true;
    return;
  }
  // A file that took a supported name, unknown to the library under its old
  // one: a new file (copy tools write under a temporary name first), or
  // one that replaced a media the library holds (read again).
  if (IsScanMediaFile(newPath)) redraw.addition = newPath;
}
