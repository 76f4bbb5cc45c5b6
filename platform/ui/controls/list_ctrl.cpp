/*
 * Runs a report list that paints its own rows below a child column header. Columns and items are
 * kept here; column changes are pushed to the header, and widths changed in the header come back
 * through WM_NOTIFY and ReadHeaderWidths. Mouse and keyboard selection ends in SetItemState, often
 * by way of FocusItem, which stores the state bits and reports each change through Notify: first
 * to OnNotifyReflect, then to the parent. A handler may destroy the window during a notice, so
 * input and painting test GetSafeHwnd before they go on. Scrolling is by whole rows, m_top being
 * the first one shown.
 */
#include "platform/ui/controls/list_ctrl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"

namespace {

// HDS_DRAGDROP is not set: DrawRowTexts lays the cells out by column index and knows nothing of a
// visual order.
constexpr DWORD kHeaderStyle = WS_CHILD | WS_VISIBLE | HDS_BUTTONS;
constexpr int kImageWidth = 16;
constexpr int kCellPadding = 4;
constexpr int kCheckBoxSize = 13;
constexpr UINT kVkF2 = 0x71;

// The edit of a label: Enter keeps the text, Escape drops it.
class CLabelEdit : public CEdit {
 public:
  explicit CLabelEdit(CListCtrl& list) : m_list(list) {}

 protected:
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
    if (vk == VK_RETURN || vk == VK_ESCAPE) {
      // EndEditLabel destroys this edit's window, so the key must not go on to CEdit afterwards.
      m_list.EndEditLabel(vk == VK_RETURN);
      return;
    }
    CEdit::OnKeyDown(vk, repeat, flags);
  }

 private:
  CListCtrl& m_list;
};

}  // namespace

CListCtrl::CListCtrl() = default;

// The window goes while this class's OnDestroy can still be reached.
CListCtrl::~CListCtrl() { DestroyWindow(); }

// ---- columns -------------------------------------------------------------------------------------------------

int CListCtrl::InsertColumn(int index, std::string_view heading, int format, int width) {
  if (index < 0) return -1;
  // An index past the end appends: with two columns, 9 becomes 2.
  index = std::min(index, static_cast<int>(m_columns.size()));
  m_columns.insert(m_columns.begin() + index, Column{std::string(heading), format, std::max(width, 0)});
  for (Item& item : m_items) {
    // A row may hold fewer texts than there are columns, and missing ones read as empty. Only rows
    // reaching the new column need shifting: texts {a, b} with a column inserted at 1 become {a,
    // "", b}, while an insertion at 2 leaves them alone.
    if (static_cast<int>(item.texts.size()) > index) item.texts.insert(item.texts.begin() + index, std::string());
  }
  if (CHeaderCtrl* header = GetHeaderCtrl()) {
    // pszText is a plain char pointer to a terminated text, which a string_view cannot promise, so
    // a local copy is passed.
    std::string text(heading);
    HDITEM hd;
    hd.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    hd.cxy = m_columns[static_cast<std::size_t>(index)].width;
    hd.pszText = text.data();
    hd.fmt = HDF_STRING | (format & HDF_JUSTIFYMASK);
    header->InsertItem(index, &hd);
  }
  Invalidate();
  return index;
}

BOOL CListCtrl::DeleteColumn(int index) {
  if (index < 0 || index >= static_cast<int>(m_columns.size())) return FALSE;
  m_columns.erase(m_columns.begin() + index);
  for (Item& item : m_items) {
    // Rows that end before the deleted column have nothing to remove.
    if (static_cast<int>(item.texts.size()) > index) item.texts.erase(item.texts.begin() + index);
  }
  if (CHeaderCtrl* header = GetHeaderCtrl()) header->DeleteItem(index);
  Invalidate();
  return TRUE;
}

int CListCtrl::GetColumnCount() const { return static_cast<int>(m_columns.size()); }

int CListCtrl::GetColumnWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(m_columns.size())) return 0;
  return m_columns[static_cast<std::size_t>(column)].width;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= static_cast<int>(m_columns.size())) return FALSE;
  m_columns[static_cast<std::size_t>(column)].width = std::max(width, 0);
  // The header needs the width as well: ReadHeaderWidths copies every width back from it, and one
  // stored only here would be lost at the next header notice.
  if (CHeaderCtrl* header = GetHeaderCtrl()) {
    HDITEM hd;
    hd.mask = HDI_WIDTH;
    hd.cxy = std::max(width, 0);
    header->SetItem(column, &hd);
  }
  Invalidate();
  return TRUE;
}

std::string CListCtrl::GetColumnText(int column) const {
  if (column < 0 || column >= static_cast<int>(m_columns.size())) return {};
  return m_columns[static_cast<std::size_t>(column)].text;
}

// ---- items ---------------------------------------------------------------------------------------------------

