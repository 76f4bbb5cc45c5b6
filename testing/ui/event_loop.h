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
    if (clock.elapsed() > boundMs) {
      // A handler that ran past the bound within the last round (a window
      // waiting for a slow writer) may have posted what completes the
      // condition: those are handled before the wait is judged lost.
      for (int i = 0; i < 3 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      return done();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

// Pumps until `done` holds, for work whose length depends on the speed of
// the machine (a recording waiting for an encoder that a sanitizer build
// makes far slower than real time): fails only when `moved` (a count the
// work advances, such as pictures written) stays the same for the bound.
inline bool PumpWhileMoving(const std::function<bool()>& done, const std::function<long long()>& moved,
                            int boundMs = kPumpBoundMs) {
  QElapsedTimer clock;
  clock.start();
  long long last = moved();
  while (!done()) {
    const long long now = moved();
    if (now != last) {
      last = now;
      clock.restart();
    }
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
