/*
 * Shows one collection list as a scrolling grid of thumbnails and turns mouse, wheel and key input
 * into selection and scroll changes. The lists belong to the host's collection manager and are
 * fetched when the window is created; until then the current list is null. ScrollTo updates the
 * geometry and stores a rectangle in the laid-out items, and PaintView draws from those
 * rectangles, so layout has to come before painting. Repaint, the wheel and the paging keys send
 * WM_VSCROLL to the view itself, which runs both steps in that order. The selection flags live in
 * the list, while m_selectedCount and m_anchor are the view's own record and must be brought up to
 * date after the flags change.
 */
#include "browser/collection/collection_thumbnail_view.h"

#include <QCursor>
#include <algorithm>

#include "browser/collection/collection_host.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/collection_messages.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

// Edges are half-open: a rectangle ending at x 10 and one starting at x 10 do not meet.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Orders two corners given in either direction. The added 1 keeps both corner points inside the
// half-open rectangle: (5,5) and (2,9) give 2, 5, 6, 10, and two equal points still give a band of
// one pixel.
RECT Normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
}

// A 32-bit copy of a picture, the depth the view draws at.
std::unique_ptr<CBaseImage> ToViewDepth(CBaseImage* image) {
  // A missing picture, an empty one and a failed copy all give null, so callers need a single
  // test.
  if (image == nullptr || image->GetWidth() <= 0 || image->GetHeight() <= 0) return nullptr;
  auto copy = std::make_unique<CImageBuffer>(image->GetWidth(), image->GetHeight(), 32);
  if (!BlitImage(*copy, nullptr, *image, nullptr)) return nullptr;
  return copy;
}

}  // namespace

// Forwards the drag calls to the view.
class CCollectionThumbnailView::CDropTarget : public COleDropTarget {
 public:
  explicit CDropTarget(CCollectionThumbnailView& view) : m_view(view) {}
  // Entering is treated as a first move; the view gets no separate call for it.
  DWORD OnDragEnter(CWindow*, COleDataObject* data, DWORD, POINT point) override {
    return m_view.OnDragOver(data, point);
  }
  DWORD OnDragOver(CWindow*, COleDataObject* data, DWORD, POINT point) override {
    return m_view.OnDragOver(data, point);
  }
  BOOL OnDrop(CWindow*, COleDataObject* data, DWORD, POINT point) override { return m_view.OnDrop(data, point); }
  void OnDragLeave(CWindow*) override { m_view.OnDragLeave(); }
  // Drags never scroll the view.
  DWORD OnDragScroll(CWindow*, DWORD, POINT) override { return DROPEFFECT_NONE; }

 private:
  // The view owns this target through m_dropTarget, so the reference holds for the target's whole
  // life.
  CCollectionThumbnailView& m_view;
};

CCollectionThumbnailView::CCollectionThumbnailView(ICollectionHost& host, int mode)
    : CItemScrollView(RGB(255, 255, 255), 0), m_host(host), m_mode(mode) {}

CCollectionThumbnailView::~CCollectionThumbnailView() {
  // The target refers back to the view, so it goes first, and the window follows while the view's
  // members still exist.
  m_dropTarget.reset();
  DestroyWindow();
  const int type = m_host.GetProjectType();
  // The lists belong to the manager and outlive the view. Only these five tasks empty them here;
  // in other tasks the items stay for whoever uses the lists next.
  if (type == kTaskDvdVideo || type == kTaskPrint || type == kTaskWebAlbum || type == kTaskExport ||
      type == kTaskEmail) {
    m_host.GetCollectionManager().GetFirstList().Clear();
    m_host.GetCollectionManager().GetSecondList().Clear();
  }
}

BOOL CCollectionThumbnailView::CreateCollectionView(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  return CreateView(parent, style, rect, id);
}

