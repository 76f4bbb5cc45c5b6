// Owner-drawn menus: accelerator texts, gradient ramps, menus loaded from a
// registered menu, measuring and drawing the item records, mnemonics that
// cycle, and the context menus of the pages (the 1,000-item limit, greyed
// and checked items, handing the items back).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/ui/canvas.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"
#include "skin/controls/graph_popup_menu.h"
#include "skin/controls/menu_xp.h"
#include "skin/controls/system_fonts.h"
#include "skin/controls/tests/control_test_support.h"
#include "testing/test_support.h"

namespace {

using namespace control_test;

// Tests the menus largely without showing them: records are appended, then MeasureItem and
// DrawItem are called with structs filled by hand, and the sizes and pixels are compared. Tests
// that need an open menu set up a MenuDriver first, because tracking does not return until the
// menu closes and the driver's steps have to run meanwhile. Commands are read only after the
// message queue has been pumped.
constexpr UINT kMenuId = 900;

// Has to run before LoadMenuBar asks for kMenuId. The tests rely on the contents: &Find and &Fill
// share a mnemonic, E&xit has one to itself, Copy has none, and &Edit is greyed.
void RegisterTestMenu() {
  RegisterMenuTemplate(
      kMenuId,
      {Entry("&File", 0, MF_POPUP,
             {Entry("&Open", 11), Entry("", 0, MF_SEPARATOR), Entry("E&xit", 12),
              Entry("Recent", 0, MF_POPUP, {Entry("one", 13)})}),
       Entry("&Edit", 0, MF_POPUP | MF_GRAYED, {Entry("&Find", 21), Entry("&Fill", 22), Entry("Copy", 23)})});
}

// Sends the key to the top menu's widget and does nothing when no menu is open. Mnemonics need the
// typed character in text; arrow keys, Return and Escape do without it.
void SendKey(int key, const QString& text = {}) {
  QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (!target) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
}

TEST(FormatAccelerator, ModifiersInOrderThenTheKey) {
  struct Case {
    BYTE flags;
    WORD key;
    const char* text;
  };
  // FVIRTKEY decides how the key is read. With it the code is a virtual key and gets a name;
  // without it the code is a character, which is why VK_ESCAPE gives "Shift+Esc" in one row and
  // nothing in another. Ctrl comes first whatever the order of the flags.
  const Case cases[] = {
      {FVIRTKEY | FCONTROL | FSHIFT, VK_F5, "Ctrl+Shift+F5"},
      {FVIRTKEY | FALT | FCONTROL, 'O', "Ctrl+Alt+O"},
      {FVIRTKEY, VK_DELETE, "Del"},
      {FCONTROL, 'q', "Ctrl+q"},         // a character as it is
      {0, VK_ESCAPE, ""},                // Esc as a character: nothing
      {FVIRTKEY | FSHIFT, VK_ESCAPE, "Shift+Esc"},
  };
  for (const Case& c : cases) {
    // The 1 is the command id, which has no part in the text.
    EXPECT_EQ(FormatAccelerator(ACCEL{c.flags, c.key, 1}), c.text) << c.text;
  }
}

TEST(MakeGradientImage, RampsByType) {
  // Type 0: the bottom row has the first colour, the top row the last.
  auto ramp = MakeGradientImage(RGB(0, 0, 0), RGB(0, 0, 255), 4, 256, 0, 256);
  ASSERT_NE(ramp, nullptr);
  EXPECT_EQ(GetPixelColor(*ramp, 2, 255) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(GetPixelColor(*ramp, 2, 0) & 0xFFFFFF, 0x0000FFu);  // blue in byte 0
  // Row 128 lies 127 steps above the bottom row, and 256 rows make 255 steps: 0 + 255 x 127 / 255
  // = 127.
  EXPECT_EQ(GetPixelColor(*ramp, 2, 128) & 0xFF, 127u);
  // Type 2: left to right.
  auto across = MakeGradientImage(RGB(255, 0, 0), RGB(0, 0, 0), 3, 2, 2, 3);
  // A COLORREF has red in its lowest byte, the image has it in byte 2, so RGB(255, 0, 0) reads
  // back as 0xFF0000. The mask drops the top byte.
  EXPECT_EQ(GetPixelColor(*across, 0, 0) & 0xFFFFFF, 0xFF0000u);
  // The division rounds towards zero: -255 / 2 is -127, which leaves 128, or 0x80.
  EXPECT_EQ(GetPixelColor(*across, 1, 1) & 0xFFFFFF, 0x800000u);  // 255 + (0 - 255) x 1 / 2
  EXPECT_EQ(GetPixelColor(*across, 2, 0) & 0xFFFFFF, 0x000000u);
}

TEST(MenuXP, LoadMenuBarBuildsOwnerDrawnPopups) {
  RegisterTestMenu();
  CMenuXP bar;
  // An id that was never registered makes the load fail, and the same object can still load a menu
  // afterwards.
  EXPECT_FALSE(bar.LoadMenuBar(12345, 0, 0, 0, 0, nullptr));
  ASSERT_TRUE(bar.LoadMenuBar(kMenuId, 2, RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), nullptr));
  ASSERT_EQ(bar.GetMenuItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const CMenu::Item* item = bar.GetItem(i);
    EXPECT_EQ(item->flags & (MF_OWNERDRAW | MF_POPUP), MF_OWNERDRAW | MF_POPUP);
    ASSERT_NE(bar.GetItemRecord(i), nullptr);
    EXPECT_EQ(bar.GetItemRecord(i)->marker, kMenuXPItemMarker);
    // The template gives pop-ups the id 0; their records are numbered from 1 by position instead.
    EXPECT_EQ(bar.GetItemRecord(i)->id, static_cast<UINT>(i + 1));
  }
  EXPECT_EQ(bar.GetItemRecord(0)->text, "&File");
  EXPECT_EQ(bar.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
  CMenuXP* file = bar.GetSubMenuXP(0);
  ASSERT_NE(file, nullptr);
  // The style given to the bar is handed down to its sub-menus.
  EXPECT_EQ(file->GetStyle(), 2);
  ASSERT_EQ(file->GetMenuItemCount(), 4);
  EXPECT_EQ(file->GetMenuItemID(0), 11u);
  EXPECT_TRUE(file->GetItemRecord(1)->separator);
  EXPECT_EQ(file->GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  // Loading follows nested pop-ups: "Recent" inside "&File" is a CMenuXP of its own.
  ASSERT_NE(file->GetSubMenuXP(3), nullptr);
  EXPECT_EQ(file->GetSubMenuXP(3)->GetMenuItemID(0), 13u);

  // Appending: pending breaks go to the next item only; accelerators extend
  // the text.
  file->AddBreak();
  const ACCEL accel{FVIRTKEY | FCONTROL, 'S', 14};
  ASSERT_TRUE(file->AppendItem(0, std::make_unique<CMenuXPItem>(14, "&Save"), &accel));
  ASSERT_TRUE(file->AppendItem(0, std::make_unique<CMenuXPItem>(15, "Save &as")));
  // Positions 0 to 3 came from the template, so the first appended item is number 4. The
  // accelerator is set off by a tab.
  EXPECT_EQ(file->GetItemRecord(4)->text, "&Save\tCtrl+S");
  EXPECT_EQ(file->GetMenuState(4, MF_BYPOSITION) & MF_MENUBREAK, MF_MENUBREAK);
  EXPECT_EQ(file->GetMenuState(5, MF_BYPOSITION) & MF_MENUBREAK, 0u);

  bar.Clear();
  // After Clear there is no menu left to count, hence -1 and not the 0 of an empty menu. The
  // sub-menus go too, so the pointer in file must not be used from here on.
  EXPECT_EQ(bar.GetMenuItemCount(), -1);
  EXPECT_EQ(bar.GetSubMenuCount(), 0);
}

TEST(MenuXP, MeasuringFollowsTheRecordKind) {
  CMenuXP menu;
  auto side = std::make_unique<CMenuXPItem>(0, "Side");
  side->sideBar = true;
  auto icons = std::make_unique<CMenuXPItem>(2, "Icon");
  icons->iconOnly = true;
  menu.AppendItem(0, std::move(side));
  menu.AppendItem(0, CMenuXPItem::Separator());
  menu.AppendItem(0, std::move(icons));
  menu.AppendItem(0, std::make_unique<CMenuXPItem>(3, "A rather long text"));
  menu.AppendItem(0, std::make_unique<CMenuXPItem>(4, "A"));
  // Reported widths carry + 1 - check, to make up for the check mark column the system adds to
  // owner-drawn items. The side bar, 16 wide, therefore reports 17 - check.
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  auto measure = [&](int position) {
    MEASUREITEMSTRUCT m;
    // itemData holds the address of the item's record, and that is how MeasureItem finds out what
    // to measure.
    m.itemData = menu.GetItem(position)->data;
    menu.MeasureItem(m);
    return std::make_pair(static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight));
  };
  EXPECT_EQ(measure(0), std::make_pair(16 + 1 - check, 0));
  EXPECT_EQ(measure(1).second, GetSystemMetrics(SM_CYMENUCHECK) / 2);
  const auto iconOnly = measure(2);
  // An icon-only item is square before the correction, so its width is its height + 1 - check.
  EXPECT_EQ(iconOnly.first, iconOnly.second + 1 - check);
  EXPECT_GE(iconOnly.second, 20);
  const auto longer = measure(3);
  const auto shorter = measure(4);
  EXPECT_GT(longer.first, shorter.first);
  EXPECT_GE(shorter.first, 2 * 16 + 18 + 1 - check);
  EXPECT_EQ(shorter.second, 20);  // icon size + 4
  // Items of other records are left alone.
  MEASUREITEMSTRUCT other;
  CMenuXPItem foreign;
  foreign.marker = 0;
  other.itemData = reinterpret_cast<ULONG_PTR>(&foreign);
  menu.MeasureItem(other);
  // The width is still the 0 the struct started with: a record without the right marker is passed
  // over before anything is written.
  EXPECT_EQ(other.itemWidth, 0u);
}

TEST(MenuXP, DrawingShowsSelectionChecksAndSeparators) {
  CMenuXP menu;
  menu.SetColors(RGB(250, 250, 250), RGB(0, 0, 180), RGB(200, 200, 200));
  menu.AppendItem(0, std::make_unique<CMenuXPItem>(1, "Item"));
  menu.AppendItem(0, CMenuXPItem::Separator());
  Canvas canvas(120, 60, 32);
  // Each call paints a band of its own, 0 to 20, 20 to 40 and 40 to 46, so one canvas serves all
  // three checks.
  auto draw = [&](int position, UINT state, RECT rect) {
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_MENU;
    d.itemState = state;
    d.hDC = canvas.dc.get();
    d.rcItem = rect;
    d.itemData = menu.GetItem(position)->data;
    menu.DrawItem(d);
  };
  draw(0, ODS_SELECTED, RECT{0, 0, 120, 20});
  // x = 100 lies to the right of the short text, where only the selection colour shows.
  EXPECT_EQ(canvas.dc->GetPixel(100, 3), RGB(0, 0, 180));
  draw(0, ODS_CHECKED, RECT{0, 20, 120, 40});
  // Style 0: the checked item's icon column is the background raised by 2,
  // with a check mark in the text colour.
  EXPECT_EQ(canvas.dc->GetPixel(100, 23), RGB(250, 250, 250));
  EXPECT_EQ(canvas.dc->GetPixel(1, 30), RGB(252, 252, 252));
  EXPECT_EQ(canvas.dc->GetPixel(0, 30), GetSysColor(COLOR_BTNSHADOW));  // the sunken edge
  // Counting black pixels in the 20 x 20 icon column proves that a mark is there without tying the
  // test to its exact shape.
  int dark = 0;
  for (int x = 0; x < 20; ++x) {
    for (int y = 20; y < 40; ++y) dark += canvas.dc->GetPixel(x, y) == RGB(0, 0, 0);
  }
  EXPECT_GT(dark, 5);
  draw(1, 0, RECT{0, 40, 120, 46});
  // The separator is a dark row with a light row under it, near the middle of its band of 6 rows.
  EXPECT_EQ(canvas.dc->GetPixel(50, 42), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(canvas.dc->GetPixel(50, 43), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(MenuXP, TheSideBarIsAGradientWithItsCaptionBottomUp) {
  CMenuXP menu;
  auto side = std::make_unique<CMenuXPItem>(0, "Corvala");
  side->sideBar = true;
  menu.AppendItem(0, std::move(side));
  Canvas canvas(24, 200, 32);
  DRAWITEMSTRUCT d;
  d.CtlType = ODT_MENU;
  d.hDC = canvas.dc.get();
  d.rcItem = RECT{0, 0, 24, 200};
  d.itemData = menu.GetItem(0)->data;
  menu.DrawItem(d);
  // The ramp: the start colour at the bottom, the end colour at the top.
  EXPECT_EQ(canvas.dc->GetPixel(23, 199), kMenuSideBarStart);
  EXPECT_EQ(canvas.dc->GetPixel(23, 0), kMenuSideBarEnd);
  // White caption pixels lie in a column band near the left, in the lower
  // part, and none above the text's length.
  int white = 0;
  // Starts at the canvas height, so a caption that is not drawn at all would leave 200 and pass
  // the last check; the count of white pixels catches that case.
  int highest = 200;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 24; ++x) {
      if (canvas.dc->GetPixel(x, y) == RGB(255, 255, 255)) {
        ++white;
        highest = std::min(highest, y);
        EXPECT_GE(x, 2);
      }
    }
  }
  EXPECT_GT(white, 20);
  // The text runs upwards from the bottom, so even 140 pixels of it would reach only to row 200 -
  // 140 = 60.
  EXPECT_GT(highest, 60);  // "Corvala" is well under 140 pixels long
}


TEST(MenuXP, MnemonicsExecuteOneAndCycleSeveral) {
  RegisterTestMenu();
  CMenuXP bar;
  ASSERT_TRUE(bar.LoadMenuBar(kMenuId, 0, 0, 0, 0, nullptr));
  CMenuXP* edit = bar.GetSubMenuXP(1);  // &Find, &Fill, Copy
  ASSERT_NE(edit, nullptr);
  // Nothing highlighted: the first of two; a single match executes.
  EXPECT_EQ(bar.OnMenuChar('f', edit), MakeMenuCharResult(0, MNC_SELECT));
  // The result carries the position, not the command id: the separator counts, so E&xit is at 2.
  // The high word tells the menu whether to select or execute.
  EXPECT_EQ(bar.OnMenuChar('x', bar.GetSubMenuXP(0)), MakeMenuCharResult(2, MNC_EXECUTE));
  // No match gives 0, which the system reads as MNC_IGNORE.
  EXPECT_EQ(bar.OnMenuChar('z', edit), 0);

  // While tracked: each keystroke moves to the next match, wrapping.
  class Owner : public CWindow {
   public:
    CMenuXP* menu = nullptr;
    std::vector<UINT> commands;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      // The low word of wParam is the typed character and lParam the active menu. The bar answers
      // for its sub-menu, as in the direct calls above.
      if (message == WM_MENUCHAR) return menu->OnMenuChar(LOWORD(wParam), reinterpret_cast<CMenu*>(lParam));
      if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
      return CWindow::WindowProc(message, wParam, lParam);
    }
  } owner;
  owner.menu = &bar;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}));
  std::vector<int> highlights;
  // The first key is a capital F and still finds &Find, since case does not matter.
  MenuDriver driver({[] { SendKey(Qt::Key_F, "F"); },
                     [&] { highlights.push_back(GetMenuHighlight(0)); },
                     [] { SendKey(Qt::Key_F, "f"); },
                     [&] { highlights.push_back(GetMenuHighlight(0)); },
                     [] { SendKey(Qt::Key_F, "f"); },
                     [&] { highlights.push_back(GetMenuHighlight(0)); },
                     [] { SendKey(Qt::Key_Return); }});
  edit->TrackPopupMenu(0, 10, 10, &owner);
  // Find, Fill and then Find again, as Copy at position 2 has no mnemonic to stop at. Return then
  // runs the highlighted Find, whose id is 21.
  EXPECT_EQ(highlights, (std::vector<int>{0, 1, 0}));
  PumpPending();
  EXPECT_EQ(owner.commands, (std::vector<UINT>{21}));
}

