// CMediaTreeView: the node menu and the view menu, the grouping commands
// and the album commands (collapse, hide and show, delete, rename).

#include <algorithm>
#include <memory>

#include "browser/dialogs/album_name_dlg.h"
#include "browser/dialogs/birthday_dlgs.h"
#include "browser/dialogs/delete_media_dlg.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/library_delete_check.h"
#include "browser/tree/media_tree_view.h"
#include "library/media_library.h"
#include "library/storage/age_list.h"
#include "library/storage/collection_config.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_popup_menu.h"
#include "skin/pages/skin_resources.h"

namespace {

// Builds the tree's two popup menus from the library's state and carries out their commands.
// TrackRows shows the rows, the chosen id comes back through OnCommand, and the handler changes
// the library first or in step with the tree items. Grouping goes through GroupNode for one node
// or CategorizeRoot for the whole tree; both pause the media scan and hide the window while items
// are replaced. Album commands act on the selected library node and leave the remaining items to
// the host's refresh calls. Node indices in the item data tie the two sides together, so items are
// removed before their nodes are regrouped.
constexpr UINT kDeleteAlbumPrompt = 24468;
constexpr UINT kDeleteAlbumOnePrompt = 24484;
constexpr UINT kDeleteAlbumCaption = 12046;
// Resolution groups split further by orientation.
constexpr int kFieldOrientation = 271;

// The media scan paused for the life of the object.
class CScanPause {
 public:
  explicit CScanPause(IBrowserHost& host) : m_host(host) { m_host.PauseMediaDetection(true); }
  ~CScanPause() { m_host.PauseMediaDetection(false); }
  // A copy would resume the scan a second time, and too early, when the first of the two objects
  // is destroyed.
  CScanPause(const CScanPause&) = delete;
  CScanPause& operator=(const CScanPause&) = delete;

 private:
  IBrowserHost& m_host;
};

// Turns rows into menu items, calling itself for rows with a submenu. The items hold plain
// pointers to their submenus; the submenus vector owns them all, whatever their depth, and must
// outlive the menu.
void AddRows(CGraphPopupMenu& menu, const std::vector<TreeMenuRow>& rows,
             std::vector<std::unique_ptr<CGraphPopupMenu>>& submenus) {
  for (const TreeMenuRow& row : rows) {
    if (row.separator) {
      menu.AddSeparator();
      continue;
    }
    auto item = std::make_unique<CGraphPopupMenuItem>();
    item->id = row.id;
    item->text = row.text;
    item->pictureName = row.picture;
    item->enabled = row.enabled ? TRUE : FALSE;
    if (!row.sub.empty()) {
      auto sub = std::make_unique<CGraphPopupMenu>();
      AddRows(*sub, row.sub, submenus);
      // The pointer is taken before the move. It stays valid when the vector grows, since only the
      // unique_ptr moves and not the menu itself.
      item->subMenu = sub.get();
      submenus.push_back(std::move(sub));
    }
    menu.AddItem(std::move(item));
  }
}

// Tracks the rows as a skinned menu; the command reaches the owner.
void TrackRows(CWindow* owner, const std::vector<TreeMenuRow>& rows, int x, int y, int minimumWidth) {
  // An empty list is how NodeMenuRowsFor says that an item has no menu.
  if (rows.empty()) return;
  // Declared before the menu and its items, so it is destroyed after them and their submenu
  // pointers hold throughout tracking.
  std::vector<std::unique_ptr<CGraphPopupMenu>> submenus;
  CGraphPopupMenu menu;
  AddRows(menu, rows, submenus);
  GraphPopupItems items = menu.TakeItems();
  TrackGraphPopupMenu(owner, x, y, items, {}, -1, minimumWidth, TRUE, {});
}

int CurrentFilter(const CMediaLibrary& library) {
  const int filter = library.GetFilterList().GetCurrent();
  // A negative current filter counts as filter 0.
  return filter < 0 ? 0 : filter;
}

}  // namespace

// ---- menus -----------------------------------------------------------------------------

