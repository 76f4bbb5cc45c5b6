/*
 * Shows a media list as a scrolling grid of thumbnail cells, in one run or under group headers. A
 * scroll message becomes a target position in OnVScroll; LayoutVisible snaps it, gets the cells
 * from EnsureCells, gives them rectangles and tells the loader which ids show, and DrawAll then
 * paints the back surface. Just a window of the list has cells: m_cells runs from GetWindowStart()
 * to m_windowEnd, and m_firstVisible and m_visibleCount count within it. Position is remembered as
 * a media id or group key plus an offset, so a new width or column count leads back to the same
 * place. Large pictures arrive by message and are presented cell by cell.
 */
#include "browser/thumbs/thumbnail_view.h"
#include "browser/thumbs/thumbnail_view_drop_target.h"

#include <algorithm>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/view_messages.h"
#include "browser/tree/browser_host.h"
#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "library/helpers/media_links.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "platform/win/text.h"
#include "skin/package/wui_package.h"
#include "skin/controls/link_static.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"

namespace {

// FillImageRect clipped to the image.
void FillImageRectSafe(CBaseImage& target, int x, int y, int w, int h, DWORD pixel) {
  // The far edges are worked out before x and y are clamped. With x = -3 and w = 10 the edge is 7,
  // so 7 pixels from 0 are filled; clamping first would fill 10.
  const int x1 = std::min(x + w, target.GetWidth());
  const int y1 = std::min(y + h, target.GetHeight());
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (x1 > x && y1 > y) FillImageRect(target, x, y, x1 - x, y1 - y, pixel);
}

// A COLORREF of the layout's "r,g,b" line colours (0xRRGGBB) as a raw pixel.
DWORD LinePixel(std::int32_t rgb) { return static_cast<DWORD>(rgb) & 0xFFFFFF; }

// Fills one pixel row from x0 up to but not including x1, cut to the image; a row outside it or an
// empty span draws nothing.
void FillRow(CBaseImage& target, int x0, int x1, int y, DWORD pixel) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, target.GetWidth());
  if (y < 0 || y >= target.GetHeight() || x1 <= x0) return;
  FillImageRectSafe(target, x0, y, x1 - x0, 1, pixel);
}

}  // namespace

// The normal-state pictures are loaded just for their sizes, which PlaceSceneButtons needs to
// decide whether the buttons fit before any button exists.
CThumbnailView::CThumbnailView(IBrowserHost& host, COLORREF background)
    : CItemScrollView(background, 0), m_host(host) {
  if (std::unique_ptr<CImageBuffer> movie = LoadSkinImage("BtnMovie_normal")) {
    m_movieW = movie->GetWidth();
    m_movieH = movie->GetHeight();
  }
  if (std::unique_ptr<CImageBuffer> merge = LoadSkinImage("BtnMerge_normal")) {
    m_mergeW = merge->GetWidth();
    m_mergeH = merge->GetHeight();
  }
  InitState();
}

// The window is destroyed here, while this class's OnDestroy override and its members still exist;
// in the base destructor the virtual call would no longer reach them. The loader's filter goes
// first, since it is keyed by this object's address.
CThumbnailView::~CThumbnailView() {
  WithdrawVisibleThumbnails(this);
  m_dropTarget.reset();
  DestroyWindow();
  m_cells.clear();
  m_headers.clear();
}

// When CreateView fails nothing else is set up, so the drop target is registered just for a view
// that has its window.
BOOL CThumbnailView::Create(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!CreateView(parent, style, rect, id)) return FALSE;
  m_dropTarget = std::make_unique<DropTarget>(*this);
  m_dropTarget->Register(this);
  RestorePosition();
  m_clientWidth = rect.right - rect.left;
  m_clientHeight = rect.bottom - rect.top;
  Render();
  m_headerWidth = m_clientWidth;
  return TRUE;
}

CMediaLibrary* CThumbnailView::GetLibrary() const { return m_host.GetMediaLibrary(); }
CThumbnailLayout* CThumbnailView::GetLayout() const { return m_list != nullptr ? &m_list->GetLayout() : nullptr; }

// m_list is null for a list of another type, and the view then behaves as an empty one:
// LayoutVisible lays out nothing and the counts are 0.
void CThumbnailView::SetItemList(CItemListBase* list) {
  CItemScrollView::SetItemList(list);
  m_list = dynamic_cast<CMediaItemList*>(list);
  ReadCellSize();
}

// Without a layout the earlier sizes stay. The row height is at least 1 because the layout loops
// use up the view's height by subtracting it.
void CThumbnailView::ReadCellSize() {
  if (CThumbnailLayout* layout = GetLayout()) {
    m_cellWidth = layout->Width;
    m_rowHeight = std::max(layout->Height, 1);
  }
}

// Only the group key and offset are copied here; the remembered media is looked up later, in
// GetSavedScrollY.
int CThumbnailView::RestorePosition() {
  if (m_list == nullptr) return 1;
  const RememberedPosition& position = m_list->GetRememberedPosition();
  m_savedGroupKey = position.groupKey;
  m_savedOffset = position.offset;
  return 1;
}

// Stores the media at the top of the view and not a pixel position. It reads m_firstVisible, so
// LayoutVisible must have set that for the current window first.
void CThumbnailView::SavePosition() {
  if (m_list == nullptr) return;
  const int first = GetWindowStart() + m_firstVisible;
  m_list->RememberPosition(m_list->GetAt(first), m_savedGroupKey, m_savedOffset);
}

