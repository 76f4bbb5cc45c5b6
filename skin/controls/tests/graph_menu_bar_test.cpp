// The skinned menu bar: items from the menu, Alt and keyboard mode,
// mnemonics, opening pop-ups with the mouse, moving between them with Left
// and Right past greyed items, following the mouse, commands to the parent,
// and painting.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/menu.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"
#include "skin/controls/graph_menu_bar.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/controls/menu_xp.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/skin_resources.h"
#include "skin/package/wui_package.h"
#include "skin/controls/tests/control_test_support.h"

namespace {

using namespace control_test;

// Drives a CGraphMenuBar inside a real frame window with synthesized Qt events and checks what it
// shows and sends. Keys go to the frame, not the bar, so they reach the bar through its keyboard
// filter; mouse events go to the bar or to the open pop-up. A test that opens a pop-up first hands
// MenuDriver the steps to perform while the menu is up, then sends the opening event, then calls
// Settle. Results are read back from the bar's state and from the messages the frame recorded.
constexpr UINT kBarMenu = 910;

// File, Edit (greyed), View, Help (greyed).
std::unique_ptr<CMenuXP> MakeMenu() {
  // Two of the four items are greyed so that skipping can be tested in the middle and at the end
  // of the bar. The command tests rely on the ids and places here: Open is 11, and Fit, at index 1
  // of View, is 32.
  RegisterMenuTemplate(kBarMenu, {Entry("&File", 0, MF_POPUP, {Entry("&Open", 11), Entry("&Greyed", 12, MF_GRAYED)}),
                                  Entry("&Edit", 0, MF_POPUP | MF_GRAYED, {Entry("&Copy", 21)}),
                                  Entry("&View", 0, MF_POPUP, {Entry("&Zoom", 31), Entry("&Fit", 32)}),
                                  Entry("&Help", 0, MF_POPUP | MF_GRAYED, {Entry("&About", 41)})});
  auto menu = std::make_unique<CMenuXP>();
  EXPECT_TRUE(menu->LoadMenuBar(kBarMenu, 0, RGB(240, 240, 240), RGB(49, 106, 197), RGB(240, 240, 240), nullptr));
  return menu;
}

// sendEvent delivers synchronously, so the bar has handled the key by the time this returns.
void AppKey(CWindow& w, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
            const QString& text = {}) {
  QKeyEvent event(type, key, modifiers, text);
  QCoreApplication::sendEvent(w.GetWidget(), &event);
}

void MenuKey(int key) {
  // The window is looked up for each key, since moving along the bar changes the pop-up. With no
  // pop-up open the key is dropped silently, and the expectations after Settle have to notice.
  if (CWindow* menu = GetMenuWindow(0)) AppKey(*menu, QEvent::KeyPress, key);
}

// A mouse event at a screen point, sent to the window.
void ScreenMouse(CWindow& w, QEvent::Type type, QPoint global) {
  QWidget* widget = w.GetWidget();
  // Qt gives a move no button of its own, and the held buttons are those after the event. So a
  // press reports Left held, while a release and a move report none: the moves here are plain
  // hovering, not drags.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

QPoint BarItemCentre(CGraphMenuBar& bar, int index) {
  // The bar gives client coordinates, so they are converted before ScreenMouse can use them.
  // MenuItemCentre needs no such step, as its rectangle is used as a screen one.
  RECT r = bar.GetItemRect(index);
  bar.ClientToScreen(&r);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

QPoint MenuItemCentre(int level, int index) {
  const RECT r = GetMenuItemRect(level, index);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Gives each test a frame with a bar along its top, filled with the four-item menu. The bar is
// declared after the frame, so it is also destroyed before it.
class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeTopWindow(m_frame, 500, 300));
    ASSERT_TRUE(m_bar.Create(&m_frame, WS_CHILD | WS_VISIBLE, RECT{0, 0, 500, 24}));
    // The window must exist first: SetMenu refuses a bar without one.
    ASSERT_TRUE(m_bar.SetMenu(MakeMenu()));
    const UINT keys[] = {'F', 'E', 'V', 'H'};
    // Mnemonics are set by item index, so the order of the keys must match the order of the menu's
    // items.
    for (int i = 0; i < 4; ++i) m_bar.SetMnemonic(i, keys[i]);
  }
  void TearDown() override {
    // The child goes before its parent, and the last pump lets pending events run while both
    // objects still exist.
    m_bar.DestroyWindow();
    m_frame.DestroyWindow();
    PumpPending();
  }
  // Points into the menu held by the bar, so tests can compare it by identity with the tracked
  // menu.
  CMenu* Popup(int index) { return m_bar.GetMenu()->GetSubMenu(index); }
  // Pumps until the bar has opened and closed its pop-ups.
  void Settle() {
    // Pumping first gives the pop-up a chance to open; otherwise the wait could see no tracked
    // menu and end at once. The wait gives up after 3000, and the final pump delivers what closing
    // left behind.
    PumpPending();
    PumpUntil([] { return !IsMenuTracked(); }, 3000);
    PumpPending();
  }

  RecordingWindow m_frame;
  CGraphMenuBar m_bar;
};

TEST_F(MenuBarTest, ItemsComeFromTheMenuAndTheBarTakesTheKeyboardFilter) {
  ASSERT_EQ(m_bar.GetItemCount(), 4);
  EXPECT_EQ(m_bar.GetItemText(0), "&File");
  EXPECT_FALSE(m_bar.IsItemGreyed(0));
  EXPECT_TRUE(m_bar.IsItemGreyed(1));
  EXPECT_EQ(CGraphMenuBar::GetHookBar(), &m_bar);
  EXPECT_LT(m_bar.GetItemRect(0).right, m_bar.GetItemRect(1).right);

  CGraphMenuBar windowless;
  EXPECT_FALSE(windowless.SetMenu(MakeMenu()));
  EXPECT_FALSE(m_bar.SetMenu(nullptr));
  EXPECT_FALSE(m_bar.SetBackground(nullptr));
}

TEST_F(MenuBarTest, AltAloneTogglesKeyboardModeAndArrowsWrap) {
  // Keyboard mode turns on with the release, when no other key came in between.
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  AppKey(m_frame, QEvent::KeyRelease, Qt::Key_Alt);
  EXPECT_TRUE(m_bar.IsKeyboardMode());
  EXPECT_EQ(m_bar.GetHotItem(), 0);
  EXPECT_TRUE(m_bar.IsButtonPressed(0));
  EXPECT_EQ(GetFocus(), &m_bar);

  struct Step {
    int key;
    int item;
  };
  // Unlike moves between open pop-ups, these arrows do stop on greyed items: from File, Left wraps
  // to Help (3), Right wraps back to File (0), and the next Right lands on Edit (1).
  const Step steps[] = {{Qt::Key_Left, 3}, {Qt::Key_Right, 0}, {Qt::Key_Right, 1}};
  for (const Step& s : steps) {
    AppKey(m_frame, QEvent::KeyPress, s.key);
    EXPECT_EQ(m_bar.GetKeyboardItem(), s.item);
    EXPECT_EQ(m_bar.GetHotItem(), s.item);
  }
  // Alt with another key between is not alone.
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  // Q is no item's mnemonic, so it opens nothing and only spoils the Alt pair; the mode stays as
  // it was.
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier);
  AppKey(m_frame, QEvent::KeyRelease, Qt::Key_Alt);
  EXPECT_TRUE(m_bar.IsKeyboardMode());
  // Alone again: off.
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  AppKey(m_frame, QEvent::KeyRelease, Qt::Key_Alt);
  EXPECT_FALSE(m_bar.IsKeyboardMode());
  EXPECT_EQ(m_bar.GetHotItem(), -1);
  // Item 1 was the last one the arrows reached, so leaving the mode must also release its button.
  EXPECT_FALSE(m_bar.IsButtonPressed(1));

