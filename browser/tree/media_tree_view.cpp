// The media tree view: construction, the library tree's callbacks, building
// and updating the items, the selection, the search result item and the
// deferred start.

#include "browser/tree/media_tree_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view_private.h"
#include "browser/tree/node_caption.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/path_helpers.h"
#include "library/media_library.h"
#include "library/tree/media_tree.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "skin/pages/skin_resources.h"

// ---- construction --------------------------------------------------------------------------------

CMediaTreeView::CMediaTreeView(IBrowserHost& host, COLORREF background)
    : m_host(host),
      m_background(background),
      m_fillColor(background),
      m_dropTarget(std::make_unique<DropTarget>(*this)),
      m_expandFields(host.GetMediaLibrary() ? host.GetMediaLibrary()->GetTagTable() : nullptr) {
  // The callbacks capture this, so the destructor has to take them back from the tree.
  InstallTreeCallbacks();
  // A negative height asks GDI for the character height rather than the cell height.
  m_font.lfHeight = -12;
  m_font.lfCharSet = DEFAULT_CHARSET;
  m_font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  std::strncpy(m_font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
  const CMediaLibrary* library = host.GetMediaLibrary();
  m_expandFields.Load(CombinePath(host.GetUserDataFolder(), "option.cfg"),
                      library ? library->GetTagTable() : nullptr);
}

// The callbacks go before the window does, so the tree cannot call into a view that is being torn
// down. The drop target is revoked while its window still exists.
CMediaTreeView::~CMediaTreeView() {
  m_expandFields.Save();
  RemoveTreeCallbacks();
  m_dropTarget->Revoke();
  DestroyWindow();
  FreeVideoList();
}

CMediaLibrary* CMediaTreeView::Library() const { return m_host.GetMediaLibrary(); }

CMediaTree* CMediaTreeView::GetLibraryTree() const {
  CMediaLibrary* library = Library();
  return library ? library->GetMediaTree() : nullptr;
}

// Called again by Rebuild and UpdateNodeCounts, so a tree the library has swapped in gets its
// callbacks then. For the same tree it returns at once.
void CMediaTreeView::InstallTreeCallbacks() {
  CMediaTree* tree = GetLibraryTree();
  if (!tree || tree == m_callbackTree) return;
  RemoveTreeCallbacks();
  m_callbackTree = tree;
  tree->SetTextProvider([this](const CTreeNode& node, std::string& text) {
    text = FormatNodeCaption(node);
    return true;
  });
  // Passing 0 makes the rebuild select its item silently, without OnSelectionChanged acting on it.
  tree->SetTreeChangedCallback([this](int) { Rebuild(0); });
  tree->SetRegroupedCallback([this](std::int32_t stamp) { SortChildItemsCallback(stamp); });
  tree->SetBecameVisibleCallback([this](int node) { NodeAddedCallback(node); });
}

void CMediaTreeView::RemoveTreeCallbacks() {
  // Only while the library still has the tree the callbacks were given to.
  if (m_callbackTree && m_callbackTree == GetLibraryTree()) {
    m_callbackTree->SetTextProvider({});
    m_callbackTree->SetTreeChangedCallback({});
    m_callbackTree->SetRegroupedCallback({});
    m_callbackTree->SetBecameVisibleCallback({});
  }
  m_callbackTree = nullptr;
}

BOOL CMediaTreeView::CreateView(CWindow* parent, DWORD style, const RECT& rect) {
  return Create(parent, style | kMediaTreeStyle, rect);
}

int CMediaTreeView::OnCreate(const CREATESTRUCT& create) {
  if (CTreeCtrl::OnCreate(create) == -1) return -1;
  SetItemFont(m_font);
  m_dropTarget->Register(this);
  // The first fill is put off to a timer message, so creating the window does not wait for it.
  SetTimer(kMediaTreeStartTimer, 1);
  return 0;
}

void CMediaTreeView::OnDestroy() {
  m_dropTarget->Revoke();
  CTreeCtrl::OnDestroy();
}

void CMediaTreeView::OnTimer(UINT_PTR id) {
  if (id != kMediaTreeStartTimer) {
    CTreeCtrl::OnTimer(id);
    return;
  }
  // Windows timers repeat until killed. m_started also guards against a timer message that was
  // already on its way, so the start runs once.
  KillTimer(kMediaTreeStartTimer);
  if (m_started) return;
  m_started = true;
  // The items are built before media detection starts and before the host refreshes its view.
  OnInitialUpdate();
  m_host.StartMediaDetection();
  m_host.RefreshMediaView();
}

void CMediaTreeView::OnInitialUpdate() {
  // The view's image list holds 24 x 24 icons: the labels are laid out
  // after room for them, though the view draws its own pictures there.
  SetImageSize(24, 24);
  SetBkColor(m_background);
  Rebuild(1);
}

BOOL CMediaTreeView::OnEraseBkgnd(CDC&) { return FALSE; }

// ---- suspending the display ----------------------------------------------------------------------

void CMediaTreeView::SuspendDisplay() {
  // Calls do not nest: a second suspend is ignored and the first resume shows the window again.
  // Visibility and focus are read before hiding, since a hidden window loses the focus.
  if (m_suspended) return;
  m_suspended = true;
  m_wasVisible = GetSafeHwnd() && (GetStyle() & WS_VISIBLE);
  m_hadFocus = GetSafeHwnd() && ::GetFocus() == this;
  if (m_wasVisible) ShowWindow(SW_HIDE);
}

void CMediaTreeView::ResumeDisplay() {
  if (!m_suspended) return;
  m_suspended = false;
  if (m_wasVisible) ShowWindow(SW_SHOW);
  if (m_hadFocus) SetFocus();
}

// ---- building the items ------------------------------------------------------------------------------

int CMediaTreeView::GetCurrentNode() const {
  const CMediaTree* tree = GetLibraryTree();
  return tree ? tree->GetCurrentNode() : 0;
}

std::string CMediaTreeView::FormatNodeCaption(const CTreeNode& node) const {
  CNodeCaptionContext context;
  context.tree = GetLibraryTree();
  const CMediaLibrary* library = Library();
  context.tags = library ? library->GetTagTable() : nullptr;
  context.module = m_host.GetCurrentModule();
  context.chinese = IsChineseSystemLanguage();
  context.text = [](UINT id) { return LoadSkinText(id); };
  return ::FormatNodeCaption(context, node);
}

// Caption and count share kCaptionBytes. With a count of "(12)" the caption may take up to
// kCaptionBytes - 4 bytes. An unknown node gives an empty text.
std::string CMediaTreeView::FormatNodeText(int node) const {
  const CMediaTree* tree = GetLibraryTree();
  const CTreeNode* n = tree ? tree->GetNode(node) : nullptr;
  if (!n) return {};
  char count[24];
  std::snprintf(count, sizeof(count), "(%d)", tree->CountVisibleMedia(node, false));
  // The count always shows: the caption gives way to it.
  return CutText(FormatNodeCaption(*n), kCaptionBytes - std::strlen(count)) + count;
}

// The handle kept in the node's stamp can outlive its item, or the control may have reused it. It
// counts only if the item exists and its data names this same node; otherwise the node is treated
// as having no item.
HTREEITEM CMediaTreeView::GetNodeItem(int node) const {
  const CMediaTree* tree = GetLibraryTree();
  const CTreeNode* n = tree ? tree->GetNode(node) : nullptr;
  if (!n) return nullptr;
  const HTREEITEM item = StampToHandle(n->m_stamp);
  return IsItem(item) && GetItemData(item) == node ? item : nullptr;
}

void CMediaTreeView::SetNodeItem(int node, HTREEITEM item) {
  const CMediaTree* tree = GetLibraryTree();
  if (CTreeNode* n = tree ? tree->GetNode(node) : nullptr) n->m_stamp = HandleToStamp(item);
}

// Deletes all items and builds them again from the visible nodes, then selects the item of the
// tree's current node, or the root if that has none. A nonzero flag lets the final selection run
// through OnSelectionChanged; with 0 it stays silent.
void CMediaTreeView::Rebuild(int flag) {
  InstallTreeCallbacks();
  // While this count is above zero OnSelectionChanged returns at once, so the deletions and
  // insertions below do not change the library's view source.
  ++m_filling;
  const bool visible = GetSafeHwnd() && (GetStyle() & WS_VISIBLE);
  const bool focus = GetSafeHwnd() && ::GetFocus() == this;
  if (visible) ShowWindow(SW_HIDE);

  // Both handles are dropped before the items are deleted, so neither is left pointing at a
  // deleted item.
  m_marked = nullptr;
  m_hover = nullptr;
  DeleteItem(TVI_ROOT);
  // The video items went with the rest.
  m_videoOwner = nullptr;
  FreeVideoList();
  CMediaTree* tree = GetLibraryTree();
  if (tree) {
    // Stamps are cleared in every slot, hidden nodes included, because the handles they held are
    // no longer valid.
    for (int i = 0; i < tree->GetNodeSlotCount(); ++i) {
      if (CTreeNode* n = tree->GetNode(i)) n->m_stamp = 0;
    }
  }
  HTREEITEM root = nullptr;
  if (tree && tree->GetNode(0)) {
    root = InsertItem(FormatNodeText(0), 0, TVI_ROOT, TVI_LAST);
    SetNodeItem(0, root);
    AddChildItems(0, root);
    Expand(root, TVE_EXPAND);
  }

  if (visible) ShowWindow(SW_SHOW);
  if (focus) SetFocus();
  // With a flag the count drops before SelectItem, without one only after it. If a caller holds a
  // count of its own, the selection stays silent in both cases.
  if (flag) --m_filling;
  HTREEITEM select = root;
  const int current = GetCurrentNode();
  for (HTREEITEM item = GetFirstPostOrderItem(); item; item = GetNextPostOrderItem(item)) {
    if (GetItemData(item) == current) {
      select = item;
      break;
    }
  }
  if (select) SelectItem(select);
  if (!flag) --m_filling;
  // The search result's item and the video items went with the rest: a
  // view source that was one of them is the selected node now, or the pane
  // would go on showing a list the tree no longer offers (after a search,
  // another module's button showed its root over an empty pane).
  CMediaLibrary* library = Library();
  if (select && library && library->GetViewSource() != kViewTreeNode) {
    // Items that are not tree nodes carry negative data, which max turns into the root, node 0.
    library->SetViewSource(static_cast<int>(std::max<LPARAM>(GetItemData(select), 0)));
  }
}

// The extra count outlasts the one Rebuild(1) gives back before selecting: it goes from 1 to 2 and
// back to 1, so OnSelectionChanged still ignores the selection.
void CMediaTreeView::RebuildKeepingSelection() {
  ReleaseCapture();
  ++m_filling;
  Rebuild(1);
  --m_filling;
}

// Adds the visible children of a node and, by recursion, theirs. A hidden child is skipped with
// its whole branch.
void CMediaTreeView::AddChildItems(int node, HTREEITEM item) {
  CMediaTree* tree = GetLibraryTree();
  const CTreeNode* parent = tree ? tree->GetNode(node) : nullptr;
  if (!parent) return;
  const CMediaLibrary* library = Library();
  const int folder = library && library->GetTagTable() ? library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder)
                                                       : kSlotFolder;
  // Ends up as the field of the last visible child, or stays the parent's own when there is none.
  // The expand decision at the end rests on it.
  int lastField = parent->m_field;
  int index = parent->m_firstChild;
  // The guard allows one step more than the child count, so a sibling chain that loops cannot hang
  // the view.
  for (int guard = 0; index != kNoNode && guard <= parent->m_childCount; ++guard) {
    const CTreeNode* child = tree->GetNode(index);
    if (!child) break;
    if (child->m_visible) {
      const HTREEITEM childItem = InsertItem(FormatNodeText(index), index, item, TVI_LAST);
      SetNodeItem(index, childItem);
      AddChildItems(index, childItem);
      lastField = child->m_field;
    }
    index = child->m_nextSibling;
  }
  // Folder trees start collapsed, every other grouping expanded.
  if (lastField != folder) Expand(item, TVE_EXPAND);
}

