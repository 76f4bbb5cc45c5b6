#pragma once
// The grid of the collection thumbnail view: cells of cellWidth x
// cellHeight in columns with rowGap between rows and 2 x halfColumnGap
// between columns; the scroll range; the rows laid out at a scroll
// position; hit tests and the insertion point of a drop. Plain numbers, no
// window.
//
// A view narrower than one cell and its gaps lays out one (clipped)
// column, so nothing ever divides by zero.

#include "platform/win/types.h"

struct CCollectionViewGeometry {
  int cellWidth = 66;
  int cellHeight = 55;
  int rowGap = 10;
  int halfColumnGap = 8;
  int columns = 1;
  int leftMargin = 16;
  int viewWidth = 0;
  int viewHeight = 0;
  // Laid out at the current position (ScrollTo).
  int position = 0;
  int visibleRows = 0;
  int firstRowTop = 0;
  int firstVisible = 0;
  int visibleCount = 0;

  int RowHeight() const { return cellHeight + rowGap; }
  int ColumnPitch() const { return cellWidth + 2 * halfColumnGap; }

  // The view's width (without the scroll bar) and height changed.
  void Resize(int width, int height);
  // Rows counted for the scroll range and the range's maximum.
  int RowCount(int count) const;
  int ScrollMaximum(int count) const;
  // The last position the scroll bar reaches: maximum - page + 1, at least 0.
  int LastPosition(int count) const;
  // Lays out the rows at the position.
  void ScrollTo(int position, int count);
  // Item rectangles in content and client coordinates.
  RECT ContentRect(int index) const;
  RECT ClientRect(int index) const;
  // The item under the client point, -1 none.
  int HitTest(POINT point, int count) const;
  // Where a drop at the client point inserts: i, or i + 1 on the right half
  // of item i's cell; -1 past the last item (the end).
  int HitInsertPosition(POINT point, int count) const;
};
