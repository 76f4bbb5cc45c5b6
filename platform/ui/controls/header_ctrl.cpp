/*
 * Keeps a row of column headings as items in index order plus m_order, a permutation of their
 * indexes from left to right. Painting, hit tests and rectangles walk m_order and add up widths,
 * so no x position is stored and a changed width moves everything to its right. A left press near
 * a divider starts a width drag; elsewhere it presses an item, which may turn into a reorder drag.
 * Moves and the release continue whichever is active, and the parent hears of the steps by
 * WM_NOTIFY, where a nonzero answer refuses those that ask.
 */
#include "platform/ui/controls/header_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"

namespace {

// How near a divider the pointer must be to drag it, and how far a pressed
// item must move before it is dragged.
constexpr int kDividerReach = 3;
constexpr int kDragDistance = 4;

}  // namespace

CHeaderCtrl::CHeaderCtrl() { m_font.lfHeight = -12; }

// Destroyed here, while the overrides of this class are still in force; in the base destructor
// they would no longer be called.
CHeaderCtrl::~CHeaderCtrl() { DestroyWindow(); }

int CHeaderCtrl::GetItemCount() const { return static_cast<int>(m_items.size()); }

int CHeaderCtrl::InsertItem(int index, const HDITEM* item) {
  if (!item || index < 0) return -1;
  // An index past the end appends: 9 with three items becomes 3, and 3 is returned.
  index = std::min(index, GetItemCount());
  Item made;
  if ((item->mask & HDI_TEXT) && item->pszText) made.text = item->pszText;
  if (item->mask & HDI_WIDTH) made.width = std::max(0, item->cxy);
  if (item->mask & HDI_FORMAT) made.fmt = item->fmt;
  if (item->mask & HDI_LPARAM) made.lParam = item->lParam;
  m_items.insert(m_items.begin() + index, made);
  // Indexes at or after the new one move up before it enters the order, so none appears twice.
  // With order {1, 0}, inserting at index 1 gives {2, 0}, then {2, 1, 0}: without HDI_ORDER the
  // index also serves as the visual place.
  for (int& i : m_order) {
    if (i >= index) ++i;
  }
  int position = (item->mask & HDI_ORDER) ? item->iOrder : index;
  position = std::clamp(position, 0, static_cast<int>(m_order.size()));
  m_order.insert(m_order.begin() + position, index);
  Invalidate();
  return index;
}

BOOL CHeaderCtrl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  m_items.erase(m_items.begin() + index);
  // The deleted index must leave the order before the higher ones move down, or its neighbour
  // would take the same value. Deleting 0 from {2, 0, 1} leaves {2, 1}, which becomes {1, 0}.
  m_order.erase(std::find(m_order.begin(), m_order.end(), index));
  for (int& i : m_order) {
    if (i > index) --i;
  }
  if (m_pressed == index || m_track == index) EndMouse();
  Invalidate();
  return TRUE;
}

BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const {
  if (!item || index < 0 || index >= GetItemCount()) return FALSE;
  const Item& it = m_items[static_cast<size_t>(index)];
  if (item->mask & HDI_WIDTH) item->cxy = it.width;
  if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
    // cchTextMax counts the terminator: with 5, "Column" comes back as "Colu". Longer text is cut
    // without an error.
    const size_t n = std::min(it.text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::memcpy(item->pszText, it.text.data(), n);
    item->pszText[n] = '\0';
  }
  if (item->mask & HDI_FORMAT) item->fmt = it.fmt;
  if (item->mask & HDI_LPARAM) item->lParam = it.lParam;
  if (item->mask & HDI_ORDER) {
    item->iOrder = static_cast<int>(std::find(m_order.begin(), m_order.end(), index) - m_order.begin());
  }
  return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEM* item) {
  if (!item || index < 0 || index >= GetItemCount()) return FALSE;
  Item& it = m_items[static_cast<size_t>(index)];
  if ((item->mask & HDI_TEXT) && item->pszText) it.text = item->pszText;
  if (item->mask & HDI_WIDTH) it.width = std::max(0, item->cxy);
  if (item->mask & HDI_FORMAT) it.fmt = item->fmt;
  if (item->mask & HDI_LPARAM) it.lParam = item->lParam;
  if (item->mask & HDI_ORDER) {
    // The place is counted with the item already taken out, so it ends up exactly at iOrder:
    // moving item 0 of {0, 1, 2} to place 2 goes through {1, 2} to {1, 2, 0}.
    std::vector<int> order = m_order;
    order.erase(std::find(order.begin(), order.end(), index));
    const int position = std::clamp(item->iOrder, 0, static_cast<int>(order.size()));
    order.insert(order.begin() + position, index);
    m_order = order;
  }
  Invalidate();
  return TRUE;
}

