#pragma once
// Internals of the window layer shared by its sources (window.cpp,
// window_events.cpp, message_queue.cpp): the state behind a CWindow, the
// count of running window handlers, the UI-thread test and the size and
// position notification. Not for use outside platform/ui.

#include <QPoint>
#include <QRegion>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/display/display_window.h"
#include "platform/ui/window/window.h"

// ---- the window's own state --------------------------------------------------------------

class QEventLoop;

struct CWindow::Impl {
  struct Tool {
    UINT id = 0;
    bool wholeClient = true;
    RECT rect{};
    std::string text;
    bool callback = false;  // the window gives the text when it shows (OnToolTipText)
  };

  QPointer<QWidget> widget;
  std::uintptr_t handle = 0;
  UINT id = 0;
  DWORD style = 0;
  std::string text;
  std::map<UINT_PTR, int> timers;  // timer id -> Qt timer id
  bool trackLeave = false;
  std::vector<Tool> tools;
  COLORREF background = CLR_INVALID;
  bool erasePending = true;
  // SetKeepsPixels: WM_PAINT only for `invalid` (client coordinates).
  bool keepPixels = false;
  QRegion invalid;
  bool geometryKnown = false;
  QSize lastSize;
  QPoint lastPos;
  std::shared_ptr<CDisplayWindow> screen;
  // The nested loop RunModalLoop runs, an EndModalLoop that came before
  // it, and the result.
  QEventLoop* modalLoop = nullptr;
  // Set by the window's end while its loop runs: the object may be gone.
  bool* modalTornDown = nullptr;
  bool modalEndPending = false;
  int modalResult = 0;
  // The procedure set by subclassing (null: WindowProc) and the window's
  // properties by name.
  WNDPROC proc = nullptr;
  std::map<std::string, HANDLE, std::less<>> props;
};

namespace window_private {

// How many window event handlers are running (UI thread); while any runs,
// destroyed widgets are deleted later rather than at once.
inline int g_dispatchDepth = 0;

struct DispatchScope {
  DispatchScope() { ++g_dispatchDepth; }
  ~DispatchScope() { --g_dispatchDepth; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// Whether the caller runs on the thread of the QApplication (false when
// there is none).
bool IsUiThread();

// On the UI thread: makes the object queued messages reach the UI thread
// through, if it is not made yet (CWindow::Create calls it). A message
// needs a window, so the object is the UI thread's own: application-wide
// event filters there look at it before its own handling orders the
// hand-over of what other threads post.
void MakeMessageDispatcher();

// From a thread other than the UI thread: runs `call` on the UI thread
// through its event queue, in order with the posted messages, and waits
// until it has run. False when it never ran (no application, or the UI
// thread ended first). The hand-over is ordered by the window layer's own
// atomic, not only by the lock inside Qt's queue, so the thread sanitizer
// sees what the call reads as written before.
bool RunOnUiThreadAndWait(const std::function<void()>& call);

// Traces an exception that left the window's procedure for the message
// and hands it to the error hook (handler_errors.h).
void ReportHandlerError(const CWindow& window, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                        std::exception_ptr error);

// Sends WM_SIZE and WM_MOVE when the widget's size or position differ from
// what the window last heard (always with force).
void NotifyGeometry(CWindow& window, bool force);

}  // namespace window_private