int CListCtrl::InsertItem(int index, std::string_view text, int image) {
  if (index < 0) return -1;
  index = std::min(index, static_cast<int>(m_items.size()));
  Item item;
  item.texts.emplace_back(text);
  item.image = image;
  // State image 1 is the empty box and 2 the checked one, as GetCheck reads them. The bits are set
  // directly, so a new item sends no LVN_ITEMCHANGED for them.
  if (m_exStyle & LVS_EX_CHECKBOXES) item.state = INDEXTOSTATEIMAGEMASK(1);
  m_items.insert(m_items.begin() + index, std::move(item));
  // The edit stays with its item: while row 3 is edited, an insertion at 3 moves the edited index
  // to 4. Without an edit the index is -1 and never reaches a valid position.
  if (m_editItem >= index) ++m_editItem;
  if (m_redraw) Invalidate();
  return index;
}

BOOL CListCtrl::DeleteItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return FALSE;
  // This must come before the erase, because the end notice carries the item's index and data.
  if (m_editItem == index) EndEditLabel(false);
  m_items.erase(m_items.begin() + index);
  // Deleting row 2 while row 5 is edited makes the edited index 4.
  if (m_editItem > index) --m_editItem;
  // Keeps the first shown row inside the list: with ten rows and m_top at 9, deleting one brings
  // it to 8. An empty list gives 0.
  m_top = std::clamp(m_top, 0, std::max(static_cast<int>(m_items.size()) - 1, 0));
  if (m_redraw) Invalidate();
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  // The edit is dropped first, while its item still exists for the notice.
  if (m_editItem >= 0) EndEditLabel(false);
  m_items.clear();
  m_top = 0;
  if (m_redraw) Invalidate();
  return TRUE;
}

int CListCtrl::GetItemCount() const { return static_cast<int>(m_items.size()); }

std::string CListCtrl::GetItemText(int item, int subItem) const {
  if (item < 0 || item >= static_cast<int>(m_items.size()) || subItem < 0) return {};
  const auto& texts = m_items[static_cast<std::size_t>(item)].texts;
  return subItem < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(subItem)] : std::string();
}

BOOL CListCtrl::SetItemText(int item, int subItem, std::string_view text) {
  if (item < 0 || item >= static_cast<int>(m_items.size()) || subItem < 0) return FALSE;
  // Sub item 0 is the label and is accepted even when there are no columns yet.
  if (subItem > 0 && subItem >= static_cast<int>(m_columns.size())) return FALSE;
  auto& texts = m_items[static_cast<std::size_t>(item)].texts;
  // Texts grow on demand: setting sub item 3 on a row holding only its label makes four texts,
  // with 1 and 2 empty.
  if (static_cast<int>(texts.size()) <= subItem) texts.resize(static_cast<std::size_t>(subItem) + 1);
  texts[static_cast<std::size_t>(subItem)] = std::string(text);
  if (m_redraw) Invalidate();
  return TRUE;
}

LPARAM CListCtrl::GetItemData(int item) const {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return 0;
  return m_items[static_cast<std::size_t>(item)].data;
}

BOOL CListCtrl::SetItemData(int item, LPARAM data) {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return FALSE;
  m_items[static_cast<std::size_t>(item)].data = data;
  return TRUE;
}

int CListCtrl::GetItemImage(int item) const {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return -1;
  return m_items[static_cast<std::size_t>(item)].image;
}

BOOL CListCtrl::SetItemImage(int item, int image) {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return FALSE;
  m_items[static_cast<std::size_t>(item)].image = image;
  if (m_redraw) Invalidate();
  return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return 0;
  return m_items[static_cast<std::size_t>(item)].state & mask;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  // Item -1 stands for all items. On an empty list the range then runs from 0 to -1, so nothing is
  // changed and the call still succeeds.
  if (item < -1 || item >= static_cast<int>(m_items.size())) return FALSE;
  const int first = item < 0 ? 0 : item;
  const int last = item < 0 ? static_cast<int>(m_items.size()) - 1 : item;
  // One focused item at most.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && item >= 0) {
    // The former holder loses the focus, and its notice goes out, before the new item gets it.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
      if (i == item) continue;
      Item& other = m_items[static_cast<std::size_t>(i)];
      if (other.state & LVIS_FOCUSED) {
        const UINT old = other.state;
        other.state &= ~LVIS_FOCUSED;
        NotifyItemChanged(i, old, other.state);
      }
    }
  }
  for (int i = first; i <= last; ++i) {
    Item& target = m_items[static_cast<std::size_t>(i)];
    const UINT old = target.state;
    // Only bits in the mask change. A mask of LVIS_FOCUSED | LVIS_SELECTED with a state of
    // LVIS_FOCUSED focuses the item, deselects it and leaves its check box as it was.
    target.state = (target.state & ~mask) | (state & mask);
    // Setting what is already set sends no notice.
    if (target.state != old) NotifyItemChanged(i, old, target.state);
  }
  if (m_redraw) Invalidate();
  return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  const DWORD old = m_exStyle;
  m_exStyle = style;
  // Only items without a state image get the empty box. Switching the style off leaves the bits in
  // place, so switching it on again brings the earlier checks back.
  if ((style & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
    for (Item& item : m_items) {
      if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
    }
  }
  if (m_redraw) Invalidate();
  return old;
}