int CMediaTreeView::SelectedNode() const {
  const HTREEITEM item = GetSelectedItem();
  if (!item) return -1;
  const LPARAM data = GetItemData(item);
  // The search result and the video items carry negative data, so both give -1 and the album
  // commands return without acting on them.
  return data < 0 ? -1 : static_cast<int>(data);
}

// Copies what the menu depends on into a NodeMenuState, from which BuildNodeMenuRows makes the
// rows. A missing item, library, tree, tag table or node, or an item that stands for no node,
// gives no rows.
std::vector<TreeMenuRow> CMediaTreeView::NodeMenuRowsFor(HTREEITEM item) const {
  const CMediaLibrary* library = Library();
  const CMediaTree* tree = GetLibraryTree();
  if (!item || library == nullptr || tree == nullptr || library->GetTagTable() == nullptr) return {};
  const LPARAM data = GetItemData(item);
  if (data < 0) return {};
  const int node = static_cast<int>(data);
  const CTreeNode* n = tree->GetNode(node);
  if (n == nullptr) return {};
  const CTagTable* tags = library->GetTagTable();
  NodeMenuState state;
  state.tags = tags;
  state.filter = CurrentFilter(*library);
  state.node = node;
  std::vector<int> path(static_cast<std::size_t>(kMaxTagFields + kLastBuiltinField + 2), -1);
  const int used = tree->GetNodeFieldPath(node, static_cast<int>(path.size()), path.data());
  // The clamp keeps the resize within the buffer: a result of -1 gives an empty path, and one
  // above the buffer's size leaves it at full length.
  path.resize(static_cast<std::size_t>(std::clamp(used, 0, static_cast<int>(path.size()))));
  state.fieldPath = path;
  for (int i = 0; i < 3; ++i) state.quickFields[static_cast<std::size_t>(i)] = m_expandFields.GetMenuField(i);
  state.hasChildItems = GetChildItem(item) != nullptr;
  state.scanRunning = m_host.IsScanRunning();
  state.nodeField = n->m_field == kNoField ? -1 : n->m_field;
  state.nodeHasValue = n->m_value != kNoValue;
  state.shownCount = tree->CountShown(node);
  state.hiddenCount = tree->CountHidden(node);
  return BuildNodeMenuRows(state);
}

std::vector<TreeMenuRow> CMediaTreeView::ViewMenuRows() const {
  const CMediaLibrary* library = Library();
  ViewMenuState state;
  if (library != nullptr && library->GetTagTable() != nullptr) {
    state.tags = library->GetTagTable();
    state.filter = CurrentFilter(*library);
    state.folderField = library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder);
    if (const CCollectionConfig* collections = library->GetCollections()) {
      for (int j = 0; j < collections->GetCount(); ++j) {
        const CCollectionRecord* record = collections->GetCollection(j);
        // The collection's own index j is kept beside its name, because skipped records would make
        // a position in this list differ from it. If only record 2 is user-defined, the entry
        // holds 2, and OnUserCollection needs that number back as the id's offset.
        if (record != nullptr && record->m_userDefined != 0) state.userCollections.emplace_back(j, record->m_name);
      }
    }
  }
  // Without a library or tag table the builder still runs, on the default state.
  return BuildViewMenuRows(state);
}

void CMediaTreeView::ShowNodeMenu(HTREEITEM item, int x, int y) {
  TrackRows(this, NodeMenuRowsFor(item), x, y, 0);
}

void CMediaTreeView::ShowViewMenu(POINT screen) { TrackRows(this, ViewMenuRows(), screen.x, screen.y, kViewMenuMinWidth); }

// Uses the selection, not the point, to find the item; OnRightClick selects the item under the
// pointer before it calls this.
void CMediaTreeView::OpenNodeMenu(POINT screen) { ShowNodeMenu(GetSelectedItem(), screen.x, screen.y); }

void CMediaTreeView::OpenViewMenu(POINT screen) { ShowViewMenu(screen); }

