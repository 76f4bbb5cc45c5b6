// The program driver's pause: the window system and the program's own
// message loop run for a while, so that posted work and paints happen.

#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

inline void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}
