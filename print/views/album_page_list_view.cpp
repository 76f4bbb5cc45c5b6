/*
 * Shows one album page at a time and lets the user select, drag, resize, align and delete its
 * frames. m_pages holds the layouts, m_current the index of the page shown and m_page the object
 * that draws it. The click handlers set the selection and the anchor, the item pressed last; the
 * resize tracker and the drag both start from that anchor. Edits go to the layout in page
 * coordinates and end in a redraw, which also places the tracker again. Before anything is deleted
 * the page object is released and the media ids are collected, because the owner is told of them
 * afterwards.
 */
#include "print/views/album_page_list_view.h"

#include <algorithm>

#include "imaging/display/ddraw_display.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/window/window.h"
#include "print/album/album_geometry.h"
#include "print/album/album_page.h"
#include "print/album/album_photo_item.h"
#include "print/album/frame_edge_renderer.h"
#include "skin/controls/media_drag_source.h"

namespace {

// Draws on a drawing target through a device context over its pixels.
template <class Draw>
void WithDC(CBaseImage& target, Draw draw) {
  // A surface lends its device context and must get it back through ReleaseDC, while a memory
  // buffer gets one made over its own pixels. With neither, or when no context can be had, the
  // drawing is silently skipped.
  if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target)) {
    if (std::unique_ptr<CDC> dc = surface->GetDC()) {
      draw(*dc);
      surface->ReleaseDC(std::move(dc));
    }
    return;
  }
  if (auto* memory = dynamic_cast<CImageBuffer*>(&target); memory != nullptr && memory->GetBits() != nullptr) {
    if (std::unique_ptr<CDC> dc = CDC::CreateOnBits(memory->GetBits(), memory->GetWidth(), memory->GetHeight(),
                                                    memory->GetPitch(), memory->GetBitsPerPixel())) {
      draw(*dc);
    }
  }
}

}  // namespace

// The tracker starts with an empty rectangle, which means no handles; ComputeTrackerRect gives it
// a place once a frame is anchored and selected.
CAlbumPageListView::CAlbumPageListView(IAlbumHost* host, std::unique_ptr<CFrameEdgeRenderer> renderer,
                                       DWORD backColor)
    : CAlbumThumbnailView(host, std::move(renderer), backColor),
      m_tracker(std::make_unique<CRectTracker>(RECT{}, kAlbumTrackerStyle)) {}

// The window goes while m_tracker and the other members still exist, since messages sent during
// its destruction can still reach this class's WindowProc.
CAlbumPageListView::~CAlbumPageListView() { DestroyWindow(); }

std::unique_ptr<CAlbumPage> CAlbumPageListView::CreatePage(CAlbumPageLayout* layout) {
  if (layout == nullptr) return nullptr;
  return std::make_unique<CAlbumPage>(*layout, GetBackColor(), m_host);
}

int CAlbumPageListView::GetPageCount() const { return m_pages != nullptr ? m_pages->GetPageCount() : 0; }

// The first page's size stands for the whole album. Without pages the size is zero and the result
// 0.
int CAlbumPageListView::GetPageSize(SIZE* size) const {
  *size = SIZE{0, 0};
  if (m_pages == nullptr || m_pages->GetPageCount() < 1) return 0;
  int w = 0, h = 0;
  m_pages->GetFirstPageSize(&w, &h);
  *size = SIZE{w, h};
  return 1;
}

// Works out the margin of the given direction as well as the scroll limit, so the margins are only
// as fresh as the last call. The vertical bar counts pages (5 pages give 4), the horizontal one
// pixels: a page 1200 wide in a client of 1000 gets margins of 10 and a limit of 1219.
int CAlbumPageListView::GetScrollMax(int bar) {
  SIZE size{};
  if (!GetPageSize(&size)) return 0;
  int value = 0;
  if (bar == SB_VERT) {
    // A page up to 10 pixels taller than the client is still centred, so the margin can be
    // negative: client 600 and page 606 give -3.
    m_topMargin = m_clientHeight + 10 < size.cy ? 10 : (m_clientHeight - size.cy) >> 1;
    value = GetPageCount();
  } else {
    m_leftMargin = size.cx < m_clientWidth ? (m_clientWidth - size.cx) >> 1 : 10;
    value = std::max<int>(m_clientWidth, size.cx + 2 * m_leftMargin);
  }
  return value >= 2 ? value - 1 : 0;
}

