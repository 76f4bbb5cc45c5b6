/*
 * Shows items as rows under a column header and keeps the two aligned. The layout's lines create
 * the header's columns; from then on the header is the source of positions and widths, which
 * SyncColumns copies back into the lines before rows are placed. Scrolling, resizing and column
 * changes meet in the WM_HSCROLL handler, which stores the offset, moves the header, syncs the
 * columns and then sends a vertical scroll message for the rows. A click on a column asks the
 * library for a sorted id list and hands it to the sink.
 */
#include "browser/thumbs/thumbnail_list_view.h"

#include <algorithm>
#include <string>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/tree/browser_host.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/notify.h"
#include "platform/ui/controls/scroll_bars.h"
#include "skin/controls/skin_header_ctrl.h"

int ListSortTypeOfField(int fieldId) {
  switch (fieldId) {
    case 256: return kSortByName;
    case 267: return kSortByTime;
    case 258: return kSortBySize;
    case 259: return kSortByCreated;
    case 260: return kSortByModified;
    case 264: return kSortByResolution;
    // Other ids sort by their text, including the -1 that GetFieldId returns for a column without
    // a line.
    default: return kSortByFieldText;
  }
}

CThumbnailListView::CThumbnailListView(IBrowserHost& host, COLORREF background)
    : CThumbnailGridView(host, background), m_background(background) {}

CThumbnailListView::~CThumbnailListView() {
  // The window is destroyed while its control object still exists; only then is the object freed.
  if (m_header) m_header->DestroyWindow();
  m_header.reset();
}

BOOL CThumbnailListView::Create(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!CThumbnailView::Create(parent, style, rect, id)) return FALSE;
  // A header left from an earlier Create is removed before its replacement is made.
  if (m_header) m_header->DestroyWindow();
  m_header = std::make_unique<CSkinHeaderCtrl>(m_background);
  m_headerHeight = kListHeaderHeight;
  const RECT headerRect{0, 0, rect.right - rect.left, kListHeaderHeight};
  if (!m_header->Create(this, kListHeaderStyle, headerRect, kListHeaderId)) {
    // The header object goes first, so the destruction of the view finds m_header empty.
    m_header.reset();
    DestroyWindow();
    return FALSE;
  }
  DeleteColumns();
  InsertColumns();
  return TRUE;
}

// Adds to whatever columns exist, so a rebuild calls DeleteColumns first. A field without a name
// still gets a column, with empty text, which keeps column indexes equal to line indexes.
void CThumbnailListView::InsertColumns() {
  CThumbnailLayout* layout = GetLayout();
  if (!m_header || layout == nullptr) return;
  CMediaLibrary* library = GetLibrary();
  const CTagTable* tags = library != nullptr ? library->GetTagTable() : nullptr;
  const auto& lines = layout->GetLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string* name = tags != nullptr ? tags->GetFieldName(lines[i]->FieldID) : nullptr;
    // The header keeps at most 259 bytes of a name, never a split
    // character.
    std::string text = name != nullptr ? *name : std::string();
    if (text.size() > 259) {
      // If a two-byte character occupies bytes 258 and 259, the cut moves back from 259 to 258 and
      // the whole character is dropped.
      std::size_t cut = 259;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
    HDITEM item;
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
    item.cxy = lines[i]->Width;
    item.pszText = text.data();
    item.fmt = HDF_STRING | HDF_OWNERDRAW;
    item.lParam = static_cast<LPARAM>(i);
    m_header->InsertItem(static_cast<int>(i), &item);
  }
}

void CThumbnailListView::DeleteColumns() {
  if (!m_header) return;
  // The remaining items move down after each deletion, so index 0 is the one to delete every time.
  for (int n = m_header->GetItemCount(); n > 0; --n) m_header->DeleteItem(0);
}

void CThumbnailListView::SyncColumns(int offset) {
  CThumbnailLayout* layout = GetLayout();
  if (!m_header || layout == nullptr) return;
  auto& lines = layout->GetLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    RECT r{};
    // The index is the item's own, not its place on screen. Dragging a column elsewhere changes
    // its rectangle, while item i still belongs to line i.
    if (!m_header->GetItemRect(static_cast<int>(i), &r)) continue;
    // With an offset of -30, a column from 80 to 200 puts its line at 50 with width 120.
    lines[i]->PosX = r.left + offset;
    lines[i]->Width = r.right - r.left;
  }
  const int right = GetColumnsRight();
  // A result of -1 means there are no columns, and the cell width is then left alone.
  if (right >= 0) SetCellWidth(std::max(right + offset, 0));
}

