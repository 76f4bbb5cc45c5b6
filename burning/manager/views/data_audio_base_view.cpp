/*
 * Gives the burn lists their common behaviour: taking dropped or pasted files, dragging rows
 * within the list, and reporting selection and changes to the parent window. Files from a drop or
 * the clipboard both end in AddDroppedFiles, which adds nothing in this class, just as DropAtIndex
 * and Refill do nothing here. An internal drag starts from the list's begin-drag notice, lives as
 * long as m_dragImage is set, and ends through EndInternalDrag on either mouse button. InitView
 * must run once the window exists, since it registers the window as a drop target.
 */
#include "burning/manager/views/data_audio_base_view.h"

#include <algorithm>

#include "browser/collection/collection_messages.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/drag_image.h"
#include "idl/messages.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/clipboard.h"
#include "skin/pages/focus_manager.h"

namespace {

// A character message carries Ctrl with a letter as the letter's place in the alphabet: A is 1, V
// is 22.
constexpr UINT kCtrlA = 1;
constexpr UINT kCtrlV = 22;

// The row's selection bounds in client coordinates, also for rows out of
// view: the width of the columns (full-row selection).
RECT RowBounds(const CListCtrl& list, int item) {
  int width = 0;
  for (int c = 0; c < list.GetColumnCount(); ++c) width += list.GetColumnWidth(c);
  CHeaderCtrl* header = list.GetHeaderCtrl();
  const int headerHeight = header && !(list.GetStyle() & LVS_NOCOLUMNHEADER) ? CHeaderCtrl::kHeight : 0;
  // Rows scrolled off the top get a smaller or negative top: item 2 with top index 5 lies three
  // row heights above the first visible row.
  const int top = headerHeight + (item - list.GetTopIndex()) * CListCtrl::kRowHeight;
  return RECT{0, top, width, top + CListCtrl::kRowHeight};
}

}  // namespace

CDataAudioBaseView::CDataAudioBaseView() = default;

CDataAudioBaseView::~CDataAudioBaseView() {
  m_dropTarget.Revoke();
  DestroyWindow();
}

// Gates only the Ctrl+V key; a direct call to Paste checks the read-only flag but not the project
// code.
bool CDataAudioBaseView::PastesInProject(int code) {
  return code == 33 || code == 37 || code == 193 || code == 194 || code == 197;
}

void CDataAudioBaseView::InitView() {
  // Revoking first lets a repeated call replace the registration instead of adding a second one.
  m_dropTarget.Revoke();
  m_dropTarget.Register(this);
}

void CDataAudioBaseView::DropAtIndex(int) {}

LRESULT CDataAudioBaseView::OnDrop(COleDropInfo* info) {
  if (!info || !info->m_pDataObject || !info->m_pDataObject->IsDataAvailable(CF_HDROP)) return 0;
  const std::vector<BYTE> drop = info->m_pDataObject->GetGlobalData(CF_HDROP);
  AddDroppedFiles(drop);
  return 1;
}

// By the MFC convention, -1 means the extended drop was not handled, so the plain drop follows.
LRESULT CDataAudioBaseView::OnDropEx(COleDropInfo*) { return -1; }

LRESULT CDataAudioBaseView::OnDragLeave(COleDropInfo*) { return 0; }

LRESULT CDataAudioBaseView::OnDragOver(COleDropInfo* info) {
  return info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY
                                                                                       : DROPEFFECT_NONE;
}

LRESULT CDataAudioBaseView::OnDragEnter(COleDropInfo* info) {
  SetCursor(IDC_ARROW);
  return OnDragOver(info);
}

