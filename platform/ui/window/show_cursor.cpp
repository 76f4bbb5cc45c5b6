#include "platform/ui/window/show_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
int g_cursorDisplayCount = 0;
}

int ShowCursor(BOOL show) {
  const int before = g_cursorDisplayCount;
  g_cursorDisplayCount += show ? 1 : -1;
  const bool app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // The blank cursor goes on as the count drops below 0 and off as it comes back.
  if (app && before >= 0 && g_cursorDisplayCount < 0) QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  if (app && before < 0 && g_cursorDisplayCount >= 0) QGuiApplication::restoreOverrideCursor();
  return g_cursorDisplayCount;
}
