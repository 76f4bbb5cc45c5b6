// The thumbnail view as drag source and drop target.
//
// Three kinds of drag reach the view: its own selection (which carries the
// selected files anywhere and, dropped back into a grouped view, moves the
// media to the drop position inside their group), a tag from the tag tree
// (attached to the item under the drop), and files from outside (imported).
// The host's drag flags tell the kinds apart.

#include <algorithm>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/thumbs/thumbnail_view_drop_target.h"
#include "browser/tree/browser_host.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "skin/controls/media_drag_source.h"

namespace {

constexpr int kStartSlack = 5;
constexpr int kMarkerWidth = 4;
// Stands for an axis on which the pointer asks for no scroll, so it must differ from every scroll
// code DragScroll assigns.
constexpr int kScrollNone = 0xFF;

// Takes half-open corners and clips them to the target first, so a marker partly outside the view
// is cut off; a rectangle left with no area draws nothing.
void FillClipped(CBaseImage& target, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, target.GetWidth());
  y1 = std::min(y1, target.GetHeight());
  if (x1 > x0 && y1 > y0) FillImageRect(target, x0, y0, x1 - x0, y1 - y0, 0);
}

}  // namespace

// Starts from all-zero, fully transparent pixels and paints opaque cards over them, row by row
// from the top, pixel (x, y) at y * 32 + x.
std::vector<DWORD> MakeThumbnailDragPicture() {
  std::vector<DWORD> pixels(static_cast<std::size_t>(kDragPictureSide * kDragPictureSide), 0);
  // Paints a 22 x 17 card without bounds checks, so the corner must leave room for it. For top 4
  // the outline is rows 4 and 20, the sky rows 6 to 13 and the grass rows 14 to 18; the ring
  // between outline and picture stays white.
  const auto card = [&](int left, int top) {
    const int right = left + 22;
    const int bottom = top + 17;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const bool edge = x == left || y == top || x == right - 1 || y == bottom - 1;
        const bool inside = x >= left + 2 && x < right - 2 && y >= top + 2 && y < bottom - 2;
        DWORD colour = 0xFFFFFFFF;                  // the card
        if (edge) colour = 0xFF404040;              // its outline
        if (inside) colour = y < top + 10 ? 0xFF5A9BE0 : 0xFF4E9A3A;  // sky over grass
        pixels[static_cast<std::size_t>(y * kDragPictureSide + x)] = colour;
      }
    }
  };
  card(2, 4);
  // Painted second so that it overlaps the first card; it ends at column 29 and row 27, inside the
  // 32 x 32 picture.
  card(8, 11);
  return pixels;
}

// Runs a whole drag before returning. The drop handlers below may run on this same view inside
// DoDragDrop, so the state they read has to be set before that call and is cleaned up after it.
void CThumbnailView::BeginDrag(int x, int y) {
  if (m_list == nullptr) return;
  PauseDetection();
  // The drag picture of grouped views (the program's 32 x 32 drag cursor).
  m_dragImage = IsUngrouped() == 0;
  COleDataSource data;
  if (m_dragImage) {
    data.SetDragPicture(kDragPictureSide, kDragPictureSide, MakeThumbnailDragPicture(),
                        POINT{kDragPictureSide / 2, kDragPictureSide / 2});
  }
  POINT screen{x, y};
  ClientToScreen(&screen);
  // Screen coordinates, unlike x and y: a press at screen x 100 gives 95 to 105.
  const RECT start{screen.x - kStartSlack, screen.y - kStartSlack, screen.x + kStartSlack, screen.y + kStartSlack};
  std::vector<BYTE> files = m_list->CopySelectionToClipboard(std::make_unique<COleDataSource>(), POINT{x, y});
  if (!files.empty()) {
    data.CacheGlobalData(CF_HDROP, std::move(files));
    // The flag is how the drop handlers recognise the view's own drag. It is cleared straight
    // after, since a later file drag would otherwise be handled as a reorder.
    m_host.SetDragFlag(BrowserDragKind::kThumbnailView, true);
    // DragEnter clears this for an own drag, so finding it still set after DoDragDrop means that
    // the drag never entered the view.
    m_clickPending = true;
    CMediaDragSource source;
    data.DoDragDrop(DROPEFFECT_COPY, &start, &source);
    m_host.SetDragFlag(BrowserDragKind::kThumbnailView, false);
  }
  m_dragImage = false;
  // A drag that never came back over the view leaves only the anchor.
  if (m_clickPending && m_anchor >= 0) {
    m_list->SelectOnly(m_anchor);
    Redraw();
  }
  m_clickPending = false;
  m_buttonDown = false;
  m_dragMayStart = false;
  ReleaseCapture();
  m_host.PauseMediaDetection(false);
}