// Works in two passes: the first joins the bounds of the selected rows, the second draws each row
// into a bitmap of that size. Selecting rows 2 and 5 gives a picture four rows high. Returns null
// when nothing is selected or the area is empty, and then no drag starts.
std::unique_ptr<CDragImage> CDataAudioBaseView::CreateDragImage(POINT* hotSpot) {
  std::vector<int> selected;
  for (int item = GetNextItem(-1, LVNI_SELECTED); item >= 0; item = GetNextItem(item, LVNI_SELECTED)) {
    selected.push_back(item);
  }
  if (selected.empty()) return nullptr;
  RECT bounds = RowBounds(*this, selected.front());
  for (int item : selected) {
    const RECT row = RowBounds(*this, item);
    bounds.left = std::min(bounds.left, row.left);
    bounds.top = std::min(bounds.top, row.top);
    bounds.right = std::max(bounds.right, row.right);
    bounds.bottom = std::max(bounds.bottom, row.bottom);
  }
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<CBitmap> bitmap = CBitmap::CreateBitmap(width, height, 1, 32, nullptr);
  auto memory = CDC::CreateCompatibleDC(nullptr);
  if (!bitmap || !memory) return nullptr;
  CBitmap* old = memory->SelectObject(bitmap.get());
  // Unselected rows lying between selected ones are not drawn and keep this fill.
  memory->FillSolidRect(RECT{0, 0, width, height}, GetSysColor(COLOR_GRAYTEXT));
  // Each row's own picture at its offset from the union's corner, in black.
  memory->SetTextColor(RGB(0, 0, 0));
  for (int item : selected) {
    const RECT row = RowBounds(*this, item);
    DrawRowImage(*memory, item, POINT{row.left - bounds.left, row.top - bounds.top});
  }
  // The bitmap must leave the device context before the drag image takes ownership of it.
  memory->SelectObject(old);
  if (hotSpot) {
    // The hot spot is the cursor relative to the picture's corner: a cursor at client (50, 60)
    // over bounds starting at (0, 20) gives (50, 40).
    POINT cursor = GetCursorPos();
    ScreenToClient(&cursor);
    *hotSpot = POINT{cursor.x - bounds.left, cursor.y - bounds.top};
  }
  return std::make_unique<CDragImage>(std::move(bitmap), kDragMask);
}

void CDataAudioBaseView::SubclassHeader() {
  // The flag is set only on success, so a failed attempt can be repeated, while a second call
  // after success does nothing.
  if (m_headerSubclassed || !GetSafeHwnd()) return;
  if (CListCtrl::SubclassHeader(&m_header)) m_headerSubclassed = 1;
}

void CDataAudioBaseView::NotifyChanged() {
  if (CWindow* parent = GetParent()) parent->SendMessage(WM_COLLECTION_CHANGED, 0, 0);
}

void CDataAudioBaseView::SelectAll() {
  // Index -1 applies the state to every row at once.
  SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
  NotifySelection();
}

// Removes nothing by itself: it refills the rows and reports the selection that remains.
void CDataAudioBaseView::DeleteSelected() {
  Refill();
  NotifySelection();
}

int CDataAudioBaseView::Refill() { return 0; }

void CDataAudioBaseView::Paste() {
  if (m_readOnly) return;
  COleDataObject clipboard;
  if (!clipboard.AttachClipboard() || !clipboard.IsDataAvailable(CF_HDROP)) return;
  AddDroppedFiles(clipboard.GetGlobalData(CF_HDROP));
}

int CDataAudioBaseView::AddDroppedFiles(const std::vector<BYTE>&) { return 0; }

void CDataAudioBaseView::NotifySelection() {
  if (CWindow* parent = GetParent()) {
    parent->SendMessage(WM_COLLECTION_SELCHANGE, 0, static_cast<LPARAM>(GetSelectedCount()));
  }
}

void CDataAudioBaseView::ClearSelection() {
  // The mask limits the change to the selected bit, so the focused row stays as it is.
  SetItemState(-1, 0, LVIS_SELECTED);
  NotifySelection();
}

// ---- messages -----------------------------------------------------------------------------------------------

LRESULT CDataAudioBaseView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Drop messages carry the COleDropInfo pointer in wParam, and the handler's value goes back as
  // the message result.
  switch (message) {
    case WM_DROP_DRAGENTER: return OnDragEnter(reinterpret_cast<COleDropInfo*>(wParam));
    case WM_DROP_DRAGOVER: return OnDragOver(reinterpret_cast<COleDropInfo*>(wParam));
    case WM_DROP_DROP: return OnDrop(reinterpret_cast<COleDropInfo*>(wParam));
    case WM_DROP_DROPEX: return OnDropEx(reinterpret_cast<COleDropInfo*>(wParam));
    case WM_DROP_DRAGLEAVE: return OnDragLeave(reinterpret_cast<COleDropInfo*>(wParam));
    default: return CListCtrl::WindowProc(message, wParam, lParam);
  }
}

