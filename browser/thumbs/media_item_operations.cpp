// The media item list's operations on the selected media.

#include <memory>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/media_item_menus.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/library_delete_check.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/tree/media_tree.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/win/message_box.h"
#include "skin/pages/skin_resources.h"
#include "skin/pages/progress_window.h"
#include "skin/controls/graph_popup_menu.h"
#include "library/items/media_item.h"
#include "library/scenes/scene_id.h"
#include "library/storage/tag_table.h"
#include "platform/win/drive_model.h"

namespace {

// Carries out the commands on the media selected in the list, from deleting and hiding to tagging
// and copying, and builds the context menus. Most of the work is handed on to the library or to
// the host. ShowContextMenu and OnTagCommand belong together: the menu fills m_attachFields and
// m_removeKeys, and a later tag command is decoded against them. Ids below 0 are not record
// indexes, so calls that need an index filter or convert the ids first.
constexpr UINT kInsertRefusedText = 12062;
constexpr UINT kUpdatingTitle = 12067;
// Base of a range of command ids: the drive at position n in the submenu gets 2124 + n, so the
// second drive is 2125.
constexpr UINT kCopyToFirstCommand = 2124;
constexpr UINT kMessageOk = 0x00000000;
// The tag field flag of fields that can hold albums.
constexpr std::uint32_t kAlbumFieldFlag = 2;

// Keeps the ids that are record indexes and drops the negative ones, in the same order: {4, -7, 9}
// gives {4, 9}. If nothing is left, the callers act as if nothing were selected.
std::vector<std::int32_t> MediaIndexes(const std::vector<std::int32_t>& ids) {
  std::vector<std::int32_t> indexes;
  for (const std::int32_t id : ids) {
    if (id >= 0) indexes.push_back(id);
  }
  return indexes;
}

}  // namespace

void CMediaItemList::NotifySelection(IBrowserHost& host) {
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  host.UpdateToolbarForSelection(static_cast<int>(ids.size()), ids.empty() ? -1 : ids.front());
}

// Returns true only when the host reports the deletion done. An empty selection or a refusal by
// RefuseLibraryOnlyDelete ends the call before the host is asked to delete.
bool CMediaItemList::DeleteSelection(IBrowserHost& host, bool deleteFiles) {
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  if (ids.empty()) return false;
  if (RefuseLibraryOnlyDelete(host, nullptr, ids, deleteFiles)) return false;
  // The id to select afterwards has to be found while the selected media are still in the list; -1
  // means there is none.
  const std::int32_t after = GetIdAfterDelete();
  const bool deleted = host.DeleteMediaItems(ids, deleteFiles);
  if (deleted && after != -1) SetMark(after, true);
  host.RefreshMediaTree(3);
  return deleted;
}

bool CMediaItemList::InsertIntoNode(IBrowserHost& host, int index, std::int32_t groupKey) {
  CMediaLibrary* library = GetLibrary();
  if (library == nullptr || library->GetMediaTree() == nullptr) return false;
  // The selected media go before the media at index, or to the end of the
  // group for index -1.
  const std::int32_t before = index >= 0 ? GetAt(index) : -1;
  const int node = groupKey >= 0 ? static_cast<int>(groupKey) : -1;
  // A non-zero result is the success case here; zero leads to the message and a false return.
  if (library->InsertMediaIntoNode(before, node) != 0) return true;
  (void)host;
  MessageBox(nullptr, LoadSkinText(kInsertRefusedText), {}, kMessageOk);
  return false;
}

// Keeps a multiple selection when the clicked medium is part of it; a click on an unselected one
// makes it the sole selection. An index outside 0 to GetCount() - 1 changes nothing and gives
// false.
bool CMediaItemList::ClickSelect(IBrowserHost& host, int index) {
  if (index < 0 || index >= GetCount()) return false;
  std::int32_t id = -1;
  if (!IsSelectedAt(index)) {
    ClearMarks();
    id = GetAt(index);
    SetMark(id, true);
  }
  // Here id is the newly selected medium, or still -1 when the click fell inside the selection.
  // OnTagCommand and MoveToNewAlbum pass the same -1 once they know something is selected.
  host.SetMediaFieldValue(id, -1, -1);
  return true;
}

