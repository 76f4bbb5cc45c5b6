#pragma once
// Mouse clicks as a user gives them: a press and a release handed to Qt as
// window-system input of the widget's top-level window (QTest on its
// QWindow) at a point of the widget. They go where the window system's
// input goes - through hit-testing, mouse grabs and modal blocking - not
// straight to the widget, so a button that a grab or another widget keeps
// from the mouse does not get them. Binaries that use it link Qt6::Test.

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

// False when the widget has no shown window to click in.
inline bool ClickWidgetAt(QWidget& widget, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
  QWidget* top = widget.window();
  if (top == nullptr || !top->isVisible()) return false;
  QWindow* handle = top->windowHandle();
  if (handle == nullptr) return false;
  QTest::mouseClick(handle, button, Qt::NoModifier, widget.mapTo(top, point));
  return true;
}

inline bool ClickWidgetCentre(QWidget& widget) { return ClickWidgetAt(widget, widget.rect().center()); }
