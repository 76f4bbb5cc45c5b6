/*
 * Builds the collection area of task mode: a title bar on top, a body whose content depends on the
 * host's project type, and a task panel below. The container owns the three windows and lays them
 * out; the title bar finds the body through its parent and hands Add File, Delete and Load Project
 * to the page of the current task. A change of task reaches the body through Refresh, which
 * restarts a short timer, and SwitchToProjectType then hides the pages of the other tasks and
 * brings up the right one. Pages may fail to be created, so their pointers are tested before use.
 */
#include "browser/collection/collection_container.h"

#include <cstring>

#include "browser/collection/collection_host.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr COLORREF kTitleColour = RGB(0x46, 0x54, 0x93);
constexpr char kTitleSection[] = "CollectionCommonTitle";
constexpr char kPanelSection[] = "CollectionCommon";
constexpr char kBurnSection[] = "BurnManagerWnd";
constexpr char kExportSection[] = "ExportBkWnd";
constexpr char kLoadPicture[] = "BtnLoad";

// The empty last row ends the table. The names are the keys by which the layout is searched later
// ("AddFile", "Delete", "Rect_Title"), so renaming a row here also means changing those lookups.
const GraphControlRow kTitleControls[] = {
    {"CommonTitle", 3},
    {"Rect_Title", 4},
    {"AddFile", 0, static_cast<std::int32_t>(ID_COLLECTION_ADD_FILE), static_cast<std::int32_t>(IDS_ADD_FILE_TIP)},
    {"Delete", 0, static_cast<std::int32_t>(ID_COLLECTION_DELETE), static_cast<std::int32_t>(IDS_DELETE_TIP)},
    {},
};

const GraphControlRow kSplitControls[] = {
    {"SplitBar", 3},
    {},
};

struct TitleRow {
  int type;
  UINT text;
};

// Searched from the front by type, so the order is free. Type 33 gives string 12080; a type
// without a row gives 0, and the title bar then draws no name.
constexpr TitleRow kTitles[] = {
    {33, 12080}, {34, 12081}, {35, 12082}, {36, 12079}, {37, 12225},  {64, 12071},  {160, 15017}, {193, 12083},
    {194, 12084}, {195, 12085}, {196, 12086}, {197, 12087}, {198, 12073}, {199, 12074}, {224, 12072},
};

// The task handlers below test for a disc project first, then for this group, then for the export
// group. A type in none of the three is left alone by them.
bool IsViewTask(int type) {
  return type == kTaskDvdVideo || type == kTaskPrint || type == kTaskPhotoSharing || type == kTaskWebAlbum;
}

bool IsExportTask(int type) { return type == kTaskExport || type == kTaskEmail; }

// Add File follows the library's selection only in modules 0 to 3; in another module the callers
// leave the button's state as it is.
bool IsLibraryModule(int module) { return module >= 0 && module <= 3; }

// One group named like the section.
const GraphControlRow* PageTable(const char* section) {
  // A page keeps using its table for as long as it lives, so the tables are kept until the program
  // ends. The vector may move its pointers when it grows, but the arrays they own stay where they
  // are. There is no lock: UI thread only.
  static std::vector<std::unique_ptr<GraphControlRow[]>> tables;
  for (const auto& table : tables) {
    if (std::strcmp(table[0].name, section) == 0) return table.get();
  }
  auto table = std::make_unique<GraphControlRow[]>(2);
  // make_unique zeroes both rows. Copying at most one character less than the field holds
  // therefore leaves the name terminated, and the untouched second row ends the table.
  std::strncpy(table[0].name, section, sizeof(table[0].name) - 1);
  table[0].kindHint = 3;
  tables.push_back(std::move(table));
  return tables.back().get();
}

// Counterpart of HideAndDisable. Both accept a null pointer or an object without a window, so
// SwitchToProjectType can pass pages that were never made or were dropped.
void PlaceAndShow(CWindow* window, const RECT& rect) {
  if (!window || !window->GetSafeHwnd()) return;
  window->EnableWindow(TRUE);
  window->MoveWindow(rect, TRUE);
  window->ShowWindow(SW_SHOW);
}