int CDataAudioBaseView::OnCreate(const CREATESTRUCT& create) {
  if (CListCtrl::OnCreate(create) == -1) return -1;
  // The header is a child of the list, so it can be subclassed only after the base class has
  // created the window.
  SubclassHeader();
  return 0;
}

void CDataAudioBaseView::OnLButtonDown(UINT flags, POINT point) {
  if (GetBurnViewHooks().clearLibrarySelection) GetBurnViewHooks().clearLibrarySelection();
  CListCtrl::OnLButtonDown(flags, point);
}

void CDataAudioBaseView::EndInternalDrag(bool drop) {
  // The drag image doubles as the sign that a drag is running, so ordinary button clicks leave
  // here at once.
  if (!m_dragImage) return;
  if (GetCapture() == this) ReleaseCapture();
  m_dragImage->DragLeave();
  m_dragImage->EndDrag();
  // The target row is copied and reset before the drop runs, so no later drag inherits it.
  const int index = m_dropIndex;
  m_dropIndex = -1;
  if (drop) DropAtIndex(index);
  m_dragImage.reset();
}

void CDataAudioBaseView::OnLButtonUp(UINT flags, POINT point) {
  EndInternalDrag(true);
  // The drop may have destroyed the window, so the base handler runs only while one exists.
  if (GetSafeHwnd()) CListCtrl::OnLButtonUp(flags, point);
}

void CDataAudioBaseView::OnRButtonDown(UINT flags, POINT point) {
  // The right button cancels a running drag: the image goes away and no row is moved.
  EndInternalDrag(false);
  CListCtrl::OnRButtonDown(flags, point);
}

void CDataAudioBaseView::BeginInternalDrag(POINT) {
  m_dragImage.reset();
  POINT hotSpot{};
  m_dragImage = CreateDragImage(&hotSpot);
  if (!m_dragImage) return;
  m_dragImage->BeginDrag(hotSpot);
  m_dragImage->DragEnter(GetCursorPos());
  // Capture brings the button release here even when the cursor has left the list.
  SetCapture();
}

BOOL CDataAudioBaseView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case LVN_BEGINDRAG:
      BeginInternalDrag(reinterpret_cast<NMLISTVIEW*>(header)->ptAction);
      *result = 0;
      return TRUE;
    case NM_CLICK:
    case NM_RDBLCLK:
      NotifySelection();
      // FALSE leaves the click open to further handling, whereas the begin-drag case above claims
      // its notice with TRUE.
      return FALSE;
    default: return FALSE;
  }
}

void CDataAudioBaseView::OnSize(UINT type, int cx, int cy) {
  CListCtrl::OnSize(type, cx, cy);
  // Repaints the left edge strip over the full height, in the list and in its header, after each
  // resize.
  const RECT strip{0, 0, kEdgeStrip, cy};
  InvalidateRect(&strip);
  if (CHeaderCtrl* header = GetHeaderCtrl(); header && header->GetSafeHwnd()) header->InvalidateRect(&strip);
}

void CDataAudioBaseView::OnClose() {
  m_dropTarget.Revoke();
  DestroyWindow();
}

void CDataAudioBaseView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_DELETE) DeleteSelected();
  if (vk == VK_TAB) {
    // Tab is handed to the focus ring's owner window, with this view in lParam as the place to
    // move on from.
    if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, VK_TAB, reinterpret_cast<LPARAM>(this));
    }
  }
  // Deleting or moving the focus may have destroyed the window; otherwise Delete and Tab still
  // reach the base class.
  if (GetSafeHwnd()) CListCtrl::OnKeyDown(vk, repeat, flags);
}

void CDataAudioBaseView::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == kCtrlV) {
    // Ctrl+V is swallowed even where the project takes no paste, so the base list never sees it as
    // typed text.
    if (PastesInProject(m_projectCode)) Paste();
    return;
  }
  if (ch == kCtrlA) {
    SelectAll();
    return;
  }
  CListCtrl::OnChar(ch, repeat, flags);
}

void CDataAudioBaseView::OnSetFocus(CWindow* oldFocus) {
  CListCtrl::OnSetFocus(oldFocus);
  CGraphFocusManager& manager = GetGraphFocusManager();
  // Without an owner window there is no ring to update; otherwise this view becomes its current
  // control, however the focus arrived.
  if (manager.GetOwnerWindow()) manager.SetFocusControl(this, this);
}
