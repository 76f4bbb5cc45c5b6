// The editing side of the collection thumbnail view: adding media with the
// task's admission rules and prompts, deleting the selection, reloading,
// and drag and drop (reordering inside the view, library drops, file drops
// in the MPV task).

#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "browser/collection/collection_host.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "imaging/codecs/image_files.h"
#include "library/helpers/supported_extensions.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "skin/controls/media_drag_source.h"

namespace {

// The library's view source of a scene list.
constexpr int kViewSourceScenes = 2;
// Media item type codes the HighMAT task admits.
constexpr int kJpegType = 1;
constexpr int kWmvFormat = 258;
constexpr std::uint32_t kHighMatMaxPictureBytes = 0x300000;
constexpr int kHighMatMaxWidth = 2560;
constexpr int kHighMatMaxHeight = 1920;
constexpr std::int64_t kHighMatMaxPixels = 0x500000;
// Pixels around the press that the pointer leaves to start a reorder drag.
constexpr int kDragSlack = 10;

// The static registers the name on the first call and keeps the id. BeginDrag, OnDragOver and
// OnDrop must all see the same id, or a reorder drag would not be recognised.
CLIPFORMAT CollectionFormat() {
  static const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormat("CorvalaCollection"));
  return format;
}

// Task types in which a path may stand in the list just once. For other types IsDuplicate answers
// false without looking at the list.
bool IsDuplicateTask(int type) {
  return type == kTaskMpv || type == kTaskHighMat || type == kTaskExport || type == kTaskEmail;
}

}  // namespace

// Audio and unknown media are refused in every task; outside HighMAT anything else passes without
// its facts being read.
bool CCollectionThumbnailView::CanAdd(std::int32_t media) {
  ICollectionMedia& library = m_host.GetMedia();
  const std::int32_t kind = library.GetMediaKind(media);
  if (kind == kCollectionKindAudio || kind == kCollectionKindNone) return false;
  if (m_host.GetProjectType() != kTaskHighMat) return true;
  if (kind != kCollectionKindPicture && kind != kCollectionKindVideo) return false;
  CollectionMediaFacts facts;
  if (!library.GetMediaFacts(media, &facts)) return false;
  if (kind == kCollectionKindVideo) return facts.typeCode == kWmvFormat;
  // File size and pixel count are strict limits, while width and height may equal theirs. A 2560 x
  // 1920 JPEG has 4,915,200 pixels, below the 5,242,880 limit, and passes at 3,145,727 bytes but
  // not at 3,145,728.
  return facts.typeCode == kJpegType && facts.fileSize < kHighMatMaxPictureBytes && facts.width <= kHighMatMaxWidth &&
         facts.height <= kHighMatMaxHeight &&
         static_cast<std::int64_t>(facts.width) * facts.height < kHighMatMaxPixels;
}