void HideAndDisable(CWindow* window) {
  if (!window || !window->GetSafeHwnd()) return;
  window->ShowWindow(SW_HIDE);
  window->EnableWindow(FALSE);
}

}  // namespace

UINT GetTaskTitleId(int type) {
  for (const TitleRow& row : kTitles) {
    if (row.type == type) return row.text;
  }
  return 0;
}

// ---- pages of later parts --------------------------------------------------------------------

CCollectionContentPage::CCollectionContentPage(const char* section)
    : CGraphWnd(section, PageTable(section)), m_section(section) {}

CCollectionContentPage::CCollectionContentPage(const char* section, const GraphControlRow* controlTable)
    : CGraphWnd(section, controlTable), m_section(section) {}

// The window goes while m_section still exists, since OnPaint reads it.
CCollectionContentPage::~CCollectionContentPage() { DestroyWindow(); }

void CCollectionContentPage::OnPaint(CDC& dc) {
  // Beyond the design size the page takes the colour of its picture's
  // right edge.
  FillWithGroupEdgeColour(dc, m_section.c_str());
  CGraphWnd::OnPaint(dc);
}

// These defaults only paint their section, as the base class's operations are empty; an override
// can supply working pages. The caller still has to create the window, and drops the page if that
// fails.
std::unique_ptr<CCollectionContentPage> ICollectionPages::CreatePage(CollectionPageKind kind) {
  switch (kind) {
    case CollectionPageKind::kTaskPanel: return std::make_unique<CCollectionContentPage>(kPanelSection);
    case CollectionPageKind::kBurnManager: return std::make_unique<CCollectionContentPage>(kBurnSection);
    case CollectionPageKind::kExport: return std::make_unique<CCollectionContentPage>(kExportSection);
  }
  return nullptr;
}

CCollectionSplitWnd::CCollectionSplitWnd(CWindow* owner) : CGraphSplitWnd(owner, "CollectionSplit", kSplitControls) {}

// ---- title bar ---------------------------------------------------------------------------------

CCollectionTitleBar::CCollectionTitleBar(ICollectionHost& host) : CGraphWnd(kTitleSection, kTitleControls), m_host(host) {}

// The button is a child of this window, so it is deleted before the window itself is destroyed.
CCollectionTitleBar::~CCollectionTitleBar() {
  m_loadButton.reset();
  DestroyWindow();
}

int CCollectionTitleBar::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  if (CGraphElement* add = GetLayout().FindButtonElement("AddFile")) {
    // The Load Project button has no row in the control table; its place is derived from Add File.
    // With Add File at x = 300 it runs from 262 to 290, leaving a gap of 10 pixels. Without that
    // element the rectangle stays all zero.
    const RECT rect = add->GetRect();
    m_loadDesign = RECT{rect.left - kLoadButtonOffset, rect.top, rect.left - kLoadButtonOffset + kLoadButtonWidth,
                        rect.top + kLoadButtonHeight};
  }
  m_loadRect = m_loadDesign;
  return 0;
}

void CCollectionTitleBar::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  if (cx == 0 || cy == 0) return;
  // Keeps the button's design distance from the right and bottom edges. With a design width of 400
  // and a design left of 262, a bar 600 wide gives x = 600 + 262 - 400 = 462, still 138 from the
  // right. The result is stored even while there is no button, for UpdateButtons to use later.
  const RECT& design = GetDesignRect();
  const int x = cx + m_loadDesign.left - design.Width();
  const int y = cy + m_loadDesign.top - design.Height();
  m_loadRect = RECT{x, y, x + kLoadButtonWidth, y + kLoadButtonHeight};
  if (m_loadButton && m_loadButton->GetSafeHwnd()) m_loadButton->MoveWindow(m_loadRect, TRUE);
}