BOOL CMediaTreeView::OnCommand(WPARAM wParam, LPARAM lParam) {
  // In the range commands the distance from the first id is the argument: the field, the person or
  // the collection. Ids that match nothing here go on to the base class.
  const UINT id = LOWORD(wParam);
  if (id >= ID_GROUP_BY_FIRST && id <= ID_GROUP_BY_LAST) {
    OnGroupBy(id);
  } else if (id == ID_COLLAPSE_ALBUMS) {
    OnCollapseAlbums();
  } else if (id == ID_DELETE_ALBUM_CMD) {
    OnDeleteAlbum();
  } else if (id == ID_HIDE_ALBUM || id == ID_SHOW_ALBUM) {
    OnHideAlbum(id == ID_HIDE_ALBUM);
  } else if (id == ID_RENAME_ALBUM) {
    OnRenameAlbum();
  } else if (id == ID_VIEW_NORMAL) {
    OnViewNormal();
  } else if (id == ID_VIEW_LIST) {
    OnViewList();
  } else if (id == ID_VIEW_FOLDER) {
    OnViewFolder();
  } else if (id >= ID_CATEGORIZE_FIRST && id <= ID_CATEGORIZE_LAST) {
    OnCategorizeBy(id);
  } else if (id == ID_VIEW_AGE) {
    OnViewAge();
  } else if (id >= ID_AGE_PERSON_FIRST && id <= ID_AGE_PERSON_LAST) {
    OnAgePerson(id);
  } else if (id >= ID_USER_COLLECTION_FIRST && id <= ID_USER_COLLECTION_LAST) {
    OnUserCollection(id);
  } else {
    return CTreeCtrl::OnCommand(wParam, lParam);
  }
  return TRUE;
}

// ---- grouping ----------------------------------------------------------------------------

void CMediaTreeView::DeleteChildItems(HTREEITEM item) {
  // Deletes the first child until none is left, video items included. The three kept handles are
  // cleared first when they point at the child or below it, since a handle is worthless once its
  // item is deleted. A handle to the parent item itself is left alone.
  while (HTREEITEM child = GetChildItem(item)) {
    if (m_marked == child || IsInBranch(m_marked, child)) m_marked = nullptr;
    if (m_hover == child || IsInBranch(m_hover, child)) m_hover = nullptr;
    if (m_videoOwner == child || IsInBranch(m_videoOwner, child)) m_videoOwner = nullptr;
    DeleteItem(child);
  }
}

void CMediaTreeView::OnGroupBy(UINT id) {
  const HTREEITEM selected = GetSelectedItem();
  // The search result and video items have negative data, which the max turns into 0, so grouping
  // from them regroups the root.
  const int node = selected ? static_cast<int>(std::max<LPARAM>(GetItemData(selected), 0)) : 0;
  const bool wasOwner = selected != nullptr && selected == m_videoOwner;
  GroupNode(static_cast<int>(id - ID_GROUP_BY_FIRST), node);
  // DeleteChildItems resets the owner only when it lies below the regrouped item. When the
  // selected item was the owner itself, its video items went with the children and the owner is
  // reset here.
  if (wasOwner) m_videoOwner = nullptr;
  m_expandFields.Promote(static_cast<int>(id - ID_GROUP_BY_FIRST));
}

