/*
 * Works out thumbnail rows and columns, scroll positions and keyboard moves with plain integer
 * arithmetic. The grid keeps only the counts and sizes given at construction and walks the groups
 * again for each query, so group starts, heights and tops cannot go stale. A scroll step runs in
 * order: a target position, the row and offset found at that position, then the snap, which needs
 * that offset. Keyboard moves see rows only through a callback and recognise a row by equal tops.
 */
#include "browser/thumbs/thumbnail_geometry.h"

#include <algorithm>
#include <cstdlib>

// The client must be strictly smaller than the surface, but by no more than the limit: a 1064 wide
// surface serves widths 936 to 1063.
bool SurfacesFit(int w, int h, int surfaceW, int surfaceH) {
  return w < surfaceW && h < surfaceH && w >= surfaceW - kSurfaceShrinkLimit && h >= surfaceH - kSurfaceShrinkLimit;
}

int WheelLines(int delta) { return std::abs(delta / 120); }

ThumbColumns ComputeColumns(int clientWidth, int cellWidth, int listViewMode) {
  ThumbColumns result;
  if (cellWidth < 1 || clientWidth < 0) return result;
  const int n = clientWidth / cellWidth;
  const int left = clientWidth % cellWidth;
  const bool separators = (listViewMode & 2) != 0;
  // Plain layouts share the leftover among n + 1 gaps. Separator layouts have half a spacing at
  // the left margin, so they count 2n + 1 halves and the spacing stays even.
  const int s = separators ? 2 * (left / (2 * n + 1)) : left / (n + 1);
  if (s >= 5 && n >= 1) {
    result.columns = n;
    result.spacing = s;
  } else if (s < 5 && n >= 2) {
    // Gaps under 5 pixels cost a column, whose width joins the leftover. Client 920 with cells of
    // 150 gives n = 6, left = 20, s = 2, so 5 columns with spacing (20 + 150) / 6 = 28. A single
    // column that is too tight keeps the defaults 1 and 0.
    result.columns = n - 1;
    result.spacing = separators ? 2 * ((left + cellWidth) / (2 * n - 1)) : (left + cellWidth) / n;
  }
  return result;
}

int ComputeLeftMargin(int spacing, int listViewMode) { return (listViewMode & 2) != 0 ? spacing / 2 : spacing; }

int ComputeCellPitch(int cellWidth, int spacing, int clientWidth, int listViewMode) {
  const int pitch = cellWidth + spacing;
  // Bit 0 makes the pitch at least the client width, leaving one cell per row.
  return (listViewMode & 1) != 0 ? std::max(pitch, clientWidth) : pitch;
}

// Columns and row height are raised to at least 1 because later methods divide by them.
CThumbGrid::CThumbGrid(std::vector<int> groupCounts, bool grouped, int columns, int rowHeight, int clientHeight)
    : m_groups(std::move(groupCounts)),
      m_grouped(grouped),
      m_columns(std::max(columns, 1)),
      m_rowHeight(std::max(rowHeight, 1)),
      m_clientHeight(clientHeight) {
  for (int count : m_groups) m_count += std::max(count, 0);
}

int CThumbGrid::GetGroupStart(int g) const {
  int start = 0;
  for (int i = 0; i < g && i < GetGroupCount(); ++i) start += m_groups[static_cast<std::size_t>(i)];
  return g >= 0 && g < GetGroupCount() ? start : 0;
}

int CThumbGrid::GetGroupOf(int index) const {
  int start = 0;
  for (int g = 0; g < GetGroupCount(); ++g) {
    start += m_groups[static_cast<std::size_t>(g)];
    // An empty group adds nothing to the running end, so it never owns an item: with counts 3, 0,
    // 2 item 3 belongs to group 2.
    if (index < start) return g;
  }
  return -1;
}

int CThumbGrid::GetGroupHeight(int g) const {
  const int count = m_groups[static_cast<std::size_t>(g)];
  // An empty group still takes one blank row below its header; FindFirstVisible relies on the same
  // height.
  if (count <= 0) return kGroupHeaderHeight + m_rowHeight;
  int height = kGroupHeaderHeight + (count / m_columns) * m_rowHeight;
  if (count % m_columns != 0) height += m_rowHeight;
  return height;
}

