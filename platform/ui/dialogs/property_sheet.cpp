/*
 * Builds a dialog of tabbed pages whose size follows its largest page. AddPage collects the pages
 * and works out the layout, OnInitDialog makes the tab row and the buttons from it, and
 * SetActivePage then shows the first page. A click on a tab goes from CSheetTabCtrl to
 * SetActivePage, which hides the old page, makes or shows the new one and calls SetCurSel to
 * repaint the row. Pages are to be added before the sheet's window is made, since OnInitDialog
 * reads the layout then.
 */
#include "platform/ui/dialogs/property_sheet.h"

#include <algorithm>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"

namespace {

constexpr int kMargin = 7;
constexpr int kTabHeight = 21;
constexpr int kTabWidthMin = 60;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

}  // namespace

// ---- CPropertyPage ---------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId, std::string_view title, SIZE size)
    : CDialogBase(templateId, title, size), m_title(title) {}

// The window goes while the object is still a CPropertyPage; in the base destructor, virtual calls
// would no longer reach this class's overrides.
CPropertyPage::~CPropertyPage() { DestroyWindow(); }

QWidget* CPropertyPage::MakeWidget(QWidget* parent, int flags) {
  // A child window, not a dialog of its own.
  return CWindow::MakeWidget(parent, flags);
}

BOOL CPropertyPage::CreatePage(CPropertySheet& sheet, const RECT& rect) {
  // Set before the window is made, so that GetSheet already answers in the page's OnInitDialog.
  m_sheet = &sheet;
  if (!Create(&sheet, WS_CHILD | WS_VISIBLE, rect, GetTemplateId(), m_title)) return FALSE;
  SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
  OnInitDialog();
  // Asked again because OnInitDialog may have destroyed the window.
  return GetSafeHwnd() != nullptr;
}

// ---- CSheetTabCtrl ---------------------------------------------------------------------------

CSheetTabCtrl::~CSheetTabCtrl() { DestroyWindow(); }

int CSheetTabCtrl::GetItemCount() const { return m_sheet.GetPageCount(); }

// Only records and repaints; it does not call the sheet, so SetActivePage can call it without a
// loop.
void CSheetTabCtrl::SetCurSel(int index) {
  if (index == m_current) return;
  m_current = index;
  Invalidate();
}

// Tabs share the width equally, between 60 and 110 pixels each. In a client 302 wide, three tabs
// get (302 - 4) / 3 = 99 pixels and start at 2, 101 and 200; a single tab is held to 110.
RECT CSheetTabCtrl::GetItemRect(int index) const {
  RECT client{};
  GetClientRect(&client);
  const int count = std::max(1, GetItemCount());
  const int width = std::max(kTabWidthMin, static_cast<int>(client.right - client.left - 4) / count);
  const int left = 2 + index * std::min(width, 110);
  return RECT{left, 0, left + std::min(width, 110), kTabHeight};
}