int CThumbnailListView::GetColumnsRight() const {
  if (!m_header || m_header->GetItemCount() == 0) return -1;
  int right = 0;
  for (int i = 0; i < m_header->GetItemCount(); ++i) {
    RECT r{};
    // All items are checked, because after a reorder the last index need not be the rightmost
    // column.
    if (m_header->GetItemRect(i, &r)) right = std::max<int>(right, r.right);
  }
  return right;
}

void CThumbnailListView::ReadCellSize() {
  // The base class runs first, so that the column width set below replaces the cell width it read.
  CThumbnailGridView::ReadCellSize();
  // The rows keep the columns' width rather than the layout's cell width.
  const int right = GetColumnsRight();
  if (right >= 0) SetCellWidth(std::max(right - GetHorizontalPosition(), 0));
}

bool CThumbnailListView::LayoutVisible(int y, int code, ScrollState* bar) {
  // Every layout places the rows under the header's current columns, also
  // one that comes before the next horizontal step.
  SyncColumns(-GetHorizontalPosition());
  return CThumbnailGridView::LayoutVisible(y, code, bar);
}

int CThumbnailListView::GetRowsPage(int bar) const {
  if (bar == kScrollBarHorz) return GetClientWidth();
  // A window lower than the header has no room for rows and gives 0 rather than a negative height.
  return std::max(GetClientHeight() - m_headerHeight, 0);
}

int CThumbnailListView::IsItemFullyVisible(int index) {
  // A negative index means no item, which is reported as visible.
  if (index < 0) return 1;
  const int first = GetFirstVisibleIndex();
  if (index < first || index >= first + GetVisibleCount()) return 0;
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  // The cells start at the first visible item: with first 10, item 12 is cells[2].
  const RECT r = cells[static_cast<std::size_t>(index - first)]->GetRect();
  return r.top >= m_headerHeight && r.bottom <= GetRowsPage(kScrollBarVert) ? 1 : 0;
}

RECT CThumbnailListView::GetLayoutRect(int offset) const {
  return RECT{0, m_headerHeight, GetClientWidth(), offset + GetRowsPage(kScrollBarVert)};
}

ThumbColumns CThumbnailListView::GetColumns() {
  // However wide the window, an item is a row of its own: a second column
  // would put every other item beside the first, out of sight.
  SetSpacing(0);
  return ThumbColumns{1, 0};
}

int CThumbnailListView::GetExtent(int bar) {
  if (bar != kScrollBarHorz) return CThumbnailView::GetExtent(bar);
  if (!m_header) return 0;
  int sum = 0;
  for (int i = 0; i < m_header->GetItemCount(); ++i) {
    RECT r{};
    if (m_header->GetItemRect(i, &r)) sum += r.right - r.left;
  }
  // The extent is the last pixel, counted from 0: columns 600 wide in total give 599.
  return std::max(sum - 1, 0);
}

int CThumbnailListView::GetPage(int bar) const { return GetRowsPage(bar); }

// WindowProc changes no position for this code, so the message repeats the whole horizontal step
// at the present offset, including the header's placement and the column sync.
void CThumbnailListView::Redraw() { SendMessage(WM_HSCROLL, kScrollThumbPosition, 0); }

int CThumbnailListView::GetHorizontalPosition() {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  GetScrollBars().GetScrollInfo(kScrollBarHorz, &info);
  return info.nPos;
}

void CThumbnailListView::OnHorizontalScroll(int position) {
  if (m_header) {
    RECT client{0, 0, GetClientWidth(), GetClientHeight()};
    WINDOWPOS placement;
    HDLAYOUT layout{&client, &placement};
    m_header->Layout(&layout);
    // The header is shifted left by the offset and widened by the same amount, so its right end
    // still reaches the edge of the client area. At offset 30 in a client 400 wide it runs from
    // -30 with width 430.
    m_header->SetWindowPos(nullptr, placement.x - position, placement.y, placement.cx + position, placement.cy,
                           placement.flags | SWP_SHOWWINDOW);
  }
  UpdateScrollBars();
  SyncColumns(-position);
  // WindowProc does not handle this message itself, so the base class receives it after the
  // columns are up to date.
  SendMessage(WM_VSCROLL, kScrollThumbPosition, 0);
}

