// Mouse, keyboard, selection, focus and in-place editing of the grid.
#include <algorithm>
#include <cstdlib>

#include "skin/grid/grid_ctrl.h"
#include "skin/grid/grid_in_place_edit.h"
#include "skin/grid/grid_title_tip.h"

namespace {

// GetKeyState sets the high bit of its SHORT while the key is held, which makes the value
// negative.
bool KeyDown(int vk) { return ::GetKeyState(vk) < 0; }

// The range is inclusive on either side: with a range of 3, 13 is near 10 and 14 is not.
bool Near(int a, int b, int range) { return std::abs(a - b) <= range; }

}  // namespace

// ---- messages ----------------------------------------------------------------------

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      OnHScroll(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case kGetDlgCode:
      // Tab is claimed only while Ctrl is up, so Ctrl+Tab is left out of what the grid asks for.
      if (m_handleTab && !KeyDown(VK_CONTROL)) return kDlgcWantArrows | kDlgcWantTab | kDlgcWantChars;
      return kDlgcWantArrows | kDlgcWantChars;
    case WM_SYSCOLORCHANGE:
      OnSysColorChange();
      Invalidate();
      return 0;
    case kDeleteEditors:
      // Destroys the editors parked by CreateCellEditor and OnEndInPlaceEdit. The message is
      // posted, so it runs after the calls made from inside those editors have returned.
      m_endedEdits.clear();
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const GRID_NMHDR*>(lParam);
      // The common header is checked first; only a match on id and code allows the cast to the
      // larger GV_DISPINFO. Other notices go on to the base class.
      if (header && header->idFrom == kEditId && header->code == GVN_ENDLABELEDIT) {
        OnEndInPlaceEdit(*reinterpret_cast<const GV_DISPINFO*>(lParam));
        return 0;
      }
      break;
    }
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

BOOL CGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Reports each change while the editor is still open, with the focus cell as position. The cell
  // itself gets the text later, in CommitCellEdit.
  if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) {
    SendCellChanged(static_cast<WPARAM>(m_focusCell.row), static_cast<LPARAM>(m_focusCell.col));
    return TRUE;
  }
  return CWindow::OnCommand(wParam, lParam);
}

CWindow* CGridCtrl::NotifyTarget() const { return GetParent(); }

void CGridCtrl::SendNotify(int code, int row, int col) {
  // Without a window or a parent the notice is dropped. SendMessage returns only after the parent
  // has handled it, so nm can live on the stack, but the parent must not keep the pointer.
  if (!GetSafeHwnd()) return;
  CWindow* target = NotifyTarget();
  if (!target) return;
  NM_GRIDVIEW nm;
  nm.hdr.hwndFrom = GetSafeHwnd();
  nm.hdr.idFrom = GetDlgCtrlID();
  nm.hdr.code = code;
  nm.row = row;
  nm.col = col;
  ::SendMessage(target->GetSafeHwnd(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CGridCtrl::SendCellChanged(WPARAM wParam, LPARAM lParam) {
  if (CWindow* parent = GetParent()) ::SendMessage(parent->GetSafeHwnd(), WM_GRID_CELL_CHANGED, wParam, lParam);
}

// ---- focus and selection ----------------------------------------------------------------

void CGridCtrl::RedrawFixedHeadings(int row, int col, bool columnChanged, bool rowChanged) {
  // The flags limit the repaint: a move within one row leaves the row's headings alone and redraws
  // just those of the old and new columns.
  if (columnChanged) {
    for (int r = 0; r < m_fixedRows; ++r) RedrawCell(r, col);
  }
  if (rowChanged) {
    for (int c = 0; c < m_fixedCols; ++c) RedrawCell(row, c);
  }
}

// Moves the focus and returns the cell that had it. An invalid position such as (-1, -1) clears
// the focus. The order matters to the parent: GVN_SELCHANGING goes out while m_focusCell is still
// the old cell, GVN_SELCHANGED once it is the new one. Setting the same cell again does nothing
// and sends nothing.
CGridCellId CGridCtrl::SetFocusCell(int row, int col) {
  const CGridCellId previous = m_focusCell;
  const CGridCellId cell(row, col);
  if (cell == m_focusCell) return previous;
  if (IsValid(previous)) {
    SendNotify(GVN_SELCHANGING, previous.row, previous.col);
    SetItemState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~GVIS_FOCUSED);
    RedrawCell(previous.row, previous.col);
    RedrawFixedHeadings(previous.row, previous.col, previous.col != col, previous.row != row);
  }
  m_focusCell = cell;
  if (IsValid(cell)) {
    SetItemState(row, col, GetItemState(row, col) | GVIS_FOCUSED);
    RedrawCell(row, col);
    RedrawFixedHeadings(row, col, previous.col != col, previous.row != row);
    // The merged title row repaints whenever the focus moves elsewhere.
    if (row != 1 && IsCellVisible(1, 1)) InvalidateCellRect(1, 1);
    SendNotify(GVN_SELCHANGED, row, col);
  }
  return previous;
}

BOOL CGridCtrl::IsCellSelected(int row, int col) const { return (GetItemState(row, col) & GVIS_SELECTED) != 0; }

void CGridCtrl::ResetSelectedRange() {
  SetSelectedRange(-1, -1, -1, -1);
  SetFocusCell(-1, -1);
}

// Makes the selection equal to the range, plus the cells remembered in m_prevSelectedCells unless
// single selection is on. An invalid range adds no cells, so passing -1 for all four bounds serves
// to deselect.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, BOOL) {
  if (!m_enableSelection) return;
  const CGridCellRange range(minRow, minCol, maxRow, maxCol);
  // The loop walks a copy, so it stays valid even if SetItemState alters m_selectedCells.
  const CellMap current = m_selectedCells;
  for (const auto& [key, cell] : current) {
    if (!IsValid(cell)) continue;
    if (!range.InRange(cell.row, cell.col)) {
      SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
      RedrawCell(cell.row, cell.col);
    }
  }
  // Cells kept by a Ctrl press may have just been deselected as lying outside the range. With
  // (2,2) selected, a Ctrl drag over (5,5) to (6,5) drops (2,2) above and puts it back here.
  if (!m_singleSelection) {
    for (const auto& [key, cell] : m_prevSelectedCells) {
      if (!IsValid(cell)) continue;
      SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_SELECTED);
      RedrawCell(cell.row, cell.col);
    }
  }
  if (IsValid(range)) {
    for (int row = minRow; row <= maxRow; ++row) {
      for (int col = minCol; col <= maxCol; ++col) {
        const UINT state = GetItemState(row, col);
        // Cells already selected are skipped, which spares their repaint while a drag grows the
        // range.
        if (state & GVIS_SELECTED) continue;
        SetItemState(row, col, state | GVIS_SELECTED);
        RedrawCell(row, col);
      }
    }
  }
}

