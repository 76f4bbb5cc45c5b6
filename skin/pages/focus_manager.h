#pragma once
// CGraphFocusManager: keyboard focus across the skinned pages.
//
// Skinned pages are plain child windows without dialog navigation. Pages
// register in a table (the main frame first, then every page and panel),
// each with the ordered list of its focusable controls; Tab and Shift+Tab
// move a focus ring from control to control and from page to page,
// skipping disabled and hidden controls and pages and wrapping around. The
// control holding the ring has its element's focused flag set and draws its
// focus mark from it; moving the ring repaints the controls concerned.
//
// Skinned controls report Tab (and, for buttons, the arrow, plus and minus
// keys) as WM_FOCUS_RING to the manager's owner window while one is set;
// the owner answers Tab with FocusNext(1) and Shift+Tab with
// FocusPrevious(1). Without an owner nothing is reported and only direct
// callers move the ring.
//
// Windows are kept by handle, so a page or control that is gone is seen as
// "without window" and never touched. Elements are touched only while their
// control's window lives.
//
// UI thread only.

#include <memory>

#include "imaging/core/owned_ptr_array.h"
#include "platform/ui/window/window.h"
#include "skin/pages/skin_messages.h"

class CGraphElement;


class CGraphFocusManager {
 public:
  CGraphFocusManager();
  ~CGraphFocusManager();
  CGraphFocusManager(const CGraphFocusManager&) = delete;
  CGraphFocusManager& operator=(const CGraphFocusManager&) = delete;

  // Adds a page entry at index, or at the first empty slot for -1 (an
  // entry already there is replaced); returns the index, -1 for a null
  // page.
  int RegisterPage(CWindow* page, BOOL hasControls, int index = -1);
  // Adds a control entry to the page's list (the page becomes the current
  // page) at index, or after the last one for -1; returns the index, or -1
  // when the page is not registered.
  int AddControl(CWindow* page, CWindow* control, CGraphElement* element, int index = -1);
  // Moves the ring to the control of the page (a page without controls, or
  // a control not in its list, only becomes the current page). 0 for a
  // null or unregistered page (the current page is kept), else 1.
  BOOL SetFocusControl(CWindow* page, CWindow* control);
  // The control holding the ring; the page itself for a page without
  // controls; null when there is none.
  CWindow* GetFocusControl() const;
  // Move the ring forwards (backwards); with setFocus the newly marked
  // window also gets the keyboard focus. 0 when no page is registered.
  BOOL FocusNext(BOOL setFocus);
  BOOL FocusPrevious(BOOL setFocus);

  // The window WM_FOCUS_RING goes to; null (the default) switches the
  // reporting off.
  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  HWND GetOwnerWindow() const { return IsWindow(m_owner) ? m_owner : nullptr; }

  int GetCurrentPageIndex() const { return m_currentPage; }
  // The current control index of the page entry at index (-1 when none).
  int GetCurrentControlIndex(int pageIndex) const;

 private:
  struct ControlEntry {
    HWND control = nullptr;
    CGraphElement* element = nullptr;
  };
  struct PageEntry {
    HWND page = nullptr;
    BOOL hasControls = FALSE;
    COwnedPtrArray<ControlEntry> controls{1000};
    int current = -1;
  };

  int FindPage(HWND page) const;
  // Sets or clears the mark of a control entry and repaints the control
  // (nothing when its window is gone).
  static void Mark(const ControlEntry* entry, BOOL focused);
  static bool IsUsable(HWND window);
  // The page's current control loses its mark (index inside the list).
  void ClearCurrentMark();
  // Gives the ring to control i of the page; false when it cannot take it.
  static bool TryMark(PageEntry& page, int index, BOOL setFocus);
  // Step 3 of a move: on to the next (previous) usable page.
  void MoveToOtherPage(bool forwards, BOOL setFocus);

  COwnedPtrArray<PageEntry> m_pages{1000};
  int m_currentPage = -1;
  HWND m_owner = nullptr;
  int m_visited = 0;
};

// The process-wide manager.
CGraphFocusManager& GetGraphFocusManager();

// Hands a focus key (Tab) pressed in a window to the focus ring's owner as
// WM_FOCUS_RING; nothing when no owner is set.
void PassKeyToFocusRing(CWindow* window, UINT vk);
