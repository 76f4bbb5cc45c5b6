/*
 * Keeps the device tree fitted to the left page and ties the page to the device centre. OnCreate
 * reads the tree's rectangle and colour from the layout, notes the design size and creates the
 * tree; OnSize later applies the same growth rule to the stored rectangle, so the two must stay in
 * step. The pane registers itself with the centre on creation and withdraws on destruction.
 */
#include "capture/devices/device_left_pane.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "capture/devices/device_center.h"
#include "capture/devices/device_tree.h"
#include "platform/win/trace_file.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_layout.h"

namespace {

constexpr int kDeviceLeftTipHide = 12734;

const GraphControlRow* DeviceLeftControls() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(
      table, {
                 {"Top", 3, 0, 0, 0, 0, 0},
                 {"CloseLeftTree", 0, static_cast<int>(ID_DEVICE_CLOSE_LEFT_TREE), kDeviceLeftTipHide, -1, -1, -1},
                 {"TreeRect", 4, 0, 0, 0, 0, 0},
             });
}

}  // namespace

CDeviceLeftPane::CDeviceLeftPane(CDeviceCenter* center, std::function<void()> hideLeft, const char* section)
    : CGraphWnd(section, DeviceLeftControls()), m_center(center), m_hideLeft(std::move(hideLeft)) {}

CDeviceLeftPane::~CDeviceLeftPane() {
  // Withdrawn only while the centre still points at this pane, so that another pane registered
  // since then stays in place.
  if (m_center && m_center->GetLeftPane() == this) m_center->SetLeftPane(nullptr);
  // The tree's window and object go before the pane's own window, while their parent still exists.
  if (m_tree && m_tree->GetSafeHwnd()) m_tree->DestroyWindow();
  m_tree.reset();
  DestroyWindow();
}

int CDeviceLeftPane::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  std::int32_t value = 0;
  if (!GetLayout().FindRect("TreeRect", &m_treeRect, &value)) {
    WriteTrace(0, "device left pane: the skin section has no rectangle TreeRect\n");
    return -1;
  }
  if (m_center) m_center->SetLeftPane(this);
  m_tree = std::make_unique<CDeviceTree>(static_cast<COLORREF>(value), m_center);
  m_designSize = SIZE{GetLayout().GetDesignWidth(), GetLayout().GetDesignHeight()};
  RECT client{};
  GetClientRect(&client);
  RECT rect = m_treeRect;
  // A page 30 pixels wider than its design moves the tree's right edge by 30; the left and top
  // edges stay. A smaller page gives a negative difference, which shrinks the tree.
  rect.right += client.right - m_designSize.cx;
  rect.bottom += client.bottom - m_designSize.cy;
  if (!m_tree->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, 0)) {
    m_tree.reset();
    return -1;
  }
  return 0;
}

void CDeviceLeftPane::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // A size message that comes before the tree exists has nothing to move; OnCreate works out the
  // first rectangle itself.
  if (!m_tree || !m_tree->GetSafeHwnd()) return;
  // The tree keeps its place and grows with the page.
  RECT rect = m_treeRect;
  rect.right += cx - m_designSize.cx;
  rect.bottom += cy - m_designSize.cy;
  m_tree->MoveWindow(rect, TRUE);
}

BOOL CDeviceLeftPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == ID_DEVICE_CLOSE_LEFT_TREE) {
    if (m_hideLeft) m_hideLeft();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CDeviceLeftPane::SelectDVDCategory() {
  if (m_tree && m_tree->GetSafeHwnd()) m_tree->SelectDVDCategory();
}

void CDeviceLeftPane::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (CWindow* button = GetLayout().FindButton("CloseLeftTree")) {
    focus.AddControl(this, button, GetLayout().FindButtonElement("CloseLeftTree"));
  }
  if (m_tree && m_tree->GetSafeHwnd()) focus.RegisterPage(m_tree.get(), FALSE);
}
