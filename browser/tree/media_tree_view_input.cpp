// The media tree view's input: clicks on a row's button, picture and text,
// double clicks, dragging a node, the right click, Tab and the focus, and
// media dropped from a thumbnail view onto a node.

#include <cstdlib>

#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/media_tree_view_private.h"
#include "library/media_library.h"
#include "library/tree/media_tree.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/win/message_box.h"
#include "skin/controls/media_drag_source.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_resources.h"
#include "resources/strings/app_title.h"

namespace {

// Pixels the pointer must move (more than this) with the button down
// before a node drag starts.
constexpr int kDragThreshold = 4;
// Slack around the pointer of the drop source's start rectangle.
constexpr int kDragSlack = 5;

bool Inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace

void CMediaTreeView::OnLButtonDown(UINT, POINT point) {
  // The control's own click handling does not run: the view decides.
  SetFocus();
  const HTREEITEM item = HitTest(point);
  if (!item) return;
  ItemParts parts;
  if (GetItemParts(item, &parts)) {
    if (Inside(parts.button, point)) {
      const bool selectionInside = IsInBranch(GetSelectedItem(), item);
      ++m_quietSelection;
      Expand(item, TVE_TOGGLE);
      --m_quietSelection;
      if (selectionInside) {
        m_suppressMark = 1;
        OnSelectionChanged();
        m_suppressMark = 0;
        SetMarkedItem(item);
      }
    } else if (Inside(parts.icon, point) || Inside(parts.text, point)) {
      m_suppressMark = 1;
      SelectItem(item);
      m_suppressMark = 0;
      SetMarkedItem(item);
    }
  }
  m_dragOrigin = point;
}

void CMediaTreeView::OnLButtonUp(UINT flags, POINT point) {
  m_dragOrigin = POINT{-1, -1};
  CTreeCtrl::OnLButtonUp(flags, point);
}

void CMediaTreeView::OnLButtonDblClk(UINT, POINT point) {
  const HTREEITEM item = HitTest(point);
  ItemParts parts;
  if (!item || !GetItemParts(item, &parts)) return;
  if (Inside(parts.icon, point) || Inside(parts.text, point)) Expand(item, TVE_EXPAND);
}

void CMediaTreeView::OnMouseMove(UINT flags, POINT point) {
  if (!(flags & MK_LBUTTON) || m_dragOrigin.x < 0) {
    CTreeCtrl::OnMouseMove(flags, point);
    return;
  }
  if (std::abs(point.x - m_dragOrigin.x) <= kDragThreshold && std::abs(point.y - m_dragOrigin.y) <= kDragThreshold) {
    return;
  }
  StartNodeDrag(point);
}

void CMediaTreeView::StartNodeDrag(POINT point) {
  COleDataSource data;  // the drag carries no data: the flag tells
  m_dragItem = HitTest(m_dragOrigin);
  if (!m_dragItem) {
    CTreeCtrl::OnMouseMove(MK_LBUTTON, point);
    return;
  }
  POINT screen = point;
  ClientToScreen(&screen);
  const RECT start{screen.x - kDragSlack, screen.y - kDragSlack, screen.x + kDragSlack, screen.y + kDragSlack};
  m_host.SetDragFlag(BrowserDragKind::kMediaTree, true);
  CMediaDragSource source;
  SetCapture();
  data.DoDragDrop(DROPEFFECT_MOVE, &start, &source);
  m_host.SetDragFlag(BrowserDragKind::kMediaTree, false);
  // The drag is over: nothing of the press remains.
  m_dragItem = nullptr;
  m_dragOrigin = POINT{-1, -1};
  ReleaseCapture();
}

void CMediaTreeView::OnRButtonUp(UINT flags, POINT point) {
  m_rightClickPoint = point;
  CTreeCtrl::OnRButtonUp(flags, point);
}

void CMediaTreeView::OnRightClick() {
  UINT flags = 0;
  const HTREEITEM item = HitTest(m_rightClickPoint, &flags);
  if (!item || !(flags & TVHT_ONITEM)) return;
  SelectItem(item);
  POINT screen = m_rightClickPoint;
  ClientToScreen(&screen);
  OpenNodeMenu(screen);
  SetMarkedItem(item);
}

void CMediaTreeView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    if (const HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, VK_TAB, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
    }
  }
  CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

void CMediaTreeView::OnSetFocus(CWindow* oldFocus) {
  CTreeCtrl::OnSetFocus(oldFocus);
  if (GetGraphFocusManager().GetOwnerWindow()) GetGraphFocusManager().SetFocusControl(this, nullptr);
}

// ---- media dropped onto a node --------------------------------------------------------------------------

DWORD CMediaTreeView::OnDragEnter(COleDataObject*, DWORD, POINT) { return DROPEFFECT_NONE; }

DWORD CMediaTreeView::OnDragOver(COleDataObject*, DWORD, POINT point) {
  if (!m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) return DROPEFFECT_NONE;
  const HTREEITEM item = HitTest(point);
  if (item != m_hover) {
    const HTREEITEM old = m_hover;
    m_hover = item;
    RedrawItem(old);
    RedrawItem(item);
  }
  return item && GetItemData(item) >= 0 ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

BOOL CMediaTreeView::OnDrop(COleDataObject*, DWORD, POINT point) {
  if (!m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView)) return FALSE;
  const HTREEITEM item = HitTest(point);
  CMediaLibrary* library = Library();
  if (item && library && GetItemData(item) >= 0) {
    if (library->InsertMediaIntoNode(-1, static_cast<int>(GetItemData(item))) != 0) {
      m_host.RefreshMediaTree(3);
    } else {
      MessageBox(GetSafeHwnd(), LoadSkinText(IDS_DRAG_READ_ONLY), kAppTitle, MB_OK);
    }
  }
  const HTREEITEM old = m_hover;
  m_hover = nullptr;
  RedrawItem(old);
  // The source never removes anything itself.
  return FALSE;
}

void CMediaTreeView::OnDragLeave() {
  const HTREEITEM old = m_hover;
  m_hover = nullptr;
  RedrawItem(old);
}
