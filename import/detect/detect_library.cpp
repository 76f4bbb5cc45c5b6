#include "import/detect/detect_library.h"

#include "imaging/settings/trace_file.h"
#include "library/helpers/library_import.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"

std::int32_t CMediaLibraryAccess::FindMedia(const std::string& path) {
  std::int32_t index = -1;
  if (!m_library.RunLocked([&] { index = m_library.FindMedia(path); })) {
    WriteTrace(0, "Media scan: library busy, %s taken as new\n", path.c_str());
  }
  return index;
}

void CMediaLibraryAccess::BeginAddBatch() { m_library.BeginAddBatch(nullptr, nullptr, nullptr, 0); }

int CMediaLibraryAccess::AddMedia(const std::string& path, bool lookUpFirst) {
  CMediaLibrary::CAddMediaArgs args;
  args.path = path;
  args.force = !lookUpFirst;
  args.useMinimums = true;
  return m_library.AddMedia(args);
}

void CMediaLibraryAccess::SetHidden(std::int32_t mediaIndex) {
  if (!m_library.RunLocked([&] {
        m_library.GetMediaTable()->SetHidden(mediaIndex, true);
        m_library.SetModified();
      })) {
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