// ---- context menus ----

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeTopWindow(m_owner)); }
  void TearDown() override {
    m_owner.DestroyWindow();
    PumpPending();
  }
  GraphPopupItems Items(int count) {
    GraphPopupItems items;
    for (int i = 0; i < count; ++i) {
      auto item = std::make_unique<CGraphPopupMenuItem>();
      // Ids start at 500, so a command id cannot be mistaken for a position.
      item->id = static_cast<UINT>(500 + i);
      item->text = "Item " + std::to_string(i);
      items.push_back(std::move(item));
    }
    return items;
  }
  RecordingWindow m_owner;
};

TEST_F(PopupTest, MoreThanAThousandItemsAreNotShown) {
  GraphPopupItems items = Items(kGraphPopupMaxItems + 1);
  bool opened = false;
  // This step runs only if a menu comes up, so opened stays false when the list is refused.
  MenuDriver driver({[&] { opened = true; }});
  EXPECT_FALSE(TrackGraphPopupMenu(&m_owner, 10, 10, items, {}, -1, 0, 0, {}));
  PumpPending();
  EXPECT_FALSE(opened);
  EXPECT_EQ(items.size(), static_cast<size_t>(kGraphPopupMaxItems + 1));  // untouched

  CGraphPopupMenu menu;
  // AppendItem returns the position of the new item, or -1 once the limit is reached. Separators
  // count against the same limit, so AddSeparator fails as well.
  for (int i = 0; i < kGraphPopupMaxItems; ++i) ASSERT_EQ(menu.AppendItem(static_cast<UINT>(i + 1), "x"), i);
  EXPECT_EQ(menu.AppendItem(5000, "one too many"), -1);
  EXPECT_EQ(menu.AddSeparator(), -1);
}

