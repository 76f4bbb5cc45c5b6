/*
 * Loads a tree item's children in two steps around the control's expand notifications.
 * BeginChildLoad runs before the item opens: it takes the snapshot, turns drawing off and inserts
 * the placeholder. EndChildLoad runs after, replaces the placeholder with what PopulateChildren
 * finds and turns drawing on again. m_loadingItem links the two: when it is null the item keeps
 * its present children and the second step does nothing.
 */
#include "import/datamodule/lazy_tree_ctrl.h"

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"

CLazyTreeCtrl::CLazyTreeCtrl() = default;

CLazyTreeCtrl::~CLazyTreeCtrl() { ReleaseBackground(); }

BOOL CLazyTreeCtrl::ShouldReloadChildren(HTREEITEM) { return FALSE; }

void CLazyTreeCtrl::DeleteChildren(HTREEITEM item) {
  HTREEITEM child = GetChildItem(item);
  while (child) {
    // Read before the delete, since a deleted item has no sibling to ask for.
    const HTREEITEM next = GetNextSiblingItem(child);
    DeleteItem(child);
    child = next;
  }
}

BOOL CLazyTreeCtrl::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code == TVN_ITEMEXPANDING) {
    *result = OnItemExpanding(*reinterpret_cast<const NMTREEVIEW*>(header));
    return TRUE;
  }
  if (header->code == TVN_ITEMEXPANDED) {
    *result = OnItemExpanded(*reinterpret_cast<const NMTREEVIEW*>(header));
    return TRUE;
  }
  return CTreeCtrl::OnNotifyReflect(header, result);
}

LRESULT CLazyTreeCtrl::OnItemExpanding(const NMTREEVIEW& notice) {
  LRESULT result = 0;
  // A refused collapse gets no TVN_ITEMEXPANDED, so the flag it left set is cleared here.
  m_collapsing = false;
  const HTREEITEM item = notice.itemNew.hItem;
  if (notice.action & TVE_EXPAND) {
    BeginChildLoad(item);
  } else if (notice.action & TVE_COLLAPSE) {
    // A top-level item stays open.
    const HTREEITEM parent = GetParentItem(item);
    if (parent == nullptr || parent == TVI_ROOT) result = TRUE;
    m_collapsing = true;
  }
  return result;
}

LRESULT CLazyTreeCtrl::OnItemExpanded(const NMTREEVIEW& notice) {
  const HTREEITEM item = notice.itemNew.hItem;
  if (notice.action & TVE_EXPAND) {
    EndChildLoad(item);
  } else if (notice.action & TVE_COLLAPSE) {
    m_collapsing = false;
    ShouldReloadChildren(item);
  }
  return 0;
}

void CLazyTreeCtrl::BeginChildLoad(HTREEITEM item) {
  if (GetChildItem(item) != nullptr) {
    if (!ShouldReloadChildren(item)) {
      m_loadingItem = nullptr;
      return;
    }
    DeleteChildren(item);
  }
  m_loadingItem = item;
  // Pending painting is done now, because drawing goes off below.
  UpdateWindow();
  // The snapshot is what the window shows now, before the placeholder goes
  // in; it is drawn in place of the control while the children are filled.
  CaptureBackground();
  SetRedraw(FALSE);
  // The placeholder only lets the expansion go ahead; it is gone again
  // before drawing is switched back on.
  m_placeholder = InsertItem(m_placeholderText, item, TVI_LAST);
  ResetLoadCount(1, 0);
}

void CLazyTreeCtrl::EndChildLoad(HTREEITEM item) {
  if (m_loadingItem == nullptr) return;
  m_loadingItem = nullptr;
  SetRedraw(FALSE);
  // From here OnEraseBkgnd draws the snapshot; without one it falls back to the normal erase.
  m_snapshotValid = m_snapshot != nullptr;
  // Goes before PopulateChildren, so that the child test below sees real children only.
  if (m_placeholder) DeleteItem(m_placeholder);
  m_placeholder = nullptr;
  const BOOL populated = PopulateChildren(item);
  // The root has no state to set, and the item itself may be gone after PopulateChildren.
  if (item != TVI_ROOT && IsItem(item)) {
    const bool hasChildren = GetChildItem(item) != nullptr;
    if (populated) {
      SetItemChildren(item, hasChildren ? 1 : 0);
    } else if (!hasChildren) {
      // The control already marked the item as expanded; with the mark cleared, the next click
      // expands it again instead of collapsing it.
      SetItemState(item, 0, TVIS_EXPANDED);
    }
  }
  // Dropped before drawing is back on, so that the next erase doesn't bring back the old picture.
  ReleaseBackground();
  SetRedraw(TRUE);
}

void CLazyTreeCtrl::CaptureBackground() {
  ReleaseBackground();
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  if (!screen) return;
  m_snapshotDC = CDC::CreateCompatibleDC(screen.get());
  m_snapshot = m_snapshotDC ? CBitmap::CreateCompatibleBitmap(*screen, width, height) : nullptr;
  if (!m_snapshot) {
    m_snapshotDC.reset();
    return;
  }
  m_snapshotOld = m_snapshotDC->SelectObject(m_snapshot.get());
  // The client area as it is now drawn.
  PrintClient(*m_snapshotDC);
  m_snapshotWidth = width;
  m_snapshotHeight = height;
}

void CLazyTreeCtrl::ReleaseBackground() {
  // GDI can't delete a bitmap that is still selected, so the old one goes back in first.
  if (m_snapshotDC && m_snapshotOld) m_snapshotDC->SelectObject(m_snapshotOld);
  m_snapshotOld = nullptr;
  m_snapshotDC.reset();
  m_snapshot.reset();
  m_snapshotValid = false;
}

BOOL CLazyTreeCtrl::OnEraseBkgnd(CDC& dc) {
  if (m_snapshotValid && m_snapshotDC) {
    dc.BitBlt(0, 0, m_snapshotWidth, m_snapshotHeight, m_snapshotDC.get(), 0, 0, SRCCOPY);
    return TRUE;
  }
  return CTreeCtrl::OnEraseBkgnd(dc);
}
