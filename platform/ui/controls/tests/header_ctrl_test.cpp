// The column header: items through its messages, layout, visual order,
// divider dragging, pressed items and clicks, dragging columns to a new
// place, owner-drawn items.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"

namespace {

// What the parent heard: notices with their item and width or order.
struct Notice {
  UINT code;
  int item;
  int value;  // cxy for width notices, iOrder for HDN_ENDDRAG, else 0
};

class HeaderParent : public CWindow {
 public:
  std::vector<Notice> notices;
  std::vector<DRAWITEMSTRUCT> draws;
  // Consulted after the notice is recorded, so a refused notice still shows up in notices. Left
  // empty, it makes the parent answer 0 to everything.
  std::function<LRESULT(UINT code)> answer;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      // Read as an NMHEADER whatever the code, so this parent suits only children whose notices
      // have that layout.
      const auto* header = reinterpret_cast<const NMHEADER*>(lParam);
      int value = 0;
      // A notice without an item keeps value 0.
      if (header->pitem) value = header->hdr.code == HDN_ENDDRAG ? header->pitem->iOrder : header->pitem->cxy;
      notices.push_back({header->hdr.code, header->iItem, value});
      return answer ? answer(header->hdr.code) : 0;
    }
    if (message == WM_DRAWITEM) {
      // Copied, because lParam points at the sender's data, which need not outlive the call.
      draws.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  // Drops item and width so that a whole sequence of notices can be compared in one expectation.
  std::vector<UINT> Codes() const {
    std::vector<UINT> out;
    for (const Notice& n : notices) out.push_back(n.code);
    return out;
  }
};

// Delivers the event straight to the widget with sendEvent, so the handlers have run when this
// returns. x and y are widget coordinates. `buttons` is the state after the event: a release
// passes Qt::NoButton there, while the event's own button is still the left one. A move has no
// button of its own.
void Mouse(CWindow& w, QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
  QWidget* widget = w.GetWidget();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(x, y), QPointF(widget->mapToGlobal(QPoint(x, y))), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 200}));
  }
  // Gives three columns of 100 at 0-100, 100-200 and 200-300 in a header 400 wide, so x from 300
  // on lies beyond the last column. The tests' mouse positions rest on these numbers.
  void MakeHeader(DWORD style = HDS_BUTTONS) {
    ASSERT_TRUE(m_header.Create(&m_parent, WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 400, 20}, 9));
    const char* names[3] = {"Name", "Size", "Date"};
    for (int i = 0; i < 3; ++i) {
      HDITEM item;
      item.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM | HDI_FORMAT;
      // pszText is a mutable pointer because HDM_GETITEM writes through it; the cast lets a
      // literal serve as input.
      item.pszText = const_cast<char*>(names[i]);
      item.cxy = 100;
      item.lParam = 10 + i;
      item.fmt = HDF_STRING;
      ASSERT_EQ(m_header.SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
    }
  }
  // Takes the item's index, not its visual place; the two differ once the columns have been
  // reordered.
  RECT ItemRect(int i) {
    RECT r{};
    m_header.SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }

  HeaderParent m_parent;
  CHeaderCtrl m_header;
};