int CCollectionThumbnailView::OnCreate(const CREATESTRUCT& create) {
  if (CItemScrollView::OnCreate(create) == -1) return -1;
  m_dropTarget = std::make_unique<CDropTarget>(*this);
  m_dropTarget->Register(this);
  m_scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
  m_anchor = 0;
  {
    // The loaded skin pictures live only in this block; the view keeps just their 32-bit copies.
    std::unique_ptr<CImageBuffer> cell = LoadSkinImage("storyrectback");
    m_cellBackground = ToViewDepth(cell.get());
    std::unique_ptr<CImageBuffer> miss = LoadSkinImage("Miss");
    m_missingMark = ToViewDepth(miss.get());
  }
  // The skin picture sets the cell size. Without it the geometry keeps the size it had, and cells
  // are drawn without a background.
  if (m_cellBackground) {
    m_geometry.cellHeight = m_cellBackground->GetHeight();
    m_geometry.cellWidth = m_cellBackground->GetWidth();
  }
  CCollectionManager& manager = m_host.GetCollectionManager();
  m_list = &manager.GetFirstList();
  m_second = &manager.GetSecondList();
  // Only the first list is tied to the storyboard project.
  m_list->SetStoryProject(&manager.GetStoryProject());
  ScrollTo(0);
  Invalidate(FALSE);
  return 0;
}

void CCollectionThumbnailView::OnDestroy() {
  KillTimer(kRubberScrollTimer);
  // The pointer is already null when the window is destroyed from the destructor.
  if (m_dropTarget) m_dropTarget->Revoke();
  CItemScrollView::OnDestroy();
}

// ---- state ---------------------------------------------------------------------------------------

void CCollectionThumbnailView::SetMode(int mode, bool clear) {
  // This must run before m_mode changes: GetCurrentList still returns the list being left, and
  // that is the one to empty or deselect.
  if (CCollectionList* list = GetCurrentList()) {
    if (clear) {
      list->Clear();
      list->SetSelected(-1, 0);
    } else {
      for (int i = 0; i < list->GetCount(); ++i) list->SetItemSelected(i, 0);
      list->SetSelected(-1, 0);
    }
  }
  m_mode = mode;
  m_rubberActive = false;
  m_rubberPending = false;
  m_droppedOnSelf = false;
  if (m_autoScrolling) KillTimer(kRubberScrollTimer);
  m_autoScrolling = false;
  m_selectedCount = 0;
  m_rubberFirstVisible = -1;
  m_anchor = -1;
  m_backgroundColour = RGB(255, 255, 255);
  // The scroll range is measured on the list of the new mode, so this has to follow the change of
  // m_mode.
  UpdateScrollBar();
  ScrollTo(0);
  Invalidate(FALSE);
}

void CCollectionThumbnailView::Activate() {
  ShowWindow(SW_SHOW);
  // The message is sent, so the parent has finished reacting before the scroll bar is measured.
  NotifyParent(WM_COLLECTION_CHANGED, 0);
  UpdateScrollBar();
  ScrollTo(0);
  Invalidate(FALSE);
}

// Changes the flags in the list only. Callers must set m_selectedCount and m_anchor themselves and
// repaint.
void CCollectionThumbnailView::DeselectAll() {
  CCollectionList* list = GetCurrentList();
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) list->SetItemSelected(i, 0);
  list->SetSelected(-1, 0);
}

void CCollectionThumbnailView::ClearSelection() {
  DeselectAll();
  m_selectedCount = 0;
  m_anchor = -1;
  Repaint();
  EnableDelete(false);
}

// Counts the flags in the list, which are the authority; m_selectedCount is a copy taken from here
// or set alongside them. No list counts as 0.
int CCollectionThumbnailView::CountSelected() const {
  const CCollectionList* list = GetCurrentList();
  int n = 0;
  for (int i = 0; list && i < list->GetCount(); ++i) n += list->IsSelected(i) ? 1 : 0;
  return n;
}

// Relies on m_selectedCount as it stands, so the count must be current before this is called.
void CCollectionThumbnailView::UpdateDeleteButton() {
  EnableDelete(m_selectedCount != 0);
  SendSelectionChange();
}

void CCollectionThumbnailView::EnableDelete(bool enable) { m_host.EnableCollectionDelete(enable); }

void CCollectionThumbnailView::NotifyParent(UINT message, LPARAM lParam) {
  if (CWindow* parent = GetParent()) parent->SendMessage(message, 0, lParam);
}

void CCollectionThumbnailView::SendSelectionChange() {
  NotifyParent(WM_COLLECTION_SELCHANGE, m_selectedCount > 0 ? 1 : 0);
}

void CCollectionThumbnailView::SyncFromStoryboard() {
  if (CCollectionList* list = GetCurrentList()) list->SyncFromStoryboard();
}