TEST_F(PopupTest, ChosenCommandsReachTheOwnerAndGreyedOnesDoNot) {
  GraphPopupItems items = Items(3);
  items[1]->enabled = FALSE;
  items[2]->accelerator = "Ctrl+K";
  // Down, Down (the greyed one), Enter: nothing; Down, Enter: the third.
  std::vector<UINT> checked;
  // A greyed item can be highlighted, but Return on it neither sends a command nor closes the
  // menu, so the steps that follow still find it open.
  MenuDriver driver({[] { SendKey(Qt::Key_Down); },
                     [] { SendKey(Qt::Key_Down); },
                     [] { SendKey(Qt::Key_Return); },
                     [&] {
                       // The states have to be read in here, while the menu is being tracked.
                       CMenu* menu = GetTrackedMenu(0);
                       for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
                         if (menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) {
                           checked.push_back(static_cast<UINT>(i));
                         }
                       }
                       EXPECT_EQ(menu->GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
                     },
                     [] { SendKey(Qt::Key_Down); },
                     [] { SendKey(Qt::Key_Return); }});
  EXPECT_TRUE(TrackGraphPopupMenu(&m_owner, 60, 60, items, {}, 2, 150, 0, {}));
  EXPECT_EQ(checked, (std::vector<UINT>{2}));
  PumpUntil([&] { return !m_owner.Of(WM_COMMAND).empty(); });
  // Exactly one command shows that Return on the greyed item sent nothing.
  ASSERT_EQ(m_owner.Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(m_owner.Of(WM_COMMAND)[0].wParam), 502u);
  // keepItems 0: the items are back in the caller's list.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]->id, 502u);
  // The records come back as they were shown: the check set for position 2 is still in the item
  // and would be there if the list were used again.
  EXPECT_TRUE(items[2]->checked);

  // keepItems 1: the menu deletes them.
  MenuDriver cancel({[] { SendKey(Qt::Key_Escape); }});
  // Escape makes the call return FALSE, yet the items are taken all the same. With keepItems 1 the
  // caller must not hold on to pointers into the list, whatever the result.
  EXPECT_FALSE(TrackGraphPopupMenu(&m_owner, 60, 60, items, {}, -1, 0, 1, {}));
  EXPECT_TRUE(items.empty());
}

TEST_F(PopupTest, ItemsMeasureToTheirPicturesAndTheMinimumWidth) {
  const auto folder = corvala::testing::MakeTempDir("popup");
  WriteFramedBmp(folder / "pic.UI", 24, 30, RGB(0, 128, 0), RGB(255, 0, 255));
  CGraphPopupMenu menu;
  menu.SetPictureFolder(folder.string());
  // The item names its picture without the extension; the file written above is pic.UI.
  menu.AppendItem(1, "With picture", "pic");
  menu.AppendItem(2, "Plain");
  menu.AddSeparator();
  auto measure = [&](int index) {
    MEASUREITEMSTRUCT m;
    // For this menu class itemData is the address of a CGraphPopupMenuItem, which GetMenuItem
    // returns directly.
    m.itemData = reinterpret_cast<ULONG_PTR>(menu.GetMenuItem(index));
    menu.MeasureItem(m);
    return std::make_pair(static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight));
  };
  EXPECT_EQ(measure(0).second, 34);  // picture height + 4
  EXPECT_EQ(measure(2).second, 4);
  EXPECT_GT(measure(1).second, 8);
  // The minimum applies when an item is measured, so it also reaches items appended before this
  // call. "Plain" is narrower than 400 and reports 401 less the check mark's width.
  menu.SetMinWidth(400);
  EXPECT_EQ(measure(1).first, 400 + 1 - GetSystemMetrics(SM_CXMENUCHECK));

  // Drawing: the picture keyed onto the background, the separator band.
  Canvas canvas(200, 40, 32);
  DRAWITEMSTRUCT d;
  d.CtlType = ODT_MENU;
  d.hDC = canvas.dc.get();
  d.rcItem = RECT{0, 0, 200, 34};
  d.itemData = reinterpret_cast<ULONG_PTR>(menu.GetMenuItem(0));
  menu.DrawItem(d);
  // The picture starts at x = 2 and is 24 wide, so its middle is at 14; row 17 is the middle of
  // the 34 rows.
  EXPECT_EQ(canvas.dc->GetPixel(2 + 12, 17), RGB(0, 128, 0));
  // The corner belongs to the picture's frame in the key colour, which is left out so that the
  // menu's background shows.
  EXPECT_EQ(canvas.dc->GetPixel(2, 2), GetSysColor(COLOR_MENU));  // the keyed corner
  d.rcItem = RECT{0, 34, 200, 38};
  d.itemData = reinterpret_cast<ULONG_PTR>(menu.GetMenuItem(2));
  menu.DrawItem(d);
  // The separator fills rows 34 to 37, and its two band colours are the middle rows 35 and 36.
  EXPECT_EQ(canvas.dc->GetPixel(50, 35), kPopupBandTop);
  EXPECT_EQ(canvas.dc->GetPixel(50, 36), kPopupBandBottom);
}

}  // namespace