// Empties the window and puts m_windowEnd at 0 with it, since the two together say which indexes
// the cells stand for. A last position of -1 matches no scroll position from 0 up, so the next
// layout writes the scroll bar; an anchor of -1 means none.
int CThumbnailView::InitState() {
  m_cells.clear();
  m_windowEnd = 0;
  m_firstVisible = 0;
  m_visibleCount = 0;
  m_spacing = 5;
  m_headerWidth = m_clientWidth;
  m_lastPosition = -1;
  m_anchor = -1;
  if (m_resumeTimer) KillTimer(kScanResumeTimer);
  m_resumeTimer = false;
  return 1;
}

int CThumbnailView::Reset() {
  ReleaseBand();
  m_cells.clear();
  m_headers.clear();
  m_movie.reset();
  m_merge.reset();
  m_link.reset();
  InitState();
  return 1;
}

// Also stores the spacing, which DrawSeparatorLines later reads from m_spacing to find the middle
// of the gap between cells.
ThumbColumns CThumbnailView::GetColumns() {
  const int mode = GetLayout() != nullptr ? GetLayout()->ListViewMode : 0;
  const ThumbColumns columns = ComputeColumns(m_clientWidth, m_cellWidth, mode);
  m_spacing = columns.spacing;
  return columns;
}

// Builds the geometry afresh from the current counts, so callers need no invalidation. An
// ungrouped list is passed as a single group holding everything, and a null group counts 0 to keep
// the later group numbers in step. LayoutVisible repeats the grouped test; the two must agree,
// because LayoutGroups indexes its headers by the grid's groups.
CThumbGrid CThumbnailView::MakeGrid() {
  std::vector<int> counts;
  const bool grouped = IsUngrouped() == 0 && m_list != nullptr && m_list->GetGroupCount() > 0;
  if (grouped) {
    for (int g = 0; g < m_list->GetGroupCount(); ++g) {
      const CGroupRecord* group = m_list->GetGroup(g);
      counts.push_back(group != nullptr ? group->m_count : 0);
    }
  } else {
    counts.push_back(m_list != nullptr ? m_list->GetCount() : 0);
  }
  return CThumbGrid(std::move(counts), grouped, GetColumns().columns, m_rowHeight, m_clientHeight);
}

// The horizontal extent is 0, so the view scrolls vertically only.
int CThumbnailView::GetExtent(int bar) { return bar == kScrollBarVert ? MakeGrid().GetExtent() : 0; }

int CThumbnailView::GetPage(int bar) const { return bar == kScrollBarVert ? m_clientHeight : m_clientWidth; }

// The layout starts at the top of the first visible row or header and is moved up by the offset
// afterwards, so the area is taller by that much. With a client height of 600 and an offset of 40,
// 640 pixels are filled and the last row still reaches the bottom edge.
RECT CThumbnailView::GetLayoutRect(int offset) const {
  return RECT{0, 0, m_clientWidth, offset + GetPage(kScrollBarVert)};
}

int CThumbnailView::GetVerticalPosition() {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  return info.nPos;
}

// Drawing is off while both bars change and then returns to its earlier state, so a caller that
// had already turned it off keeps it off. The mask and minimum set for the vertical bar serve the
// horizontal one too.
void CThumbnailView::UpdateScrollBars() {
  const int drawing = IsDrawEnabled();
  SetDrawEnabled(0);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  info.nMax = std::max(GetExtent(kScrollBarVert), 0);
  info.nPage = static_cast<UINT>(std::max(GetPage(kScrollBarVert), 0));
  GetScrollBars().SetScrollInfo(kScrollBarVert, info, TRUE);
  info.nMax = GetExtent(kScrollBarHorz);
  info.nPage = static_cast<UINT>(std::max(GetPage(kScrollBarHorz), 0));
  GetScrollBars().SetScrollInfo(kScrollBarHorz, info, TRUE);
  SetDrawEnabled(drawing);
}

// The ranges go first: RestoreScroll clamps the position to the range and page it reads back from
// the scroll bar.
void CThumbnailView::RefreshLayout(int redraw, int mode) {
  UpdateScrollBars();
  RestoreScroll(redraw, mode);
}

int CThumbnailView::GetRowTop(int index, bool keepHeader, bool* headerKept) {
  return MakeGrid().GetRowTop(index, keepHeader, headerKept);
}

// A group key is remembered only when the view began inside that group's header, and then the
// group's top plus the offset is the place: top 900 and offset 12 give 912. If the group is gone,
// or the list is now ungrouped, the first visible media's row is used instead; if that is gone
// too, the top.
int CThumbnailView::GetSavedScrollY(bool keepHeader) {
  if (m_list == nullptr) return 0;
  const RememberedPosition& position = m_list->GetRememberedPosition();
  const CThumbGrid grid = MakeGrid();
  if (position.groupKey >= 0 && IsUngrouped() == 0) {
    for (int g = 0; g < m_list->GetGroupCount(); ++g) {
      const CGroupRecord* group = m_list->GetGroup(g);
      if (group != nullptr && group->m_node == position.groupKey) return grid.GetGroupTop(g) + position.offset;
    }
  }
  const int index = m_list->IndexOf(position.firstMedia);
  if (index < 0) return 0;
  return grid.GetRowTop(index, keepHeader, nullptr) + position.offset;
}