// OnVScroll has no case for this code and keeps the position, but still clamps it, lays out the
// cells and paints. That makes it the way to refresh after the list or selection changed.
void CCollectionThumbnailView::Repaint() {
  if (GetSafeHwnd()) SendMessage(WM_VSCROLL, kScrollThumbPosition, 0);
}

// ---- geometry ---------------------------------------------------------------------------------------

void CCollectionThumbnailView::OnSize(UINT type, int cx, int cy) {
  CItemScrollView::OnSize(type, cx, cy);
  // A window without area keeps the last usable layout.
  if (cx < 1 || cy < 1) return;
  // The columns share the width left beside the scroll bar: a client width of 500 with a bar of 17
  // leaves 483. A window narrower than the bar gives 0, not a negative width.
  m_geometry.Resize(std::max(cx - m_scrollBarWidth, 0), cy);
  UpdateScrollBar();
  Repaint();
}

void CCollectionThumbnailView::UpdateScrollBar() {
  const CCollectionList* list = GetCurrentList();
  const int count = list ? list->GetCount() : 0;
  m_rowCount = m_geometry.RowCount(count);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  info.nMax = m_geometry.ScrollMaximum(count);
  info.nPage = static_cast<UINT>(std::max(m_geometry.viewHeight, 0));
  if (GetSafeHwnd()) GetScrollBars().SetScrollInfo(kScrollBarVert, info, TRUE);
  // After items were removed the old position can lie past the end, so the view is pulled back to
  // the last one.
  if (m_geometry.position > m_geometry.LastPosition(count)) ScrollTo(m_geometry.LastPosition(count));
}

void CCollectionThumbnailView::ScrollTo(int position) {
  CCollectionList* list = GetCurrentList();
  const int count = list ? list->GetCount() : 0;
  m_geometry.ScrollTo(position, count);
  // The bar is given the position the geometry holds after the call, not the argument.
  if (GetSafeHwnd()) SetScrollPos(kScrollBarVert, m_geometry.position, TRUE);
  // PaintView and the items' owner see positions only through these stored rectangles, so a new
  // order or position shows up only after this loop.
  for (int i = m_geometry.firstVisible; list && i < m_geometry.firstVisible + m_geometry.visibleCount; ++i) {
    const RECT rect = m_geometry.ClientRect(i);
    list->SetItemRect(i, rect.left, rect.top, m_geometry.cellWidth, m_geometry.cellHeight);
  }
}

int CCollectionThumbnailView::HitTest(int x, int y) const {
  const CCollectionList* list = GetCurrentList();
  return m_geometry.HitTest(POINT{x, y}, list ? list->GetCount() : 0);
}

int CCollectionThumbnailView::HitInsertPosition(int x, int y) const {
  const CCollectionList* list = GetCurrentList();
  return m_geometry.HitInsertPosition(POINT{x, y}, list ? list->GetCount() : 0);
}

bool CCollectionThumbnailView::EnsureVisible(int index) {
  const CCollectionList* list = GetCurrentList();
  if (!list || index < 0 || index >= list->GetCount()) return false;
  const RECT rect = m_geometry.ContentRect(index);
  const int p = m_geometry.position;
  const int bottom = p + m_geometry.viewHeight;
  // With position 100 and a view height of 300, a cell from 120 to 220 is wholly visible and
  // nothing moves, while one from 350 to 450 passes the bottom at 400 and causes a scroll.
  if (rect.top >= p && rect.top <= bottom && rect.bottom <= bottom) return false;
  // The cell's row goes to the top of the view, but no further than one view height before the end
  // of the content.
  const int maxTop = std::max(m_geometry.ScrollMaximum(list->GetCount()) - m_geometry.viewHeight, 0);
  ScrollTo(std::min(static_cast<int>(rect.top), maxTop));
  PaintView();
  return true;
}

