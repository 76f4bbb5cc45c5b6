/*
 * Works out the thumbnail grid in plain integers. Resize derives the columns and gaps from the
 * view size; ScrollTo then derives the first visible item and its top from the scroll position.
 * Client rectangles and both hit tests build on these stored values, so ScrollTo has to run again
 * after a resize or a scroll.
 */
#include "browser/collection/collection_view_geometry.h"

#include <algorithm>

namespace {

bool Inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace

// Leftover width is spread over the gaps. Width 400 with 66-pixel cells leaves 390 usable, so 5
// columns fit at pitch 76 with 10 over; halfColumnGap becomes (10 + 2) / 2 = 6.
void CCollectionViewGeometry::Resize(int width, int height) {
  viewWidth = width;
  viewHeight = height;
  const int usable = viewWidth - 10;
  const int pitch = cellWidth + 10;
  const int fit = usable > 0 ? usable / pitch : 0;
  if (fit >= 1) {
    columns = fit;
    const int remainder = usable % pitch;
    if (remainder > 0) halfColumnGap = (10 + remainder / columns) / 2;
  } else {
    columns = 1;
  }
  leftMargin = 2 * halfColumnGap;
}

int CCollectionViewGeometry::RowCount(int count) const { return count <= 0 ? 0 : (count + columns - 1) / columns; }

int CCollectionViewGeometry::ScrollMaximum(int count) const {
  if (count <= 0) return 0;
  // A full last row still adds one: 6 items in 3 columns count as 3 rows, so with 65-pixel rows
  // the maximum is 194.
  return RowHeight() * (count / columns + 1) - 1;
}

int CCollectionViewGeometry::LastPosition(int count) const {
  return std::max(ScrollMaximum(count) - viewHeight + 1, 0);
}

void CCollectionViewGeometry::ScrollTo(int p, int count) {
  const int h = RowHeight();
  position = std::max(p, 0);
  // Partly visible rows count. Position 70, height 130 and 65-pixel rows give 264 / 65 - 1 = 3
  // rows, the first starting at -5.
  visibleRows = (position + viewHeight + h - 1) / h - position / h;
  firstRowTop = position % h != 0 ? -(position % h) : rowGap;
  firstVisible = (position / h) * columns;
  visibleCount = std::clamp(visibleRows * columns, 0, std::max(count - firstVisible, 0));
}

RECT CCollectionViewGeometry::ContentRect(int index) const {
  const int left = (index % columns) * ColumnPitch() + leftMargin;
  const int top = (index / columns) * RowHeight();
  return RECT{left, top, left + cellWidth, top + cellHeight};
}

RECT CCollectionViewGeometry::ClientRect(int index) const {
  const int j = index - firstVisible;
  // Handles items before the first visible one, where plain division would round toward zero: with
  // 3 columns, j = -1 gives column 2, row -1.
  const int left = ((j % columns + columns) % columns) * ColumnPitch() + leftMargin;
  const int row = j >= 0 ? j / columns : -((-j + columns - 1) / columns);
  const int top = row * RowHeight() + firstRowTop;
  return RECT{left, top, left + cellWidth, top + cellHeight};
}

int CCollectionViewGeometry::HitTest(POINT point, int count) const {
  if (point.x < 0 || point.y + position < 0) return -1;
  const int row = (point.y + position) / RowHeight();
  // The gap lies left of the cell within each pitch (16 + 66 = 82 by default), so no margin is
  // subtracted. The rectangle test below rejects hits in gaps.
  const int column = point.x / ColumnPitch();
  if (column >= columns) return -1;
  const int i = row * columns + column;
  if (i >= count || !Inside(ClientRect(i), point)) return -1;
  return i;
}

int CCollectionViewGeometry::HitInsertPosition(POINT point, int count) const {
  if (point.y + position < 0) return count > 0 ? 0 : -1;
  const int row = (std::max(point.y, -position) + position) / RowHeight();
  const int column = std::min(std::max(point.x, 0) / ColumnPitch(), columns - 1);
  const int i = row * columns + column;
  if (i >= count) return -1;
  const RECT rect = ClientRect(i);
  // The cell's own midpoint, in every column.
  if (Inside(rect, point) && point.x >= rect.left + cellWidth / 2) return i + 1;
  return i;
}
