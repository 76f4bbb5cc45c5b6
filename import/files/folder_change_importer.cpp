#include "import/files/folder_change_importer.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "idl/messages.h"
#include "imaging/settings/trace_file.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/media_scan_settings.h"
#include "import/detect/path_rule.h"
#include "import/detect/scannable_entry.h"
#include "import/files/file_import_host.h"
#include "library/helpers/library_import.h"
#include "library/helpers/supported_extensions.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/path_index.h"

namespace {

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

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
        OnRemoved(change->path);
      } else if (!change->newPath.empty()) {
        OnRenamed(change->path, change->newPath);
      }
      return 0;
    }
    case MEDIA_FOLDER_MISSING: {
      std::unique_ptr<MediaIdList> ids = TakeMessagePayload<MediaIdList>(block);
      CMediaDetectManager* manager = m_host.GetDetectManager();
      if (ids && manager != nullptr) manager->OnMissingMedia(std::move(ids->ids));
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

void CFolderChangeImporter::AddPending(const std::string& path) {
  const bool listed =
      std::any_of(m_pending.begin(), m_pending.end(), [&](const std::string& other) { return IsSamePath(other, path); });
  if (!listed) m_pending.push_back(path);
}

void CFolderChangeImporter::OnAdded(const std::string& path) {
  AddPending(path);
  // The list goes in once the changes have been quiet for a while.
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

void CFolderChangeImporter::OnTimer() {
  m_host.KillFolderChangeTimer();
  if (m_pending.empty()) return;
  // A scan adds in batches of its own; the list waits for its end (and
  // looks again after each delay, since not every scan reports its end).
  if (IsBusy()) {
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
    return;
  }
  ImportPending();
}

void CFolderChangeImporter::OnScanFinished() {
  if (!m_pending.empty()) m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
}

void CFolderChangeImporter::ImportPending() {
  CMediaLibrary* library = m_host.GetLibrary();
  if (library == nullptr) return;
  const std::vector<std::string> paths = std::move(m_pending);
  m_pending.clear();
  CExcludedMediaList* excluded = m_host.GetExcludedList();
  CMediaDetectManager* manager = m_host.GetDetectManager();
  bool batchOpen = false;
  for (const std::string& path : paths) {
    // Gone again, or renamed to something else since it was reported.
    if (!IsFile(path) || !IsScanMediaFile(path)) continue;
    // What a scan of the watched folder would leave out stays out.
    const ScanFileKind kind = manager != nullptr ? manager->ClassifyWatchedFile(path) : ScanFileKind::kImport;
    if (kind == ScanFileKind::kSkip) continue;
    if (FindMediaLocked(*library, path) >= 0) continue;
    if (excluded != nullptr && excluded->Contains(path)) continue;
    const FileStamp seen = GetFileStamp(path);
    if (!batchOpen) {
      // The import minimums of the settings, as a scan applies them.
      const MediaScanLimits limits = GetMediaScanSettings().GetLimits();
      SetThumbnailGeometry(*library, limits.minPictureWidth, limits.minPictureHeight, limits.minVideoWidth,
                           limits.minVideoHeight, limits.minAudioDuration);
      library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
      batchOpen = true;
    }
    CMediaLibrary::CAddMediaArgs args;
    args.path = path;
    args.useMinimums = true;
    int result = CMediaLibrary::kAddFailed;
    try {
      result = library->AddMedia(args);
    } catch (const std::exception& error) {
      WriteTrace(0, "%s cannot be added: %s\n", path.c_str(), error.what());
    }
    // A hidden file becomes a hidden media, as a scan makes it.
    if (result >= 0 && kind == ScanFileKind::kImportHidden && !library->RunLocked([&] {
          library->GetMediaTable()->SetHidden(result, true);
          library->SetModified();
        })) {
      WriteTrace(0, "%s was not marked hidden (library busy)\n", path.c_str());
    }
    // A file the library cannot open is excluded once it has settled; one
    // still being written is tried again by a later scan.
    if (result == CMediaLibrary::kAddNotMedia && excluded != nullptr && IsSettledRefusedFile(path, &seen)) {
      excluded->Add(path, true);
    }
  }
  if (!batchOpen) return;
  library->EndAddBatch();
  library->SetImportHistoryValue(-1);
  if (!library->Flush()) WriteTrace(0, "The media library could not be written after new files were added\n");
  m_host.RefreshMediaTree(0);
  ++m_batches;
}

// ---- removals and renames --------------------------------------------------------------------------

std::vector<std::int32_t> CFolderChangeImporter::MediaBelow(const std::string& folder) const {
  std::vector<std::int32_t> ids;
  CMediaLibrary* library = m_host.GetLibrary();
  if (library == nullptr) return ids;
  const std::string_view trimmed = TrimTrailingSeparators(folder);
  // Under the library's lock: a scan worker may be adding meanwhile.
  const bool read = library->RunLocked([&] {
    for (const auto& [path, index] : library->GetMediaTable()->GetPathIndex().Entries()) {
      if (index >= 0 && !IsSamePath(path, trimmed) && IsPathInFolder(path, trimmed)) ids.push_back(index);
    }
  });
  if (!read) WriteTrace(0, "The media below %s could not be looked up (library busy)\n", folder.c_str());
  return ids;
}

void CFolderChangeImporter::OnRemoved(const std::string& path) {
  // Pending additions at or below the path are gone with it.
  std::erase_if(m_pending, [&](const std::string& pending) { return IsPathInFolder(pending, path); });
  CMediaDetectManager* manager = m_host.GetDetectManager();
  if (manager != nullptr && manager->OnFileRemoved(path)) return;
  // A folder: its media go with it (the path no longer tells what it was).
  const std::vector<std::int32_t> ids = MediaBelow(path);
  if (ids.empty()) return;
  CMediaLibrary* library = m_host.GetLibrary();
  for (const std::int32_t id : ids) library->RemoveMedia(id, true, false);
  m_host.RefreshMediaTree(0);
}

void CFolderChangeImporter::OnRenamed(const std::string& oldPath, const std::string& newPath) {
  const std::string_view oldFolder = TrimTrailingSeparators(oldPath);
  // Pending additions follow the rename.
  for (std::string& pending : m_pending) {
    if (IsPathInFolder(pending, oldFolder)) pending = Rebase(pending, oldFolder, newPath);
  }
  CMediaDetectManager* manager = m_host.GetDetectManager();
  if (manager != nullptr && manager->OnFileRenamed(oldPath, newPath)) return;
  CMediaLibrary* library = m_host.GetLibrary();
  if (library == nullptr) return;
  if (IsFolder(newPath)) {
    const std::vector<std::int32_t> ids = MediaBelow(oldPath);
    if (ids.empty()) return;
    // Under the library's lock, as every change of the path index.
    const bool renamed = library->RunLocked([&] {
      for (const std::int32_t id : ids) {
        const std::string* path = library->GetMediaPath(id);
        if (path != nullptr && IsPathInFolder(*path, oldFolder)) {
          library->RenameMediaFile(id, Rebase(*path, oldFolder, newPath), false);
        }
      }
    });
    if (!renamed) WriteTrace(0, "The media below %s were not renamed (library busy)\n", oldPath.c_str());
    m_host.RefreshMediaTree(0);
    return;
  }
  // A file that took a supported name, unknown to the library under its old
  // one: a new file (copy tools write under a temporary name first).
  if (IsScanMediaFile(newPath) && FindMediaLocked(*library, oldPath) < 0) {
    AddPending(newPath);
    m_host.SetFolderChangeTimer(kFolderChangeDelayMs);
  }
}