void CCollectionThumbnailView::OnVScroll(int code, int trackPosition) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  if (!GetScrollBars().GetScrollInfo(kScrollBarVert, &info)) return;
  const CCollectionList* list = GetCurrentList();
  const int count = list ? list->GetCount() : 0;
  const int h = m_geometry.RowHeight();
  const int page = m_geometry.viewHeight;
  const int maximum = m_geometry.ScrollMaximum(count);
  // The scroll maximum is the last value of an inclusive range, hence the added 1: a maximum of
  // 899 with a page of 300 puts the last position at 600. Content shorter than a page gives 0,
  // which also keeps the clamp below valid.
  const int last = std::max(maximum - page + 1, 0);
  int p = m_geometry.position;
  switch (code) {
    case kScrollLineUp: p = std::max(p - h, 0); break;
    case kScrollLineDown: p = std::min(p + h, last); break;
    case kScrollPageUp: p = std::max(p - page, 0); break;
    case kScrollPageDown: p = std::min(p + page, last); break;
    // A negative trackPosition means that the message carried no usable position, and the bar's
    // own tracking value is taken.
    case kScrollThumbTrack: p = trackPosition >= 0 ? trackPosition : info.nTrackPos; break;
    case kScrollTop: p = 0; break;
    case kScrollBottom: p = std::max(last, p); break;
    default: break;
  }
  p = std::clamp(p, 0, last);
  ScrollTo(p);
  PaintView();
}

// ---- painting -----------------------------------------------------------------------------------------

void CCollectionThumbnailView::OnPaint(CDC& dc) {
  CItemScrollView::OnPaint(dc);
}

// Composes the whole view in the back surface and presents it. It does not compute positions, so
// ScrollTo must have run since the last change of the list.
void CCollectionThumbnailView::PaintView() {
  if (!GetSafeHwnd() || !IsDrawEnabled()) return;
  Render();
  CBaseImage* back = GetBackSurface();
  if (!back) return;
  // COLORREF holds red in its low byte, so red and blue change places for the image fill.
  const DWORD white = SwapRedBlue(m_backgroundColour);
  FillImageRect(*back, 0, 0, back->GetWidth(), back->GetHeight(), white);
  const CCollectionViewGeometry& g = m_geometry;
  if (m_cellBackground) {
    // Runs over grid slots rather than items, so empty cells get a background too: 3 visible rows
    // of 4 columns draw 12 even for 5 items.
    for (int slot = 0; slot < g.visibleRows * g.columns; ++slot) {
      const RECT rect = g.ClientRect(g.firstVisible + slot);
      DrawImageScaledAt(*back, *m_cellBackground, rect, -1, true);
    }
  }
  CCollectionList* list = GetCurrentList();
  for (int i = g.firstVisible; list && i < g.firstVisible + g.visibleCount; ++i) {
    CCollectionItem* item = list->GetAt(i);
    if (!item) continue;
    const RECT& rect = item->thumbRect;
    bool missing = false;
    std::unique_ptr<CBaseImage> thumbnail =
        m_host.GetMedia().GetItemThumbnail(*item, g.cellWidth, g.cellHeight, &missing);
    // A null thumbnail comes back as null here and is marked missing below. The host can also
    // report a file missing and still supply a picture; then the mark is drawn over it.
    std::unique_ptr<CBaseImage> drawn = ToViewDepth(thumbnail.get());
    if (drawn) {
      DrawImageScaledAt(*back, *drawn, rect, 0, false);
    } else {
      missing = true;
    }
    if (missing && m_missingMark) DrawImageScaledAt(*back, *m_missingMark, rect, -1, false);
    if (item->selected) {
      // A cell may be partly scrolled out. Clipping moves the frame's edge to the border of the
      // view, so a cell starting at -30 gets its top line at 0.
      const RECT clipped{std::max(rect.left, LONG{0}), std::max(rect.top, LONG{0}),
                         std::min(rect.right, static_cast<LONG>(back->GetWidth())),
                         std::min(rect.bottom, static_cast<LONG>(back->GetHeight()))};
      if (clipped.right > clipped.left && clipped.bottom > clipped.top) {
        DrawImageFrame(back, clipped, 2, kCollectionSelectionColor);
      }
    }
  }
  ++m_paints;
  PresentBack();
  Invalidate(FALSE);
}

// ---- mouse ---------------------------------------------------------------------------------------------

