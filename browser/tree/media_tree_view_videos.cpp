// The media tree view's video items: the videos that lie directly in the
// selected node, listed as its child items with small thumbnails; selecting
// one shows that video's scenes.

#include <string>
#include <vector>

#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/media_tree_view_private.h"
#include "browser/tree/node_thumbnail.h"
#include "imaging/settings/path_helpers.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "skin/pages/skin_resources.h"

namespace {

// The entry index of a video item's data; -1 for other data.
int EntryOf(LPARAM data) {
  // Items with data of zero or more are groups, whose data is a tree node index. The two special
  // values are ruled out first, since the mask below would turn them into indexes too.
  if (data >= 0 || data == kSearchResultData || data == kNoEntryVideoData) return -1;
  // Only the low 31 bits hold the index: low 32 bits of 0x80000003 give entry 3.
  return static_cast<int>(static_cast<std::uint32_t>(data) & 0x7FFFFFFFu);
}

}  // namespace

// With the list gone, the two lookups below answer null and kNoMediaId, and images handed out by
// GetVideoItemImage are no longer valid.
void CMediaTreeView::FreeVideoList() { m_videoItems.reset(); }

std::unique_ptr<CImageBuffer> CMediaTreeView::MakeNodeThumbnail(CBaseImage* image, int size, bool videoMark) {
  // The mark is made on the first request and kept for later ones. If it cannot be made, the
  // thumbnail is drawn without it and the next call tries again.
  if (videoMark && !m_videoMark) {
    std::unique_ptr<CImageBuffer> picture = LoadSkinImage(kVideoTypePicture);
    m_videoMark = MakeVideoMark(picture.get());
  }
  return ::MakeNodeThumbnail(image, size, videoMark ? m_videoMark.get() : nullptr, m_background);
}

// The image stays owned by its entry, so callers must not delete it or keep it past FreeVideoList.
// Appending entries may move the vector's elements, but not the buffers they point to.
CBaseImage* CMediaTreeView::GetVideoItemImage(LPARAM data) const {
  const int entry = EntryOf(data);
  if (entry < 0 || !m_videoItems || entry >= static_cast<int>(m_videoItems->size())) return nullptr;
  return (*m_videoItems)[static_cast<std::size_t>(entry)].thumbnail.get();
}

std::int32_t CMediaTreeView::GetVideoItemMedia(LPARAM data) const {
  const int entry = EntryOf(data);
  if (entry < 0 || !m_videoItems || entry >= static_cast<int>(m_videoItems->size())) return kNoMediaId;
  return (*m_videoItems)[static_cast<std::size_t>(entry)].media;
}

// Adds the list entry first and then the tree item, whose data carries the entry's index. Entries
// are not removed one by one, so an index holds until the whole list is freed. A medium without a
// library item is still listed, with empty text and a grey thumbnail.
HTREEITEM CMediaTreeView::AppendVideoItem(std::int32_t media, HTREEITEM parent, HTREEITEM insertAfter) {
  CMediaLibrary* library = Library();
  if (!library) return nullptr;
  std::unique_ptr<CMediaItem> item = library->CreateItem(media);
  std::string text;
  CBaseImage* picture = nullptr;
  if (item) {
    // The picture is reached through item, which therefore has to live until the thumbnail below
    // has been drawn from it.
    library->GetItemThumbnail(*item, 0);
    picture = item->GetThumbnail();
    text = std::string(GetFileNamePart(item->GetPath()));
  }
  if (!m_videoItems) {
    m_videoItems = std::make_unique<std::vector<VideoEntry>>();
    m_videoItems->reserve(kVideoListCapacity);
  }
  VideoEntry entry;
  entry.thumbnail = MakeNodeThumbnail(picture, kNodeThumbnailSize, true);
  entry.media = media;
  m_videoItems->push_back(std::move(entry));
  const int index = static_cast<int>(m_videoItems->size()) - 1;
  return InsertItem(CutText(text, 259), VideoItemData(index), parent, insertAfter);
}