CGridCellRange CGridCtrl::GetSelectedCellRange() const {
  // Starts inverted so that the first cell sets all four bounds. Cells (2,3) and (4,1) give rows 2
  // to 4 and columns 1 to 3, a box that also covers unselected cells. With no selection the
  // minimums stay above the maximums, which callers must expect.
  CGridCellRange range(m_rows, m_cols, -1, -1);
  for (const auto& [key, cell] : m_selectedCells) {
    range.minRow = std::min(range.minRow, cell.row);
    range.minCol = std::min(range.minCol, cell.col);
    range.maxRow = std::max(range.maxRow, cell.row);
    range.maxCol = std::max(range.maxCol, cell.col);
  }
  return range;
}

void CGridCtrl::SelectAllCells() {
  if (!m_enableSelection) return;
  SetSelectedRange(m_fixedRows, m_fixedCols, m_rows - 1, m_cols - 1);
}

// Turns the cell under the pointer, or the next cell of a key press, into a range. m_mouseMode
// gives the shape and m_selectionStartCell the fixed end, so both must be set before the call.
void CGridCtrl::OnSelecting(const CGridCellId& cell) {
  if (!m_enableSelection) return;
  switch (m_mouseMode) {
    case kSelectAll: SelectAllCells(); break;
    case kSelectCols:
      if (cell.col >= m_fixedCols) {
        // The anchor may lie on either side of the cell: anchor column 5 and pointer column 3
        // select columns 3 to 5.
        SetSelectedRange(m_fixedRows, std::min(m_selectionStartCell.col, cell.col), m_rows - 1,
                         std::max(m_selectionStartCell.col, cell.col));
      }
      break;
    case kSelectRows:
      if (cell.row >= m_fixedRows) {
        // A list with single selection ignores the anchor, so a drag moves the one selected row
        // and does not extend it.
        if (m_listMode && m_singleSelection) {
          SetSelectedRange(cell.row, m_fixedCols, cell.row, m_cols - 1);
        } else {
          SetSelectedRange(std::min(m_selectionStartCell.row, cell.row), m_fixedCols,
                           std::max(m_selectionStartCell.row, cell.row), m_cols - 1);
        }
      }
      break;
    case kSelectCells:
      if (cell.row >= m_fixedRows && cell.col >= m_fixedCols) {
        SetSelectedRange(std::min(m_selectionStartCell.row, cell.row), std::min(m_selectionStartCell.col, cell.col),
                         std::max(m_selectionStartCell.row, cell.row), std::max(m_selectionStartCell.col, cell.col));
      }
      break;
    default: break;
  }
}

// ---- mouse ---------------------------------------------------------------------------------