// Regroups one node by a field and rebuilds the items under it. The fold-back branch works on the
// selected item through OnCollapseAlbums, so a caller must pass the selected node, as OnGroupBy
// does.
void CMediaTreeView::GroupNode(int field, int node) {
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  const CTreeNode* n = tree != nullptr ? tree->GetNode(node) : nullptr;
  if (library == nullptr || n == nullptr) return;
  const CTagTable* tags = library->GetTagTable();
  // A field number at or above kMaxTagFields has no tag field to look up; ownField is then null
  // and the node is regrouped, never folded.
  const CTagField* ownField = tags != nullptr && n->m_field < kMaxTagFields ? tags->GetField(n->m_field) : nullptr;
  // A value with child values of its own is not folded: grouping it by the same field again goes
  // on to RegroupTree. Both -1 and kNoValue count as having no child.
  if (field == n->m_field && node != 0 && ownField != nullptr && (ownField->GetFirstChild(n->m_value) == -1 || ownField->GetFirstChild(n->m_value) == kNoValue)) {
    // Grouping an album by its own field once more folds it back.
    CScanPause pause(m_host);
    OnCollapseAlbums();
    return;
  }
  CScanPause pause(m_host);
  CBrowserWaitCursor wait(m_host);
  HTREEITEM item = GetNodeItem(node);
  if (!item) return;
  SetItemText(item, FormatNodeText(node));
  // Read before hiding, because a window loses the keyboard focus when it is hidden; it is given
  // back after the window is shown.
  const bool focus = ::GetFocus() == this;
  ShowWindow(SW_HIDE);
  // IsFilling reports true until the matching decrement, so no return may be added between the
  // two.
  ++m_filling;
  // The child items carry indices of the nodes RegroupTree is about to replace, so they go first;
  // AddChildItems then makes new ones.
  DeleteChildItems(item);
  // Set before regrouping by time, as OnViewList does too. CategorizeRoot leaves the mode alone
  // because OnAgePerson also groups by time, after choosing a person.
  if (field == kFieldTime) tree->SetViewMode(0);
  library->RegroupTree(node, field);
  AddChildItems(node, item);
  --m_filling;
  EnsureVisible(item);
  ShowWindow(SW_SHOW);
  if (focus) SetFocus();
  Invalidate();
  m_host.RefreshMediaView();
  m_host.RefreshMediaPane();
  SetMarkedItem(item);
}

// Regroups the whole library by one field and rebuilds everything below the root item. Other
// top-level items, such as the search result, are not touched.
void CMediaTreeView::CategorizeRoot(int field) {
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  if (library == nullptr || tree == nullptr || tree->GetNode(0) == nullptr) return;
  CScanPause pause(m_host);
  CBrowserWaitCursor wait(m_host);
  ++m_filling;
  HTREEITEM root = GetRootItem();
  // The first top-level item is reused only if it stands for node 0. If the tree is empty or
  // begins with another item, a root item is inserted and tied to the node.
  if (root && GetItemData(root) == 0) {
    SetItemText(root, FormatNodeText(0));
  } else {
    root = InsertItem(FormatNodeText(0), 0, TVI_ROOT, TVI_LAST);
    SetNodeItem(0, root);
  }
  ShowWindow(SW_HIDE);
  DeleteChildItems(root);
  library->RegroupTree(0, field);
  tree->SelectNode(0);
  if (field == kFieldResolution) {
    for (int child = tree->GetNode(0)->m_firstChild; child != kNoNode;) {
      const CTreeNode* c = tree->GetNode(child);
      if (c == nullptr) break;
      // The next sibling is read before the child is regrouped, because regrouping changes the
      // tree and c may not survive it. The walk goes on by index, not by pointer.
      const int next = c->m_nextSibling;
      library->RegroupTree(child, kFieldOrientation);
      child = next;
    }
  }
  // The caption is written again because its count may differ after the regrouping.
  SetItemText(root, FormatNodeText(0));
  AddChildItems(0, root);
  Expand(root, TVE_EXPAND);
  EnsureVisible(root);
  --m_filling;
  ShowWindow(SW_SHOW);
  Invalidate();
  m_host.RefreshMediaPane();
  // The root becomes the marked item without a redraw of the old one.
  m_marked = root;
}

void CMediaTreeView::OnViewNormal() {
  CMediaLibrary* library = Library();
  if (library == nullptr) return;
  CBrowserWaitCursor wait(m_host);
  CScanPause pause(m_host);
  // The collection is chosen first, then the root within it. The non-zero flag to Rebuild makes
  // the selection handler run, so the media pane follows.
  library->SelectCollection(0);
  if (CMediaTree* tree = GetLibraryTree()) tree->SelectNode(0);
  Rebuild(1);
}

void CMediaTreeView::OnUserCollection(UINT id) {
  CMediaLibrary* library = Library();
  const int index = static_cast<int>(id - ID_USER_COLLECTION_FIRST);
  const CCollectionConfig* collections = library != nullptr ? library->GetCollections() : nullptr;
  // The id may name a collection that no longer exists; nothing is changed then.
  if (collections == nullptr || collections->GetCollection(index) == nullptr) return;
  CBrowserWaitCursor wait(m_host);
  CScanPause pause(m_host);
  library->SelectCollection(index);
  if (CMediaTree* tree = GetLibraryTree()) tree->SelectNode(0);
  Rebuild(1);
}

