// Geometry, painting and scrolling of the grid.
#include <algorithm>
#include <memory>

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/draw_edge.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/grid/grid_ctrl.h"
#include "skin/grid/grid_in_place_edit.h"
#include "skin/grid/grid_mem_dc.h"
#include "skin/grid/grid_title_tip.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

}  // namespace

bool CGridCtrl::IsPrintingDC(const CDC& dc) { return dc.IsPrinting(); }

// ---- geometry ---------------------------------------------------------------------

CGridCellId CGridCtrl::GetTopleftNonFixedCell() const {
  // The scroll positions are in pixels, not rows: cells are passed one by one until their heights
  // or widths add up to the position, so a position inside a row rounds up to the next row. With
  // rows 20 high, one heading row and a position of 30, the sums are 20 and 40, and row 3 comes
  // out on top.
  const int vPos = GetScrollPos(SB_VERT);
  const int hPos = GetScrollPos(SB_HORZ);
  int row = m_fixedRows;
  int sum = 0;
  // The search stops at the last row, so a position past the end still leaves that row on view.
  // When the fixed rows are all the rows there are, the result is m_rows, which is not a valid
  // cell; the column works the same way.
  if (vPos > 0) {
    while (sum < vPos && row < m_rows - 1) sum += GetRowHeight(row++);
  }
  int col = m_fixedCols;
  sum = 0;
  if (hPos > 0) {
    while (sum < hPos && col < m_cols - 1) sum += GetColumnWidth(col++);
  }
  return CGridCellId(row, col);
}

// Gives the scrollable cells on view, counting a last row or column that the client edge cuts.
// With headings 20 high, rows of 30 and a client height of 100, the sums are 50, 80 and 110, so
// the third row is the last one and the bottom is held at 100.
CGridCellRange CGridCtrl::GetVisibleNonFixedCellRange(RECT* rect) const {
  RECT client{};
  GetClientRect(&client);
  const CGridCellId topLeft = GetTopleftNonFixedCell();
  int bottom = GetFixedRowHeight();
  int row = topLeft.row;
  for (; row < m_rows; ++row) {
    bottom += GetRowHeight(row);
    if (bottom >= client.bottom) {
      bottom = client.bottom;
      break;
    }
  }
  // Without a break the loop ends at m_rows, one past the last row. With no scrollable rows the
  // maximum ends up below the minimum, and loops from minimum to maximum then do nothing.
  const int maxRow = std::min(row, m_rows - 1);
  int right = GetFixedColumnWidth();
  int col = topLeft.col;
  for (; col < m_cols; ++col) {
    right += GetColumnWidth(col);
    if (right >= client.right) {
      right = client.right;
      break;
    }
  }
  const int maxCol = std::min(col, m_cols - 1);
  // The left and top are plain zeros and do not tell where the headings end. The right and bottom
  // are exclusive edges: the end of the last cell on view, or the client edge where that comes
  // first.
  if (rect) *rect = RECT{0, 0, right, bottom};
  return CGridCellRange(topLeft.row, topLeft.col, maxRow, maxCol);
}

CGridCellRange CGridCtrl::GetUnobstructedNonFixedCellRange() const {
  RECT client{};
  GetClientRect(&client);
  const CGridCellId topLeft = GetTopleftNonFixedCell();
  int bottom = GetFixedRowHeight();
  int row = topLeft.row;
  for (; row < m_rows; ++row) {
    bottom += GetRowHeight(row);
    if (bottom >= client.bottom) break;
  }
  int maxRow = std::min(row, m_rows - 1);
  // A row that the client edge cuts is left out, while one ending exactly on the edge stays in.
  // For a client height of 100, a sum of 110 drops the last row and a sum of 100 keeps it. The
  // test on zero keeps the index from going negative.
  if (maxRow > 0 && bottom > client.bottom) --maxRow;
  int right = GetFixedColumnWidth();
  int col = topLeft.col;
  for (; col < m_cols; ++col) {
    right += GetColumnWidth(col);
    if (right >= client.right) break;
  }
  int maxCol = std::min(col, m_cols - 1);
  if (maxCol > 0 && right > client.right) --maxCol;
  return CGridCellRange(topLeft.row, topLeft.col, maxRow, maxCol);
}