BOOL CListCtrl::GetCheck(int item) const {
  // An index outside the list has state 0, which is not the checked image, so the answer is FALSE.
  return GetItemState(item, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int item, BOOL check) {
  // -1 is refused here, since SetItemState would take it as every item.
  if (item < 0 || item >= static_cast<int>(m_items.size())) return FALSE;
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

int CListCtrl::FindItem(const LVFINDINFO* find, int start) const {
  if (!find || !(find->flags & LVFI_STRING) || !find->psz) return -1;
  const std::string_view wanted = find->psz;
  // tolower is undefined for negative values, so characters go through unsigned char first.
  const auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // The search begins after start, or at the first item when start is negative, and does not wrap
  // round to the top.
  for (int i = start < 0 ? 0 : start + 1; i < static_cast<int>(m_items.size()); ++i) {
    const std::string& label = m_items[static_cast<std::size_t>(i)].texts[0];
    // The length test also keeps label[k] in range below. "rep" matches "Report" only with
    // LVFI_PARTIAL; without it the lengths must be equal.
    if (label.size() < wanted.size() || (!(find->flags & LVFI_PARTIAL) && label.size() != wanted.size())) continue;
    bool same = true;
    for (std::size_t k = 0; k < wanted.size() && same; ++k) same = fold(label[k]) == fold(wanted[k]);
    if (same) return i;
  }
  return -1;
}

void CListCtrl::SortItems(const std::function<int(int first, int second)>& compare) {
  // Row numbers are sorted instead of the items, because compare is given positions in the list as
  // it stood before the sort. The items must not move until the sort is over. The sort is stable,
  // so equal items keep their order.
  std::vector<int> order(m_items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // a comes before b when b goes after a.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(b, a) > 0; });
  std::vector<Item> sorted;
  sorted.reserve(m_items.size());
  int editItem = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The edit follows its item: if row 2 is edited and the new order is 2, 0, 1, the edited index
    // becomes 0.
    if (order[i] == m_editItem) editItem = static_cast<int>(i);
    sorted.push_back(std::move(m_items[static_cast<std::size_t>(order[i])]));
  }
  m_items = std::move(sorted);
  m_editItem = editItem;
  if (m_redraw) Invalidate();
}

// Painting and the click test in OnLButtonDown both use this rectangle, so the box drawn is the
// box that reacts. It spans x 4 to 17 and is centred in the row's height.
RECT CListCtrl::CheckBoxRect(int top) const {
  const int left = kCellPadding;
  const int boxTop = top + (kRowHeight - kCheckBoxSize) / 2;
  return RECT{left, boxTop, left + kCheckBoxSize, boxTop + kCheckBoxSize};
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
  // The LVNI_ flags are compared directly with the LVIS_ bits in the state, so the two sets must
  // have equal values. With both flags an item must be focused and selected; with neither, the
  // next item matches whatever its state.
  const UINT wanted = flags & (LVNI_FOCUSED | LVNI_SELECTED);
  for (int i = std::max(start + 1, 0); i < static_cast<int>(m_items.size()); ++i) {
    if ((m_items[static_cast<std::size_t>(i)].state & wanted) == wanted) return i;
  }
  return -1;
}

UINT CListCtrl::GetSelectedCount() const {
  return static_cast<UINT>(
      std::count_if(m_items.begin(), m_items.end(), [](const Item& item) { return item.state & LVIS_SELECTED; }));
}

void CListCtrl::NotifyItemChanged(int item, UINT oldState, UINT newState) {
  NMLISTVIEW notice;
  notice.iItem = item;
  notice.uOldState = oldState;
  notice.uNewState = newState;
  notice.uChanged = LVIF_STATE;
  notice.lParam = m_items[static_cast<std::size_t>(item)].data;
  Notify(notice.hdr, LVN_ITEMCHANGED);
}

// A subclass that returns TRUE here takes the notice: its result is the answer and the parent does
// not see it.
BOOL CListCtrl::OnNotifyReflect(NMHDR*, LRESULT*) { return FALSE; }

// The header must lie at the start of the notice structure, because receivers cast its address to
// the larger type that the code implies.
LRESULT CListCtrl::Notify(NMHDR& header, UINT code) {
  header.hwndFrom = GetSafeHwnd();
  header.idFrom = GetDlgCtrlID();
  header.code = code;
  // The hook is called even without a window. The handle is tested after it, as the hook itself
  // may have destroyed the window.
  if (LRESULT result = 0; OnNotifyReflect(&header, &result)) return result;
  CWindow* parent = GetParent();
  if (!parent || !GetSafeHwnd()) return 0;
  return parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// ---- view ----------------------------------------------------------------------------------------------------

DWORD CListCtrl::SetView(DWORD view) {
  m_view = view;
  return 1;
}

void CListCtrl::SetRedraw(BOOL redraw) {
  // While redraw is off, item changes request no repaint; the one request made on turning it on
  // covers them all.
  m_redraw = redraw != FALSE;
  if (m_redraw) Invalidate();
}

int CListCtrl::HeaderHeight() const {
  // Row positions in painting, GetItemRect and HitTest start from this height, so they agree
  // whether or not the header is shown.
  return (GetStyle() & LVS_NOCOLUMNHEADER) || !m_header ? 0 : CHeaderCtrl::kHeight;
}

int CListCtrl::GetCountPerPage() const {
  RECT client{};
  GetClientRect(&client);
  // Counts only rows that fit whole. At least 1 is returned, so that page scrolling still moves in
  // a very low window.
  return std::max((client.bottom - client.top - HeaderHeight()) / kRowHeight, 1);
}

BOOL CListCtrl::EnsureVisible(int item) {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return FALSE;
  const int page = GetCountPerPage();
  if (item < m_top) {
    m_top = item;
  } else if (item >= m_top + page) {
    // Scrolls just far enough to make the item the last whole row: item 12 with a page of 5 gives
    // m_top 8, showing 8 to 12.
    m_top = item - page + 1;
  } else {
    return TRUE;
  }
  if (m_redraw) Invalidate();
  return TRUE;
}

BOOL CListCtrl::GetItemRect(int item, RECT* rect) const {
  // Rows scrolled off the top have no rectangle, nor have rows starting below the client area; a
  // row cut by the bottom edge has its full one.
  if (!rect || item < m_top || item >= static_cast<int>(m_items.size()) || !GetSafeHwnd()) return FALSE;
  RECT client{};
  GetClientRect(&client);
  const int top = HeaderHeight() + (item - m_top) * kRowHeight;
  if (top >= client.bottom) return FALSE;
  *rect = RECT{0, top, client.right, top + kRowHeight};
  return TRUE;
}

int CListCtrl::HitTest(POINT point) const {
  const int y = point.y - HeaderHeight();
  // Needed before the division, which rounds towards zero: a point just above the rows would
  // otherwise hit the first one.
  if (y < 0 || point.x < 0) return -1;
  const int item = m_top + y / kRowHeight;
  return item < static_cast<int>(m_items.size()) ? item : -1;
}

void CListCtrl::Scroll(int rows) {
  // The last page stays filled: 20 rows with a page of 8 let m_top go no further than 12.
  const int last = std::max(static_cast<int>(m_items.size()) - GetCountPerPage(), 0);
  const int top = std::clamp(m_top + rows, 0, last);
  if (top == m_top) return;
  m_top = top;
  if (m_redraw) Invalidate();
}

// ---- header --------------------------------------------------------------------------------------------------

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  // The header object may belong to someone else and may have lost its window. It is handed out
  // only while the remembered handle still leads to that object; until then only the pointer is
  // compared.
  return m_header && m_headerHwnd && CWindow::FromHandle(m_headerHwnd) == m_header ? m_header : nullptr;
}

BOOL CListCtrl::MakeHeader(CHeaderCtrl* header) {
  RECT client{};
  GetClientRect(&client);
  DWORD style = kHeaderStyle;
  // Without a column header the control is still created, only hidden, so it keeps taking the
  // columns and answering for their widths.
  if (GetStyle() & LVS_NOCOLUMNHEADER) style &= ~WS_VISIBLE;
  if (!header->Create(this, style, RECT{0, 0, client.right, CHeaderCtrl::kHeight}, 0)) return FALSE;
  // A header object used before keeps its items: the list's columns replace them.
  for (int n = header->GetItemCount(); n > 0; --n) header->DeleteItem(0);
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    std::string text = m_columns[i].text;
    HDITEM hd;
    hd.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    hd.cxy = m_columns[i].width;
    hd.pszText = text.data();
    hd.fmt = HDF_STRING | (m_columns[i].format & HDF_JUSTIFYMASK);
    header->InsertItem(static_cast<int>(i), &hd);
  }
  // Recorded only after the columns are in. Until then the handle is null, so WindowProc ignores
  // notices the header sends while it is being filled.
  m_header = header;
  m_headerHwnd = header->GetSafeHwnd();
  return TRUE;
}

BOOL CListCtrl::SubclassHeader(CHeaderCtrl* header) {
  if (!GetSafeHwnd()) return FALSE;
  // Null goes back to the header the list made for itself in OnCreate.
  CHeaderCtrl* target = header ? header : m_ownHeader.get();
  if (target == GetHeaderCtrl()) return TRUE;
  if (CHeaderCtrl* current = GetHeaderCtrl()) current->DestroyWindow();
  // Cleared before the new header is made, so that if MakeHeader fails the list simply has no
  // header and its rows start at the top.
  m_header = nullptr;
  m_headerHwnd = nullptr;
  // A target that still has a window loses it, since MakeHeader creates a new one under this list.
  if (target->GetSafeHwnd()) target->DestroyWindow();
  const BOOL made = MakeHeader(target);
  Invalidate();
  return made;
}

void CListCtrl::LayoutHeader() {
  CHeaderCtrl* header = GetHeaderCtrl();
  if (!header) return;
  RECT client{};
  GetClientRect(&client);
  header->MoveWindow(0, 0, client.right, CHeaderCtrl::kHeight);
}

void CListCtrl::ReadHeaderWidths() {
  CHeaderCtrl* header = GetHeaderCtrl();
  if (!header) return;
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    HDITEM hd;
    hd.mask = HDI_WIDTH;
    // A column the header does not know keeps its present width.
    if (header->GetItem(static_cast<int>(i), &hd)) m_columns[i].width = hd.cxy;
  }
  Invalidate();
}

