/*
 * Runs the thumbnail pane: it loads the library's current ids, filters them into one item list,
 * and shows that list through a grid or details view. A command or refresh chooses a layout
 * number, SetLayout selects it in the layout set, and ApplyLayout passes it to the list and then
 * to the view, replacing the view's window when the layout kind differs. Layout set, list and view
 * depend on each other in that order, so they are made in it and released in reverse. The view may
 * be null at many points, because making its window can fail, so code here tests it before use.
 */
#include "browser/pane/media_pane.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "browser/pane/thumbnail_tool_bar.h"
#include "browser/search/search_panel.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_list_view.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_convert.h"
#include "library/media_library.h"
#include "library/tree/media_tree.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_resources.h"
#include "library/media_id.h"
#include "library/media_filter_list.h"
#include "library/storage/media_table.h"

namespace {

constexpr const char kSection[] = "Right1";
constexpr const char kMediaRect[] = "MediaRect";
// The ShowLeft button's picture (skin folder) and tool tip.
constexpr const char kShowLeftPicture[] = "ShowLeft";
constexpr int kShowLeftToolTip = 12735;
// The view's window style: child, clipping its children, both scroll bars.
constexpr DWORD kViewStyle = 0x42300000;

// The table is filled on the first call, recognised by the empty first name, and the same static
// storage is returned afterwards, so the pointer stays valid. The third row is left all zero.
const GraphControlRow* ControlTable() {
  static GraphControlRow table[3];
  if (table[0].name[0] == 0) {
    std::snprintf(table[0].name, sizeof(table[0].name), "%s", kSection);
    table[0].kindHint = 3;
    std::snprintf(table[1].name, sizeof(table[1].name), "%s", kMediaRect);
    table[1].kindHint = 4;
  }
  return table;
}



// A command id paired with the number of its skin text, which LoadSkinText turns into the menu
// label.
struct MenuRow {
  UINT id;
  UINT text;
};

// BuildLayoutMenu finds the checked row by position here (layout 4 is row 2), so a change of order
// or a new row needs the same change there.
constexpr MenuRow kLayoutRows[] = {{kLayoutThumbnailOnly, 12413}, {kLayoutWithCaption, 12678}, {kLayoutDetailView, 12414}};
// An id minus kSortMenuGroup equals the library's sort state for that row. The ids have gaps, so a
// row's position is not its state.
constexpr MenuRow kSortRows[] = {{kSortMenuGroup, 24405},    {kSortMenuFileName, 24406}, {kSortMenuTime, 24407},
                                 {kSortMenuFileSize, 24408}, {kSortMenuModified, 24409}, {kSortMenuResolution, 24410}};

}  // namespace

// The tests run from strongest to weakest. With current 101 and group field 256 the sorted layout
// is dropped for 0; with 270 it may stay. Leaving the scene list (current 100, another source)
// returns the saved layout. The node's layout counts only when the pane has none: current -1 and
// node 4 give 4, current 1 and node 4 give 1, and current -1 with node 0xFFFF gives 0.
int ChooseViewLayout(int current, int saved, int node, int groupField, int viewSource) {
  if (current == kSortedLayout && groupField != kAgeGroupField) return 0;
  if (viewSource == kViewSceneList) return kSceneLayout;
  if (current == kSceneLayout) return saved;
  const bool nodeHasLayout = node >= 0 && node != kDefaultListLayout;
  const bool currentValid = current >= 0 && current != kDefaultListLayout;
  // A node that never had a layout keeps the pane's (the first view of a
  // fresh node shows what the user chose last, not the bare default list).
  if (currentValid) return current;
  if (nodeHasLayout) return node;
  return 0;
}

// Takes both menu commands and plain layout numbers, so 952 and 4 both give 4, while 2 gives -1.
int LayoutOfViewCommand(UINT id) {
  switch (id) {
    case kLayoutThumbnailOnly:
    case 0: return 0;
    case kLayoutWithCaption:
    case 1: return 1;
    case kLayoutDetailView:
    case 4: return 4;
    default: return -1;
  }
}

// The group command has no field of its own and gets -1; OnSortCommand relies on that sign to tell
// it from a real sort.
int SortFieldOfCommand(UINT id) {
  switch (id) {
    case kSortMenuFileName: return 256;
    case kSortMenuTime: return 267;
    case kSortMenuFileSize: return 258;
    case kSortMenuModified: return 260;
    case kSortMenuResolution: return 264;
    default: return -1;
  }
}