BOOL CCollectionThumbnailView::OnMouseWheel(UINT flags, short delta, POINT point) {
  if (m_rubberActive) return CWindow::OnMouseWheel(flags, delta, point);
  // One wheel notch is 120: a delta of -240 sends two line-down messages, and less than a notch
  // sends none.
  const int lines = std::abs(delta / 120);
  const WPARAM code = delta < 0 ? kScrollLineDown : kScrollLineUp;
  for (int i = 0; i < lines; ++i) SendMessage(WM_VSCROLL, code, 0);
  return TRUE;
}

void CCollectionThumbnailView::OnLButtonDown(UINT flags, POINT point) {
  // Either source is enough: the flags of the message or the key state at this moment.
  HandleLButtonDown(point, (flags & MK_SHIFT) != 0 || GetKeyState(VK_SHIFT) < 0,
                    (flags & MK_CONTROL) != 0 || GetKeyState(VK_CONTROL) < 0);
}

void CCollectionThumbnailView::HandleLButtonDown(POINT point, bool shift, bool ctrl) {
  // With the capture the view keeps receiving moves outside its window, which the rubber band's
  // auto-scroll depends on. OnLButtonUp releases it.
  SetCapture();
  m_rubberActive = false;
  m_rubberPending = false;
  m_droppedOnSelf = false;
  m_rubberFirstVisible = -1;
  CCollectionList* list = GetCurrentList();
  if (!list || list->GetCount() == 0) return;
  const int i = HitTest(point.x, point.y);
  if (i == -1) {
    // A press on empty space only prepares the band; it becomes active with the first move.
    m_rubberPending = true;
    m_rubberFirstVisible = m_geometry.firstVisible;
    // The start is kept in content coordinates so that it stays with its cells while the view
    // scrolls: a press at y 50 with position 200 is stored as 250.
    m_rubberStart = POINT{point.x, point.y + m_geometry.position};
  }
  m_host.ClearViewSelection();
  if (shift || ctrl) {
    bool changed = false;
    if (shift && i != -1) {
      if (m_anchor == -1) {
        list->SetSelected(i, 1);
        m_anchor = i;
        changed = true;
      } else if (i != m_anchor) {
        const int low = std::min(m_anchor, i);
        const int high = std::max(m_anchor, i);
        for (int k = low; k <= high; ++k) {
          if (!list->IsSelected(k)) list->SetSelected(k, 1);
        }
        // The anchor goes to the upper end of the range, whichever side was clicked. With anchor
        // 5, a Shift click on 2 selects 2 to 5 and leaves the anchor at 5, so a later one on 8
        // adds 5 to 8.
        m_anchor = high;
        changed = true;
      }
    } else if (!shift && ctrl && i != -1) {
      if (list->IsSelected(i)) {
        list->SetItemSelected(i, 0);
      } else {
        list->SetSelected(i, 1);
        m_anchor = i;
      }
      changed = true;
    }
    if (changed) Repaint();
  } else if (i == -1) {
    DeselectAll();
    Repaint();
  } else {
    // Pressing an item that is already selected keeps the others selected, so that a group can be
    // dragged.
    if (!list->IsSelected(i) && CountSelected() > 0) DeselectAll();
    list->SetSelected(i, 1);
    m_anchor = i;
    m_selectedCount = CountSelected();
    Repaint();
    BeginDrag(point);
    // The flag was cleared at the start of the press, so if it is set now, that happened during
    // BeginDrag. The selection update at the end is then skipped.
    if (m_droppedOnSelf) {
      m_droppedOnSelf = false;
      m_rubberActive = false;
      m_rubberPending = false;
      Repaint();
      return;
    }
  }
  m_selectedCount = CountSelected();
  if (m_selectedCount == 0) m_anchor = -1;
  EnableDelete(m_selectedCount > 0);
  SendSelectionChange();
}

void CCollectionThumbnailView::OnMouseMove(UINT flags, POINT point) {
  // The pending flag stays set until the button is released, so later moves, including those sent
  // by the timer, keep tracking the band.
  if ((flags & MK_LBUTTON) != 0 && m_rubberPending) {
    m_rubberActive = true;
    TrackRubberBand(point);
  }
  CItemScrollView::OnMouseMove(flags, point);
}