void CMediaTreeView::ListVideoItems() {
  const HTREEITEM item = GetSelectedItem();
  if (!item) return;
  const LPARAM data = GetItemData(item);
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  // Negative data means the selection is not a group node; its items then stay as they are.
  if (data < 0 || !library || !tree) return;
  const int node = static_cast<int>(data);
  const CTreeNode* n = tree->GetNode(node);
  if (!n) return;

  // The listing starts again.
  ++m_filling;
  // The next sibling is read before the delete, which ends the child's handle. Groups (data of
  // zero or more) and search results stay. m_marked is cleared so that it does not keep a deleted
  // item.
  for (HTREEITEM child = GetChildItem(item); child;) {
    const HTREEITEM next = GetNextSiblingItem(child);
    const LPARAM childData = GetItemData(child);
    if (childData < 0 && childData != kSearchResultData) {
      if (m_marked == child) m_marked = nullptr;
      DeleteItem(child);
    }
    child = next;
  }
  --m_filling;
  // Freed only after the items are deleted, because their data are indexes into this list.
  FreeVideoList();

  std::vector<std::int32_t> ids;
  library->CollectNodeMedia(ids, false, node);
  const CMediaTable* table = library->GetMediaTable();
  const CTagTable* tags = library->GetTagTable();
  const int fileType = tags ? tags->GetFieldIndexBySlot(kSlotFileType) : -1;
  const bool showHidden = m_host.ShowsHiddenMedia();
  const bool hasChildren = n->m_firstChild != kNoNode;
  ++m_filling;
  // Walking backwards while inserting at the front keeps the order of ids: for 5, 8, 9 the inserts
  // run 9, 8, 5 and the tree shows 5, 8, 9, with 9 holding entry 0. In a node with groups, the
  // walk stops at the first medium that belongs to another node, so it relies on the node's own
  // media standing at the end of ids.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const std::int32_t media = *id;
    const std::int32_t index = RecordIndexOf(media);
    if (!showHidden && table && index >= 0 && table->IsHidden(index)) continue;
    // Below the node's groups only its own media are listed.
    if (hasChildren && tree->FindMediaNode(index) != node) break;
    bool video = IsSceneId(media);
    // A scene id counts as a video without a lookup. Other media need a file type value whose
    // parent is value 1; without a table or file type field they are not listed.
    if (!video && table && fileType >= 0 && tags) {
      const std::int32_t value = table->GetFieldValue(index, fileType);
      video = value >= 0 && tags->GetValueParent(fileType, value) == 1;
    }
    if (video) AppendVideoItem(media, item, TVI_FIRST);
  }
  --m_filling;
  // The list was freed above, so it exists here only if this call added a video. CloseVideoItems
  // needs the owner to find the items again.
  if (m_videoItems) m_videoOwner = item;
}

void CMediaTreeView::CloseVideoItems() {
  if (!m_videoOwner) return;
  const HTREEITEM owner = m_videoOwner;
  SuspendDisplay();
  // Collapsing may move the selection onto the owner; the caller decides
  // what is shown next.
  ++m_quietSelection;
  Expand(owner, TVE_COLLAPSE);
  // Deleting also happens while m_quietSelection is raised, so selection changes it causes fall
  // under the same rule as the collapse.
  for (HTREEITEM child = GetChildItem(owner); child;) {
    const HTREEITEM next = GetNextSiblingItem(child);
    const LPARAM data = GetItemData(child);
    if (data < 0 && data != kSearchResultData) {
      if (m_marked == child) m_marked = nullptr;
      if (m_hover == child) m_hover = nullptr;
      DeleteItem(child);
    }
    child = next;
  }
  --m_quietSelection;
  ResumeDisplay();
  FreeVideoList();
  // With no owner, a second call returns at once.
  m_videoOwner = nullptr;
}

void CMediaTreeView::OpenVideoItem(LPARAM data) {
  if (data == kNoEntryVideoData) return;
  const std::int32_t media = GetVideoItemMedia(data);
  // Paints what is pending now, before the host starts on the scenes.
  UpdateWindow();
  m_host.DetectVideoScenes(media);
}

HTREEITEM CMediaTreeView::FindVideoChild(HTREEITEM parent, std::int32_t media) const {
  for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child)) {
    // The entry test matters because GetVideoItemMedia answers kNoMediaId for groups as well;
    // without it, a search for that id would match a group.
    const LPARAM data = GetItemData(child);
    if (EntryOf(data) >= 0 && GetVideoItemMedia(data) == media) return child;
  }
  return nullptr;
}

// The window handle is tested first, as visibility can only be asked of an existing window.
bool CMediaTreeView::IsTreeVisible() const { return GetSafeHwnd() != nullptr && IsWindowVisible(); }

// Looks for the video under the selected item first. If it is not there, a new item goes under the
// node that holds the medium, or under the selection when that node has no tree item.
void CMediaTreeView::ShowVideoItem(std::int32_t media) {
  const HTREEITEM selected = GetSelectedItem();
  if (!selected) return;
  HTREEITEM item = FindVideoChild(selected, media);
  HTREEITEM parent = selected;
  if (!item) {
    const CMediaTree* tree = GetLibraryTree();
    const int node = tree ? tree->FindMediaNode(RecordIndexOf(media)) : -1;
    if (const HTREEITEM nodeItem = GetNodeItem(node)) parent = nodeItem;
    ++m_filling;
    item = AppendVideoItem(media, parent, TVI_LAST);
    --m_filling;
  } else {
    parent = GetParentItem(item);
  }
  if (!item) return;
  // Set before SelectItem, because selection notifications run inside that call and should find
  // the owner in place.
  if (m_videoItems) m_videoOwner = parent;
  SelectItem(item);
}

// Takes away the tree item but leaves its entry in the list: erasing entry 1 of 3 would shift
// entry 2 down and leave that item's index pointing past the end.
void CMediaTreeView::RemoveVideoItem(std::int32_t media) {
  CMediaLibrary* library = Library();
  if (!m_videoItems || !library || media < 0) return;
  const CMediaTable* table = library->GetMediaTable();
  if (!table || table->GetKind(media) != kMediaKindVideo) return;
  const HTREEITEM selected = GetSelectedItem();
  if (!selected) return;
  // The selected item is the node, or a video item under it.
  const HTREEITEM nodeItem = GetItemData(selected) < 0 && GetParentItem(selected) ? GetParentItem(selected) : selected;
  if (const HTREEITEM item = FindVideoChild(nodeItem, media)) {
    if (m_marked == item) m_marked = nullptr;
    if (m_hover == item) m_hover = nullptr;
    DeleteItem(item);
  }
}
