/*
 * Works out where the grid's cells lie, in whole pixels and without touching a window. A resize
 * fixes the columns and the gap, then runs on through the item count, which gives the rows and the
 * scroll range, to the position, which gives the visible range. The rectangles and the hit test
 * only read those results, so a change of the cell size needs a resize after it before they all
 * agree.
 */
#include "storyboard/thumblist/thumb_grid_layout.h"

#include <algorithm>

namespace {

// Division rounding toward minus infinity, for positions before the first
// visible item.
int FloorDivideGrid(int a, int b) {
    // C++ division truncates toward zero, so a negative quotient with a remainder is lowered by
    // one: with 4 columns, -1 gives row -1 here and column 3 in FloorModuloGrid, the last cell of
    // the row above.
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int FloorModuloGrid(int a, int b) { return a - FloorDivideGrid(a, b) * b; }

}  // namespace

CThumbGridLayout::CThumbGridLayout(bool labelMode) {
    if (!labelMode) m_horizontalGap = 5;
    SetLabelMode(labelMode);
}

void CThumbGridLayout::SetLabelMode(bool on) {
    m_labelMode = on;
    if (on) {
        m_cellWidth = 100;
        m_cellHeight = m_thumbHeight + 6 * kDialogBaseUnitHeight / 4;
    } else {
        m_cellWidth = m_thumbWidth;
        m_cellHeight = m_thumbHeight;
    }
}

void CThumbGridLayout::SetThumbnailSize(int width, int height) {
    m_thumbWidth = std::max(1, width);
    m_thumbHeight = std::max(1, height);
    SetLabelMode(m_labelMode);
}

bool CThumbGridLayout::Resize(int windowWidth, int windowHeight, int scrollBarWidth, int itemCount) {
    if (windowWidth < 1 || windowHeight < 1) return false;
    m_scrollBarWidth = std::max(0, scrollBarWidth);
    m_clientWidth = std::max(0, windowWidth - m_scrollBarWidth);
    m_clientHeight = windowHeight;
    // A window 460 wide with a 17-pixel bar leaves 443, of which 438 are usable at a step of 105:
    // 4 columns, and the 18 left over widen the gap to 5 + 18 / 4 = 9.
    const int step = m_cellWidth + kEdge;
    const int usable = std::max(0, m_clientWidth - kEdge);
    m_columns = usable / step;
    if (m_columns < 1) {
        // Narrower than one cell with its gaps: one column at the edge.
        m_columns = 1;
        m_horizontalGap = kEdge;
    } else {
        m_horizontalGap = kEdge + (usable % step) / m_columns;
    }
    SetItemCount(itemCount);
    return true;
}

void CThumbGridLayout::SetItemCount(int itemCount) {
    m_itemCount = std::max(0, itemCount);
    m_rows = (m_itemCount + m_columns - 1) / m_columns;
    // The maximum is inclusive, hence the less one: 23 items in 4 columns fill 6 rows of 84, which
    // gives 503. An empty list gives -1, which GetLastPosition turns into 0.
    m_scrollMaximum = m_rows * GetPitch() - 1;
    SetPosition(m_position);
}

int CThumbGridLayout::GetLastPosition() const { return std::max(0, m_scrollMaximum - GetPage() + 1); }

void CThumbGridLayout::SetPosition(int position) {
    m_position = std::clamp(position, 0, GetLastPosition());
    UpdateVisibleRange();
}

void CThumbGridLayout::UpdateVisibleRange() {
    const int pitch = GetPitch();
    const int p = m_position;
    m_firstVisible = (p / pitch) * m_columns;
    // Partly shown rows count too: at position 100 with a pitch of 84 and a height of 300 this is
    // 483 / 84 - 1 = 4 rows.
    const int rows = (p + m_clientHeight + pitch - 1) / pitch - p / pitch;
    m_visibleCount = std::max(0, std::min(rows * m_columns, m_itemCount - m_firstVisible));
    // On a row boundary the first row starts one vertical gap down; otherwise it is shifted up by
    // its hidden part, -16 at position 100.
    m_yOffset = (p % pitch == 0) ? m_verticalGap : -(p % pitch);
}

int CThumbGridLayout::ScrollTarget(int code, int track) const {
    const int pitch = GetPitch();
    // Unlike GetLastPosition this can be negative, when the content is shorter than the page; the
    // return raises the result to 0.
    const int last = m_scrollMaximum - GetPage() + 1;
    int next = m_position;
    switch (code) {
        case kThumbGridLineUp: next = std::max(0, m_position - pitch); break;
        case kThumbGridLineDown: next = std::min(m_position + pitch, last); break;
        case kThumbGridPageUp: next = std::max(0, m_position - GetPage()); break;
        case kThumbGridPageDown: next = std::min(m_position + GetPage(), last); break;
        case kThumbGridThumbPosition: break;
        case kThumbGridThumbTrack: next = track; break;
        case kThumbGridTop: next = 0; break;
        case kThumbGridBottom: next = std::max(m_position, last); break;
        default: break;
    }
    return std::max(0, next);
}

int CThumbGridLayout::Scroll(int code, int track) {
    SetPosition(ScrollTarget(code, track));
    return m_position;
}

bool CThumbGridLayout::EnsureVisible(int position) {
    const RECT r = ItemRect(position, true);
    if (r.IsEmpty()) return false;
    const int bottomEdge = m_position + m_clientHeight;
    if (r.top < m_position || bottomEdge < r.top || bottomEdge < r.bottom) {
        const int target = std::max(0, std::min<int>(r.top, m_scrollMaximum - GetPage()));
        m_position = std::clamp(target, 0, GetLastPosition());
        UpdateVisibleRange();
        return true;
    }
    return false;
}

RECT CThumbGridLayout::ThumbnailRectIn(const RECT& cell) const {
    const int x = cell.left + (m_cellWidth - m_thumbWidth) / 2;
    const int y = cell.top + 4;
    return RECT{x, y, x + m_thumbWidth, y + m_thumbHeight};
}

RECT CThumbGridLayout::CellRect(int position) const {
    if (position < 0 || position >= m_itemCount) return RECT{};
    const int k = position - m_firstVisible;
    const int x = m_horizontalGap + (m_horizontalGap + m_cellWidth) * FloorModuloGrid(k, m_columns);
    const int y = m_yOffset + FloorDivideGrid(k, m_columns) * GetPitch();
    return RECT{x, y, x + m_cellWidth, y + m_cellHeight};
}

RECT CThumbGridLayout::ItemRect(int position, bool document) const {
    if (position < 0 || position >= m_itemCount) return RECT{};
    RECT cell;
    if (document) {
        const int x = (position % m_columns) * (m_horizontalGap + m_cellWidth) + m_horizontalGap;
        const int y = (position / m_columns) * GetPitch();
        cell = RECT{x, y, x + m_cellWidth, y + m_cellHeight};
    } else {
        cell = CellRect(position);
    }
    return m_labelMode ? ThumbnailRectIn(cell) : cell;
}

int CThumbGridLayout::HitTest(int x, int y) const {
    if (x < 0 || y + m_position < 0) return -1;
    const int row = (y + m_position) / GetPitch();
    const int column = x / (m_cellWidth + m_horizontalGap);
    const int position = row * m_columns + column;
    if (position >= m_itemCount) return -1;
    // An x past the last column yields a position in a later row, and a point in a gap or on a
    // label yields its neighbour; the rectangle check turns these into -1.
    return ItemRect(position, false).Contains(POINT{x, y}) ? position : -1;
}
