/*
 * Hosts the views of a burn project and decides which one stands beside the folder tree.
 * SetProjectType creates the project, hands it to the views and calls ShowViews, which fills the
 * tree; a tree selection comes back as WM_BURNVIEW_LAYOUT and picks the view for a node or
 * category. That choice is kept in m_shown, which deleting, pasting, refreshing and Layout all
 * consult. Choosing a view does not make it visible: Layout has to follow, and it shows that view,
 * hides the others and places the split bar. Mode 0 is the collection and mode 1 a read-only write
 * page.
 */
#include "burning/manager/views/burn_manager_wnd.h"

#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "burning/burn_services.h"
#include "burning/manager/views/audio_cd_view.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/manager/views/highmat_music_view.h"
#include "burning/manager/views/mpv_views.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "burning/table_burn_services.h"
#include "idl/messages.h"
#include "imaging/core/my_error.h"
#include "imaging/model/base_image.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_wnd.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr char kSection[] = "BurnManagerWnd";

// The codes whose write pages redraw the disc's free space on a change.
bool RedrawsFreeSpace(int code) { return code == 37 || code == 193 || code == 194 || code == 197; }

// Takes the nodes of an imported session out of a folder. A folder from
// the old disc that still holds nodes the user added is kept as a new
// folder holding only those.
void RemoveImportedNodes(CBurnProject& project, CBurnNode* folder) {
  // Runs backwards because DeleteNode shortens the list; the indices still to be visited stay
  // valid.
  for (unsigned i = folder->GetChildCount(); i-- > 0;) {
    CBurnNode* child = folder->GetChild(i);
    if (!(child->GetFlags() & kNodeImported)) continue;
    const bool isFolder = (child->GetFlags() & kNodeFolder) != 0;
    if (isFolder) RemoveImportedNodes(project, child);
    // The recursion has already emptied the folder of imported nodes, so whatever remains was
    // added by the user. An imported folder holding imported file A and added file B loses A,
    // still has one child and is kept as a new folder.
    if (isFolder && child->GetChildCount() > 0) {
      child->SetFlags((child->GetFlags() & ~kNodeImported) | kNodeNewFolder);
      child->MarkDirty();
    } else {
      project.DeleteNode(child);
    }
  }
}

}  // namespace

// The view objects exist from here on, without windows, so hooks can be set on the tree before
// OnCreate. The thumbnail views are made in OnCreate because they need the collection host.
CBurnManagerWnd::CBurnManagerWnd()
    : CCollectionContentPage(kSection),
      m_tree(std::make_unique<CDirectoryTree>()),
      m_trackView(std::make_unique<CAudioCDView>()),
      m_dataView(std::make_unique<CDataCDView>()),
      m_mpvViews(std::make_unique<CMpvViewSet>()),
      m_highMatMusic(std::make_unique<CHighMATMusicView>()) {}

CBurnManagerWnd::~CBurnManagerWnd() {
  // The views go before the window that is their parent.
  m_splitter.reset();
  m_videoThumbs.reset();
  m_pictureThumbs.reset();
  m_highMatMusic.reset();
  m_mpvViews.reset();
  m_dataView.reset();
  m_trackView.reset();
  m_tree.reset();
  DestroyWindow();
}

void CBurnManagerWnd::SetModuleHooks(std::function<int()> current, std::function<void(int)> switchTo) {
  m_tree->SetModuleHooks(std::move(current), std::move(switchTo));
}

