/*
 * Breaks videos in two, merges videos or scenes and sets key frames, writing the changes to the
 * host's media library. Scene ids and whole media take different ways: scenes are changed by the
 * library's own scene calls, whole media by editing items from CreateItem and writing them back
 * with UpdateFromItem. Break and Merge do nothing while a scan runs. Input is checked before the
 * library is changed, and the host's views are refreshed after it.
 */
#include "viewers/video/video_scene_editor.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/resample.h"
#include "library/items/clip_spans.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "viewers/viewer_host.h"

namespace {

// The media tree's refresh that keeps the view where it is.
constexpr int kSceneEditTreeRefresh = 3;
// The side the library's thumbnails are made at when a new part is added.
constexpr int kScenePartThumbnailSide = 96;

// Whether the ids are at least two scenes of one video numbered one after
// the other.
bool AreNeighbourScenes(const std::vector<std::int32_t>& ids) {
  if (ids.size() < 2) return false;
  // Merge has already made sure that the first id is a scene. The order counts: scenes 2, 3, 4
  // pass, but 2, 4 and 3, 2 do not.
  const std::int32_t first = ids.front();
  for (std::size_t n = 1; n < ids.size(); ++n) {
    if (!IsSceneId(ids[n]) || SceneVideoIndex(ids[n]) != SceneVideoIndex(first) ||
        SceneNumber(ids[n]) != SceneNumber(first) + static_cast<int>(n)) {
      return false;
    }
  }
  return true;
}

}  // namespace

CVideoSceneEditor::CVideoSceneEditor(IViewerHost& host, std::function<bool()> isScanRunning)
    : m_host(host), m_isScanRunning(std::move(isScanRunning)) {}

// Returns the id of the new part, or kNoMediaId when nothing could be broken off.
std::int32_t CVideoSceneEditor::Break(std::int32_t current, std::int64_t positionMs) {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr || current == kNoMediaId || (m_isScanRunning && m_isScanRunning())) return kNoMediaId;
  if (!IsSceneId(current)) return BreakWholeVideo(current, positionMs);
  // A break at 0 would leave nothing before it, and a position beyond int would not survive the
  // cast below.
  if (positionMs <= 0 || positionMs > std::numeric_limits<int>::max()) return kNoMediaId;
  m_host.ClearMediaSelection();
  const std::int32_t id = library->AddVideoScene(current, static_cast<int>(positionMs));
  m_host.RefreshMediaTree(kSceneEditTreeRefresh);
  return id;
}

// Relies on Break having checked the library for null. Two items are made from the same id: one
// becomes the shortened first part, the other the new second part.
std::int32_t CVideoSceneEditor::BreakWholeVideo(std::int32_t current, std::int64_t positionMs) {
  CMediaLibrary& library = *m_host.GetMediaLibrary();
  std::unique_ptr<CMediaItem> first = library.CreateItem(current);
  std::unique_ptr<CMediaItem> second = library.CreateItem(current);
  if (!first || !second) return kNoMediaId;
  const std::optional<CClipCut> cut = CutClipSpan(first->m_info.m_start, first->m_info.m_duration, positionMs);
  if (!cut) return kNoMediaId;

  // The second part is a new media of the same file; its thumbnail comes
  // from its own start.
  second->m_info.m_start = cut->secondStart;
  second->m_info.m_duration = cut->secondDuration;
  second->m_info.m_thumbnailOffset = 0;
  // Without an id of its own the item stands for new media, not for `current`.
  second->m_mediaId = kNoMediaId;
  try {
    if (second->MakeThumbnail(kScenePartThumbnailSide, kScenePartThumbnailSide, 0, 0, 0, 0) == 0) return kNoMediaId;
  } catch (const std::exception&) {
    return kNoMediaId;
  }
  // Reading the file must not have moved the part elsewhere.
  if (second->m_info.m_start != cut->secondStart || second->m_info.m_duration != cut->secondDuration) {
    return kNoMediaId;
  }
  first->m_info.m_duration = cut->firstDuration;
  // A key frame past the new end would point outside the first part.
  if (first->m_info.m_thumbnailOffset >= cut->firstDuration) first->m_info.m_thumbnailOffset = 0;

  m_host.ClearMediaSelection();
  library.BeginAddBatch(nullptr, nullptr, nullptr, 1);
  CMediaLibrary::CAddMediaArgs args;
  args.path = first->GetPath();
  args.item = second.get();
  args.force = true;
  const int added = library.AddMedia(args);
  // The batch is closed before the result is looked at, so a failed add does not leave it open.
  library.EndAddBatch();
  if (added < 0) return kNoMediaId;
  // The first part is shortened only now that the second one is in the library; the other way
  // round, a failed add would lose the end of the video.
  library.UpdateFromItem(first.get(), current);
  library.RebuildThumbnails(added);
  m_host.MoveTreeNode(current, added);
  return added;
}