void CMediaItemList::SetSelectionHidden(bool hidden) {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> indexes = MediaIndexes(GetSelectedIds(nullptr, nullptr));
  if (library == nullptr || indexes.empty()) return;
  // The library's list form: the count, then the ids.
  std::vector<std::int32_t> list{static_cast<std::int32_t>(indexes.size())};
  // With records 5 and 9 selected the list is {2, 5, 9}. The call passes no separate length, so
  // the leading count must match the ids that follow.
  list.insert(list.end(), indexes.begin(), indexes.end());
  library->SetMediaListHidden(list.data(), hidden);
}

int CMediaItemList::UpdateThumbnails(HWND owner, const std::function<void(std::int32_t)>& rebuild) {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> indexes = MediaIndexes(GetSelectedIds(nullptr, nullptr));
  if (library == nullptr || indexes.empty()) return 0;
  std::unique_ptr<CProgressWindow> progress;
  const auto total = static_cast<DWORD>(indexes.size());
  if (indexes.size() >= 2) {
    progress = std::make_unique<CProgressWindow>(owner);
    progress->SetCaptionId(kUpdatingTitle, TRUE);
    progress->SetPos(0, total);
  }
  int done = 0;
  for (const std::int32_t index : indexes) {
    if (rebuild) {
      rebuild(index);
    } else {
      library->RebuildThumbnails(index);
    }
    ++done;
    // A false from SetPos ends the loop after the medium just rebuilt, which is already counted: a
    // stop at the third of ten returns 3.
    if (progress && !progress->SetPos(static_cast<DWORD>(done), total)) break;
  }
  return done;
}

void CMediaItemList::RemoveAllTags() {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> indexes = MediaIndexes(GetSelectedIds(nullptr, nullptr));
  if (library == nullptr || indexes.empty()) return;
  library->ClearDefaultFieldValues(indexes.data(), static_cast<int>(indexes.size()));
}

void CMediaItemList::OnTagCommand(IBrowserHost& host, UINT id) {
  if (CountSelected() == 0) return;
  // The id is decoded with the lists that ShowContextMenu rebuilt for the menu shown last;
  // changing them between menu and command would shift what the id stands for.
  const TagCommand command = DecodeTagCommand(id, m_attachFields, m_removeKeys);
  if (command.kind == TagCommand::kAttach) {
    host.SetMediaFieldValue(-1, command.field, command.value);
  } else if (command.kind == TagCommand::kRemove) {
    host.ToggleFieldValueForNode(command.field, command.value);
  } else {
    return;
  }
  NotifySelection(host);
}

// Takes ownership of source and returns the drop block it put on the clipboard. No library, no
// selection or a null source gives an empty result and leaves the clipboard alone.
std::vector<BYTE> CMediaItemList::CopySelectionToClipboard(std::unique_ptr<COleDataSource> source, POINT point) {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  if (library == nullptr || ids.empty() || !source) return {};
  std::vector<std::string> paths;
  for (const std::int32_t id : ids) {
    std::string path;
    if (library->GetMediaPathAndKind(id, &path, nullptr) >= 0 && !path.empty()) paths.push_back(path);
  }
  std::vector<BYTE> block = BuildSelectionDropFiles(paths, point);
  source->CacheGlobalData(CF_HDROP, block);
  // The block must be cached before this, as the move leaves source null.
  COleDataSource::SetClipboard(std::move(source));
  return block;
}

// ---- the context menus ---------------------------------------------------------------------

int CMediaItemList::GetAlbumField() const {
  CMediaLibrary* library = GetLibrary();
  CMediaTree* tree = library != nullptr ? library->GetMediaTree() : nullptr;
  if (tree == nullptr) return -1;
  const CTreeNode* node = tree->GetNode(tree->GetCurrentNode());
  if (node == nullptr) return -1;
  // The search starts at the parent, so a field on the current node itself is passed over; a top
  // node, with no parent to go to, is tested itself.
  if (node->m_parent != kNoNode && tree->GetNode(node->m_parent) != nullptr) node = tree->GetNode(node->m_parent);
  while (node != nullptr) {
    if (node->m_field != kNoField && library->GetTagTable()->TestFieldFlag(node->m_field, kAlbumFieldFlag)) {
      return node->m_field;
    }
    node = node->m_parent != kNoNode ? tree->GetNode(node->m_parent) : nullptr;
  }
  return -1;
}

