/*
 * Turns a compact list of button names, commands and tooltip ids into the rows the base window is
 * built from, then routes the resulting commands. The names tie the parts together: enabling, menu
 * placement and focus registration all look a button up by the name given in the list. A renamed
 * button therefore needs the same change in the string literals here and in the header.
 */
#include "browser/pane/thumbnail_tool_bar.h"

#include <cstdio>

#include "browser/pane/media_pane.h"
#include "browser/tree/browser_host.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_element.h"

namespace {

struct ToolRow {
  const char* name;
  UINT command;
  int toolTip;
};

constexpr ToolRow kButtons[] = {
    {"Search", kToolSearch, 12006}, {"Edit", kToolEdit, 12407},       {"SelectAll", kToolSelectAll, 12408},
    {"Layout", kToolLayout, 12409}, {"Sort", kToolSort, 12733},       {"Delete", kToolDelete, 12410},
    {"ZoomIn", kToolZoomIn, 12411}, {"ZoomOut", kToolZoomOut, 12412},
};

// Fills the table on the first call and returns the same rows afterwards; an empty first name
// means not yet filled. There is no lock, so this relies on the UI thread. It is a free function
// because the base constructor needs the rows before the members exist.
const GraphControlRow* ToolTable() {
  // Two rows more than buttons: the "Tool" group row in front and a last row that static
  // initialisation leaves zeroed. Eight buttons give ten rows, with button i in row i + 1.
  static GraphControlRow table[std::size(kButtons) + 2];
  if (table[0].name[0] == 0) {
    std::snprintf(table[0].name, sizeof(table[0].name), "Tool");
    table[0].kindHint = 3;
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
      std::snprintf(table[i + 1].name, sizeof(table[i + 1].name), "%s", kButtons[i].name);
      table[i + 1].kindHint = 0;
      table[i + 1].controlId = static_cast<std::int32_t>(kButtons[i].command);
      table[i + 1].toolTipId = kButtons[i].toolTip;
    }
  }
  return table;
}

}  // namespace

CThumbnailToolBar::CThumbnailToolBar(IBrowserHost& host, CMediaPane* pane)
    : CGraphWnd("PictureTool", ToolTable()), m_host(host), m_pane(pane) {}

void CThumbnailToolBar::EnableButton(const char* name, bool enable) {
  // An unknown name is ignored, while IsButtonEnabled reports it as disabled.
  if (CWindow* button = GetLayout().FindButton(name)) button->EnableWindow(enable ? TRUE : FALSE);
}

bool CThumbnailToolBar::IsButtonEnabled(const char* name) const {
  CWindow* button = GetLayout().FindButton(name);
  return button != nullptr && button->IsWindowEnabled() != FALSE;
}

bool CThumbnailToolBar::ButtonCorner(const char* name, POINT* point) const {
  CWindow* button = GetLayout().FindButton(name);
  // A button without a window has no screen position; the caller's point then stays unchanged.
  if (button == nullptr || button->GetSafeHwnd() == nullptr) return false;
  RECT r{};
  button->GetWindowRect(&r);
  *point = POINT{r.right, r.bottom};
  return true;
}

BOOL CThumbnailToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  POINT corner{};
  switch (id) {
    // Handled ahead of the pane check, because the search panel is reached through the host and
    // works without a pane.
    case kToolSearch: m_host.ToggleSearchPanel(); return TRUE;
    default: break;
  }
  if (m_pane == nullptr || GetParent() == nullptr) return CGraphWnd::OnCommand(wParam, lParam);
  switch (id) {
    case kToolEdit: m_pane->EditSelection(); return TRUE;
    case kToolSelectAll: m_pane->SelectAll(); return TRUE;
    case kToolLayout:
      // The menu opens at the button's corner. If there is no corner, no menu appears, but the
      // command still counts as handled.
      if (ButtonCorner("Layout", &corner)) m_pane->ShowLayoutMenu(corner.x, corner.y);
      return TRUE;
    case kToolSort:
      if (ButtonCorner("Sort", &corner)) m_pane->ShowSortMenu(corner.x, corner.y);
      return TRUE;
    case kToolDelete: m_pane->DeleteSelection(); return TRUE;
    case kToolZoomIn: m_pane->ZoomIn(); return TRUE;
    case kToolZoomOut: m_pane->ZoomOut(); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CThumbnailToolBar::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  // The page is registered before its controls are added to it. The order of the names below sets
  // the tab order, which differs from kButtons.
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Search", "Edit", "Layout", "Sort", "SelectAll", "Delete", "ZoomIn", "ZoomOut"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}