// Gives the client position of the cell's top left corner, or FALSE for a cell that is not in the
// grid or is scrolled off above or to the left. A cell beyond the right or bottom edge still gets
// its position, which GetMergedRect and EnsureCellVisible rely on.
BOOL CGridCtrl::GetCellOrigin(int row, int col, POINT* p) const {
  if (!IsValid(row, col)) return FALSE;
  // The scroll search is skipped for a corner cell, fixed in both directions, since neither test
  // below nor the sums use the top left cell then.
  const CGridCellId topLeft = (col >= m_fixedCols || row >= m_fixedRows) ? GetTopleftNonFixedCell() : CGridCellId();
  if ((row >= m_fixedRows && row < topLeft.row) || (col >= m_fixedCols && col < topLeft.col)) return FALSE;
  p->x = 0;
  if (col < m_fixedCols) {
    for (int i = 0; i < col; ++i) p->x += GetColumnWidth(i);
  } else {
    for (int i = 0; i < m_fixedCols; ++i) p->x += GetColumnWidth(i);
    // Scrollable columns are laid out from the first one on view, directly after the fixed ones,
    // so columns scrolled off add nothing.
    for (int i = topLeft.col; i < col; ++i) p->x += GetColumnWidth(i);
  }
  p->y = 0;
  if (row < m_fixedRows) {
    for (int i = 0; i < row; ++i) p->y += GetRowHeight(i);
  } else {
    for (int i = 0; i < m_fixedRows; ++i) p->y += GetRowHeight(i);
    for (int i = topLeft.row; i < row; ++i) p->y += GetRowHeight(i);
  }
  return TRUE;
}

BOOL CGridCtrl::GetCellRect(int row, int col, RECT* rect) const {
  POINT p{};
  if (!GetCellOrigin(row, col, &p)) return FALSE;
  rect->left = p.x;
  rect->top = p.y;
  // Right and bottom are inclusive: a column 50 wide at x 100 gives 100 to 149, and its neighbour
  // starts at 150. Code that hands such a rectangle to a call with exclusive edges has to add 1. A
  // row of height 0 gives a bottom one less than its top.
  rect->right = p.x + GetColumnWidth(col) - 1;
  rect->bottom = p.y + GetRowHeight(row) - 1;
  return TRUE;
}

BOOL CGridCtrl::IsCellVisible(int row, int col) const {
  if (!GetSafeHwnd()) return FALSE;
  RECT client{};
  GetClientRect(&client);
  const CGridCellId topLeft = GetTopleftNonFixedCell();
  // A negative column or row leaves that direction untested, so (-1, col) asks about the column
  // alone. A cell counts as visible as soon as its left and top edges are within the client area,
  // even if the rest is cut off.
  if (col >= 0) {
    int x = 0;
    if (col < m_fixedCols) {
      for (int i = 0; i < col; ++i) x += GetColumnWidth(i);
    } else {
      if (col < topLeft.col) return FALSE;
      x = GetFixedColumnWidth();
      for (int i = topLeft.col; i < col; ++i) x += GetColumnWidth(i);
    }
    if (x > client.right) return FALSE;
  }
  if (row < 0) return TRUE;
  int y = 0;
  if (row < m_fixedRows) {
    for (int i = 0; i < row; ++i) y += GetRowHeight(i);
  } else {
    if (row < topLeft.row) return FALSE;
    y = GetFixedRowHeight();
    for (int i = topLeft.row; i < row; ++i) y += GetRowHeight(i);
  }
  return y <= client.bottom;
}

// Maps a client point to a cell, with -1 in the direction that hits nothing: a negative
// coordinate, the space past the last cell, or a heading strip when fixed cells are not allowed.
// The row and column are found independently, so one of them can be valid while the other is -1.
CGridCellId CGridCtrl::GetCellFromPoint(POINT point, BOOL allowFixed) const {
  CGridCellId cell;
  const CGridCellId topLeft = GetTopleftNonFixedCell();
  const int fixedWidth = GetFixedColumnWidth();
  if (point.x < 0) {
    cell.col = -1;
  } else if (point.x < fixedWidth) {
    if (allowFixed) {
      int x = 0;
      int col = 0;
      for (; col < m_fixedCols; ++col) {
        x += GetColumnWidth(col);
        if (x > point.x) break;
      }
      cell.col = col;
    } else {
      cell.col = -1;
    }
  } else {
    int x = fixedWidth;
    int col = topLeft.col;
    for (; col < m_cols; ++col) {
      x += GetColumnWidth(col);
      // The strict comparison gives a boundary pixel to the next column, matching GetCellRect.
      // With two columns of 50 starting at 0, x 49 is in the first and x 50 in the second. A
      // column of width 0 adds nothing to the sum and so cannot be hit.
      if (x > point.x) break;
    }
    cell.col = col >= m_cols ? -1 : col;
  }
  const int fixedHeight = GetFixedRowHeight();
  if (point.y < 0) {
    cell.row = -1;
  } else if (point.y < fixedHeight) {
    if (!allowFixed) return CGridCellId(-1, cell.col);
    int y = 0;
    int row = 0;
    for (; row < m_fixedRows; ++row) {
      y += GetRowHeight(row);
      if (y > point.y) break;
    }
    cell.row = row;
  } else {
    int y = fixedHeight;
    int row = topLeft.row;
    for (; row < m_rows; ++row) {
      y += GetRowHeight(row);
      if (y > point.y) break;
    }
    cell.row = row >= m_rows ? -1 : row;
  }
  return cell;
}

