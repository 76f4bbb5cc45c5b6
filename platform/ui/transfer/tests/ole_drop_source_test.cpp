// The drop source's begin-drag wait: holding still past the drag delay
// starts a drag, Esc cancels it, a window that does not exist starts none.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace {

TEST(DropSource, HoldingStillPastTheDelayStartsADragAndEscCancels) {
  CWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}));
  COleDropSource source;
  EXPECT_EQ(COleDropSource::GetDragDelay(), COleDropSource::kDefaultDragDelay);
  const QPoint origin = window.GetWidget()->mapToGlobal(QPoint(50, 50));
  source.SetStartRect(RECT{origin.x() - 5, origin.y() - 5, origin.x() + 5, origin.y() + 5});
  COleDropSource::SetDragDelay(20);
  EXPECT_TRUE(source.OnBeginDrag(&window));
  EXPECT_EQ(GetCapture(), nullptr);
  COleDropSource::SetDragDelay(COleDropSource::kDefaultDragDelay * 1000);
  QTimer::singleShot(0, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.GetWidget(), &esc);
  });
  EXPECT_FALSE(source.OnBeginDrag(&window));
  COleDropSource::SetDragDelay(COleDropSource::kDefaultDragDelay);
  // No window: no drag.
  CWindow none;
  EXPECT_FALSE(source.OnBeginDrag(&none));
}

}  // namespace