bool CGridCtrl::MouseOverColumnResizeArea(POINT point) const {
  // Column dividers can be caught only within the heading rows.
  if (!m_allowColResize || point.y >= GetFixedRowHeight()) return false;
  const CGridCellId cell = GetCellFromPoint(point, TRUE);
  POINT origin{};
  if (!IsValid(cell) || !GetCellOrigin(cell.row, cell.col, &origin)) return false;
  const int end = origin.x + GetColumnWidth(cell.col);
  // The first pixels of a column belong to the divider before it, which column 0 does not have.
  // For a column at x 100, 50 wide, with a range of 3, points 100 to 103 and those from 147 on
  // count as divider.
  if (point.x - origin.x <= m_resizeCaptureRange && cell.col != 0) return true;
  return end - point.x <= m_resizeCaptureRange;
}

bool CGridCtrl::MouseOverRowResizeArea(POINT point) const {
  // The same test as for columns, turned: it works within the heading columns, and row 0 has no
  // divider above it.
  if (!m_allowRowResize || point.x >= GetFixedColumnWidth()) return false;
  const CGridCellId cell = GetCellFromPoint(point, TRUE);
  POINT origin{};
  if (!IsValid(cell) || !GetCellOrigin(cell.row, cell.col, &origin)) return false;
  const int end = origin.y + GetRowHeight(cell.row);
  if (point.y - origin.y <= m_resizeCaptureRange && cell.row != 0) return true;
  return end - point.y <= m_resizeCaptureRange;
}

void CGridCtrl::UpdateDividerMode(POINT point) {
  // Columns are tested first, so a point near both kinds of divider in the corner resizes the
  // column.
  if (MouseOverColumnResizeArea(point)) {
    SetCursor(IDC_SIZEWE);
    m_mouseMode = kOverColDivide;
  } else if (MouseOverRowResizeArea(point)) {
    SetCursor(IDC_SIZENS);
    m_mouseMode = kOverRowDivide;
  } else if (m_mouseMode != kNothing) {
    SetCursor(IDC_ARROW);
    m_mouseMode = kNothing;
  }
}

// Starts one of three things: an edit that waits for the button to come up, a divider drag, or a
// selection drag. It leaves the choice in m_mouseMode, from which OnMouseMove and OnLButtonUp
// carry on.
void CGridCtrl::OnLButtonDown(UINT flags, POINT point) {
  m_leftClickDownPoint = point;
  m_leftClickDownCell = GetCellFromPoint(point, TRUE);
  if (!IsValid(m_leftClickDownCell)) return;
  // With Shift the range grows from the current focus cell, so this must be read before
  // SetFocusCell moves the focus below.
  m_selectionStartCell = (flags & MK_SHIFT) ? m_focusCell : m_leftClickDownCell;
  // Taking the focus also ends an open editor, whose OnKillFocus then reports its text.
  SetFocus();
  // A press on the focus cell only arms the edit. It returns before the capture and the timer are
  // set, and OnLButtonUp opens the editor.
  if (m_leftClickDownCell == m_focusCell) {
    m_mouseMode = kPrepareEdit;
    return;
  }
  if (m_mouseMode != kOverColDivide && m_mouseMode != kOverRowDivide) {
    // Clearing the focus first makes the new cell differ in row and column, so its row and column
    // headings are both redrawn. It also lets GVN_SELCHANGED go out when the clamped cell below is
    // the one that already had the focus.
    SetFocusCell(-1, -1);
    // A heading cannot hold the focus: with 2 fixed rows, a press on (0,3) puts it on (2,3).
    SetFocusCell(std::max(m_leftClickDownCell.row, m_fixedRows), std::max(m_leftClickDownCell.col, m_fixedCols));
  }
  SetCapture();
  // Finds a divider even when no mouse move over it came before the press.
  if (m_mouseMode == kNothing) UpdateDividerMode(point);
  if (m_mouseMode == kOverColDivide || m_mouseMode == kOverRowDivide) {
    const bool column = m_mouseMode == kOverColDivide;
    // Must be set before MoveTrackLine, which takes the line's direction from it.
    m_mouseMode = column ? kSizingCol : kSizingRow;
    MoveTrackLine(point);
    // A press just after a divider resizes the column (row) before it.
    POINT origin{};
    GetCellOrigin(m_leftClickDownCell.row, m_leftClickDownCell.col, &origin);
    // A reference, so the step back changes m_leftClickDownCell itself and OnLButtonUp resizes the
    // right column or row. With column 4 starting at 200 and a range of 3, a press at 202 picks
    // column 3.
    int& index = column ? m_leftClickDownCell.col : m_leftClickDownCell.row;
    if (Near(column ? point.x : point.y, column ? origin.x : origin.y, m_resizeCaptureRange) && index > 0) {
      index -= 1;
    }
    // The pointer stays right of (below) the resized one's start.
    RECT client{};
    GetClientRect(&client);
    // Asked again because the index may have moved back by one, and the limit must be the start of
    // the resized column or row.
    GetCellOrigin(m_leftClickDownCell.row, m_leftClickDownCell.col, &origin);
    m_cursorClip = client;
    if (column) {
      // The start may be scrolled out of view: at -20 the limit becomes 0. The inner max keeps the
      // upper bound from falling below 0 in an empty client area, as std::clamp needs ordered
      // bounds.
      m_cursorClip.left = std::clamp<LONG>(origin.x, 0, std::max<LONG>(0, client.right - 1));
    } else {
      m_cursorClip.top = std::clamp<LONG>(origin.y, 0, std::max<LONG>(0, client.bottom - 1));
    }
    m_cursorClipped = true;
  } else {
    // Without Ctrl a press starts a fresh selection; with it, SetSelectedRange keeps adding these
    // cells back during the drag.
    m_prevSelectedCells.clear();
    if (flags & MK_CONTROL) m_prevSelectedCells = m_selectedCells;
    if (m_leftClickDownCell.row < m_fixedRows) {
      OnHeadingRowClick(m_leftClickDownCell);
    } else if (m_leftClickDownCell.col < m_fixedCols) {
      OnHeadingColumnClick(m_leftClickDownCell);
    } else {
      m_mouseMode = m_listMode ? kSelectRows : kSelectCells;
      OnSelecting(m_leftClickDownCell);
    }
    // Drives scrolling while the pointer is held outside the cells. OnLButtonUp or
    // OnCaptureChanged stops it.
    m_timerId = SetTimer(kAutoScrollTimer, static_cast<UINT>(m_timerInterval));
  }
  m_lastMousePoint = point;
}