CMediaPane::CMediaPane(IBrowserHost& host)
    : CGraphWnd(kSection, ControlTable()), m_host(host), m_configFolder(host.GetConfigFolder()) {
  // An empty folder from the host falls back to Config beside the program. OpenLayouts reads the
  // folder during OnCreate, so SetConfigFolder has an effect only before the window is created.
  if (m_configFolder.empty()) m_configFolder = GetProgramFolder() + "/Config";
}

CMediaPane::~CMediaPane() {
  // The window goes first, so that OnDestroy still finds the child objects. The view is then
  // released before the list, because it was given a raw pointer to it. The bottom bar is not
  // owned and is left alone.
  DestroyWindow();
  m_searchPanel.reset();
  m_closedSearchPanel.reset();
  m_toolBar.reset();
  m_view.reset();
  m_list.reset();
  m_layout.reset();
  m_showLeft.reset();
}

int CMediaPane::OnCreate(const CREATESTRUCT& create) {
  const int result = CGraphWnd::OnCreate(create);
  if (result == -1) return result;
  RECT media{};
  std::int32_t value = 0;
  // The skin must supply this rectangle: its top is where the view area starts and its value is
  // the background colour. Without it the creation ends in an exception.
  if (!GetLayout().FindRect(kMediaRect, &media, &value)) throw EMyUIError();
  m_mediaTop = media.top;
  // The stored value is 0xRRGGBB; the view wants a COLORREF.
  const auto raw = static_cast<std::uint32_t>(value);
  // For example 0x102030 becomes 0x302010.
  m_background = SwapRedBlue(raw);
  // These sizes serve a view made before the first OnSize, which then replaces them.
  m_clientWidth = create.cx;
  m_clientHeight = create.cy;
  OpenLayouts();
  m_toolBar = std::make_unique<CThumbnailToolBar>(m_host, this);
  // A tool bar that cannot be created does not stop the pane. The pointer is cleared, and the
  // methods that use the bar test it first.
  if (m_toolBar->Create(this, WS_CHILD, nullptr)) {
    PlaceToolBar();
    m_toolBar->ShowWindow(SW_SHOW);
  } else {
    m_toolBar.reset();
  }
  UpdateLayoutButtons();
  UpdateZoomButtons();
  return result;
}

void CMediaPane::PlaceToolBar() {
  if (!m_toolBar || m_toolBar->GetSafeHwnd() == nullptr) return;
  // At the pane's top-right corner as it is now (the skin's page is only
  // its design size).
  RECT client{};
  GetClientRect(&client);
  RECT bar{};
  m_toolBar->GetClientRect(&bar);
  const int width = bar.right - bar.left;
  // One pixel stays free at the right and at the top: a client width of 800 and a bar of 120 give
  // x = 679. The zero sizes are ignored because of SWP_NOSIZE.
  m_toolBar->SetWindowPos(nullptr, client.right - width - 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void CMediaPane::UpdateLayoutButtons() {
  if (m_toolBar && m_toolBar->GetSafeHwnd() != nullptr) m_toolBar->EnableButton("Layout", IsLayoutButtonEnabled());
}

void CMediaPane::UpdateZoomButtons() {
  if (!m_toolBar || m_toolBar->GetSafeHwnd() == nullptr) return;
  m_toolBar->EnableButton("ZoomIn", IsZoomInEnabled());
  m_toolBar->EnableButton("ZoomOut", IsZoomOutEnabled());
}

// Controls without a window are skipped, so this can run while the pane is only partly built.
void CMediaPane::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) {
    focus.RegisterPage(this, TRUE);
    focus.AddControl(this, m_showLeft.get(), nullptr);
  }
  if (m_toolBar && m_toolBar->GetSafeHwnd() != nullptr) m_toolBar->RegisterFocus();
  if (m_searchPanel && m_searchPanel->GetSafeHwnd() != nullptr) m_searchPanel->RegisterFocus();
  if (m_view && m_view->GetSafeHwnd() != nullptr) focus.RegisterPage(m_view.get(), FALSE);
  // The music bar only while it shows.
  if (auto* bar = dynamic_cast<CGraphWnd*>(m_bottomBar); bar != nullptr && bar->IsWindowVisible()) {
    bar->RegisterFocus();
  }
}