// Brings the items in line with the nodes without a full rebuild, so the other items keep their
// expansion. The first pass renews texts and inserts missing items, the second deletes items of
// hidden nodes.
void CMediaTreeView::UpdateNodeCounts() {
  CMediaTree* tree = GetLibraryTree();
  CMediaLibrary* library = Library();
  if (!tree || !library || !tree->GetNode(0)) return;
  InstallTreeCallbacks();

  // Texts of the shown nodes; items for nodes that became visible.
  int guard = 0;
  for (int node = 0; node >= 0 && guard <= tree->GetNodeSlotCount(); node = tree->NextInOrder(node), ++guard) {
    const CTreeNode* n = tree->GetNode(node);
    if (!n || (node != 0 && !n->m_visible)) continue;
    if (const HTREEITEM item = GetNodeItem(node)) {
      SetItemText(item, FormatNodeText(node));
      // Outside module 1 the video items under this node are closed and the node is shown again.
      // Selecting an item that is already selected sends no change notification, so the handler is
      // called directly in that case.
      if (item == m_videoOwner && m_host.GetCurrentModule() != 1) {
        CloseVideoItems();
        if (GetSelectedItem() != item) {
          SelectItem(item);
        } else {
          OnSelectionChanged();
        }
      }
      continue;
    }
    const HTREEITEM parentItem = GetNodeItem(n->m_parent);
    // A node whose parent has no item cannot be placed and is left out.
    if (!parentItem) continue;
    // After the nearest preceding sibling that has an item.
    HTREEITEM after = TVI_FIRST;
    const CTreeNode* parent = tree->GetNode(n->m_parent);
    int sibling = parent->m_firstChild;
    for (int steps = 0; sibling != kNoNode && sibling != node && steps <= parent->m_childCount; ++steps) {
      // With siblings A, B and C where B has no item, C goes in after A. If no earlier sibling has
      // one, TVI_FIRST stands.
      if (const HTREEITEM siblingItem = GetNodeItem(sibling)) after = siblingItem;
      const CTreeNode* s = tree->GetNode(sibling);
      if (!s) break;
      sibling = s->m_nextSibling;
    }
    const HTREEITEM item = InsertItem(FormatNodeText(node), node, parentItem, after);
    SetNodeItem(node, item);
  }

  // Items of nodes that are no longer shown go.
  guard = 0;
  for (int node = tree->FirstLeaf(0); node >= 0 && guard <= tree->GetNodeSlotCount();
       node = tree->NextNode(node), ++guard) {
    const CTreeNode* n = tree->GetNode(node);
    // Deleting an item takes its children's items with it. Their nodes still hold stamps, but
    // GetNodeItem checks the handle and returns null for them.
    const HTREEITEM item = n ? GetNodeItem(node) : nullptr;
    if (!item || n->m_visible || node == 0) {
      if (item && node == 0) SetItemText(item, FormatNodeText(0));
      continue;
    }
    // The selection moves to the root before the item is deleted, or the control would pick a new
    // item by itself. All of this runs silently, so the view source is set by hand afterwards.
    if (item == GetSelectedItem()) {
      ++m_filling;
      SelectItem(GetNodeItem(0));
      if (m_marked == item || IsInBranch(m_marked, item)) m_marked = nullptr;
      DeleteItem(item);
      library->SetViewSource(0);
      // When no item is hovered, the first media that passes the filter is marked.
      if (!m_hover) {
        const CTreeNode* root = tree->GetNode(0);
        const std::int32_t first = library->FirstFiltered(root->m_first, root->m_count, m_host.ShowsHiddenMedia());
        if (first != kNoMediaId) library->SetMediaMark(first, 1);
      }
      --m_filling;
    } else {
      // Handles into the branch are forgotten before it is deleted. IsInBranch does not count the
      // branch item itself, hence the separate comparison.
      if (m_marked == item || IsInBranch(m_marked, item)) m_marked = nullptr;
      if (m_videoOwner == item || IsInBranch(m_videoOwner, item)) {
        m_videoOwner = nullptr;
        FreeVideoList();
      }
      DeleteItem(item);
    }
    SetNodeItem(node, nullptr);
  }

  if (const HTREEITEM search = FindSearchResultItem()) SetItemText(search, SearchResultText());
}

// Strict test: an item is not in its own branch, and a null on either side gives false.
bool CMediaTreeView::IsInBranch(HTREEITEM item, HTREEITEM branch) const {
  if (!item || !branch) return false;
  for (HTREEITEM p = GetParentItem(item); p; p = GetParentItem(p)) {
    if (p == branch) return true;
  }
  return false;
}

// ---- selection ----------------------------------------------------------------------------------------

int CMediaTreeView::GetSelectionKind() const {
  // Returns 0 for a library node or no selection, 1 for the first video item and 2 for any other
  // item with negative data.
  const HTREEITEM item = GetSelectedItem();
  if (!item) return 0;
  const LPARAM data = GetItemData(item);
  if (data >= 0) return 0;
  return data == kFirstVideoItemData ? 1 : 2;
}

// True for the search result item and for everything below it. The item must be at the top level,
// so the same data deeper in the tree does not count.
bool CMediaTreeView::IsInSearchResult(HTREEITEM item) const {
  for (HTREEITEM walk = item; walk; walk = GetParentItem(walk)) {
    if (GetItemData(walk) == kSearchResultData && !GetParentItem(walk)) return true;
  }
  return false;
}

void CMediaTreeView::NotifySelectionKind() {
  if (m_kindListener) m_kindListener(GetSelectionKind());
}

// Passes the selection to the library as its view source, and the answer decides what follows: a
// scene list opens the video item, a tree node gets its video items listed and the media pane
// refreshed. With nothing selected the root is used.
void CMediaTreeView::OnSelectionChanged() {
  if (m_filling || m_quietSelection) return;
  CMediaLibrary* library = Library();
  if (!library) return;
  const HTREEITEM item = GetSelectedItem();
  const LPARAM data = item ? GetItemData(item) : 0;
  // The library works out its view lists when they are asked for; there
  // is nothing to refresh before the source changes.
  int answer = 0;
  if (item && IsInSearchResult(item)) {
    answer = library->SetViewSource(-1);
    library->ChooseSearchGroup(-1);
  } else if (data == kNoEntryVideoData) {
    return;
  } else {
    answer = library->SetViewSource(static_cast<int>(data));
  }
  // Open video items survive when the answer is a scene list, because the new selection is then
  // one of them.
  if (m_videoOwner && m_videoOwner != item && answer != kViewSceneList) CloseVideoItems();
  NotifySelectionKind();
  // This path marks the item whatever m_suppressMark held, and returns without refreshing the pane
  // here.
  if (answer == kViewSceneList) {
    m_suppressMark = 0;
    SetMarkedItem(item);
    OpenVideoItem(data);
    return;
  }
  if (answer == kViewTreeNode) ListVideoItems();
  m_host.RefreshMediaPane();
  if (!m_suppressMark) SetMarkedItem(item);
}

// Moves the mark, not the selection. With keep set, or inside the search result, the mark goes to
// the selected item instead of the node's.
void CMediaTreeView::SelectNode(int node, int keep) {
  const HTREEITEM selected = GetSelectedItem();
  if (!selected) return;
  if (keep || IsInSearchResult(selected)) {
    SetMarkedItem(selected);
  } else {
    SetMarkedItem(GetNodeItem(node));
  }
}

void CMediaTreeView::SelectNodeById(int node) {
  if (node < 0) node = 0;
  for (HTREEITEM item = GetFirstPostOrderItem(); item; item = GetNextPostOrderItem(item)) {
    if (GetItemData(item) != node) continue;
    // The selection is made silently, so the view source is set explicitly after it. If no item
    // carries the node, the selection and the source stay unchanged.
    ++m_filling;
    SelectItem(item);
    --m_filling;
    if (CMediaLibrary* library = Library()) library->SetViewSource(node);
    m_host.RefreshMediaTree(3);
    break;
  }
  NotifySelectionKind();
}

// ---- the search result item ------------------------------------------------------------------------------

std::string CMediaTreeView::SearchResultText() const {
  const CMediaLibrary* library = Library();
  char count[24];
  std::snprintf(count, sizeof(count), "(%d)", library ? library->CountSearchResult(m_host.ShowsHiddenMedia()) : 0);
  return CutText(LoadSkinText(IDS_SEARCH_RESULT), kCaptionBytes - std::strlen(count)) + count;
}

HTREEITEM CMediaTreeView::FindSearchResultItem() const {
  for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) {
    if (GetItemData(item) == kSearchResultData) return item;
  }
  return nullptr;
}