void CCollectionThumbnailView::ApplyBand(const RECT& band, int first, int count, bool clientRects) {
  CCollectionList* list = GetCurrentList();
  for (int i = std::max(first, 0); list && i < first + count && i < list->GetCount(); ++i) {
    // The band must be in the same coordinates as the rectangles chosen here: client for the
    // visible cells, content for those scrolled away.
    const RECT rect = clientRects ? m_geometry.ClientRect(i) : m_geometry.ContentRect(i);
    if (Intersects(rect, band)) {
      if (!list->IsSelected(i) && clientRects && m_anchor < 0) m_anchor = i;
      list->SetSelected(i, 1);
    } else {
      // Items outside the band lose their selection, so a shrinking band releases what it had
      // covered.
      list->SetItemSelected(i, 0);
    }
  }
  m_selectedCount = CountSelected();
}

void CCollectionThumbnailView::TrackRubberBand(POINT point) {
  CCollectionList* list = GetCurrentList();
  if (!list) return;
  const int count = list->GetCount();
  const int last = m_geometry.LastPosition(count);
  const bool scrollUp = point.y < 0 && m_geometry.position > 0;
  const bool scrollDown = point.y > m_geometry.viewHeight && m_geometry.position < last;
  if (scrollUp || scrollDown) {
    // The timer is started once per scrolling phase; it keeps the view moving while the mouse
    // rests outside.
    if (!m_autoScrolling) SetTimer(kRubberScrollTimer, 10);
    m_autoScrolling = true;
  } else if (m_autoScrolling) {
    KillTimer(kRubberScrollTimer);
    m_autoScrolling = false;
  }
  if (m_autoScrolling) {
    const int h = m_geometry.RowHeight();
    // One row per step, held within the range: position 200 with rows of 90 goes to 290 downwards
    // or 110 upwards.
    ScrollTo(std::clamp(m_geometry.position + (point.y >= 0 ? h : -h), 0, last));
  }
  // Converted only now, because the scroll above may have changed the position. A start of 250 at
  // position 290 becomes -40, so the band still covers the cells at the top edge.
  POINT start{m_rubberStart.x, m_rubberStart.y - m_geometry.position};
  if (point.y + m_geometry.position < m_rubberStart.y) {
    start.y = std::max(start.y, LONG{0});
  } else {
    start.y = std::min(start.y, static_cast<LONG>(m_geometry.viewHeight));
  }
  m_anchor = -1;
  // Only the cells laid out now are tested; those that scrolled away are settled in OnLButtonUp.
  ApplyBand(Normalised(start, point), m_geometry.firstVisible, m_geometry.visibleCount, true);
  PaintView();
}

void CCollectionThumbnailView::OnTimer(UINT_PTR id) {
  if (id != kRubberScrollTimer) {
    CItemScrollView::OnTimer(id);
    return;
  }
  // No mouse message arrives while the mouse rests, so the cursor's position is read and fed back
  // as a move with the left button down, which scrolls one more step.
  const QPoint cursor = QCursor::pos();
  POINT point{cursor.x(), cursor.y()};
  ScreenToClient(&point);
  // The casts keep the low 16 bits, so a y of -5 above the view travels as 0xFFFB and is -5 again
  // when read as a signed word.
  SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

void CCollectionThumbnailView::OnLButtonUp(UINT flags, POINT point) {
  // The capture may have passed to another window since the press, so it is released only if it is
  // still the view's.
  if (::GetCapture() == this) ReleaseCapture();
  m_rubberPending = false;
  if (m_rubberActive) {
    m_rubberActive = false;
    KillTimer(kRubberScrollTimer);
    m_autoScrolling = false;
    const int first = m_geometry.firstVisible;
    // Tracking tested only visible cells, so those seen at the start and since scrolled away are
    // tested here against the full band in content coordinates.
    if (m_rubberFirstVisible >= 0 && first != m_rubberFirstVisible) {
      const RECT band = Normalised(m_rubberStart, POINT{point.x, point.y + m_geometry.position});
      if (first > m_rubberFirstVisible) {
        // Scrolled down: if the first visible item went from 0 to 12, items 0 to 11 are tested.
        ApplyBand(band, m_rubberFirstVisible, first - m_rubberFirstVisible, false);
      } else {
        // Scrolled up: if the first visible item went from 12 to 4 with 12 visible, items 4 to 15
        // are on screen and 16 to 23 are tested.
        const int from = first + m_geometry.visibleCount;
        const CCollectionList* list = GetCurrentList();
        if (list && from < list->GetCount()) ApplyBand(band, from, m_rubberFirstVisible - first, false);
      }
    }
    Repaint();
  }
  m_selectedCount = CountSelected();
  if (m_selectedCount <= 0) m_anchor = -1;
  EnableDelete(m_selectedCount > 0);
  SendSelectionChange();
  CItemScrollView::OnLButtonUp(flags, point);
}

// ---- keys --------------------------------------------------------------------------------------------------

void CCollectionThumbnailView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  (void)repeat;
  (void)flags;
  HandleKeyDown(vk, GetKeyState(VK_CONTROL) < 0);
}

