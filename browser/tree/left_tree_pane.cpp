/*
 * Runs a pane that swaps between an album strip with the media tree and a tag strip with the tag
 * tree, and makes room below them for a scan window. OnCreate builds the album pair; the tag pair
 * is built when tag mode is first entered and then kept, hidden or shown. Both modes share the
 * saved node: ShowTagMode stores it and ShowAlbumMode selects it again. The shown scan height is
 * the other shared state: GetTreeRect subtracts it, so the slide methods must keep it in step with
 * the window's place for OnSize to lay out correctly.
 */
#include "browser/tree/left_tree_pane.h"

#include <chrono>
#include <thread>

#include "browser/tree/album_strip.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view.h"
#include "imaging/core/my_error.h"
#include "library/media_library.h"
#include "library/tree/media_tree.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"

namespace {

// The layout is searched by these names in OnCreate, CheckModeButtons and RegisterFocus, so a name
// changed here must change there too. The two button ids come back through OnCommand.
const GraphControlRow kLeftTreeControls[] = {
    {"LeftTree", 3},
    {"Album", 0, ID_LEFT_TREE_ALBUM, IDS_TIP_ALBUM, IDS_TIP_ALBUM, -1, -1},
    {"Tag", 0, ID_LEFT_TREE_TAG, IDS_TIP_TAG, IDS_TIP_TAG, -1, -1},
    {"LeftMargin", 3},
    {"TreeRect", 4},
    {},
};

// Pixels the trees start right of "TreeRect".
constexpr int kTreeInset = 5;

}  // namespace

CLeftTreePane::CLeftTreePane(CWuiPackage* package, IBrowserHost& host, IScanProgressWindowFactory* scanWindows)
    : CGraphWnd(package, kLeftTreeControls),
      m_host(host),
      m_scanWindows(scanWindows),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

// The window is destroyed first, while the members still exist and virtual calls still reach this
// class. The plain view pointer and the button callback are dropped before the tag windows they
// may refer to.
CLeftTreePane::~CLeftTreePane() {
  DestroyWindow();
  m_scanWindow.reset();
  m_mediaTree.reset();
  m_tagView = nullptr;
  m_updateTagButtons = nullptr;
  m_tagTree.reset();
  m_tagStrip.reset();
  m_albumStrip.reset();
}

namespace {

// A function-local static is built on first use, so a maker can be installed even during static
// initialisation of another source file.
TagPaneMaker& TagMaker() {
  static TagPaneMaker maker;
  return maker;
}

}  // namespace

void SetTagPaneMaker(TagPaneMaker maker) { TagMaker() = std::move(maker); }

// ---- creation and layout --------------------------------------------------------------------------

int CLeftTreePane::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  // The client size at creation is taken as the design size; GetTreeRect later grows the tree by
  // the difference from it.
  m_designWidth = client.Width();
  m_designHeight = client.Height();

  RECT treeRect{};
  std::int32_t value = 0;
  CGraphGroup* group = GetLayout().FindGroup("LeftTree");
  if (!GetLayout().FindRect("TreeRect", &treeRect, &value) || !group) throw EMyUIError();
  m_background = static_cast<COLORREF>(value);
  RECT band{};
  GetLayout().FindRect("LeftTree", &band);

  m_albumStrip = std::make_unique<CAlbumStrip>(m_host);
  if (!m_albumStrip->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, band.bottom, -1, 0)) return -1;

  m_mediaTree = std::make_unique<CMediaTreeView>(m_host, m_background);
  // The listener is set before the view is created and before ShowAlbumMode selects a node, and
  // the strip it updates already exists.
  m_mediaTree->SetSelectionKindListener([this](int kind) { UpdateAlbumButtons(kind); });
  RECT rect{};
  GetTreeRect(client.Width(), client.Height(), &rect);
  if (!m_mediaTree->CreateView(this, WS_CHILD | WS_VISIBLE, rect)) return -1;
  m_mediaTree->SetWindowText("MediaTreeView");
  m_albumStrip->SetMediaTreeView(m_mediaTree.get());
  // The saved node is still 0 here, so the pane opens on the root.
  ShowAlbumMode();
  return 0;
}