// Outside list mode a heading selects its column, or all cells from the corner. In list mode it
// sorts, if sorting is on, and selects nothing.
void CGridCtrl::OnHeadingRowClick(CGridCellId cell) {
  if (!m_listMode) {
    m_mouseMode = cell.col < m_fixedCols ? kSelectAll : kSelectCols;
    OnSelecting(cell);
  } else if (m_sortOnClick) {
    SetCursor(IDC_WAIT);
    // Repeated clicks on one heading flip the direction; another column starts ascending.
    if (cell.col == m_sortColumn) {
      m_sortAscending = !m_sortAscending;
    } else {
      m_sortAscending = TRUE;
      m_sortColumn = cell.col;
    }
    SortColumn(m_sortColumn, m_sortAscending);
    Invalidate();
    SetCursor(IDC_ARROW);
  }
}

// A row heading selects its row; a cell that is also in the fixed rows selects everything.
void CGridCtrl::OnHeadingColumnClick(CGridCellId cell) {
  m_mouseMode = cell.row < m_fixedRows ? kSelectAll : kSelectRows;
  OnSelecting(cell);
}

void CGridCtrl::OnMouseMove(UINT flags, POINT point) {
  if (flags & MK_LBUTTON) {
    // The button went down outside any cell, so there is no anchor to drag from.
    if (!IsValid(m_leftClickDownCell)) {
      m_lastMousePoint = point;
      return;
    }
    switch (m_mouseMode) {
      case kSelectAll:
      case kSelectCols:
      case kSelectRows:
      case kSelectCells: {
        const CGridCellId cell = GetCellFromPoint(point, TRUE);
        // Moves inside the focus cell are skipped, so the range is not rebuilt for every pixel.
        if (IsValid(cell) && !(cell == m_focusCell)) {
          OnSelecting(cell);
          // The focus follows the drag only over normal cells. Headings can still extend a row or
          // column selection but never get the focus here.
          if (cell.row >= m_fixedRows && cell.col >= m_fixedCols) SetFocusCell(cell);
        }
        break;
      }
      case kSizingCol:
      case kSizingRow:
        // Keeps the line from going before the start of the column or row being resized.
        point = ClipPoint(point);
        MoveTrackLine(point);
        break;
      default: break;
    }
  } else {
    UpdateDividerMode(point);
    if (m_mouseMode == kNothing && m_titleTips) ShowTitleTip(point);
  }
  m_lastMousePoint = point;
}

// Holds a point inside m_cursorClip during a resize and returns it unchanged otherwise. Right and
// bottom are exclusive: with left 40 and right 300, x 500 becomes 299 and x 10 becomes 40.
POINT CGridCtrl::ClipPoint(POINT point) const {
  if (!m_cursorClipped) return point;
  point.x = std::clamp<LONG>(point.x, m_cursorClip.left, std::max(m_cursorClip.left, m_cursorClip.right - 1));
  point.y = std::clamp<LONG>(point.y, m_cursorClip.top, std::max(m_cursorClip.top, m_cursorClip.bottom - 1));
  return point;
}