int CCollectionTitleBar::TitleRight(const RECT& title) const {
  // The buttons follow the right edge: the name may use the room up to the
  // first of them that shows, a few pixels before it.
  constexpr int kGap = 4;
  int right = -1;
  const auto limit = [&](CWindow* button) {
    if (button == nullptr || button->GetSafeHwnd() == nullptr || !button->IsWindowVisible()) return;
    RECT r{};
    GetChildRectInParent(button, &r);
    // Keeps the smallest limit. With the title starting at 40, Add File at 150 gives 146, Delete
    // at 180 changes nothing, and Load Project at 112 lowers it to 108. Buttons at or left of the
    // title's start don't count.
    if (r.left > title.left && (right < 0 || r.left - kGap < right)) right = r.left - kGap;
  };
  limit(GetLayout().FindButton("AddFile"));
  limit(GetLayout().FindButton("Delete"));
  limit(m_loadButton.get());
  // -1 means that no button limits the name. The lower bound keeps the width from going negative:
  // a button 2 pixels right of the title's start would otherwise give a right edge 2 pixels left
  // of it.
  return right < 0 ? title.right : std::max<int>(title.left, right);
}

void CCollectionTitleBar::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  // The type is asked for at each paint, so after a change of task invalidating the bar is enough
  // to show the new name.
  const UINT id = GetTaskTitleId(m_host.GetProjectType());
  m_shownTitle = id != 0 ? LoadSkinText(id) : std::string();
  if (m_shownTitle.empty()) return;
  RECT rect{};
  if (!GetLayout().FindRect("Rect_Title", &rect)) return;
  rect.right = TitleRight(rect);
  LOGFONT logFont{};
  InitLogFont(&logFont, -12, 700, 0, 0, 0, 6, 0, "Tahoma");
  const std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  CFont* old = dc.SelectObject(font.get());
  dc.SetTextColor(kTitleColour);
  dc.SetBkMode(TRANSPARENT);
  // A name wider than its room ends in "..." rather than being cut.
  dc.DrawText(m_shownTitle, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The old font has to be back in the DC before the local font is deleted at the end of the
  // method.
  dc.SelectObject(old);
}

void CCollectionTitleBar::EnableDelete(bool enable) {
  if (CWindow* button = GetLayout().FindButton("Delete")) {
    button->EnableWindow(enable ? TRUE : FALSE);
    button->Invalidate(FALSE);
  }
}

void CCollectionTitleBar::EnableAddFile(bool enable) {
  // A call without focus is dropped, not postponed: the button keeps its state until a later call
  // gets through.
  if (::GetFocus() == nullptr) return;
  if (CWindow* button = GetLayout().FindButton("AddFile")) {
    button->EnableWindow(enable ? TRUE : FALSE);
    button->Invalidate(FALSE);
  }
}

void CCollectionTitleBar::UpdateButtons() {
  if (m_host.GetProjectType() != kTaskDvdVideo) {
    m_loadButton.reset();
    return;
  }
  // An existing button is only moved to the place OnSize worked out last, so repeated calls don't
  // create a second one.
  if (m_loadButton && m_loadButton->GetSafeHwnd()) {
    m_loadButton->MoveWindow(m_loadRect, TRUE);
    return;
  }
  // Without a window there is no parent for the button yet. m_loadButton stays empty, as it does
  // when creation fails below, and the next call tries again.
  if (!GetSafeHwnd()) return;
  m_loadButton = std::make_unique<CGraphButton>(static_cast<int>(ID_COLLECTION_LOAD_PROJECT));
  m_loadButton->LoadImages({}, kLoadPicture);
  m_loadButton->SetToolTip(static_cast<int>(IDS_LOAD_PROJECT_TIP));
  if (!m_loadButton->CreateAt(this, m_loadRect.left, m_loadRect.top)) {
    m_loadButton.reset();
    return;
  }
  m_loadButton->Invalidate(FALSE);
}