bool CMediaItemList::CanMoveToNewAlbum(const IBrowserHost& host) const {
  if (host.IsTagPaneShown() || CountSelected() == 0) return false;
  return GetAlbumField() >= 0;
}

bool CMediaItemList::MoveToNewAlbum(IBrowserHost& host) {
  CMediaLibrary* library = GetLibrary();
  const int field = GetAlbumField();
  if (library == nullptr || field < 0 || CountSelected() == 0) return false;
  std::string name;
  // A refused question and an empty name both end here, before a tag value is added.
  if (!host.AskNewAlbumName(field, &name) || name.empty()) return false;
  int value = library->GetTagTable()->FindTagValue(field, name, -1);
  if (value < 0) {
    value = library->AddTagValue(field, -1, -1, name);
    if (value < 0) return false;
    host.InsertTagTreeValue(field, value);
  }
  host.SetMediaFieldValue(-1, field, value);
  return true;
}

bool CMediaItemList::CanOpenSceneManager(const IBrowserHost& host) const {
  CMediaLibrary* library = GetLibrary();
  return library != nullptr && library->GetViewSource() == kViewTreeNode && host.IsMediaTreeVisible();
}

// Collects what the menu rows depend on. Kind, type and thumbnail state come from the first
// selected medium, even when several are selected. The call can take time, since it may build
// missing thumbnails.
ItemMenuState CMediaItemList::MakeMenuState(const IBrowserHost& host, int menuKind) const {
  ItemMenuState state;
  state.menuKind = menuKind;
  state.selectedCount = CountSelected();
  CMediaLibrary* library = GetLibrary();
  const std::int32_t first = GetFirstSelectedId(0);
  std::unique_ptr<CMediaItem> item = library != nullptr && first != -1 ? library->CreateItem(first) : nullptr;
  // A thumbnail state still below 0 means the media's thumbnails were
  // never made: they are made now, and the item read again.
  if (item && item->m_info.m_frameRate < 0) {
    library->RebuildThumbnails(RecordIndexOf(first));
    item = library->CreateItem(first);
  }
  state.itemMade = item != nullptr;
  if (item) {
    // A scene id overrides the item's own kind with 3, which also keeps canOpenSceneManager false,
    // as that needs kind 1.
    state.mediaKind = IsSceneId(first) ? 3 : item->GetKind();
    state.imageType = item->GetTypeCode();
    state.thumbnailState = item->m_info.m_frameRate;
  }
  const std::int32_t index = RecordIndexOf(first);
  state.hidden = library != nullptr && index >= 0 && library->GetMediaTable()->IsHidden(index);
  state.scanRunning = host.IsScanRunning();
  state.canMoveToNewAlbum = CanMoveToNewAlbum(host);
  state.canOpenSceneManager = state.mediaKind == 1 && CanOpenSceneManager(host);
  return state;
}

namespace {

std::unique_ptr<CGraphPopupMenuItem> MenuItemOf(const ItemMenuRow& row) {
  auto item = std::make_unique<CGraphPopupMenuItem>();
  item->id = row.id;
  item->separator = row.separator ? TRUE : FALSE;
  if (!row.separator) item->text = LoadSkinText(row.textId);
  item->pictureName = row.picture;
  item->accelerator = row.accelerator;
  item->enabled = row.enabled ? TRUE : FALSE;
  return item;
}

}  // namespace

