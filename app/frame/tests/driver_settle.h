// The program driver's pause: the window system and the program's own
// message loop run for a while, so that posted work and paints happen.

#pragma once

#include <QApplication>
#include <QWidget>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "platform/ui/window/window_qt.h"

inline void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// Runs the program's event loop until `done` holds or `ms` have passed;
// false when the time ran out.
inline bool SettleUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// The first visible window of type `T` among the widgets below `root`.
template <class T>
T* FindShownWindow(QWidget* root) {
  if (root == nullptr) return nullptr;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (auto* window = dynamic_cast<T*>(WindowFromWidget(widget)); window && window->IsWindowVisible()) return window;
  }
  return nullptr;
}
