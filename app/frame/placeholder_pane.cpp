#include "app/frame/placeholder_pane.h"

#include <cstring>

#include "platform/ui/gdi/dc.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"

namespace {

// The button pictures of the ShowLeft button (skin folder).
constexpr const char kShowLeftPicture[] = "ShowLeft";

struct PaneRow {
  ModulePaneId id;
  const char* section;
  bool onFramePackage;
  bool right;
};

// Rows are found by id, but their count also sizes the tables in TableFor, which are indexed by
// the id's value: ids must stay contiguous from 0, with one row each.
constexpr PaneRow kPanes[] = {
    {ModulePaneId::kLibraryLeft, "LeftTree", true, false},
    {ModulePaneId::kLibraryRight, "Right1", false, true},
    {ModulePaneId::kDataLeft, "DataLeft", false, false},
    {ModulePaneId::kDataRight, "DataRight", false, true},
    {ModulePaneId::kInternetLeft, "InternetLeft", false, false},
    {ModulePaneId::kInternetRight, "InternetRight", false, true},
    {ModulePaneId::kCaptureLeft, "DeviceLeft", false, false},
    {ModulePaneId::kCaptureRight, "DeviceRight", false, true},
    {ModulePaneId::kTaskArea, "TaskArea", true, false},
};

const PaneRow& RowOf(ModulePaneId id) {
  for (const PaneRow& row : kPanes) {
    if (row.id == id) return row;
  }
  // An id without a row is answered with the library's left pane.
  return kPanes[0];
}

// The table of one group named like the section (the library's left pane:
// also the page below its band, for its whole size; the Data panes, whose
// sections hold their own controls: their band).
void FillTable(GraphControlRow (&table)[3], ModulePaneId id) {
  const bool data = id == ModulePaneId::kDataLeft || id == ModulePaneId::kDataRight;
  // For kDataRight the group is "Top" although its section is "DataRight". The copy stops one byte
  // short, so the zeroed static storage keeps the name terminated.
  std::strncpy(table[0].name, data ? "Top" : RowOf(id).section, sizeof(table[0].name) - 1);
  table[0].kindHint = 3;
  if (id == ModulePaneId::kLibraryLeft) {
    std::strncpy(table[1].name, "LeftMargin", sizeof(table[1].name) - 1);
    table[1].kindHint = 3;
  }
}

const GraphControlRow* TableFor(ModulePaneId id) {
  // One static table per pane kind, so that the base can be built from it
  // before the members exist.
  static GraphControlRow tables[std::size(kPanes)][3];
  const auto index = static_cast<std::size_t>(id);
  // An empty first name marks a table not filled yet, so each is filled once.
  if (tables[index][0].name[0] == 0) FillTable(tables[index], id);
  return tables[index];
}

}  // namespace

const char* GetModulePaneSection(ModulePaneId id) { return RowOf(id).section; }
bool IsModulePaneOnFramePackage(ModulePaneId id) { return RowOf(id).onFramePackage; }
bool IsRightModulePane(ModulePaneId id) { return RowOf(id).right; }

CPlaceholderPane::CPlaceholderPane(ModulePaneId id) : CModulePane(GetModulePaneSection(id), TableFor(id)), m_id(id) {}

CPlaceholderPane::CPlaceholderPane(ModulePaneId id, CWuiPackage* package)
    : CModulePane(package, TableFor(id)), m_id(id) {}

// Destroying the window here, while this class's part still exists, lets OnDestroy reach the
// override and m_showLeft.
CPlaceholderPane::~CPlaceholderPane() { DestroyWindow(); }

void CPlaceholderPane::OnDestroy() {
  if (m_showLeft) m_showLeft->DestroyWindow();
  CModulePane::OnDestroy();
}

void CPlaceholderPane::OnPaint(CDC& dc) {
  FillWithGroupEdgeColour(dc, GetModulePaneSection(m_id));
  CModulePane::OnPaint(dc);
}

void CPlaceholderPane::ShowLeftButton() {
  if (!IsRightModulePane(m_id)) return;
  // A button object whose window is gone fails this test and is replaced below.
  if (m_showLeft && m_showLeft->GetSafeHwnd()) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
    return;
  }
  // Without a pane window the request is dropped, not remembered.
  if (!GetSafeHwnd()) return;
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(kShowLeftCommand));
  m_showLeft->LoadImages({}, kShowLeftPicture);
  m_showLeft->SetToolTip(static_cast<int>(IDS_SHOW_LEFT_TREE));
  m_showLeft->CreateAt(this, 10, 0);
}

void CPlaceholderPane::HideLeftButton() {
  if (!m_showLeft || !m_showLeft->GetSafeHwnd()) return;
  m_showLeft->ShowWindow(SW_HIDE);
  m_showLeft->EnableWindow(FALSE);
}

BOOL CPlaceholderPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kShowLeftCommand) {
    // The container shows the left pane again.
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(kShowLeftCommand, 0), 0);
    // Counts as handled even when there is no parent to tell.
    return TRUE;
  }
  return CModulePane::OnCommand(wParam, lParam);
}

std::unique_ptr<CModulePane> CPlaceholderPaneFactory::CreatePane(ModulePaneId id, CWuiPackage* package) {
  if (IsModulePaneOnFramePackage(id)) {
    // Only panes over the frame's package need it; the others ignore the argument.
    if (!package) return nullptr;
    return std::make_unique<CPlaceholderPane>(id, package);
  }
  return std::make_unique<CPlaceholderPane>(id);
}