void CCollectionTitleBar::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"AddFile", "Delete"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}

BOOL CCollectionTitleBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_COLLECTION_ADD_FILE: OnAddFile(); return TRUE;
    case ID_COLLECTION_DELETE: OnDelete(); return TRUE;
    case ID_COLLECTION_LOAD_PROJECT: OnLoadProject(); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CCollectionTitleBar::OnAddFile() {
  auto* container = dynamic_cast<CCollectionCommonWnd*>(GetParent());
  CCollectionBodyWnd* body = container ? container->GetBody() : nullptr;
  if (!body) return;
  // A local copy, because AddMedia takes a pointer through which it may change the list.
  std::vector<std::int32_t> ids = m_host.GetLibrarySelection();
  const int type = m_host.GetProjectType();
  const int module = m_host.GetCurrentModule();
  if (IsDiscProjectType(type)) {
    // The library's selection goes through the clipboard into the burn
    // manager's current view.
    container->GetPages().CopySelectionForDisc(module);
    // Called even when ids is empty, unlike AddMedia below. The copy above has to come first, as
    // the paste relies on the clipboard.
    if (CCollectionContentPage* burn = body->GetBurnManager()) burn->OnPasteItems(ids);
  } else if (IsViewTask(type)) {
    if (CCollectionThumbnailView* view = body->GetThumbnailView()) {
      if (!ids.empty()) view->AddMedia(&ids, -1, {}, true);
      view->Repaint();
    }
  } else if (IsExportTask(type)) {
    if (CCollectionContentPage* page = body->GetExportWindow()) {
      page->AddItems(ids);
      page->Invalidate(FALSE);
    }
  }
  // The button is set again from the selection as it stands after the items were handed over.
  if (IsLibraryModule(module)) EnableAddFile(m_host.HasLibrarySelection());
}

// Same routing as OnAddFile, but what gets deleted is up to each page and its own selection; the
// library's selection plays no part.
void CCollectionTitleBar::OnDelete() {
  auto* container = dynamic_cast<CCollectionCommonWnd*>(GetParent());
  CCollectionBodyWnd* body = container ? container->GetBody() : nullptr;
  if (!body) return;
  const int type = m_host.GetProjectType();
  if (IsDiscProjectType(type)) {
    if (CCollectionContentPage* burn = body->GetBurnManager()) burn->OnDeleteItems();
  } else if (IsViewTask(type)) {
    if (CCollectionThumbnailView* view = body->GetThumbnailView()) view->DeleteSelected();
  } else if (IsExportTask(type)) {
    if (CCollectionContentPage* page = body->GetExportWindow()) page->DeleteSelected();
  }
}

void CCollectionTitleBar::OnLoadProject() {
  std::string path;
  if (!m_host.ChooseProjectFile(this, &path)) return;
  m_host.RepaintFrame();
  CCollectionManager& manager = m_host.GetCollectionManager();
  // The question comes only when the first list has entries. Any answer other than Yes leaves the
  // current collection untouched, since nothing has been opened so far.
  if (manager.GetFirstList().GetCount() > 0 && m_host.AskQuestion(this, IDS_OPEN_WORKSPACE_QUESTION) != IDYES) return;
  m_host.OpenCollectionFile(path);
  // Has to follow the opening, so that the clips checked are those of the newly loaded project.
  // This happens even if there is no thumbnail view; only the update of the display is skipped
  // then.
  std::vector<std::int32_t> ids = manager.GetStoryProject().RemoveMissingClips();
  auto* container = dynamic_cast<CCollectionCommonWnd*>(GetParent());
  CCollectionThumbnailView* view = container && container->GetBody() ? container->GetBody()->GetThumbnailView() : nullptr;
  if (!view) return;
  view->Reload(std::move(ids));
  view->SyncFromStoryboard();
}

// ---- body --------------------------------------------------------------------------------------

