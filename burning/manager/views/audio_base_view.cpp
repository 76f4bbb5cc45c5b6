/*
 * Paints striped track rows and, during an internal drag, keeps an insertion line and
 * auto-scrolling in step with the mouse. OnCreate measures the row geometry from which erasing,
 * hit testing and the line's rectangle are computed. While a drag image runs, OnMouseMove sets the
 * drop index through DrawInsertMark and may start the timer; OnPaint draws the line from that
 * index, and OnTimer scrolls the list or ends the drag. The drag image is hidden around the
 * repaints and scrolls that happen beneath it.
 */
#include "burning/manager/views/audio_base_view.h"

#include "burning/manager/views/drag_image.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"

CAudioBaseView::CAudioBaseView() = default;

CAudioBaseView::~CAudioBaseView() = default;

int CAudioBaseView::OnCreate(const CREATESTRUCT& create) {
  if (CDataAudioBaseView::OnCreate(create) == -1) return -1;
  // The row metrics, measured on one empty row.
  const bool redraw = true;
  SetRedraw(FALSE);
  // Redraw is off, so this temporary row is not seen. If it cannot be inserted or measured, the
  // rectangle is built from the header height and the default row height instead.
  const int row = InsertItem(0, "");
  const int headerHeight = (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : CHeaderCtrl::kHeight;
  if (row < 0 || !GetItemRect(row, &m_firstRow)) {
    m_firstRow = RECT{0, headerHeight, create.cx, headerHeight + CListCtrl::kRowHeight};
  }
  m_rowHeight = m_firstRow.bottom - m_firstRow.top;
  if (row >= 0) DeleteItem(row);
  SetRedraw(redraw);
  return 0;
}

BOOL CAudioBaseView::OnEraseBkgnd(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, kOddRow);
  if (m_rowHeight <= 0) return TRUE;
  const int bottom = client.bottom + kStripeOverhang;
  int band = 0;
  // Starts at row 0, even when that lies above the window, so that the stripe follows the row
  // number and not the screen position. With a first row at 20, rows of 18 and top index 3, it
  // starts at -34; band 3 lands at 20 and band 4, an even one, is painted at 38.
  for (int top = m_firstRow.top - GetTopIndex() * m_rowHeight; top < bottom; top += m_rowHeight, ++band) {
    if (band % 2 == 0 && top + m_rowHeight > m_firstRow.top) {
      dc.FillSolidRect(RECT{client.left, std::max<int>(top, m_firstRow.top), client.right, top + m_rowHeight},
                       kEvenRow);
    }
  }
  return TRUE;
}

void CAudioBaseView::OnPaint(CDC& dc) {
  CDataAudioBaseView::OnPaint(dc);
  const int index = GetDropIndex();
  if (!GetRunningDragImage() || index < 0) return;
  RECT line = MarkBand(index);
  line.bottom = line.top + 1;
  dc.FillSolidRect(line, RGB(0, 0, 0));
}

BOOL CAudioBaseView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code != NM_CUSTOMDRAW) return CDataAudioBaseView::OnNotifyReflect(header, result);
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  // Asking for item notifications here is what makes the control send the per-row stage, where the
  // colours are set.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
  } else {
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      draw->clrText = RGB(0, 0, 0);
      draw->clrTextBk = draw->nmcd.dwItemSpec % 2 == 0 ? kEvenRow : kOddRow;
    }
    *result = CDRF_DODEFAULT;
  }
  return TRUE;
}

int CAudioBaseView::InsertIndexAt(POINT point) const {
  const int row = HitTest(point);
  if (row >= 0) return row;
  RECT client{};
  GetClientRect(&client);
  if (point.x < client.left || point.x >= client.right || point.y < client.top || point.y >= client.bottom) return -1;
  const int count = GetItemCount();
  if (count == 0) return 0;
  // With a first row at 20, rows of 18, five rows and top index 2, the last row ends at 20 + 3 *
  // 18 = 74, so y = 74 or more gives index 5.
  const int lastBottom = m_firstRow.top + (count - GetTopIndex()) * m_rowHeight;
  return point.y >= lastBottom ? count : -1;
}