void CLeftTreePane::OnDestroy() {
  // Only the window goes here; the object stays until the destructor or EndScanProgress, which is
  // why other methods also ask IsWindow.
  if (m_scanWindow && m_scanWindow->IsWindow()) m_scanWindow->Destroy();
  CGraphWnd::OnDestroy();
}

// With a design size of 200 x 500, a client of 240 x 600 and a scan height of 80, the right edge
// moves by 40 and the bottom by 600 - 500 - 80 = 20. The inset moves only the left edge, so the
// tree gets 5 pixels narrower.
bool CLeftTreePane::GetTreeRect(int clientWidth, int clientHeight, RECT* rect) const {
  RECT tree{};
  if (!rect || !GetLayout().FindRect("TreeRect", &tree)) return false;
  tree.left += kTreeInset;
  tree.right += clientWidth - m_designWidth;
  tree.bottom += clientHeight - m_designHeight - m_scanHeight;
  *rect = tree;
  return true;
}

BOOL CLeftTreePane::OnEraseBkgnd(CDC& dc) {
  RECT tree{};
  if (!GetLayout().FindRect("TreeRect", &tree)) return FALSE;
  dc.FillSolidRect(tree, m_background);
  return FALSE;
}

void CLeftTreePane::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT tree{};
  // A size message can arrive during creation, before the media tree exists.
  if (!m_mediaTree || !GetTreeRect(cx, cy, &tree)) return;
  // The mode is read from the tag tree's own style bit, which stays set while a parent is hidden;
  // IsWindowVisible would report false then and switch the pane to album mode.
  const bool album = !(m_tagTree && m_tagTree->GetSafeHwnd() && (m_tagTree->GetStyle() & WS_VISIBLE));
  for (CWindow* view : {static_cast<CWindow*>(m_mediaTree.get()), m_tagTree.get()}) {
    if (view && view->GetSafeHwnd()) view->MoveWindow(tree, TRUE);
  }
  // Both strips take the album strip's current height; only their width follows the client.
  const int stripHeight = ChildRectInParent(m_albumStrip.get()).Height();
  for (CWindow* strip : {static_cast<CWindow*>(m_albumStrip.get()), m_tagStrip.get()}) {
    if (strip && strip->GetSafeHwnd()) {
      strip->SetWindowPos(nullptr, 0, 0, cx, stripHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  ShowAndEnable(m_mediaTree.get(), album);
  ShowAndEnable(m_albumStrip.get(), album);
  ShowAndEnable(m_tagTree.get(), !album);
  ShowAndEnable(m_tagStrip.get(), !album);
  if (m_scanWindow && m_scanWindow->IsWindow()) {
    m_scanWindow->Place(0, cy - m_scanHeight, cx, m_scanWindow->GetDesignHeight());
  }
}

// ---- modes ------------------------------------------------------------------------------------------

BOOL CLeftTreePane::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_LEFT_TREE_ALBUM:
      CheckModeButtons(true);
      ShowAlbumMode();
      return TRUE;
    case ID_LEFT_TREE_TAG:
      CheckModeButtons(false);
      ShowTagMode();
      return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CLeftTreePane::CheckModeButtons(bool album) {
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("Album"))) button->SetCheck(album);
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("Tag"))) button->SetCheck(!album);
}

void CLeftTreePane::ShowAlbumMode() {
  CheckModeButtons(true);
  m_tagMode = false;
  ShowAndEnable(m_mediaTree.get(), true);
  ShowAndEnable(m_albumStrip.get(), true);
  ShowAndEnable(m_tagTree.get(), false);
  ShowAndEnable(m_tagStrip.get(), false);
  if (!m_mediaTree) return;
  // Back to the node that was current, or the root when it has gone.
  if (!m_mediaTree->GetNodeItem(m_savedNode)) m_savedNode = 0;
  // The node is selected and made the library's view source before the refresh is asked for.
  m_mediaTree->SelectNode(m_savedNode, 0);
  if (CMediaLibrary* library = m_host.GetMediaLibrary()) library->SetViewSource(m_savedNode);
  m_host.RefreshMediaTree(0);
}