CAlbumPageLayout* CAlbumPageListView::CurrentLayout() const {
  return m_page ? &m_page->GetLayout() : nullptr;
}

int CAlbumPageListView::SetPosition(int position, int /*code*/, SCROLLINFO& info) {
  return SetPositionCommon(position, info, true, true);
}

// Handles appear only for an anchor of kind 1 that lies on the page shown and is still selected.
// The frame's rectangle is relative to the page, so the page's corner is added to get client
// coordinates.
void CAlbumPageListView::ComputeTrackerRect() {
  m_trackerRect = RECT{};
  CAlbumPageLayout* layout = CurrentLayout();
  if (layout != nullptr && m_anchorKind == 1 && m_anchorPage == m_current) {
    const CAlbumFrame* frame = layout->GetFrame(m_anchorItem);
    if (frame != nullptr && frame->selected != 0) {
      const RECT page = m_page->GetRect();
      m_trackerRect = OffsetSaturated(frame->frameRect, page.left, page.top);
    }
  }
  // The empty rectangle is copied too, or the tracker would keep its handles at the old place.
  m_tracker->m_rect = m_trackerRect;
}

void CAlbumPageListView::DrawPage(CBaseImage* target) {
  if (target == nullptr) target = GetBackSurface();
  if (target == nullptr) return;
  FillImageRect(*target, 0, 0, target->GetWidth(), target->GetHeight(), GetBackColor());
  if (m_page) {
    // The paper may reach past the target when it is larger or panned: -40 to 760 on a target 600
    // wide is filled from 0 to 600. Paper wholly outside ends up empty and is skipped.
    const RECT paper{std::max<LONG>(m_paperRect.left, 0), std::max<LONG>(m_paperRect.top, 0),
                     std::min<LONG>(m_paperRect.right, target->GetWidth()),
                     std::min<LONG>(m_paperRect.bottom, target->GetHeight())};
    if (!paper.IsEmpty()) {
      FillImageRect(*target, paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top, 0xFFFFFF);
    }
    m_page->SetPictureMode(AlbumPictureModeForPage(m_current, GetPageCount()));
  }
  DrawPageObject(*target, true);
  PostPageChanged();
  // Computed after the page is drawn and before the handles, which go on top, so that they match
  // the page's present place and selection.
  ComputeTrackerRect();
  if (!m_trackerRect.IsEmpty()) WithDC(*target, [this](CDC& dc) { m_tracker->Draw(dc); });
}

// ---- selection -----------------------------------------------------------------------------

void CAlbumPageListView::ClearSelection() {
  if (m_pages != nullptr) m_pages->ClearSelectionAll();
}

void CAlbumPageListView::OnClick(int page, int item, int kind, int x, int y) {
  // A press beside the frames drops the selection on all pages; the band is prepared only when the
  // page fits the client.
  if (page < 0 || item < 0) {
    ClearSelection();
    m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
    m_trackerRect = RECT{};
    Redraw();
    if (!IsPageLargerThanClient()) MakeBandSurfaces();
    return;
  }
  // A frame already selected keeps the whole selection, so that several frames can be dragged
  // together. If no drag follows, BeginDrag narrows it to the one pressed.
  if (kind == 1 && m_pages->IsFrameSelected(page, item) == 0) {
    ClearSelection();
    m_pages->SetFrameSelected(page, item, 1);
  }
  // The anchor has to be set and the page redrawn before BeginDrag, which reads the anchor and
  // returns only when the drag is over.
  m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
  Redraw();
  BeginDrag(x, y);
}