void CMediaPane::OpenLayouts() {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(m_host.GetUserDataFolder()) / "layout.cfg";
  std::error_code error;
  // The shipped file is copied only when the user has none, so saved settings survive. The
  // error_code overloads report a failed copy without throwing, and the layout object is made
  // either way.
  if (!fs::exists(file, error)) {
    fs::create_directories(file.parent_path(), error);
    fs::copy_file(fs::path(m_configFolder) / "layout.cfg", file, fs::copy_options::overwrite_existing,
                  error);
  }
  m_layout = std::make_unique<CThumbnailLayout>(file.string(), "thumbnail", 0);
  m_layout->Read();
  // A zoom level other than 0 found after Read has to be applied to the layouts; level 0 needs no
  // change.
  if (m_layout->CurrentZoomLevel != 0) m_layout->SetZoomLevel(m_layout->CurrentZoomLevel, true);
}

void CMediaPane::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // The sizes must be stored before LayoutChildren, which works from them and not from the window.
  m_clientWidth = cx;
  m_clientHeight = cy;
  LayoutChildren();
  PlaceToolBar();
}

// Passing null gives the bar's strip back to the view, since LayoutChildren then lets the view
// reach the client's bottom.
void CMediaPane::SetBottomBar(CWindow* bar) {
  m_bottomBar = bar;
  LayoutChildren();
}

// Stacks search panel, view and bottom bar from m_mediaTop down. With a height of 600, top 40,
// panel 100 and bar 80, the bar starts at 520 and the view covers 140 to 520.
void CMediaPane::LayoutChildren() {
  const int panel = SearchPanelHeight();
  if (panel > 0) m_searchPanel->MoveWindow(0, m_mediaTop, m_clientWidth, panel);
  int bottom = m_clientHeight;
  if (m_bottomBar != nullptr && m_bottomBar->GetSafeHwnd() != nullptr) {
    const int height = ChildRectInParent(m_bottomBar).Height();
    // In a low pane the bar stops below the search panel instead of covering it: height 180 would
    // put it at 100, but the limit is 140, and the view's height becomes 0.
    bottom = std::max(m_clientHeight - height, m_mediaTop + panel);
    m_bottomBar->MoveWindow(0, bottom, m_clientWidth, height);
  }
  if (!m_view || m_view->GetSafeHwnd() == nullptr) return;
  const int top = m_mediaTop + panel;
  m_view->MoveWindow(0, top, m_clientWidth, std::max(bottom - top, 0));
}

// Only the windows end here; the objects live on until the destructor, so later calls must still
// test GetSafeHwnd and not just the pointer.
void CMediaPane::OnDestroy() {
  if (m_searchPanel) m_searchPanel->DestroyWindow();
  if (m_closedSearchPanel) m_closedSearchPanel->DestroyWindow();
  if (m_toolBar) m_toolBar->DestroyWindow();
  if (m_view) m_view->DestroyWindow();
  if (m_showLeft) m_showLeft->DestroyWindow();
  CGraphWnd::OnDestroy();
}

