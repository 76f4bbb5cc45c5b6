#pragma once
// CThumbGridLayout: the geometry of the animated effect and transition
// grid, without a window: columns and gaps from the client width, the
// scroll range, the visible range at a scroll position, item rectangles in
// client and document coordinates, the hit test and the scroll codes.
//
// Document coordinates measure y from the top of the whole grid; client
// coordinates are document y less the scroll position.
//
// A client area narrower than one cell and its gaps still gets one column,
// so nothing ever divides by zero.

#include "platform/win/types.h"

// The scroll codes of a vertical scroll request.
enum ThumbGridScrollCode : int {
    kThumbGridLineUp = 0,
    kThumbGridLineDown = 1,
    kThumbGridPageUp = 2,
    kThumbGridPageDown = 3,
    kThumbGridThumbPosition = 4,
    kThumbGridThumbTrack = 5,
    kThumbGridTop = 6,
    kThumbGridBottom = 7,
};

class CThumbGridLayout {
 public:
    // The height unit of the dialog font the label cells are sized from.
    static constexpr int kDialogBaseUnitHeight = 16;
    // The edge the column count and the horizontal gap are measured with.
    static constexpr int kEdge = 5;

    // Label mode: cells of 100 x (thumbnail height + 6/4 of the dialog unit),
    // 100 x 74 for the 66 x 50 thumbnails.
    explicit CThumbGridLayout(bool labelMode = true);

    void SetLabelMode(bool on);
    bool IsLabelMode() const { return m_labelMode; }
    // The thumbnail size (a shared image sets it); recomputes the label
    // cell height.
    void SetThumbnailSize(int width, int height);

    // A new window size: the client width is the width less the scroll bar.
    // Nothing (false) when either size is below 1.
    bool Resize(int windowWidth, int windowHeight, int scrollBarWidth, int itemCount);
    // A new item count: rows and scroll range recomputed, the position kept
    // in range.
    void SetItemCount(int itemCount);
    // Moves to a scroll position (clamped to 0 .. maximum - page + 1, never
    // below 0) and recomputes the visible range.
    void SetPosition(int position);
    // The position a scroll code leads to (track: the thumb's position).
    int ScrollTarget(int code, int track) const;
    // Applies a scroll code; the new position.
    int Scroll(int code, int track = 0);
    // Scrolls so that the item's top is at the top of the view (at most
    // maximum - page) when it is not wholly visible; true when it moved.
    bool EnsureVisible(int position);

    // The item's rectangle: the thumbnail part in label mode, the whole cell
    // otherwise; empty for a position outside the list.
    RECT ItemRect(int position, bool document) const;
    // The whole cell of an item in client coordinates (empty outside).
    RECT CellRect(int position) const;
    // The thumbnail rectangle inside a cell.
    RECT ThumbnailRectIn(const RECT& cell) const;
    // The item under a client point, or -1.
    int HitTest(int x, int y) const;

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetHorizontalGap() const { return m_horizontalGap; }
    int GetLeftMargin() const { return m_horizontalGap; }
    int GetVerticalGap() const { return m_verticalGap; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    int GetThumbnailWidth() const { return m_thumbWidth; }
    int GetThumbnailHeight() const { return m_thumbHeight; }
    int GetPitch() const { return m_cellHeight + m_verticalGap; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    int GetScrollBarWidth() const { return m_scrollBarWidth; }
    int GetItemCount() const { return m_itemCount; }
    int GetScrollMaximum() const { return m_scrollMaximum; }
    int GetPage() const { return m_clientHeight; }
    int GetPosition() const { return m_position; }
    int GetFirstVisible() const { return m_firstVisible; }
    int GetVisibleCount() const { return m_visibleCount; }
    int GetYOffset() const { return m_yOffset; }
    // The highest position the view scrolls to: maximum - page + 1, not
    // below 0.
    int GetLastPosition() const;

 private:
    void UpdateVisibleRange();

    bool m_labelMode = true;
    int m_cellWidth = 100;
    int m_cellHeight = 74;
    int m_thumbWidth = 66;
    int m_thumbHeight = 50;
    int m_horizontalGap = 5;
    int m_verticalGap = 10;
    int m_columns = 1;
    int m_rows = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_scrollBarWidth = 0;
    int m_itemCount = 0;
    int m_scrollMaximum = 0;
    int m_position = 0;
    int m_firstVisible = 0;
    int m_visibleCount = 0;
    int m_yOffset = 10;
};
