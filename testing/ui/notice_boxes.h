#pragma once
// The message boxes on the screen that do not block (notices), and their OK
// pressed as a user presses it. Binaries that use it link Qt6::Test.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/real_mouse.h"

// The message boxes shown now.
inline std::vector<QMessageBox*> ShownNotices() {
  std::vector<QMessageBox*> shown;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box != nullptr && box->isVisible()) shown.push_back(box);
  }
  return shown;
}

// Presses the box's OK button with the mouse; true once the box has gone.
inline bool ClickOk(QMessageBox& box) {
  QPointer<QMessageBox> watched(&box);
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  if (ok == nullptr || !ClickWidgetCentre(*ok)) return false;
  return PumpUntil([&] { return watched.isNull(); });
}