BOOL CGridCtrl::InvalidateCellRect(int row, int col) {
  if (!GetSafeHwnd() || !m_allowDraw) return FALSE;
  RECT rect{};
  if (!GetCellRect(row, col, &rect)) return FALSE;
  // The cell rectangle has inclusive edges and InvalidateRect takes exclusive ones; without the
  // added pixel the last row and column of pixels, where the grid lines run, would stay stale.
  rect.right += 1;
  rect.bottom += 1;
  InvalidateRect(&rect, TRUE);
  return TRUE;
}

// The window layer paints only from WM_PAINT, so a cell is redrawn by
// invalidating it; the next paint draws it with its lines.
BOOL CGridCtrl::RedrawCell(int row, int col) {
  // GetCellRect refuses cells scrolled off above or to the left, but not those beyond the right or
  // bottom edge, so the visibility test is what filters out the latter.
  if (!m_allowDraw || !IsCellVisible(row, col)) return FALSE;
  return InvalidateCellRect(row, col);
}

// Either pointer may be null when that limit is not wanted. Any bar other than SB_VERT is taken as
// the horizontal one.
void CGridCtrl::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  const ScrollState& s = bar == SB_VERT ? m_vScroll : m_hScroll;
  if (minPos) *minPos = s.minPos;
  if (maxPos) *maxPos = s.maxPos;
}

int CGridCtrl::SetScrollPos(int bar, int pos) {
  ScrollState& s = bar == SB_VERT ? m_vScroll : m_hScroll;
  const int old = s.pos;
  // std::clamp needs a lower limit that is not above the upper one, hence the std::max. The
  // horizontal range stays 0 to 0, so a horizontal position is held at 0 here.
  s.pos = std::clamp(pos, s.minPos, std::max(s.minPos, s.maxPos));
  if (bar == SB_VERT) ShowVerticalBar();
  return old;
}

// The window's vertical bar shows the grid's own range and position: its
// positions run from 0 to the grid's maximum, with the scrollable height as
// its page, so that the thumb's share of the bar is the share of the rows
// on view. It shows only while there is something to scroll.
void CGridCtrl::ShowVerticalBar() {
  // The bars are made with the window, so a position set before that is kept in m_vScroll alone.
  if (!m_scrollBars) return;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nPage = m_vScroll.maxPos > 0 ? static_cast<UINT>(std::max(1, m_vScrollPage)) : 0;
  // A scroll bar with a page stops at nMax - nPage + 1, so the page less one is added to let the
  // thumb reach the grid's maximum. For a maximum of 500 and a page of 200, nMax is 699 and the
  // furthest position is 699 - 200 + 1 = 500.
  info.nMax = m_vScroll.maxPos > 0 ? m_vScroll.maxPos + static_cast<int>(info.nPage) - 1 : 0;
  info.nPos = m_vScroll.pos;
  m_scrollBars->SetScrollInfo(SB_VERT, info, TRUE);
}

bool CGridCtrl::IsScrollBarShown(int bar) const { return m_scrollBars && m_scrollBars->IsShown(bar); }