BOOL CMediaPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= kLayoutThumbnailOnly && id <= kLayoutDetailView) {
    OnViewModeCommand(id);
    return TRUE;
  }
  // The whole range up to 5000 is taken as handled, though OnSortCommand does nothing for ids
  // above kSortMenuResolution.
  if (id >= kSortMenuGroup && id <= 5000) {
    OnSortCommand(id);
    return TRUE;
  }
  if (id == kPaneShowLeftCommand) {
    m_host.ShowLeftPane();
    return TRUE;
  }
  if (id == kPropertiesCommand) {
    ShowProperties();
    return TRUE;
  }
  if (id == kCombineScenesCommand || id == kMergeScenesCommand) {
    CombineScenes();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

LRESULT CMediaPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAudioPreviewNextMessage) {
    // 0 or more asks for the next item, below 0 for the previous one; the
    // view takes 1 for next and 0 for previous.
    const bool next = static_cast<std::intptr_t>(wParam) >= 0;
    if (m_view && m_view->GetSafeHwnd() != nullptr) m_view->SendMessage(message, next ? 1 : 0, lParam);
    return 0;
  }
  if (message == kDeleteClosedSearchPanel) {
    m_closedSearchPanel.reset();
    return 0;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

// ---- views -------------------------------------------------------------------------------

bool CMediaPane::CreateThumbnailView() {
  // Used for the first view; the max keeps the rectangle from turning upside down when the pane is
  // lower than m_mediaTop. A view being replaced hands its present rectangle to the new one.
  RECT rect{0, m_mediaTop, m_clientWidth, std::max(m_clientHeight, m_mediaTop)};
  if (m_view && m_view->GetSafeHwnd() != nullptr) {
    GetChildRectInParent(m_view.get(), &rect);
    m_view->DestroyWindow();
  }
  // From here until the end m_view is null, and it stays null when the method returns false, so
  // callers must test it again.
  m_view.reset();
  if (!m_layout || !m_list) return false;
  std::unique_ptr<CThumbnailView> view;
  if (m_layout->IsListLayout()) {
    auto list = std::make_unique<CThumbnailListView>(m_host, m_background);
    // The list view sends its sorted ids back through this call. The captured pointer holds
    // because the pane owns the view.
    list->SetSortedIdsSink([this](std::vector<std::int32_t> ids) { ShowIds(std::move(ids)); });
    list->SetItemList(m_list.get());
    if (!list->Create(this, kViewStyle, rect, 0)) return false;
    view = std::move(list);
  } else {
    view = std::make_unique<CThumbnailGridView>(m_host, m_background);
    view->SetItemList(m_list.get());
    if (!view->Create(this, kViewStyle, rect, 0)) return false;
  }
  view->SetUngrouped(0);
  // The member is set only once the window exists; a view whose Create failed is freed with the
  // local pointer.
  m_view = std::move(view);
  return true;
}

bool CMediaPane::EnsureViewAndList() {
  if (!m_layout) return false;
  if (!m_list) {
    m_list = std::make_unique<CMediaItemList>(*m_layout, m_host.GetMediaLibrary());
  } else {
    // The list object is reset and not replaced, because an existing view still holds a pointer to
    // it.
    m_list->Reset(*m_layout);
  }
  if (!m_view) return CreateThumbnailView();
  ApplyLayout(0, 0);
  return true;
}

// Fills the list with the ids of the library's current view that have a record, pass the filters
// and are not hidden, unless hidden media are shown. Without a library the list becomes empty and
// the result is still true.
bool CMediaPane::LoadNodeMedia() {
  if (!EnsureViewAndList()) return false;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  std::vector<std::int32_t> ids;
  std::unique_ptr<CGroupList> groups;
  if (library != nullptr) {
    // State 0 is the Group row of the Sort menu, so loading a node ends an earlier sort.
    library->SetSortState(0);
    const bool showHidden = m_host.ShowsHiddenMedia();
    const CMediaTable* table = library->GetMediaTable();
    for (const std::int32_t id : library->GetViewIds(false)) {
      // The tables are read by record index, but the list receives the id itself. A negative index
      // means there is no record to test.
      const std::int32_t index = RecordIndexOf(id);
      if (index < 0 || table == nullptr || table->GetRecord(index) == nullptr) continue;
      if (!library->GetFilterList().Passes(library->GetTagTable(), table, index)) continue;
      if (!showHidden && table->IsHidden(index)) continue;
      ids.push_back(id);
    }
    groups = library->BuildViewTitle(LoadSkinText(12061).c_str(), LoadSkinText(12043).c_str(), showHidden);
  }
  m_list->SetIds(std::move(ids), std::move(groups));
  // Must follow SetIds, because the place is looked for in the new items.
  m_view->RestorePosition();
  return true;
}

// Loads the media first, then settles the layout, and last selects the first item. Unlike
// Navigate, it starts the view afresh instead of going back to the earlier place.
void CMediaPane::RefreshForLibraryView() {
  if (!LoadNodeMedia()) return;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  // Stays -1 without a tree or current node, which ChooseViewLayout reads as no stored layout.
  int node = -1;
  if (library != nullptr && library->GetMediaTree() != nullptr) {
    CMediaTree* tree = library->GetMediaTree();
    if (const CTreeNode* current = tree->GetNode(tree->GetCurrentNode())) node = current->m_layout;
  }
  const int n = ChooseViewLayout(GetCurrentLayout(), m_savedUserLayout, node,
                                 library != nullptr ? library->GetGroupField() : -1,
                                 library != nullptr ? library->GetViewSource() : kViewTreeNode);
  // This also writes the chosen layout into the current tree node.
  SetLayout(n, 0, 0);
  // SetLayout may have had to make another view window and failed.
  if (!m_view || !m_list) return;
  // SetLayout saved the place of the view as it was before; it is overwritten here so that
  // RestorePosition does not bring it back.
  m_list->RememberPosition(0, -1, 0);
  m_view->RestorePosition();
  m_view->UpdateScrollBars();
  m_view->SelectFirst();
  const std::int32_t selected = m_list->GetFirstSelectedId(0);
  // With nothing selected, as in an empty view, ShowMedia has no target, so the redraw and the
  // selection notice are made directly.
  if (selected == -1) {
    m_view->Redraw();
    m_view->NotifySelectionChanged(0);
  } else {
    m_view->ShowMedia(selected, 0);
  }
}

void CMediaPane::Navigate(int type) {
  if (!LoadNodeMedia() || !m_view) return;
  // Counted after the load, so it speaks of the reloaded list. Types 3 and 4 fall back to the
  // plain refresh of type 0 when nothing is selected.
  const bool selected = m_list->CountSelected() > 0;
  switch (type) {
    case 0: m_view->RefreshLayout(1, 0); break;
    case 1:
      // The scroll range must fit the reloaded list before the view is told to go to its end.
      m_view->UpdateScrollBars();
      m_view->SendMessage(WM_VSCROLL, kScrollTop, 0);
      break;
    case 2:
      m_view->UpdateScrollBars();
      m_view->SendMessage(WM_VSCROLL, kScrollBottom, 0);
      break;
    case 3: m_view->RefreshLayout(1, selected ? 1 : 0); break;
    case 4: m_view->RefreshLayout(1, selected ? 2 : 0); break;
    default: break;
  }
}

void CMediaPane::StoreNodeLayout(int n) {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library != nullptr && library->GetMediaTree() != nullptr) library->GetMediaTree()->SetCurrentLayout(n);
}