void CMediaTreeView::OnViewList() {
  // Must come before CategorizeRoot, which groups by time without setting the mode.
  if (CMediaTree* tree = GetLibraryTree()) tree->SetViewMode(0);
  CategorizeRoot(kFieldTime);
}

void CMediaTreeView::OnViewFolder() {
  const CMediaLibrary* library = Library();
  if (library == nullptr || library->GetTagTable() == nullptr) return;
  CategorizeRoot(library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder));
}

void CMediaTreeView::OnCategorizeBy(UINT id) { CategorizeRoot(static_cast<int>(id - ID_CATEGORIZE_FIRST)); }

void CMediaTreeView::OnAgePerson(UINT id) {
  CMediaLibrary* library = Library();
  if (library == nullptr) return;
  // Comes before the regrouping so that the time groups are built for this person; the view mode
  // is deliberately not reset to 0 as in OnViewList.
  library->SetAgePerson(static_cast<int>(id - ID_AGE_PERSON_FIRST));
  CategorizeRoot(kFieldTime);
}

void CMediaTreeView::OnViewAge() {
  CMediaLibrary* library = Library();
  CAgeList* ages = library != nullptr ? library->GetAgeList() : nullptr;
  if (ages == nullptr) return;
  // Stays -1 when a dialog is cancelled, which leaves the current view as it is.
  int person = -1;
  if (ages->GetCount() > 0) {
    CBirthdayListDlg dialog(ages, this);
    if (dialog.DoModal() == IDOK) {
      ages->Save();
      person = dialog.m_chosen;
    } else {
      // Cancel undoes the dialog's edits.
      ages->Clear();
      ages->Load();
    }
  } else {
    CBirthdayInfoDlg dialog(ages, -1, this);
    if (dialog.DoModal() == IDOK) {
      ages->Add(dialog.GetName(), dialog.m_birthday);
      ages->Save();
      // The list was empty, so the person just added is at index 0.
      person = 0;
    }
  }
  // A person beyond the reserved ids is left out, since the id made from it would fall outside the
  // range OnAgePerson serves.
  if (person >= 0 && person <= static_cast<int>(ID_AGE_PERSON_LAST - ID_AGE_PERSON_FIRST)) {
    OnAgePerson(ID_AGE_PERSON_FIRST + static_cast<UINT>(person));
  }
}

// ---- album commands -------------------------------------------------------------------------

void CMediaTreeView::OnCollapseAlbums() {
  const HTREEITEM item = GetSelectedItem();
  const int node = SelectedNode();
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  // A running scan blocks the command, so a fold-back started from GroupNode also does nothing
  // then.
  if (node < 0 || library == nullptr || tree == nullptr || m_host.IsScanRunning()) return;
  tree->DeleteNode(node);
  library->SetModified();
  // Unlike GroupNode, this shows the window again only if it was visible before, so collapsing in
  // a hidden view does not bring it up.
  const bool visible = (GetStyle() & WS_VISIBLE) != 0;
  const bool focus = ::GetFocus() == this;
  if (visible) ShowWindow(SW_HIDE);
  Expand(item, TVE_COLLAPSE);
  // The selected item itself stays; only the items below it are removed, and the refresh brings
  // the rest up to date while the window is still hidden.
  DeleteChildItems(item);
  m_host.RefreshMediaTree(0);
  if (visible) ShowWindow(SW_SHOW);
  if (focus) SetFocus();
}

void CMediaTreeView::OnHideAlbum(bool hide) {
  const int node = SelectedNode();
  CMediaLibrary* library = Library();
  if (node < 0 || library == nullptr) return;
  // One call serves both commands: ID_HIDE_ALBUM passes true, ID_SHOW_ALBUM false.
  library->SetNodeMediaHidden(node, hide);
  m_host.RefreshMediaTree(0);
  m_host.ReloadMediaPaneItems();
}