// ---- label editing -------------------------------------------------------------------------------------------

CEdit* CListCtrl::EditLabel(int item) {
  if (!(GetStyle() & LVS_EDITLABELS) || item < 0 || item >= static_cast<int>(m_items.size())) return nullptr;
  // An edit still open elsewhere is cancelled, not kept.
  if (m_editItem >= 0) EndEditLabel(false);
  NMLVDISPINFO info;
  info.item.iItem = item;
  info.item.lParam = m_items[static_cast<std::size_t>(item)].data;
  // A non-zero answer refuses the edit. The handler may have changed the list, but EnsureVisible
  // and GetItemRect check the index again.
  if (Notify(info.hdr, LVN_BEGINLABELEDIT) != 0) return nullptr;
  EnsureVisible(item);
  RECT row{};
  if (!GetItemRect(item, &row)) return nullptr;
  const int left = kCellPadding + kImageWidth + kCellPadding;
  m_edit = std::make_unique<CLabelEdit>(*this);
  // The edit starts at 4 + 16 + 4 = 24, after the room for the image, and is at least 40 wide: a
  // first column of 30 gives 24 to 64, one of 200 gives 24 to 200.
  const RECT rect{left, row.top, std::max(left + 40, GetColumnWidth(0)), row.bottom};
  if (!m_edit->Create(this, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, 0)) {
    m_edit.reset();
    return nullptr;
  }
  // Set only once the window exists, so a failed Create leaves no edit pending.
  m_editItem = item;
  m_edit->SetText(GetItemText(item, 0));
  m_edit->SetSel(0, -1);
  m_edit->SetFocus();
  return m_edit.get();
}