// Order matters: the position and the old layout kind are taken before the layout set changes, and
// the view is touched only afterwards. A nonzero keepPosition makes ApplyLayout do the final
// relayout itself.
void CMediaPane::SetLayout(int n, int keepPosition, int recreate) {
  if (!m_layout) return;
  const int current = GetCurrentLayout();
  if (n != current || !m_view) recreate = 1;
  if (m_view) m_view->SavePosition();
  // Only numbers below 100 are remembered. Going from 1 to the scene list saves 1, and moving from
  // 100 to 101 leaves that 1 in place for the way back.
  if (current < kSceneLayout) m_savedUserLayout = current;
  const bool wasList = m_layout->IsListLayout();
  if (n == kDefaultListLayout) {
    m_layout->UseDefaultList();
  } else {
    m_layout->Select(n, true);
  }
  StoreNodeLayout(n);
  // Only a switch between grid and list needs another window; any other
  // change re-lays the view out.
  if (recreate != 0 && m_view && wasList == m_layout->IsListLayout()) recreate = 0;
  ApplyLayout(recreate, keepPosition);
  // The view made or reset for the layout has no cells until it is laid
  // out (a module switch sets its layout with nothing after it): it goes
  // back to the place remembered before the change and is drawn.
  if (keepPosition == 0 && m_view) m_view->RefreshLayout(1, 0);
  UpdateLayoutButtons();
  UpdateZoomButtons();
}

void CMediaPane::ApplyLayout(int recreate, int keepPosition) {
  // Before the first load there is no list; the layout set has then changed already, and
  // EnsureViewAndList makes the view from it later.
  if (!m_list || !m_layout) return;
  m_list->SetLayout(*m_layout);
  // The kept view is brought to the state a new one gets from CreateThumbnailView: grouped and
  // tied to the list.
  if (recreate == 0 && m_view) {
    m_view->Reset();
    m_view->SetUngrouped(0);
    m_view->SetItemList(m_list.get());
  } else if (!CreateThumbnailView()) {
    return;
  }
  m_view->ShowWindow(SW_SHOW);
  if (keepPosition != 0) {
    m_view->RefreshLayout(1, 1);
  } else {
    m_view->UpdateScrollBars();
  }
  m_view->ResetAnchor();
}

void CMediaPane::UseSpecialLayout(bool special) {
  if (special) {
    SetLayout(kSceneLayout, 0, 0);
  } else if (GetCurrentLayout() == kSceneLayout) {
    SetLayout(m_savedUserLayout, 0, 0);
  }
}