RECT CGridCtrl::TrackLineRect() const {
  RECT client{};
  GetClientRect(&client);
  return m_trackLineVertical ? RECT{m_trackLinePos, 0, m_trackLinePos + 2, client.bottom}
                             : RECT{0, m_trackLinePos, client.right, m_trackLinePos + 2};
}

// The window layer paints only from WM_PAINT: moving the line repaints the
// strip it left and the strip it goes to, and the paint inverts it.
void CGridCtrl::MoveTrackLine(POINT point) {
  // Must come before the fields change, because the old strip is worked out from the old position
  // and direction.
  HideTrackLine();
  m_trackLineShown = true;
  m_trackLineVertical = m_mouseMode == kSizingCol;
  m_trackLinePos = m_trackLineVertical ? point.x : point.y;
  const RECT strip = TrackLineRect();
  InvalidateRect(&strip, FALSE);
}

void CGridCtrl::HideTrackLine() {
  // Safe to call with no line shown, as OnLButtonUp does after every press.
  if (!m_trackLineShown) return;
  const RECT strip = TrackLineRect();
  m_trackLineShown = false;
  InvalidateRect(&strip, FALSE);
}

void CGridCtrl::ShowTitleTip(POINT point) {
  if (!m_titleTip) return;
  const CGridCellId cell = GetCellFromPoint(point, TRUE);
  if (!IsValid(cell)) return;
  // A cell covered by a merged block has its text in the block's master cell, so the tip is built
  // from that one.
  const CGridCellId master = MasterOf(cell.row, cell.col);
  const CGridCtrlCell* masterCell = GetCell(master.row, master.col);
  if (!masterCell) return;
  RECT rect{};
  if (masterCell->rowSpan > 0 || masterCell->colSpan > 0 || !(master == cell)) {
    // A merged block: its text over the block.
    if (!GetMergedRect(master.row, master.col, &rect)) return;
    m_titleTip->Show(rect, masterCell->text, 0, &rect, &masterCell->font);
    return;
  }
  if (!GetCellRect(cell.row, cell.col, &rect)) return;
  // The text rectangle: the cell less the image and the margin.
  RECT text = rect;
  // Only the left edge moves in, to where the text begins; the full cell rectangle is passed as
  // well.
  text.left += m_margin;
  m_titleTip->Show(text, masterCell->text, 0, &rect, &masterCell->font);
}