BOOL CHeaderCtrl::GetItemRect(int index, RECT* rect) const {
  if (!rect || index < 0 || index >= GetItemCount()) return FALSE;
  RECT client{};
  GetClientRect(&client);
  int x = 0;
  for (int i : m_order) {
    const int width = m_items[static_cast<size_t>(i)].width;
    if (i == index) {
      *rect = RECT{x, 0, x + width, client.bottom};
      return TRUE;
    }
    x += width;
  }
  return FALSE;
}

// Only computes: the strip is taken from the top of the caller's area, which shrinks to what is
// left, and the caller does the moving. An area lower than kHeight is used up whole.
BOOL CHeaderCtrl::Layout(HDLAYOUT* layout) const {
  if (!layout || !layout->prc || !layout->pwpos) return FALSE;
  RECT& area = *layout->prc;
  WINDOWPOS& pos = *layout->pwpos;
  pos.hwnd = GetSafeHwnd();
  pos.hwndInsertAfter = nullptr;
  pos.x = area.left;
  pos.y = area.top;
  pos.cx = area.right - area.left;
  pos.cy = std::min(kHeight, std::max(0, static_cast<int>(area.bottom - area.top)));
  pos.flags = 0;
  area.top += pos.cy;
  return TRUE;
}

std::vector<int> CHeaderCtrl::GetOrderArray() const { return m_order; }

BOOL CHeaderCtrl::SetOrderArray(const std::vector<int>& order) {
  // A permutation of the item indexes, nothing else.
  if (order.size() != m_items.size()) return FALSE;
  // With the counts equal, refusing repeats and values out of range is enough to prove a
  // permutation. {0, 0, 2} fails at the second 0, and m_order is still untouched then.
  std::vector<bool> seen(order.size(), false);
  for (int i : order) {
    if (i < 0 || i >= GetItemCount() || seen[static_cast<size_t>(i)]) return FALSE;
    seen[static_cast<size_t>(i)] = true;
  }
  m_order = order;
  Invalidate();
  return TRUE;
}

// A place outside the order is handed back unchanged rather than reported as an error.
int CHeaderCtrl::OrderToIndex(int order) const {
  return order >= 0 && order < static_cast<int>(m_order.size()) ? m_order[static_cast<size_t>(order)] : order;
}

LRESULT CHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(static_cast<LPARAM>(wParam));
  switch (message) {
    case HDM_GETITEMCOUNT: return GetItemCount();
    case HDM_INSERTITEM: return InsertItem(index, reinterpret_cast<const HDITEM*>(lParam));
    case HDM_DELETEITEM: return DeleteItem(index);
    case HDM_GETITEM: return GetItem(index, reinterpret_cast<HDITEM*>(lParam));
    case HDM_SETITEM: return SetItem(index, reinterpret_cast<const HDITEM*>(lParam));
    case HDM_LAYOUT: return Layout(reinterpret_cast<HDLAYOUT*>(lParam));
    case HDM_GETITEMRECT: return GetItemRect(index, reinterpret_cast<RECT*>(lParam));
    case HDM_ORDERTOINDEX: return OrderToIndex(index);
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int*>(lParam);
      // wParam is the room in the caller's array; if it is too small, nothing is written.
      if (!out || static_cast<size_t>(wParam) < m_order.size()) return FALSE;
      std::copy(m_order.begin(), m_order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      const auto* in = reinterpret_cast<const int*>(lParam);
      if (!in) return FALSE;
      // The array is copied before SetOrderArray compares its length with the item count, so it
      // must really hold wParam integers.
      return SetOrderArray(std::vector<int>(in, in + static_cast<size_t>(wParam)));
    }
    default: return CWindow::WindowProc(message, wParam, lParam);
  }
}

// The parent draws during this call; the structure lives on the stack of OnPaint and must not be
// kept.
void CHeaderCtrl::DrawItem(DRAWITEMSTRUCT* item) {
  if (CWindow* parent = GetParent()) {
    ::SendMessage(parent->GetSafeHwnd(), WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(item));
  }
}