void CLeftTreePane::ShowTagMode() {
  if (!m_mediaTree || !m_albumStrip) return;
  // Noted before the tag windows are made, so that the end of the method can tell a first entry
  // from a return.
  const bool existed = m_tagTree != nullptr;
  if (!existed && TagMaker()) {
    TagPaneContext context;
    context.host = &m_host;
    context.parent = this;
    context.strip = ChildRectInParent(m_albumStrip.get());
    context.tree = ChildRectInParent(m_mediaTree.get());
    context.background = m_background;
    // Passed by address and filled only further down, so on first entry the maker gets a snapshot
    // not yet captured.
    context.snapshot = &m_snapshot;
    context.mediaTree = m_mediaTree.get();
    TagPaneParts parts = TagMaker()(context);
    m_tagStrip = std::move(parts.strip);
    m_tagTree = std::move(parts.tree);
    m_tagView = parts.view;
    m_updateTagButtons = std::move(parts.updateButtons);
  }
  // Also reached when an installed maker returned no tree; its strip is then replaced as well.
  if (!m_tagTree) {
    // Stand-ins of the tag strip and tag tree without a tag pane maker.
    const RECT strip = ChildRectInParent(m_albumStrip.get());
    m_tagStrip = std::make_unique<CWindow>();
    m_tagStrip->SetBackgroundColor(m_background);
    m_tagStrip->Create(this, WS_CHILD | WS_VISIBLE, strip);
    m_tagTree = std::make_unique<CWindow>();
    m_tagTree->SetBackgroundColor(m_background);
    m_tagTree->Create(this, WS_CHILD, ChildRectInParent(m_mediaTree.get()));
  }
  CMediaLibrary* library = m_host.GetMediaLibrary();
  CMediaTree* tree = library ? library->GetMediaTree() : nullptr;
  // Grouping and current node are read before the trees are swapped. Without a library tree the
  // earlier saved node stays.
  if (tree) {
    m_snapshot.CaptureGrouping(*tree);
    m_savedNode = tree->GetCurrentNode();
  }
  m_tagMode = true;
  ShowAndEnable(m_mediaTree.get(), false);
  ShowAndEnable(m_albumStrip.get(), false);
  ShowAndEnable(m_tagTree.get(), true);
  ShowAndEnable(m_tagStrip.get(), true);
  // A tag tree that was there before keeps its checks: the right pane shows
  // what they select again, not the album node's media.
  if (existed) {
    if (m_tagView) m_tagView->ApplyTagFilter();
    m_host.RefreshMediaTree(0);
  }
}

// ---- ILeftTreePane ------------------------------------------------------------------------------------

IMediaTreeView* CLeftTreePane::GetMediaTreeView() { return m_mediaTree.get(); }

void CLeftTreePane::ShowMediaNode(int node) {
  if (m_mediaTree) m_mediaTree->SelectNodeById(node);
}

void CLeftTreePane::UpdateTagButtons(std::int32_t media) {
  if (m_updateTagButtons) m_updateTagButtons(media);
}

void CLeftTreePane::ShowSearchResult() {
  if (m_mediaTree) m_mediaTree->ShowSearchResultItem();
}

void CLeftTreePane::UpdateAlbumButtons(int kind) {
  // Kind 0 is the only one that enables Delete.
  if (m_albumStrip) m_albumStrip->EnableDelete(kind == 0 ? TRUE : FALSE);
}

// ---- the scan window ----------------------------------------------------------------------------------

void CLeftTreePane::Pause() const {
  // An empty sleep function makes the slide run without waiting.
  if (m_sleep) m_sleep(kPanelSlidePauseMs);
}

// Sets the bottom edge and leaves position and width alone: a tree with its top at 90 and a bottom
// of 400 gets height 310, and a bottom above the top gives 0. The hidden tree is resized too, so a
// mode switch finds it fitting.
void CLeftTreePane::ResizeTrees(int bottom) {
  for (CWindow* view : {static_cast<CWindow*>(m_mediaTree.get()), m_tagTree.get()}) {
    if (!view || !view->GetSafeHwnd()) continue;
    const RECT rect = ChildRectInParent(view);
    view->SetWindowPos(nullptr, 0, 0, rect.Width(), std::max(0, bottom - static_cast<int>(rect.top)),
                       SWP_NOMOVE | SWP_NOZORDER);
  }
}

// Needs a scan window. It is placed at full design height even when only its upper part fits above
// the client's bottom edge.
void CLeftTreePane::PlaceScanWindow(int y, int width) {
  m_scanWindow->Place(0, y, width, m_scanWindow->GetDesignHeight());
  ResizeTrees(y);
}

void CLeftTreePane::ShowScanProgress() {
  if (!m_scanWindows || !GetSafeHwnd() || m_scanWindow) return;
  std::unique_ptr<IScanProgressWindow> window = m_scanWindows->CreateScanProgressWindow(*this);
  if (!window || !window->Create(this)) return;
  // Kept only once its window was created, so after a failure a later call can try again.
  m_scanWindow = std::move(window);
  const int height = m_scanWindow->GetDesignHeight();
  m_scanHeight = height;
  RECT client{};
  GetClientRect(&client);
  // With a client bottom of 600 and a height of 72, y runs 600, 595 ... 530; the placement after
  // the loop reaches the exact 528.
  for (int y = client.bottom; y >= client.bottom - height; y -= kPanelSlideStep) {
    PlaceScanWindow(y, client.right);
    // Paints at once, because the loop handles no messages between its steps.
    UpdateWindow();
    Pause();
  }
  PlaceScanWindow(client.bottom - height, client.right);
}

void CLeftTreePane::ResizeScanProgress(int fromHeight, int toHeight) {
  if (!m_scanWindow || !m_scanWindow->IsWindow()) return;
  RECT client{};
  GetClientRect(&client);
  // Growing moves the top edge up, so y falls. Equal heights take the positive step and run the
  // loop once.
  const int step = fromHeight < toHeight ? -kPanelSlideStep : kPanelSlideStep;
  const int end = client.bottom - toHeight;
  for (int y = client.bottom - fromHeight; step < 0 ? y >= end : y <= end; y += step) {
    PlaceScanWindow(y, client.right);
    UpdateWindow();
    Pause();
  }
  // The slide passes y directly, so the new height is stored only at its end, for later layouts.
  m_scanHeight = toHeight;
  PlaceScanWindow(end, client.right);
}

void CLeftTreePane::UpdateScanFile(const std::string& folder, int count) {
  if (m_scanWindow && m_scanWindow->IsWindow()) m_scanWindow->SetFileNumber(folder, count);
}

void CLeftTreePane::UpdateScanCounts(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) {
  if (m_scanWindow && m_scanWindow->IsWindow()) m_scanWindow->SetTotalMediaNumber(a, b, c, image, text, flag);
}

void CLeftTreePane::StopScan() { m_host.StopScan(); }

// Selects the current album's collection again, removes the scan window, gives the trees its space
// back and last refreshes the media view.
void CLeftTreePane::EndScanProgress() {
  UpdateWindow();
  CMediaLibrary* library = m_host.GetMediaLibrary();
  const CMediaTree* tree = library ? library->GetMediaTree() : nullptr;
  if (tree && tree->GetCurrentAlbum() != -1) {
    library->SelectCollection(tree->GetCurrentAlbum());
    if (m_mediaTree) m_mediaTree->RebuildKeepingSelection();
  }
  if (m_scanWindow) {
    if (m_scanWindow->IsWindow()) m_scanWindow->Destroy();
    m_scanWindow.reset();
  }
  // Must be cleared before GetTreeRect, which would otherwise still leave room for the removed
  // window.
  m_scanHeight = 0;
  RECT client{};
  GetClientRect(&client);
  RECT rect{};
  if (GetTreeRect(client.right, client.bottom, &rect)) ResizeTrees(rect.bottom);
  m_host.RefreshMediaView();
}

// ---- focus ----------------------------------------------------------------------------------------------

void CLeftTreePane::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Album", "Tag"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  // Only windows visible at the time of the call are registered, so the hidden mode's strip and
  // tree stay out of the focus order.
  auto visible = [](CWindow* window) { return window && window->GetSafeHwnd() && window->IsWindowVisible(); };
  if (visible(m_albumStrip.get())) m_albumStrip->RegisterFocus();
  if (visible(m_tagStrip.get())) focus.RegisterPage(m_tagStrip.get(), FALSE);
  if (visible(m_mediaTree.get())) focus.RegisterPage(m_mediaTree.get(), FALSE);
  if (visible(m_tagTree.get())) focus.RegisterPage(m_tagTree.get(), FALSE);
  if (m_scanWindow && m_scanWindow->IsWindow()) m_scanWindow->RegisterFocus();
}