void CGridCtrl::OnLButtonUp(UINT flags, POINT point) {
  CWindow::OnLButtonUp(flags, point);
  // Must run before m_cursorClipped is cleared, or the size below would be taken from an unclipped
  // point.
  point = ClipPoint(point);
  m_cursorClipped = false;
  HideTrackLine();
  if (::GetCapture() == this) {
    ::ReleaseCapture();
    KillTimer(kAutoScrollTimer);
    m_timerId = 0;
  }
  if (m_mouseMode == kPrepareEdit) {
    // Cleared before the editor opens, so calls made from OnEditCell see no mouse action in
    // progress.
    m_mouseMode = kNothing;
    OnEditCell(m_focusCell.row, m_focusCell.col, VK_LBUTTON);
  } else if (m_mouseMode == kSizingCol) {
    // A press and release on the same spot leaves the width as it was.
    if (point.x != m_leftClickDownPoint.x || point.y != m_leftClickDownPoint.y) {
      POINT origin{};
      if (GetCellOrigin(m_leftClickDownCell.row, m_leftClickDownCell.col, &origin)) {
        // The new width is the distance from the column's start: starting at 100 and released at
        // 180, it becomes 80. It cannot go below 0.
        SetColumnWidth(m_leftClickDownCell.col, std::max<int>(0, point.x - origin.x));
        ResetScrollBars();
        Invalidate();
      }
    }
  } else if (m_mouseMode == kSizingRow) {
    if (point.x != m_leftClickDownPoint.x || point.y != m_leftClickDownPoint.y) {
      POINT origin{};
      if (GetCellOrigin(m_leftClickDownCell.row, m_leftClickDownCell.col, &origin)) {
        SetRowHeight(m_leftClickDownCell.row, std::max<int>(0, point.y - origin.y));
        ResetScrollBars();
        Invalidate();
      }
    }
  }
  m_mouseMode = kNothing;
  SetCursor(IDC_ARROW);
  // Sends the parent a WM_COMMAND with notification code 0, the form of a button click. It is
  // posted, so the parent handles it after this method has returned.
  if (IsValid(m_leftClickDownCell)) {
    if (CWindow* target = NotifyTarget()) {
      ::PostMessage(target->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0),
                    reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
  }
}

void CGridCtrl::OnLButtonDblClk(UINT flags, POINT point) {
  if (m_mouseMode == kOverColDivide) {
    CGridCellId cell = GetCellFromPoint(point, TRUE);
    POINT origin{};
    // The same rule as in OnLButtonDown: just after a divider, the column before it is meant.
    if (GetCellOrigin(cell.row, cell.col, &origin) && Near(point.x, origin.x, m_resizeCaptureRange) && cell.col > 0) {
      cell.col -= 1;
    }
    AutoSizeColumn(cell.col);
    Invalidate();
  } else if (m_mouseMode == kOverRowDivide) {
    CGridCellId cell = GetCellFromPoint(point, TRUE);
    POINT origin{};
    if (GetCellOrigin(cell.row, cell.col, &origin) && Near(point.y, origin.y, m_resizeCaptureRange) && cell.row > 0) {
      cell.row -= 1;
    }
    AutoSizeRow(cell.row);
    Invalidate();
  } else if (m_mouseMode == kNothing) {
    // The cell of the last press decides whether this is a double click on a normal cell; the one
    // edited is the focus cell.
    if (IsValid(m_leftClickDownCell) && m_leftClickDownCell.row >= m_fixedRows &&
        m_leftClickDownCell.col >= m_fixedCols) {
      OnEditCell(m_focusCell.row, m_focusCell.col, VK_LBUTTON);
    } else if (m_listMode) {
      const CGridCellId cell = GetCellFromPoint(point, TRUE);
      // In a list, a double click on a row heading edits the heading itself.
      if (IsValid(cell) && cell.col < m_fixedCols && cell.row >= m_fixedRows) OnEditCell(cell.row, cell.col, VK_LBUTTON);
    }
  }
  CWindow::OnLButtonDblClk(flags, point);
}

// Scrolls while a drag is held outside the cells. It sends the grid an arrow key to move the focus
// and scroll, then extends the selection to the cell at that edge. OnKeyDown leaves the selection
// alone here because m_mouseMode is not kNothing during a drag.
void CGridCtrl::OnTimer(UINT_PTR id) {
  if (id != kAutoScrollTimer) {
    CWindow::OnTimer(id);
    return;
  }
  RECT client{};
  GetClientRect(&client);
  const int fixedHeight = GetFixedRowHeight();
  const int fixedWidth = GetFixedColumnWidth();
  // The last known position is used, so scrolling goes on while the pointer rests without new
  // mouse moves.
  POINT p = m_lastMousePoint;
  // Brings a point far outside back to the client area so that the hit test can find a cell: in a
  // client 300 wide, x 500 becomes 299.
  auto clampX = [&](int x) { return std::clamp<int>(x, 0, client.right - 1); };
  auto clampY = [&](int y) { return std::clamp<int>(y, 0, client.bottom - 1); };
  // One direction is served per tick, vertical before horizontal.
  if (p.y > client.bottom) {
    SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    OnSelecting(GetCellFromPoint(POINT{clampX(p.x), client.bottom - 1}, TRUE));
  } else if (p.y < fixedHeight) {
    SendMessage(WM_KEYDOWN, VK_UP, 0);
    OnSelecting(GetCellFromPoint(POINT{clampX(p.x), fixedHeight + 1}, TRUE));
  } else if (p.x > client.right) {
    SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    OnSelecting(GetCellFromPoint(POINT{client.right - 1, clampY(p.y)}, TRUE));
  } else if (p.x < fixedWidth) {
    SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    OnSelecting(GetCellFromPoint(POINT{fixedWidth + 1, clampY(p.y)}, TRUE));
  }
}

void CGridCtrl::OnCaptureChanged(CWindow* newCapture) {
  // Losing the capture to another window ends the scrolling. An m_timerId of 0 means that no timer
  // is running.
  if (newCapture != this && m_timerId) {
    KillTimer(kAutoScrollTimer);
    m_timerId = 0;
  }
  CWindow::OnCaptureChanged(newCapture);
}

// ---- keyboard -------------------------------------------------------------------------------------

void CGridCtrl::OnChar(UINT ch, UINT repeat, UINT flags) {
  // Control characters other than Backspace and Enter type nothing.
  const bool typed = ch >= 0x20 ? ch != 0x7F : (ch == VK_BACK || ch == VK_RETURN);
  // Typing opens the editor on the focus cell with this character. It is refused during a mouse
  // action and with Ctrl held, where OnKeyDown has its shortcuts.
  if (!KeyDown(VK_CONTROL) && m_mouseMode == kNothing && !(m_handleTab && ch == VK_TAB) && typed) {
    OnEditCell(m_focusCell.row, m_focusCell.col, ch);
  }
  CWindow::OnChar(ch, repeat, flags);
}

void CGridCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // Every key below works from the focus cell, so without one the base class gets them all.
  if (!IsValid(m_focusCell)) {
    CWindow::OnKeyDown(vk, repeat, flags);
    return;
  }
  // Ctrl with any other key falls through and is treated as a plain key.
  if (KeyDown(VK_CONTROL)) {
    switch (vk) {
      case 'A': SelectAllCells(); return;
      case 'C': CopySelection(); return;
      case 'V':
        PasteClipboard();
        // Paste, cut and delete are reported with 0, 0 in place of a cell position.
        SendCellChanged(0, 0);
        return;
      case 'X':
        CutSelection();
        SendCellChanged(0, 0);
        return;
      default: break;
    }
  }
  // The switch only works out the target; the selection, focus and scrolling change after it.
  CGridCellId next = m_focusCell;
  const bool shift = KeyDown(VK_SHIFT);
  enum { kNoWrap, kWrapUp, kWrapDown } wrap = kNoWrap;
  switch (vk) {
    case VK_TAB:
      if (!m_handleTab) {
        CWindow::OnKeyDown(vk, repeat, flags);
        return;
      }
      if (shift) {
        if (next.col > m_fixedCols) {
          next.col -= 1;
        } else if (next.col == m_fixedCols && next.row > m_fixedRows) {
          // Steps back from the first normal column to the end of the row above. With one fixed
          // column and five in all, (3,1) goes to (2,4); Tab does the reverse.
          next.row -= 1;
          next.col = m_cols - 1;
          wrap = kWrapUp;
        } else {
          CWindow::OnKeyDown(vk, repeat, flags);
          return;
        }
      } else {
        if (next.col < m_cols - 1) {
          next.col += 1;
        } else if (next.col == m_cols - 1 && next.row < m_rows - 1) {
          next.row += 1;
          next.col = m_fixedCols;
          wrap = kWrapDown;
        } else {
          // At the last cell Tab is handed to the base class and the focus cell stays.
          CWindow::OnKeyDown(vk, repeat, flags);
          return;
        }
      }
      break;
    case VK_PRIOR: {
      const int before = GetTopleftNonFixedCell().row;
      SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
      // The focus moves by as many rows as the view really scrolled, which keeps it at the same
      // height on screen. If the top row goes from 21 to 11, a focus on row 25 goes to 15. When
      // nothing scrolled, it jumps to the first normal row.
      const int moved = before - GetTopleftNonFixedCell().row;
      next.row = moved > 0 ? std::max(m_fixedRows, next.row - moved) : m_fixedRows;
      break;
    }
    case VK_NEXT: {
      const int before = GetTopleftNonFixedCell().row;
      SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
      const int moved = GetTopleftNonFixedCell().row - before;
      // The mirror of page up: the target is capped at the last row, which is also taken when the
      // view could not scroll.
      next.row = moved > 0 ? std::min(m_rows - 1, next.row + moved) : m_rows - 1;
      break;
    }
    case VK_END:
      SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
      next.row = m_rows - 1;
      break;
    case VK_HOME:
      SendMessage(WM_VSCROLL, SB_TOP, 0);
      next.row = m_fixedRows;
      break;
    case VK_DOWN:
      if (next.row < m_rows - 1) next.row += 1;
      break;
    case VK_UP:
      if (next.row > m_fixedRows) next.row -= 1;
      break;
    case VK_RIGHT:
      if (next.col < m_cols - 1) next.col += 1;
      break;
    case VK_LEFT:
      if (next.col > m_fixedCols) next.col -= 1;
      break;
    case VK_DELETE:
      ClearSelection();
      SendCellChanged(0, 0);
      return;
    default:
      CWindow::OnKeyDown(vk, repeat, flags);
      return;
  }
  // At an edge of the grid the target is the old cell, so selection and focus stay untouched.
  if (next == m_focusCell) return;
  // During a mouse drag the drag owns the selection, and the key moves only the focus.
  if (m_mouseMode == kNothing) {
    m_prevSelectedCells.clear();
    m_mouseMode = m_listMode ? kSelectRows : kSelectCells;
    // Without Shift the anchor moves along and one cell, or one row in list mode, is selected.
    // With Shift it stays: from anchor (3,2), going down to (5,2) selects rows 3 to 5. Shift+Tab
    // moves backwards, so it does not extend.
    if (!shift || vk == VK_TAB) m_selectionStartCell = next;
    OnSelecting(next);
    // The mode was borrowed for OnSelecting. Left set, it would make OnChar refuse typing and
    // later keys skip the selection.
    m_mouseMode = kNothing;
  }
  SetFocusCell(next);
  if (!IsCellVisible(next.row, next.col)) {
    EnsureCellVisible(next.row, next.col);
    switch (vk) {
      case VK_LEFT: SendMessage(WM_HSCROLL, SB_LINELEFT, 0); break;
      case VK_RIGHT: SendMessage(WM_HSCROLL, SB_LINERIGHT, 0); break;
      case VK_UP: SendMessage(WM_VSCROLL, SB_LINEUP, 0); break;
      case VK_DOWN: SendMessage(WM_VSCROLL, SB_LINEDOWN, 0); break;
      case VK_TAB:
        // A wrap jumps to the other end of a row, so the horizontal position goes to its maximum
        // when going back and to 0 when going forward.
        if (wrap == kWrapUp) {
          SetScrollPos(SB_HORZ, m_hScrollMax);
          SendMessage(WM_VSCROLL, SB_LINEUP, 0);
        } else if (wrap == kWrapDown) {
          SetScrollPos(SB_HORZ, 0);
          SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
        } else {
          SendMessage(WM_HSCROLL, shift ? SB_LINELEFT : SB_LINERIGHT, 0);
        }
        break;
      default: break;
    }
    Invalidate();
  }
}