void CListCtrl::EndEditLabel(bool commit) {
  if (m_editItem < 0) return;
  const int item = m_editItem;
  // Cleared first, so that a second call arriving while the edit is destroyed or the parent is
  // notified returns at once.
  m_editItem = -1;
  // The text has to be read before the window is destroyed.
  const std::string text = m_edit ? m_edit->GetText() : std::string();
  // The edit object stays until the next edit: this may run inside its
  // own key handling.
  if (m_edit) m_edit->DestroyWindow();
  NMLVDISPINFO info;
  info.item.iItem = item;
  // A null text tells the parent that the edit was cancelled.
  info.item.pszText = commit ? text.c_str() : nullptr;
  info.item.lParam = GetItemData(item);
  // The new text is stored only when it was committed and the handler answered non-zero; an answer
  // of 0 keeps the old label.
  if (Notify(info.hdr, LVN_ENDLABELEDIT) != 0 && commit) SetItemText(item, 0, text);
  if (GetSafeHwnd()) SetFocus();
}

// ---- messages ------------------------------------------------------------------------------------------------

LRESULT CListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LVM_GETITEMCOUNT:
      return GetItemCount();
    case LVM_GETNEXTITEM:
      return GetNextItem(static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_EDITLABEL: {
      CEdit* edit = EditLabel(static_cast<int>(wParam));
      return edit ? reinterpret_cast<LRESULT>(edit->GetSafeHwnd()) : 0;
    }
    case LVM_GETHEADER: {
      CHeaderCtrl* header = GetHeaderCtrl();
      return header ? reinterpret_cast<LRESULT>(header->GetSafeHwnd()) : 0;
    }
    case LVM_SETVIEW:
      return static_cast<LRESULT>(SetView(static_cast<DWORD>(wParam)));
    case LVM_GETVIEW:
      return static_cast<LRESULT>(GetView());
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Notices are matched by handle, so only the header now in use can change the widths.
      if (header && header->hwndFrom == m_headerHwnd &&
          (header->code == HDN_ITEMCHANGED || header->code == HDN_ENDTRACK || header->code == HDN_ENDDRAG)) {
        ReadHeaderWidths();
      }
      if (header && header->hwndFrom == m_headerHwnd && header->code == HDN_ITEMCLICK) {
        NMLISTVIEW click;
        // A column click concerns no item: iItem is -1 and the column goes in iSubItem.
        click.iItem = -1;
        click.iSubItem = reinterpret_cast<const NMHEADER*>(header)->iItem;
        Notify(click.hdr, LVN_COLUMNCLICK);
      }
      return 0;
    }
    case WM_VSCROLL:
      // One row for a line, a page of rows for a page.
      switch (LOWORD(wParam)) {
        case SB_LINEUP: Scroll(-1); break;
        case SB_LINEDOWN: Scroll(1); break;
        case SB_PAGEUP: Scroll(-GetCountPerPage()); break;
        case SB_PAGEDOWN: Scroll(GetCountPerPage()); break;
        default: break;
      }
      return 0;
    case WM_RBUTTONDBLCLK: {
      NMITEMACTIVATE click;
      click.ptAction = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      click.iItem = HitTest(click.ptAction);
      Notify(click.hdr, NM_RDBLCLK);
      return 0;
    }
    case WM_CONTEXTMENU:
      // The default of a control: the parent decides.
      if (CWindow* parent = GetParent()) return parent->SendMessage(WM_CONTEXTMENU, wParam, lParam);
      return 0;
    default:
      return CWindow::WindowProc(message, wParam, lParam);
  }
}

int CListCtrl::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) == -1) return -1;
  // Each new window gets a fresh header, and columns inserted before the window existed reach it
  // through MakeHeader. If that fails, -1 makes the creation fail.
  m_ownHeader = std::make_unique<CHeaderCtrl>();
  m_header = nullptr;
  m_headerHwnd = nullptr;
  return MakeHeader(m_ownHeader.get()) ? 0 : -1;
}