int CBurnManagerWnd::OnCreate(const CREATESTRUCT& create) {
  if (CCollectionContentPage::OnCreate(create) == -1) return -1;
  const RECT none{0, 0, 0, 0};
  // The children in their order: the tree, the MPV data and document
  // lists, the HighMAT and MPV music lists, the track list, the file list,
  // the picture and video thumbnails.
  if (!m_tree->Create(this, WS_CHILD | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, none,
                      IDC_DIRECTORY_TREE) ||
      !m_mpvViews->CreateView(this, 5) || !m_mpvViews->CreateView(this, 4) ||
      !m_highMatMusic->Create(this, WS_CHILD | LVS_REPORT, none, IDC_HIGHMAT_MUSIC_VIEW) ||
      !m_mpvViews->CreateView(this, 3) ||
      !m_trackView->Create(this, WS_CHILD | LVS_REPORT, none, IDC_AUDIO_CD_VIEW) ||
      !m_dataView->Create(this, WS_CHILD | LVS_REPORT | LVS_EDITLABELS, none, IDC_DATA_CD_VIEW)) {
    return -1;
  }
  // Without a collection host both thumbnail pointers stay null, which is why the code below tests
  // them before use.
  if (m_collectionHost) {
    m_pictureThumbs = std::make_unique<CCollectionThumbnailView>(*m_collectionHost, 0);
    m_videoThumbs = std::make_unique<CCollectionThumbnailView>(*m_collectionHost, 1);
    for (auto* thumbs : {&m_pictureThumbs, &m_videoThumbs}) {
      if (!(*thumbs)->CreateCollectionView(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, none)) {
        return -1;
      }
    }
  }
  m_highMatMusic->InitView();
  m_tree->InitTree();
  m_dataView->InitView();
  m_trackView->InitView();
  m_tree->SetFileView(m_dataView.get());
  m_dataView->SetFolderTree(m_tree.get());
  m_tree->SetTrackView(m_trackView.get());
  // A move in the list updates the tree's items of both folders.
  m_dataView->SetMoveListener([this](const CDataCDView::MoveResult& result, CBurnNode* source, CBurnNode* target) {
    if (!result.moved) {
      m_dataView->Fill(m_dataView->GetCurrentFolder());
      return;
    }
    HTREEITEM sourceItem = m_tree->FindItemOfNode(source);
    // When one folder lies inside the other, refreshing the upper one covers both, so the lower
    // one is skipped. Unrelated folders are both refreshed.
    if (result.relation != CDataCDView::kTargetAboveSource && sourceItem) m_tree->RefreshChildren(sourceItem);
    HTREEITEM targetItem = m_tree->FindItemOfNode(target);
    if (result.relation != CDataCDView::kSourceAboveTarget && targetItem) m_tree->RefreshChildren(targetItem);
    // Looked up again because refreshing the source may have replaced the items below it, the
    // target's among them.
    targetItem = m_tree->FindItemOfNode(target);
    if (!targetItem) return;
    m_tree->Expand(targetItem, TVE_EXPAND);
    // Selecting an item that is already selected would bring no selection change, so the list is
    // filled directly in that case.
    if (m_tree->GetSelectedItem() == targetItem) m_dataView->Fill(target);
    else m_tree->SelectItem(targetItem);
  });
  ClearViews();
  return 0;
}

// ---- project and views ------------------------------------------------------------------------------------

void CBurnManagerWnd::SetProjectType(int code) {
  // A new project starts over with a new split bar at its first place.
  m_splitter.reset();
  m_mode = 0;
  m_category = 5;
  m_code = code;
  m_kind = BurnKindOfProjectType(code);
  m_project = m_makeProject ? m_makeProject(m_kind) : nullptr;
  // The new project is passed on even when it is null, so the tree and the file list do not keep
  // the previous one. The track list receives just the code, as it finds its project through the
  // root node set later.
  m_tree->SetProject(m_project);
  m_tree->SetProjectCode(code);
  m_dataView->SetProject(m_project);
  m_dataView->SetProjectCode(code);
  m_trackView->SetProjectCode(code);
  // Other kinds of project pass null here, which unbinds these lists from the document they showed
  // before.
  m_mpvViews->SetProject(m_kind == kBurnKindMpv ? m_project : nullptr, code);
  // A HighMAT document names its media folders in the program's language.
  auto* highMat = m_kind == kBurnKindHighMat && m_project
                      ? dynamic_cast<CHighMATDocument*>(m_project->GetHighMatDocument())
                      : nullptr;
  if (highMat) {
    highMat->SetProperty(4, LoadSkinText(13010));
    highMat->SetProperty(1, LoadSkinText(13009));
    highMat->SetProperty(2, LoadSkinText(13011));
  }
  m_highMatMusic->SetDocument(highMat, highMat ? m_project : nullptr);
  if (m_highMatMusic->GetSafeHwnd()) m_highMatMusic->Refill();
  if (!m_project) {
    ClearViews();
    return;
  }
  // A data disc may continue the session on the disc in the recorder; the
  // check only sets the flags, the views show whatever was imported.
  if ((code == 37 || code == 197) && m_kind == kBurnKindData && m_discCheck) m_discCheck();
  int tracks = 0;
  m_importedSession = m_project->GetImportedSession(&tracks) != 0 ? 1 : 0;
  ShowViews(0);
}

