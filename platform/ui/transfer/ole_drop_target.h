#pragma once
// COleDropTarget: the receiving side of drag and drop. A window registered
// with a target is told about drags that come over it: OnDragEnter when one
// enters, OnDragScroll and then (unless that scrolled) OnDragOver as it
// moves, OnDragLeave when it leaves or is cancelled, OnDropEx and then
// (unless that answered) OnDrop when it is dropped where OnDragOver
// answers an effect (a drop elsewhere only leaves). The answers are
// DROPEFFECT values; the drag keeps only the effects its source allows
// (DROPEFFECT_SCROLL always passes). Points are client coordinates of the
// window; key states are MK_ flags of the buttons and modifier keys held.
//
// The data object handed to the handlers holds the drag's data by format
// (clipboard.h): CF_TEXT, CF_HDROP rebuilt from a file-URL list, and the
// registered formats the source offered; it lives from enter to leave or
// drop.
//
// Drags come from Qt's drag and drop (the window's widget, or the viewport
// of a scrolling widget, accepts drops while registered) or from the drag
// driver of tests (drag_drop_driver.h), which plays the same calls.
//
// UI thread only.

#include <memory>

#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/win/types.h"

class CWindow;
class QObject;

class COleDropTarget {
 public:
  // Pixels from the client edges within which a drag scrolls the window.
  static constexpr int kScrollInset = 11;

  COleDropTarget();
  // Revokes the registration.
  virtual ~COleDropTarget();
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // Makes the window a drop target; FALSE when it has no window or is
  // registered with another target already.
  BOOL Register(CWindow* window);
  void Revoke();
  CWindow* GetWindow() const;

  // The handlers; by default nothing is accepted.
  virtual DWORD OnDragEnter(CWindow* window, COleDataObject* data, DWORD keyState, POINT point);
  virtual DWORD OnDragOver(CWindow* window, COleDataObject* data, DWORD keyState, POINT point);
  // -1: OnDrop decides (the default).
  virtual DWORD OnDropEx(CWindow* window, COleDataObject* data, DWORD dropDefault, DWORD dropList, POINT point);
  virtual BOOL OnDrop(CWindow* window, COleDataObject* data, DWORD dropEffect, POINT point);
  virtual void OnDragLeave(CWindow* window);
  // Within kScrollInset of the top or bottom of a tree control that can
  // scroll that way: one row scrolled (WM_VSCROLL) and DROPEFFECT_SCROLL
  // with the move effect (copy with Ctrl); else DROPEFFECT_NONE.
  virtual DWORD OnDragScroll(CWindow* window, DWORD keyState, POINT point);

  // ---- the calls of a drag (the Qt side and the test driver) ------------------
  // Each keeps only the effects of `allowed` in its answer.
  DWORD DragEnter(std::map<CLIPFORMAT, std::vector<BYTE>> data, DWORD keyState, POINT point, DWORD allowed);
  DWORD DragOver(DWORD keyState, POINT point, DWORD allowed);
  void DragLeave();
  // The effect of the drop; DROPEFFECT_NONE when refused.
  DWORD Drop(DWORD keyState, POINT point, DWORD allowed);
  // Whether a drag is over the window now.
  bool IsDragOver() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The target registered on a window, null when none.
COleDropTarget* FindDropTarget(HWND window);