int CThumbGrid::GetGroupTop(int g) const {
  int top = 0;
  for (int i = 0; i < g; ++i) top += GetGroupHeight(i);
  return top;
}

int CThumbGrid::GetExtent() const {
  if (!m_grouped) return (m_count + m_columns - 1) / m_columns * m_rowHeight - 1;
  int sum = 0;
  for (int g = 0; g < GetGroupCount(); ++g) sum += GetGroupHeight(g);
  return sum - 1;
}

int CThumbGrid::GetRowTop(int index, bool keepHeader, bool* headerKept) const {
  if (headerKept != nullptr) *headerKept = false;
  if (!m_grouped) return index / m_columns * m_rowHeight;
  const int g = GetGroupOf(index);
  if (g < 0) return 0;
  const int inGroup = index - GetGroupStart(g);
  int top = GetGroupTop(g) + kGroupHeaderHeight + inGroup / m_columns * m_rowHeight;
  // Only the group's first row can bring its header into view, so lower rows keep their own top.
  if (keepHeader && inGroup < m_columns) {
    top -= kGroupHeaderHeight;
    if (headerKept != nullptr) *headerKept = true;
  }
  return top;
}

bool CThumbGrid::FindFirstVisible(int y, FirstVisible* out) const {
  FirstVisible result;
  if (!m_grouped) {
    result.first = y / m_rowHeight * m_columns;
    result.offset = y % m_rowHeight;
  } else {
    int top = 0;
    int g = 0;
    for (; g < GetGroupCount(); ++g) {
      const int height = GetGroupHeight(g);
      if (y < top + height) break;
      top += height;
    }
    if (g >= GetGroupCount()) return false;
    result.group = g;
    const int count = m_groups[static_cast<std::size_t>(g)];
    // The blank row of an empty group counts as header, since no item could be reported for it.
    // The offset can then exceed the row height.
    const int headerRoom = count <= 0 ? kGroupHeaderHeight + m_rowHeight : kGroupHeaderHeight;
    if (y - top < headerRoom) {
      result.inHeader = true;
      result.offset = y - top;
      result.first = GetGroupStart(g);
    } else {
      const int a = y - top - kGroupHeaderHeight;
      result.offset = a % m_rowHeight;
      result.first = GetGroupStart(g) + a / m_rowHeight * m_columns;
    }
  }
  // A position exactly at the item count passes with nothing to place; on failure the output is
  // left untouched.
  if (result.first > m_count || y < 0) return false;
  // The two extra rows cover partly visible rows at both edges. A client of 500 with rows of 100
  // and 4 columns gives 4 + 2 = 6 rows, at most 24 cells.
  result.toPlace = std::min(m_columns * ((m_clientHeight - 1) / m_rowHeight + 2), m_count - result.first);
  *out = result;
  return true;
}

int VerticalScrollTarget(int code, const ScrollState& bar, int rowHeight, bool* fullLoading, bool* pause) {
  // The maximum is inclusive, so maximum 999 with page 400 puts the last position at 600.
  const int bottom = bar.maximum - bar.page + 1;
  *fullLoading = true;
  *pause = false;
  switch (code) {
    case kSbLineUp:
      *pause = true;
      return std::max(bar.minimum, bar.position - rowHeight);
    case kSbLineDown:
      *pause = true;
      return std::min(bar.position + rowHeight, bottom);
    case kSbPageUp:
      *pause = true;
      return std::max(bar.minimum, bar.position - bar.page);
    case kSbPageDown:
      *pause = true;
      return std::min(bar.position + bar.page, bottom);
    case kSbThumbTrack:
      *pause = true;
      *fullLoading = false;
      return bar.track;
    case kSbTop:
      return bar.minimum;
    case kSbThumbPosition:
      return bar.position;
    case kSbBottom:
      // Taking the larger value keeps this jump from moving the view upwards.
      return std::max(bar.position, bottom);
    default:
      *fullLoading = false;
      return -1;
  }
}