TEST_F(HeaderTest, ItemsThroughMessages) {
  MakeHeader();
  EXPECT_EQ(m_header.SendMessage(HDM_GETITEMCOUNT), 3);
  char text[8] = {};
  HDITEM item;
  item.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM | HDI_FORMAT | HDI_ORDER;
  item.pszText = text;
  item.cchTextMax = 3;  // cut to two characters and the NUL
  ASSERT_TRUE(m_header.SendMessage(HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "Si");
  EXPECT_EQ(item.cxy, 100);
  EXPECT_EQ(item.lParam, 11);
  EXPECT_EQ(item.fmt, HDF_STRING);
  EXPECT_EQ(item.iOrder, 1);
  // Three items have the indices 0 to 2, so 3 is the first one refused.
  EXPECT_FALSE(m_header.SendMessage(HDM_GETITEM, 3, reinterpret_cast<LPARAM>(&item)));

  const RECT r = ItemRect(1);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 20);

  HDITEM change;
  change.mask = HDI_WIDTH | HDI_FORMAT;
  change.cxy = 50;
  change.fmt = HDF_CENTER | HDF_OWNERDRAW;
  ASSERT_TRUE(m_header.SendMessage(HDM_SETITEM, 0, reinterpret_cast<LPARAM>(&change)));
  // Item 0 shrank from 100 to 50, and the items to its right move along with its edge.
  EXPECT_EQ(ItemRect(1).left, 50);

  // Inserting in the middle shifts the later items.
  HDITEM added;
  added.mask = HDI_TEXT | HDI_WIDTH;
  added.pszText = const_cast<char*>("New");
  added.cxy = 30;
  EXPECT_EQ(m_header.SendMessage(HDM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&added)), 1);
  // The old item 1 is now item 2 and starts after widths 50 and 30.
  EXPECT_EQ(ItemRect(2).left, 80);
  // An index past the end appends: there are four items by now, so the new one gets index 4.
  EXPECT_EQ(m_header.SendMessage(HDM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&added)), 4);
  // The higher index goes first; deleting item 1 before it would turn item 4 into item 3.
  EXPECT_TRUE(m_header.SendMessage(HDM_DELETEITEM, 4));
  EXPECT_TRUE(m_header.SendMessage(HDM_DELETEITEM, 1));
  EXPECT_EQ(m_header.SendMessage(HDM_GETITEMCOUNT), 3);

  // Layout: the header takes the top of the rectangle.
  RECT area{10, 5, 300, 200};
  WINDOWPOS pos;
  HDLAYOUT layout{&area, &pos};
  ASSERT_TRUE(m_header.SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.y, 5);
  // The width is that of the area, 300 - 10. The area's top then moves down by the header's
  // height, which leaves the rest for the parent's content.
  EXPECT_EQ(pos.cx, 290);
  EXPECT_EQ(pos.cy, CHeaderCtrl::kHeight);
  EXPECT_EQ(area.top, 5 + CHeaderCtrl::kHeight);

  // Visual order.
  int order[3] = {2, 0, 1};
  // The array is indexed by place and holds item indices, so {2, 0, 1} puts item 2 leftmost. Item
  // 0 follows at 100, the width of item 2.
  ASSERT_TRUE(m_header.SendMessage(HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
  EXPECT_EQ(ItemRect(2).left, 0);
  EXPECT_EQ(ItemRect(0).left, 100);
  EXPECT_EQ(m_header.SendMessage(HDM_ORDERTOINDEX, 0), 2);
  int bad[3] = {0, 0, 1};
  // Item 0 twice and item 2 missing is no permutation. The order set before must survive the
  // refusal, which the read-back checks.
  EXPECT_FALSE(m_header.SendMessage(HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
  int back[3] = {};
  ASSERT_TRUE(m_header.SendMessage(HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(back)));
  EXPECT_EQ(back[0], 2);
  // The count has to match the number of items; room for two of three is refused.
  EXPECT_FALSE(m_header.SendMessage(HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(back)));
}

TEST_F(HeaderTest, DraggingADividerResizesTheItem) {
  MakeHeader();
  Mouse(m_header, QEvent::MouseButtonPress, 101, 10, Qt::LeftButton);  // the first divider, 1 px off
  // x = 101 lies inside item 1, yet the press takes hold of the divider at 100, which belongs to
  // the item on its left.
  EXPECT_EQ(m_header.GetTrackedItem(), 0);
  Mouse(m_header, QEvent::MouseMove, 121, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseMove, 61, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseButtonRelease, 61, 10, Qt::NoButton);
  EXPECT_EQ(m_header.GetTrackedItem(), -1);
  // The 1 px between press and divider is kept through the drag: 121 gives width 120, and 61 gives
  // 60.
  EXPECT_EQ(ItemRect(0).right, 60);
  EXPECT_EQ(ItemRect(1).left, 60);
  // Each of the two moves asks with HDN_ITEMCHANGING before it reports HDN_ITEMCHANGED, so the
  // widths 120 and 60 stand at indices 1 and 3.
  const std::vector<UINT> want = {HDN_BEGINTRACK,   HDN_ITEMCHANGING, HDN_ITEMCHANGED, HDN_ITEMCHANGING,
                                  HDN_ITEMCHANGED, HDN_ENDTRACK};
  EXPECT_EQ(m_parent.Codes(), want);
  EXPECT_EQ(m_parent.notices[1].value, 120);
  EXPECT_EQ(m_parent.notices[3].value, 60);
  EXPECT_EQ(m_parent.notices[5].value, 60);

  // The parent may refuse a change, or the whole track.
  m_parent.notices.clear();
  // Only the width change is refused here; the track itself may begin, but the divider stays at
  // 60.
  m_parent.answer = [](UINT code) { return code == HDN_ITEMCHANGING ? 1 : 0; };
  Mouse(m_header, QEvent::MouseButtonPress, 60, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseMove, 90, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseButtonRelease, 90, 10, Qt::NoButton);
  EXPECT_EQ(ItemRect(0).right, 60);
  // Refusing HDN_BEGINTRACK means no item is tracked from the press on.
  m_parent.answer = [](UINT code) { return code == HDN_BEGINTRACK ? 1 : 0; };
  Mouse(m_header, QEvent::MouseButtonPress, 60, 10, Qt::LeftButton);
  EXPECT_EQ(m_header.GetTrackedItem(), -1);
  Mouse(m_header, QEvent::MouseButtonRelease, 60, 10, Qt::NoButton);
}

TEST_F(HeaderTest, PressAndClick) {
  MakeHeader();
  // The middle of item 1, well away from the dividers at 100 and 200, so that this is a press and
  // not a track.
  Mouse(m_header, QEvent::MouseButtonPress, 150, 10, Qt::LeftButton);
  EXPECT_EQ(m_header.GetPressedItem(), 1);
  Mouse(m_header, QEvent::MouseButtonRelease, 150, 10, Qt::NoButton);
  EXPECT_EQ(m_header.GetPressedItem(), -1);
  ASSERT_EQ(m_parent.Codes(), std::vector<UINT>{HDN_ITEMCLICK});
  EXPECT_EQ(m_parent.notices[0].item, 1);
  // Released over another item: no click.
  m_parent.notices.clear();
  Mouse(m_header, QEvent::MouseButtonPress, 150, 10, Qt::LeftButton);
  // The header was made without HDS_DRAGDROP, so moving onto item 2 starts no column drag either,
  // and no notice at all is expected.
  Mouse(m_header, QEvent::MouseMove, 250, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseButtonRelease, 250, 10, Qt::NoButton);
  EXPECT_TRUE(m_parent.notices.empty());
}

TEST_F(HeaderTest, DraggingAColumnReorders) {
  MakeHeader(HDS_BUTTONS | HDS_DRAGDROP);
  Mouse(m_header, QEvent::MouseButtonPress, 50, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseMove, 150, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseMove, 250, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseButtonRelease, 250, 10, Qt::NoButton);
  ASSERT_EQ(m_parent.Codes(), (std::vector<UINT>{HDN_BEGINDRAG, HDN_ENDDRAG}));
  EXPECT_EQ(m_parent.notices[1].item, 0);
  // For HDN_ENDDRAG the value is the new place: item 0 goes to place 2, behind items 1 and 2, and
  // so starts at 200.
  EXPECT_EQ(m_parent.notices[1].value, 2);
  EXPECT_EQ(m_header.GetOrderArray(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(ItemRect(0).left, 200);

  // A parent answering HDN_ENDDRAG with non-zero keeps the order.
  m_parent.notices.clear();
  m_parent.answer = [](UINT code) { return code == HDN_ENDDRAG ? 1 : 0; };
  // After the first drag x = 50 is over item 1, not item 0. The release at 350 is beyond the last
  // column.
  Mouse(m_header, QEvent::MouseButtonPress, 50, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseMove, 350, 10, Qt::LeftButton);
  Mouse(m_header, QEvent::MouseButtonRelease, 350, 10, Qt::NoButton);
  EXPECT_EQ(m_header.GetOrderArray(), (std::vector<int>{1, 2, 0}));
}

TEST_F(HeaderTest, OwnerDrawnItemsGoToTheParent) {
  MakeHeader();
  HDITEM change;
  // Only the format is in the mask, so the item keeps its width and its lParam 11, which must come
  // back as itemData.
  change.mask = HDI_FORMAT;
  change.fmt = HDF_OWNERDRAW;
  m_header.SendMessage(HDM_SETITEM, 1, reinterpret_cast<LPARAM>(&change));
  m_header.Invalidate();
  m_header.UpdateWindow();
  // The paint has to reach the parent before draws is read.
  PumpPending();
  ASSERT_FALSE(m_parent.draws.empty());
  // The header may paint more than once, so the latest draw counts. The reference points into the
  // vector and must not be used after the clear below.
  const DRAWITEMSTRUCT& draw = m_parent.draws.back();
  EXPECT_EQ(draw.CtlType, ODT_HEADER);
  EXPECT_EQ(draw.CtlID, 9u);
  EXPECT_EQ(draw.itemID, 1u);
  EXPECT_EQ(draw.itemState, 0u);
  EXPECT_EQ(draw.itemData, 11u);
  EXPECT_EQ(draw.rcItem.left, 100);
  EXPECT_EQ(draw.rcItem.right, 200);
  // Pressed: ODS_SELECTED.
  m_parent.draws.clear();
  // The button stays down during the repaint, since the item is drawn selected only while it is
  // pressed.
  Mouse(m_header, QEvent::MouseButtonPress, 150, 10, Qt::LeftButton);
  m_header.UpdateWindow();
  PumpPending();
  ASSERT_FALSE(m_parent.draws.empty());
  EXPECT_EQ(m_parent.draws.back().itemState, ODS_SELECTED);
  Mouse(m_header, QEvent::MouseButtonRelease, 150, 10, Qt::NoButton);
}

}  // namespace