void CAlbumPageListView::OnCtrlClick(int page, int item, int kind, int /*x*/, int /*y*/) {
  if (item < 0) return;
  // The frame is toggled only when the anchor before it was of kind 1 too. Otherwise, as after a
  // deletion, which sets the kind to 0, the click just moves the anchor.
  if (kind == m_anchorKind && kind == 1) {
    m_pages->SetFrameSelected(page, item, m_pages->IsFrameSelected(page, item) != 0 ? 0 : 1);
  }
  m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
  Redraw();
}

void CAlbumPageListView::OnShiftClick(int page, int item, int kind, int /*x*/, int /*y*/) {
  SelectFrameRange(page, item, kind);
}

void CAlbumPageListView::SelectInBand(int x, int y) {
  SelectFramesInBand(x, y);
}

void CAlbumPageListView::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  ComputeTrackerRect();
  if (!m_trackerRect.IsEmpty()) {
    const int hit = m_tracker->HitTest(point);
    // Only the handles resize. A press inside the frame is no handle hit and goes on to ClickAt,
    // as does one where Track returns false.
    if (hit >= kTrackerHitTopLeft && hit <= kTrackerHitLeft) {
      if (m_tracker->Track(*this, point)) {
        SIZE size{};
        GetPageSize(&size);
        const RECT page = m_page->GetRect();
        const RECT& r = m_tracker->m_rect;
        // Back from client to page coordinates, cut to the page: with the page's left edge at 100,
        // a tracker from 60 to 500 becomes 0 to 400.
        const RECT clipped{std::max<LONG>(r.left - page.left, 0), std::max<LONG>(r.top - page.top, 0),
                           std::min<LONG>(r.right - page.left, size.cx), std::min<LONG>(r.bottom - page.top, size.cy)};
        if (CAlbumFrame* frame = CurrentLayout()->GetFrame(m_anchorItem)) frame->SetRectWithLines(clipped);
        Redraw();
        return;
      }
    }
    m_trackerRect = RECT{};
    m_tracker->m_rect = RECT{};
  }
  ClickAt(flags, point);
  CAlbumThumbnailView::OnLButtonDown(flags, point);
}

// ---- drag and drop -------------------------------------------------------------------------

void CAlbumPageListView::BeginDrag(int x, int y) {
  m_dragFrames = m_pages != nullptr && m_pages->CountSelectedOnPage(m_current, 1) > 0 ? 1 : 0;
  m_dragRect = RECT{};
  CAlbumPageLayout* layout = CurrentLayout();
  if (m_dragFrames != 0 && m_anchorKind == 1 && m_anchorPage == m_current && layout != nullptr) {
    if (const CAlbumFrame* frame = layout->GetFrame(m_anchorItem)) {
      const RECT page = m_page->GetRect();
      m_dragRect = OffsetSaturated(frame->frameRect, page.left, page.top);
      // Remembers where in the frame the pointer took hold: a press at 130 on a frame starting at
      // 100 gives 30, and a pointer at 200 later puts the outline at 170.
      m_grabOffset = POINT{x - m_dragRect.left, y - m_dragRect.top};
    }
  }
  {
    // The source is given no data. What is being dragged is known only from this view's members,
    // which the drop reads.
    COleDataSource source;
    CMediaDragSource dropSource;
    POINT screen{x, y};
    ClientToScreen(&screen);
    const RECT start = CMediaDragSource::DragStartRect(screen);
    // Both flags must be set before DoDragDrop, because the drag handlers run inside it:
    // OnViewDragEnter clears the first, and the second lets them tell this view's own drag from a
    // foreign one.
    m_dragNotEntered = 1;
    m_dragActive = 1;
    source.DoDragDrop(DROPEFFECT_MOVE, &start, &dropSource);
    m_dragActive = 0;
  }
  // Cleared once the drag is over, so that OnViewDrop refuses a drop which did not start here.
  m_dragFrames = 0;
  if (m_dragNotEntered != 0) {
    // The pointer never left the start rectangle: a plain click keeps only
    // the item pressed selected.
    if (m_anchorKind != 0 && m_pages != nullptr) {
      ClearSelection();
      m_pages->SetFrameSelected(m_anchorPage, m_anchorItem, 1);
    }
    Redraw();
  }
}

