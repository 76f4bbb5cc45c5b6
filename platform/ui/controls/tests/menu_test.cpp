// Menus: the item list (append, insert, remove, states), key names, and
// tracking a pop-up menu: its place on the screen, keys and mouse,
// sub-menus, the owner's messages, WM_MENUCHAR answers, owner drawing and
// the message filter.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window/key_names.h"
#include "platform/ui/controls/menu.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"
#include "platform/ui/window/window.h"

namespace {

// Holds the raw parameters. Those that are addresses are only compared with the address of a menu,
// never followed.
struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Keeps the menu messages in the order they arrive. WM_MENUCHAR is answered here, while the others
// are noted and then go on to the base class.
class Owner : public CWindow {
 public:
  std::vector<Msg> messages;
  // When empty, the answer to WM_MENUCHAR is 0, which leaves the character to the menu's own
  // mnemonics.
  std::function<LRESULT(WPARAM, LPARAM)> menuChar;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_COMMAND:
      case WM_ENTERMENULOOP:
      case WM_EXITMENULOOP:
      case WM_INITMENUPOPUP:
      case WM_MENUSELECT: messages.push_back({message, wParam, lParam}); break;
      case WM_MENUCHAR:
        messages.push_back({message, wParam, lParam});
        return menuChar ? menuChar(wParam, lParam) : 0;
      default: break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<Msg> Of(UINT message) const {
    std::vector<Msg> out;
    for (const Msg& m : messages) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }
  // Pending events are run first, so a command still in the queue when tracking ends is counted as
  // well. The low word of wParam is the item's id.
  std::vector<UINT> Commands() {
    PumpPending();
    std::vector<UINT> ids;
    for (const Msg& m : Of(WM_COMMAND)) ids.push_back(LOWORD(m.wParam));
    return ids;
  }
};

// Keys go to the window of the outermost menu even while a sub-menu is open, so that window has to
// pass them to the right level. With no menu open nothing is sent. sendEvent works at once and
// does not take ownership, so the event can live on the stack.
void Key(int key, const QString& text = {}) {
  QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (!target) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
}

// The centre of an item of the open menu at that depth (screen).
QPoint ItemCentre(int level, int index) {
  const RECT r = GetMenuItemRect(level, index);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// This too sends to the outermost window, even for points over a sub-menu. The local position may
// then lie outside that widget, and the item has to be found from the global one.
void Mouse(QEvent::Type type, QPoint global) {
  QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (!target) return;
  const QPoint local = target->mapFromGlobal(global);
  // Qt names the button that caused the event, which a move does not have. The argument after it
  // lists the buttons held afterwards: left for a press, none for a release.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(local), QPointF(global), button,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

class MenuTest : public ::testing::Test {
 protected:
  // The tests address items by position: Open 0, separator 1, Greyed 2, More 3, Close 4. A pop-up
  // item is given the address of the CMenu object itself, so m_sub has to exist as long as m_menu
  // uses it.
  void SetUp() override {
    ASSERT_TRUE(m_owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{20, 20, 220, 120}));
    ASSERT_TRUE(m_menu.CreatePopupMenu());
    ASSERT_TRUE(m_sub.CreatePopupMenu());
    m_sub.AppendMenu(MF_STRING, 301, "&Inner");
    m_sub.AppendMenu(MF_STRING, 302, "In&ner two");
    m_menu.AppendMenu(MF_STRING, 101, "&Open\tCtrl+O");
    m_menu.AppendMenu(MF_SEPARATOR);
    m_menu.AppendMenu(MF_STRING | MF_GRAYED, 102, "&Greyed");
    m_menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&m_sub), "&More");
    m_menu.AppendMenu(MF_STRING, 103, "&Close");
  }
  void TearDown() override {
    // The filter is not tied to one menu, and a test's filter may refer to its local variables. It
    // must be gone before another menu is tracked.
    SetMenuMessageFilter({});
    m_owner.DestroyWindow();
    PumpPending();
  }
  // TrackPopupMenu does not return until the menu has closed, so the steps are handed to the
  // driver beforehand and run while the call is waiting. A list of steps therefore has to end with
  // one that closes the menu, or the driver cancels it and the check fails.
  BOOL Track(std::vector<std::function<void()>> steps, UINT flags = 0) {
    MenuDriver driver(std::move(steps));
    const BOOL result = m_menu.TrackPopupMenu(flags, 40, 40, &m_owner);
    EXPECT_FALSE(driver.Cancelled()) << "the menu had to be cancelled";
    EXPECT_FALSE(IsMenuTracked());
    return result;
  }