// Code 33 shows the track list alone; Layout then removes the split bar and hides the tree.
bool CBurnManagerWnd::HasTree() const { return m_code != 33; }

void CBurnManagerWnd::ShowViews(int mode) {
  m_mode = mode;
  const bool readOnly = mode == 1;
  m_dataView->SetReadOnly(readOnly);
  m_trackView->SetReadOnly(readOnly);
  m_mpvViews->SetReadOnly(readOnly);
  m_highMatMusic->SetReadOnly(readOnly);
  m_tree->SetReadOnly(readOnly);
  m_tree->SetPageMode(readOnly);
  for (CCollectionThumbnailView* thumbs : {m_pictureThumbs.get(), m_videoThumbs.get()}) {
    if (thumbs) thumbs->SetRemoveNotify(readOnly);
  }
  // A write page gets a split bar of its own.
  if (readOnly) m_splitter.reset();
  // Cleared so that the test after ShowProjectTree can tell whether the tree's selection has
  // already chosen a view.
  m_shown = nullptr;
  CBurnNode* root = m_project ? m_project->GetRootNode() : nullptr;
  if (m_code == 33) {
    m_trackView->SetRoot(root);
    m_trackView->Refill();
    m_shown = m_trackView.get();
  } else if (m_code == 195 || m_code == 196) {
    if (m_pictureThumbs) m_pictureThumbs->SetMode(0, false);
    if (m_videoThumbs) m_videoThumbs->SetMode(1, false);
    // Building the tree selects the module's category, which shows its view.
    if (m_code == 195) m_tree->BuildMpvTree();
    else m_tree->BuildHighMATTree();
  } else if (root) {
    if ((m_code == 37 || m_code == 197) && m_dataModuleNotice) m_dataModuleNotice();
    // The tree's selection shows the list of its node.
    m_tree->ShowProjectTree(root, 0);
    // Covers the case where filling the tree left an item selected but no view chosen through the
    // layout message.
    if (!m_shown && m_tree->GetSelectedItem()) ShowNode(m_tree->NodeOf(m_tree->GetSelectedItem()));
  }
  Layout();
}

void CBurnManagerWnd::Relayout(int recreate) {
  // Recreating builds a new project and returns to mode 0. For codes 37, 197 and 0 the request is
  // ignored: the current project is kept and shown again in the current mode.
  if (recreate && m_code != 37 && m_code != 197 && m_code != 0) {
    SetProjectType(m_code);
    return;
  }
  ShowViews(m_mode);
}

void CBurnManagerWnd::ClearViews() {
  // The qualified call runs the plain control's deletion and bypasses any version of it that
  // CDirectoryTree defines.
  m_tree->CTreeCtrl::DeleteItem(TVI_ROOT);
  m_dataView->Fill(nullptr);
  // Unbinding alone leaves the old rows with their node pointers, because Refill returns early
  // without a root; the next line removes them.
  m_trackView->SetRoot(nullptr);
  m_trackView->DeleteAllItems();
  m_shown = nullptr;
  m_splitter.reset();
  for (CWindow* child : GetChildren()) child->ShowWindow(SW_HIDE);
}

void CBurnManagerWnd::OnDeleteItems() {
  // The null test matters: without a collection host the thumbnail pointers are null as well, and
  // a null m_shown would match them and be called through.
  if (m_shown && (m_shown == m_pictureThumbs.get() || m_shown == m_videoThumbs.get())) {
    static_cast<CCollectionThumbnailView*>(m_shown)->DeleteSelected();
  } else if (m_shown == m_dataView.get()) {
    m_dataView->DeleteSelected();
  } else if (m_shown == m_trackView.get()) {
    m_trackView->DeleteSelected();
  } else if (CMpvBaseView* view = m_mpvViews->Find(m_shown)) {
    view->DeleteSelected();
  } else if (m_shown == m_highMatMusic.get()) {
    m_highMatMusic->DeleteSelected();
  }
}