void CHeaderCtrl::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  for (int index : m_order) {
    const Item& item = m_items[static_cast<size_t>(index)];
    RECT rect;
    GetItemRect(index, &rect);
    // A press looks sunk only while the pointer is over its item, and no longer once it has become
    // a drag.
    const bool pressed = index == m_pressed && m_pressedInside && !m_dragging;
    if (item.fmt & HDF_OWNERDRAW) {
      DRAWITEMSTRUCT draw;
      draw.CtlType = ODT_HEADER;
      draw.CtlID = GetDlgCtrlID();
      draw.itemID = static_cast<UINT>(index);
      draw.itemAction = ODA_DRAWENTIRE;
      draw.itemState = pressed ? ODS_SELECTED : 0;
      draw.hwndItem = GetSafeHwnd();
      draw.hDC = &dc;
      draw.rcItem = rect;
      draw.itemData = static_cast<ULONG_PTR>(item.lParam);
      DrawItem(&draw);
      continue;
    }
    // A raised button, sunk while pressed.
    const COLORREF light = GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    dc.FillSolidRect(rect.left, rect.top, rect.right - rect.left, 1, light);
    dc.FillSolidRect(rect.left, rect.top, 1, rect.bottom - rect.top, light);
    dc.FillSolidRect(rect.left, rect.bottom - 1, rect.right - rect.left, 1, dark);
    dc.FillSolidRect(rect.right - 1, rect.top, 1, rect.bottom - rect.top, dark);
    // An item from 0 to 100 has its text between 6 and 94; pressed, between 7 and 95, so that it
    // moves with the sunk edge.
    RECT text{rect.left + 6, rect.top, rect.right - 6, rect.bottom};
    if (pressed) {
      ++text.left;
      ++text.right;
      ++text.top;
      ++text.bottom;
    }
    const int justify = item.fmt & HDF_JUSTIFYMASK;
    const UINT align = justify == HDF_CENTER ? DT_CENTER : justify == HDF_RIGHT ? DT_RIGHT : DT_LEFT;
    dc.DrawText(item.text, &text, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  // The old font goes back in before the local one is destroyed at the end of the function.
  if (oldFont) dc.SelectObject(oldFont);
}

int CHeaderCtrl::ItemAt(int x) const {
  int left = 0;
  for (int index : m_order) {
    const int width = m_items[static_cast<size_t>(index)].width;
    // The right edge belongs to the next item: with widths 40 and 60, x 39 is the first, 40 the
    // second and 100 none. An item of width 0 is never hit.
    if (x >= left && x < left + width) return index;
    left += width;
  }
  return -1;
}

int CHeaderCtrl::DividerAt(int x) const {
  // The last divider within reach wins, so that items of width 0 can be
  // widened again.
  int found = -1;
  int right = 0;
  for (int index : m_order) {
    right += m_items[static_cast<size_t>(index)].width;
    // A divider belongs to the item on its left. With widths 50, 0 and 80, x 52 is within reach of
    // two dividers at 50 and yields the empty item; x 46 is too far from both.
    if (std::abs(x - right) <= kDividerReach) found = index;
  }
  return found;
}

LRESULT CHeaderCtrl::Notify(UINT code, int index, HDITEM* item) {
  CWindow* parent = GetParent();
  // Without a parent the answer is 0, which callers take as consent, so the control works on its
  // own.
  if (!parent) return 0;
  NMHEADER header;
  header.hdr.hwndFrom = GetSafeHwnd();
  header.hdr.idFrom = GetDlgCtrlID();
  header.hdr.code = code;
  header.iItem = index;
  header.iButton = 0;
  header.pitem = item;
  return ::SendMessage(parent->GetSafeHwnd(), WM_NOTIFY, header.hdr.idFrom, reinterpret_cast<LPARAM>(&header));
}

void CHeaderCtrl::OnLButtonDown(UINT flags, POINT point) {
  CWindow::OnLButtonDown(flags, point);
  // Dividers are tried before items, because their reach overlaps the items on both sides.
  if (const int divider = DividerAt(point.x); divider >= 0) {
    if (Notify(HDN_BEGINTRACK, divider) != 0) return;  // the parent keeps the width
    RECT rect;
    GetItemRect(divider, &rect);
    m_track = divider;
    // Keeps the distance between pointer and edge, so the divider does not jump by up to
    // kDividerReach pixels on the first move.
    m_trackOffset = point.x - rect.right;
    SetCapture();
    return;
  }
  const int item = ItemAt(point.x);
  // Without either style a press is not recorded, so no HDN_ITEMCLICK follows.
  if (item < 0 || !(GetStyle() & (HDS_BUTTONS | HDS_DRAGDROP))) return;
  m_pressed = item;
  m_pressedInside = true;
  m_dragging = false;
  m_pressPoint = point;
  SetCapture();
  Invalidate(FALSE);
}

void CHeaderCtrl::OnMouseMove(UINT flags, POINT point) {
  CWindow::OnMouseMove(flags, point);
  if (m_track >= 0) {
    RECT rect;
    GetItemRect(m_track, &rect);
    HDITEM change;
    change.mask = HDI_WIDTH;
    // For an item starting at 40 with its edge at 100, pressed at 102, the offset is 2: the
    // pointer at 132 gives width 90, at 20 it gives 0.
    change.cxy = std::max(0, static_cast<int>(point.x - m_trackOffset - rect.left));
    if (change.cxy == m_items[static_cast<size_t>(m_track)].width) return;
    // The parent gets a pointer to the change and may alter cxy, which is read again below. A
    // refusal drops this step only; tracking goes on.
    if (Notify(HDN_ITEMCHANGING, m_track, &change) != 0) return;
    m_items[static_cast<size_t>(m_track)].width = change.cxy;
    Invalidate(FALSE);
    Notify(HDN_ITEMCHANGED, m_track, &change);
    return;
  }
  if (m_pressed < 0) return;
  if (!m_dragging && (GetStyle() & HDS_DRAGDROP) &&
      (std::abs(point.x - m_pressPoint.x) > kDragDistance || std::abs(point.y - m_pressPoint.y) > kDragDistance)) {
    // If refused, the press stays an ordinary one that can still end as a click, and the next move
    // beyond the distance asks again.
    if (Notify(HDN_BEGINDRAG, m_pressed) == 0) {
      m_dragging = true;
      Invalidate(FALSE);
      return;
    }
  }
  const bool inside = ItemAt(point.x) == m_pressed && point.y >= 0;
  if (inside != m_pressedInside) {
    m_pressedInside = inside;
    Invalidate(FALSE);
  }
}

void CHeaderCtrl::OnLButtonUp(UINT flags, POINT point) {
  CWindow::OnLButtonUp(flags, point);
  if (m_track >= 0) {
    // Copied first, since EndMouse clears the state. It runs before the notification so that the
    // parent's handler finds the mouse released and no gesture active.
    const int tracked = m_track;
    HDITEM done;
    done.mask = HDI_WIDTH;
    done.cxy = m_items[static_cast<size_t>(tracked)].width;
    EndMouse();
    Notify(HDN_ENDTRACK, tracked, &done);
    return;
  }
  if (m_pressed < 0) return;
  const int pressed = m_pressed;
  const bool dragging = m_dragging;
  const bool inside = m_pressedInside;
  EndMouse();
  if (dragging) {
    // The drop position: the visual place of the item under the pointer
    // (the ends beyond the items).
    int target = static_cast<int>(m_order.size()) - 1;
    if (point.x < 0) {
      target = 0;
    } else if (const int under = ItemAt(point.x); under >= 0) {
      target = static_cast<int>(std::find(m_order.begin(), m_order.end(), under) - m_order.begin());
    }
    HDITEM drop;
    drop.mask = HDI_ORDER;
    drop.iOrder = target;
    // The target is the place of the item under the pointer before the move: dropping item 2 of
    // {0, 1, 2} on item 0 gives {2, 0, 1}. A nonzero answer leaves the order as it was.
    if (Notify(HDN_ENDDRAG, pressed, &drop) == 0) SetItem(pressed, &drop);
    return;
  }
  if (inside && ItemAt(point.x) == pressed) Notify(HDN_ITEMCLICK, pressed);
}

void CHeaderCtrl::OnLButtonDblClk(UINT flags, POINT point) {
  CWindow::OnLButtonDblClk(flags, point);
  if (const int divider = DividerAt(point.x); divider >= 0) {
    Notify(HDN_DIVIDERDBLCLICK, divider);
  } else if (const int item = ItemAt(point.x); item >= 0) {
    Notify(HDN_ITEMDBLCLICK, item);
  }
}

void CHeaderCtrl::OnCaptureChanged(CWindow* newCapture) {
  CWindow::OnCaptureChanged(newCapture);
  // Losing the capture to another window cancels the gesture without an end notification; widths
  // already tracked remain.
  if (newCapture != this && (m_track >= 0 || m_pressed >= 0)) {
    m_track = -1;
    m_pressed = -1;
    m_dragging = false;
    Invalidate(FALSE);
  }
}

// The state is cleared before the capture is released, so an OnCaptureChanged caused by the
// release finds nothing to cancel. A capture held by another window is left alone.
void CHeaderCtrl::EndMouse() {
  m_track = -1;
  m_pressed = -1;
  m_dragging = false;
  m_pressedInside = false;
  if (::GetCapture() == this) ReleaseCapture();
  Invalidate(FALSE);
}