// There is at most one search result item: an old one is deleted first, along with a mark that
// points into it. Both steps run silently, leaving it to the caller to select the new item.
HTREEITEM CMediaTreeView::InsertSearchResultItem() {
  if (const HTREEITEM old = FindSearchResultItem()) {
    if (m_marked == old || IsInBranch(m_marked, old)) m_marked = nullptr;
    ++m_filling;
    DeleteItem(old);
    --m_filling;
  }
  ++m_filling;
  const HTREEITEM item = InsertItem(SearchResultText(), kSearchResultData, TVI_ROOT, TVI_LAST);
  --m_filling;
  return item;
}

void CMediaTreeView::ShowSearchResultItem() {
  // Selecting outside the silent section lets OnSelectionChanged switch the library to the search
  // result.
  if (const HTREEITEM item = InsertSearchResultItem()) SelectItem(item);
}

// ---- the library tree's callbacks ----------------------------------------------------------------------------

void CMediaTreeView::NodeAddedCallback(int node) {
  const CMediaTree* tree = GetLibraryTree();
  const CTreeNode* n = tree ? tree->GetNode(node) : nullptr;
  // A node that already has an item is left alone, so a repeated callback adds no duplicate.
  if (!n || GetNodeItem(node)) return;
  const HTREEITEM parentItem = GetNodeItem(n->m_parent);
  if (!parentItem) return;
  // The text has no count yet and the item goes first under its parent. UpdateNodeCounts writes
  // the count, and SortChildItemsCallback puts the siblings in order.
  const HTREEITEM item = InsertItem(CutText(FormatNodeCaption(*n), kCaptionBytes), node, parentItem, TVI_FIRST);
  SetNodeItem(node, item);
}

namespace {

// Children in the library's sibling order; video and search items last.
int CompareSiblingOrder(LPARAM first, LPARAM second, LPARAM sortParam) {
  const auto* tree = reinterpret_cast<const CMediaTree*>(sortParam);
  if (first < 0 && second < 0) return 0;
  if (first < 0) return 1;
  if (second < 0) return -1;
  const CTreeNode* a = tree->GetNode(static_cast<int>(first));
  const CTreeNode* b = tree->GetNode(static_cast<int>(second));
  if (!a || !b) return !a ? 1 : -1;
  const CTreeNode* parent = tree->GetNode(a->m_parent);
  if (!parent) return 0;
  // Whichever of the two the sibling chain reaches first sorts first: in the chain 4, 9, 2,
  // comparing 2 with 9 meets 9 and returns 1. If neither is met they count as equal.
  int index = parent->m_firstChild;
  for (int steps = 0; index != kNoNode && steps <= parent->m_childCount; ++steps) {
    if (index == first) return -1;
    if (index == second) return 1;
    const CTreeNode* n = tree->GetNode(index);
    if (!n) break;
    index = n->m_nextSibling;
  }
  return 0;
}

}  // namespace

void CMediaTreeView::SortChildItemsCallback(std::int32_t stamp) {
  const HTREEITEM item = StampToHandle(stamp);
  const CMediaTree* tree = GetLibraryTree();
  // The stamp is an item handle that may be out of date, so it is checked before sorting.
  if (!tree || !IsItem(item)) return;
  // The window is hidden during the sort, so the moving items are not drawn one by one.
  SuspendDisplay();
  SortChildrenCB(item, &CompareSiblingOrder, reinterpret_cast<LPARAM>(tree));
  ResumeDisplay();
}

// ---- notifications -------------------------------------------------------------------------------------------

BOOL CMediaTreeView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case NM_CUSTOMDRAW: OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header), result); return TRUE;
    case TVN_SELCHANGED:
      OnSelectionChanged();
      *result = 0;
      return TRUE;
    case NM_RCLICK:
      OnRightClick();
      *result = 0;
      return TRUE;
    default: return FALSE;
  }
}

void CMediaTreeView::OnCustomDraw(NMTVCUSTOMDRAW* draw, LRESULT* result) {
  switch (draw->nmcd.dwDrawStage) {
    // Without this answer the control would not send the per-item stage in which the rows are
    // drawn.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT: {
      const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
      RECT row{};
      // FALSE asks for the full row rather than just the label. The call fails for an item that is
      // not visible, and then nothing is drawn; the control's own drawing is skipped either way.
      if (draw->nmcd.hdc && GetItemRect(item, &row, FALSE)) DrawItem(*draw->nmcd.hdc, item, row);
      *result = CDRF_SKIPDEFAULT;
      break;
    }
    default: *result = 0; break;
  }
}