// Compares whole paths without regard to case, and only against the current list. Without a list
// nothing counts as a duplicate.
bool CCollectionThumbnailView::IsDuplicate(const std::string& path) const {
  if (!IsDuplicateTask(m_host.GetProjectType())) return false;
  const CCollectionList* list = GetCurrentList();
  for (int i = 0; list && i < list->GetCount(); ++i) {
    if (strcasecmp(list->GetAt(i)->GetPath().c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

// Yields 0 when the size can't be read. Sizes past 32 bits are clamped before the cast, so a 5 GiB
// file reports 4,294,967,295 instead of wrapping to 1 GiB.
std::uint32_t CCollectionThumbnailView::GetFileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return 0;
  return static_cast<std::uint32_t>(std::min<std::uintmax_t>(size, 0xFFFFFFFFu));
}

// The flag belongs to the caller, so "OK for all" lasts as long as the caller's variable; in
// AddMedia that is one batch. Returns whether the prompt was shown.
bool CCollectionThumbnailView::PromptOnce(UINT textId, const std::string& path, bool* silenced) {
  if (*silenced) return false;
  if (m_host.ShowPrompt(this, textId, path) == kPromptOkForAll) *silenced = true;
  return true;
}

// Takes media in one of two forms. With ids, element 0 is the count and the library ids follow, as
// in {2, 5, 6}; path is then ignored, and entries found missing are overwritten with -1 in the
// caller's vector. With null ids, path names a single file. A negative index appends.
void CCollectionThumbnailView::AddMedia(std::vector<std::int32_t>* ids, int index, const std::string& path,
                                        bool sync) {
  const int type = m_host.GetProjectType();
  ICollectionMedia& library = m_host.GetMedia();
  if (m_host.GetCurrentModule() == 1 && (type == kTaskMpv || type == kTaskHighMat) &&
      library.GetViewSource() == kViewSourceScenes) {
    m_host.ShowInformation(this, IDS_SCENE_NOT_ADDED);
    return;
  }
  // An empty batch returns before the selection is touched, so the user keeps what was selected.
  if (ids && (ids->empty() || (*ids)[0] <= 0)) return;
  CCollectionList* list = GetCurrentList();
  if (!list) return;
  // The old selection goes first, because on success exactly the new items are to be selected and
  // m_selectedCount is set to their number.
  DeselectAll();
  m_selectedCount = 0;
  if (index < 0) index = list->GetCount();
  // Marks where the new run starts; index itself moves on with each library item inserted.
  const int first = index;
  int added = 0;

  if (!ids && !path.empty()) {
    if (IsDuplicate(path)) return;
    const int category = GetMediaCategory(path.c_str());
    CCollectionItem item;
    item.SetPath(path);
    item.fileSize = GetFileSize(path);
    // The view's mode decides which kind is taken and which list receives it. In mode 2 neither
    // branch applies, so a plain path adds nothing there.
    if (m_mode == 0 && category == kMediaCategoryPicture) {
      item.kind = kCollectionKindPicture;
      if (m_list->InsertAt(item, index, sync)) ++added;
    } else if (m_mode == 1 && category == kMediaCategoryVideo) {
      item.kind = kCollectionKindVideo;
      if (m_second->InsertAt(item, index, sync)) ++added;
    }
  } else if (ids) {
    // The stated count is cut to what the vector really holds: {5, 7, 8} gives min(5, 2) = 2,
    // which keeps the loops below inside the vector.
    const int count = std::min<int>((*ids)[0], static_cast<int>(ids->size()) - 1);
    // The missing-file pass: one batch to the main frame, then each entry
    // of a media still missing is marked -1.
    std::vector<std::int32_t> missing;
    for (int k = 1; k <= count; ++k) {
      const std::int32_t id = (*ids)[static_cast<std::size_t>(k)];
      if (id >= 0 && library.CheckMissing(id)) missing.push_back(id);
    }
    // Reload passes sync as false, so refilling the view doesn't report missing files to the main
    // frame.
    if (!missing.empty() && sync) m_host.ReportMissingMedia(missing);
    // An id listed twice is also in missing twice, and each search marks the next entry still
    // unmarked: {2, 7, 7} becomes {2, -1, -1}.
    for (std::int32_t id : missing) {
      auto it = std::find(ids->begin() + 1, ids->begin() + 1 + count, id);
      if (it != ids->begin() + 1 + count) *it = -1;
    }

    // Duplicates have their own flag, so silencing them doesn't hide the other refusals. All three
    // flags start afresh with each batch.
    bool silenceDuplicates = false;
    bool silenceOthers = false;
    bool sceneShown = false;
    CCollectionItem scratch;
    for (int k = 1; k <= count; ++k) {
      // One item object serves the whole loop; the reset keeps values of the previous media out of
      // the next one.
      scratch.Reset();
      const std::int32_t id = (*ids)[static_cast<std::size_t>(k)];
      if (id == -1) {
        PromptOnce(IDS_CANNOT_ADD, {}, &silenceOthers);
        continue;
      }
      const std::string mediaPath = library.GetMediaPath(id);
      if (!CanAdd(id)) {
        if (type == kTaskHighMat) {
          PromptOnce(IDS_NOT_HIGHMAT, mediaPath, &silenceOthers);
        } else {
          PromptOnce(IDS_CANNOT_ADD, {}, &silenceOthers);
        }
        continue;
      }
      if (type == kTaskPhotoSharing && GetImageTypeFromName(mediaPath) != kJpegType) {
        PromptOnce(IDS_JPEG_ONLY, {}, &silenceOthers);
        continue;
      }
      // The list is searched again for every entry, so a media inserted into it earlier in this
      // loop also counts as a duplicate.
      if (IsDuplicate(mediaPath)) {
        PromptOnce(IDS_ALREADY_ADDED, mediaPath, &silenceDuplicates);
        continue;
      }
      CollectionMediaFacts facts;
      if (!library.GetMediaFacts(id, &facts)) continue;
      const std::int32_t kind = library.GetMediaKind(id);
      // The shortest length applies to videos and scenes; pictures are not measured by their
      // duration.
      if (type == kTaskDvdVideo && (kind == kCollectionKindVideo || kind == kCollectionKindScene) &&
          facts.durationMs < kShortestDvdVideoMs) {
        PromptOnce(IDS_CANNOT_ADD, {}, &silenceOthers);
        continue;
      }
      scratch.kind = kind;
      scratch.SetPath(mediaPath.empty() ? facts.path : mediaPath);
      scratch.libraryId = id;
      scratch.fileSize = facts.fileSize;
      CCollectionList* target = nullptr;
      // Modes 1 and 0 take videos and pictures, each into its own list, while mode 2 takes any
      // kind that got this far. A scene refused by the mode is explained once per batch; other
      // mismatches are skipped silently.
      if (m_mode == 1 && kind == kCollectionKindVideo) {
        target = m_second;
      } else if (m_mode == 0 && kind == kCollectionKindPicture) {
        target = m_list;
      } else if (m_mode == 2) {
        target = m_list;
      } else if (kind == kCollectionKindScene) {
        if (!sceneShown) m_host.ShowInformation(this, IDS_SCENE_NOT_ADDED);
        sceneShown = true;
        continue;
      } else {
        continue;
      }
      // The index advances only after a successful insert, so refused media leave no gaps. If the
      // second of three is refused at start index 3, the others land at 3 and 4.
      if (!target->InsertAt(scratch, index, sync)) continue;
      ++added;
      ++index;
    }
  }

  if (added > 0) {
    // The new items form one unbroken run from first, so first and added are enough to find them.
    for (int k = first; k < first + added && k < list->GetCount(); ++k) list->SetSelected(k, 1);
    m_selectedCount = added;
    m_anchor = std::min(first, list->GetCount() - 1);
    NotifyParent(WM_COLLECTION_CHANGED, 0);
    if (ids) m_host.UpdateToolbarForSelection(*ids);
    UpdateScrollBar();
    if (!EnsureVisible(m_anchor)) Repaint();
    // The rubber-band and press state start afresh.
    m_rubberActive = false;
    m_rubberPending = false;
    EnableDelete(true);
    NotifyParent(WM_COLLECTION_SELCHANGE, 1);
    m_host.ClearViewSelection();
    if (GetSafeHwnd()) SetFocus();
  } else {
    // The selection was cleared before the attempt, so Delete has nothing to act on.
    EnableDelete(false);
    NotifyParent(WM_COLLECTION_SELCHANGE, 0);
  }
}

// Removes the selected items, then selects the item at the anchor, so pressing Delete again
// continues from there. With nothing selected it resets the selection state and beeps.
void CCollectionThumbnailView::DeleteSelected() {
  CCollectionList* list = GetCurrentList();
  if (!list) return;
  int first = 0;
  if (list->GetSelRange(&first) <= 0 || first == -1) {
    DeselectAll();
    m_selectedCount = 0;
    m_anchor = -1;
    Repaint();
    m_host.Beep();
    return;
  }
  list->RemoveSelected(true);
  NotifyParent(m_removeNotify ? WM_COLLECTION_ITEMS_REMOVED : WM_COLLECTION_CHANGED, 0);
  const int n = list->GetCount();
  if (n == 0) m_anchor = -1;
  // Keeps the anchor inside the shortened list: with the anchor at 4 and three items left it
  // becomes 2. For an emptied list it stays -1 and nothing is selected below.
  if (m_anchor >= n) m_anchor = n - 1;
  m_selectedCount = CountSelected();
  if (m_anchor >= 0) {
    list->SetSelected(m_anchor, 1);
    m_selectedCount = CountSelected();
  }
  EnableDelete(m_selectedCount > 0);
  SendSelectionChange();
  UpdateScrollBar();
  if (!EnsureVisible(m_anchor)) Repaint();
}

// Takes a plain id list by value because the count is put in front for AddMedia: {7, 8} becomes
// {2, 7, 8}. An empty list becomes {0}, which AddMedia leaves at once.
void CCollectionThumbnailView::Reload(std::vector<std::int32_t> ids) {
  SetMode(m_mode, true);
  ids.insert(ids.begin(), static_cast<std::int32_t>(ids.size()));
  AddMedia(&ids, -1, {}, false);
}

void CCollectionThumbnailView::BeginDrag(POINT point) {
  COleDataSource data;
  // No data: the format only marks a drag that comes from a collection view.
  data.CacheGlobalData(CollectionFormat(), {});
  POINT screen = point;
  ClientToScreen(&screen);
  // The rectangle is in screen coordinates, hence the conversion above. A press at screen point
  // (100, 50) gives 90, 40, 110, 60.
  const RECT start{screen.x - kDragSlack, screen.y - kDragSlack, screen.x + kDragSlack, screen.y + kDragSlack};
  CMediaDragSource source;
  data.DoDragDrop(DROPEFFECT_MOVE, &start, &source);
}

// Moves the selected items to the drop point as one block, reading them from the list's selection
// because the drag carries no items. The target index counts positions before the move.
void CCollectionThumbnailView::DropReorder(int x, int y) {
  CCollectionList* list = GetCurrentList();
  if (!list) return;
  int first = 0;
  const int span = list->GetSelRange(&first);
  int target = HitInsertPosition(x, y);
  if (target == -1) target = list->GetCount();
  std::vector<int> moved;
  int before = 0;
  // The range may hold unselected items between selected ones, so each is tested. The lower bound
  // guards against a first of -1.
  for (int i = std::max(first, 0); i < first + span && i < list->GetCount(); ++i) {
    if (!list->IsSelected(i)) continue;
    moved.push_back(i);
    if (i < target) ++before;
  }
  const bool contiguous = !moved.empty() && moved.back() - moved.front() + 1 == static_cast<int>(moved.size());
  // A solid block dropped on itself or at either edge would not move: items 2 to 4 stay put for
  // targets 2 to 5. A selection with gaps goes on, since the move gathers it.
  if (moved.empty() || (contiguous && target >= moved.front() && target <= moved.back() + 1)) {
    DeselectAll();
    m_selectedCount = 0;
    return;
  }
  DeselectAll();
  list->Move(moved, target, span, true);
  m_selectedCount = static_cast<int>(moved.size());
  // Moved items that stood before the target no longer do, so the block starts that much earlier.
  // With 1 and 3 selected and target 5, before is 2 and the block lands at 3 and 4.
  m_anchor = target - before;
  for (int k = m_anchor; k < m_anchor + m_selectedCount && k < list->GetCount(); ++k) list->SetSelected(k, 1);
  Repaint();
}

DWORD CCollectionThumbnailView::OnDragOver(COleDataObject* data, POINT /*point*/) {
  if (!data) return DROPEFFECT_NONE;
  const bool files = data->IsDataAvailable(CF_HDROP) != FALSE;
  const bool ours = data->IsDataAvailable(CollectionFormat()) != FALSE;
  const bool libraryDrag =
      m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView) || m_host.IsDragFlagSet(BrowserDragKind::kMediaTree);
  // In the MPV task files are accepted before the drag flags are looked at, so they need not come
  // from the library.
  if (files && m_host.GetProjectType() == kTaskMpv) return DROPEFFECT_MOVE;
  if (!libraryDrag && !ours) return DROPEFFECT_NONE;
  const CCollectionList* list = GetCurrentList();
  // Reordering an empty list makes no sense, so the drop is refused here.
  if (ours && (!list || list->GetCount() == 0)) {
    Repaint();
    return DROPEFFECT_NONE;
  }
  // The library's thumbnail view lets its pictures be copied only: a
  // drop that answered a move alone would be refused by the drag, and the
  // dragged media never added. A reorder inside the view stays a move.
  return ours ? DROPEFFECT_MOVE : (DROPEFFECT_MOVE | DROPEFFECT_COPY);
}

void CCollectionThumbnailView::OnDragLeave() { Repaint(); }

// Tells three sources apart, and the order matters: a library drag can offer files too, and must
// be caught first so that its media are added by library id and not as bare paths. The result is
// FALSE on every path and doesn't tell whether anything was added.
BOOL CCollectionThumbnailView::OnDrop(COleDataObject* data, POINT point) {
  if (!data) return FALSE;
  const bool files = data->IsDataAvailable(CF_HDROP) != FALSE;
  const bool libraryDrag =
      m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView) || m_host.IsDragFlagSet(BrowserDragKind::kMediaTree);
  if (files && libraryDrag) {
    // Only a drag from the library's thumbnail view adds its selection.
    if (m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) {
      // The selection already has the counted form AddMedia expects, and a hit position of -1
      // appends.
      std::vector<std::int32_t> ids = m_host.GetLibrarySelection();
      if (!ids.empty()) AddMedia(&ids, HitInsertPosition(point.x, point.y), {}, true);
    }
    return FALSE;
  }
  if (files && m_host.GetProjectType() == kTaskMpv) {
    const std::optional<std::vector<std::string>> names = ParseDropFiles(data->GetGlobalData(CF_HDROP));
    CCollectionList* list = GetCurrentList();
    int position = HitInsertPosition(point.x, point.y);
    // The end must be a real index here because position is incremented below. Left at -1, it
    // would become 0 after the first file and send the second to the front.
    if (position < 0 && list) position = list->GetCount();
    for (const std::string& name : names ? *names : std::vector<std::string>{}) {
      if (!m_host.IsSupportedDropFile(name)) continue;
      // AddMedia returns nothing, so a grown list is the sign that the file was taken; a refused
      // one leaves the position for the next.
      const int before = list ? list->GetCount() : 0;
      AddMedia(nullptr, position, name, true);
      // The next file goes after this one when it was added.
      if (list && list->GetCount() > before) ++position;
    }
    NotifyParent(WM_COLLECTION_CHANGED, 0);
    UpdateScrollBar();
    if (!EnsureVisible(m_anchor)) Repaint();
    return FALSE;
  }
  if (data->IsDataAvailable(CollectionFormat())) {
    DropReorder(point.x, point.y);
    m_droppedOnSelf = true;
  }
  return FALSE;
}