// The list id is set apart from the item, which is null without a library. EnsureCells compares
// list ids, so a cell without an item still matches its index and is not made again at each
// layout.
std::unique_ptr<CMediaThumbnailCell> CThumbnailView::CreateCell(int index) {
  CMediaLibrary* library = GetLibrary();
  std::unique_ptr<CMediaItem> item;
  const std::int32_t id = m_list != nullptr ? m_list->GetAt(index) : -1;
  if (library != nullptr && m_list != nullptr) item = library->CreateItem(id);
  auto cell = std::make_unique<CMediaThumbnailCell>(std::move(item), *this, GetBackgroundColor());
  cell->SetListId(id);
  return cell;
}

// Makes the window cover the indexes from a up to but not including b, reusing the cells both
// windows share. Returns false, with the window untouched, when the range is reversed or runs past
// the list.
bool CThumbnailView::EnsureCells(int a, int b) {
  const int n = m_list != nullptr ? m_list->GetCount() : 0;
  if (b > n || a > b) return false;
  // Cells of media that no longer stand at their index (the list took
  // other ids, a sort reordered them) are made again.
  for (std::size_t i = 0; m_list != nullptr && i < m_cells.size(); ++i) {
    if (m_cells[i]->GetListId() != m_list->GetAt(GetWindowStart() + static_cast<int>(i))) {
      m_cells.clear();
      m_windowEnd = 0;
      break;
    }
  }
  // Read after the check above, which may have emptied the window.
  const int start = GetWindowStart();
  const int end = m_windowEnd;
  // A wider window is kept as it is, so the first cell may stand before a; LayoutVisible therefore
  // works out m_firstVisible from the window start.
  if (!m_cells.empty() && a >= start && b <= end) return true;
  // No overlap and no shared edge: nothing can be reused without leaving a gap in the indexes.
  if (m_cells.empty() || b < start || end < a) {
    m_cells.clear();
    for (int i = a; i < b; ++i) m_cells.push_back(CreateCell(i));
  } else if (a < start) {
    // The window moves up the list. From 10..29 to 5..19, cells 29 down to 20 are dropped and 9
    // down to 5 are put in front; going downwards keeps the deque in list order. When the new
    // range also passes the old end, cells are added there instead.
    if (end < b) {
      for (int i = end; i < b; ++i) m_cells.push_back(CreateCell(i));
    } else {
      for (int i = end; i > b; --i) m_cells.pop_back();
    }
    for (int i = start - 1; i >= a; --i) m_cells.push_front(CreateCell(i));
  } else {
    // Here b lies past the old end, as a range inside the window has already returned. From 10..29
    // to 15..34, five cells leave the front and 30 to 34 join the back.
    for (int i = start; i < a; ++i) m_cells.pop_front();
    for (int i = end; i < b; ++i) m_cells.push_back(CreateCell(i));
  }
  // Must change together with m_cells, or every cell would stand for the wrong index.
  m_windowEnd = b;
  return true;
}

// Places cells row by row from cell p until the height is used up, adding to m_visibleCount, which
// the caller has set to 0. With height 500 and rows of 200 the rest goes 300, 100, -100: three
// rows, the last one cut off.
void CThumbnailView::LayoutPlain(const RECT& r, int p) {
  const int mode = GetLayout() != nullptr ? GetLayout()->ListViewMode : 0;
  const ThumbColumns columns = GetColumns();
  const int x0 = r.left + ComputeLeftMargin(columns.spacing, mode);
  const int pitch = ComputeCellPitch(m_cellWidth, columns.spacing, m_clientWidth, mode);
  int h = r.bottom - r.top;
  int top = r.top;
  int x = x0;
  int used = 0;
  for (std::size_t i = static_cast<std::size_t>(p); i < m_cells.size() && h > 0; ++i) {
    m_cells[i]->SetRect(RECT{x, top, x + m_cellWidth, top + m_rowHeight});
    ++m_visibleCount;
    ++used;
    x += pitch;
    if (used >= columns.columns) {
      used = 0;
      x = x0;
      top += m_rowHeight;
      h -= m_rowHeight;
    }
  }
}