void CGridCtrl::ResetScrollBars() {
  // With redrawing off or no window the old ranges stay in force, so sizes changed in that time
  // count only from the next call made with drawing on.
  if (!m_allowDraw || !GetSafeHwnd()) return;
  RECT client{};
  GetClientRect(&client);
  const int fixedWidth = GetFixedColumnWidth();
  const int fixedHeight = GetFixedRowHeight();
  // When the headings fill the client area there is no scrollable page to measure, and the
  // previous range and position are kept.
  if (client.right <= fixedWidth || client.bottom <= fixedHeight) return;
  if (!IsValid(GetVisibleNonFixedCellRange())) {
    // Nothing left to scroll (no scrollable cells): the bar goes away.
    m_vScrollMax = 0;
    m_vScroll = ScrollState{};
    ShowVerticalBar();
    return;
  }
  const long hPage = client.right - fixedWidth;
  const long vPage = client.bottom - fixedHeight;
  const long vVirtual = GetVirtualHeight() - fixedHeight - 1;
  const long hVirtual = GetVirtualWidth() - fixedWidth - 1;
  // The maximum is the whole scrollable height less one, not less the page, so the last row can be
  // scrolled up to just below the headings. With 1000 pixels in all, headings of 20 and a client
  // height of 300, the page is 280 and the maximum 1000 - 20 - 1 = 979. If everything fits the
  // maximum is 0.
  m_vScrollMax = vVirtual > vPage ? static_cast<int>(vVirtual) : 0;
  m_hScrollMax = hVirtual > hPage ? static_cast<int>(hVirtual) : 0;
  m_vScrollPage = static_cast<int>(vPage);
  m_vScroll.minPos = 0;
  m_vScroll.maxPos = m_vScrollMax;
  // Setting the current position again clamps it to the new range and updates the bar. If rows
  // were removed and the maximum fell from 900 to 500, a position of 800 becomes 500. The range
  // must be stored first.
  SetScrollPos(SB_VERT, m_vScroll.pos);
  Invalidate();
}

// ---- scrolling ---------------------------------------------------------------------------

void CGridCtrl::OnVScroll(UINT code, UINT thumb) { ScrollAxis(SB_VERT, code, thumb); }

void CGridCtrl::OnHScroll(UINT code, UINT thumb) { ScrollAxis(SB_HORZ, code, thumb); }

// One scroll step on either axis: rows for SB_VERT, columns for SB_HORZ
// (the line, page, end and thumb codes have the same numbers on both).
// Only the scrollable part below or right of the fixed cells is redrawn.
void CGridCtrl::ScrollAxis(int bar, UINT code, UINT thumb) {
  // Moving the focus to the grid takes it from an in-place editor, which ends the edit before the
  // cells shift beneath it.
  if (::GetFocus() != this) SetFocus();
  if (m_titleTip) m_titleTip->Hide();
  const bool vertical = bar == SB_VERT;
  RECT client{};
  GetClientRect(&client);
  const int fixed = vertical ? GetFixedRowHeight() : GetFixedColumnWidth();
  const int page = static_cast<int>(vertical ? client.bottom : client.right) - fixed;
  const int max = vertical ? m_vScrollMax : m_hScrollMax;
  // Taken before the position changes: it gives the row or column that a line step passes over,
  // and lets the thumb case tell whether the picture has changed.
  const CGridCellId topLeft = GetTopleftNonFixedCell();
  const int first = vertical ? topLeft.row : topLeft.col;
  const int fixedCount = vertical ? m_fixedRows : m_fixedCols;
  auto lineSize = [&](int index) { return vertical ? GetRowHeight(index) : GetColumnWidth(index); };
  const int pos = GetScrollPos(bar);
  RECT scrolled = vertical ? RECT{client.left, fixed, client.right, client.bottom}
                           : RECT{fixed, client.top, client.right, client.bottom};
  switch (code) {
    case SB_LINEDOWN:
      if (pos < max) {
        // A line step is the size of the first cell on view, so it moves by one row whatever the
        // row heights are. With that row 20 high, a position of 40 becomes 60.
        int step = lineSize(first);
        // Row 0 may be hidden (height 0); a step over it moves a whole row.
        if (vertical && first == 0) step = m_defaultRowHeight;
        SetScrollPos(bar, pos + step);
        // On the horizontal axis the maximum can be positive while the range stays 0 to 0. The
        // position is then clamped back to where it was and nothing needs repainting.
        if (GetScrollPos(bar) == pos) break;
        InvalidateRect(&scrolled);
      }
      break;
    case SB_LINEUP:
      if (pos >= 1 && first > fixedCount) {
        // Going back uses the size of the cell just before the first one on view, the one about to
        // reappear. The test above ensures that this cell is a scrollable one.
        SetScrollPos(bar, std::max(0, pos - lineSize(first - 1)));
        InvalidateRect(&scrolled);
      }
      break;
    case SB_PAGEDOWN:
      if (pos < max) {
        // The new position may fall inside a row; GetTopleftNonFixedCell rounds it up, so the page
        // still begins with a whole row.
        SetScrollPos(bar, std::min(max, pos + page));
        InvalidateRect(&scrolled);
      }
      break;
    case SB_PAGEUP:
      if (pos >= 1) {
        SetScrollPos(bar, std::max(0, pos - page));
        InvalidateRect(&scrolled);
      }
      break;
    case SB_TOP:
      if (pos > 0) {
        SetScrollPos(bar, 0);
        Invalidate();
      }
      break;
    case SB_BOTTOM:
      if (pos < max) {
        SetScrollPos(bar, max);
        Invalidate();
      }
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      SetScrollPos(bar, static_cast<int>(thumb));
      // Positions that round to the same first cell give the same picture, so a drag repaints only
      // when that cell changes. With rows of 20, moving the thumb from 21 to 35 redraws nothing.
      if (!(GetTopleftNonFixedCell() == topLeft)) InvalidateRect(&scrolled);
      break;
    default: break;
  }
}

