#pragma once
// The arithmetic of the thumbnail views, apart from any window: columns and
// spacing, group heights, the content extent, row tops, the first visible
// item of a scroll position, the scroll steps with their snapping, and when
// the item scroll view's off-screen surfaces still fit the window.
//
// Core code.

#include <cstdint>
#include <functional>
#include <vector>

// The header band above every group.
constexpr int kGroupHeaderHeight = 24;
// The off-screen surfaces are this much larger than the client area, and are
// made again when it shrinks by more than twice that.
constexpr int kSurfaceMargin = 64;
constexpr int kSurfaceShrinkLimit = 128;

// Whether surfaces of surfaceW x surfaceH still serve a client area of w x h.
bool SurfacesFit(int w, int h, int surfaceW, int surfaceH);
// Wheel lines for a wheel delta (|delta / 120|), and whether they go down.
int WheelLines(int delta);

struct ThumbColumns {
  int columns = 1;
  int spacing = 0;
};
// Columns and spacing of cells `cellWidth` wide in a client `clientWidth`
// wide; listViewMode bit 1 gives separator layouts.
ThumbColumns ComputeColumns(int clientWidth, int cellWidth, int listViewMode);
int ComputeLeftMargin(int spacing, int listViewMode);
int ComputeCellPitch(int cellWidth, int spacing, int clientWidth, int listViewMode);

// The first visible item of a scroll position.
struct FirstVisible {
  int first = 0;     // item index
  int offset = 0;    // pixels of the position inside its row or header
  bool inHeader = false;
  int group = 0;     // the group of the position (0 ungrouped)
  int toPlace = 0;   // cells to lay out from `first`
};

// Rows and groups of one item list in one view.
class CThumbGrid {
 public:
  // groupCounts: item count per group; grouped false lays the items out as
  // one run without headers.
  CThumbGrid(std::vector<int> groupCounts, bool grouped, int columns, int rowHeight, int clientHeight);

  int GetItemCount() const { return m_count; }
  int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
  int GetGroupStart(int g) const;
  int GetGroupOf(int index) const;
  int GetGroupHeight(int g) const;
  int GetGroupTop(int g) const;
  // Vertical extent: the content height - 1.
  int GetExtent() const;
  // Row top of item i; with keepHeader and the item in its group's first
  // row, the header's top (headerKept tells).
  int GetRowTop(int index, bool keepHeader, bool* headerKept = nullptr) const;
  // False past the content.
  bool FindFirstVisible(int y, FirstVisible* out) const;

 private:
  std::vector<int> m_groups;
  bool m_grouped;
  int m_columns;
  int m_rowHeight;
  int m_clientHeight;
  int m_count = 0;
};

// Scroll bar codes of the view's vertical bar.
enum ScrollCode : int {
  kSbLineUp = 0,
  kSbLineDown = 1,
  kSbPageUp = 2,
  kSbPageDown = 3,
  kSbThumbPosition = 4,
  kSbThumbTrack = 5,
  kSbTop = 6,
  kSbBottom = 7,
  kSbEndScroll = 8,
};

struct ScrollState {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
  int track = 0;
};
// The new position of a vertical scroll step with rows rowHeight high; -1
// for SB_ENDSCROLL (no layout). fullLoading tells whether the step may ask
// for large thumbnails, pause whether it pauses the media scan.
int VerticalScrollTarget(int code, const ScrollState& bar, int rowHeight, bool* fullLoading, bool* pause);
// The grid view's snapping: line and page steps that end inside a row go to
// the row start (down: the next row, up: the current one), unless at the
// bottom. offset is the new position's offset inside its row or header and
// is cleared when the position snaps.
int SnapScrollPosition(int code, int position, int* offset, int rowHeight, const ScrollState& bar);

// ---- keyboard moves by a row ----------------------------------------------------------------
// rowTop(i) is the row top of item i (0 <= i < count); a row is a run of
// consecutive items with the same row top, so in grouped display a group's
// last row may be short.
using RowTopOf = std::function<int(int)>;
// The free columns of the row of item `index` (the end of the list ends the
// row).
int EmptyCellsInRow(int index, int count, int columns, const RowTopOf& rowTop);
// The new anchor of Up (down false) or Down from `anchor`: ungrouped one
// full row (clamped to the list); grouped the item of the next or previous
// row in the anchor's column, or that row's last item when it is shorter.
int MoveAnchorByRow(int anchor, bool down, int count, int columns, bool grouped, const RowTopOf& rowTop);