RECT CAudioBaseView::MarkBand(int index) const {
  int width = 0;
  for (int c = 0; c < GetColumnCount(); ++c) width += GetColumnWidth(c);
  // At the top of the row, or at the bottom of the last row for the count.
  const int row = std::min(index, GetItemCount());
  int top = m_firstRow.top + (row - GetTopIndex()) * m_rowHeight;
  // One pixel up puts the line on the last row's bottom edge: a band from 74 to 76 becomes 73 to
  // 75, and OnPaint fills pixel 73.
  if (index >= GetItemCount() && GetItemCount() > 0) top -= 1;
  return RECT{0, top, width, top + 2};
}

void CAudioBaseView::DrawInsertMark(int x, int y) {
  const int index = InsertIndexAt(POINT{x, y});
  if (index == GetDropIndex()) return;
  CDragImage* image = GetRunningDragImage();
  if (image) image->DragShowNolock(FALSE);
  if (GetDropIndex() >= 0) {
    const RECT old = MarkBand(GetDropIndex());
    InvalidateRect(&old);
  }
  // The old band had to be computed from the previous index first. The new index must be stored
  // before UpdateWindow, because OnPaint reads it to draw the line.
  SetDropIndex(index);
  if (index >= 0) {
    const RECT line = MarkBand(index);
    InvalidateRect(&line);
  }
  UpdateWindow();
  if (image) image->DragShowNolock(TRUE);
}

int CAudioBaseView::ScrollBandAt(POINT point) const {
  RECT client{};
  GetClientRect(&client);
  CHeaderCtrl* header = GetHeaderCtrl();
  RECT headerRect{};
  if (header && header->GetSafeHwnd()) header->GetClientRect(&headerRect);
  const int band = headerRect.bottom - headerRect.top + kScrollBandExtra;
  if (point.y >= 0 && point.y <= band) return -1;
  if (point.y >= client.bottom - band && point.y <= client.bottom) return 1;
  return 0;
}

void CAudioBaseView::OnMouseMove(UINT flags, POINT point) {
  CDragImage* image = GetRunningDragImage();
  if (!image) {
    CDataAudioBaseView::OnMouseMove(flags, point);
    return;
  }
  // Setting the same timer again restarts its delay, so scrolling waits until the mouse has rested
  // in the band.
  if (ScrollBandAt(point) != 0) SetTimer(kScrollTimer, kScrollFirstMs);
  DrawInsertMark(point.x, point.y);
  POINT screen = point;
  ClientToScreen(&screen);
  image->DragMove(screen);
}

void CAudioBaseView::OnTimer(UINT_PTR id) {
  if (id != kScrollTimer) {
    CDataAudioBaseView::OnTimer(id);
    return;
  }
  CDragImage* image = GetRunningDragImage();
  if (!image || GetCapture() != this) {
    // The drag ended elsewhere (the capture went): no drop.
    EndInternalDrag(false);
    Invalidate();
    KillTimer(kScrollTimer);
    return;
  }
  SetTimer(kScrollTimer, kScrollNextMs);
  POINT cursor = GetCursorPos();
  ScreenToClient(&cursor);
  const int band = ScrollBandAt(cursor);
  if (band == 0) {
    KillTimer(kScrollTimer);
    return;
  }
  const int top = GetTopIndex();
  image->DragShowNolock(FALSE);
  SendMessage(WM_VSCROLL, band < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  UpdateWindow();
  image->DragShowNolock(TRUE);
  // An unchanged top index means the list has reached its end, so the timer stops until the mouse
  // moves in a band again.
  if (GetTopIndex() != top) {
    POINT screen = cursor;
    ClientToScreen(&screen);
    image->DragMove(screen);
  } else {
    KillTimer(kScrollTimer);
  }
}
