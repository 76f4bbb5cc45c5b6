#include "import/detect/detect_library.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <memory>

#include "imaging/core/stream.h"
#include "platform/win/trace_file.h"
#include "library/helpers/library_import.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "platform/win/clock.h"

namespace {

// Whether nothing is at the path (a file that cannot be looked at for
// another reason counts as there).
bool IsGone(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The thumbnail side of a record read again.
constexpr int kRefreshThumbnailSide = 96;

}  // namespace

// ---- what the interface does by itself -------------------------------------------------------

void IDetectLibrary::AddMediaList(const std::vector<std::string>& paths, const AddListSteps& steps) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const AddStep step = steps.before ? steps.before(k) : AddStep::kAdd;
    if (step == AddStep::kStop) return;
    if (step == AddStep::kSkip) continue;
    const int result = AddMedia(paths[k], steps.lookUpFirst);
    if (steps.after) steps.after(k, result);
  }
}

int IDetectLibrary::RemakeQueuedThumbnails(const AddListSteps& /*steps*/) { return 0; }

bool IDetectLibrary::RefreshChangedMedia(const std::string& /*path*/) { return false; }

bool IDetectLibrary::RemoveMediaOfGoneFile(const std::string& path) {
  const std::int32_t index = FindMedia(path);
  return index >= 0 && IsGone(path) && RemoveMedia(index);
}

// ---- the library object ----------------------------------------------------------------------

std::int32_t CMediaLibraryAccess::FindMedia(const std::string& path) {
  // The look-up waits its turn: a path taken as new only because another
  // thread was committing would be added a second time.
  std::int32_t index = -1;
  if (!m_library.RunLocked([&] { index = m_library.FindMedia(path); }, INFINITE)) {
    WriteTrace(0, "Media scan: the library's lock failed, %s taken as new\n", path.c_str());
  }
  return index;
}

void CMediaLibraryAccess::BeginAddBatch() { m_library.BeginAddBatch(nullptr, nullptr, nullptr, 0); }

int CMediaLibraryAccess::AddMedia(const std::string& path, bool lookUpFirst) {
  CMediaLibrary::CAddMediaArgs args;
  args.path = path;
  args.force = !lookUpFirst;
  args.useMinimums = true;
  args.makeLargeThumbnail = true;
  return m_library.AddMedia(args);
}

void CMediaLibraryAccess::AddMediaList(const std::vector<std::string>& paths, const AddListSteps& steps) {
  std::vector<CMediaLibrary::CAddMediaArgs> list(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    list[k].path = paths[k];
    list[k].force = !steps.lookUpFirst;
    list[k].useMinimums = true;
    list[k].makeLargeThumbnail = true;
  }
  CMediaLibrary::CAddListControl control;
  if (steps.before) {
    control.before = [&steps](std::size_t k) {
      switch (steps.before(k)) {
        case AddStep::kStop:
          return CMediaLibrary::CAddListStep::kStop;
        case AddStep::kSkip:
          return CMediaLibrary::CAddListStep::kSkip;
        default:
          return CMediaLibrary::CAddListStep::kStore;
      }
    };
  }
  control.after = steps.after;
  m_library.AddMediaList(list, control);
}

int CMediaLibraryAccess::RemakeQueuedThumbnails(const AddListSteps& steps) {
  CMediaLibrary::CAddListControl control;
  if (steps.before) {
    control.before = [&steps](std::size_t k) {
      return steps.before(k) == AddStep::kStop ? CMediaLibrary::CAddListStep::kStop
                                               : CMediaLibrary::CAddListStep::kStore;
    };
  }
  control.after = steps.after;
  return m_library.RemakeQueuedThumbnails(control);
}