void CAlbumPageListView::ShowDragRect(bool shown) {
  CBaseImage* back = GetBackSurface();
  CDDrawDisplay* display = GetDisplay();
  if (back == nullptr || display == nullptr) return;
  if (!shown || m_dragRect.IsEmpty()) {
    PresentBack();
    return;
  }
  // The work surface is kept between moves and made anew only when the back surface has changed
  // size.
  if (!m_dragImage || m_dragImage->GetWidth() != back->GetWidth() || m_dragImage->GetHeight() != back->GetHeight()) {
    m_dragImage = MakeWorkSurface(back->GetWidth(), back->GetHeight());
  }
  if (!m_dragImage) return;
  // The page drawn last with the rectangle over it; the back surface keeps
  // the page alone, so the rectangle goes by presenting that again.
  BlitImage(*m_dragImage, nullptr, *back, nullptr);
  const CRectTracker outline(m_dragRect, kTrackerDottedLine);
  WithDC(*m_dragImage, [&outline](CDC& dc) { outline.Draw(dc); });
  if (m_clientWidth > 0 && m_clientHeight > 0) {
    const RECT source{0, 0, m_clientWidth, m_clientHeight};
    display->Present(*m_dragImage, 0, 0, &source, m_clientWidth, m_clientHeight);
  }
}

DWORD CAlbumPageListView::OnViewDragEnter(DWORD keyState, POINT point) {
  SetFocus();
  // Tells BeginDrag that the press became a drag, so it leaves the selection alone afterwards.
  m_dragNotEntered = 0;
  if (m_dragActive == 0) return DROPEFFECT_NONE;
  return OnViewDragOver(keyState, point);
}

DWORD CAlbumPageListView::OnViewDragOver(DWORD keyState, POINT point) {
  if (m_dragActive == 0) return DROPEFFECT_NONE;
  if (!m_dragRect.IsEmpty()) {
    const int w = m_dragRect.right - m_dragRect.left, h = m_dragRect.bottom - m_dragRect.top;
    m_dragRect = RECT{point.x - m_grabOffset.x, point.y - m_grabOffset.y, point.x - m_grabOffset.x + w,
                      point.y - m_grabOffset.y + h};
    ShowDragRect(true);
  }
  if (m_dragFrames == 0) return DROPEFFECT_NONE;
  // The drag allows only a move: Ctrl asks for a copy, which it refuses.
  return (keyState & MK_CONTROL) != 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void CAlbumPageListView::OnViewDragLeave() {
  if (m_dragActive != 0) ShowDragRect(false);
}

BOOL CAlbumPageListView::OnViewDrop(POINT point) {
  if (m_dragFrames == 0) return FALSE;
  CAlbumPageLayout* layout = CurrentLayout();
  SIZE size{};
  GetPageSize(&size);
  RECT bounds{};
  if (layout == nullptr || !layout->GetSelectionBounds(&bounds)) return FALSE;
  // The selection moves by the pointer's way since the press and is stopped as a whole at the page
  // edge, so the frames keep their places to each other. With bounds from 50 to 250 on a page 800
  // wide, -80 becomes -50 and 600 becomes 550.
  int dx = point.x - m_pressPoint.x, dy = point.y - m_pressPoint.y;
  dx = dx < 0 ? std::max<int>(dx, -bounds.left) : std::min<int>(dx, size.cx - bounds.right);
  dy = dy < 0 ? std::max<int>(dy, -bounds.top) : std::min<int>(dy, size.cy - bounds.bottom);
  layout->OffsetSelected(dx, dy);
  Redraw();
  return TRUE;
}

// ---- keys, characters, commands ------------------------------------------------------------

void CAlbumPageListView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!PagingKey(vk)) {
    int direction = 0;
    switch (vk) {
      case VK_UP: direction = 1; break;
      case VK_LEFT: direction = 2; break;
      case VK_RIGHT: direction = 3; break;
      case VK_DOWN: direction = 4; break;
      default: break;
    }
    if (direction != 0) {
      CAlbumPageLayout* layout = CurrentLayout();
      if (layout != nullptr && layout->MoveSelected(direction, 1)) Redraw();
    } else if (vk == VK_DELETE && m_pages != nullptr) {
      if (m_pages->CountSelectedOnPage(m_current, 1) > 0) {
        if (Confirm(IDS_ALBUM_DELETE_ITEMS)) DeleteSelectedFrames();
      } else if (m_pages->GetPageCount() > 0) {
        if (Confirm(IDS_ALBUM_DELETE_PAGE)) DeleteCurrentPage();
      }
    }
  }
  CAlbumThumbnailView::OnKeyDown(vk, repeat, flags);
}

