#pragma once
// The dialogs' way to run on the UI thread from any thread (this folder's
// own sources only; it brings in Qt).

#include <QApplication>
#include <QWidget>

#include "platform/ui/window/window.h"
#include "platform/ui/window/window_private.h"

namespace dialogs_private {

// Runs `call` on the UI thread and returns its result: at once on the UI
// thread, else through the window layer's queue to the UI thread, blocking
// until it has run. `failed` when there is no QApplication or the call
// never ran.
template <class Result, class Call>
Result RunOnUiThread(Call&& call, Result failed) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return failed;  // no widgets without one
  if (window_private::IsUiThread()) return call();
  Result result = failed;
  window_private::RunOnUiThreadAndWait([&result, &call] { result = call(); });
  return result;
}

// The top-level widget of a live window (UI thread), else null.
inline QWidget* OwnerWidget(HWND owner) {
  if (!owner) return nullptr;
  CWindow* window = CWindow::FromHandle(owner);
  QWidget* widget = window ? window->GetWidget() : nullptr;
  return widget ? widget->window() : nullptr;
}

// Ends the thread's mouse capture before a modal box or dialog shows, as
// the classic window system cancels it when one shows: a window holding
// the mouse (a button being pressed, a progress window) would otherwise
// take every click meant for the box, which then answers the keyboard only.
inline void CancelMouseCaptureForModal() { ReleaseCapture(); }

}  // namespace dialogs_private