// ---- editing --------------------------------------------------------------------------------------

void CGridCtrl::OnEditCell(int row, int col, UINT firstChar) {
  // Scrolls first, because the checks and the rectangle below need the cell in view.
  EnsureCellVisible(row, col);
  if (!IsValid(row, col) || !IsCellEditable(row, col) || !IsCellVisible(row, col)) return;
  RECT rect{};
  if (!GetCellRect(row, col, &rect)) return;
  const CGridCellId master = MasterOf(row, col);
  const CGridCtrlCell* masterCell = GetCell(master.row, master.col);
  // In a merged block the edit goes to the master cell and covers the whole block, whichever of
  // its cells was chosen.
  if (masterCell && (master.row != row || master.col != col || masterCell->rowSpan > 0 || masterCell->colSpan > 0)) {
    row = master.row;
    col = master.col;
    GetMergedRect(row, col, &rect);
    rect.left -= 1;
    rect.top -= 1;
  }
  // Sent before the format and text are read, so changes the parent makes to the cell in its
  // handler are picked up.
  SendNotify(GVN_BEGINLABELEDIT, row, col);
  const UINT format = GetItemFormat(row, col);
  DWORD style = ES_LEFT;
  if (format & DT_RIGHT) {
    style = ES_RIGHT;
  } else if (format & DT_CENTER) {
    style = ES_CENTER;
  }
  CreateCellEditor(rect, style, kEditId, row, col, GetItemText(row, col), firstChar);
}