// Replaces the selection with one item. An id of -1 just clears it, and only then does redraw
// matter.
void CMediaPane::SelectMedia(std::int32_t id, bool redraw) {
  if (!m_list || !m_view) return;
  m_list->ClearMarks();
  if (id != -1) {
    m_list->SetMark(id, true);
    m_view->ShowMedia(id, 0);
  } else if (redraw) {
    m_view->Redraw();
  }
}

void CMediaPane::RefreshMediaCell(std::int32_t id) {
  if (m_view) m_view->RefreshMediaCell(id);
}

// The details list calls in here through its sink, so its window must be kept; only the list's ids
// and the group flag change.
void CMediaPane::ShowIds(std::vector<std::int32_t> ids) {
  if (!m_list || !m_view) return;
  m_list->SetIds(std::move(ids), nullptr);
  m_view->SetUngrouped(1);
  m_view->ShowWindow(SW_SHOW);
  m_view->Redraw();
  m_view->SetFocus();
}

void CMediaPane::ShowSortedIds(std::vector<std::int32_t> ids, std::int32_t remembered) {
  if (!m_list || !m_view) return;
  m_list->SetIds(std::move(ids), nullptr);
  m_view->RestorePosition();
  m_view->SetUngrouped(1);
  m_view->ShowWindow(SW_SHOW);
  // SetIds brought in a new array, so the earlier selected item is marked again by id and scrolled
  // into view. With -1 the view is simply laid out.
  if (remembered == -1) {
    m_view->RefreshLayout(1, 0);
  } else {
    m_view->UpdateScrollBars();
    m_list->SetMark(remembered, true);
    m_view->ShowMedia(remembered, 0);
  }
  m_view->SetFocus();
}

// ---- zoom, layout and sort -----------------------------------------------------------------

void CMediaPane::ZoomIn() {
  if (!m_layout) return;
  // At the limit the level stays as it is and a beep answers.
  if (m_layout->CurrentZoomLevel >= m_layout->ZoomInLevel) {
    MessageBeep(0);
    return;
  }
  SetZoomLevel(m_layout->CurrentZoomLevel + 1, true);
}

void CMediaPane::ZoomOut() {
  if (!m_layout) return;
  // ZoomOutLevel is kept as a positive number: a value of 3 lets the level fall to -3, where the
  // next step only beeps.
  if (m_layout->CurrentZoomLevel <= -m_layout->ZoomOutLevel) {
    MessageBeep(0);
    return;
  }
  SetZoomLevel(m_layout->CurrentZoomLevel - 1, true);
}

void CMediaPane::SetZoomLevel(int level, bool remember) {
  if (!m_layout) return;
  CBrowserWaitCursor wait(m_host);
  const int current = GetCurrentLayout();
  const int field = current >= kSceneLayout ? m_layout->GetFieldId(0) : -1;
  m_layout->SetZoomLevel(level, remember);
  if (current >= kSceneLayout && field >= 0) m_layout->SetField(0, field, 2);
  if (m_view) {
    // The cell size must be read again before the relayout that uses it. Without remember the
    // relayout is left to the caller.
    m_view->ReadCellSize();
    if (remember) m_view->RefreshLayout(1, 0);
  }
  UpdateZoomButtons();
}

int CMediaPane::GetCurrentLayout() const { return m_layout ? m_layout->GetCurrentIndex() : -1; }

// The first item stands for the whole list; the null test comes first so that the later tests can
// use the pointer.
bool CMediaPane::ListIsEmptyOrScenes() const {
  return !m_list || m_list->GetCount() == 0 || IsSceneId(m_list->GetAt(0));
}

GraphPopupItems CMediaPane::BuildLayoutMenu(int* checked) const {
  GraphPopupItems items;
  const bool enabled = !ListIsEmptyOrScenes();
  for (const MenuRow& row : kLayoutRows) {
    auto item = std::make_unique<CGraphPopupMenuItem>();
    item->id = row.id;
    item->text = LoadSkinText(row.text);
    item->enabled = enabled ? TRUE : FALSE;
    items.push_back(std::move(item));
  }
  const int layout = GetCurrentLayout();
  *checked = layout == 0 ? 0 : layout == 1 ? 1 : layout == 4 ? 2 : -1;
  // The position in checked is -1 for layouts the menu does not offer, and then no row is marked.
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->checked = static_cast<int>(i) == *checked;
  return items;
}