BOOL CGridCtrl::OnMouseWheel(UINT flags, short delta, POINT point) {
  // A setting of -1 scrolls by whole pages per notch instead of rows. One notch is a delta of 120,
  // and a positive delta scrolls up. The steps are posted, so they run after this handler has
  // returned.
  if (m_rowsPerWheelNotch == -1) {
    const int pages = delta / 120;
    for (int i = 0; i < pages; ++i) PostMessage(WM_VSCROLL, SB_PAGEUP, 0);
    for (int i = 0; i > pages; --i) PostMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  } else {
    // Multiplying before dividing lets part of a notch count: 3 rows with a delta of 60 give 180 /
    // 120 = 1 row. The division drops the remainder, and a delta of -120 gives -3, three steps
    // down.
    const int lines = (m_rowsPerWheelNotch * delta) / 120;
    for (int i = 0; i < lines; ++i) PostMessage(WM_VSCROLL, SB_LINEUP, 0);
    for (int i = 0; i > lines; --i) PostMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  }
  CWindow::OnMouseWheel(flags, delta, point);
  return TRUE;
}

void CGridCtrl::EnsureCellVisible(int row, int col) {
  if (!IsValid(row, col)) return;
  // The range is read once, and the loops send one line step for each row or column the cell lies
  // outside it. With the last row on view at 9 and row 12 wanted, three steps down follow.
  // SendMessage completes each step before the next, so the later rectangle test sees the final
  // position.
  const CGridCellRange visible = GetVisibleNonFixedCellRange();
  for (int i = 0; i < col - visible.maxCol; ++i) SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  for (int i = 0; i < visible.minCol - col; ++i) SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
  for (int i = 0; i < row - visible.maxRow; ++i) SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  for (int i = 0; i < visible.minRow - row; ++i) SendMessage(WM_VSCROLL, SB_LINEUP, 0);
  RECT rect{};
  RECT client{};
  GetClientRect(&client);
  if (GetCellRect(row, col, &rect)) {
    // The last cell of the visible range may be cut by the client edge, in which case the loops
    // above send nothing. One more step brings such a cell further in.
    if (rect.right > client.right) SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    if (rect.bottom > client.bottom) SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  }
}

void CGridCtrl::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // This comes before the guard so that the bars are laid out again for each size change,
  // including one that arrives while the grid is still handling another.
  if (m_scrollBars) m_scrollBars->Relayout();
  if (m_inSize) return;
  m_inSize = true;
  // Resizing ends an edit in progress.
  if (m_inPlaceEdit && ::GetFocus() == static_cast<CWindow*>(m_inPlaceEdit.get())) SetFocus();
  ResetScrollBars();
  m_inSize = false;
}

// ---- painting -----------------------------------------------------------------------------

BOOL CGridCtrl::OnEraseBkgnd(CDC&) { return TRUE; }

// Draws the whole client area on each paint. OnEraseBkgnd leaves the background alone because
// OnDraw fills it, cells and surroundings alike.
void CGridCtrl::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  auto draw = [&](CDC& target) {
    OnDraw(target, client);
    if (m_trackLineShown) {
      const RECT line = TrackLineRect();
      // The line is inverted over the finished grid, so it has to come after OnDraw; drawn
      // earlier, the cells would cover it.
      target.PatBlt(line.left, line.top, line.right - line.left, line.bottom - line.top, DSTINVERT);
    }
  };
  if (m_doubleBuffer) {
    CGridMemDC mem(dc, client, m_bkColour);
    draw(mem.Get());
  } else {
    draw(dc);
  }
}