void CListCtrl::OnDestroy() {
  // An open edit is forgotten without an end notice or a focus change. Items and columns stay in
  // the object.
  m_editItem = -1;
  m_header = nullptr;
  m_headerHwnd = nullptr;
  CWindow::OnDestroy();
}

void CListCtrl::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  LayoutHeader();
}

BOOL CListCtrl::OnEraseBkgnd(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  // Starts below the header, which paints its own area.
  dc.FillSolidRect(RECT{0, HeaderHeight(), client.right, client.bottom}, GetSysColor(COLOR_WINDOW));
  return TRUE;
}

void CListCtrl::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const int headerHeight = HeaderHeight();
  OnEraseBkgnd(dc);
  m_paintedRows = 0;
  // With redraw off the rows are left out and only the background is painted.
  if (!m_redraw) return;
  const bool focused = GetFocus() == this;
  dc.SetBkMode(TRANSPARENT);
  NMLVCUSTOMDRAW draw;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  draw.nmcd.hdc = &dc;
  draw.nmcd.rc = client;
  // The answer to this first notice decides whether a notice follows for each row.
  const LRESULT answer = Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
  if (!GetSafeHwnd()) return;
  const int count = static_cast<int>(m_items.size());
  for (int i = m_top; i < count; ++i) {
    const int top = headerHeight + (i - m_top) * kRowHeight;
    // A row cut by the bottom edge is still painted; the loop ends at the first one wholly below
    // it.
    if (top >= client.bottom) break;
    const Item& item = m_items[static_cast<std::size_t>(i)];
    const bool selected = (item.state & LVIS_SELECTED) != 0;
    // White text goes with the highlight colour of a focused list; a selection without focus is
    // grey and keeps black text.
    COLORREF text = selected && focused ? RGB(255, 255, 255) : RGB(0, 0, 0);
    COLORREF back = CLR_DEFAULT;
    if (answer & CDRF_NOTIFYITEMDRAW) {
      NMLVCUSTOMDRAW itemDraw;
      itemDraw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      itemDraw.nmcd.hdc = &dc;
      itemDraw.nmcd.rc = RECT{0, top, client.right, top + kRowHeight};
      itemDraw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
      itemDraw.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | ((item.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
      itemDraw.nmcd.lItemlParam = item.data;
      itemDraw.clrText = text;
      itemDraw.clrTextBk = CLR_DEFAULT;
      const LRESULT itemAnswer = Notify(itemDraw.nmcd.hdr, NM_CUSTOMDRAW);
      if (!GetSafeHwnd()) return;
      if (itemAnswer & CDRF_SKIPDEFAULT) {
        // A row painted by the handler counts as painted too.
        ++m_paintedRows;
        continue;
      }
      // Colours set by the handler apply to unselected rows only, so the selection looks the same
      // everywhere.
      if (!selected) {
        text = itemDraw.clrText;
        back = itemDraw.clrTextBk;
      }
    }
    if (selected) {
      dc.FillSolidRect(RECT{0, top, client.right, top + kRowHeight},
                       focused ? GetSysColor(COLOR_HIGHLIGHT) : RGB(0xD9, 0xD9, 0xD9));
    } else if (back != CLR_DEFAULT) {
      int width = 0;
      // A custom background ends with the last column, while the selection fills the whole client
      // width.
      for (const Column& column : m_columns) width += column.width;
      dc.FillSolidRect(RECT{0, top, std::min(width, static_cast<int>(client.right)), top + kRowHeight}, back);
    }
    dc.SetTextColor(text);
    DrawRowTexts(dc, item, 0, top, client.right);
    // The focus mark is a line one pixel high along the row's bottom edge, drawn last so that it
    // lies over the texts.
    if ((item.state & LVIS_FOCUSED) && focused) {
      dc.FillSolidRect(RECT{0, top + kRowHeight - 1, client.right, top + kRowHeight}, RGB(0x80, 0x80, 0x80));
    }
    ++m_paintedRows;
  }
}

void CListCtrl::DrawRowTexts(CDC& dc, const Item& item, int left, int top, int right) const {
  int x = left;
  for (std::size_t c = 0; c < m_columns.size(); ++c) {
    const int width = m_columns[c].width;
    int textLeft = x + kCellPadding;
    if (c == 0 && (m_exStyle & LVS_EX_CHECKBOXES)) {
      RECT box = CheckBoxRect(top);
      box.left += left;
      box.right += left;
      dc.FillSolidRect(box, RGB(0x80, 0x80, 0x80));
      // A white square one pixel smaller on each side leaves the grey one showing as a frame.
      dc.FillSolidRect(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, RGB(0xFF, 0xFF, 0xFF));
      if ((item.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2)) {
        // A check mark (7 x 7, three pixels thick) in the middle of the box,
        // as check boxes show one: the box stays white around it.
        const int x = box.left + (box.right - box.left - 7) / 2;
        const int y = box.top + (box.bottom - box.top - 7) / 2;
        const COLORREF mark = RGB(0x20, 0x20, 0x20);
        // The short stroke falls to the right over three columns, from y + 2 to y + 7 at its
        // lowest.
        for (int i = 0; i < 3; ++i) dc.FillSolidRect(RECT{x + i, y + 2 + i, x + i + 1, y + 5 + i}, mark);
        // The long stroke rises over the other four columns, its last one covering y to y + 3.
        for (int i = 0; i < 4; ++i) dc.FillSolidRect(RECT{x + 3 + i, y + 3 - i, x + 4 + i, y + 6 - i}, mark);
      }
      textLeft += kCheckBoxSize + kCellPadding;
    }
    if (c == 0) {
      if (m_imageDrawer && item.image >= 0) m_imageDrawer(dc, item.image, textLeft, top + (kRowHeight - 16) / 2);
      // The image's room is kept even when there is none, so labels line up. They start 24 from
      // the row's left, or with check boxes at 4 + 17 + 20 = 41.
      textLeft += kImageWidth + kCellPadding;
    }
    // A cell with no room left after its padding shows no text: a first column 20 wide ends before
    // its label would start at 24.
    if (c < item.texts.size() && !item.texts[c].empty() && x + width > textLeft) {
      RECT cell{textLeft, top, x + width - kCellPadding, top + kRowHeight};
      UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
      if ((m_columns[c].format & HDF_JUSTIFYMASK) == LVCFMT_RIGHT) format |= DT_RIGHT;
      dc.DrawText(item.texts[c], &cell, format);
    }
    x += width;
    if (x >= right) break;
  }
}

void CListCtrl::DrawRowImage(CDC& dc, int item, POINT origin) const {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return;
  // The full width of the columns is passed as the right limit, so no column is cut off. Neither a
  // background nor a text colour is set, so the caller's text colour applies.
  int width = 0;
  for (const Column& column : m_columns) width += column.width;
  dc.SetBkMode(TRANSPARENT);
  DrawRowTexts(dc, m_items[static_cast<std::size_t>(item)], origin.x, origin.y, origin.x + width);
}

// ---- input ---------------------------------------------------------------------------------------------------

void CListCtrl::FocusItem(int item, bool keepSelection) {
  if (item < 0 || item >= static_cast<int>(m_items.size())) return;
  // The others are deselected first. Moving from focused and selected row 2 to row 5 sends three
  // notices: 2 loses the selection, 2 loses the focus, 5 gains both at once.
  if (!keepSelection) {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
      if (i != item && (m_items[static_cast<std::size_t>(i)].state & LVIS_SELECTED)) {
        SetItemState(i, 0, LVIS_SELECTED);
      }
    }
  }
  SetItemState(item, keepSelection ? LVIS_FOCUSED : LVIS_FOCUSED | LVIS_SELECTED,
               keepSelection ? LVIS_FOCUSED : LVIS_FOCUSED | LVIS_SELECTED);
  EnsureVisible(item);
}

