// The notice box: news that comes after the user has gone on. It blocks no
// window, leaves the keyboard with the window the user types in, stands
// clear of the mouse pointer so that the click being made lands where it
// was aimed, shows one text once while it stands, holds what it was given
// until it is closed, and goes with its owner. Input is given as the user
// gives it: through the window system (QTest on the windows).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/notice_boxes.h"
#include "testing/ui/real_mouse.h"

namespace {

// A top-level window of the user's with a text box (which has the
// keyboard) and a button in its middle, where the pointer rests.
class UserWindow {
 public:
  explicit UserWindow(RECT rect) {
    m_ok = m_window.Create(nullptr, WS_POPUP | WS_VISIBLE, rect);
    if (!m_ok) return;
    QWidget* widget = m_window.GetWidget();
    edit = new QLineEdit(widget);
    edit->setGeometry(10, 10, 200, 24);
    edit->show();
    button = new QPushButton(QStringLiteral("Next"), widget);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    button->setGeometry(width / 2 - 50, height / 2 - 15, 100, 30);
    button->show();
    QObject::connect(button, &QPushButton::pressed, [this] { ++pressed; });
    widget->activateWindow();
    edit->setFocus();
  }
  bool Ready() {
    return m_ok && PumpUntil([&] {
             return QApplication::activeWindow() == m_window.GetWidget() && QApplication::focusWidget() == edit;
           });
  }
  HWND Handle() { return m_window.GetSafeHwnd(); }
  QWidget* Widget() { return m_window.GetWidget(); }
  QPoint ButtonCentre() const { return button->mapToGlobal(button->rect().center()); }

  QLineEdit* edit = nullptr;
  QPushButton* button = nullptr;
  int pressed = 0;