// Works from back to front: backgrounds, corner, headings, scrollable cells, then grid lines. The
// order matters because DrawCell fills one pixel beyond its rectangle, to the right and below. The
// next cell covers that pixel, and the lines must come last to stay visible.
void CGridCtrl::OnDraw(CDC& dc, const RECT& clip) {
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  const int fixedWidth = GetFixedColumnWidth();
  const int fixedHeight = GetFixedRowHeight();
  RECT visRect{};
  const CGridCellRange visible = GetVisibleNonFixedCellRange(&visRect);
  const int minVisibleRow = visible.minRow;
  const int minVisibleCol = visible.minCol;

  // Background: heading strips, the cells, and what lies outside them.
  if (clip.left < fixedWidth) {
    dc.FillSolidRect(RECT{clip.left, 0, fixedWidth, visRect.bottom}, m_fixedBkColour);
  }
  if (clip.top < fixedHeight) {
    dc.FillSolidRect(RECT{fixedWidth - 1, 0, visRect.right, fixedHeight}, m_fixedBkColour);
  }
  {
    RECT cells{std::max<LONG>(fixedWidth, clip.left), std::max<LONG>(fixedHeight, clip.top),
               std::min(visRect.right, clip.right), std::min(visRect.bottom, clip.bottom)};
    if (cells.right > cells.left && cells.bottom > cells.top) dc.FillSolidRect(cells, m_textBkColour);
  }
  if (visRect.right < clip.right) dc.FillSolidRect(RECT{visRect.right, clip.top, clip.right, clip.bottom}, m_bkColour);
  if (visRect.bottom < clip.bottom) dc.FillSolidRect(RECT{clip.left, visRect.bottom, clip.right, clip.bottom}, m_bkColour);

  // Cell edges are inclusive from here on, and each cell starts at the previous edge plus 1. A
  // starting edge of -1 therefore puts the first cell at 0: a row 20 high runs from 0 to 19 and
  // the next starts at 20.
  RECT rect{};
  // Corner cells.
  rect.bottom = -1;
  for (int row = 0; row < m_fixedRows; ++row) {
    rect.top = rect.bottom + 1;
    rect.bottom = rect.top + GetRowHeight(row) - 1;
    rect.right = -1;
    for (int col = 0; col < m_fixedCols; ++col) {
      rect.left = rect.right + 1;
      rect.right = rect.left + GetColumnWidth(col) - 1;
      DrawFixedCell(dc, row, col, rect);
    }
  }
  // Heading columns of the visible rows.
  rect.bottom = fixedHeight - 1;
  for (int row = minVisibleRow; row <= visible.maxRow && row >= 0; ++row) {
    rect.top = rect.bottom + 1;
    rect.bottom = rect.top + GetRowHeight(row) - 1;
    if (rect.top > clip.bottom) break;
    // The edges are advanced before a row is skipped, since the position of each following row is
    // built on them.
    if (rect.bottom < clip.top) continue;
    rect.right = -1;
    for (int col = 0; col < m_fixedCols; ++col) {
      rect.left = rect.right + 1;
      rect.right = rect.left + GetColumnWidth(col) - 1;
      if (rect.left > clip.right) break;
      if (rect.right < clip.left) continue;
      DrawFixedCell(dc, row, col, rect);
    }
  }
  // Heading rows of the visible columns.
  rect.bottom = -1;
  for (int row = 0; row < m_fixedRows; ++row) {
    rect.top = rect.bottom + 1;
    rect.bottom = rect.top + GetRowHeight(row) - 1;
    if (rect.top > clip.bottom) break;
    if (rect.bottom < clip.top) continue;
    rect.right = fixedWidth - 1;
    for (int col = minVisibleCol; col <= visible.maxCol && col >= 0; ++col) {
      rect.left = rect.right + 1;
      rect.right = rect.left + GetColumnWidth(col) - 1;
      if (rect.left > clip.right) break;
      if (rect.right < clip.left) continue;
      DrawFixedCell(dc, row, col, rect);
    }
  }
  // Scrollable cells.
  rect.bottom = fixedHeight - 1;
  for (int row = minVisibleRow; row <= visible.maxRow && row >= 0; ++row) {
    rect.top = rect.bottom + 1;
    rect.bottom = rect.top + GetRowHeight(row) - 1;
    if (rect.top > clip.bottom) break;
    if (rect.bottom < clip.top) continue;
    rect.right = fixedWidth - 1;
    for (int col = minVisibleCol; col <= visible.maxCol && col >= 0; ++col) {
      rect.left = rect.right + 1;
      rect.right = rect.left + GetColumnWidth(col) - 1;
      if (rect.left > clip.right) break;
      if (rect.right < clip.left) continue;
      // Each visible cell of a merged block comes through here, and DrawCell paints the whole
      // block for it. The block is thus drawn even when its master cell is scrolled off.
      DrawCell(dc, row, col, rect);
    }
  }

  // Grid lines. While row 0 or 1 is at the top the column separators start
  // below row 1, so the merged title row shows none.
  CPen pen(PS_SOLID, 0, m_gridColour);
  CPen* oldPen = dc.SelectObject(&pen);
  // A value of 1 draws horizontal lines, 2 vertical ones and 3 both; other values draw none.
  if ((m_gridLines == 2 || m_gridLines == 3) && visible.maxCol >= 0) {
    int x = fixedWidth;
    for (int col = minVisibleCol; col <= visible.maxCol; ++col) {
      x += GetColumnWidth(col);
      int top = fixedHeight;
      // The line of the last visible column is exempt and runs the full height, so it still closes
      // the title row on the right.
      if ((minVisibleRow == 0 || minVisibleRow == 1) && col != visible.maxCol) {
        top = m_rows > 1 ? fixedHeight + GetRowHeight(1) : fixedHeight - 1;
      }
      // The line lies on the column's own last pixel: a column 50 wide at 100 brings x to 150 and
      // its line to 149.
      Line(dc, x - 1, top, x - 1, visRect.bottom);
    }
  }
  if ((m_gridLines == 1 || m_gridLines == 3) && visible.maxRow >= 0) {
    int y = fixedHeight;
    for (int row = minVisibleRow; row <= visible.maxRow; ++row) {
      y += GetRowHeight(row);
      Line(dc, fixedWidth, y - 1, visRect.right, y - 1);
    }
  }
  // The old pen has to go back into the device context before the local pen is destroyed at the
  // end of the function.
  dc.SelectObject(oldPen);
}