  Owner m_owner;
  CMenu m_menu;
  CMenu m_sub;
};

TEST(MenuItems, AppendInsertRemoveAndStates) {
  CMenu menu;
  // Before CreatePopupMenu, and again after DestroyMenu, items are refused and the count is -1,
  // which tells a menu that does not exist from an empty one.
  EXPECT_FALSE(menu.AppendMenu(MF_STRING, 1, "before create"));
  EXPECT_EQ(menu.GetMenuItemCount(), -1);
  ASSERT_TRUE(menu.CreatePopupMenu());
  EXPECT_TRUE(menu.AppendMenu(MF_STRING, 10, "ten"));
  EXPECT_TRUE(menu.AppendMenu(MF_STRING, 30, "thirty"));
  // With MF_BYCOMMAND the first argument is the id of the item to insert before, giving 10, 20,
  // 30. The separator then goes in at position 0 and moves them to positions 1, 2 and 3.
  EXPECT_TRUE(menu.InsertMenu(30, MF_BYCOMMAND | MF_STRING, 20, "twenty"));
  EXPECT_TRUE(menu.InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR));
  // A pop-up item without a menu is refused, so the count stays at 4.
  EXPECT_FALSE(menu.AppendMenu(MF_POPUP, 0, "no sub-menu"));
  ASSERT_EQ(menu.GetMenuItemCount(), 4);
  EXPECT_EQ(menu.GetMenuItemID(2), 20u);
  EXPECT_EQ(menu.GetMenuString(2, MF_BYPOSITION), "twenty");
  EXPECT_EQ(menu.GetMenuString(30, MF_BYCOMMAND), "thirty");
  EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  // The return value is the state before the call: 0 the first time, MF_GRAYED when the item is
  // enabled again.
  EXPECT_EQ(menu.EnableMenuItem(20, MF_GRAYED), 0u);
  EXPECT_EQ(menu.GetMenuState(20, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(menu.EnableMenuItem(20, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(menu.CheckMenuItem(3, MF_BYPOSITION | MF_CHECKED), 0u);
  EXPECT_EQ(menu.GetMenuState(30, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // An unknown id gives all bits set, because 0 is the valid state of a plain enabled item.
  EXPECT_EQ(menu.GetMenuState(99, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(menu.RemoveMenu(10, MF_BYCOMMAND));
  EXPECT_EQ(menu.GetMenuItemCount(), 3);
  EXPECT_TRUE(menu.DestroyMenu());
  EXPECT_EQ(menu.GetMenuItemCount(), -1);
}

TEST(KeyNames, NamesOfKeys) {
  struct Case {
    UINT vk;
    const char* name;
  };
  // Number pad keys carry a "Num" prefix that sets them apart from the main keys, as in "7"
  // against "Num 3".
  const Case cases[] = {{'A', "A"}, {'7', "7"}, {VK_F5, "F5"}, {VK_F24, "F24"}, {VK_DELETE, "Del"},
                        {VK_PRIOR, "Page Up"}, {VK_NUMPAD0 + 3, "Num 3"}, {VK_ADD, "Num +"}, {VK_OEM_COMMA, ","},
                        {0x07, ""}};
  for (const Case& c : cases) EXPECT_EQ(GetKeyNameText(c.vk), c.name) << c.vk;
}

TEST_F(MenuTest, KeysMovePastSeparatorsAndGreyedItemsCannotBeChosen) {
  // No item is highlighted at first, so the first Down goes to 0 and the second skips the
  // separator to 2. Return on the greyed item leaves the menu open, as the later steps need. Up
  // goes back to 0, then wraps round to 4.
  const BOOL chosen = Track({[] { Key(Qt::Key_Down); },      // Open
                             [] { Key(Qt::Key_Down); },      // past the separator: Greyed
                             [] { Key(Qt::Key_Return); },    // greyed: nothing
                             [] { EXPECT_EQ(GetMenuHighlight(0), 2); },
                             [] { Key(Qt::Key_Up); },        // Open again
                             [] { Key(Qt::Key_Up); },        // wraps to Close
                             [] { EXPECT_EQ(GetMenuHighlight(0), 4); },
                             [] { Key(Qt::Key_Return); }});
  EXPECT_TRUE(chosen);
  EXPECT_EQ(m_owner.Commands(), (std::vector<UINT>{103}));
  // The owner heard the loop and the highlights.
  ASSERT_FALSE(m_owner.messages.empty());
  EXPECT_EQ(m_owner.messages.front().message, WM_ENTERMENULOOP);
  EXPECT_EQ(m_owner.Of(WM_EXITMENULOOP).size(), 1u);
  // One message only, since the sub-menu of More is never opened here.
  EXPECT_EQ(m_owner.Of(WM_INITMENUPOPUP).size(), 1u);
  // wParam carries the address of the CMenu object.
  EXPECT_EQ(m_owner.Of(WM_INITMENUPOPUP)[0].wParam, reinterpret_cast<WPARAM>(&m_menu));
  const auto selects = m_owner.Of(WM_MENUSELECT);
  ASSERT_GE(selects.size(), 2u);
  EXPECT_EQ(LOWORD(selects[0].wParam), 101u);
  EXPECT_EQ(HIWORD(selects.back().wParam), 0xFFFFu);  // the menu closed
}

TEST_F(MenuTest, AMenuAtTheScreensCornerOpensToTheLeftAndAboveItsPointAndStaysOnTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Two pixels inside the corner there is no room to the right or below, so the menu has to open
  // in the other direction on both axes.
  const int x = area.x() + area.width() - 2;
  const int y = area.y() + area.height() - 2;
  RECT shown{};
  // The rectangle is read by a step while the menu is open, since its window is gone once tracking
  // ends. Track is not used, as it always opens the menu at 40, 40.
  MenuDriver driver({[&] { GetMenuWindow(0)->GetWindowRect(&shown); }, [] { Key(Qt::Key_Escape); }});
  m_menu.TrackPopupMenu(0, x, y, &m_owner);
  EXPECT_FALSE(driver.Cancelled());
  // The right and bottom of a RECT lie just outside it, so equality means the menu ends exactly at
  // the point.
  EXPECT_EQ(shown.right, x);
  EXPECT_EQ(shown.bottom, y);
  EXPECT_GE(shown.left, area.x());
  EXPECT_GE(shown.top, area.y());
}

TEST_F(MenuTest, SubMenusOpenWithRightAndCloseWithLeftAndEsc) {
  // Up with nothing highlighted starts from the end: Close, then More. Depth 0 is the outer menu
  // alone and 1 means one sub-menu is open. A sub-menu opened by key has its first item
  // highlighted.
  const BOOL chosen = Track({[] { Key(Qt::Key_Up); },  // Close
                             [] { Key(Qt::Key_Up); },  // More
                             [] { Key(Qt::Key_Right); },
                             [] { EXPECT_EQ(GetMenuDepth(), 1); },
                             [] { EXPECT_EQ(GetMenuHighlight(1), 0); },
                             [] { Key(Qt::Key_Left); },
                             [] { EXPECT_EQ(GetMenuDepth(), 0); },
                             [] { Key(Qt::Key_Return); },  // opens it again
                             [] { EXPECT_EQ(GetMenuDepth(), 1); },
                             [] { Key(Qt::Key_Escape); },  // closes one level
                             [] { EXPECT_EQ(GetMenuDepth(), 0); },
                             [] { Key(Qt::Key_Escape); }});  // cancels
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(m_owner.Commands().empty());
  // One for the outer menu and two for the sub-menu, which was opened first by Right and then by
  // Return.
  EXPECT_EQ(m_owner.Of(WM_INITMENUPOPUP).size(), 3u);
}

TEST_F(MenuTest, TheMouseHighlightsAndChoosesAndAPressOutsideCancels) {
  // A greyed item takes the highlight, but a release on it neither chooses nor closes. Resting on
  // More opens the sub-menu without a click, and item 1 in there is id 302.
  BOOL chosen = Track({[] { Mouse(QEvent::MouseMove, ItemCentre(0, 2)); },
                       [] { EXPECT_EQ(GetMenuHighlight(0), 2); },
                       [] { Mouse(QEvent::MouseButtonRelease, ItemCentre(0, 2)); },  // greyed
                       [] { EXPECT_TRUE(IsMenuTracked()); },
                       [] { Mouse(QEvent::MouseMove, ItemCentre(0, 3)); },  // opens the sub-menu
                       [] { EXPECT_EQ(GetMenuDepth(), 1); },
                       [] { Mouse(QEvent::MouseMove, ItemCentre(1, 1)); },
                       [] { Mouse(QEvent::MouseButtonRelease, ItemCentre(1, 1)); }});
  EXPECT_TRUE(chosen);
  EXPECT_EQ(m_owner.Commands(), (std::vector<UINT>{302}));

  // Without this the 302 from the first half would still be in the log, and the check for no
  // commands would fail.
  m_owner.messages.clear();
  // The menu opens at 40, 40, so the test counts on 1000, 1000 lying outside it.
  chosen = Track({[] { Mouse(QEvent::MouseButtonPress, QPoint(1000, 1000)); }});
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(m_owner.Commands().empty());
}

TEST_F(MenuTest, CharactersGoToTheOwnerFirstThenToMnemonics) {
  // The owner ignores: the plain mnemonic chooses.
  EXPECT_TRUE(Track({[] { Key(Qt::Key_C, "c"); }}));
  EXPECT_EQ(m_owner.Commands(), (std::vector<UINT>{103}));
  // The owner is asked exactly once, with the character in the low word and the menu in lParam,
  // even though the mnemonic settles the matter.
  ASSERT_EQ(m_owner.Of(WM_MENUCHAR).size(), 1u);
  EXPECT_EQ(LOWORD(m_owner.Of(WM_MENUCHAR)[0].wParam), 'c');
  EXPECT_EQ(m_owner.Of(WM_MENUCHAR)[0].lParam, reinterpret_cast<LPARAM>(&m_menu));

  // The owner's answers win.
  struct Case {
    WORD code;
    WORD position;
    std::vector<UINT> commands;
  };
  // The key is c in all three cases, the mnemonic of Close. MNC_EXECUTE with position 0 runs Open
  // (101) all the same, and MNC_CLOSE ends the menu with no command.
  const Case cases[] = {{MNC_EXECUTE, 0, {101}}, {MNC_CLOSE, 0, {}}, {MNC_SELECT, 4, {103}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    m_owner.messages.clear();
    m_owner.menuChar = [&](WPARAM, LPARAM) { return MakeMenuCharResult(c.position, c.code); };
    std::vector<std::function<void()>> steps = {[] { Key(Qt::Key_C, "c"); }};
    // MNC_SELECT only moves the highlight and leaves the menu open, so a Return has to follow. The
    // other two answers close the menu by themselves.
    if (c.code == MNC_SELECT) {
      steps.push_back([] { EXPECT_EQ(GetMenuHighlight(0), 4); });
      steps.push_back([] { Key(Qt::Key_Return); });
    }
    Track(steps);
    EXPECT_EQ(m_owner.Commands(), c.commands);
  }
}

TEST_F(MenuTest, ReturnCommandAndTheFilter) {
  // With TPM_RETURNCMD the result is the id of the chosen item, and the owner gets no WM_COMMAND.
  EXPECT_EQ(Track({[] { Key(Qt::Key_Down); }, [] { Key(Qt::Key_Return); }}, TPM_RETURNCMD), 101);
  EXPECT_TRUE(m_owner.Commands().empty());

  // The filter sees the keys first and eats Down.
  std::vector<UINT> seen;
  // True means the message is used up and the menu never sees it. Down is eaten, so the highlight
  // stays at -1. Escape is noted too but let through, and so still closes the menu.
  SetMenuMessageFilter([&](const MenuMessage& m) {
    if (m.message == WM_KEYDOWN) seen.push_back(static_cast<UINT>(m.wParam));
    return m.message == WM_KEYDOWN && m.wParam == VK_DOWN;
  });
  Track({[] { Key(Qt::Key_Down); }, [] { EXPECT_EQ(GetMenuHighlight(0), -1); }, [] { Key(Qt::Key_Escape); }});
  // The filter gets virtual key codes, although the steps send Qt keys.
  EXPECT_EQ(seen, (std::vector<UINT>{VK_DOWN, VK_ESCAPE}));
}

class DrawnMenu : public CMenu {
 public:
  std::vector<ULONG_PTR> measured;
  std::vector<std::pair<ULONG_PTR, UINT>> drawn;  // data, state

  // The size given here comes back in DrawItem: the height unchanged at 20, the width enlarged for
  // the check mark.
  void MeasureItem(MEASUREITEMSTRUCT& item) override {
    measured.push_back(item.itemData);
    item.itemWidth = 100;
    item.itemHeight = 20;
  }
  void DrawItem(const DRAWITEMSTRUCT& item) override {
    EXPECT_EQ(item.CtlType, ODT_MENU);
    EXPECT_EQ(item.rcItem.bottom - item.rcItem.top, 20);
    // The menu adds the width of a check mark less one pixel to the measured 100.
    EXPECT_EQ(item.rcItem.right - item.rcItem.left, 100 + GetSystemMetricsForTest());
    drawn.emplace_back(item.itemData, item.itemState);
  }
  static int GetSystemMetricsForTest();
};

}  // namespace

#include "platform/ui/gdi/system_colours.h"

namespace {

// Defined here because SM_CXMENUCHECK needs the header included just above. The reopened unnamed
// namespace is the same one within this source file, so this is the member declared in the class.
int DrawnMenu::GetSystemMetricsForTest() { return GetSystemMetrics(SM_CXMENUCHECK) - 1; }

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheMenu) {
  DrawnMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // The last argument is the item data. It is what MeasureItem and DrawItem get to tell the items
  // apart, as they have no text.
  menu.AppendMenu(MF_OWNERDRAW, 1, {}, 0xAA);
  menu.AppendMenu(MF_OWNERDRAW | MF_GRAYED | MF_CHECKED, 2, {}, 0xBB);
  MenuDriver driver({[] { Key(Qt::Key_Down); },
                     [] {
                       CWindow* window = GetMenuWindow(0);
                       // Down has just highlighted the first item. UpdateWindow paints at once, so
                       // a drawing with ODS_SELECTED is on record before Escape closes the menu.
                       window->Invalidate(FALSE);
                       window->UpdateWindow();
                     },
                     [] { Key(Qt::Key_Escape); }});
  (void)menu.TrackPopupMenu(0, 40, 40, &m_owner);
  // Each item is measured once and in order, however often it is painted.
  EXPECT_EQ(menu.measured, (std::vector<ULONG_PTR>{0xAA, 0xBB}));
  ASSERT_FALSE(menu.drawn.empty());
  bool sawSelected = false;
  // The second item must show both of its states in every drawing. The first has to be selected in
  // at least one, since it is also painted before the highlight reaches it.
  for (const auto& [data, state] : menu.drawn) {
    if (data == 0xAA && (state & ODS_SELECTED)) sawSelected = true;
    if (data == 0xBB) {
      EXPECT_EQ(state & (ODS_GRAYED | ODS_CHECKED), ODS_GRAYED | ODS_CHECKED);
    }
  }
  EXPECT_TRUE(sawSelected);
}

}  // namespace

namespace {

// An owner that paints every item in one colour and measures 100 x 20.
class FlatMenu : public CMenu {
 public:
  void MeasureItem(MEASUREITEMSTRUCT& item) override {
    item.itemWidth = 100;
    item.itemHeight = 20;
  }
  // Fills the whole item in white. A pixel of another colour inside it must have been put there by
  // the menu after DrawItem returned, for an arrow drawn earlier would be covered.
  void DrawItem(const DRAWITEMSTRUCT& item) override { item.hDC->FillSolidRect(item.rcItem, RGB(255, 255, 255)); }
};

TEST_F(MenuTest, OwnerDrawnPopupItemsShowTheSubMenuArrow) {
  FlatMenu sub;
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_OWNERDRAW, 5, {}, 1);
  FlatMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_OWNERDRAW, 1, {}, 1);
  menu.AppendMenu(MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(&sub), {}, 2);
  QImage shot;
  // The picture is taken by a step, while the menu's window still exists.
  MenuDriver driver({[&] {
                       CWindow* window = GetMenuWindow(0);
                       shot = window->GetWidget()->grab().toImage();
                     },
                     [] { Key(Qt::Key_Escape); }});
  (void)menu.TrackPopupMenu(0, 40, 40, &m_owner);
  ASSERT_FALSE(shot.isNull());
  // Items lie one under the other from (1, 1); the arrow's widest column
  // sits 10 pixels from the pop-up item's right edge, across its middle.
  const int right = 1 + 100 + GetSystemMetrics(SM_CXMENUCHECK) - 1;
  const QRgb text = qRgb(GetRValue(GetSysColor(COLOR_MENUTEXT)), GetGValue(GetSysColor(COLOR_MENUTEXT)),
                         GetBValue(GetSysColor(COLOR_MENUTEXT)));
  // The first item covers y 1 to 20, so the second starts at 21 and its middle is 10 further down.
  const int middle = 21 + 10;
  // The mask drops the alpha byte, so only the colours are compared. The arrow narrows to the
  // right: on the middle line it is there at 10 and at 7 pixels from the edge, and at 5 the white
  // shows again.
  EXPECT_EQ(shot.pixel(right - 10, middle) & 0xFFFFFFu, text & 0xFFFFFFu);
  EXPECT_EQ(shot.pixel(right - 7, middle) & 0xFFFFFFu, text & 0xFFFFFFu);
  EXPECT_EQ(shot.pixel(right - 5, middle) & 0xFFFFFFu, 0xFFFFFFu);
  // The command item has none.
  EXPECT_EQ(shot.pixel(right - 10, 11) & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace
