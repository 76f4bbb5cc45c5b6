/*
 * Polls a visible widget's top-level window until it is exposed, handling events for short slices
 * in between, then repaints the widget synchronously.
 */
#include "platform/ui/window/window_shown.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "platform/ui/window/window.h"

bool PaintWhenShown(CWindow& window, int timeoutMs) {
  QWidget* widget = window.GetWidget();
  if (widget == nullptr || !widget->isVisible()) return false;
  QWidget* top = widget->window();
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    QWindow* handle = top->windowHandle();
    if (handle != nullptr && handle->isExposed()) break;
    if (clock.elapsed() >= timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    // The events just handled can destroy or hide the widget; the pointer comparison comes first.
    if (window.GetWidget() != widget || !widget->isVisible()) return false;
    QThread::msleep(2);
  }
  widget->repaint();
  return true;
}
