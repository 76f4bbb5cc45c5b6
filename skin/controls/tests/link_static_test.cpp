// The link static: a long text cut at 300 pixels and kept right-aligned,
// one notification per button release, and the hover state ending when the
// mouse leaves.

#include <gtest/gtest.h>

#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/controls/link_static.h"

namespace {

// Creates link statics in a parent that records notifications, then checks the cut text, the
// placed rectangle and the reaction to mouse messages. Those messages are sent straight to the
// link, but its notification is posted, so PumpPending has to run before the records are read.
constexpr UINT kLinkClicked = 0xFBB;

class Receiver : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kLinkClicked) {
      ids.push_back(static_cast<int>(wParam));
      positions.push_back(lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  // Both lists grow together: entry i of one belongs to entry i of the other.
  std::vector<int> ids;
  std::vector<LPARAM> positions;
};

TEST(LinkStatic, CutsALongTextAndKeepsItsRightEdge) {
  Receiver parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 800, 100}));
  CLinkStatic link(0xEBDFD9, 0, 0xCC);
  const std::string term(40, 'W');
  const RECT rect{100, 3, 700, 23};
  ASSERT_TRUE(link.Create("Search the web for \"" + term + "\"", WS_CHILD | WS_VISIBLE | 0x10F, rect, &parent, 1230));
  EXPECT_LE(link.GetMeasuredWidth(), kLinkTextMaxWidth);
  // The lower bound catches a cut that takes away far too much.
  EXPECT_GT(link.GetMeasuredWidth(), 200);
  ASSERT_GE(link.GetText().size(), 4u);
  // The dots go in before the closing quote, so the shortened term still reads as quoted.
  EXPECT_EQ(link.GetText().substr(link.GetText().size() - 4), "...\"");
  EXPECT_EQ(link.GetWindowText(), link.GetText());
  RECT placed{};
  link.GetWindowRect(&placed);
  parent.ScreenToClient(&placed);
  // The left edge moves to fit the text. A measured width of 290 would put it at 700 - 290 - 20 =
  // 390.
  EXPECT_EQ(placed.left, 700 - link.GetMeasuredWidth() - 20);
  EXPECT_EQ(placed.top, 3);

  // A short text is kept whole.
  CLinkStatic shortLink(0xEBDFD9, 0, 0xCC);
  ASSERT_TRUE(shortLink.Create("Search", WS_CHILD | WS_VISIBLE, rect, &parent, 7));
  EXPECT_EQ(shortLink.GetText(), "Search");
}

TEST(LinkStatic, NotifiesOncePerReleaseAndLeavesHover) {
  Receiver parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 60}));
  CLinkStatic link(0xEBDFD9, 0, 0xCC);
  ASSERT_TRUE(link.Create("Search the web", WS_CHILD | WS_VISIBLE, RECT{0, 10, 380, 30}, &parent, 1230));
  link.SetNotify(parent.GetSafeHwnd(), kLinkClicked);
  link.SendMessage(WM_MOUSEMOVE, 0, MakePointLParam(2, 2));
  EXPECT_TRUE(link.IsHovered());
  link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(2, 2));
  PumpPending();
  EXPECT_TRUE(parent.ids.empty());  // a press alone posts nothing
  link.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(2, 2));
  PumpPending();
  ASSERT_EQ(parent.ids, (std::vector<int>{1230}));
  RECT screen{};
  link.GetWindowRect(&screen);
  // The left edge is in the high word and the bottom in the low word: left 5 and bottom 30 would
  // give 5 x 65536 + 30 = 327710.
  EXPECT_EQ(parent.positions[0], static_cast<LPARAM>((screen.left << 16) | (screen.bottom & 0xFFFF)));
  EXPECT_FALSE(link.IsHovered());
  // The release has already ended the hover, so it is started again; otherwise the leave message
  // would have nothing to change.
  link.SendMessage(WM_MOUSEMOVE, 0, MakePointLParam(2, 2));
  link.SendMessage(WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(link.IsHovered());
}

}  // namespace