BOOL CGridCtrl::GetMergedRect(int masterRow, int masterCol, RECT* rect) const {
  const CGridCtrlCell* master = GetCell(masterRow, masterCol);
  if (!master) return FALSE;
  const CGridCellId topLeft = GetTopleftNonFixedCell();
  // A master scrolled off has no rectangle, so the block starts at its first row and column still
  // on view. For a master in row 2 with a rowSpan of 3 and row 4 on top, the rectangle runs from
  // row 4 to row 5.
  const int firstRow = masterRow < m_fixedRows ? masterRow : std::max(masterRow, topLeft.row);
  const int firstCol = masterCol < m_fixedCols ? masterCol : std::max(masterCol, topLeft.col);
  RECT first{};
  RECT last{};
  if (!GetCellRect(firstRow, firstCol, &first)) return FALSE;
  // Spans count the extra cells, so a rowSpan of 1 covers two rows and 0 is a single cell. The
  // last cell may lie beyond the client edge, but if it is itself scrolled off the call fails and
  // the rectangle is left as it was.
  if (!GetCellRect(masterRow + master->rowSpan, masterCol + master->colSpan, &last)) return FALSE;
  *rect = RECT{first.left, first.top, last.right, last.bottom};
  return TRUE;
}

BOOL CGridCtrl::DrawFixedCell(CDC& dc, int row, int col, RECT rect, BOOL) {
  if (!m_allowDraw) return FALSE;
  const CGridCellId master = MasterOf(row, col);
  UINT format = GetItemFormat(master.row, master.col);
  const CGridCtrlCell* masterCell = GetCell(master.row, master.col);
  if (!masterCell) return FALSE;
  if (masterCell->rowSpan > 0 || masterCell->colSpan > 0) {
    // The result can be ignored: on failure the rectangle stays that of the cell being drawn.
    GetMergedRect(master.row, master.col, &rect);
    if (master.row + masterCell->rowSpan <= m_fixedRows) {
      format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    }
  }
  row = master.row;
  col = master.col;
  const bool printing = IsPrintingDC(dc);
  // Backgrounds are not filled on a printer, leaving the paper colour behind the text.
  if (!printing) {
    dc.FillSolidRect(RECT{rect.left, rect.top, rect.right + 1, rect.bottom + 1},
                     masterCell->bkColour == kGridDefaultColour ? m_fixedBkColour : masterCell->bkColour);
  }
  dc.SetTextColor(masterCell->fgColour == kGridDefaultColour ? m_fixedTextColour : masterCell->fgColour);
  LOGFONT lf = masterCell->font;
  // A heading is emphasised, in heavier type with a sunken edge, when its row or column is that of
  // the focus cell. Moving the focus therefore changes how the old and new headings look, and both
  // need repainting.
  const bool focusHeading = IsValid(m_focusCell) && (m_focusCell.row == row || m_focusCell.col == col);
  if (focusHeading) lf.lfWeight = 600;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(lf);
  // If no font could be created, the text is drawn in whatever font the device context holds.
  // Otherwise the old font must be selected again before the function returns and the new one is
  // freed.
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  if (!focusHeading) {
    CPen light(PS_SOLID, 1, GetSysColor(COLOR_3DHIGHLIGHT));
    CPen dark(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
    // The original pen is kept from this first selection; the later switch to the dark pen must
    // not overwrite it. Light top and left edges with dark right and bottom ones make the heading
    // look raised.
    CPen* oldPen = dc.SelectObject(&light);
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.left, rect.top);
    dc.LineTo(rect.left, rect.bottom);
    dc.SelectObject(&dark);
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.right, rect.bottom);
    dc.LineTo(rect.left, rect.bottom);
    dc.SelectObject(oldPen);
  } else {
    RECT edge{rect.left, rect.top, rect.right + 2, rect.bottom + 2};
    DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_RECT);
  }
  rect.left += 1;
  rect.top += 1;
  rect.right -= 1;
  rect.bottom -= 1;
  dc.SetBkMode(TRANSPARENT);
  rect.left += m_margin;
  rect.right -= m_margin;
  // DrawText takes exclusive right and bottom edges, so the inclusive rectangle is widened by 1
  // again after the border and margin have been taken off.
  RECT text{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  dc.DrawText(masterCell->text, &text, format);
  if (oldFont) dc.SelectObject(oldFont);
  return TRUE;
}

