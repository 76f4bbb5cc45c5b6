/*
 * Paints and operates a multi-column list from its own tables of columns, rows and cells. Columns
 * come first, then SetItemText fills cells and grows the rows; the setters change state and
 * invalidate, and OnPaint later reads it all back through DrawCell. Mouse and keyboard handlers
 * use the same geometry helpers as the painting, so GetRowHeight, GetCellRect and HitTest have to
 * agree. The first visible row, m_top, links scrolling, drawing and hit testing. The check-mark
 * file name is shared by all lists, while each list loads its own picture once.
 */
#include "skin/controls/graph_list_ctrl.h"

#include <algorithm>

#include "imaging/codecs/image_files.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/pages/focus_manager.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/skin_resources.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/package/wui_package.h"

namespace {

std::string g_checkFolder;
std::string g_checkName;

}  // namespace

// Call this before a list first needs its picture: CheckPicture loads once per list, so a later
// change of name doesn't reach a list that has already tried.
void SetCheckImageName(std::string_view folder, std::string_view name) {
  g_checkFolder = CutText(folder, kListCellTextBytes);
  g_checkName = CutText(name, kListCellTextBytes);
}

CGraphListCtrl::CGraphListCtrl(int controlId)
    : m_selectionBack(GetSysColor(COLOR_HIGHLIGHT)),
      m_selectionText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_backColour(GetSysColor(COLOR_WINDOW)),
      m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_disabledText(GetSysColor(COLOR_GRAYTEXT)) {
  SetControlId(controlId);
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
}

CGraphListCtrl::~CGraphListCtrl() { DestroyWindow(); }

BOOL CGraphListCtrl::CreateAt(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!Create(parent, style | WS_CHILD | LVS_REPORT | LVS_NOCOLUMNHEADER, rect, id)) return FALSE;
  SetHwnd(GetSafeHwnd());
  SetControlId(static_cast<std::int32_t>(id));
  return TRUE;
}

BOOL CGraphListCtrl::CreateWnd(CWindow* parent) {
  // An existing window is kept, so creating the element twice does no harm to its rows.
  if (GetSafeHwnd()) return TRUE;
  return CreateAt(parent, WS_VISIBLE | WS_TABSTOP, GetRect(), static_cast<UINT>(GetControlId()));
}

int CGraphListCtrl::OnCreate(const CREATESTRUCT& create) {
  SetBackgroundColor(m_backColour);
  return CWindow::OnCreate(create);
}

// ---- columns, rows and cells ----

int CGraphListCtrl::AddColumn(std::string_view text, int width, int format) {
  // Add the columns before filling cells, because a cell's place depends on the column count. With
  // 2 columns, row 1 column 0 is cell 2; after a third column is added, cell 2 is read as row 0
  // column 2.
  m_columns.push_back(Column{std::string(text), std::max(width, 0), format});
  Invalidate(FALSE);
  return GetColumnCount() - 1;
}

int CGraphListCtrl::GetColumnWidth(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].width : 0;
}

BOOL CGraphListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return FALSE;
  m_columns[static_cast<size_t>(column)].width = std::max(width, 0);
  Invalidate(FALSE);
  return TRUE;
}

// The columns stay, so the list can be filled again at once. Focus and scroll position are reset
// because both are row indexes that would point past the emptied table.
void CGraphListCtrl::DeleteAllItems() {
  m_rows.clear();
  m_cells.RemoveAll();
  m_focused = -1;
  m_top = 0;
  Invalidate(TRUE);
}

BOOL CGraphListCtrl::SetItemText(int row, int column, std::string_view text, CBaseImage* picture) {
  if (row < 0 || column < 0 || column >= GetColumnCount()) return FALSE;
  // The product is formed in 64 bits so that a large row number can't overflow before the limit is
  // checked. Row 3, column 1 of a 4-column list gives 3 * 4 + 1 = 13.
  const std::int64_t index = static_cast<std::int64_t>(row) * GetColumnCount() + column;
  if (index >= INT32_MAX) return FALSE;
  GraphListCell* cell = m_cells.GetAt(static_cast<int>(index));
  // A cell is created on its first write and reused afterwards; a rewrite replaces both text and
  // picture, so leaving out the picture argument removes an earlier one.
  if (!cell) {
    cell = new GraphListCell;
    m_cells.SetAtGrow(cell, static_cast<int>(index));
  }
  cell->text = CutText(text, kListCellTextBytes);
  cell->picture = picture;
  // Writing to row 5 of an empty list creates rows 0 to 5. The skipped rows have no cells yet, and
  // GetCell returns null for them.
  if (row >= GetItemCount()) m_rows.resize(static_cast<size_t>(row) + 1);
  Invalidate(FALSE);
  return TRUE;
}