  // Switched off, the filter leaves keys alone.
  m_bar.EnableKeyboardHook(FALSE);
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  AppKey(m_frame, QEvent::KeyRelease, Qt::Key_Alt);
  EXPECT_FALSE(m_bar.IsKeyboardMode());
}

TEST_F(MenuBarTest, AMnemonicWithAltOpensItsItemAndTheAltReleaseIsSkipped) {
  std::vector<CMenu*> shown;
  // The first step notes which pop-up is open, the second closes it so that Settle can finish.
  MenuDriver driver({[&] { shown.push_back(GetTrackedMenu(0)); }, [] { MenuKey(Qt::Key_Escape); }});
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_V, Qt::AltModifier, "v");
  Settle();
  EXPECT_EQ(shown, (std::vector<CMenu*>{Popup(2)}));
  // Alt comes up only after the pop-up has closed. Counted as a lone Alt, it would switch keyboard
  // mode on.
  AppKey(m_frame, QEvent::KeyRelease, Qt::Key_Alt);
  EXPECT_FALSE(m_bar.IsKeyboardMode());
  EXPECT_FALSE(m_bar.IsPopupOpen());
}

TEST_F(MenuBarTest, LeftAndRightMovePastGreyedItemsAndWrap) {
  std::vector<CMenu*> shown;
  auto note = [&] { shown.push_back(GetTrackedMenu(0)); };
  MenuDriver driver({note, [] { MenuKey(Qt::Key_Left); },    // from File to View (Help is greyed)
                     note, [] { MenuKey(Qt::Key_Right); },   // past Help and back to File
                     note, [] { MenuKey(Qt::Key_Escape); }});
  // Press takes a point in the bar's own coordinates, so the bar's screen origin is subtracted
  // from x; 10 is inside the 24-pixel height.
  Press(m_bar, QPoint(BarItemCentre(m_bar, 0).x() - m_bar.GetWidget()->mapToGlobal(QPoint(0, 0)).x(), 10));
  Settle();
  EXPECT_EQ(shown, (std::vector<CMenu*>{Popup(0), Popup(2), Popup(0)}));
  EXPECT_FALSE(m_bar.IsPopupOpen());
  EXPECT_FALSE(m_bar.IsKeyboardMode());
}