namespace {

// The width the menu font gives a text as shown (mnemonic marks dropped).
int MenuTextWidth(std::string_view shown) {
  // Measures with the menus' own font, so the expected widths follow whatever font the system has
  // instead of being fixed numbers.
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CreateMenuFont();
  screen->SelectObject(font.get());
  return screen->GetTextExtent(shown).cx;
}

TEST(MenuXP, TextItemsMeasureThirtyEightPixelsPlusTheirText) {
  CMenuXP menu;
  const ACCEL save{FVIRTKEY | FCONTROL, 'S', 14};
  auto side = std::make_unique<CMenuXPItem>(0, "Side");
  side->sideBar = true;
  menu.AppendItem(0, std::make_unique<CMenuXPItem>(1, "Open"));
  menu.AppendItem(0, std::make_unique<CMenuXPItem>(2, "&Properties"));
  menu.AppendItem(0, std::make_unique<CMenuXPItem>(3, "&Save"), &save);
  menu.AppendItem(0, CMenuXPItem::Separator());
  menu.AppendItem(0, std::move(side));
  struct Case {
    int position;
    int width;
    int height;  // -1: the larger of icon size + 4 and the text's height
  };
  // With a check mark 13 pixels wide, 38 is 2 x 16 + 18 + 1 - 13, the same sum as the lower bound
  // in the measuring test above. The side bar has a width but no height, the separator a height
  // but no width.
  const Case cases[] = {
      {0, 38 + MenuTextWidth("Open"), -1},
      {1, 38 + MenuTextWidth("Properties"), -1},
      // The accelerator text counts, a blank standing for the tab.
      {2, 38 + MenuTextWidth("Save Ctrl+S"), -1},
      {3, 0, GetSystemMetrics(SM_CYMENUCHECK) / 2},
      {4, kMenuXPIconSize + 1 - GetSystemMetrics(SM_CXMENUCHECK), 0},
  };
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CreateMenuFont();
  screen->SelectObject(font.get());
  // The height of a line depends on the font and not on the letters, so "Open" can stand for all
  // the text items.
  const int textHeight = static_cast<int>(screen->GetTextExtent("Open").cy);
  for (const Case& c : cases) {
    MEASUREITEMSTRUCT m;
    m.itemData = menu.GetItem(c.position)->data;
    menu.MeasureItem(m);
    EXPECT_EQ(static_cast<int>(m.itemWidth), c.width) << "item " << c.position;
    const int height = c.height >= 0 ? c.height : std::max(kMenuXPIconSize + 4, textHeight);
    EXPECT_EQ(static_cast<int>(m.itemHeight), height) << "item " << c.position;
  }
}

// The menus draw and measure in the system's menu font: a larger desktop
// menu font makes taller items.
TEST(MenuXP, MenusTakeTheSystemMenuFont) {
  // The font set for "QMenu" holds for the whole application. It is put back at the end, because
  // the height of 20 expected in another test would not hold with a font of 30 pixels.
  const QFont before = QApplication::font("QMenu");
  QFont large = before;
  large.setPixelSize(30);
  QApplication::setFont(large, "QMenu");
  const LOGFONT logFont = GetMenuLogFont();
  // A negative lfHeight gives the height of the characters and a positive one that of the whole
  // cell, so a pixel size of 30 becomes -30.
  EXPECT_EQ(logFont.lfHeight, -30);
  std::unique_ptr<CFont> font = CreateMenuFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetPixelSize(), 30);

  CMenuXP xp;
  EXPECT_EQ(xp.GetMenuFont().lfHeight, -30);
  xp.AppendItem(0, std::make_unique<CMenuXPItem>(1, "Open"));
  CGraphPopupMenu popup;
  popup.AppendItem(1, "Open");
  MEASUREITEMSTRUCT m;
  m.itemData = xp.GetItem(0)->data;
  xp.MeasureItem(m);
  // The text is now taller than icon size + 4 = 20, so it sets the height of the item.
  EXPECT_GE(static_cast<int>(m.itemHeight), 30);
  MEASUREITEMSTRUCT p;
  p.itemData = reinterpret_cast<ULONG_PTR>(popup.GetMenuItem(0));
  popup.MeasureItem(p);
  // CGraphPopupMenu adds 8 pixels to the text's height, which makes at least 38 here.
  EXPECT_GE(static_cast<int>(p.itemHeight), 30 + 8);
  QApplication::setFont(before, "QMenu");
}

}  // namespace