void CCollectionThumbnailView::HandleKeyDown(UINT vk, bool ctrl) {
  // Keys are ignored while a band is drawn, so they cannot change the selection or position under
  // it.
  if (m_rubberActive) return;
  if (ctrl && vk == 'A') {
    SelectAll();
    return;
  }
  switch (vk) {
    case VK_BACK:
    case VK_DELETE: DeleteSelected(); break;
    case VK_TAB:
      // Tab leaves the view: the window owning the focus ring gets the key and this view as the
      // starting point. Without an owner the key does nothing.
      if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
        if (CWindow* window = CWindow::FromHandle(owner)) {
          window->SendMessage(WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(this));
        }
      }
      break;
    case VK_PRIOR: SendMessage(WM_VSCROLL, kScrollPageUp, 0); break;
    case VK_NEXT: SendMessage(WM_VSCROLL, kScrollPageDown, 0); break;
    case VK_END: SendMessage(WM_VSCROLL, kScrollBottom, 0); break;
    case VK_HOME: SendMessage(WM_VSCROLL, kScrollTop, 0); break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: MoveSelection(vk); break;
    default: break;
  }
}

void CCollectionThumbnailView::SelectAll() {
  CCollectionList* list = GetCurrentList();
  if (!list || list->GetCount() == 0) return;
  list->SelectAll();
  m_selectedCount = list->GetCount();
  m_anchor = 0;
  Repaint();
  EnableDelete(true);
  NotifyParent(WM_COLLECTION_SELCHANGE, 1);
}

void CCollectionThumbnailView::MoveSelection(UINT vk) {
  CCollectionList* list = GetCurrentList();
  const int n = list ? list->GetCount() : 0;
  if (n == 0) return;
  // At either end the key does nothing, and the current selection stays.
  if ((vk == VK_DOWN || vk == VK_RIGHT) && m_anchor == n - 1) return;
  if ((vk == VK_UP || vk == VK_LEFT) && m_anchor == 0) return;
  if (CountSelected() > 0) DeselectAll();
  // Without an anchor the first visible item is selected, whichever arrow was pressed.
  int target = m_geometry.firstVisible;
  if (m_anchor >= 0) {
    switch (vk) {
      // Down from item 7 in 4 columns with 10 items would reach 11 and stops at 9, the last one.
      case VK_DOWN: target = std::min(m_anchor + m_geometry.columns, n - 1); break;
      case VK_UP: target = std::max(m_anchor - m_geometry.columns, 0); break;
      case VK_RIGHT: target = m_anchor + 1; break;
      default: target = m_anchor - 1; break;
    }
  }
  // Also brings an anchor left beyond a shortened list back into range.
  target = std::clamp(target, 0, n - 1);
  list->SetSelected(target, 1);
  m_anchor = target;
  m_selectedCount = 1;
  // EnsureVisible has already painted when it returns true.
  if (!EnsureVisible(target)) Repaint();
}

void CCollectionThumbnailView::OnSetFocus(CWindow* oldFocus) {
  CItemScrollView::OnSetFocus(oldFocus);
  if (GetGraphFocusManager().GetOwnerWindow()) GetGraphFocusManager().SetFocusControl(this, nullptr);
}

LRESULT CCollectionThumbnailView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL) {
    // Only thumb tracking passes a position; other codes pass -1. The word is read as signed, so
    // 40000 arrives as -25536 and OnVScroll takes the bar's own value.
    OnVScroll(LOWORD(wParam), LOWORD(wParam) == kScrollThumbTrack ? static_cast<short>(HIWORD(wParam)) : -1);
    return 0;
  }
  return CItemScrollView::WindowProc(message, wParam, lParam);
}
