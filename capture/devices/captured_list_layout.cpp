/*
 * Computes where the cells of a scrolling grid stand and which of them the view touches. Resize
 * and SetCount set the columns and the scroll range but leave the visible range as it was, so
 * Scroll or SetFirstVisiblePosition must run after them before ViewCell, HitTest or the visible
 * count is used. ListCell does not depend on the scroll position.
 */
#include "capture/devices/captured_list_layout.h"

#include <algorithm>

void CCapturedListLayout::Resize(int width, int height) {
  if (width < 1 || height < 1) return;
  m_width = width;
  m_height = height;
  const int room = width - 10;
  if (room < kCapturedColumnStep) {
    // Narrower than one column: one column flush with the left edge.
    m_columns = 1;
    m_margin = 0;
  } else {
    // A width of 300 leaves room 290: 3 columns and a rest of 20. The margin is (10 + 6) / 2 = 8,
    // so the pitch is 96 and the cells start at 16, 112 and 208.
    m_columns = room / kCapturedColumnStep;
    const int rest = room % kCapturedColumnStep;
    if (rest > 0) m_margin = (10 + rest / m_columns) / 2;
  }
  m_leftOffset = 2 * m_margin;
  UpdateScrollRange();
}

void CCapturedListLayout::SetCount(int count) {
  m_count = std::max(0, count);
  UpdateScrollRange();
}

// With 3 columns, 7 entries fill 3 rows and give a maximum of 3 x 98 - 1 = 293; 6 entries fill 2
// rows and reach the same 293 through the extra empty row.
void CCapturedListLayout::UpdateScrollRange() {
  const int columns = std::max(1, m_columns);
  m_rows = m_count / columns + (m_count % columns != 0 ? 1 : 0);
  if (m_count == 0) {
    m_scrollMax = 0;
  } else if (m_count % columns == 0) {
    // A full last row gets one empty row after it.
    m_scrollMax = (m_rows + 1) * kCapturedRowHeight - 1;
  } else {
    m_scrollMax = m_rows * kCapturedRowHeight - 1;
  }
}

int CCapturedListLayout::GetLastPosition() const { return std::max(0, m_scrollMax - m_height + 1); }

// Position 150 in a view 200 high starts at row 1 with offset -52 and touches 447 / 98 - 1 = 3
// rows. On an exact row boundary the offset is 18, so the cell ends at 98 and still lies in the
// row that HitTest computes. m_position is not changed here.
void CCapturedListLayout::SetFirstVisiblePosition(int position) {
  const int p = std::max(0, position);
  const int firstRow = p / kCapturedRowHeight;
  const int rest = p % kCapturedRowHeight;
  m_visibleRows = (p + m_height + kCapturedRowHeight - 1) / kCapturedRowHeight - firstRow;
  m_rowOffset = rest != 0 ? -rest : kCapturedRowGap;
  const int columns = std::max(1, m_columns);
  m_firstVisible = firstRow * columns;
  // The inner maximum keeps the upper bound from falling below 0 when the first visible index is
  // past the end of the list.
  m_visibleCount = std::clamp(m_visibleRows * columns, 0, std::max(0, m_count - m_firstVisible));
}

int CCapturedListLayout::Scroll(int code, int track) {
  const int last = GetLastPosition();
  int p = m_position;
  switch (code) {
    case kCapturedLineUp: p = std::clamp(p - kCapturedRowHeight, 0, last); break;
    case kCapturedLineDown: p = std::clamp(p + kCapturedRowHeight, 0, last); break;
    case kCapturedPageUp: p = std::clamp(p - m_height, 0, last); break;
    case kCapturedPageDown: p = std::clamp(p + m_height, 0, last); break;
    case kCapturedThumbTrack: p = track; break;
    case kCapturedTop: p = 0; break;
    case kCapturedBottom: p = std::max(p, last); break;
    // kCapturedThumbPosition lands here: the position stays and only the visible range is computed
    // again, which the view uses to refresh its layout.
    default: break;
  }
  m_position = p;
  SetFirstVisiblePosition(m_position);
  return m_position;
}

bool CCapturedListLayout::EnsureVisible(int index) {
  const RECT cell = ListCell(index);
  const int bottomOfPage = m_position + m_height;
  if (cell.top >= m_position && bottomOfPage >= cell.top && bottomOfPage >= cell.bottom) return false;
  // The cell's top goes to the top of the view, or as near to it as the end of the scroll range
  // allows.
  m_position = std::max(0, std::min(static_cast<int>(cell.top), m_scrollMax - m_height));
  SetFirstVisiblePosition(m_position);
  return true;
}

RECT CCapturedListLayout::ViewCell(int index) const {
  const int columns = std::max(1, m_columns);
  const int i = index - m_firstVisible;
  // Integer division toward zero would fold negative offsets onto row 0.
  const int row = i >= 0 ? i / columns : -((-i + columns - 1) / columns);
  // With 3 columns, offset -1 gives row -1 and column 2, the last cell of the row above the view.
  const int column = i - row * columns;
  const int x = column * GetColumnPitch() + m_leftOffset;
  const int y = row * kCapturedRowHeight + m_rowOffset;
  return RECT{x, y, x + kCapturedCellWidth, y + kCapturedCellHeight};
}

RECT CCapturedListLayout::ListCell(int index) const {
  const int columns = std::max(1, m_columns);
  const int x = (index % columns) * GetColumnPitch() + m_leftOffset;
  const int y = (index / columns) * kCapturedRowHeight;
  return RECT{x, y, x + kCapturedCellWidth, y + kCapturedCellHeight};
}

int CCapturedListLayout::HitTest(int x, int y) const {
  // Negative values are refused first, since division toward zero would place them in column 0 or
  // row 0.
  if (x < 0 || y + m_position < 0) return -1;
  const int row = (y + m_position) / kCapturedRowHeight;
  const int column = x / GetColumnPitch();
  if (column >= std::max(1, m_columns)) return -1;
  const int index = row * std::max(1, m_columns) + column;
  if (index >= m_count) return -1;
  // The divisions find the slot, and this rectangle test rejects the gaps. With margin 8 the slot
  // 0 .. 95 holds a cell from 16 to 96, so a point at x = 10 hits nothing.
  const RECT cell = ViewCell(index);
  if (x < cell.left || x >= cell.right || y < cell.top || y >= cell.bottom) return -1;
  return index;
}