CCollectionBodyWnd::CCollectionBodyWnd(ICollectionHost& host, ICollectionPages& pages) : m_host(host), m_pages(pages) {}

// m_content borrows one of the three pages and owns nothing. It is cleared first so that a size
// message arriving during the teardown can't reach a deleted page.
CCollectionBodyWnd::~CCollectionBodyWnd() {
  m_content = nullptr;
  m_view.reset();
  m_burn.reset();
  m_export.reset();
  DestroyWindow();
}

// The three pages are made up front, and one that fails is dropped without failing the body. Only
// the burn manager is shown right away; for a type of another task SwitchToProjectType hides it
// again.
int CCollectionBodyWnd::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  m_view = std::make_unique<CCollectionThumbnailView>(m_host, 2);
  if (!m_view->CreateCollectionView(this, WS_CHILD | WS_CLIPCHILDREN, client)) m_view.reset();
  m_burn = m_pages.CreatePage(CollectionPageKind::kBurnManager);
  if (m_burn && m_burn->Create(this, WS_CHILD | WS_CLIPCHILDREN, &client)) {
    m_burn->MoveWindow(client, FALSE);
    m_burn->ShowWindow(SW_SHOW);
  } else {
    m_burn.reset();
  }
  m_export = m_pages.CreatePage(CollectionPageKind::kExport);
  if (!m_export || !m_export->Create(this, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, &client)) m_export.reset();
  if (IsDiscProjectType(m_host.GetProjectType())) {
    // Only the content pointer is set here. The page learns the project type later, when
    // SwitchToProjectType runs, for instance from the timer.
    m_content = m_burn.get();
  } else {
    SwitchToProjectType();
  }
  return 0;
}

// Draws nothing, as the content window is sized to cover the whole client area.
void CCollectionBodyWnd::OnPaint(CDC& /*dc*/) {}

void CCollectionBodyWnd::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // Only the current content follows the new size. The thumbnail view and the export window take
  // the client rectangle when SwitchToProjectType brings them back.
  if (m_content && m_content->GetSafeHwnd()) {
    m_content->MoveWindow(0, 0, cx, cy, TRUE);
    m_content->ShowWindow(SW_SHOW);
  }
}

// Each call starts the wait afresh, so a burst of calls ends in one switch: calls at 0, 60 and 90
// ms lead to a single switch at about 190 ms.
void CCollectionBodyWnd::RestartLayoutTimer() {
  KillTimer(kCollectionLayoutTimer);
  SetTimer(kCollectionLayoutTimer, 100);
}