// Walks cells and groups together from group g, placing cells while the group has items and a
// header where the next group begins. item is an index in the list and cell one in m_cells; they
// must advance together. Headers are kept between layouts and made again when their number no
// longer matches the groups.
void CThumbnailView::LayoutGroups(const RECT& r, int p, int g, bool inHeader, const CThumbGrid& grid) {
  const int groupCount = grid.GetGroupCount();
  if (static_cast<int>(m_headers.size()) != groupCount) {
    m_headers.clear();
    int y = 0;
    for (int i = 0; i < groupCount; ++i) {
      auto header = std::make_unique<CThumbnailGroupHeader>(m_list->GetGroup(i));
      // The content rectangle is in coordinates of the whole scrolled content, header and rows
      // together; the drawn rectangle set further down is in view coordinates.
      header->SetContentRect(RECT{0, y, m_clientWidth, y + grid.GetGroupHeight(i)});
      y += grid.GetGroupHeight(i);
      m_headers.push_back(std::move(header));
    }
  }
  // Just the headers met in this pass are shown again, so those scrolled away disappear.
  for (auto& header : m_headers) header->SetVisible(false);
  const int mode = GetLayout() != nullptr ? GetLayout()->ListViewMode : 0;
  const ThumbColumns columns = GetColumns();
  const int x0 = r.left + ComputeLeftMargin(columns.spacing, mode);
  const int pitch = ComputeCellPitch(m_cellWidth, columns.spacing, m_clientWidth, mode);
  int h = r.bottom - r.top;
  int top = r.top;
  // The view starts within this group's header, which takes its height before any cell. Otherwise
  // it starts among the group's rows and the header stays hidden.
  if (inHeader) {
    m_headers[static_cast<std::size_t>(g)]->SetVisible(true);
    m_headers[static_cast<std::size_t>(g)]->SetDrawnRect(
        RECT{r.left, r.top, r.left + m_headerWidth, r.top + kGroupHeaderHeight});
    h -= kGroupHeaderHeight;
    top += kGroupHeaderHeight;
  }
  int item = GetWindowStart() + p;
  std::size_t cell = static_cast<std::size_t>(p);
  int x = x0;
  int groupEnd = grid.GetGroupStart(g) + m_list->GetGroup(g)->m_count;
  while (h > 0) {
    if (item < groupEnd && cell < m_cells.size()) {
      m_cells[cell]->SetRect(RECT{x, top, x + m_cellWidth, top + m_rowHeight});
      ++m_visibleCount;
      ++cell;
      ++item;
      x += pitch;
      // Stays in the row while another pitch fits between the next x and the right margin. With
      // width 500, margin 10 and pitch 120 the rest is 370, 250, 130 and then 10, so the fourth
      // cell ends the row.
      if (item < groupEnd && m_clientWidth - (x - x0) - ComputeLeftMargin(columns.spacing, mode) >= pitch) continue;
      if (item < groupEnd) {
        top += m_rowHeight;
        h -= m_rowHeight;
        x = x0;
        continue;
      }
    }
    if (item < groupEnd) break;  // the window's cells ran out
    // The group is done: the next group's header goes one row below.
    ++g;
    if (g >= groupCount) break;
    // top is still that of the finished group's last row, because a group's last cell does not
    // move it down. The header therefore starts a row height lower, and the next cells a header
    // height below that.
    const RECT headerRect{r.left, top + m_rowHeight, r.left + m_headerWidth, top + m_rowHeight + kGroupHeaderHeight};
    m_headers[static_cast<std::size_t>(g)]->SetVisible(true);
    m_headers[static_cast<std::size_t>(g)]->SetDrawnRect(headerRect);
    h -= m_rowHeight + kGroupHeaderHeight;
    top += m_rowHeight + kGroupHeaderHeight;
    x = x0;
    groupEnd = grid.GetGroupStart(g) + m_list->GetGroup(g)->m_count;
    // With no cells left, an empty group still lets the walk go on, so that the headers after it
    // show while there is height. A group that has items ends the walk.
    if (cell >= m_cells.size() && item >= groupEnd) continue;
    if (cell >= m_cells.size()) break;
  }
}

// Lays out the view for position y and returns false when there is no list, no item at that
// position or no cells for it. Nothing is painted here; OnVScroll does that afterwards.
bool CThumbnailView::LayoutVisible(int y, int code, ScrollState* bar) {
  if (m_list == nullptr) return false;
  CThumbGrid grid = MakeGrid();
  FirstVisible found;
  if (!grid.FindFirstVisible(y, &found)) return false;
  ScrollState state = bar != nullptr ? *bar : ScrollState{};
  // Snapping needs the offset within the first row, so the position is looked up once before it
  // and again after it, as it may have moved to another row.
  int applied = SnapScroll(code, state, y, &found.offset);
  if (applied != m_lastPosition) {
    SetScrollPos(kScrollBarVert, applied, TRUE);
    m_lastPosition = applied;
  }
  if (!grid.FindFirstVisible(applied, &found)) return false;
  if (!EnsureCells(found.first, found.first + found.toPlace)) return false;
  // Both values must be set before the layout calls: SavePosition reads the first, and the layouts
  // add to the second.
  m_firstVisible = found.first - GetWindowStart();
  m_visibleCount = 0;
  const RECT r = GetLayoutRect(found.offset);
  const bool grouped = IsUngrouped() == 0 && m_list->GetGroupCount() > 0;
  if (!grouped) {
    SavePosition();
    LayoutPlain(r, m_firstVisible);
    m_link.reset();
    m_movie.reset();
    m_merge.reset();
  } else {
    LayoutGroups(r, m_firstVisible, found.group, found.inHeader, grid);
    // The key stays -1 unless the view starts inside a header, which makes GetSavedScrollY go by
    // the first media instead.
    m_savedGroupKey = -1;
    m_savedOffset = found.offset;
    if (found.inHeader && found.group < static_cast<int>(m_headers.size())) {
      m_savedGroupKey = m_headers[static_cast<std::size_t>(found.group)]->GetKey();
    }
    SavePosition();
    // Headers were laid out from the top of the first row, so they move up by the offset. The text
    // limit is cleared here because PlaceSceneButtons may set one for the first header.
    for (auto& header : m_headers) {
      if (!header->IsVisible()) continue;
      RECT drawn = header->GetDrawnRect();
      drawn.top -= found.offset;
      drawn.bottom -= found.offset;
      header->SetDrawnRect(drawn);
      header->SetTextLimit(0);
    }
    // Buttons and link take their places from the first header's drawn rectangle, so they come
    // after the shift.
    PlaceSceneButtons();
    PlaceSearchLink();
  }
  CMediaLibrary* library = GetLibrary();
  for (CMediaThumbnailCell* cell : GetVisibleCells()) {
    cell->OffsetRect(found.offset);
    const std::int32_t id = cell->GetMediaId();
    cell->SetState(library != nullptr && cell->GetItem() != nullptr && library->IsMediaMarked(id) ? 1 : 0);
  }
  // Comes last, when the visible range is final: the loader skips queued ids outside the published
  // set.
  PublishVisible();
  return true;
}