int SnapScrollPosition(int code, int position, int* offset, int rowHeight, const ScrollState& bar) {
  // Snapping at the bottom would pull the view off the end of the content. Offsets of a whole row
  // or more, as in an empty group's blank row, are left alone too.
  if (position >= bar.maximum - bar.page + 1 || *offset <= 0 || *offset >= rowHeight) return position;
  if (code == kSbLineDown || code == kSbPageDown) {
    // With rows of 100, position 250 has offset 50: down gives 300, up gives 200.
    position = std::max(bar.minimum, position + rowHeight - *offset);
  } else if (code == kSbLineUp || code == kSbPageUp) {
    position = std::max(bar.minimum, position - *offset);
  } else {
    return position;
  }
  *offset = 0;
  return position;
}

// ---- keyboard moves by a row ----------------------------------------------------------------

int EmptyCellsInRow(int index, int count, int columns, const RowTopOf& rowTop) {
  if (index < 0 || index >= count || columns <= 0) return 0;
  const int top = rowTop(index);
  int items = 1;
  // Both scans stop at the first different top, so they rely on the items of a row being
  // consecutive.
  for (int i = index - 1; i >= 0 && rowTop(i) == top; --i) ++items;
  for (int i = index + 1; i < count && rowTop(i) == top; ++i) ++items;
  return std::max(columns - items, 0);
}

int MoveAnchorByRow(int anchor, bool down, int count, int columns, bool grouped, const RowTopOf& rowTop) {
  if (count <= 0) return -1;
  anchor = std::clamp(anchor, 0, count - 1);
  columns = std::max(columns, 1);
  if (!grouped) return down ? std::min(anchor + columns, count - 1) : std::max(anchor - columns, 0);
  const int anchorRow = rowTop(anchor);
  if (down) {
    // The number of items in the anchor's row is exactly the distance to the same column of the
    // next row.
    int n = columns - EmptyCellsInRow(anchor, count, columns, rowTop);
    // Past the last item counts as the row reached so far; the walk ends at
    // the second change of row.
    int row = anchorRow;
    int changes = 0;
    for (int k = 1, limit = n; k <= limit; ++k) {
      const int i = anchor + k;
      const int top = i < count ? rowTop(i) : row;
      if (top == row) continue;
      row = top;
      // A second change means the next row ended before the anchor's column, so the step falls
      // back to its last item. With 4 columns and groups of 6 and 5, item 3 meets rows at 4 and 6
      // and lands on 5.
      if (++changes == 2) {
        n = k - 1;
        break;
      }
    }
    return std::min(anchor + n, count - 1);
  }
  int n = columns;
  // Items after the anchor in its row (past the end counts as in the row).
  int right = 0;
  for (int k = 1; k <= columns - 1; ++k) {
    const int i = anchor + k;
    if (i < count && rowTop(i) != anchorRow) break;
    ++right;
  }
  // Indexes before the list count as the anchor's row, so a move up from the top row finds no
  // change and ends at item 0.
  const auto rowOf = [&](int i) { return i < 0 ? anchorRow : rowTop(i); };
  int empty = 0;
  for (int k = 1; k <= n; ++k) {
    const int i = anchor - k;
    if (rowOf(i) == anchorRow) continue;
    empty = EmptyCellsInRow(i, count, columns, rowTop);
    // Stepping up over a short row needs a shorter distance. In the same groups item 7 has 2 items
    // to its right and the row above has 2 free cells, so n = 4 - 2 and it lands on 5.
    if (right >= empty) n = columns - empty;
    break;
  }
  int remembered = -1;
  int row = anchorRow;
  for (int k = 1, limit = n; k <= limit; ++k) {
    const int top = rowOf(anchor - k);
    if (top == row) continue;
    row = top;
    if (remembered < 0) {
      // Too few items to the right for the free cells above: the move stops at the first item met
      // there, the row's last. Item 8 therefore also lands on 5.
      if (right < empty) {
        n = k;
        break;
      }
      remembered = k;
    } else {
      n = remembered;
      break;
    }
  }
  return std::max(anchor - n, 0);
}