void CAlbumPageListView::OnChar(UINT ch, UINT repeat, UINT flags) {
  // Ctrl+A arrives as character 1 and Ctrl+D as 4. Both clear the selection on all pages; Ctrl+A
  // then selects each frame of the current one.
  if ((ch == 1 || ch == 4) && m_pages != nullptr) {
    ClearSelection();
    if (ch == 1) {
      if (CAlbumPageLayout* layout = m_pages->GetPage(m_current)) {
        for (int i = 0; i < layout->GetFrameCount(); ++i) m_pages->SetFrameSelected(m_current, i, 1);
      }
    }
    Redraw();
  }
  CAlbumThumbnailView::OnChar(ch, repeat, flags);
}

BOOL CAlbumPageListView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // The range test and the subtraction below need the command ids to stay in order: an alignment
  // is passed on as its distance from ID_ALBUM_ALIGN_LEFT, so left is 0.
  if (id < ID_ALBUM_COPY || id > ID_ALBUM_ALIGN_BOTTOM) return CAlbumThumbnailView::OnCommand(wParam, lParam);
  CAlbumPageLayout* layout = CurrentLayout();
  if (layout == nullptr || m_pages == nullptr) return TRUE;
  switch (id) {
    case ID_ALBUM_COPY:
      // Copying only marks the items, with kind 0 taking precedence over kind 1; it is the paste
      // that moves them. Old marks go first, so one copy at most is pending.
      m_pages->ClearMarksAll();
      if (layout->CountSelected(0) > 0) {
        m_pages->MarkSelection(m_current, 0);
      } else if (layout->CountSelected(1) > 0) {
        m_pages->MarkSelection(m_current, 1);
      }
      Redraw();
      break;
    case ID_ALBUM_PASTE: {
      int page = -1, kind = 0;
      m_pages->GetMarked(&page, &kind);
      // Pasting on the page the marks came from moves nothing and just drops them.
      if (page == m_current) {
        m_pages->ClearMarksAll();
        Redraw();
      } else if (page >= 0) {
        m_pages->MoveMarkedTo(m_current);
        // Reset only after the move, which still needs the page number as its target.
        m_current = -1;
        Redraw();
      }
      break;
    }
    default:
      layout->AlignSelected(static_cast<int>(id - ID_ALBUM_ALIGN_LEFT));
      Redraw();
      break;
  }
  return TRUE;
}

// ---- deleting ------------------------------------------------------------------------------