void CCollectionBodyWnd::OnTimer(UINT_PTR id) {
  if (id != kCollectionLayoutTimer) {
    CWindow::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed; without this the switch would run again every 100
  // ms.
  KillTimer(kCollectionLayoutTimer);
  SwitchToProjectType();
}

// Hides the other tasks' pages first, then makes its own page again if it is missing. m_content
// ends up null when that page can't be created. A type outside the three groups returns early and
// leaves the pages and m_content as they were.
void CCollectionBodyWnd::SwitchToProjectType() {
  RECT client{};
  GetClientRect(&client);
  const int type = m_host.GetProjectType();
  if (IsDiscProjectType(type)) {
    HideAndDisable(m_view.get());
    HideAndDisable(m_export.get());
    // A project already set up keeps its type: the window only comes back.
    if (!m_pages.IsDiscProjectOpen()) {
      if (!m_burn) {
        m_burn = m_pages.CreatePage(CollectionPageKind::kBurnManager);
        if (m_burn && !m_burn->Create(this, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, &client)) m_burn.reset();
      }
      if (m_burn) {
        PlaceAndShow(m_burn.get(), client);
        // Reached only while no disc project is open, so switching back to an open one doesn't set
        // its type again.
        m_burn->SetProjectType(type);
      }
    }
    m_content = m_burn.get();
  } else if (IsViewTask(type)) {
    HideAndDisable(m_burn.get());
    HideAndDisable(m_export.get());
    if (m_view && m_view->GetSafeHwnd()) {
      m_view->MoveWindow(client, TRUE);
      m_view->Activate();
      m_view->EnableWindow(TRUE);
    } else {
      m_view = std::make_unique<CCollectionThumbnailView>(m_host, 2);
      // Created visible and at full size, unlike the hidden view made in OnCreate, so it needs no
      // further placing.
      if (!m_view->CreateCollectionView(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client)) m_view.reset();
    }
    m_content = m_view.get();
  } else if (IsExportTask(type)) {
    HideAndDisable(m_view.get());
    HideAndDisable(m_burn.get());
    if (!m_export) {
      m_export = m_pages.CreatePage(CollectionPageKind::kExport);
      if (m_export && !m_export->Create(this, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, &client)) m_export.reset();
    }
    if (m_export) {
      PlaceAndShow(m_export.get(), client);
      m_export->Relayout(0);
    }
    m_content = m_export.get();
  } else {
    return;
  }
  // The title bar is reached through the parent; under a parent of another class this step is
  // skipped.
  if (IsLibraryModule(m_host.GetCurrentModule())) {
    if (auto* container = dynamic_cast<CCollectionCommonWnd*>(GetParent())) {
      if (CCollectionTitleBar* title = container->GetTitleBar()) title->EnableAddFile(m_host.HasLibrarySelection());
    }
  }
}

void CCollectionBodyWnd::ActivateViews() {
  // Both pages have to exist, whichever of them the task uses. View tasks have nothing to do here.
  if (!m_burn || !m_export) return;
  const int type = m_host.GetProjectType();
  if (IsDiscProjectType(type)) {
    m_burn->ShowViews(0);
  } else if (IsExportTask(type)) {
    m_export->ShowMediaTab();
  }
}

// ---- container -----------------------------------------------------------------------------------

CCollectionCommonWnd::CCollectionCommonWnd(ICollectionHost& host, ICollectionPages& pages)
    : m_host(host), m_pages(pages) {}

// The children go before the window that holds them. A size message in between does no harm,
// because OnSize returns as soon as one of the three is missing.
CCollectionCommonWnd::~CCollectionCommonWnd() {
  m_title.reset();
  m_body.reset();
  m_panel.reset();
  DestroyWindow();
}

int CCollectionCommonWnd::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  const int panelTop = client.bottom - kCollectionPanelHeight;
  // The title bar comes first for two reasons: its height sets the top of the body, and the body's
  // OnCreate may already look up the title bar through this container to set Add File. Its failure
  // is the only child failure that fails the container.
  m_title = std::make_unique<CCollectionTitleBar>(m_host);
  if (!m_title->CreateAt(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0)) return -1;
  m_title->EnableDelete(false);
  m_title->UpdateButtons();
  if (IsLibraryModule(m_host.GetCurrentModule())) m_title->EnableAddFile(m_host.HasLibrarySelection());
  RECT titleRect{};
  m_title->GetClientRect(&titleRect);
  const int titleHeight = titleRect.Height();
  m_title->MoveWindow(0, 0, client.Width(), titleHeight, TRUE);
  m_body = std::make_unique<CCollectionBodyWnd>(m_host, m_pages);
  // In a client area of 800 x 600 with a title 30 high, panelTop is 482 and the body runs from 30
  // to 481. If the area is only 100 high, panelTop is -18 and the bottom is held at 30, which
  // gives an empty body instead of an inverted one.
  const RECT bodyRect{0, titleHeight, client.Width(), std::max(panelTop - 1, titleHeight)};
  if (!m_body->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, bodyRect, 0)) m_body.reset();
  m_panel = m_pages.CreatePage(CollectionPageKind::kTaskPanel);
  if (m_panel && !m_panel->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, panelTop, 0, 0)) m_panel.reset();
  return 0;
}