bool CMediaLibraryAccess::RefreshChangedMedia(const std::string& path) {
  const std::int32_t index = FindMedia(path);
  if (index < 0) return false;
  std::unique_ptr<CMediaItem> item = m_library.CreateItem(index);
  if (!item || item->GetPath() != path) return false;
  const FILETIME recorded = item->m_info.m_modified;
  const std::int32_t recordedSize = item->m_info.m_size;
  {
    CWin32FileStream stream(path, 0);
    if (stream.GetHandle() < 0 || !item->m_info.ReadFileTimes(stream)) return false;
  }
  if (item->m_info.m_modified == recorded && item->m_info.m_size == recordedSize) return false;
  // Read as the import reads a file: the reader its name picks has to make
  // its thumbnail. New content that reader cannot read (another format's
  // bytes written over a picture, say) is no media the import or a start-up
  // sync of the folder would take: the record goes.
  int made = 0;
  try {
    const int readExtra = (m_library.GetOptions() & kOptionReadIptc) != 0 ? 1 : 0;
    made = item->MakeThumbnail(kRefreshThumbnailSide, kRefreshThumbnailSide, readExtra, 0, 0, 0);
  } catch (const std::exception& error) {
    WriteTrace(0, "The thumbnail of %s cannot be made: %s\n", path.c_str(), error.what());
  }
  if (made == 0) {
    WriteTrace(0, "%s was written over with what its reader cannot read; its media is removed\n", path.c_str());
    bool removed = false;
    if (!m_library.RunLocked([&] {
          // Still the record of that path (not renamed meanwhile).
          if (m_library.FindMedia(path) == index) removed = m_library.RemoveMedia(index, true, false);
        })) {
      WriteTrace(0, "Media scan: library busy, %s not removed\n", path.c_str());
    }
    return removed;
  }
  m_library.UpdateFromItem(item.get(), index);
  return true;
}

bool CMediaLibraryAccess::RemoveMediaOfGoneFile(const std::string& path) {
  bool removed = false;
  if (!m_library.RunLocked([&] {
        const std::int32_t index = m_library.FindMedia(path);
        if (index >= 0 && IsGone(path)) removed = m_library.RemoveMedia(index, true, false);
      })) {
    WriteTrace(0, "Media scan: library busy, %s not looked at again\n", path.c_str());
  }
  return removed;
}

void CMediaLibraryAccess::SetHidden(std::int32_t mediaIndex) {
  // A step of the add of a hidden file: it waits its turn as the add did.
  if (!m_library.RunLocked(
          [&] {
            m_library.GetMediaTable()->SetHidden(mediaIndex, true);
            m_library.SetModified();
          },
          INFINITE)) {
    WriteTrace(0, "Media scan: library busy, media %d not marked hidden\n", static_cast<int>(mediaIndex));
  }
}

void CMediaLibraryAccess::SetThumbnailGeometry(const MediaScanLimits& limits) {
  ::SetThumbnailGeometry(m_library, limits.minPictureWidth, limits.minPictureHeight, limits.minVideoWidth,
                         limits.minVideoHeight, limits.minAudioDuration);
}

bool CMediaLibraryAccess::CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                                          std::vector<std::int32_t>& missing, std::vector<std::string>& found) {
  // A comparison over a large library may take a while: the usual wait is
  // too short for a library that is busy adding media.
  constexpr DWORD kCompareWaitMs = 30000;
  return m_library.RunLocked([&] { m_library.CompareWithDisk(disk, watchedFolders, missing, found); },
                             kCompareWaitMs);
}

std::optional<std::string> CMediaLibraryAccess::GetMediaPath(std::int32_t id) {
  // The copy is made under the lock too: the record's text must not change
  // while it is read.
  std::optional<std::string> copy;
  if (!m_library.RunLocked([&] {
        if (const std::string* path = m_library.GetMediaPath(id)) copy = *path;
      })) {
    WriteTrace(0, "Media detection: library busy, the path of media %d not read\n", static_cast<int>(id));
  }
  return copy;
}

bool CMediaLibraryAccess::RemoveMedia(std::int32_t id) { return m_library.RemoveMedia(id, true, false); }

void CMediaLibraryAccess::RenameMediaFile(std::int32_t id, const std::string& newPath) {
  m_library.RenameMediaFile(id, newPath, false);
}