void CMediaTreeView::OnDeleteAlbum() {
  const int node = SelectedNode();
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  if (node < 0 || library == nullptr || tree == nullptr || m_host.IsScanRunning() || tree->GetNode(node) == nullptr) {
    return;
  }
  // What the album shows, and only that, is counted and removed: hidden
  // media stay unless the settings show them, so that a removal with the
  // files never takes a file the user did not see.
  std::vector<std::int32_t> ids;
  library->CollectNodeMedia(ids, false, node);
  if (!m_host.ShowsHiddenMedia()) {
    // Negative ids are not looked up and stay in the list.
    std::erase_if(ids, [library](std::int32_t id) { return id >= 0 && library->IsMediaHidden(id); });
  }
  const std::string prompt = FormatDeletePrompt(LoadSkinText(kDeleteAlbumPrompt), LoadSkinText(kDeleteAlbumOnePrompt),
                                                static_cast<int>(ids.size()));
  CDeleteMediaDlg dialog;
  dialog.SetTexts(prompt.c_str(), LoadSkinText(kDeleteAlbumCaption).c_str());
  // An empty album still shows the prompt, with a count of 0, but OK then removes nothing.
  if (dialog.DoModal() != IDOK || ids.empty()) return;
  // Checked before anything is removed, and with the dialog's choice about the files, so a refusal
  // leaves library and disk as they were.
  if (RefuseLibraryOnlyDelete(m_host, GetSafeHwnd(), ids, dialog.DeleteFromDisk())) return;
  library->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), dialog.DeleteFromDisk(), true);
  m_host.RefreshMediaTree(3);
  // The mark moves to the root once the tree is refreshed, as the deleted album's item may be gone
  // by then.
  SetMarkedItem(GetRootItem());
  if (m_host.GetCurrentMediaId() < 0) m_host.UpdateToolbarForSelection(0, -1);
}

// Renames by moving the album's media to another tag value, not by editing the old value's text.
// If "Trip" becomes "Holiday" and "Holiday" is already value 7, every medium of the album gets 7
// and the two albums merge; otherwise a new value is added under the same parent and the node is
// switched to it.
void CMediaTreeView::OnRenameAlbum() {
  const int node = SelectedNode();
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  CTagTable* tags = library != nullptr ? library->GetTagTable() : nullptr;
  const CTreeNode* n = tree != nullptr && node >= 0 ? tree->GetNode(node) : nullptr;
  if (n == nullptr || tags == nullptr || m_host.IsScanRunning()) return;
  // Field and value are copied now, so later steps do not depend on n, which is not used after the
  // dialog.
  const int field = n->m_field;
  const int value = n->m_value;
  const std::string* current = tags->GetTagValueName(field, value);
  CAlbumNameDlg dialog(tags);
  dialog.m_mode = kAlbumRenameMode;
  dialog.m_field = field;
  dialog.m_currentId = value;
  dialog.m_oldName = current != nullptr ? *current : std::string();
  dialog.m_placeOver = GetParent();
  if (dialog.DoModal() != IDOK || dialog.m_name == dialog.m_oldName) return;
  int target = tags->FindTagValue(field, dialog.m_name, -1);
  const bool isNew = target < 0;
  if (isNew) {
    target = library->AddTagValue(field, tags->GetValueParent(field, value), -1, dialog.m_name);
    if (target < 0) return;
  }
  std::vector<std::int32_t> ids;
  // Collected before any value is set, since setting the field can change which media belong to
  // the node.
  library->CollectNodeMedia(ids, false, node);
  std::int32_t first = -1;
  for (const std::int32_t id : ids) {
    library->SetFieldValue(id, field, target, nullptr, 0);
    // Stays -1 for an album without media, and the refresh after a merge is then given -1.
    if (first < 0) first = id;
    if (!isNew) library->SetMediaMark(id, 1);
  }
  if (isNew) {
    // Looked up again because the changes above may have moved the node. The tree keeps its shape
    // with a new value, so a plain refresh is enough.
    if (CTreeNode* renamed = tree->GetNode(node)) renamed->m_value = static_cast<std::uint16_t>(target);
    m_host.RefreshMediaTree(0);
  } else {
    // The album merged into another one.
    m_host.RefreshTreeAfterFieldChange(field, first);
  }
}