void CCollectionCommonWnd::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // Until all three children exist nothing is laid out, which also covers size messages that
  // arrive during OnCreate.
  if (!m_title || !m_body || !m_panel) return;
  RECT title{};
  RECT panel{};
  m_title->GetClientRect(&title);
  m_panel->GetClientRect(&panel);
  m_title->MoveWindow(0, 0, cx, title.Height(), TRUE);
  m_panel->MoveWindow(0, cy - panel.Height(), cx, panel.Height(), TRUE);
  // Uses the panel's real height, not the constant OnCreate starts from. With cy = 600, a title of
  // 30 and a panel of 118, the body gets 452; in a window too low for both bars it gets 0.
  m_body->MoveWindow(0, title.Height(), cx, std::max(cy - panel.Height() - title.Height(), 0), TRUE);
  m_title->ShowWindow(SW_SHOW);
  m_panel->ShowWindow(SW_SHOW);
  m_body->ShowWindow(SW_SHOW);
}

// The panel and the title bar follow the new task at once, while the body switches only when the
// timer fires.
void CCollectionCommonWnd::Refresh() {
  if (!m_body) return;
  if (m_panel) m_panel->Refresh();
  m_body->RestartLayoutTimer();
  if (m_title) {
    m_title->UpdateButtons();
    m_title->Invalidate(FALSE);
  }
}

void CCollectionCommonWnd::ActivateBodyViews() {
  if (m_body) m_body->ActivateViews();
}

// Brings the burn manager window back whatever the project type is. It doesn't touch m_content or
// hide the other pages; that is left to SwitchToProjectType.
void CCollectionCommonWnd::ShowProjectView(int layoutMode) {
  if (!m_body) return;
  m_body->EnableWindow(TRUE);
  m_body->ShowWindow(SW_SHOW);
  if (CCollectionContentPage* burn = m_body->GetBurnManager()) {
    burn->EnableWindow(TRUE);
    burn->ShowWindow(SW_SHOW);
    burn->Relayout(layoutMode);
  }
  if (m_title) {
    m_title->ShowWindow(SW_SHOW);
    m_title->UpdateButtons();
    m_title->Invalidate(FALSE);
  }
  if (m_panel) {
    m_panel->ShowWindow(SW_SHOW);
    m_panel->Invalidate(FALSE);
  }
}

void CCollectionCommonWnd::RestartLayoutTimer() {
  if (m_body) m_body->RestartLayoutTimer();
}

void CCollectionCommonWnd::CloseProjectViews() {
  if (!m_body) return;
  if (CCollectionContentPage* burn = m_body->GetBurnManager()) burn->ClearViews();
  if (CCollectionContentPage* page = m_body->GetExportWindow()) page->ClearAll();
  if (CCollectionThumbnailView* view = m_body->GetThumbnailView()) {
    // The view is enabled just for the hiding; its earlier state is then put back, so a disabled
    // view stays disabled.
    const BOOL enabled = view->IsWindowEnabled();
    view->EnableWindow(TRUE);
    view->ShowWindow(SW_HIDE);
    view->EnableWindow(enabled);
  }
  // With the flag cleared, the next switch to a disc task places the burn manager and passes it
  // the type again.
  m_pages.SetDiscProjectOpen(false);
}

void CCollectionCommonWnd::RegisterFocus() {
  if (m_title) m_title->RegisterFocus();
  if (m_body) {
    // The body keeps its pages alive while they are hidden, so a valid pointer isn't enough:
    // visibility decides which of them join the ring.
    if (CCollectionThumbnailView* view = m_body->GetThumbnailView(); view && view->IsWindowVisible()) {
      GetGraphFocusManager().RegisterPage(view, FALSE);
    }
    if (CCollectionContentPage* burn = m_body->GetBurnManager(); burn && burn->IsWindowVisible()) burn->RegisterFocus();
    if (CCollectionContentPage* page = m_body->GetExportWindow(); page && page->IsWindowVisible()) page->RegisterFocus();
  }
  if (m_panel) m_panel->RegisterFocus();
}