BOOL CGridCtrl::DrawCell(CDC& dc, int row, int col, RECT rect, BOOL) {
  if (!m_allowDraw) return FALSE;
  const CGridCellId master = MasterOf(row, col);
  const CGridCtrlCell* cell = GetCell(master.row, master.col);
  if (!cell) return FALSE;
  // For any part of a merged block the master's text, colours and state are drawn over the whole
  // block.
  if (cell->rowSpan > 0 || cell->colSpan > 0) GetMergedRect(master.row, master.col, &rect);
  row = master.row;
  col = master.col;
  const bool printing = IsPrintingDC(dc);
  const COLORREF background = cell->bkColour == kGridDefaultColour ? m_textBkColour : cell->bkColour;
  COLORREF textColour = cell->fgColour == kGridDefaultColour ? m_textColour : cell->fgColour;
  // Taken before the focus branch shrinks the rectangle, so that the drop frame further down
  // surrounds the full cell.
  const RECT widened{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  // The focus state is tested before the selected one, so a cell with both gets the black frame
  // around a highlighted interior. On a printer neither state shows.
  if ((cell->state & GVIS_FOCUSED) && !printing) {
    // The edges are inclusive, so adding 2 fills one pixel beyond the cell: a right edge of 149
    // fills up to and including 150.
    dc.FillSolidRect(RECT{rect.left, rect.top, rect.right + 2, rect.bottom + 2}, background);
    dc.FrameRect(widened, CBrush(kBlack));
    rect.left += 1;
    rect.top += 1;
    rect.right -= 1;
    rect.bottom -= 1;
    textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
    dc.FillSolidRect(RECT{rect.left, rect.top, rect.right + 1, rect.bottom + 1}, GetSysColor(COLOR_HIGHLIGHT));
  } else if ((cell->state & GVIS_SELECTED) && !printing) {
    dc.FillSolidRect(RECT{rect.left, rect.top, rect.right + 2, rect.bottom + 2}, GetSysColor(COLOR_HIGHLIGHT));
    textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (!printing) {
    dc.FillSolidRect(RECT{rect.left, rect.top, rect.right + 2, rect.bottom + 2}, background);
  }
  // The frame follows the fills above, which would otherwise paint over it.
  if ((cell->state & GVIS_DROPHILITED) && !printing) dc.FrameRect(widened, CBrush(kBlack));
  dc.SetTextColor(textColour);
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(cell->font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  RECT text{rect.left + m_margin, rect.top, rect.right + 1 - m_margin, rect.bottom + 1};
  dc.DrawText(cell->text, &text, cell->format);
  if (oldFont) dc.SelectObject(oldFont);
  return TRUE;
}