// An own drag starts with no marker, no pending tick and no running scroll timer, so nothing left
// from an earlier drag affects it; the flags are tested in the same order in all four handlers.
DWORD CThumbnailView::DragEnter(COleDataObject* data, POINT point) {
  if (m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) {
    m_markerIndex = -1;
    m_markerKey = -1;
    m_markerRect = RECT{};
    if (m_dragTimer) KillTimer(kDragScrollTimer);
    m_dragTimer = false;
    m_firstDragOver = true;
    m_tick = false;
    m_firstTick = true;
    m_clickPending = false;
    return DragOver(data, point);
  }
  if (m_host.IsDragFlagSet(BrowserDragKind::kTagTree)) {
    // Decided once on entry for a tag drag; DragOver and Drop only read the result.
    m_dragAllowed = m_list != nullptr && m_list->ShowsMedia();
    if (!m_dragAllowed) return DROPEFFECT_NONE;
    m_dragImage = true;
    return DragOver(data, point);
  }
  return data != nullptr && data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DWORD CThumbnailView::DragOver(COleDataObject* data, POINT point) {
  if (m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) {
    if (!m_dragAllowed) return DROPEFFECT_NONE;
    // Runs for each move, which is affordable because an unchanged insertion point returns before
    // any drawing.
    UpdateDropMarker(point.x, point.y);
    return DROPEFFECT_COPY;
  }
  if (m_host.IsDragFlagSet(BrowserDragKind::kTagTree)) {
    return m_dragImage && m_dragAllowed ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  return data != nullptr && data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void CThumbnailView::DragLeave() {
  if (m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) {
    if (m_dragTimer) KillTimer(kDragScrollTimer);
    m_dragTimer = false;
    m_firstDragOver = true;
    m_tick = false;
    m_firstTick = false;
    m_markerIndex = -1;
    m_markerKey = -1;
    m_markerRect = RECT{};
    Redraw();  // the marker goes
  } else if (m_host.IsDragFlagSet(BrowserDragKind::kTagTree)) {
    // Drop ignores a tag unless this is set, and DragEnter sets it again when the tag returns.
    m_dragImage = false;
  }
}

BOOL CThumbnailView::Drop(COleDataObject* data, POINT point) {
  if (m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) {
    if (m_dragTimer) KillTimer(kDragScrollTimer);
    m_dragTimer = false;
    // Comes before the marker fields are reset below, because DropReorder still compares the new
    // index with the marker's.
    DropReorder(point.x, point.y);
  } else if (m_host.IsDragFlagSet(BrowserDragKind::kTagTree)) {
    if (m_dragImage && m_dragAllowed && m_list != nullptr) {
      m_dragImage = false;
      const int i = HitTest(point.x, point.y);
      if (i >= 0) m_list->ClickSelect(m_host, i);
    }
  } else {
    if (data == nullptr || !data->IsDataAvailable(CF_HDROP)) return FALSE;
    const auto files = ParseDropFiles(data->GetGlobalData(CF_HDROP));
    // A file list that cannot be parsed or is empty refuses the drop before the host is called.
    if (!files || files->empty()) return FALSE;
    m_host.DropFiles(*files);
  }
  m_markerIndex = -1;
  m_markerKey = -1;
  m_markerRect = RECT{};
  Redraw();
  return TRUE;
}

// Yields one of three results: (-1, -1) for no target, (-1, key) to append to the group, or (item,
// key) to insert before that item. It first finds the group by content position, then the item
// among the visible cells.
void CThumbnailView::GetInsertionPoint(int x, int y, int* index, std::int32_t* key) {
  *index = -1;
  *key = -1;
  if (m_list == nullptr || IsUngrouped() != 0 || m_list->GetGroupCount() == 0) return;
  // Header content rectangles are in scrolled content coordinates while cell rectangles are
  // compared with the client y, so only the group search uses this value.
  const int contentY = y + GetVerticalPosition();
  int group = -1;
  for (std::size_t g = 0; g < m_headers.size(); ++g) {
    const RECT content = m_headers[g]->GetContentRect();
    // The header strip itself is no target; a group is hit only from below its header to its
    // bottom.
    if (contentY >= content.top + kGroupHeaderHeight && contentY < content.bottom) {
      group = static_cast<int>(g);
      *key = m_headers[g]->GetKey();
      break;
    }
  }
  if (group < 0) return;
  const int first = GetFirstVisibleIndex();
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  bool passed = false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const RECT r = cells[i]->GetRect();
    if (y < r.top || y >= r.bottom) continue;
    const int item = first + static_cast<int>(i);
    // Each cell whose centre lies left of x moves the insertion point past it, and the first one
    // that does not ends the search. With items 10, 11 and 12 centred at 40, 125 and 210, x = 130
    // gives 12.
    if ((r.left + r.right) / 2 < x) {
      *index = item + 1;
      passed = true;
    } else {
      *index = item;
      break;
    }
  }
  const CGroupRecord* record = m_list->GetGroup(group);
  const int groupEnd = m_list->GetGroupStart(group) + (record != nullptr ? record->m_count : 0);
  // Past the last item means append: a group starting at 10 with 3 items ends at 13, so an index
  // of 13 becomes -1 and is not taken for the next group's first item.
  if (passed && (*index >= m_list->GetCount() || *index >= groupEnd)) *index = -1;
}

void CThumbnailView::UpdateDropMarker(int x, int y) {
  int index = -1;
  std::int32_t key = -1;
  GetInsertionPoint(x, y, &index, &key);
  if (index < 0 && key == -1) {
    m_markerIndex = -1;
    m_markerKey = -1;
    m_markerRect = RECT{};
    PresentBack();
    return;
  }
  if (index == m_anchor && index == m_markerIndex) return;
  if (index == m_markerIndex && key == m_markerKey) return;
  RECT marker{};
  // Appending draws the marker after the group's last cell, or below the header and one row high
  // when the group is empty. Headers and groups share the same index.
  if (index == -1) {
    CThumbnailGroupHeader* header = nullptr;
    int g = -1;
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
      if (m_headers[i]->GetKey() == key) {
        header = m_headers[i].get();
        g = static_cast<int>(i);
        break;
      }
    }
    if (header == nullptr) return;
    const CGroupRecord* record = m_list->GetGroup(g);
    const int count = record != nullptr ? record->m_count : 0;
    if (count > 0) {
      CMediaThumbnailCell* cell = VisibleCellOf(m_list->GetGroupStart(g) + count - 1);
      // The last cell is not visible; the old marker and its fields stay, so the next move tries
      // again.
      if (cell == nullptr) return;
      const RECT r = cell->GetRect();
      // With a right edge of 85 and a spacing of 5 the marker covers 87 to 91, starting inside the
      // gap between cells.
      const int x0 = r.right + m_spacing / 2;
      marker = RECT{x0, r.top, x0 + kMarkerWidth, r.bottom};
    } else {
      const RECT h = header->GetDrawnRect();
      marker = RECT{h.left, h.bottom, h.left + kMarkerWidth, h.bottom + m_rowHeight};
    }
  } else if (index != m_anchor) {
    if (CMediaThumbnailCell* cell = VisibleCellOf(index)) {
      const RECT r = cell->GetRect();
      const int x0 = r.left - m_spacing / 2;
      marker = RECT{x0, r.top, x0 + kMarkerWidth, r.bottom};
    }
  }
  CBaseImage* back = GetBackSurface();
  if (back != nullptr) {
    // The marker is painted into the back surface, so the whole view is drawn again first to erase
    // the previous one.
    DrawAll(back);
    // The marker's outline rows and the columns between its edges.
    if (marker.right - marker.left >= 3 && marker.bottom - marker.top >= 3) {
      FillClipped(*back, marker.left, marker.top, marker.right, marker.top + 1);
      FillClipped(*back, marker.left, marker.bottom - 1, marker.right, marker.bottom);
      FillClipped(*back, marker.left + 1, marker.top + 1, marker.right - 1, marker.bottom - 1);
    }
    PresentBack();
  }
  m_markerRect = marker;
  m_markerIndex = index;
  m_markerKey = key;
}

// Recomputes the insertion point from the drop position instead of using the stored marker, and
// leaves the list alone when the drop would not move the anchor.
void CThumbnailView::DropReorder(int x, int y) {
  if (m_list == nullptr) return;
  int index = -1;
  std::int32_t key = -1;
  GetInsertionPoint(x, y, &index, &key);
  if (index < 0 && key == -1) return;
  if (index == m_anchor && index == m_markerIndex) return;
  if (CMediaThumbnailCell* cell = VisibleCellOf(m_anchor)) {
    const RECT r = cell->GetRect();
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return;
  }
  // Inserting before the anchor or before its successor keeps the order: with anchor 5, both 5 and
  // 6 change nothing.
  if (index >= 0 && (index == m_anchor || index == m_anchor + 1)) return;
  if (!m_list->InsertIntoNode(m_host, index, key)) return;
  SavePosition();
  m_cells.clear();
  // Must be reset along with the cells, because the window start is computed as this end minus the
  // number of cells.
  m_windowEnd = 0;
  m_headers.clear();
  m_host.RefreshMediaTree(0);
  Redraw();
}

// Scrolls at most one line per timer tick while the pointer is in the border strip. The first call
// there only starts the timer, so merely crossing the border does not scroll.
void CThumbnailView::DragScroll(POINT point) {
  // The border strip where a drag scrolls.
  const int inset = COleDropTarget::kScrollInset;
  int horizontal = kScrollNone;
  int vertical = kScrollNone;
  if (point.y < inset) vertical = kScrollLineUp;
  if (point.y >= m_clientHeight - inset) vertical = kScrollLineDown;
  if (point.x < inset) horizontal = kScrollLineUp;
  if (point.x >= m_clientWidth - inset) horizontal = kScrollLineDown;
  if (vertical == kScrollNone && horizontal == kScrollNone) return;
  if (m_firstDragOver) {
    if (m_dragTimer) KillTimer(kDragScrollTimer);
    m_dragTimer = SetTimer(kDragScrollTimer, kDragScrollFirstMs) != 0;
    m_firstDragOver = false;
    return;
  }
  if (m_firstTick) {
    KillTimer(kDragScrollTimer);
    m_dragTimer = SetTimer(kDragScrollTimer, kDragScrollNextMs) != 0;
    m_firstTick = false;
  }
  // Only the view's own drags scroll it, one line per timer tick.
  if (!m_buttonDown || !m_tick) return;
  // Only one axis scrolls at a time. In a corner both are set, neither branch runs and the tick is
  // kept for when the pointer reaches a plain edge.
  if (horizontal == kScrollNone) {
    const int position = GetVerticalPosition();
    const bool can = vertical == kScrollLineUp ? position > 0 : position < GetBottomPosition();
    if (!can) return;
    SendMessage(WM_VSCROLL, static_cast<WPARAM>(vertical), 0);
    m_tick = false;
  } else if (vertical == kScrollNone) {
    SendMessage(WM_HSCROLL, static_cast<WPARAM>(horizontal), 0);
    m_tick = false;
  }
}

// Only records that a period has passed; DragScroll, which knows the pointer position, does the
// scrolling and uses up the tick.
void CThumbnailView::OnDragTimer() { m_tick = true; }