TEST_F(MenuBarTest, TheMouseFollowsItemsAndReleasesChooseEnabledCommandsOnly) {
  int opens = 0;
  std::vector<CMenu*> shown;
  const QPoint view = BarItemCentre(m_bar, 2);
  MenuDriver driver({
      [&] { shown.push_back(GetTrackedMenu(0)); },
      // The same point twice: nothing reopens.
      [&] { ScreenMouse(m_bar, QEvent::MouseMove, BarItemCentre(m_bar, 0)); },
      [&] { ScreenMouse(m_bar, QEvent::MouseMove, BarItemCentre(m_bar, 0)); },
      // Over View: the pop-up follows.
      [&] { ScreenMouse(m_bar, QEvent::MouseMove, view); },
      [&] { shown.push_back(GetTrackedMenu(0)); },
      [&] { ScreenMouse(m_bar, QEvent::MouseMove, view); },
      [&] { ScreenMouse(*GetMenuWindow(0), QEvent::MouseMove, MenuItemCentre(0, 1)); },
      [&] { ScreenMouse(*GetMenuWindow(0), QEvent::MouseButtonRelease, MenuItemCentre(0, 1)); },
  });
  // Cleared so that the count of opened pop-ups starts with this press; WM_INITMENUPOPUP is named
  // as an extra message for the frame to record.
  m_frame.messages.clear();
  m_frame.extra = {WM_INITMENUPOPUP};
  const RECT file = m_bar.GetItemRect(0);
  Press(m_bar, QPoint((file.left + file.right) / 2, 10));
  Settle();
  for (const Msg& m : m_frame.messages) opens += m.message == WM_INITMENUPOPUP;
  EXPECT_EQ(shown, (std::vector<CMenu*>{Popup(0), Popup(2)}));
  // One for File and one for View: the repeated moves over an item whose pop-up is already open
  // add none.
  EXPECT_EQ(opens, 2);
  // The command may arrive after the menu has closed, so it is waited for.
  PumpUntil([&] { return !m_frame.Of(WM_COMMAND).empty(); });
  ASSERT_EQ(m_frame.Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(m_frame.Of(WM_COMMAND)[0].wParam), 32u);

  // A release over a greyed highlighted item sends nothing.
  m_frame.messages.clear();
  // Index 1 of File is the greyed entry. It can be highlighted, but a release on it leaves the
  // menu open, so Escape is needed to end the tracking.
  MenuDriver greyed({
      [&] { ScreenMouse(*GetMenuWindow(0), QEvent::MouseMove, MenuItemCentre(0, 1)); },
      [&] { EXPECT_EQ(GetMenuHighlight(0), 1); },
      [&] { ScreenMouse(*GetMenuWindow(0), QEvent::MouseButtonRelease, MenuItemCentre(0, 1)); },
      [&] { EXPECT_TRUE(IsMenuTracked()); },
      [] { MenuKey(Qt::Key_Escape); },
  });
  Press(m_bar, QPoint((file.left + file.right) / 2, 10));
  Settle();
  EXPECT_TRUE(m_frame.Of(WM_COMMAND).empty());
}

