/*
 * Shades the sorted column of the report view and reorders rows while keeping what belongs to each
 * one. A header click updates m_sortState, calls the virtual Sort() and invalidates the list, and
 * the next erase paints the band GetSortBand() derives from that state. Sort() is empty here; a
 * derived list orders its own rows, for which SortRowsByData() takes a comparison of item data.
 * The add-progress calls forward to free functions, owned by the main window when that hook is
 * set.
 */
#include "burning/manager/views/data_base_view.h"

#include <QDir>
#include <algorithm>
#include <string>
#include <vector>

#include "burning/manager/dialogs/file_info_dlg.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/gdi/system_image_list.h"

CDataBaseView::CDataBaseView() = default;

CDataBaseView::~CDataBaseView() = default;

void CDataBaseView::InitView() {
  // The folder icon the desktop shows for the user's folders; the system
  // icons draw the rows' images.
  m_folderIcon = GetSystemIconIndex(QDir::homePath().toStdString(), false);
  SetImageDrawer([](CDC& dc, int image, int x, int y) { DrawSystemIcon(dc, image, x, y); });
  CDataAudioBaseView::InitView();
}

std::unique_ptr<CDragImage> CDataBaseView::GetDragImage(POINT* hotSpot) { return CreateDragImage(hotSpot); }

int CDataBaseView::OpenAddProgress() {
  CWindow* owner = GetBurnViewHooks().mainWindow ? GetBurnViewHooks().mainWindow() : nullptr;
  return ::OpenAddProgress(owner);
}

void CDataBaseView::CloseAddProgress() { ::CloseAddProgress(); }

void CDataBaseView::Sort() {}

RECT CDataBaseView::GetSortBand() const {
  RECT client{};
  GetClientRect(&client);
  const int columns = GetColumnCount();
  if ((GetView() != LV_VIEW_DETAILS) || columns == 0) return RECT{};
  std::vector<int> order;
  if (CHeaderCtrl* header = GetHeaderCtrl()) order = header->GetOrderArray();
  // An order array of another length, or no header at all, falls back to the plain order 0, 1, 2,
  // so the indexing below stays in range.
  if (static_cast<int>(order.size()) != columns) {
    order.clear();
    for (int c = 0; c < columns; ++c) order.push_back(c);
  }
  // The sorted column's display position and the widths before it; the
  // list does not scroll sideways, so no offset applies.
  const int sorted = m_sortState & 0xFF;
  int left = 0;
  for (int position = 0; position < columns; ++position) {
    const int column = order[static_cast<std::size_t>(position)];
    const int width = GetColumnWidth(column);
    if (column == sorted) {
      // With a first displayed column 120 pixels wide the band runs from 20 to 120; at 20 pixels
      // or less nothing is left and the band is empty.
      const int start = position == 0 ? left + kFirstColumnBandIndent : left;
      const int headerHeight = (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : CHeaderCtrl::kHeight;
      if (left + width <= start) return RECT{};
      return RECT{start, headerHeight, left + width, client.bottom};
    }
    left += width;
  }
  return RECT{};
}

BOOL CDataBaseView::OnEraseBkgnd(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  dc.FillSolidRect(client, window);
  if (GetView() != LV_VIEW_DETAILS) return TRUE;
  const RECT band = GetSortBand();
  if (band.right > band.left) dc.FillSolidRect(band, window == RGB(255, 255, 255) ? kSortBand : RGB(255, 255, 255));
  return FALSE;
}

BOOL CDataBaseView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code == LVN_COLUMNCLICK) {
    const auto* click = reinterpret_cast<const NMLISTVIEW*>(header);
    if (click->iItem == -1) {
      // With column 2 sorted ascending (0x002), a click on it gives 0x102 and the next click 0x002
      // again; a click on column 1 gives 0x001, dropping the descending bit.
      if ((m_sortState & 0xFF) == click->iSubItem) {
        m_sortState ^= kDescending;
      } else {
        m_sortState = click->iSubItem & 0xFF;
      }
      Sort();
      Invalidate();
    }
    *result = 0;
    return TRUE;
  }
  return CDataAudioBaseView::OnNotifyReflect(header, result);
}

// Works on copies: the rows are read out whole, the copies sorted, then written back over the same
// row positions. Selection and focus are therefore part of the copy, as they would otherwise stay
// at the old positions and mark other items.
void CDataBaseView::SortRowsByData(const std::function<int(LPARAM, LPARAM, int column)>& compare) {
  const int count = GetItemCount();
  if (count < 2) return;
  struct SRow {
    LPARAM data;
    std::vector<std::string> texts;
    int image;
    UINT state;
  };
  const UINT stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  std::vector<SRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    SRow row{GetItemData(i), {}, GetItemImage(i), GetItemState(i, stateMask)};
    for (int c = 0; c < GetColumnCount(); ++c) row.texts.push_back(GetItemText(i, c));
    rows.push_back(std::move(row));
  }
  const int column = GetSortState() & 0xFF;
  const bool descending = (GetSortState() & kDescending) != 0;
  std::stable_sort(rows.begin(), rows.end(), [&](const SRow& a, const SRow& b) {
    if (!a.data || !b.data) return false;
    const int order = compare(a.data, b.data, column);
    // Swapping the test instead of reversing the result keeps rows of equal keys in their previous
    // order in both directions.
    return descending ? order > 0 : order < 0;
  });
  for (int i = 0; i < count; ++i) {
    const SRow& row = rows[static_cast<std::size_t>(i)];
    for (int c = 0; c < static_cast<int>(row.texts.size()); ++c) SetItemText(i, c, row.texts[c]);
    SetItemImage(i, row.image);
    SetItemData(i, row.data);
    if (GetItemState(i, stateMask) != row.state) SetItemState(i, row.state, stateMask);
  }
}