void CBurnManagerWnd::RegisterFocusPages(CGraphFocusManager& manager) {
  for (CWindow* child : GetChildren()) {
    // The split bar is also a child window, so it is left out by name; the visibility test limits
    // the rest to what Layout has shown.
    if (child != m_splitter.get() && child->IsWindowVisible()) manager.RegisterPage(child, FALSE);
  }
}

void CBurnManagerWnd::RegisterFocusPages() { RegisterFocusPages(GetGraphFocusManager()); }

void CBurnManagerWnd::ClearSelection() {
  if (m_shown && (m_shown == m_pictureThumbs.get() || m_shown == m_videoThumbs.get())) {
    static_cast<CCollectionThumbnailView*>(m_shown)->ClearSelection();
  } else if (auto* list = dynamic_cast<CDataAudioBaseView*>(m_shown)) {
    list->ClearSelection();
  }
}

bool CBurnManagerWnd::AddToCurrentView(const std::vector<std::int32_t>& ids) {
  if (!m_shown || (m_shown != m_pictureThumbs.get() && m_shown != m_videoThumbs.get())) return false;
  auto* thumbs = static_cast<CCollectionThumbnailView*>(m_shown);
  // AddMedia takes a pointer it may write through, so it gets a copy. The result tells whether a
  // thumbnail view was there to receive the ids; an empty list still repaints and returns true.
  std::vector<std::int32_t> media = ids;
  if (!media.empty()) thumbs->AddMedia(&media, -1, {}, true);
  thumbs->Repaint();
  return true;
}

void CBurnManagerWnd::PasteIntoShownView() {
  if (auto* list = dynamic_cast<CDataAudioBaseView*>(m_shown)) list->Paste();
}

void CBurnManagerWnd::RefreshDisc() {
  const int imported = m_discCheck ? m_discCheck() : 0;
  // A session found now sets the flag. If none is found but one was imported earlier, its nodes
  // are taken out once and the flag is cleared, so a further refresh without a session removes
  // nothing.
  if (imported) {
    m_importedSession = 1;
  } else if (m_importedSession && m_project && m_project->GetRootNode()) {
    RemoveImportedNodes(*m_project, m_project->GetRootNode());
    m_importedSession = 0;
  }
  // Category trees are not built from the project's folders, and code 33 has no tree, so there is
  // nothing to read again for them here.
  if (!m_project || !m_project->GetRootNode() || !HasTree() || m_tree->IsCategoryMode()) return;
  // The tree and the list read the project again, whatever the check found.
  m_tree->ShowProjectTree(m_project->GetRootNode(), 0);
  if (HTREEITEM selected = m_tree->GetSelectedItem()) ShowNode(m_tree->NodeOf(selected));
  Layout();
}

void CBurnManagerWnd::RefreshShownView() {
  if (CMpvBaseView* view = m_mpvViews->Find(m_shown)) {
    view->Refill();
    return;
  }
  if (m_shown == m_highMatMusic.get()) {
    m_highMatMusic->Refill();
    return;
  }
  if (m_shown == m_trackView.get()) {
    m_trackView->Refill();
    return;
  }
  HTREEITEM selected = m_tree->GetSelectedItem();
  if (CBurnNode* node = m_tree->NodeOf(selected)) {
    // The children are refreshed before the node is shown, so the tree and the list both reflect
    // the project's present state.
    m_tree->RefreshChildren(selected);
    ShowNode(node);
  }
}

void CBurnManagerWnd::ShowNode(CBurnNode* node) {
  if (!node) return;
  const std::uint32_t flags = node->GetFlags();
  // The track list needs a node that is audio without data and is a part or the root. A root
  // flagged as both audio and data therefore opens in the file list, while its pure audio part
  // opens as tracks. A null node leaves the current view in place.
  if ((flags & kNodeAudio) && !(flags & kNodeData) && (flags & (kNodePart | kNodeRoot))) {
    m_trackView->SetRoot(node);
    m_trackView->Refill();
    m_shown = m_trackView.get();
    m_category = 3;
  } else {
    m_dataView->Fill(node);
    m_shown = m_dataView.get();
    m_category = 5;
  }
}