TEST_F(MenuBarTest, KeyboardChoicesReachTheParent) {
  MenuDriver driver({[] { MenuKey(Qt::Key_Down); }, [] { MenuKey(Qt::Key_Return); }});
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  AppKey(m_frame, QEvent::KeyRelease, Qt::Key_Alt);
  // This key goes to the frame and opens File from keyboard mode; the driver's Down and Return go
  // to the pop-up itself and choose Open, id 11.
  AppKey(m_frame, QEvent::KeyPress, Qt::Key_Down);  // opens File
  Settle();
  PumpUntil([&] { return !m_frame.Of(WM_COMMAND).empty(); });
  ASSERT_EQ(m_frame.Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(m_frame.Of(WM_COMMAND)[0].wParam), 11u);
}

TEST_F(MenuBarTest, PaintingShowsTheBackgroundAndGreyedItems) {
  // The picture is 8 pixels wide and the bar 500, so the colour at x 499 shows that the background
  // covers the whole width.
  ASSERT_TRUE(m_bar.SetBackground(Solid(8, 24, RGB(20, 40, 60))));
  m_bar.SetTextColor(RGB(255, 255, 255));
  const QImage shot = Shot(m_bar);
  EXPECT_EQ(Pixel(shot, 499, 2), Rgb(RGB(20, 40, 60)));
  // Counts exact matches within the item's rectangle. Smoothed glyph edges blend with the
  // background and do not count, so the checks ask only for some or none.
  auto count = [&](int item, COLORREF colour) {
    const RECT r = m_bar.GetItemRect(item);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += Pixel(shot, x, y) == Rgb(colour);
    }
    return n;
  };
  EXPECT_GT(count(1, kMenuBarGreyedText), 0);
  EXPECT_EQ(count(0, kMenuBarGreyedText), 0);
  EXPECT_GT(count(0, RGB(255, 255, 255)), 0);
}

#ifdef CORVALA_UI_DIR
TEST_F(MenuBarTest, TheDefaultSkinsBackgroundLoads) {
  SetSkinFolder(CORVALA_UI_DIR);
  std::unique_ptr<CImageBuffer> back = LoadSkinImage(kMenuBarBackgroundPicture);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(m_bar.SetBackground(std::move(back)));
  const QImage shot = Shot(m_bar);
  // Checks only that something other than the plain button face was painted, so the skin's picture
  // may change without breaking the test.
  EXPECT_NE(Pixel(shot, 499, 1), Rgb(GetSysColor(COLOR_BTNFACE)));
}
#endif

}  // namespace
