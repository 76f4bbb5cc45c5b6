#pragma once
// CCapturedListLayout: the geometry of the captured picture strip. Cells of
// 80 x 80 stand in rows 98 pixels high (18 pixels between rows); the
// columns are (width - 10) / 90 and the horizontal gap is spread over the
// margins. The strip scrolls vertically in pixels; only the rows the view
// touches at the current position are laid out.
//
// A view too narrow for one column (width - 10 below 90) lays out one
// column with margin 0 instead of dividing by zero columns.
//
// Plain C++.

#include "platform/win/types.h"

inline constexpr int kCapturedCellWidth = 80;
inline constexpr int kCapturedCellHeight = 80;
inline constexpr int kCapturedRowGap = 18;
inline constexpr int kCapturedRowHeight = kCapturedCellHeight + kCapturedRowGap;  // 98
// The width a column asks for beside the margins.
inline constexpr int kCapturedColumnStep = kCapturedCellWidth + 10;  // 90
inline constexpr int kCapturedInitialMargin = 8;

// The scroll codes the strip understands (those of WM_VSCROLL).
enum CapturedScrollCode : int {
  kCapturedLineUp = 0,
  kCapturedLineDown = 1,
  kCapturedPageUp = 2,
  kCapturedPageDown = 3,
  kCapturedThumbPosition = 4,
  kCapturedThumbTrack = 5,
  kCapturedTop = 6,
  kCapturedBottom = 7,
};

class CCapturedListLayout {
 public:
  // Width without the scroll bar and the height; the columns, margin and
  // left offset follow. Nothing when either is below 1.
  void Resize(int width, int height);
  // The entry count; the rows and the scroll range follow.
  void SetCount(int count);
  // Sets the first visible position p (pixels from the top of the list):
  // the row offset, the first visible index and the visible count.
  void SetFirstVisiblePosition(int position);
  // Runs a scroll code (track: the thumb's position for kCapturedThumbTrack)
  // and returns the new position, kept within 0 .. GetLastPosition(); the
  // first visible position is set to it.
  int Scroll(int code, int track);
  // Scrolls so that the entry's cell shows; true when it scrolled.
  bool EnsureVisible(int index);

  // The cell of entry i as laid out in the view (valid for the visible
  // range) and in list coordinates (y = row x 98).
  RECT ViewCell(int index) const;
  RECT ListCell(int index) const;
  // The entry under a view point, -1 for none.
  int HitTest(int x, int y) const;

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetColumns() const { return m_columns; }
  int GetRows() const { return m_rows; }
  int GetMargin() const { return m_margin; }
  int GetLeftOffset() const { return m_leftOffset; }
  int GetRowOffset() const { return m_rowOffset; }
  int GetCount() const { return m_count; }
  int GetScrollMaximum() const { return m_scrollMax; }
  int GetPage() const { return m_height; }
  int GetPosition() const { return m_position; }
  // The largest position: maximum - page + 1, at least 0.
  int GetLastPosition() const;
  int GetFirstVisible() const { return m_firstVisible; }
  int GetVisibleCount() const { return m_visibleCount; }
  int GetVisibleRows() const { return m_visibleRows; }
  // The horizontal step from one column to the next: 80 + 2 x margin.
  int GetColumnPitch() const { return kCapturedCellWidth + 2 * m_margin; }

 private:
  void UpdateScrollRange();

  int m_width = 0;
  int m_height = 0;
  int m_columns = 1;
  int m_rows = 0;
  int m_margin = kCapturedInitialMargin;
  int m_leftOffset = 0;
  int m_rowOffset = 0;
  int m_count = 0;
  int m_scrollMax = 0;
  int m_position = 0;
  int m_firstVisible = 0;
  int m_visibleCount = 0;
  int m_visibleRows = 0;
};