void CMediaItemList::ShowContextMenu(IBrowserHost& host, CWindow* window, int x, int y, int menuKind) {
  CMediaLibrary* library = GetLibrary();
  if (library == nullptr || CountSelected() == 0) return;
  const ItemMenuState state = MakeMenuState(host, menuKind);
  // The submenus live as long as the tracking.
  CGraphPopupMenu attach;
  CGraphPopupMenu remove;
  // The menu items hold plain pointers to the submenus, and this vector owns them. It stores
  // unique_ptrs, so growing it does not move the menus themselves.
  std::vector<std::unique_ptr<CGraphPopupMenu>> fieldMenus;
  // Both lists start empty for each menu; otherwise entries of the previous one would sit before
  // the new ones and the positions would be off.
  m_attachFields.clear();
  m_removeKeys.clear();
  attach.AppendItem(kTagMenuCaption, LoadSkinText(12145));
  attach.GetMenuItem(0)->enabled = FALSE;
  attach.AddSeparator();
  for (const AttachTagField& field : BuildAttachTagFields(*library->GetTagTable())) {
    auto menu = std::make_unique<CGraphPopupMenu>();
    for (const TagValueItem& value : field.values) menu->AppendItem(value.id, value.text);
    auto item = std::make_unique<CGraphPopupMenuItem>();
    item->text = field.name;
    item->subMenu = menu.get();
    attach.AddItem(std::move(item));
    m_attachFields.push_back(field.field);
    fieldMenus.push_back(std::move(menu));
  }
  std::vector<std::int32_t> indexes;
  for (const std::int32_t id : GetSelectedIds(nullptr, nullptr)) indexes.push_back(RecordIndexOf(id));
  const std::vector<RemoveTagItem> removeItems =
      BuildRemoveTagItems(*library->GetTagTable(), *library->GetMediaTable(), indexes);
  remove.AppendItem(kTagMenuCaption, LoadSkinText(12146));
  remove.GetMenuItem(0)->enabled = removeItems.empty() ? FALSE : TRUE;
  remove.AddSeparator();
  for (const RemoveTagItem& item : removeItems) {
    remove.AppendItem(item.id, item.text);
    m_removeKeys.push_back(item.key);
  }
  // Copy To: the removable drives, each its command from 2124.
  CGraphPopupMenu drives;
  const bool anyDrive = FillDriveMenu(drives);
  GraphPopupItems items;
  for (const ItemMenuRow& row : BuildItemMenuRows(state)) {
    std::unique_ptr<CGraphPopupMenuItem> item = MenuItemOf(row);
    if (row.id == kItemCopyTo) {
      // Without a removable drive the row stays in the menu but disabled, and no empty submenu is
      // attached.
      if (!anyDrive) {
        item->enabled = FALSE;
      } else {
        item->subMenu = &drives;
      }
    }
    if (row.id == kAttachTagFirst) item->subMenu = &attach;
    if (row.id == kRemoveTagFirst) item->subMenu = &remove;
    items.push_back(std::move(item));
  }
  TrackGraphPopupMenu(window, x, y, items, {}, -1, 0, TRUE, {});
}

void CMediaItemList::SetDriveSource(std::shared_ptr<const CDriveModel> drives, std::string labelFolder) {
  m_drives = std::move(drives);
  m_labelFolder = std::move(labelFolder);
}

// Returns false and adds nothing when no drive is listed. The ids follow the order of the list
// built here. Without a model from SetDriveSource a default CDriveModel is used.
bool CMediaItemList::FillDriveMenu(CGraphPopupMenu& menu) {
  const std::vector<std::string> texts = m_drives ? BuildDriveList(*m_drives, m_labelFolder)
                                                  : BuildDriveList(CDriveModel(), m_labelFolder);
  for (std::size_t n = 0; n < texts.size(); ++n) menu.AppendItem(kCopyToFirstCommand + static_cast<UINT>(n), texts[n]);
  return !texts.empty();
}

void CMediaItemList::ShowSceneMenu(CWindow* window, int x, int y, int mode) {
  CMediaLibrary* library = GetLibrary();
  const std::int32_t first = GetFirstSelectedId(0);
  // The item is created just to check that the medium can be read, and is dropped at once; the
  // rows depend on mode alone.
  if (library == nullptr || first == -1 || library->CreateItem(first) == nullptr) return;
  GraphPopupItems items;
  for (const ItemMenuRow& row : BuildSceneMenuRows(mode)) items.push_back(MenuItemOf(row));
  TrackGraphPopupMenu(window, x, y, items, {}, -1, 0, TRUE, {});
}
