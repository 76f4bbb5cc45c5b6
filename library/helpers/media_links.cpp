/*
 * Compares what a media's record says about its file with what is on disk, and writes the link
 * state back when they differ. The state read from the library decides first, so offline media are
 * never switched to missing or normal here. Rereading dates goes through a temporary item, whose
 * fresh values are then copied into the record.
 */
#include "library/helpers/media_links.h"

#include <sys/stat.h>

#include <exception>
#include <memory>

#include "imaging/core/stream.h"
#include "platform/win/trace_file.h"
#include "library/helpers/library_host.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"

namespace {

constexpr int kRefreshThumbnailSide = 96;

bool PathExists(const char* path) {
  // stat follows symbolic links, so a link whose target is gone counts as absent, while a folder
  // counts as existing.
  struct stat info {};
  return path != nullptr && *path != '\0' && ::stat(path, &info) == 0;
}

void SetState(CMediaLibrary& library, std::int32_t id, int state) {
  // States are read by media id but written by record index, hence the conversion.
  library.SetLinkState(RecordIndexOf(id), state);
}

}  // namespace

int CheckMediaLink(CMediaLibrary& library, std::int32_t id, const char* path) {
  const int state = library.GetLinkState(id);
  if (state == kLinkOffline) {
    if (library.GetMediaKind(id) == kMediaKindPicture) return 0;
    return PathExists(path) ? 0 : 1;
  }
  if (state == kLinkNormal) {
    if (PathExists(path)) return 0;
    SetState(library, id, kLinkMissing);
    return 1;
  }
  // A media already missing is reported without looking at the disk; a file that has come back is
  // noticed by UpdateMediaLinkState, not here.
  return 1;
}

int UpdateMediaLinkState(CMediaLibrary& library, std::int32_t id, const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  const int state = library.GetLinkState(id);
  if (state == kLinkOffline) return 0;
  const bool exists = PathExists(path);
  if (state == kLinkMissing && exists) {
    SetState(library, id, kLinkNormal);
    return 1;
  }
  if ((state == kLinkNormal || state == kLinkNoRecord) && !exists) {
    SetState(library, id, kLinkMissing);
    return 1;
  }
  return 0;
}

void ClearMissingState(CMediaLibrary& library, std::int32_t id, bool refreshViews, bool reread) {
  const int state = library.GetLinkState(id);
  if (state < 0 || state == kLinkOffline) return;
  bool changed = false;
  if (state == kLinkMissing) {
    SetState(library, id, kLinkNormal);
    changed = true;
  }
  // Runs whether or not the state was missing. A result of -1 (no item or unreadable file) does
  // not count as a change, so it causes no redraw by itself.
  if (reread && RefreshFileDates(library, id) == 1) changed = true;
  if (changed && refreshViews) GetLibraryHelperHost().RefreshMediaPaneView();
}

int RefreshFileDates(CMediaLibrary& library, std::int32_t id) {
  std::unique_ptr<CMediaItem> item = library.CreateItem(id);
  if (!item) return -1;
  // Copied before ReadFileTimes overwrites it, as the comparison below needs the recorded date.
  const FILETIME previous = item->m_info.m_modified;
  {
    CWin32FileStream stream(item->GetPath(), 0);
    if (stream.GetHandle() < 0 || !item->m_info.ReadFileTimes(stream)) return -1;
  }
  // Any difference counts, so a file replaced by an older one is refreshed too.
  if (item->m_info.m_modified == previous) return 0;
  try {
    const int readExtra = (library.GetOptions() & kOptionReadIptc) != 0 ? 1 : 0;
    item->MakeThumbnail(kRefreshThumbnailSide, kRefreshThumbnailSide, readExtra, 0, 0, 0);
  } catch (const std::exception& error) {
    // The record still takes the new dates; the old thumbnail stays.
    WriteTrace(0, "The thumbnail of %s cannot be made: %s\n", item->GetPath().c_str(), error.what());
  }
  UpdateMediaFromItem(library, *item);
  return 1;
}