void CGridCtrl::CreateCellEditor(const RECT& rect, DWORD style, UINT id, int row, int col, const std::string& text,
                                 UINT firstChar) {
  // A previous editor is hidden and parked, not destroyed, since this call may come from inside
  // its own handling. The posted message frees it later.
  if (m_inPlaceEdit) {
    m_inPlaceEdit->ShowWindow(SW_HIDE);
    m_endedEdits.push_back(std::move(m_inPlaceEdit));
    PostMessage(kDeleteEditors);
  }
  // The cell rectangle's right and bottom are its last pixels.
  const RECT area{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  m_inPlaceEdit = std::make_unique<CGridInPlaceEdit>(this, area, style, id, row, col, text, firstChar, m_editLimit,
                                                     m_logFont);
}

void CGridCtrl::CommitCellEdit(int row, int col, const std::string& text) {
  // Unchanged text, as after Esc, must not mark the cell as modified.
  if (GetItemText(row, col) == text) return;
  SetModified(TRUE, row, col);
  SetItemText(row, col, text);
}

void CGridCtrl::OnEndInPlaceEdit(const GV_DISPINFO& info) {
  if (!GetSafeHwnd()) return;
  // The editor is done: it goes once its own handling has returned.
  if (m_inPlaceEdit && m_inPlaceEdit->GetSafeHwnd() == info.hdr.hwndFrom) {
    m_inPlaceEdit->ShowWindow(SW_HIDE);
    m_endedEdits.push_back(std::move(m_inPlaceEdit));
    PostMessage(kDeleteEditors);
  }
  // info belongs to the editor's OnKillFocus, which is still waiting for this call, so its text
  // stays valid after the editor has been parked.
  CommitCellEdit(info.item.row, info.item.col, info.item.text);
  InvalidateCellRect(info.item.row, info.item.col);
  // Goes out after the commit, so the parent finds the new text in the cell.
  SendNotify(GVN_ENDLABELEDIT, info.item.row, info.item.col);
  const UINT key = static_cast<UINT>(info.item.lParam);
  switch (key) {
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // Replays the key that ended the edit as a grid key and opens the cell it leads to, so
      // editing carries on from cell to cell. The same key is passed as the opening one, which
      // selects the whole text there. Enter, Esc and a plain focus loss end the editing here.
      OnKeyDown(key, 1, 0);
      OnEditCell(m_focusCell.row, m_focusCell.col, key);
      break;
    default: break;
  }
}