void CListCtrl::SelectRange(int from, int to) {
  // The ends may come in either order: 7 to 3 selects the same rows as 3 to 7. Rows outside the
  // range are deselected.
  if (from > to) std::swap(from, to);
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    SetItemState(i, i >= from && i <= to ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
}

void CListCtrl::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  const int item = HitTest(point);
  // Remembered for OnMouseMove, which starts a drag from it, and for OnLButtonUp, which may narrow
  // the selection to it.
  m_pressItem = item;
  m_pressPoint = point;
  m_narrowOnRelease = false;
  const bool multi = !(GetStyle() & LVS_SINGLESEL);
  if (item < 0) {
    // A click below the items clears the selection, except with Ctrl in a list that allows
    // several.
    if (!(multi && (flags & MK_CONTROL))) SetItemState(-1, 0, LVIS_SELECTED);
    return;
  }
  if (m_exStyle & LVS_EX_CHECKBOXES) {
    RECT row{};
    GetItemRect(item, &row);
    const RECT box = CheckBoxRect(row.top);
    if (point.x >= box.left && point.x < box.right && point.y >= box.top && point.y < box.bottom) {
      SetCheck(item, !GetCheck(item));
      m_pressItem = -1;  // a click on the box is no drag
      return;
    }
  }
  if (multi && (flags & MK_CONTROL)) {
    // The exclusive or toggles this item's selection and leaves the other items alone.
    SetItemState(item, GetItemState(item, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
    SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
    return;
  }
  // The focused item is the fixed end of a Shift range, so it is read before the focus moves to
  // the clicked item.
  const int anchor = GetNextItem(-1, LVNI_FOCUSED);
  if (multi && (flags & MK_SHIFT) && anchor >= 0) {
    SelectRange(anchor, item);
    SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
    return;
  }
  if (multi && GetItemState(item, LVIS_SELECTED) && GetSelectedCount() > 1) {
    // The selection may be about to be dragged: it becomes this item alone
    // only when the button comes up without a drag.
    SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
    // OnLButtonUp acts on this flag; a drag started in OnMouseMove clears it and so keeps the
    // whole selection.
    m_narrowOnRelease = true;
    return;
  }
  FocusItem(item, false);
}

void CListCtrl::OnLButtonUp(UINT flags, POINT point) {
  // Done before NM_CLICK, so that its handler finds the final selection.
  if (m_narrowOnRelease && m_pressItem >= 0) FocusItem(m_pressItem, false);
  m_narrowOnRelease = false;
  m_pressItem = -1;
  NMITEMACTIVATE click;
  click.iItem = HitTest(point);
  click.ptAction = point;
  Notify(click.hdr, NM_CLICK);
  if (GetSafeHwnd()) CWindow::OnLButtonUp(flags, point);
}

void CListCtrl::OnMouseMove(UINT flags, POINT point) {
  if (m_pressItem >= 0 && (flags & MK_LBUTTON) &&
      (std::abs(point.x - m_pressPoint.x) > kDragSlack || std::abs(point.y - m_pressPoint.y) > kDragSlack)) {
    NMLISTVIEW drag;
    drag.iItem = m_pressItem;
    // The drag reports where the button went down, not where the pointer has got to.
    drag.ptAction = m_pressPoint;
    // Cleared before the notice, so one press starts at most one drag and the release after it
    // does not narrow the selection.
    m_pressItem = -1;
    m_narrowOnRelease = false;
    Notify(drag.hdr, LVN_BEGINDRAG);
    if (!GetSafeHwnd()) return;
  }
  // The button may have come up where this window did not see it; the old press must not start a
  // drag later.
  if (!(flags & MK_LBUTTON)) m_pressItem = -1;
  CWindow::OnMouseMove(flags, point);
}

void CListCtrl::OnLButtonDblClk(UINT, POINT point) {
  NMITEMACTIVATE click;
  click.iItem = HitTest(point);
  click.ptAction = point;
  Notify(click.hdr, NM_DBLCLK);
  // Activation follows only when the double click hit an item.
  if (click.iItem < 0 || !GetSafeHwnd()) return;
  NMITEMACTIVATE activate;
  activate.iItem = click.iItem;
  activate.ptAction = point;
  Notify(activate.hdr, LVN_ITEMACTIVATE);
}

void CListCtrl::OnRButtonDown(UINT, POINT point) {
  SetFocus();
  const int item = HitTest(point);
  if (item < 0) {
    SetItemState(-1, 0, LVIS_SELECTED);
  } else if (!GetItemState(item, LVIS_SELECTED)) {
    FocusItem(item, false);
  }
}

void CListCtrl::OnRButtonUp(UINT, POINT point) {
  NMITEMACTIVATE click;
  click.iItem = HitTest(point);
  click.ptAction = point;
  Notify(click.hdr, NM_RCLICK);
  if (!GetSafeHwnd()) return;
  // WM_CONTEXTMENU carries screen coordinates, while the mouse message gave client ones.
  POINT screen = point;
  ClientToScreen(&screen);
  Dispatch(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()),
           MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}

BOOL CListCtrl::OnMouseWheel(UINT, short delta, POINT) {
  // One wheel notch is 120 and moves three rows: 120 scrolls by -3, towards the top, and -240 by
  // 6.
  Scroll(-delta / 120 * 3);
  return TRUE;
}

void CListCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  NMLVKEYDOWN key;
  key.wVKey = static_cast<WORD>(vk);
  key.flags = flags;
  Notify(key.hdr, LVN_KEYDOWN);
  if (!GetSafeHwnd()) return;
  // Read after the notice, because its handler may have added or removed items.
  const int count = static_cast<int>(m_items.size());
  const int focused = GetNextItem(-1, LVNI_FOCUSED);
  const int page = GetCountPerPage();
  int target = -1;
  switch (vk) {
    case VK_UP:
      // Without a focused item the first one is taken.
      target = focused < 0 ? 0 : std::max(focused - 1, 0);
      break;
    case VK_DOWN:
      target = focused < 0 ? 0 : std::min(focused + 1, count - 1);
      break;
    case VK_HOME:
      target = 0;
      break;
    case VK_END:
      target = count - 1;
      break;
    case VK_PRIOR:
      // From row 20 with a page of 8 this goes to row 12, and Page Down to row 28 or the last row
      // if that comes sooner.
      target = std::max((focused < 0 ? 0 : focused) - page, 0);
      break;
    case VK_NEXT:
      target = std::min((focused < 0 ? 0 : focused) + page, count - 1);
      break;
    case VK_RETURN: {
      NMHDR header;
      Notify(header, NM_RETURN);
      // The NM_RETURN handler may have closed the window, in which case nothing is activated.
      if (focused >= 0 && GetSafeHwnd()) {
        NMITEMACTIVATE activate;
        activate.iItem = focused;
        Notify(activate.hdr, LVN_ITEMACTIVATE);
      }
      return;
    }
    case kVkF2:
      if (focused >= 0) EditLabel(focused);
      return;
    case VK_SPACE:
      // Space toggles the box of the focused item only; without check boxes it gets the default
      // processing.
      if (focused >= 0 && (m_exStyle & LVS_EX_CHECKBOXES)) {
        SetCheck(focused, !GetCheck(focused));
        return;
      }
      CWindow::OnKeyDown(vk, repeat, flags);
      return;
    default:
      CWindow::OnKeyDown(vk, repeat, flags);
      return;
  }
  // In an empty list the targets above come out as 0 or -1, and the count test stops both.
  // Otherwise the target becomes the only selected item and is scrolled into view.
  if (count > 0 && target >= 0) FocusItem(target, false);
}
