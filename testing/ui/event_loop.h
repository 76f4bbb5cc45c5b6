#pragma once
// Driving the Qt event loop from tests: pump until a condition holds, with
// a bound so that a lost event fails the test instead of hanging it. The
// bound is generous, since a loaded machine or a sanitizer build may be many
// times slower than a quiet one; tests never assert on how long anything
// took.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <functional>

constexpr int kPumpBoundMs = 60000;

inline bool PumpUntil(const std::function<bool()>& done, int boundMs = kPumpBoundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

// Handles whatever is queued now.
inline void PumpPending() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