void CAlbumPageListView::AfterDeletion(const MediaIdBuffer& removed) {
  if (!m_pages->HasFrames()) {
    // The album's last frame went: no page is left to show.
    m_pages->Clear();
    Reset();
  }
  UpdateScrollBars();
  // Page and frame indexes may have shifted or gone, so neither the current page nor the anchor
  // may keep its old value.
  m_current = -1;
  m_anchorPage = -1, m_anchorItem = -1, m_anchorKind = 0;
  Redraw();
  NotifyOwner(removed);
}

void CAlbumPageListView::DeleteSelectedFrames() {
  if (m_pages == nullptr) return;
  // The page object was built on the layout about to change, so it goes first. The media ids must
  // also be read before the deletion, as the frames that carry them are gone afterwards.
  ReleasePage();
  const int page = m_current;
  const MediaIdBuffer removed = m_pages->GetSelectedMediaIds(page);
  m_pages->DeleteSelectedFrames(page);
  AfterDeletion(removed);
}

void CAlbumPageListView::DeleteCurrentPage() {
  if (m_pages == nullptr || !m_page) return;
  ReleasePage();
  const int page = m_current;
  const MediaIdBuffer removed = m_pages->GetPageMediaIds(page);
  m_pages->DeletePage(page);
  AfterDeletion(removed);
}

void CAlbumPageListView::CloseAll() { CAlbumThumbnailView::Reset(); }

void CAlbumPageListView::ApplyToSelectedFrames(int edgeStyle) {
  CAlbumPageLayout* layout = CurrentLayout();
  if (m_current < 0 || layout == nullptr || m_pages == nullptr) return;
  // With no frame selected on this page the edge style goes to the whole album, not just to the
  // page shown.
  if (layout->CountSelected(1) > 0) {
    for (int i = 0; i < layout->GetFrameCount(); ++i) {
      if (layout->GetFrame(i)->selected != 0) layout->GetFrame(i)->edgeStyle = edgeStyle;
    }
  } else {
    m_pages->SetEdgeStyleAll(edgeStyle);
  }
  SetFocus();
  Redraw();
}

// ---- size and messages ---------------------------------------------------------------------

void CAlbumPageListView::OnSize(UINT type, int cx, int cy) {
  // Read before the base class handles the message, since the growth is measured against the old
  // size.
  const int oldW = m_clientWidth, oldH = m_clientHeight;
  CAlbumThumbnailView::OnSize(type, cx, cy);
  if (!IsDrawEnabled() || m_pages == nullptr || GetSafeHwnd() == nullptr) return;
  const POINT overflow = Overflow();
  // Growth is split evenly between both sides: from 600 to 700 a pan of -120 becomes -70. The
  // clamp then keeps the page from leaving a gap: with an overflow of 40 it ends at -40.
  if (cx > oldW && m_pan.x != 0) m_pan.x -= (oldW - cx) >> 1;
  m_pan.x = std::clamp<LONG>(m_pan.x, -overflow.x, 0);
  if (cy > oldH && m_pan.y != 0) m_pan.y -= (oldH - cy) >> 1;
  m_pan.y = std::clamp<LONG>(m_pan.y, -overflow.y, 0);
  Refresh(1, 0);
}

void CAlbumPageListView::OnMouseMove(UINT flags, POINT point) {
  // The window layer sends no WM_SETCURSOR: a move without a button asks
  // for the cursor the same way.
  if ((flags & (MK_LBUTTON | MK_RBUTTON)) == 0) SendMessage(WM_SETCURSOR, 0, 0);
  CAlbumThumbnailView::OnMouseMove(flags, point);
}

LRESULT CAlbumPageListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETCURSOR) {
    // The tracker is asked first, and only while it has a rectangle; everywhere else the arrow is
    // set.
    if (!m_trackerRect.IsEmpty() && m_tracker->SetCursor(*this)) return TRUE;
    SetCursor(IDC_ARROW);
    return DefWindowProc(message, wParam, lParam);
  }
  return CAlbumThumbnailView::WindowProc(message, wParam, lParam);
}