// The buttons belong to lists whose first id is below -1. They are placed from the right: with a
// right edge of 800 and widths of 100 and 80, the movie button starts at 680 and the merge button
// at 580.
void CThumbnailView::PlaceSceneButtons() {
  const bool scenes = m_list != nullptr && m_list->GetCount() > 0 && m_list->GetAt(0) < -1;
  CThumbnailGroupHeader* first = m_headers.empty() ? nullptr : m_headers.front().get();
  const RECT r = first != nullptr ? first->GetDrawnRect() : RECT{};
  const int y = r.top + (r.bottom - r.top - m_movieH) / 2;
  const int x = r.right - m_movieW - 20;
  const int mergeX = x - m_mergeW - 20;
  // Both buttons sit wholly inside the first header's visible band, or
  // neither shows: a header partly scrolled off or too narrow for them
  // takes them away, so that they never float over cells or off the view.
  const bool fits = scenes && first != nullptr && GetBackSurface() != nullptr && first->IsVisible() &&
                    r.bottom - r.top >= m_movieH && y >= 0 && y + m_movieH <= m_clientHeight && mergeX >= 0 &&
                    x + m_movieW <= m_clientWidth;
  if (!fits) {
    m_movie.reset();
    m_merge.reset();
    return;
  }
  // A button is created once and then only moved, until the test above takes it away.
  const auto place = [&](std::unique_ptr<CGraphButton>& button, UINT command, const char* name, int bx) {
    if (!button) {
      button = std::make_unique<CGraphButton>(static_cast<int>(command));
      // Every state picture of the skin, and the button's size from them.
      button->LoadImages({}, name);
      button->CreateAt(this, bx, y);
    } else {
      button->MoveWindow(bx, y, m_movieW, m_movieH);
    }
  };
  place(m_movie, kMovieButtonCommand, "BtnMovie", x);
  place(m_merge, kMergeButtonCommand, "BtnMerge", mergeX);
  // The group name stops before the leftmost button: it never runs under
  // either of them.
  first->SetTextLimit(std::max(mergeX - static_cast<int>(r.left), 1));
}

// Keeps a 300 by 20 link at the right end of the first header in desktop search. The text is
// filled in when the link is made, and later layouts only move it; it is dropped when the header
// scrolls off.
void CThumbnailView::PlaceSearchLink() {
  CThumbnailGroupHeader* first = m_headers.empty() ? nullptr : m_headers.front().get();
  if (!m_host.IsDesktopSearchView() || first == nullptr || !first->IsVisible()) {
    m_link.reset();
    return;
  }
  const RECT h = first->GetDrawnRect();
  const RECT rect{h.right - 320, h.top + 3, h.right - 20, h.top + 23};
  if (m_link) {
    m_link->MoveWindow(rect);
    m_link->ShowWindow(SW_SHOW);
    return;
  }
  const std::string text = FillPlaceholders(LoadSkinText(12755), {m_host.GetLastSearchText()});
  m_link = std::make_unique<CLinkStatic>(0xEBDFD9, 0, 0xCC);
  // A failed creation leaves no link, so the next layout tries again.
  if (!m_link->Create(text, WS_CHILD | WS_VISIBLE | 0x10F, rect, this, kSearchLinkId)) {
    m_link.reset();
    return;
  }
  m_link->SetNotify(GetSafeHwnd(), kLinkClickedMessage);
}

void CThumbnailView::PublishVisible() {
  std::vector<std::int32_t> ids;
  for (CMediaThumbnailCell* cell : GetVisibleCells()) ids.push_back(cell->GetMediaId());
  PublishVisibleThumbnails(this, std::move(ids));
}

// The pointers belong to m_cells and hold only until the window changes. The bound check makes the
// result shorter than m_visibleCount when the window has fewer cells.
std::vector<CMediaThumbnailCell*> CThumbnailView::GetVisibleCells() const {
  std::vector<CMediaThumbnailCell*> cells;
  for (int i = 0; i < m_visibleCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(m_firstVisible + i);
    if (at < m_cells.size()) cells.push_back(m_cells[at].get());
  }
  return cells;
}

int CThumbnailView::GetFirstVisibleIndex() const { return GetWindowStart() + m_firstVisible; }

// Scrolls the background with the content by wrapping it. With height 600 and position 1450 the
// shift is 250: rows 250 to 599 go to the top and rows 0 to 249 follow from 350. A target that is
// no surface gets a plain copy without the wrap.
void CThumbnailView::DrawBackground(CBaseImage* target) {
  CBaseImage* background = GetBackgroundSurface();
  if (target == nullptr || background == nullptr) return;
  auto* surface = dynamic_cast<CRgbSurfaceImage*>(target);
  const int bh = background->GetHeight();
  const int bw = std::min(background->GetWidth(), target->GetWidth());
  const int shift = bh > 0 ? std::max(GetVerticalPosition(), 0) % bh : 0;
  const int h = std::min(bh, target->GetHeight());
  // The part below the shift goes to the top, the part above it re-enters
  // at the bottom.
  const RECT upperSource{0, shift, bw, bh};
  const RECT upperDest{0, 0, bw, bh - shift};
  if (surface != nullptr) {
    if (bh - shift > 0) surface->BltFrom(*background, &upperDest, &upperSource);
    if (shift > 0 && h > 0) {
      const RECT lowerSource{0, 0, bw, shift};
      const RECT lowerDest{0, bh - shift, bw, bh};
      surface->BltFrom(*background, &lowerDest, &lowerSource);
    }
  } else {
    BlitImage(*target, nullptr, *background, nullptr);
  }
}

