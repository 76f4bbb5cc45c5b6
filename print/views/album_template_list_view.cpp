/*
 * Turns clicks, keys and commands into selection flags and deletions in m_pages, while the base
 * class keeps the shown page and draws it. A press goes through ClickAt to one of the three click
 * handlers, which change the flags, and Redraw then carries them to the page object. A deletion
 * runs in a fixed order: release the page object, change and rebuild the pages, Reset, set the
 * scroll bars, redraw and tell the owner.
 */
#include "print/views/album_template_list_view.h"

#include <algorithm>

#include "imaging/model/base_image.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/controls/scroll_bars.h"
#include "print/album/album_page.h"
#include "print/album/frame_edge_renderer.h"

CAlbumTemplateListView::CAlbumTemplateListView(IAlbumHost* host, std::unique_ptr<CFrameEdgeRenderer> renderer,
                                               DWORD backColor)
    : CAlbumThumbnailView(host, std::move(renderer), backColor) {}

// The window goes here, while this class's overrides still answer its messages; in the base
// destructor they no longer would.
CAlbumTemplateListView::~CAlbumTemplateListView() { DestroyWindow(); }

int CAlbumTemplateListView::GetPageCount() const { return m_pages != nullptr ? m_pages->GetPageCount() : 0; }

int CAlbumTemplateListView::GetPageSize(SIZE* size) const {
  *size = SIZE{0, 0};
  if (m_pages == nullptr || m_pages->GetPageCount() < 1) return 0;
  int w = 0, h = 0;
  m_pages->GetFirstPageSize(&w, &h);
  *size = SIZE{w, h};
  return 1;
}

int CAlbumTemplateListView::GetScrollMax(int bar) {
  SIZE size{};
  if (!GetPageSize(&size)) return 0;
  int value = 0;
  // Asking for the range also sets the margin that SetPositionCommon places the page by, so it has
  // to be asked again after a change of size.
  if (bar == SB_VERT) {
    m_topMargin = m_clientHeight + 10 < size.cy ? 10 : (m_clientHeight - size.cy) >> 1;
    value = GetPageCount();
  } else {
    m_leftMargin = size.cx < m_clientWidth ? (m_clientWidth - size.cx) >> 1 : 10;
    value = 1;
  }
  // The maximum is the last page index: 5 pages give 4, one page or none gives 0.
  return value >= 2 ? value - 1 : 0;
}

int CAlbumTemplateListView::SetPosition(int position, int /*code*/, SCROLLINFO& info) {
  return SetPositionCommon(position, info, false, false);
}

void CAlbumTemplateListView::ClearSelection() {
  if (m_pages != nullptr) m_pages->ClearSelectionAll();
}

void CAlbumTemplateListView::OnClick(int page, int item, int kind, int /*x*/, int /*y*/) {
  if (page < 0 || item < 0) {
    ClearSelection();
    m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
    Redraw();
    // The surfaces copy the back surface, so they are made after the redraw that removes the old
    // selection. A page larger than the client is panned instead and needs none.
    if (!IsPageLargerThanClient()) MakeBandSurfaces();
    return;
  }
  // A frame already selected keeps the others selected with it and only becomes the anchor.
  if (kind == 1 && m_pages->IsFrameSelected(page, item) == 0) {
    ClearSelection();
    m_pages->SetFrameSelected(page, item, 1);
  }
  m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
  Redraw();
}

void CAlbumTemplateListView::OnCtrlClick(int page, int item, int kind, int /*x*/, int /*y*/) {
  if (item < 0) return;
  if (kind == 1) m_pages->SetFrameSelected(page, item, m_pages->IsFrameSelected(page, item) != 0 ? 0 : 1);
  m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
  Redraw();
}

void CAlbumTemplateListView::OnShiftClick(int page, int item, int kind, int /*x*/, int /*y*/) {
  SelectFrameRange(page, item, kind);
}

void CAlbumTemplateListView::SelectInBand(int x, int y) {
  SelectFramesInBand(x, y);
}

void CAlbumTemplateListView::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  ClickAt(flags, point);
  CAlbumThumbnailView::OnLButtonDown(flags, point);
}

void CAlbumTemplateListView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!PagingKey(vk) && vk == VK_DELETE && m_pages != nullptr && m_pages->GetCopies() < 2) {
    // Selected frames go first; the page is offered for deletion only when none is selected on it.
    if (m_pages->CountSelectedOnPage(m_current, 1) > 0) {
      if (Confirm(IDS_ALBUM_DELETE_ITEMS)) DeleteSelectedFrames();
    } else if (m_pages->GetPageCount() > 0) {
      if (Confirm(IDS_ALBUM_DELETE_PAGE)) DeleteCurrentPage();
    }
  }
  CAlbumThumbnailView::OnKeyDown(vk, repeat, flags);
}

BOOL CAlbumTemplateListView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_ALBUM_DELETE_FRAMES:
      if (Confirm(IDS_ALBUM_DELETE_ITEMS)) DeleteSelectedFrames();
      return TRUE;
    case ID_ALBUM_DELETE_PAGE:
      if (Confirm(IDS_ALBUM_DELETE_PAGE)) DeleteCurrentPage();
      return TRUE;
    default:
      return CAlbumThumbnailView::OnCommand(wParam, lParam);
  }
}

void CAlbumTemplateListView::AfterDeletion() {
  m_current = -1;
  m_anchorPage = -1, m_anchorItem = -1, m_anchorKind = 0;
  Redraw();
  NotifyOwner(MediaIdBuffer{});
}

void CAlbumTemplateListView::DeleteSelectedFrames() {
  if (m_pages == nullptr || m_pages->CountSelectedOnPage(m_current, 1) < 1) return;
  ReleasePage();
  m_pages->DeleteSelectedFrames(m_current);
  // The grid is cut again from the photos that remain.
  m_pages->Rebuild();
  Reset();
  UpdateScrollBars();
  AfterDeletion();
}

void CAlbumTemplateListView::DeleteCurrentPage() {
  if (m_pages == nullptr || !m_page) return;
  ReleasePage();
  // m_current survives ReleasePage but not Reset, which sets it to -1, so the deletion has to come
  // before Reset.
  m_pages->DeletePage(m_current);
  m_pages->Rebuild();
  Reset();
  UpdateScrollBars();
  Invalidate(FALSE);
  AfterDeletion();
}

void CAlbumTemplateListView::OnSize(UINT type, int cx, int cy) {
  CAlbumThumbnailView::OnSize(type, cx, cy);
  // The margins depend on the client size, so the scroll values are worked out again before the
  // page is placed.
  if (IsDrawEnabled() && GetSafeHwnd() != nullptr) Refresh(1, 0);
}