void CThumbnailListView::SortByColumn(int item) {
  CThumbnailLayout* layout = GetLayout();
  CMediaLibrary* library = GetLibrary();
  if (layout == nullptr || library == nullptr) return;
  // A second click on the same column reverses the order; a different column starts ascending.
  if (item == m_sortColumn) {
    m_ascending = m_ascending != 0 ? 0 : 1;
  } else {
    m_sortColumn = item;
    m_ascending = 1;
  }
  const int field = layout->GetFieldId(item);
  GetHost().ShowWaitCursor(true);
  std::vector<std::int32_t> ids;
  // The field id goes along with the sort key, since the key for field texts does not say which
  // field is meant.
  library->SortCurrent(ListSortTypeOfField(field), &ids, m_ascending != 0, field, GetHost().ShowsHiddenMedia());
  // The header's sort is no sort of the menu's.
  library->SetSortState(-1);
  GetHost().ShowWaitCursor(false);
  // The list is moved to the sink; without a sink it is dropped and the view stays as it is.
  if (m_sink) m_sink(std::move(ids));
}

void CThumbnailListView::OnSize(UINT type, int cx, int cy) {
  CItemScrollView::OnSize(type, cx, cy);
  // While drawing is off, neither the header nor the rows are adjusted.
  if (IsDrawEnabled() == 0) return;
  if (m_header) {
    UpdateScrollBars();
    // This places the header at offset 0; the WM_HSCROLL sent below moves it back to the scrolled
    // position.
    m_header->MoveWindow(0, 0, GetClientWidth(), m_headerHeight);
    RefreshLayout(1, 0);
    SendMessage(WM_HSCROLL, kScrollThumbPosition, 0);
  }
  NotifyParentOfWidth();
}

LRESULT CThumbnailListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL: {
      SCROLLINFO info;
      info.fMask = SIF_ALL;
      GetScrollBars().GetScrollInfo(kScrollBarHorz, &info);
      const int code = LOWORD(wParam);
      int position = info.nPos;
      // nMax is inclusive, hence the + 1: with nMax 599 and a page of 400 the last position is
      // 200. Columns narrower than the page give 0, so there is nothing to scroll.
      const int last = std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
      switch (code) {
        case kScrollLineUp: position -= 16; break;
        case kScrollLineDown: position += 16; break;
        case kScrollPageUp: position -= static_cast<int>(info.nPage); break;
        case kScrollPageDown: position += static_cast<int>(info.nPage); break;
        // nTrackPos holds the full position, while the message itself carries only 16 bits of it.
        case kScrollThumbTrack: position = info.nTrackPos; break;
        case kScrollTop: position = 0; break;
        case kScrollBottom: position = last; break;
        default: break;
      }
      // Applies to unchanged positions too, so an offset that became too large after columns
      // shrank or the window grew is pulled back.
      position = std::clamp(position, 0, last);
      // Stored before the step below, because LayoutVisible reads the offset back from the scroll
      // bar.
      SetScrollPos(kScrollBarHorz, position, TRUE);
      OnHorizontalScroll(position);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHEADER*>(lParam);
      if (header == nullptr || header->hdr.idFrom != kListHeaderId) break;
      if (header->hdr.code == HDN_ITEMCLICK) {
        // Only the left button sorts; clicks with other buttons are consumed without effect.
        if (header->iButton == 0) SortByColumn(header->iItem);
        return 0;
      }
      // Returning 0 lets the header control carry out the drag itself.
      if (header->hdr.code == HDN_BEGINDRAG) return 0;
      if (header->hdr.code == HDN_ENDTRACK) {
        // A divider dragged to its end: the rows take the new widths.
        SendMessage(WM_HSCROLL, kScrollThumbPosition, 0);
        return 0;
      }
      if (header->hdr.code == HDN_ENDDRAG) {
        // The reordered columns are read again once the header has them.
        PostMessage(WM_HSCROLL, kScrollThumbPosition, 0);
        // Returning 0 lets the control put the column in its new place.
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CThumbnailGridView::WindowProc(message, wParam, lParam);
}

int CThumbnailListView::HitTest(int x, int y) {
  const int first = GetFirstVisibleIndex();
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const RECT r = cells[i]->GetRect();
    // Right and bottom are exclusive, so a point on the border between two rows belongs to the
    // lower one. The result is an index into the whole list: with first 20, the third cell gives
    // 22.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return first + static_cast<int>(i);
  }
  return -1;
}