const GraphListCell* CGraphListCtrl::GetCell(int row, int column) const {
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return nullptr;
  return m_cells.GetAt(row * GetColumnCount() + column);
}

std::string CGraphListCtrl::GetItemText(int row, int column) const {
  const GraphListCell* cell = GetCell(row, column);
  return cell ? cell->text : std::string();
}

// ---- selection and checks ----

void CGraphListCtrl::SelectItem(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  // The whole selection is cleared first, which makes this the single-selection path for clicks
  // and arrow keys.
  for (Row& row : m_rows) row.selected = false;
  m_rows[static_cast<size_t>(index)].selected = true;
  m_focused = index;
  EnsureVisible(index);
  Invalidate(FALSE);
}

int CGraphListCtrl::GetSelectedItem() const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_rows[static_cast<size_t>(i)].selected) return i;
  }
  return -1;
}

void CGraphListCtrl::SetItemSelected(int row, BOOL selected) {
  if (row < 0 || row >= GetItemCount()) return;
  m_rows[static_cast<size_t>(row)].selected = selected != FALSE;
  // Taking a row out of the selection leaves the focus where it was, so the focused row need not
  // be a selected one.
  if (selected) m_focused = row;
  Invalidate(FALSE);
}

std::vector<int> CGraphListCtrl::GetSelectedItems() const {
  std::vector<int> rows;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_rows[static_cast<size_t>(i)].selected) rows.push_back(i);
  }
  return rows;
}

BOOL CGraphListCtrl::IsItemSelected(int row) const {
  return row >= 0 && row < GetItemCount() && m_rows[static_cast<size_t>(row)].selected;
}

void CGraphListCtrl::SetCheckBoxes(BOOL flag) {
  m_checkBoxes = flag;
  Invalidate(FALSE);
}

void CGraphListCtrl::SetCheck(int row, BOOL checked) {
  if (row < 0 || row >= GetItemCount()) return;
  m_rows[static_cast<size_t>(row)].checked = checked != FALSE;
  Invalidate(FALSE);
}

BOOL CGraphListCtrl::GetCheck(int row) const {
  return row >= 0 && row < GetItemCount() && m_rows[static_cast<size_t>(row)].checked;
}

// ---- look ----

void CGraphListCtrl::SetBkColor(COLORREF colour) {
  m_backColour = colour;
  SetBackgroundColor(colour);
  Invalidate(TRUE);
}

void CGraphListCtrl::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  Invalidate(FALSE);
}

void CGraphListCtrl::SetIconSize(int size) {
  m_iconSize = std::max(size, 0);
  Invalidate(FALSE);
}

// The height is the largest of 16, the font height plus 4 and the icon size plus 2. A 15-pixel
// font without icons gives 19; with 32-pixel icons the result is 34. It is measured on each call,
// and 16 remains the floor if no screen DC or font can be made.
int CGraphListCtrl::GetRowHeight() const {
  int height = 16;
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  if (screen && font) {
    screen->SelectObject(font.get());
    TEXTMETRIC metrics{};
    if (screen->GetTextMetrics(&metrics)) height = std::max<int>(height, metrics.tmHeight + 4);
  }
  return std::max(height, m_iconSize + 2);
}

CImageBuffer* CGraphListCtrl::CheckPicture() {
  if (!m_checkLoaded) {
    // Set before the load, so a missing or unreadable file is tried once and not again at each
    // paint.
    m_checkLoaded = true;
    const std::string file = g_checkName + kCheckMarkPicture + ".UI";
    const std::string path = g_checkFolder.empty() ? ResolveSkinFilePath(file) : CombinePath(g_checkFolder, file);
    m_checkPicture = LoadBmpFile(path.c_str(), -1, nullptr);
  }
  return m_checkPicture.get();
}

// Reads the picture without loading it, so callers that need the final size call CheckPicture
// first. For a row height of 19, a 16-pixel picture gives max(10, 13) = 13 and a 24-pixel one
// max(18, 13) = 18.
int CGraphListCtrl::GetCheckBoxSide() const {
  const int pictureWidth = m_checkPicture ? m_checkPicture->GetWidth() : 0;
  return std::max(pictureWidth - 6, GetRowHeight() - 6);
}

// ---- geometry ----

int CGraphListCtrl::VisibleRows() const {
  RECT client;
  GetClientRect(&client);
  // Counts whole rows only: 100 pixels at height 19 give 5. The minimum of 1 keeps EnsureVisible
  // and the wheel range sensible in a window lower than one row.
  return std::max(1, client.Height() / std::max(1, GetRowHeight()));
}

