/*
 * Keeps a table of pages with their controls and moves one focus ring through it. RegisterPage has
 * to come before AddControl or SetFocusControl for a page, since both look it up by window handle.
 * The ring's place is the current page index together with that page's own current control index.
 * FocusNext and FocusPrevious first search the rest of the current page and then leave the search
 * to MoveToOtherPage; TryMark decides whether a control can take the ring, and Mark sets the flag
 * that the control draws from. ClearCurrentMark works from the stored indexes, so it has to run
 * before they change.
 */
#include "skin/pages/focus_manager.h"

#include <algorithm>

#include "skin/pages/graph_element.h"

CGraphFocusManager::CGraphFocusManager() = default;

CGraphFocusManager::~CGraphFocusManager() = default;

CGraphFocusManager& GetGraphFocusManager() {
  static CGraphFocusManager manager;
  return manager;
}

// Sent, not posted: the owner has handled the key by the time this returns.
void PassKeyToFocusRing(CWindow* window, UINT vk) {
  if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
    ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(window));
  }
}

// ---- table --------------------------------------------------------------------------------

int CGraphFocusManager::RegisterPage(CWindow* page, BOOL hasControls, int index) {
  if (!page) return -1;
  auto entry = std::make_unique<PageEntry>();
  entry->page = page->GetSafeHwnd();
  entry->hasControls = hasControls;
  return m_pages.SetAtGrow(std::move(entry), index);
}

int CGraphFocusManager::AddControl(CWindow* page, CWindow* control, CGraphElement* element, int index) {
  const int pageIndex = page ? FindPage(page->GetSafeHwnd()) : -1;
  if (pageIndex < 0) return -1;
  // Adding a control also moves the current page here, without touching marks.
  m_currentPage = pageIndex;
  PageEntry& entry = *m_pages.GetAt(pageIndex);
  auto controlEntry = std::make_unique<ControlEntry>();
  controlEntry->control = control ? control->GetSafeHwnd() : nullptr;
  controlEntry->element = element;
  // A negative index appends behind the last used slot; gaps left earlier in the list are not
  // filled.
  return entry.controls.SetAtGrow(std::move(controlEntry), index < 0 ? entry.controls.GetUpper() : index);
}

int CGraphFocusManager::FindPage(HWND page) const {
  if (!page) return -1;
  for (int i = 0; i < m_pages.GetUpper(); ++i) {
    const PageEntry* entry = m_pages.GetAt(i);
    if (entry && entry->page == page) return i;
  }
  return -1;
}

int CGraphFocusManager::GetCurrentControlIndex(int pageIndex) const {
  const PageEntry* entry = m_pages.GetAt(pageIndex);
  return entry ? entry->current : -1;
}

// ---- marks --------------------------------------------------------------------------------------

bool CGraphFocusManager::IsUsable(HWND window) {
  const CWindow* w = CWindow::FromHandle(window);
  return w && w->IsWindowEnabled() && w->IsWindowVisible();
}

// The window is looked up before the element is touched, because the element is a plain pointer
// that counts as valid just while its control's window lives.
void CGraphFocusManager::Mark(const ControlEntry* entry, BOOL focused) {
  if (!entry) return;
  CWindow* control = CWindow::FromHandle(entry->control);
  if (!control) return;
  if (entry->element) entry->element->SetFocused(focused);
  control->InvalidateRect(nullptr, FALSE);
}

// The page's current index stays as it is, so a following move still knows where to start.
void CGraphFocusManager::ClearCurrentMark() {
  const PageEntry* page = m_pages.GetAt(m_currentPage);
  if (!page || !page->hasControls) return;
  if (page->current < 0 || page->current >= page->controls.GetUpper()) return;
  Mark(page->controls.GetAt(page->current), FALSE);
}

bool CGraphFocusManager::TryMark(PageEntry& page, int index, BOOL setFocus) {
  const ControlEntry* entry = page.controls.GetAt(index);
  if (!entry || !IsUsable(entry->control)) return false;
  // The index is stored before SetFocus below, because a button receiving the focus may call
  // SetFocusControl from its OnSetFocus. That call then clears and marks this same control again.
  page.current = index;
  Mark(entry, TRUE);
  if (setFocus) {
    if (CWindow* control = CWindow::FromHandle(entry->control)) control->SetFocus();
  }
  return true;
}

// ---- moving the ring ---------------------------------------------------------------------------------

