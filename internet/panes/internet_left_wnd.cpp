/*
 * Keeps the favourites tree and the history tree in one shared rectangle, with one of them visible
 * and enabled at a time. OnCreate builds both, starts the favourites filling and leaves the
 * history hidden and disabled. A tab button's command reaches OnCommand, which calls ShowTab to
 * swap the trees; the first swap to the history in a run also starts its fill. An address picked
 * in either tree leaves through the opener of the services, and the hide button asks the program
 * for the change through refreshModuleView.
 */
#include "internet/panes/internet_left_wnd.h"

#include <algorithm>

#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// The history is read once a run of the program.
bool g_historyNotLoaded = true;

// The vector is static so that the rows outlive this call, since the constructor hands the
// returned pointer to CGraphWnd. The command in a button's row has to match a case of OnCommand.
const GraphControlRow* LeftPaneTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
      {"Tool", 3, 0, 0, 0, 0, 0},
      {"Favorite", 0, static_cast<std::int32_t>(kInternetFavoriteCommand), 0, 12441, -1, -1},
      {"History", 0, static_cast<std::int32_t>(kInternetHistoryCommand), 0, 12442, -1, -1},
      {"Empty", 3, 0, 0, 0, 0, 0},
      {"CloseLeftTree", 0, static_cast<std::int32_t>(kInternetHideLeftCommand), 12734, 0, 0, 0},
      {"LeftMargin", 3, 0, 0, 0, 0, 0},
      {"RightMargin", 3, 0, 0, 0, 0, 0},
      {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// WS_VISIBLE is left out on purpose: OnCreate adds it for the favourites alone, so the two trees
// don't cover each other at the start.
constexpr DWORD kTreeStyle = WS_CHILD | WS_TABSTOP | TVS_SHOWSELALWAYS | TVS_TRACKSELECT | TVS_SINGLEEXPAND | TVS_INFOTIP;

}  // namespace

bool CInternetLeftWnd::IsHistoryPending() { return g_historyNotLoaded; }
void CInternetLeftWnd::ResetHistoryPendingForTests() { g_historyNotLoaded = true; }

CInternetLeftWnd::CInternetLeftWnd(InternetLeftServices services)
    : CGraphWnd(kSection, LeftPaneTable()), m_services(std::move(services)) {}

// Destroying the window here, while the object is still a CInternetLeftWnd, lets this class's
// OnDestroy run; from the base destructor the override would no longer be reached.
CInternetLeftWnd::~CInternetLeftWnd() { DestroyWindow(); }

int CInternetLeftWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) != 0) return -1;
  RECT view{};
  std::int32_t colour = 0;
  if (!GetLayout().FindRect("ViewRect", &view, &colour)) return -1;
  m_favorites = std::make_unique<CMyFavoritesTree>(m_services.favoritesFolder);
  if (!m_favorites->Create(this, kTreeStyle | WS_VISIBLE, view, kFavoritesTreeId)) return -1;
  m_favorites->SetBkColor(static_cast<COLORREF>(colour));
  m_favorites->SetOpener(m_services.open);
  // Fill inserts the root item and sets a timer, so the tree's window must exist by now.
  m_favorites->Fill();
  m_history = std::make_unique<CIEHistoryTree>(m_services.history, m_services.now);
  if (!m_history->Create(this, kTreeStyle, view, kHistoryTreeId)) return -1;
  m_history->SetBkColor(static_cast<COLORREF>(colour));
  m_history->SetOpener(m_services.open);
  m_history->EnableWindow(FALSE);
  if (auto* favorite = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("Favorite"))) favorite->SetCheck(TRUE);
  return 0;
}

void CInternetLeftWnd::OnDestroy() {
  if (m_favorites) m_favorites->DestroyWindow();
  if (m_history) m_history->DestroyWindow();
  m_favorites.reset();
  m_history.reset();
  CGraphWnd::OnDestroy();
}

void CInternetLeftWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT view{};
  if (!GetLayout().FindRect("ViewRect", &view)) return;
  // The trees' place grows with the pane (the margins beside it stretch
  // down and the band across), so no part of the pane is left unpainted.
  const int designWidth = GetLayout().GetDesignWidth();
  const int designHeight = GetLayout().GetDesignHeight();
  if (designWidth > 0 && designHeight > 0) {
    // The view grows by as much as the pane exceeds its design size. With a design width of 200, a
    // view right of 190 and cx 260, the right edge becomes 250, which keeps the 10 pixels beside
    // it. A pane too small for the view gives an empty rectangle, not an inverted one.
    view.right = std::max<LONG>(view.left, view.right + cx - designWidth);
    view.bottom = std::max<LONG>(view.top, view.bottom + cy - designHeight);
  }
  if (m_favorites) m_favorites->MoveWindow(view, TRUE);
  if (m_history) m_history->MoveWindow(view, TRUE);
}

void CInternetLeftWnd::ShowTab(bool history) {
  auto* favorite = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("Favorite"));
  auto* historyButton = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("History"));
  if (favorite) favorite->SetCheck(history ? FALSE : TRUE);
  if (historyButton) historyButton->SetCheck(history ? TRUE : FALSE);
  CTreeCtrl* shown = history ? static_cast<CTreeCtrl*>(m_history.get()) : m_favorites.get();
  CTreeCtrl* hidden = history ? static_cast<CTreeCtrl*>(m_favorites.get()) : m_history.get();
  if (hidden) {
    hidden->ShowWindow(SW_HIDE);
    hidden->EnableWindow(FALSE);
  }
  if (shown) {
    shown->EnableWindow(TRUE);
    shown->ShowWindow(SW_SHOW);
  }
  // The flag belongs to the program run and not to this pane, so it is cleared as soon as the fill
  // is requested; Fill itself just sets a timer.
  if (history && m_history && g_historyNotLoaded) {
    m_history->Fill();
    g_historyNotLoaded = false;
  }
}

BOOL CInternetLeftWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kInternetFavoriteCommand:
      ShowTab(false);
      return TRUE;
    case kInternetHistoryCommand:
      ShowTab(true);
      return TRUE;
    case kInternetHideLeftCommand:
      if (m_services.refreshModuleView) m_services.refreshModuleView(0);
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CInternetLeftWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Favorite", "History", "CloseLeftTree"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_favorites && m_favorites->IsWindowVisible()) focus.RegisterPage(m_favorites.get(), FALSE);
  if (m_history && m_history->IsWindowVisible()) focus.RegisterPage(m_history.get(), FALSE);
}