GraphPopupItems CMediaPane::BuildSortMenu(int* checked) const {
  GraphPopupItems items;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  const bool enabled = !ListIsEmptyOrScenes() && !m_host.IsScanRunning();
  const int mode = library != nullptr ? library->GetSortState() : 0;
  *checked = -1;
  for (const MenuRow& row : kSortRows) {
    auto item = std::make_unique<CGraphPopupMenuItem>();
    item->id = row.id;
    item->text = LoadSkinText(row.text);
    item->enabled = enabled ? TRUE : FALSE;
    // Sort state 5 matches id 3005, which is row 4 because 3004 has no row. A state without a row
    // leaves checked at -1.
    if (static_cast<int>(row.id - kSortMenuGroup) == mode) {
      *checked = static_cast<int>(items.size());
      item->checked = TRUE;
    }
    items.push_back(std::move(item));
  }
  return items;
}

void CMediaPane::ShowLayoutMenu(int x, int y) {
  int checked = -1;
  GraphPopupItems items = BuildLayoutMenu(&checked);
  TrackGraphPopupMenu(this, x, y, items, {}, checked, 0, TRUE, {});
}

void CMediaPane::ShowSortMenu(int x, int y) {
  int checked = -1;
  GraphPopupItems items = BuildSortMenu(&checked);
  TrackGraphPopupMenu(this, x, y, items, {}, checked, 0, TRUE, {});
}

void CMediaPane::OnViewModeCommand(UINT id) {
  const int n = LayoutOfViewCommand(id);
  if (n < 0) return;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  const int sortMode = library != nullptr ? library->GetSortState() : 0;
  // Unsorted, the layout change keeps the position. Sorted, SetLayout returns the view to groups,
  // so the sort is run again to show flat ids: state 5 becomes 3001 + 5 - 1 = 3005.
  SetLayout(n, sortMode < 1 ? 1 : 0, 0);
  if (sortMode > 0) OnSortCommand(kSortMenuFileName + static_cast<UINT>(sortMode) - 1);
}

void CMediaPane::OnSortCommand(UINT id) {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library == nullptr || !m_layout) return;
  CBrowserWaitCursor wait(m_host);
  const int current = GetCurrentLayout();
  const int field = SortFieldOfCommand(id);
  if (field >= 0 && (current == 0 || current == 1 || current == kSortedLayout)) {
    if (current != kSortedLayout) SetLayout(kSortedLayout, 0, 0);
    // Set after SetLayout, because it changes the layout selected at that moment; the view then
    // needs the new cell size.
    m_layout->SetField(0, field, 2);
    if (m_view) m_view->ReadCellSize();
  } else if (id == kSortMenuGroup && current == kSortedLayout) {
    SetLayout(0, 0, 0);
  }
  if (id == kSortMenuGroup) {
    CMediaTree* tree = library->GetMediaTree();
    // Going back to groups means making the tree's current node the view source again and having
    // the host refresh, so no ids are sorted here.
    if (tree != nullptr && tree->GetNode(tree->GetCurrentNode()) != nullptr) {
      library->SetViewSource(tree->GetCurrentNode());
      m_host.RefreshMediaTree(3);
    }
    library->SetSortState(0);
    return;
  }
  if (id < kSortMenuFileName || id > kSortMenuResolution) return;
  // Read before the sorted ids replace the list, since the selection is looked up there.
  const std::int32_t remembered = m_list ? m_list->GetFirstSelectedId(0) : -1;
  std::vector<std::int32_t> ids;
  // The sort index counts from the file name command, so 3005 gives 4. When the library refuses,
  // the list keeps the ids it had.
  if (!library->SortCurrent(static_cast<int>(id - kSortMenuFileName), &ids, m_sortOrder != 0, -1,
                            m_host.ShowsHiddenMedia())) {
    return;
  }
  ShowSortedIds(std::move(ids), remembered);
}

bool CMediaPane::IsLayoutButtonEnabled() const {
  const int module = m_host.GetCurrentModule();
  return module == 0 || module == 1;
}

bool CMediaPane::IsZoomInEnabled() const {
  // Gives -1 without a layout set, so the pointer is tested before the zoom limits are read.
  const int layout = GetCurrentLayout();
  return m_layout && (layout == 0 || layout == 1) && m_layout->CurrentZoomLevel < m_layout->ZoomInLevel;
}