// Draws each line as two adjacent one-pixel lines, one per colour. Rows begin at the left edge of
// the view, not at the cell, so the margin and gaps are crossed as well; the vertical pair starts
// in the middle of the gap, at 5 and 6 past the cell when the spacing is 10.
void CThumbnailView::DrawSeparatorLines(CBaseImage& target) {
  CThumbnailLayout* layout = GetLayout();
  if (layout == nullptr) return;
  for (CMediaThumbnailCell* cell : GetVisibleCells()) {
    const RECT r = cell->GetRect();
    for (int j = 0; j < 2; ++j) {
      const DWORD pixel = LinePixel(j == 0 ? layout->LineColor1 : layout->LineColor2);
      const int right = r.left + m_cellWidth + m_spacing / 2;
      FillRow(target, 0, right, r.bottom + j, pixel);
      FillRow(target, 0, right, r.top + j, pixel);
      const int x = r.right + m_spacing / 2 + j;
      if (x >= 0 && x < target.GetWidth()) {
        const int top = std::max<int>(r.top, 0);
        const int bottom = std::min<int>(r.top + m_rowHeight, target.GetHeight());
        if (bottom > top) FillImageRectSafe(target, x, top, 1, bottom - top, pixel);
      }
    }
  }
}

void CThumbnailView::DrawAll(CBaseImage* target) {
  // Lost surfaces, and display objects a failed paint threw away, are made
  // again first.
  if (GetBackSurface() == nullptr || GetBackgroundSurface() == nullptr || IsSurfaceLost(GetBackSurface()) ||
      IsSurfaceLost(GetBackgroundSurface())) {
    Render();
  }
  // Fetched after Render, so that a null target gets the surface just made.
  if (target == nullptr) target = GetBackSurface();
  if (target == nullptr) return;
  DrawBackground(target);
  const bool grouped = IsUngrouped() == 0 && m_list != nullptr && m_list->GetGroupCount() > 0;
  if (grouped) {
    const bool desktop = m_host.IsDesktopSearchView();
    const std::string searchTitle = desktop ? LoadSkinText(12754) : std::string();
    for (auto& header : m_headers) {
      if (header->IsVisible()) header->Draw(target, true, desktop, searchTitle, GetSkinFolder());
    }
  }
  // Lines go over the background and under the cells, which are painted last.
  if (GetLayout() != nullptr && (GetLayout()->ListViewMode & kListViewSeparators) != 0) DrawSeparatorLines(*target);
  for (CMediaThumbnailCell* cell : GetVisibleCells()) cell->Draw(GetDisplay(), *target, false, m_fullLoading);
}

// Goes through OnVScroll, so it lays out and paints before it returns. Callers that move the view
// set the scroll bar first.
void CThumbnailView::Redraw() { SendMessage(WM_VSCROLL, kScrollThumbPosition, 0); }

void CThumbnailView::OnVScroll(int code) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  OnBeforeChange();
  ScrollState bar{info.nMin, info.nMax, static_cast<int>(info.nPage), info.nPos, info.nTrackPos};
  bool full = false;
  bool pause = false;
  const int target = VerticalScrollTarget(code, bar, m_rowHeight, &full, &pause);
  // The end of a scroll moves nothing; it just starts the wait after which media detection goes
  // on.
  if (code == kScrollEndScroll) {
    ScheduleDetectionResume();
    return;
  }
  // A negative target means there is nothing to scroll, except for the jump to the top, where it
  // is clamped to 0 below.
  if (target < 0 && code != kScrollTop) return;
  // Holds for this one paint: DrawAll hands it to the cells, and it is cleared at the end.
  m_fullLoading = full;
  if (pause) PauseDetection();
  const bool laidOut = LayoutVisible(std::max(target, 0), code, &bar);
  if (IsDrawEnabled() != 0) {
    if (laidOut) {
      DrawAll(GetBackSurface());
    } else {
      // Without a layout just the background is painted, so that the earlier cells do not stay on
      // the screen.
      DrawBackground(GetBackSurface());
    }
    PresentBack();
  }
  m_fullLoading = false;
}

// A resume still pending from the previous scroll is cancelled first, or it would restart
// detection in the middle of this one.
void CThumbnailView::PauseDetection() {
  KillTimer(kScanResumeTimer);
  m_resumeTimer = false;
  m_host.PauseMediaDetection(true);
}

// Each call restarts the delay, so detection waits until scrolling has been quiet for its full
// length.
void CThumbnailView::ScheduleDetectionResume() {
  KillTimer(kScanResumeTimer);
  m_resumeTimer = SetTimer(kScanResumeTimer, kScanResumeDelayMs) != 0;
}

void CThumbnailView::OnTimer(UINT_PTR id) {
  if (id == kScanResumeTimer) {
    m_host.PauseMediaDetection(false);
    return;
  }
  if (id == kBandScrollTimer) {
    // The band keeps growing and scrolling while the mouse is held still
    // outside the view.
    if (m_buttonDown && m_anchor == -1) {
      // Replays the last cursor position as a mouse move, since a mouse held still sends none.
      OnMouseMove(MK_LBUTTON, m_lastCursor);
    } else {
      KillTimer(kBandScrollTimer);
      m_bandTimer = false;
    }
    return;
  }
  if (id == kDragScrollTimer) {
    OnDragTimer();
    return;
  }
  CItemScrollView::OnTimer(id);
}

