// The read-only text box: typing, Delete, Backspace, keys held with Delete,
// cut, paste and clear change nothing, the mouse may still select, the
// box shows no menu of its own and a context request greys Cut and Paste
// of the owner's menu.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QContextMenuEvent>

#include "burning/manager/dialogs/context_menu_edit.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Checks that the box keeps its text whatever reaches it, by key events sent straight to its Qt
// widget and by Windows-style messages. The fixture gives it a path with one word selected; that
// matters, because typing, cutting, clearing or deleting would each replace or remove a selection
// if let through. The key helpers build press and release separately, so a test can hold one key
// down while it clicks others. Events and messages are delivered synchronously, so the text can be
// compared right after each step.
void Press(CWindow& edit, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(edit.GetWidget(), &press);
}
void Release(CWindow& edit, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(edit.GetWidget(), &release);
}
void Click(CWindow& edit, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Press(edit, key, text, mods);
  Release(edit, key, text, mods);
}

class ContextMenuEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 100}));
    ASSERT_TRUE(edit.CreateAt(&parent, WS_VISIBLE | ES_AUTOHSCROLL, RECT{5, 5, 395, 30}, 1001));
    edit.SetWindowText("/music/album/track 01.wav");
    edit.SetFocus();
    // Positions count from 0: "/music/" fills 0 to 6, "album" 7 to 11, and the end, 12, is
    // exclusive.
    edit.SetSel(7, 12);  // "album"
  }
  std::string Text() { return edit.GetWindowText(); }

  // Declared before the edit, so the child is destroyed before its parent.
  CWindow parent;
  CContextMenuEdit edit;
};

TEST_F(ContextMenuEditTest, KeysCharactersAndClipboardCommandsChangeNothing) {
  const std::string original = Text();
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The steps run one after another on the same box without a reset; the trace names the one that
  // first changes the text.
  const Step steps[] = {
      {"typing", [&] { Click(edit, Qt::Key_X, QStringLiteral("x")); }},
      {"Delete", [&] { Click(edit, Qt::Key_Delete); }},
      {"Backspace", [&] { Click(edit, Qt::Key_Backspace, QStringLiteral("\b")); }},
      {"Shift+Insert", [&] { Click(edit, Qt::Key_Insert, QString(), Qt::ShiftModifier); }},
      {"Ctrl+X", [&] { Click(edit, Qt::Key_X, QString(QChar(0x18)), Qt::ControlModifier); }},
      {"Ctrl+V", [&] { Click(edit, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier); }},
      {"a key while Delete is held",
       [&] {
         Press(edit, Qt::Key_Delete);
         // Left would normally collapse the selection. It must have no effect while Delete is
         // down, or the selection check at the end fails.
         Click(edit, Qt::Key_Left);
         Click(edit, Qt::Key_Z, QStringLiteral("z"));
         // Ends the hold, so that the steps after it meet the box in its normal state.
         Release(edit, Qt::Key_Delete);
       }},
      {"WM_CUT", [&] { edit.SendMessage(WM_CUT); }},
      {"WM_PASTE", [&] { edit.SendMessage(WM_PASTE); }},
      {"WM_CLEAR", [&] { edit.SendMessage(WM_CLEAR); }},
      {"WM_CHAR", [&] { edit.SendMessage(WM_CHAR, 'q', 1); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Text(), original);
  }
  // The selection survived all of it.
  int start = 0;
  int end = 0;
  // Stricter than comparing the text: a key that only moved the caret would pass that check but
  // fail here.
  edit.GetSel(&start, &end);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 12);
}

TEST_F(ContextMenuEditTest, MovingKeysAndTheMouseStillSelect) {
  // Once Delete is let go, the caret keys work again.
  Press(edit, Qt::Key_Delete);
  Release(edit, Qt::Key_Delete);
  edit.SetSel(0, 0);
  Click(edit, Qt::Key_End);
  int start = -1;
  int end = -1;
  edit.GetSel(&start, &end);
  // With nothing selected, start and end are both the caret position, here 25, the length of the
  // path.
  EXPECT_EQ(start, static_cast<int>(Text().size()));

  // A mouse drag across the start of the text selects it.
  QWidget* widget = edit.GetWidget();
  // The drag runs from right to left: the press near the right edge puts the caret behind the last
  // character, and the move to x = 1 takes it to position 0.
  const QPoint from(widget->width() - 2, widget->height() / 2);
  const QPoint to(1, widget->height() / 2);
  QMouseEvent down(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &down);
  // A move has no button of its own; the left button is passed as held, which is what makes it a
  // drag. The release below reports no button held any more.
  QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
  QMouseEvent up(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &up);
  edit.GetSel(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, static_cast<int>(Text().size()));
}

TEST_F(ContextMenuEditTest, NoOwnMenuAndTheOwnersCutAndPasteGreyed) {
  // With this policy Qt shows no menu for the widget and does not hand the request on to its
  // parent.
  EXPECT_EQ(edit.GetWidget()->contextMenuPolicy(), Qt::PreventContextMenu);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, CContextMenuEdit::kEditCut, "Cut");
  menu.AppendMenu(MF_STRING, 57634, "Copy");
  menu.AppendMenu(MF_STRING, CContextMenuEdit::kEditPaste, "Paste");
  edit.SetOwnerMenu(&menu);
  // The request comes with the box's own handle, and the owner's menu is looked at only after it
  // has been handled.
  edit.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit.GetSafeHwnd()), 0);
  EXPECT_TRUE(menu.GetMenuState(CContextMenuEdit::kEditCut, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(menu.GetMenuState(CContextMenuEdit::kEditPaste, MF_BYCOMMAND) & MF_GRAYED);
  // Copy leaves the text as it is, so it stays available.
  EXPECT_FALSE(menu.GetMenuState(57634, MF_BYCOMMAND) & MF_GRAYED);
  // The background stays white, although the box refuses changes.
  EXPECT_EQ(edit.GetBkColor(), RGB(255, 255, 255));
}

}  // namespace