void CSheetTabCtrl::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  // The frame's top line lies on the last pixel row of the tabs, so the two join.
  const RECT body{client.left, client.top + kTabHeight - 1, client.right, client.bottom};
  dc.FrameRect(body, CBrush(GetSysColor(COLOR_BTNSHADOW)));
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(DefaultDialogFont());
  CFont* previous = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < GetItemCount(); ++i) {
    RECT tab = GetItemRect(i);
    // The other tabs start two pixels lower, which makes the current one look raised.
    if (i != m_current) tab.top += 2;
    dc.FillSolidRect(tab, GetSysColor(i == m_current ? COLOR_BTNFACE : COLOR_BTNSHADOW));
    dc.FrameRect(tab, CBrush(GetSysColor(COLOR_BTNSHADOW)));
    if (CPropertyPage* page = m_sheet.GetPage(i)) {
      dc.DrawText(page->GetTitle(), &tab, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  }
  // The old font goes back before `font` is destroyed at the end of the scope.
  if (previous) dc.SelectObject(previous);
}

void CSheetTabCtrl::OnLButtonDown(UINT, POINT point) {
  for (int i = 0; i < GetItemCount(); ++i) {
    const RECT tab = GetItemRect(i);
    if (point.x >= tab.left && point.x < tab.right && point.y >= tab.top && point.y < tab.bottom) {
      m_sheet.SetActivePage(i);
      return;
    }
  }
}

// ---- CPropertySheet --------------------------------------------------------------------------

CPropertySheet::CPropertySheet(UINT templateId, std::string_view caption)
    : CDialogBase(templateId, caption, SIZE{200, 100}) {}

CPropertySheet::~CPropertySheet() { DestroyWindow(); }

// Recomputes the layout over all pages at each call. For a largest page of 300 x 200 the sheet
// becomes 316 x 267 and the page area runs from (8, 28) to (308, 228).
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  m_pages.push_back(page);
  SIZE largest{0, 0};
  for (CPropertyPage* each : m_pages) {
    largest.cx = std::max(largest.cx, each->GetDialogSize().cx);
    largest.cy = std::max(largest.cy, each->GetDialogSize().cy);
  }
  // Even narrow pages leave room for both buttons: 2 * 75 + 6 = 156 pixels.
  largest.cx = std::max<LONG>(largest.cx, 2 * kButtonWidth + kButtonGap);
  SetDialogSize(SIZE{largest.cx + 2 * kMargin + 2,
                     kMargin + kTabHeight + largest.cy + 2 + kMargin + kButtonHeight + kMargin});
  m_pageRect = RECT{kMargin + 1, kMargin + kTabHeight, kMargin + 1 + largest.cx, kMargin + kTabHeight + largest.cy};
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

BOOL CPropertySheet::OnInitDialog() {
  const SIZE size = GetDialogSize();
  m_tabs = std::make_unique<CSheetTabCtrl>(*this);
  // The tab control reaches one pixel beyond the page area at the right and bottom, so its frame
  // surrounds the page.
  m_tabs->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                 RECT{kMargin, kMargin, size.cx - kMargin, m_pageRect.bottom + 1}, AFX_IDC_TAB_CONTROL);
  const int buttonsTop = size.cy - kMargin - kButtonHeight;
  const int cancelLeft = size.cx - kMargin - kButtonWidth;
  const int okLeft = cancelLeft - kButtonGap - kButtonWidth;
  m_ok = std::make_unique<CButton>();
  m_ok->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
               RECT{okLeft, buttonsTop, okLeft + kButtonWidth, buttonsTop + kButtonHeight}, IDOK, "OK");
  m_cancel = std::make_unique<CButton>();
  m_cancel->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                   RECT{cancelLeft, buttonsTop, cancelLeft + kButtonWidth, buttonsTop + kButtonHeight}, IDCANCEL,
                   "Cancel");
  // With no active page, SetActivePage cannot take its early return and skip making the start
  // page. An out-of-range start page is clamped; without pages, index 0 finds none and nothing is
  // shown.
  m_active = -1;
  SetActivePage(std::clamp(m_startPage, 0, std::max(0, GetPageCount() - 1)));
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return FALSE;
  // Without a window the index is only remembered, for OnInitDialog to use.
  if (!GetSafeHwnd()) {
    m_startPage = index;
    return TRUE;
  }
  if (index == m_active) return TRUE;
  if (CPropertyPage* shown = GetActivePage(); shown && shown->GetSafeHwnd()) shown->ShowWindow(SW_HIDE);
  // Set before CreatePage, so the page's OnInitDialog already sees itself as the active page.
  m_active = index;
  if (!page->GetSafeHwnd()) {
    if (!page->CreatePage(*this, m_pageRect)) return FALSE;
  } else {
    page->ShowWindow(SW_SHOW);
  }
  if (m_tabs) m_tabs->SetCurSel(index);
  return TRUE;
}