// Timers and band are released while the window still exists. Withdrawing here stops the loader
// filtering by ids nobody sees; the destructor does it again for a view that had no window.
void CThumbnailView::OnDestroy() {
  OnBeforeChange();
  ReleaseBand();
  if (m_dragTimer) KillTimer(kDragScrollTimer);
  m_dragTimer = false;
  KillTimer(kScanResumeTimer);
  m_resumeTimer = false;
  WithdrawVisibleThumbnails(this);
  CItemScrollView::OnDestroy();
}

BOOL CThumbnailView::OnMouseWheel(UINT flags, short delta, POINT point) {
  // With the left button held the wheel is swallowed, so the view does not scroll during a press
  // or drag.
  if ((flags & MK_LBUTTON) != 0) return TRUE;
  CItemScrollView::OnMouseWheel(flags, delta, point);
  ScheduleDetectionResume();
  return TRUE;
}

// A new width changes the columns and so the row of every item. The ranges are therefore worked
// out again and the remembered media is brought back to the top; mode 0 leaves the selection
// alone.
void CThumbnailView::OnSize(UINT type, int cx, int cy) {
  CItemScrollView::OnSize(type, cx, cy);
  NotifyParentOfWidth();
  m_headerWidth = m_clientWidth;
  if (IsDrawEnabled() != 0 && m_list != nullptr) {
    UpdateScrollBars();
    RestoreScroll(1, 0);
  }
}

void CThumbnailView::NotifyParentOfWidth() {
  CWindow* parent = GetParent();
  if (parent == nullptr) return;
  RECT window{};
  GetWindowRect(&window);
  parent->SendMessage(WM_VIEW_NOTIFY, static_cast<WPARAM>(window.right - window.left), 0);
}

LRESULT CThumbnailView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL:
      // Passes on the scroll code only; OnVScroll reads the position from the scroll bar.
      OnVScroll(LOWORD(wParam));
      return 0;
    case kThumbnailReadyMessage:
      OnThumbnailReady(static_cast<std::int32_t>(wParam));
      return 0;
    case kPreviewNextMessage:
      PreviewNeighbour(wParam != 0 ? 1 : 0);
      return 0;
    case kLinkClickedMessage:
      if (wParam == kSearchLinkId) m_host.OpenWebSearchSite();
      return 0;
    default:
      return CItemScrollView::WindowProc(message, wParam, lParam);
  }
}

// The picture is taken even when no visible cell wants it, because the loader does not queue an id
// again while its announced picture waits.
void CThumbnailView::OnThumbnailReady(std::int32_t media) {
  std::unique_ptr<CBaseImage> image = TakeLoadedThumbnail(media);
  CBaseImage* back = GetBackSurface();
  for (CMediaThumbnailCell* cell : GetVisibleCells()) {
    if (cell->GetMediaId() != media) continue;
    bool changed = false;
    if (image) {
      changed = cell->SetThumbnail(GetDisplay(), back, media, image.get()) != 0;
    } else if (cell->IsWaitingForLarge()) {
      // Not renderable: the cell keeps its small thumbnail and stops asking.
      cell->GiveUpLarge();
    }
    if (changed && back != nullptr && GetDisplay() != nullptr) {
      // Only the part of the cell inside the view and the back surface is presented: a cell from
      // -50 to 150 shows rows 0 to 149.
      RECT rect = cell->GetRect();
      rect.left = std::max<LONG>(rect.left, 0);
      rect.top = std::max<LONG>(rect.top, 0);
      rect.right = std::min<LONG>(rect.right, std::min(m_clientWidth, back->GetWidth()));
      rect.bottom = std::min<LONG>(rect.bottom, std::min(m_clientHeight, back->GetHeight()));
      if (rect.right > rect.left && rect.bottom > rect.top) {
        try {
          GetDisplay()->Present(*back, rect.left, rect.top, &rect, rect.right - rect.left, rect.bottom - rect.top);
        } catch (const EMyError&) {
          Invalidate(FALSE);  // the paint makes the display again
        }
      }
    }
    break;
  }
  // The image goes in every case; the visible cells still waiting ask again.
  image.reset();
  RequestWaitingCells();
}

// Asks from the top of the view down and stops when the queue is full, as one more id would push
// out the oldest. With 40 cells waiting, those left over are asked for as later pictures arrive
// and OnThumbnailReady calls this again.
void CThumbnailView::RequestWaitingCells() {
  for (CMediaThumbnailCell* cell : GetVisibleCells()) {
    if (!cell->IsWaitingForLarge()) continue;
    const std::int32_t id = cell->GetMediaId();
    if (IsLargeThumbnailQueued(id)) continue;
    if (GetLargeThumbnailRoom() <= 0) break;
    RequestLargeThumbnail(id);
    ++m_requests;
  }
}

// Looks through the whole window, cells outside the view included. Releasing the surface drops the
// cell's old picture before the redraw.
void CThumbnailView::RefreshMediaCell(std::int32_t id) {
  if (static_cast<int>(m_cells.size()) < m_firstVisible + m_visibleCount) return;
  for (auto& cell : m_cells) {
    if (cell->GetMediaId() == id) {
      cell->ReleaseSurface();
      Redraw();
      return;
    }
  }
}