 private:
  CWindow m_window;
  bool m_ok = false;
};

TEST(NoticeBox, TheKeyboardAndTheClickBeingMadeStayWithTheUsersWindow) {
  UserWindow user(RECT{0, 0, 640, 480});
  ASSERT_TRUE(user.Ready());
  // The pointer rests on the button in the middle of the window, where a
  // box centred over the window would stand.
  QCursor::setPos(user.ButtonCentre());
  ASSERT_EQ(QCursor::pos(), user.ButtonCentre());

  const std::string text = "No program answered to open \"/home/u/Pictures/a <b>.jpg\".";
  ASSERT_TRUE(ShowNoticeBox(user.Handle(), text, "Gallery", MB_OK | MB_ICONEXCLAMATION));
  std::vector<QMessageBox*> shown = ShownNotices();
  ASSERT_EQ(shown.size(), 1u);
  QMessageBox& box = *shown[0];
  EXPECT_EQ(box.text().toStdString(), text);
  EXPECT_EQ(box.textFormat(), Qt::PlainText);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Gallery"));
  EXPECT_EQ(box.icon(), QMessageBox::Warning);
  EXPECT_EQ(box.parentWidget(), user.Widget());
  ASSERT_EQ(box.buttons().size(), 1);
  EXPECT_NE(box.button(QMessageBox::Ok), nullptr);
  EXPECT_EQ(box.windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(box.frameGeometry().adjusted(-8, -8, 8, 8).contains(QCursor::pos()));

  // Whatever the window system did on showing it, the user's window keeps
  // the keyboard: typed keys reach the text box.
  PumpPending();
  ASSERT_TRUE(PumpUntil([&] {
    return QApplication::activeWindow() == user.Widget() && QApplication::focusWidget() == user.edit;
  }));
  QWindow* typedInto = QGuiApplication::focusWindow();
  ASSERT_NE(typedInto, nullptr);
  QTest::keyClick(typedInto, Qt::Key_X);
  EXPECT_EQ(user.edit->text(), QStringLiteral("x"));
  EXPECT_TRUE(box.isVisible());

  // The click the user makes at the pointer reaches the button under it.
  ASSERT_TRUE(ClickWidgetCentre(*user.button));
  EXPECT_EQ(user.pressed, 1);
  EXPECT_TRUE(box.isVisible());

  // OK closes it.
  ASSERT_TRUE(ClickOk(box));
  EXPECT_TRUE(ShownNotices().empty());
}

// Where the box stands for a pointer at several places over a window that
// fills the screen: clear of the pointer, inside the screen; over its
// owner's middle when the pointer is elsewhere.
TEST(NoticeBox, StandsClearOfThePointerInsideTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  UserWindow user(RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  ASSERT_TRUE(user.Ready());
  const QPoint middle = area.center();
  const struct {
    const char* name;
    QPoint pointer;
    bool centred;  // the pointer is clear of the middle: the box stays there
  } cases[] = {
      {"middle", middle, false},
      {"just below the middle", middle + QPoint(0, 20), false},
      {"just above the middle", middle - QPoint(0, 20), false},
      {"top left corner", area.topLeft() + QPoint(2, 2), true},
      {"bottom right corner", area.bottomRight() - QPoint(2, 2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QCursor::setPos(c.pointer);
    ASSERT_TRUE(ShowNoticeBox(user.Handle(), c.name, "Gallery", MB_OK));
    std::vector<QMessageBox*> shown = ShownNotices();
    ASSERT_EQ(shown.size(), 1u);
    const QRect frame = shown[0]->frameGeometry();
    EXPECT_FALSE(frame.adjusted(-8, -8, 8, 8).contains(c.pointer)) << frame.x() << "," << frame.y();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
    if (c.centred) {
      EXPECT_LE(std::abs(frame.center().x() - middle.x()), 8);
      EXPECT_LE(std::abs(frame.center().y() - middle.y()), 8);
    }
    ASSERT_TRUE(ClickOk(*shown[0]));
  }
}

// A second notice of the text that shows is not shown again; another text
// is. What each was given stays until the box showing its text is closed.
TEST(NoticeBox, OneTextShowsOnceAndHoldsWhatEachNoticeGaveUntilClosed) {
  UserWindow user(RECT{0, 0, 640, 480});
  ASSERT_TRUE(user.Ready());
  QCursor::setPos(QPoint(630, 470));
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  auto other = std::make_shared<int>(3);
  const std::weak_ptr<int> firstHeld = first;
  const std::weak_ptr<int> secondHeld = second;
  const std::weak_ptr<int> otherHeld = other;
  const std::string missing = "No file manager could be started to show the backup.";
  EXPECT_TRUE(ShowNoticeBox(user.Handle(), missing, "Gallery", MB_OK, std::move(first)));
  EXPECT_FALSE(ShowNoticeBox(user.Handle(), missing, "Gallery", MB_OK, std::move(second)));
  EXPECT_TRUE(ShowNoticeBox(user.Handle(), "No mail program answered.", "Gallery", MB_OK, std::move(other)));
  PumpPending();
  std::vector<QMessageBox*> shown = ShownNotices();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(firstHeld.expired());
  EXPECT_FALSE(secondHeld.expired());
  EXPECT_FALSE(otherHeld.expired());

  QMessageBox* missingBox = shown[0]->text().toStdString() == missing ? shown[0] : shown[1];
  ASSERT_TRUE(ClickOk(*missingBox));
  EXPECT_TRUE(firstHeld.expired());
  EXPECT_TRUE(secondHeld.expired());
  EXPECT_FALSE(otherHeld.expired());
  ASSERT_EQ(ShownNotices().size(), 1u);

  // Once closed, the same text shows again.
  EXPECT_TRUE(ShowNoticeBox(user.Handle(), missing, "Gallery", MB_OK));
  EXPECT_EQ(ShownNotices().size(), 2u);
  for (QMessageBox* box : ShownNotices()) ASSERT_TRUE(ClickOk(*box));
  EXPECT_TRUE(otherHeld.expired());
}

// The owner going takes its notice, and what it held, with it; a notice
// asked for from a worker thread shows on the UI thread.
TEST(NoticeBox, GoesWithItsOwnerAndComesFromAnyThread) {
  auto owner = std::make_unique<UserWindow>(RECT{0, 0, 400, 300});
  ASSERT_TRUE(owner->Ready());
  auto held = std::make_shared<int>(1);
  const std::weak_ptr<int> watched = held;
  std::atomic<bool> shownNew{false};
  std::atomic<bool> finished{false};
  const HWND handle = owner->Handle();
  std::thread worker([&] {
    shownNew = ShowNoticeBox(handle, "From a worker", "Gallery", MB_OK | MB_ICONHAND, std::move(held));
    finished = true;
  });
  const bool done = PumpUntil([&] { return finished.load(); });
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(shownNew);
  std::vector<QMessageBox*> shown = ShownNotices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->thread(), QApplication::instance()->thread());
  EXPECT_EQ(shown[0]->icon(), QMessageBox::Critical);
  EXPECT_FALSE(watched.expired());
  owner.reset();
  PumpPending();
  EXPECT_TRUE(ShownNotices().empty());
  EXPECT_TRUE(watched.expired());
}

}  // namespace