CWindow* CBurnManagerWnd::ShowThumbnails(int category) {
  CCollectionThumbnailView* thumbs = category == 1 ? m_pictureThumbs.get() : m_videoThumbs.get();
  if (!thumbs) return nullptr;
  thumbs->SetMode(category == 1 ? 0 : 1, false);
  thumbs->Activate();
  return thumbs;
}

void CBurnManagerWnd::ShowMpvCategory(int category) {
  // A number outside 1 to 5 keeps the last category: 0 after category 3 shows category 3 again.
  // Categories 1 and 2 are thumbnails, and the rest are lists from the view set.
  if (category >= 1 && category <= 5) m_category = category;
  if (m_category == 1 || m_category == 2) {
    m_shown = ShowThumbnails(m_category);
    return;
  }
  CMpvBaseView* view = m_mpvViews->ViewOf(m_category);
  if (view) view->Refill();
  m_shown = view;
}

void CBurnManagerWnd::ShowHighMatCategory(int category) {
  if (category >= 1 && category <= 3) m_category = category;
  if (m_category == 3) {
    m_highMatMusic->Refill();
    m_shown = m_highMatMusic.get();
  } else {
    // SetProjectType leaves the category at 5, so a number outside 1 to 3 straight after it
    // matches no view and nothing is shown.
    m_shown = m_category == 1 || m_category == 2 ? ShowThumbnails(m_category) : nullptr;
  }
}

void CBurnManagerWnd::PlaceSplitter(CWindow* second, int width, int height) {
  if (!m_splitter) {
    std::unique_ptr<CCollectionSplitWnd> splitter;
    try {
      splitter = std::make_unique<CCollectionSplitWnd>(this);
    } catch (const EMyUIError&) {
      return;  // a skin without the bar: the views lie side by side at 200
    }
    const int bar = splitter->GetThickness();
    m_tree->MoveWindow(0, 0, kTreeWidth, height, FALSE);
    // For a tree 200 wide, a bar of 4 and a window of 800, the view starts at 204 and is 596 wide.
    // In a window too narrow for both, the width stops at 0.
    second->MoveWindow(kTreeWidth + bar, 0, std::max(width - kTreeWidth - bar, 0), height, FALSE);
    m_tree->ShowWindow(SW_SHOW);
    second->ShowWindow(SW_SHOW);
    // If the panes are refused, the local bar is destroyed on return and m_splitter stays null,
    // which Layout reads as having no bar.
    if (!splitter->SetPanes(this, TRUE, FALSE, m_tree.get(), second, kTreeWidth, 0, height, kTreeWidth,
                            kMinimumViewWidth)) {
      return;
    }
    m_splitter = std::move(splitter);
    return;
  }
  // The view now shown takes the second pane where the last one was; the
  // bar then follows the new size as the user left it.
  const RECT bar = ChildRectInParent(m_splitter.get());
  // The incoming view is first placed for the size the bar last knew, so that bar and panes agree.
  // ResizeTo then carries them to the new size together; placing the view for the new size first
  // would mix two geometries.
  const SIZE before = m_splitter->GetParentSize();
  second->MoveWindow(bar.right, 0, std::max<int>(before.cx - bar.right, 0), before.cy, FALSE);
  second->ShowWindow(SW_SHOW);
  m_tree->ShowWindow(SW_SHOW);
  m_splitter->SetPane(FALSE, second, 0);
  m_splitter->ShowWindow(SW_SHOW);
  m_splitter->ResizeTo(width, height);
}

