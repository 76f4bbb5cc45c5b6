#pragma once
// The wait cursor over the whole program for the life of the object, while
// a burn step blocks the UI thread (a disc re-read, a floppy imaged).

#include <QCursor>
#include <QGuiApplication>

class CBurnWaitCursor {
 public:
  CBurnWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~CBurnWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  CBurnWaitCursor(const CBurnWaitCursor&) = delete;
  CBurnWaitCursor& operator=(const CBurnWaitCursor&) = delete;
};