// Scrolls by the least amount needed. With m_top 0 and 5 visible rows, row 7 moves m_top to 3, so
// rows 3 to 7 show and row 7 is the last.
void CGraphListCtrl::EnsureVisible(int row) {
  if (row < m_top) m_top = row;
  const int visible = VisibleRows();
  if (row >= m_top + visible) m_top = row - visible + 1;
}

// Rows above m_top get negative coordinates. A column past the last one yields an empty rectangle
// at the right end of the columns.
RECT CGraphListCtrl::GetCellRect(int row, int column) const {
  const int height = GetRowHeight();
  int left = 0;
  for (int c = 0; c < column && c < GetColumnCount(); ++c) left += m_columns[static_cast<size_t>(c)].width;
  const int top = (row - m_top) * height;
  return RECT{left, top, left + GetColumnWidth(column), top + height};
}

int CGraphListCtrl::HitTest(POINT point, int* column) const {
  // Cleared first, so the caller gets -1 for the column whenever no cell is hit.
  if (column) *column = -1;
  if (point.y < 0 || point.x < 0) return -1;
  const int row = m_top + point.y / std::max(1, GetRowHeight());
  if (row >= GetItemCount()) return -1;
  int left = 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int right = left + m_columns[static_cast<size_t>(c)].width;
    if (point.x >= left && point.x < right) {
      if (column) *column = c;
      return row;
    }
    left = right;
  }
  // The space to the right of the last column belongs to no row, even beside an existing one.
  return -1;
}

// ---- drawing ----

BOOL CGraphListCtrl::OnEraseBkgnd(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_backColour);
  return TRUE;
}

void CGraphListCtrl::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_backColour);
  // Loaded before any cell is drawn, because DrawCell and GetCheckBoxSide read m_checkPicture
  // directly.
  if (m_checkBoxes) CheckPicture();
  const int height = GetRowHeight();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  // The loop runs while a row's top lies inside the client area, so a row cut off by the lower
  // edge is still drawn.
  for (int row = m_top; row < GetItemCount() && (row - m_top) * height < client.bottom; ++row) {
    for (int column = 0; column < GetColumnCount(); ++column) {
      DrawCell(row, column, dc, GetCellRect(row, column), GetCell(row, column));
    }
    // Two marks are separate here: the dotted rectangle follows the focused row while the window
    // has the keyboard focus, and DrawFocus below frames the whole list while the element counts
    // as focused.
    if (row == m_focused && ::GetFocus() == this) {
      const RECT rowRect{0, (row - m_top) * height, client.right, (row - m_top + 1) * height};
      DrawDottedRect(dc, rowRect, IsItemSelected(row) ? m_selectionText : m_textColour);
    }
  }
  // The previous font goes back into the DC before the local font object is destroyed at the end
  // of the method.
  if (oldFont) dc.SelectObject(oldFont);
  if (IsFocused()) DrawFocus(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
}

void CGraphListCtrl::DrawCell(int row, int column, CDC& dc, const RECT& rect, const GraphListCell* cell) {
  const bool selected = IsItemSelected(row);
  dc.FillSolidRect(rect, selected ? m_selectionBack : m_backColour);
  int textLeft = rect.left + 2;
  if (column == 0 && m_checkBoxes) {
    // With a side of 13, the frame spans left + 3 to left + 16 and the text starts at left + 22.
    // OnLButtonDown tests the same horizontal span, so change both together.
    const int side = GetCheckBoxSide();
    CImageBuffer* mark = m_checkPicture.get();
    if (GetCheck(row) && mark) {
      // Centres the mark in the square; a picture wider than the square gives a negative offset
      // and starts further left.
      const int x = rect.left + 4 + (side - mark->GetWidth()) / 2;
      const int y = rect.top + 4 + (side - mark->GetHeight()) / 2;
      DrawImageToDC(mark, dc, x, y, nullptr);
    } else {
      // Without a mark the box area gets the normal background, so an unchecked box stands out
      // from the selection colour on a selected row.
      dc.FillSolidRect(rect.left, rect.top, side + 6, rect.Height(), m_backColour);
    }
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(RECT{rect.left + 3, rect.top + 3, rect.left + side + 3, rect.bottom - 3}, black);
    textLeft += side + 7;
  }
  // A row without a cell has its background and check box by now, and nothing more to draw.
  if (!cell) return;
  if (cell->picture) {
    const int pictureLeft = textLeft - 1;
    const int y = rect.top + (rect.Height() - cell->picture->GetHeight()) / 2;
    DrawImageToDC(cell->picture, dc, pictureLeft, y, nullptr);
    // The text moves behind the picture with a gap of 4: in a plain column a 16-pixel picture
    // starts at left + 1 and the text at left + 21.
    textLeft = pictureLeft + cell->picture->GetWidth() + 4;
  }
  RECT text{textLeft, rect.top, rect.right, rect.bottom};
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  // Disabled text colour wins over the selected one, although the selection background is still
  // drawn.
  const COLORREF colour = !IsWindowEnabled() ? m_disabledText : selected ? m_selectionText : m_textColour;
  const COLORREF oldColour = dc.SetTextColor(colour);
  UINT align = 0;
  const int format = m_columns[static_cast<size_t>(column)].format;
  if (format == LVCFMT_RIGHT) align = DT_RIGHT;
  if (format == LVCFMT_CENTER) align = DT_CENTER;
  dc.DrawText(cell->text, &text, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
}

// ---- input ----

void CGraphListCtrl::OnCellClick(int, int) {}

void CGraphListCtrl::NotifyParent(WPARAM wParam, LPARAM lParam) {
  if (CWindow* parent = GetParent()) ::PostMessage(parent->GetSafeHwnd(), WM_PREVIEW_NOTIFY, wParam, lParam);
}

// A click on the check box toggles it and then still goes through selection and OnCellClick, so
// overrides see such clicks as well.
void CGraphListCtrl::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  int column = -1;
  const int row = HitTest(point, &column);
  if (row < 0) return;
  if (column == 0 && m_checkBoxes) {
    // The picture's width can change the size of the square, so it is loaded before the hit range
    // is computed.
    CheckPicture();
    const RECT cell = GetCellRect(row, 0);
    const int side = GetCheckBoxSide();
    if (point.x >= cell.left + 3 && point.x < cell.left + side + 3) SetCheck(row, !GetCheck(row));
  }
  // Lists without LVS_SINGLESEL add or take away a row with Ctrl held.
  if ((flags & MK_CONTROL) != 0 && (GetStyle() & LVS_SINGLESEL) == 0) {
    SetItemSelected(row, !IsItemSelected(row));
  } else {
    SelectItem(row);
  }
  OnCellClick(row, column);
}

void CGraphListCtrl::OnLButtonDblClk(UINT, POINT point) {
  int row = HitTest(point);
  if (row < 0) row = GetSelectedItem();
  if (CWindow* parent = GetParent()) {
    ::PostMessage(parent->GetSafeHwnd(), WM_LIST_NOTIFY, static_cast<WPARAM>(static_cast<INT_PTR>(row)), 0);
  }
}

BOOL CGraphListCtrl::OnMouseWheel(UINT, short delta, POINT) {
  const int maxTop = std::max(0, GetItemCount() - VisibleRows());
  // One notch of 120 moves three rows, and a positive delta moves towards the top. Integer
  // division drops parts of a notch. The clamp stops at the point where the last row is fully in
  // view.
  const int top = std::clamp(m_top - delta / WHEEL_DELTA * 3, 0, maxTop);
  if (top != m_top) {
    m_top = top;
    Invalidate(FALSE);
  }
  return TRUE;
}

void CGraphListCtrl::OnKeyDown(UINT vk, UINT, UINT) {
  switch (vk) {
    case VK_TAB:
      if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
        ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
      }
      break;
    case VK_UP:
    case VK_DOWN:
      if (GetItemCount() > 0) {
        // Without a focused row, Down starts from -1 and lands on row 0, while Up starts from the
        // count and lands on the last row. At either end the clamp selects the same row again
        // instead of wrapping.
        const int from = m_focused < 0 ? (vk == VK_DOWN ? -1 : GetItemCount()) : m_focused;
        SelectItem(std::clamp(from + (vk == VK_DOWN ? 1 : -1), 0, GetItemCount() - 1));
      }
      break;
    case VK_SPACE:
      if (m_checkBoxes && m_focused >= 0) SetCheck(m_focused, !GetCheck(m_focused));
      break;
    default: break;
  }
}

void CGraphListCtrl::OnSetFocus(CWindow*) {
  // The manager is told only while it has an owner window; the repaint is needed in both cases for
  // the focused row's rectangle.
  if (GetGraphFocusManager().GetOwnerWindow()) GetGraphFocusManager().SetFocusControl(GetParent(), this);
  Invalidate(FALSE);
}

void CGraphListCtrl::OnKillFocus(CWindow*) {
  SetFocused(FALSE);
  Invalidate(FALSE);
}