void CThumbnailView::ShowMedia(std::int32_t id, int notify) {
  if (id == -1 || m_list == nullptr) return;
  const int index = m_list->IndexOf(id);
  if (index < 0) {
    Redraw();
    return;
  }
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  bool kept = false;
  int y = GetRowTop(index, true, &kept);
  // The last position is the range's maximum less the page plus 1: 2000 and 600 give 1401. A list
  // shorter than the page gives a negative value, which becomes 0.
  y = std::min(y, info.nMax - static_cast<int>(info.nPage) + 1);
  y = std::max(y, 0);
  SetScrollPos(kScrollBarVert, y, TRUE);
  ScrollState bar{info.nMin, info.nMax, static_cast<int>(info.nPage), y, y};
  // A trial layout: IsItemFullyVisible reads the cells' rectangles, so they must stand at the new
  // position first.
  LayoutVisible(y, kScrollThumbPosition, &bar);
  // The header kept above the row can push the item past the bottom; scrolling by the header's
  // height gives that room back.
  if (IsItemFullyVisible(index) == 0 && kept) SetScrollPos(kScrollBarVert, y + kGroupHeaderHeight, TRUE);
  m_anchor = index;
  Redraw();
  NotifySelectionChanged(notify);
}

// Goes on after the first change, because each call also updates the link state of its media.
// Returns 1 when at least one changed.
int CThumbnailView::RecheckVisibleFiles() {
  CMediaLibrary* library = GetLibrary();
  if (library == nullptr) return 0;
  int changed = 0;
  for (CMediaThumbnailCell* cell : GetVisibleCells()) {
    if (cell->GetItem() == nullptr) continue;
    if (UpdateMediaLinkState(*library, cell->GetMediaId(), cell->GetItem()->GetPath().c_str()) != 0) changed = 1;
  }
  return changed;
}

void CThumbnailView::ScrollToEnd(int redraw) {
  // The list may have grown, so the range is brought up to date before its end is read.
  UpdateScrollBars();
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  const int position = std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
  SetScrollPos(kScrollBarVert, position, TRUE);
  // Forces LayoutGroups to build the headers again; it compares only their number and would keep
  // old heights when a group grew.
  m_headers.clear();
  if (redraw != 0) {
    Redraw();
  } else {
    ScrollState bar{info.nMin, info.nMax, static_cast<int>(info.nPage), position, position};
    LayoutVisible(position, kScrollThumbPosition, &bar);
  }
}

std::vector<std::int32_t> CThumbnailView::GetSelectedIds() {
  return m_list != nullptr ? m_list->GetSelectedIds(nullptr, nullptr) : std::vector<std::int32_t>{};
}

std::int32_t CThumbnailView::GetFirstSelectedId() { return m_list != nullptr ? m_list->GetFirstSelectedId(0) : -1; }

// ---- CThumbnailGridView -------------------------------------------------------------------

void CThumbnailGridView::RestoreScroll(int redraw, int mode) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  const int bottom = info.nMax - static_cast<int>(info.nPage) + 1;
  // Mode 2 asks for the group header to be kept in view above the row, here and for the selected
  // item below.
  int y = std::min(GetSavedScrollY(mode == 2), bottom);
  y = std::max(y, 0);
  SetScrollPos(kScrollBarVert, y, TRUE);
  ScrollState bar{info.nMin, info.nMax, static_cast<int>(info.nPage), y, y};
  LayoutVisible(y, kScrollThumbPosition, &bar);
  // A mode other than 0 also makes the first selected item the anchor and scrolls to it when it is
  // not wholly in view. The test needs the layout just made.
  if (mode != 0 && GetMediaList() != nullptr) {
    m_anchor = GetMediaList()->GetFirstSelectedIndex();
    if (m_anchor >= 0 && IsItemFullyVisible(m_anchor) == 0) {
      y = std::max(std::min(GetRowTop(m_anchor, mode == 2, nullptr), bottom), 0);
      SetScrollPos(kScrollBarVert, y, TRUE);
    }
  }
  // Redraw lays out again from the scroll bar and paints. Without it the final position is laid
  // out here, so that the cells match the scroll bar even though nothing is painted.
  if (redraw != 0) {
    Redraw();
    if (mode != 0) NotifySelectionChanged(0);
  } else {
    bar.position = y;
    LayoutVisible(y, kScrollThumbPosition, &bar);
  }
}

void CThumbnailGridView::ScrollToTop(int redraw) {
  const int drawing = IsDrawEnabled();
  // SendMessage returns after the scroll is handled, so drawing can be turned off for just this
  // call: the layout moves to the top and no paint follows.
  if (redraw == 0) SetDrawEnabled(0);
  SendMessage(WM_VSCROLL, kScrollTop, 0);
  SetDrawEnabled(drawing);
}

// A negative index counts as visible, so that callers do not scroll for an item that does not
// exist. Only top and bottom are tested, and a partly cut item counts as not visible.
int CThumbnailGridView::IsItemFullyVisible(int index) {
  if (index < 0) return 1;
  const int first = GetFirstVisibleIndex();
  if (index < first || index >= first + GetVisibleCount()) return 0;
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  const RECT r = cells[static_cast<std::size_t>(index - first)]->GetRect();
  return r.top >= 0 && r.bottom <= GetClientHeight() ? 1 : 0;
}

// Called by LayoutVisible between its two lookups, with the offset of the first row; snapping goes
// by this view's row height.
int CThumbnailGridView::SnapScroll(int code, const ScrollState& bar, int position, int* offset) {
  return SnapScrollPosition(code, position, offset, GetRowHeight(), bar);
}
