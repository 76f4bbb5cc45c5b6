// The media pane's Combine Scene command: the selected scenes of a video's
// scene list merge into one scene; the selected clips of one file that
// follow each other without a gap merge into one clip.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/pane/media_pane.h"
#include "browser/tree/browser_host.h"
#include "library/items/clip_spans.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "platform/win/message_box.h"
#include "skin/pages/skin_resources.h"
#include "resources/strings/app_title.h"

namespace {

// "Cannot combine clips from different source files."
constexpr UINT IDS_COMBINE_DIFFERENT_FILES = 12561;
// The media tree's refresh that keeps the view where it is.
constexpr int kTreeRefreshKeepPage = 3;

struct CSelectedMedia {
  std::int32_t id = kNoMediaId;
  std::string path;
  std::int32_t kind = -1;
};

// The n-th selected media of the current view in view order.
CSelectedMedia SelectedAt(const CMediaLibrary& library, int n) {
  CSelectedMedia media;
  media.id = library.GetMarkedMediaAt(&media.path, &media.kind, n);
  return media;
}

int CountSelected(const CMediaLibrary& library) {
  int count = 0;
  while (library.GetMarkedMediaAt(nullptr, nullptr, count) != kNoMediaId) ++count;
  return count;
}

// Whether the selected scenes are neighbours in one video's list (the merge
// takes `count` scenes from the first one, so a gap or another video would
// swallow scenes that were not selected).
bool AreNeighbourScenes(const CMediaLibrary& library, int count) {
  const std::int32_t first = SelectedAt(library, 0).id;
  for (int n = 1; n < count; ++n) {
    const std::int32_t id = SelectedAt(library, n).id;
    if (!IsSceneId(id) || SceneVideoIndex(id) != SceneVideoIndex(first) ||
        SceneNumber(id) != SceneNumber(first) + n) {
      return false;
    }
  }
  return true;
}

}  // namespace

int CMediaPane::CombineScenes() {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr || m_host.IsScanRunning()) return 0;
  const CSelectedMedia first = SelectedAt(*library, 0);
  if (first.id == kNoMediaId) return 0;
  const int count = CountSelected(*library);

  if (IsSceneId(first.id)) {
    if (count < 2 || !AreNeighbourScenes(*library, count)) {
      MessageBeep(0);
    } else {
      library->UpdateVideoScene(first.id, count);
    }
    m_host.RefreshMediaTree(kTreeRefreshKeepPage);
    return 1;
  }

  std::unique_ptr<CMediaItem> merged = library->CreateItem(first.id);
  if (!merged) return 0;
  // Every further clip must continue the merged one in the same file.
  std::vector<CClipSpan> spans;
  spans.push_back({first.path, first.kind, merged->m_info.m_start, merged->m_info.m_duration});
  for (int n = 1; n < count; ++n) {
    const CSelectedMedia next = SelectedAt(*library, n);
    std::unique_ptr<CMediaItem> item = library->CreateItem(next.id);
    if (!item) {
      spans.clear();
      break;
    }
    spans.push_back({next.path, next.kind, item->m_info.m_start, item->m_info.m_duration});
  }
  const std::optional<std::int32_t> joined = JoinClipSpans(spans);
  if (!joined) {
    MessageBox(GetSafeHwnd(), LoadSkinText(IDS_COMBINE_DIFFERENT_FILES), kAppTitle, MB_OK);
    return 0;
  }
  merged->m_info.m_duration = *joined;
  if (count < 2) {
    MessageBeep(0);
    return 1;
  }
  // The first clip stays; the others leave the library one by one, each
  // time the second selected one.
  for (int n = 1; n < count; ++n) {
    const std::int32_t id = SelectedAt(*library, 1).id;
    if (id == kNoMediaId || !library->RemoveMedia(id, true, false)) break;
  }
  library->UpdateFromItem(merged.get(), first.id);
  m_host.RefreshMediaTree(kTreeRefreshKeepPage);
  return 1;
}