void CBurnManagerWnd::Layout() {
  if (!GetSafeHwnd()) return;
  RECT client{};
  GetClientRect(&client);
  std::vector<CWindow*> views = m_mpvViews->All();
  views.push_back(m_highMatMusic.get());
  views.push_back(m_dataView.get());
  views.push_back(m_trackView.get());
  if (m_pictureThumbs) views.push_back(m_pictureThumbs.get());
  if (m_videoThumbs) views.push_back(m_videoThumbs.get());
  int left = 0;
  if (HasTree() && m_code != 0) {
    // The bar's second pane is the view shown (the file list before any).
    PlaceSplitter(m_shown ? m_shown : m_dataView.get(), client.right, client.bottom);
    left = kTreeWidth;
    // Read after PlaceSplitter, since the user may have moved the bar. Without a bar the view
    // starts at the tree's fixed width.
    if (m_splitter) left = ChildRectInParent(m_splitter.get()).right;
    m_tree->MoveWindow(0, 0, m_splitter ? ChildRectInParent(m_splitter.get()).left : kTreeWidth, client.bottom, TRUE);
    m_tree->ShowWindow(SW_SHOW);
  } else {
    m_splitter.reset();
    m_tree->ShowWindow(SW_HIDE);
  }
  // Hiding the others is also what makes a null m_shown work: the file list merely held the bar's
  // second pane and is hidden again here.
  for (CWindow* view : views) {
    if (view == m_shown) {
      view->MoveWindow(left, 0, std::max<int>(client.right - left, 0), client.bottom, TRUE);
      view->ShowWindow(SW_SHOW);
    } else {
      view->ShowWindow(SW_HIDE);
    }
  }
}

void CBurnManagerWnd::OnSize(UINT type, int cx, int cy) {
  CCollectionContentPage::OnSize(type, cx, cy);
  Layout();
}

// ---- messages ---------------------------------------------------------------------------------------------

void CBurnManagerWnd::OnDiscChanged(WPARAM wParam, CBurnNode* folder) {
  HTREEITEM item = nullptr;
  // With 1 the selected item is refreshed and the folder argument is ignored; other values look up
  // the item of the given folder. If no item is found, the tree stays as it is, but the owner page
  // may still be told.
  if (wParam == 1) {
    item = m_tree->GetSelectedItem();
    m_tree->RefreshChildren(item);
  } else {
    item = m_tree->FindChildItem(folder);
  }
  if (item) {
    m_tree->Expand(item, TVE_EXPAND);
    // Selecting shows the folder's list again: keep the list's state when
    // the item is already the selection.
    if (m_tree->GetSelectedItem() != item) m_tree->SelectItem(item);
  }
  if (m_mode == 1 && m_ownerPage && RedrawsFreeSpace(m_code)) m_ownerPage->SendMessage(WM_DISC_CHANGED, 0, 0);
}

LRESULT CBurnManagerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_BURNVIEW_LAYOUT:
      if ((m_kind == kBurnKindData || m_kind == kBurnKindBootable) && m_dataModuleNotice) m_dataModuleNotice();
      // The meaning of lParam depends on the tree: a category number in category mode, a node
      // pointer otherwise. The mode has to be tested before the value is converted, or a small
      // number would be used as an address.
      if (m_kind == kBurnKindMpv && m_tree->IsCategoryMode()) ShowMpvCategory(static_cast<int>(lParam));
      if (m_kind == kBurnKindHighMat && m_tree->IsCategoryMode()) ShowHighMatCategory(static_cast<int>(lParam));
      if (!m_tree->IsCategoryMode() && !m_tree->IsExportMode()) ShowNode(reinterpret_cast<CBurnNode*>(lParam));
      Layout();
      // Sent to this window itself, whose handler below passes it to the parent, so the commands
      // there follow the newly shown view.
      SendMessage(WM_COLLECTION_SELCHANGE, 0, 0);
      return 0;
    case WM_DISC_CHANGED: OnDiscChanged(wParam, reinterpret_cast<CBurnNode*>(lParam)); return 0;
    case WM_COLLECTION_CHANGED:
      // On a write page the change stops here and the parent is not told.
      if (m_mode == 0) {
        if (CWindow* parent = GetParent()) parent->SendMessage(message, wParam, lParam);
      }
      return 0;
    case WM_COLLECTION_SELCHANGE:
      // Collection mode: the container's Delete follows; page mode: the
      // write page's.
      if (CWindow* parent = GetParent()) parent->SendMessage(message, wParam, lParam);
      return 0;
    case WM_COLLECTION_ITEMS_REMOVED:
      // This goes to the owner page and not to the parent. The track list sends it after deleting
      // tracks in read-only mode.
      if (m_ownerPage) m_ownerPage->SendMessage(message, wParam, lParam);
      return 0;
    default: return CCollectionContentPage::WindowProc(message, wParam, lParam);
  }
}