// The first selected id decides the way and is the one that stays. An empty result means that
// nothing was done; otherwise it carries a beep, a message, or the id and length to show.
CVideoSceneEditor::CMergeResult CVideoSceneEditor::Merge(const std::vector<std::int32_t>& selected) {
  CMergeResult result;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr || selected.empty() || (m_isScanRunning && m_isScanRunning())) return result;
  const std::int32_t first = selected.front();

  if (IsSceneId(first)) {
    // The library joins `count` scenes from the first one: scenes that are
    // not neighbours of one video would swallow scenes nobody selected.
    if (!AreNeighbourScenes(selected)) {
      result.beep = true;
      return result;
    }
    if (library->UpdateVideoScene(first, static_cast<int>(selected.size())) == 0) return result;
    // Read again after the join, because the library works out the length of the joined scene.
    const std::unique_ptr<CMediaItem> merged = library->CreateItem(first);
    m_host.RefreshMediaTree(kSceneEditTreeRefresh);
    if (!merged) return result;
    result.showId = first;
    result.length = merged->m_info.m_duration;
    return result;
  }

  std::vector<std::unique_ptr<CMediaItem>> items;
  std::vector<CClipSpan> spans;
  for (const std::int32_t id : selected) {
    // A scene among whole media, or an item that cannot be made, clears the spans, so that no
    // length is worked out from part of the selection.
    std::unique_ptr<CMediaItem> item = IsSceneId(id) ? nullptr : library->CreateItem(id);
    if (!item) {
      spans.clear();
      break;
    }
    spans.push_back({item->GetPath(), item->GetKind(), item->m_info.m_start, item->m_info.m_duration});
    items.push_back(std::move(item));
  }
  const std::optional<std::int32_t> joined = JoinClipSpans(spans);
  if (!joined) {
    result.message = kCombineDifferentFilesText;
    return result;
  }
  // A single media can pass the join above, but there is nothing to merge it with.
  if (items.size() < 2) {
    result.beep = true;
    return result;
  }
  for (std::size_t n = 1; n < selected.size(); ++n) {
    if (!library->RemoveMedia(selected[n], true, false)) break;
  }
  // The first media keeps its id and start; only its duration changes.
  items.front()->m_info.m_duration = *joined;
  library->UpdateFromItem(items.front().get(), first);
  m_host.RefreshMediaTree(kSceneEditTreeRefresh);
  result.showId = first;
  result.length = *joined;
  return result;
}

bool CVideoSceneEditor::SetKeyFrame(std::int32_t media, CBaseImage& frame, std::int64_t positionMs) {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr) return false;
  std::unique_ptr<CMediaItem> item = library->CreateItem(media);
  std::unique_ptr<CBaseImage> thumbnail = FitFrameIntoSquare(frame, kKeyFrameThumbnailSide);
  // Both are needed before anything is written, so false means the media is unchanged.
  if (!item || !thumbnail) return false;
  item->m_info.m_thumbnailOffset = KeyFrameOffset(positionMs, item->m_info.m_duration);
  item->SetThumbnail(std::move(thumbnail));
  library->UpdateFromItem(item.get(), media);
  m_host.RefreshMediaCell(media);
  return true;
}

// Shrinks a frame to fit but does not enlarge it: 1920x1080 with side 96 becomes 96x54, while
// 80x60 stays as it is. Null comes back for an empty frame, a side of 0 or less, or a failed
// resize.
std::unique_ptr<CBaseImage> FitFrameIntoSquare(CBaseImage& frame, int side) {
  const std::int64_t width = frame.GetWidth();
  const std::int64_t height = frame.GetHeight();
  if (width <= 0 || height <= 0 || side <= 0) return nullptr;
  std::int64_t fitWidth = width;
  std::int64_t fitHeight = height;
  if (width > side || height > side) {
    if (width >= height) {
      fitWidth = side;
      // The product is taken in 64 bits, so large frames do not overflow. At least one pixel is
      // kept: 5000x10 with side 96 would otherwise get height 0.
      fitHeight = std::max<std::int64_t>(1, height * side / width);
    } else {
      fitHeight = side;
      fitWidth = std::max<std::int64_t>(1, width * side / height);
    }
  }
  auto fitted = std::make_unique<CImageBuffer>(static_cast<int>(fitWidth), static_cast<int>(fitHeight), 32);
  if (ResizeImageMmx(*fitted, frame) != 1) return nullptr;
  return fitted;
}
