// Sub-menus of the owner-drawn menus while tracked: hovering, clicking or
// Right on a pop-up item opens its sub-menu with its items; Left and Escape
// close it again; a command chosen in the sub-menu reaches the owner.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/menu.h"
#include "skin/controls/graph_popup_menu.h"
#include "skin/controls/menu_xp.h"
#include "skin/controls/tests/control_test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace {

using namespace control_test;

constexpr UINT kOpenId = 11;
constexpr UINT kExitId = 12;
constexpr UINT kRedId = 31;
constexpr UINT kBlueId = 32;
// The pop-up item's position in the top menu.
constexpr int kTagsPosition = 1;

void SubmenuKey(int key) {
  const int depth = GetMenuDepth();
  CWindow* window = depth >= 0 ? GetMenuWindow(depth) : nullptr;
  if (!window) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(window->GetWidget(), &press);
}

// A mouse event at the centre of an item of the open menu at that depth.
void SubmenuMouse(QEvent::Type type, int level, int index) {
  CWindow* window = GetMenuWindow(level);
  const RECT item = GetMenuItemRect(level, index);
  if (!window || item.IsEmpty()) return;
  const QPoint global((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  QWidget* widget = window->GetWidget();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton)
                                                                     : Qt::MouseButtons(Qt::NoButton);
  QMouseEvent event(type, widget->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// What the steps saw of the sub-menu after each gesture.
struct Seen {
  int depth = -2;
  int subItems = -1;      // items of the open sub-menu
  bool itemShown = false;  // its second item has a place on the screen
};

Seen Look() {
  Seen seen;
  seen.depth = GetMenuDepth();
  CMenu* sub = GetTrackedMenu(1);
  seen.subItems = sub ? sub->GetMenuItemCount() : -1;
  seen.itemShown = !GetMenuItemRect(1, 1).IsEmpty();
  return seen;
}

// Runs the gestures inside a tracked menu: hover, Left, Right, Escape,
// click, and at last a click on the sub-menu's second item.
std::vector<Seen> RunGestures(const std::function<void()>& track) {
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back(Look()); };
  MenuDriver driver({[] { SubmenuMouse(QEvent::MouseMove, 0, kTagsPosition); }, look,
                     [] { SubmenuKey(Qt::Key_Left); }, look,
                     [] { SubmenuKey(Qt::Key_Right); }, look,
                     [] { SubmenuKey(Qt::Key_Escape); }, look,
                     [] { SubmenuMouse(QEvent::MouseButtonPress, 0, kTagsPosition); },
                     [] { SubmenuMouse(QEvent::MouseButtonRelease, 0, kTagsPosition); }, look,
                     [] { SubmenuMouse(QEvent::MouseMove, 1, 1); },
                     [] { SubmenuMouse(QEvent::MouseButtonPress, 1, 1); },
                     [] { SubmenuMouse(QEvent::MouseButtonRelease, 1, 1); }});
  track();
  EXPECT_FALSE(driver.Cancelled());
  return seen;
}

class Submenus : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeTopWindow(m_owner)); }
  void TearDown() override {
    m_owner.DestroyWindow();
    PumpPending();
  }
  std::vector<UINT> Commands() {
    PumpPending();
    std::vector<UINT> ids;
    for (const Msg& m : m_owner.Of(WM_COMMAND)) ids.push_back(LOWORD(m.wParam));
    return ids;
  }
  RecordingWindow m_owner;
};

void ExpectGestures(const std::vector<Seen>& seen, const char* kind) {
  // hover: open; Left: closed; Right: open; Escape: closed; click: open.
  const int depths[] = {1, 0, 1, 0, 1};
  ASSERT_EQ(seen.size(), std::size(depths)) << kind;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].depth, depths[i]) << kind << " gesture " << i;
    if (depths[i] == 1) {
      EXPECT_EQ(seen[i].subItems, 2) << kind << " gesture " << i;
      EXPECT_TRUE(seen[i].itemShown) << kind << " gesture " << i;
    }
  }
}

TEST_F(Submenus, OpenCloseAndChooseInEveryMenuKind) {
  struct Kind {
    const char* name;
    std::function<void(CWindow&)> track;
  };
  const Kind kinds[] = {
      {"CMenuXP",
       [](CWindow& owner) {
         CMenuXP menu;
         menu.AppendItem(0, std::make_unique<CMenuXPItem>(kOpenId, "&Open"));
         auto sub = std::make_unique<CMenuXP>();
         sub->AppendItem(0, std::make_unique<CMenuXPItem>(kRedId, "Red"));
         sub->AppendItem(0, std::make_unique<CMenuXPItem>(kBlueId, "Blue"));
         menu.AppendPopup(0, std::make_unique<CMenuXPItem>(0, "&Tags"), std::move(sub));
         menu.AppendItem(0, std::make_unique<CMenuXPItem>(kExitId, "E&xit"));
         menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 80, 80, &owner);
       }},
      {"CGraphPopupMenu",
       [](CWindow& owner) {
         CGraphPopupMenu tags;
         tags.AppendItem(kRedId, "Red");
         tags.AppendItem(kBlueId, "Blue");
         GraphPopupItems items;
         auto open = std::make_unique<CGraphPopupMenuItem>();
         open->id = kOpenId;
         open->text = "Open";
         items.push_back(std::move(open));
         auto popup = std::make_unique<CGraphPopupMenuItem>();
         popup->text = "Tags";
         popup->subMenu = &tags;
         items.push_back(std::move(popup));
         auto exit = std::make_unique<CGraphPopupMenuItem>();
         exit->id = kExitId;
         exit->text = "Exit";
         items.push_back(std::move(exit));
         TrackGraphPopupMenu(&owner, 80, 80, items, {}, -1, 0, TRUE, {});
       }},
  };
  for (const Kind& kind : kinds) {
    m_owner.messages.clear();
    const std::vector<Seen> seen = RunGestures([&] { kind.track(m_owner); });
    ExpectGestures(seen, kind.name);
    EXPECT_EQ(Commands(), (std::vector<UINT>{kBlueId})) << kind.name;
  }
}

}  // namespace