bool CMediaPane::IsZoomOutEnabled() const {
  const int layout = GetCurrentLayout();
  return m_layout && (layout == 0 || layout == 1) && m_layout->CurrentZoomLevel > -m_layout->ZoomOutLevel;
}

// ---- the main menu's rules ------------------------------------------------------------------

bool CMediaPane::HasSelection() const { return m_list && m_list->CountSelected() > 0; }

// Stricter than HasSelection: the first selected id must also be 0 or more. HasSelection has
// already proved that the list exists.
bool CMediaPane::HasValidSelection() const {
  return HasSelection() && m_list->GetFirstSelectedId(0) >= 0;
}

bool CMediaPane::CanPreviewSelection() const { return !m_host.IsFrameBusy() && HasSelection(); }

bool CMediaPane::CanMoveToNewAlbum() const { return m_list && m_list->CanMoveToNewAlbum(m_host); }

void CMediaPane::MoveSelectionToNewAlbum() {
  if (!m_list || !m_view) return;
  // Drawing stays off while items leave the list and must be turned on again on every path, so an
  // early return must not be added in between.
  m_view->SetDrawEnabled(0);
  m_list->MoveToNewAlbum(m_host);
  m_view->SetDrawEnabled(1);
  // Some items may still be selected after the move; the choice of 2 or 0 is the same as in
  // Navigate type 4.
  m_view->RefreshLayout(1, m_list->CountSelected() > 0 ? 2 : 0);
}

std::int32_t CMediaPane::GetFirstId() const { return m_list ? m_list->GetAt(0) : -1; }

std::int32_t CMediaPane::GetFirstSelectedId() const { return m_list ? m_list->GetFirstSelectedId(0) : -1; }

int CMediaPane::GetSelectionCount() const { return m_view && m_list ? m_list->CountSelected() : -1; }

// State 1, file name, gives 0, the same index SortCurrent takes. Grouped order or no library gives
// -1.
int CMediaPane::GetSortIndex() const {
  CMediaLibrary* library = m_host.GetMediaLibrary();
  return (library != nullptr ? library->GetSortState() : 0) - 1;
}

// ---- forwarding ----------------------------------------------------------------------------

void CMediaPane::EditSelection() {
  const std::int32_t first = GetFirstSelectedId();
  // Covers both no selection, which is -1, and other negative ids.
  if (m_view && first >= 0) m_host.EditPicture(first);
}

void CMediaPane::SelectAll() {
  // Character 1 is Ctrl+A. It is posted, so the selection has not changed yet when this returns.
  if (m_view && m_view->GetSafeHwnd() != nullptr) m_view->PostMessage(WM_CHAR, 1, 0);
}

void CMediaPane::DeleteSelection() {
  // Sent and not posted, so the view has handled the Delete key before this returns.
  if (m_view && m_view->GetSafeHwnd() != nullptr) m_view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
}

void CMediaPane::FocusThumbnailView() {
  // The keyboard focus goes straight to the view (no synthetic click).
  if (m_view && m_view->GetSafeHwnd() != nullptr) m_view->SetFocus();
}

void CMediaPane::UpdateThumbnails() {
  if (!m_view || !m_list) return;
  // The rebuilt pictures are read again by fresh cells.
  if (m_list->UpdateThumbnails(GetSafeHwnd()) > 0) {
    m_view->Reset();
    m_view->RefreshLayout(1, 0);
  }
}

void CMediaPane::RelayoutCells() {
  if (m_view) m_view->Reset();
}

void CMediaPane::SetViewUpdates(bool enable) {
  if (m_view) m_view->SetDrawEnabled(enable ? 1 : 0);
}

void CMediaPane::ShowLeftButton() {
  // The button is made on the first call and afterwards only shown again; one whose window is gone
  // is replaced by a new object.
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
    return;
  }
  if (GetSafeHwnd() == nullptr) return;
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(kPaneShowLeftCommand));
  m_showLeft->LoadImages({}, kShowLeftPicture);
  m_showLeft->SetToolTip(kShowLeftToolTip);
  m_showLeft->CreateAt(this, 10, 0);
}

void CMediaPane::HideLeftButton() {
  if (!m_showLeft || m_showLeft->GetSafeHwnd() == nullptr) return;
  // The button is kept, hidden and disabled, so ShowLeftButton has to undo both.
  m_showLeft->ShowWindow(SW_HIDE);
  m_showLeft->EnableWindow(FALSE);
}
