/*
 * Decides whether a library-only removal may go ahead by looking up each id's path and asking the
 * host about its parent folder, stopping at the first watched one.
 */
#include "browser/tree/library_delete_check.h"

#include <string>

#include "browser/tree/browser_host.h"
#include "imaging/settings/path_helpers.h"
#include "library/media_library.h"
#include "platform/win/message_box.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kWatchedFolderRefusal = 12127;

}  // namespace

std::int32_t FindWatchedMedia(IBrowserHost& host, const std::vector<std::int32_t>& ids) {
  CMediaLibrary* library = host.GetMediaLibrary();
  if (library == nullptr) return -1;
  for (const std::int32_t id : ids) {
    // Negative ids are dropped before the lookup, so {-3, 7} asks the library about 7 only and -1
    // stays free to mean nothing found.
    if (id < 0) continue;
    const std::string* path = library->GetMediaPath(id);
    if (path == nullptr || path->empty()) continue;
    if (host.IsFolderWatched(GetParentFolder(*path))) return id;
  }
  return -1;
}

bool RefuseLibraryOnlyDelete(IBrowserHost& host, HWND owner, const std::vector<std::int32_t>& ids,
                             bool deleteFiles) {
  if (deleteFiles || ids.empty()) return false;
  host.ShowWaitCursor(true);
  const std::int32_t watched = FindWatchedMedia(host, ids);
  // The wait cursor ends before the modal message box opens.
  host.ShowWaitCursor(false);
  if (watched < 0) return false;
  MessageBox(owner, LoadSkinText(kWatchedFolderRefusal), {}, MB_OK);
  return true;
}