BOOL CGraphFocusManager::SetFocusControl(CWindow* page, CWindow* control) {
  if (!page) return FALSE;
  // Has to happen before m_currentPage changes, or the mark on the old page would stay.
  ClearCurrentMark();
  const int pageIndex = FindPage(page->GetSafeHwnd());
  if (pageIndex < 0) return FALSE;
  m_currentPage = pageIndex;
  PageEntry& entry = *m_pages.GetAt(pageIndex);
  if (control && entry.hasControls && control->GetSafeHwnd()) {
    for (int i = 0; i < entry.controls.GetUpper(); ++i) {
      const ControlEntry* c = entry.controls.GetAt(i);
      // Without a match the page keeps its earlier control index and no control is marked.
      if (c && c->control == control->GetSafeHwnd()) {
        entry.current = i;
        Mark(c, TRUE);
        break;
      }
    }
  }
  return TRUE;
}

CWindow* CGraphFocusManager::GetFocusControl() const {
  const PageEntry* page = m_pages.GetAt(m_currentPage);
  if (!page) return nullptr;
  if (!page->hasControls) return CWindow::FromHandle(page->page);
  const ControlEntry* entry = page->controls.GetAt(page->current);
  return entry ? CWindow::FromHandle(entry->control) : nullptr;
}

BOOL CGraphFocusManager::FocusNext(BOOL setFocus) {
  if (m_pages.GetCount() == 0) return FALSE;
  PageEntry* page = m_pages.GetAt(m_currentPage);
  // GetUpper is one past the last used slot, so this is the last index, or -1 for an empty list.
  const int last = page ? page->controls.GetUpper() - 1 : -1;
  if (page && page->hasControls && page->current < last) {
    ClearCurrentMark();
    for (int i = page->current + 1; i <= last; ++i) {
      // Advanced even for controls that are then skipped. With controls 0 to 3, the ring on 1 and
      // both 2 and 3 disabled, the index ends at 3 and the move goes on to the next page.
      page->current = i;
      if (!page->controls.GetAt(i)) return TRUE;  // an empty entry ends the move
      if (TryMark(*page, i, setFocus)) return TRUE;
    }
    // No enabled and visible control after the current one: on to the
    // next page.
  }
  MoveToOtherPage(true, setFocus);
  return TRUE;
}

BOOL CGraphFocusManager::FocusPrevious(BOOL setFocus) {
  if (m_pages.GetCount() == 0) return FALSE;
  PageEntry* page = m_pages.GetAt(m_currentPage);
  if (page && page->hasControls && page->current > 0) {
    ClearCurrentMark();
    // The minimum keeps the start inside the list should the current index lie beyond its end.
    for (int i = std::min(page->current, page->controls.GetUpper()) - 1; i >= 0; --i) {
      page->current = i;
      if (!page->controls.GetAt(i)) return TRUE;  // an empty entry ends the move
      if (TryMark(*page, i, setFocus)) return TRUE;
    }
    // None before the current one: on to the previous page.
  }
  MoveToOtherPage(false, setFocus);
  return TRUE;
}

// Goes round the table at most once and tries the starting page last: from page 2 of 3 the forward
// order is 0, 1, 2. A single page therefore wraps to its own first usable control, or its last one
// when moving backwards. If nothing can take the ring, the search ends without a mark.
void CGraphFocusManager::MoveToOtherPage(bool forwards, BOOL setFocus) {
  ClearCurrentMark();
  const int pages = m_pages.GetUpper();
  m_visited = 0;
  while (m_visited < pages) {
    ++m_visited;
    if (forwards) {
      m_currentPage = (m_currentPage < 0 || m_currentPage >= pages - 1) ? 0 : m_currentPage + 1;
    } else {
      m_currentPage = (m_currentPage <= 0 || m_currentPage >= pages) ? pages - 1 : m_currentPage - 1;
    }
    PageEntry* entry = m_pages.GetAt(m_currentPage);
    // An empty entry or a page whose window is gone ends the search.
    if (!entry || !CWindow::FromHandle(entry->page)) return;
    // A hidden or disabled page is passed over, unlike the empty or windowless entry above, which
    // stops the search.
    if (!IsUsable(entry->page)) continue;
    if (!entry->hasControls) {
      if (setFocus) CWindow::FromHandle(entry->page)->SetFocus();
      return;
    }
    const int count = entry->controls.GetUpper();
    if (forwards) {
      for (int i = 0; i < count; ++i) {
        if (TryMark(*entry, i, setFocus)) return;
      }
    } else {
      for (int i = count - 1; i >= 0; --i) {
        if (TryMark(*entry, i, setFocus)) return;
      }
    }
  }
}
