// The tree control: items and handles, expansion and selection with their
// notifications, geometry and hit testing, rows painted only through custom
// draw, and the control's own mouse and key handling.

#include "platform/ui/controls/tree_ctrl.h"
#include "platform/ui/gdi/system_colours.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/ui/gdi/pen_brush.h"
#include "testing/ui/canvas.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Runs a tree control inside a real parent window and checks its items, its notifications and its
// pixels. Changes go in through the control's methods, sent window messages or Qt mouse events;
// what comes back is read from item state, from the list the parent keeps of WM_NOTIFY messages,
// or from a canvas that PrintClient paints on. The parent can also refuse a change or add children
// while an item opens. Since the list keeps growing, tests clear it just before the step they
// examine. With this style root items have a button column of their own, so their labels don't
// start at x 0.
constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

// A parent that records the notifications it gets and can refuse changes.
class NotifyParent : public CWindow {
 public:
  // The action and the two handles stay zero for notifications that carry no tree data, such as
  // clicks.
  struct Notice {
    UINT code = 0;
    UINT action = 0;
    HTREEITEM oldItem = nullptr;
    HTREEITEM newItem = nullptr;
  };
  // Records first and answers afterwards, so a refused change still leaves its notice in the list.
  // An answer of 1 to a "changing" or "expanding" notice refuses it; 0 lets it go on.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      Notice notice;
      notice.code = header->code;
      // Deletions are dropped before they are recorded unless a test asks for them, so that lists
      // of selection and expansion codes stay free of them.
      if (header->code == TVN_DELETEITEM && !recordDeletions) return 0;
      // These codes come with an NMTREEVIEW behind the header. For other codes just the NMHDR may
      // be read, so the cast stays inside this condition.
      if (header->code == TVN_SELCHANGED || header->code == TVN_SELCHANGING || header->code == TVN_ITEMEXPANDING ||
          header->code == TVN_ITEMEXPANDED || header->code == TVN_DELETEITEM || header->code == TVN_BEGINDRAG) {
        const auto* tree = reinterpret_cast<const NMTREEVIEW*>(lParam);
        notice.action = tree->action;
        notice.oldItem = tree->itemOld.hItem;
        notice.newItem = tree->itemNew.hItem;
      }
      // Custom draw notices depend on when and how often the tree paints, which would make the
      // recorded sequence unpredictable.
      if (header->code != NM_CUSTOMDRAW) notices.push_back(notice);
      if (header->code == TVN_SELCHANGING && refuseSelection) return 1;
      if (header->code == TVN_ITEMEXPANDING && refuseExpansion) return 1;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const Notice& n : notices) codes.push_back(n.code);
    return codes;
  }
  std::vector<Notice> notices;
  bool refuseSelection = false;
  bool refuseExpansion = false;
  bool recordDeletions = false;
};

class TreeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent has to exist before the tree is created in it. With a row height of 20, row n
    // starts at y 20 * n, and the 200 pixel high tree holds ten rows; the tests' coordinates rely
    // on both.
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}));
    ASSERT_TRUE(tree.Create(&parent, kTreeStyle, RECT{0, 0, 200, 200}, 7));
    tree.SetItemHeight(20);
  }
  // Destroys the windows while the parent and tree objects are both still alive, before the
  // members themselves go.
  void TearDown() override { parent.DestroyWindow(); }

  // In a QAbstractScrollArea the viewport is the child widget that shows the content and receives
  // the mouse, so events sent to the outer widget would miss the rows.
  QWidget* Viewport() { return static_cast<QAbstractScrollArea*>(tree.GetWidget())->viewport(); }
  // Sends one event, not a whole click: a test pairs a press with a release. The event is handled
  // before the call returns.
  void Click(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    // Qt reports the buttons still down after the event, so a release no longer includes the
    // button that was let go.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(x, y), Viewport()->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport(), &event);
  }

  NotifyParent parent;
  CTreeCtrl tree;
};

TEST_F(TreeCtrlTest, InsertsWalksAndDeletesItemsByHandle) {
  const HTREEITEM b = tree.InsertItem("b");
  const HTREEITEM a = tree.InsertItem("a", 0, TVI_ROOT, TVI_FIRST);
  const HTREEITEM c = tree.InsertItem("c", 0, TVI_ROOT, b);
  // TVI_SORT looks for the place among the siblings a, b, c: "Bb" comes after "b" and before "c"
  // when case is ignored. Compared by character code it would come first, because "B" is less than
  // "a".
  ASSERT_NE(tree.InsertItem("Bb", 0, TVI_ROOT, TVI_SORT), nullptr);
  // The negative value shows that item data keeps its sign.
  const HTREEITEM child = tree.InsertItem("child", -5, c, TVI_LAST);
  ASSERT_NE(child, nullptr);
  // Root level: a, b, Bb (sorted without regard to case), c.
  std::vector<std::string> order;
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) order.push_back(tree.GetItemText(i));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "Bb", "c"}));
  EXPECT_EQ(tree.GetPrevSiblingItem(b), a);
  EXPECT_EQ(tree.GetParentItem(child), c);
  EXPECT_EQ(tree.GetParentItem(c), nullptr);
  EXPECT_EQ(tree.GetChildItem(c), child);
  EXPECT_EQ(tree.GetItemDepth(child), 1);
  EXPECT_EQ(tree.GetItemData(child), -5);
  EXPECT_EQ(tree.GetCount(), 5u);
  // Post-order: children before their parents, roots in their order.
  const HTREEITEM grandchild = tree.InsertItem("grandchild", 0, child, TVI_LAST);
  const HTREEITEM second = tree.InsertItem("second", 0, c, TVI_LAST);
  order.clear();
  // The walk goes down to the deepest first child before it names a parent. Under c this gives
  // grandchild, child, second and then c itself.
  for (HTREEITEM i = tree.GetFirstPostOrderItem(); i; i = tree.GetNextPostOrderItem(i)) {
    order.push_back(tree.GetItemText(i));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "Bb", "grandchild", "child", "second", "c"}));
  // Takes the two extra items out again, so that the count is back at 5 before c is deleted.
  ASSERT_TRUE(tree.DeleteItem(grandchild));
  ASSERT_TRUE(tree.DeleteItem(second));
  // Handles are small numbers that survive a 32-bit field.
  EXPECT_EQ(StampToHandle(HandleToStamp(child)), child);
  // Insertion after an item of another parent is refused.
  EXPECT_EQ(tree.InsertItem("x", 0, c, a), nullptr);
  // 999 was never handed out as a handle. An unknown parent gives null, just like the wrong
  // sibling above.
  EXPECT_EQ(tree.InsertItem("x", 0, reinterpret_cast<HTREEITEM>(999), TVI_LAST), nullptr);

  // Deleting c takes its child along, so the count drops from 5 to 3.
  EXPECT_TRUE(tree.DeleteItem(c));
  EXPECT_FALSE(tree.IsItem(c));
  EXPECT_FALSE(tree.IsItem(child));
  // A handle whose item is gone may still be asked for its text and gives an empty string.
  EXPECT_EQ(tree.GetItemText(child), "");
  EXPECT_EQ(tree.GetCount(), 3u);
  // A later item never takes a deleted item's handle.
  const HTREEITEM d = tree.InsertItem("d");
  EXPECT_NE(d, c);
  EXPECT_NE(d, child);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetRootItem(), nullptr);
  EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(TreeCtrlTest, ExpansionNotifiesAndCollapsingMovesTheSelectionUp) {
  const HTREEITEM top = tree.InsertItem("top");
  const HTREEITEM leaf = tree.InsertItem("leaf");
  // Nothing can open here, so Expand returns FALSE and the state bit is not set either.
  EXPECT_FALSE(tree.Expand(leaf, TVE_EXPAND));  // no children
  EXPECT_EQ(tree.GetItemState(leaf, TVIS_EXPANDED), 0u);
  const HTREEITEM inner = tree.InsertItem("inner", 0, top, TVI_LAST);
  const HTREEITEM deep = tree.InsertItem("deep", 0, inner, TVI_LAST);

  // Hidden items have no rectangle.
  RECT rect{};
  // inner exists but its parent top is still collapsed, so it has no row.
  EXPECT_FALSE(tree.GetItemRect(inner, &rect, FALSE));
  parent.refuseExpansion = true;
  // The parent answers 1 to TVN_ITEMEXPANDING, which stops the expansion before the state changes.
  EXPECT_FALSE(tree.Expand(top, TVE_EXPAND));
  EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED), 0u);
  parent.refuseExpansion = false;
  parent.notices.clear();
  EXPECT_TRUE(tree.Expand(top, TVE_TOGGLE));
  EXPECT_EQ(parent.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED), TVIS_EXPANDED);
  ASSERT_TRUE(tree.GetItemRect(inner, &rect, FALSE));
  // top is row 0 and inner, now shown, is row 1: 20..40.
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.bottom, 40);
  EXPECT_EQ(tree.GetNextVisibleItem(top), inner);
  EXPECT_EQ(tree.GetNextVisibleItem(inner), leaf);

  // Selecting makes the item visible; collapsing its branch selects the
  // collapsed item.
  EXPECT_TRUE(tree.SelectItem(deep));
  // deep sits below the still collapsed inner, so selecting it had to open inner on the way.
  EXPECT_EQ(tree.GetItemState(inner, TVIS_EXPANDED), TVIS_EXPANDED);
  EXPECT_EQ(tree.GetItemState(deep, TVIS_SELECTED), TVIS_SELECTED);
  parent.notices.clear();
  EXPECT_TRUE(tree.Expand(top, TVE_COLLAPSE));
  EXPECT_EQ(tree.GetSelectedItem(), top);
  // The selection moves in the middle of the collapse: its two notices stand between expanding and
  // expanded. A handler of TVN_ITEMEXPANDED therefore already finds top selected.
  EXPECT_EQ(parent.Codes(),
            (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_SELCHANGING, TVN_SELCHANGED, TVN_ITEMEXPANDED}));
  // An item expanded before it had children shows the first one it gets.
  EXPECT_TRUE(tree.Expand(top, TVE_EXPAND));
  // top loses its last child but stays marked as expanded, which is why the next child shows
  // without another Expand.
  tree.DeleteItem(inner);
  const HTREEITEM again = tree.InsertItem("again", 0, top, TVI_LAST);
  EXPECT_EQ(tree.GetNextVisibleItem(top), again);
}

TEST_F(TreeCtrlTest, SelectionChangesAreNotifiedRefusableAndFollowDeletion) {
  const HTREEITEM a = tree.InsertItem("a", 10, TVI_ROOT, TVI_LAST);
  const HTREEITEM b = tree.InsertItem("b", 20, TVI_ROOT, TVI_LAST);
  const HTREEITEM c = tree.InsertItem("c", 30, TVI_ROOT, TVI_LAST);
  const HTREEITEM bChild = tree.InsertItem("b1", 21, b, TVI_LAST);
  EXPECT_TRUE(tree.SelectItem(a));
  // One selection gives two notices: index 0 is TVN_SELCHANGING, index 1 TVN_SELCHANGED.
  ASSERT_EQ(parent.notices.size(), 2u);
  EXPECT_EQ(parent.notices[1].code, TVN_SELCHANGED);
  EXPECT_EQ(parent.notices[1].oldItem, nullptr);
  EXPECT_EQ(parent.notices[1].newItem, a);
  // A selection made by code has no known cause; one made with the mouse carries TVC_BYMOUSE.
  EXPECT_EQ(parent.notices[1].action, TVC_UNKNOWN);
  // Selecting the selected item again says nothing.
  parent.notices.clear();
  // The result is still TRUE, as the wanted item is selected.
  EXPECT_TRUE(tree.SelectItem(a));
  EXPECT_TRUE(parent.notices.empty());
  parent.refuseSelection = true;
  // Refusing in TVN_SELCHANGING makes SelectItem return FALSE and leaves the old selection in
  // place.
  EXPECT_FALSE(tree.SelectItem(b));
  EXPECT_EQ(tree.GetSelectedItem(), a);
  parent.refuseSelection = false;

  // Deleting the selection moves it to the next sibling, else the previous
  // one, else the parent.
  EXPECT_TRUE(tree.SelectItem(b));
  tree.DeleteItem(b);
  // b had both neighbours, and the next one wins. When c goes it has no next sibling, so the
  // selection falls back to a; a1 has no siblings at all and hands it to its parent.
  EXPECT_EQ(tree.GetSelectedItem(), c);
  EXPECT_FALSE(tree.IsItem(bChild));
  tree.DeleteItem(c);
  EXPECT_EQ(tree.GetSelectedItem(), a);
  const HTREEITEM a1 = tree.InsertItem("a1", 11, a, TVI_LAST);
  EXPECT_TRUE(tree.SelectItem(a1));
  tree.DeleteItem(a1);
  EXPECT_EQ(tree.GetSelectedItem(), a);
  // Emptying the tree clears the selection without a word.
  parent.notices.clear();
  tree.DeleteAllItems();
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  // recordDeletions is off here, so the empty list speaks for selection notices and not for
  // deletions.
  EXPECT_TRUE(parent.notices.empty());
}

TEST_F(TreeCtrlTest, HitTestAndRectanglesFollowIndentImagesAndDepth) {
  tree.SetIndent(19);
  tree.SetImageSize(24, 24);
  tree.SetItemHeight(24);
  const HTREEITEM root = tree.InsertItem("Root");
  const HTREEITEM child = tree.InsertItem("Child", 0, root, TVI_LAST);
  // Gives Child something to open; without it Child would have no button to hit.
  tree.InsertItem("Grandchild", 0, child, TVI_LAST);
  tree.Expand(root, TVE_EXPAND);

  RECT label{};
  ASSERT_TRUE(tree.GetItemRect(child, &label, TRUE));
  // Level 2 (depth 1 + the root's indentation): 38, then the image and gap.
  EXPECT_EQ(label.left, 2 * 19 + 24 + 3);
  EXPECT_EQ(label.top, 24);
  EXPECT_EQ(label.bottom, 48);
  RECT row{};
  ASSERT_TRUE(tree.GetItemRect(child, &row, FALSE));
  EXPECT_EQ(row.left, 0);
  // The full row reaches at least as far right as the label.
  EXPECT_GT(row.right, label.right - 1);

  struct Case {
    POINT point;
    HTREEITEM item;
    UINT flags;
  };
  // Columns in the child's row: 0..18 is the root's indent, 19..37 its own button, 38..61 the
  // image, and the label starts at 65. Rows are 24 high and two are visible, so y 30 is in the
  // child's row and y 80 below the last one.
  const Case cases[] = {
      {{5, 5}, root, TVHT_ONITEMBUTTON},                // the root's button (level 1)
      {{30, 30}, child, TVHT_ONITEMBUTTON},             // the child's button
      {{5, 30}, child, TVHT_ONITEMINDENT},              // left of the child's button
      {{40, 30}, child, TVHT_ONITEMICON},               // the image
      {{label.left + 2, 30}, child, TVHT_ONITEMLABEL},  // the label
      {{label.right + 2, 30}, child, TVHT_ONITEMRIGHT},
      {{10, 80}, nullptr, TVHT_NOWHERE},  // below the last row
      {{10, -3}, nullptr, TVHT_ABOVE},
  };
  for (const Case& c : cases) {
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(c.point, &flags), c.item) << c.point.x << "," << c.point.y;
    EXPECT_EQ(flags, c.flags) << c.point.x << "," << c.point.y;
  }
  // The grandchild has no children: no button left of its image.
  tree.Expand(child, TVE_EXPAND);
  UINT flags = 0;
  // The grandchild is row 2, y 48..71. Its button column would be 38..56, and x 45 falls into it,
  // but without children the spot counts as indent.
  EXPECT_EQ(tree.HitTest(POINT{45, 55}, &flags), tree.GetChildItem(child));
  EXPECT_EQ(flags, TVHT_ONITEMINDENT);
}

TEST_F(TreeCtrlTest, CheckBoxesTakeTheStateImageWidth) {
  // The style is added after creation, and the layout below has to take it into account.
  tree.ModifyStyle(0, TVS_CHECKBOXES);
  tree.SetIndent(24);
  tree.SetImageSize(20, 20);
  tree.SetItemHeight(24);
  const HTREEITEM root = tree.InsertItem("Root");
  struct Case {
    int stateWidth;  // 0: the default
    int checkRight;  // where the check box ends and the image begins
  };
  // The check box starts after the indent of 24. At the default width it is 16 wide and ends at
  // 40, which puts the label at 40 + 20 + 3 = 63; at a width of 24 it ends at 48 and the label is
  // at 71.
  for (const Case c : {Case{0, 24 + 16}, Case{24, 24 + 24}}) {
    tree.SetStateImageWidth(c.stateWidth);
    RECT label{};
    ASSERT_TRUE(tree.GetItemRect(root, &label, TRUE));
    EXPECT_EQ(label.left, c.checkRight + 20 + 3) << c.stateWidth;
    UINT flags = 0;
    // The two points are neighbours: the last pixel of the check box and the first of the image,
    // so an edge that is off by one shows up.
    EXPECT_EQ(tree.HitTest(POINT{c.checkRight - 1, 10}, &flags), root);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON) << c.stateWidth;
    EXPECT_EQ(tree.HitTest(POINT{c.checkRight, 10}, &flags), root);
    EXPECT_EQ(flags, TVHT_ONITEMICON) << c.stateWidth;
  }
}

// A tree whose items are drawn only by custom draw: a fill of its own per
// row, white for the selected one.
class CustomDrawnTree : public CTreeCtrl {
 public:
  // The draw stages in the order in which the tree went through them.
  std::vector<DWORD> stages;

 protected:
  // Gets the tree's own notifications back, so the drawing works with a parent that knows nothing
  // of it. Returning TRUE means that result holds the answer; FALSE leaves other notifications to
  // the usual handling. PREPAINT must be answered with CDRF_NOTIFYITEMDRAW, or no item stages
  // would follow, and CDRF_SKIPDEFAULT keeps the tree from drawing its own text over the fill.
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override {
    if (header->code != NM_CUSTOMDRAW) return FALSE;
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
    stages.push_back(draw->nmcd.dwDrawStage);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
      *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
      const COLORREF fill = (draw->nmcd.uItemState & CDIS_SELECTED) ? RGB(255, 255, 255) : RGB(0, 0, 200);
      RECT rc = draw->nmcd.rc;
      // The width tells the level: 20 pixels for a root item, 30 for its child.
      rc.right = 20 + 10 * draw->iLevel;
      draw->nmcd.hdc->FillSolidRect(rc, fill);
      // The drawing data must name the same item as its handle does.
      EXPECT_EQ(GetItemData(item), draw->nmcd.lItemlParam);
      *result = CDRF_SKIPDEFAULT;
    }
    return TRUE;
  }
};

TEST(TreeCtrlPaint, RowsAreOnlyWhatCustomDrawPaints) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  CustomDrawnTree tree;
  ASSERT_TRUE(tree.Create(&parent, kTreeStyle, RECT{0, 0, 150, 150}));
  tree.SetItemHeight(20);
  tree.SetBkColor(RGB(10, 20, 30));
  const HTREEITEM first = tree.InsertItem("First item with text", 1, TVI_ROOT, TVI_LAST);
  const HTREEITEM second = tree.InsertItem("Second", 2, first, TVI_LAST);
  tree.Expand(first, TVE_EXPAND);
  tree.SelectItem(second);

  Canvas canvas(150, 150, 32);
  // A colour that neither the tree nor the handler uses, so a pixel left unpainted can't pass for
  // background.
  canvas.Clear(RGB(1, 2, 3));
  tree.PrintClient(*canvas.dc);
  // One stage for the control and one for each of the two rows. This has to be checked before the
  // grab below, which paints again and adds stages.
  EXPECT_EQ(tree.stages, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT}));
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 200));
  EXPECT_EQ(canvas.At(25, 25), RGB(255, 255, 255));  // level 1, selected
  // Beyond the handler's fill: the background only, no text, no button.
  for (int x = 30; x < 150; x += 3) {
    // The wider of the two fills ends at x 30, so from there on both rows must show plain
    // background.
    EXPECT_EQ(canvas.At(x, 10), RGB(10, 20, 30)) << x;
    EXPECT_EQ(canvas.At(x, 30), RGB(10, 20, 30)) << x;
  }
  // Both rows end at y 40; the empty area below them is filled by the tree too.
  EXPECT_EQ(canvas.At(5, 60), RGB(10, 20, 30));

  // The window paints the same way.
  const QImage shot = static_cast<QAbstractScrollArea*>(tree.GetWidget())->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(0, 0, 200));
  EXPECT_EQ(shot.pixelColor(25, 25), QColor(255, 255, 255));
  EXPECT_EQ(shot.pixelColor(60, 10), QColor(10, 20, 30));
  parent.DestroyWindow();
}

TEST_F(TreeCtrlTest, DefaultMouseHandlingTogglesSelectsAndReportsClicks) {
  const HTREEITEM root = tree.InsertItem("Root");
  const HTREEITEM child = tree.InsertItem("Child", 0, root, TVI_LAST);
  PumpPending();
  // The button of the root (level 1: x 0..18) toggles it.
  Click(QEvent::MouseButtonPress, 9, 10);
  Click(QEvent::MouseButtonRelease, 9, 10);
  EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), TVIS_EXPANDED);
  // A click on the button opens the item but does not select it.
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  // The label selects by mouse.
  parent.notices.clear();
  // Opening the root made Child row 1, so y 30 is on it, and x 45 is past its two indent columns
  // of 19 pixels each.
  Click(QEvent::MouseButtonPress, 45, 30);
  Click(QEvent::MouseButtonRelease, 45, 30);
  EXPECT_EQ(tree.GetSelectedItem(), child);
  // Expected in this order: selection changing, selection changed, click. The click comes last, so
  // its handler already sees the new selection.
  ASSERT_GE(parent.notices.size(), 3u);
  EXPECT_EQ(parent.notices[1].code, TVN_SELCHANGED);
  EXPECT_EQ(parent.notices[1].action, TVC_BYMOUSE);
  EXPECT_EQ(parent.notices[2].code, NM_CLICK);
  // A double click on the root's label collapses it; a right click is
  // reported.
  Click(QEvent::MouseButtonDblClick, 25, 10);
  EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), 0u);
  // Drops what the double click caused, so that the list holds the right click's notices alone.
  parent.notices.clear();
  Click(QEvent::MouseButtonPress, 25, 10, Qt::RightButton);
  Click(QEvent::MouseButtonRelease, 25, 10, Qt::RightButton);
  EXPECT_EQ(parent.Codes(), (std::vector<UINT>{NM_RCLICK}));
}

TEST_F(TreeCtrlTest, KeysMoveTheSelectionAndExpand) {
  const HTREEITEM a = tree.InsertItem("a");
  const HTREEITEM a1 = tree.InsertItem("a1", 0, a, TVI_LAST);
  const HTREEITEM b = tree.InsertItem("b");
  tree.SelectItem(a);
  tree.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  // a is still collapsed, so the next visible row is b and not a1.
  EXPECT_EQ(tree.GetSelectedItem(), b);
  tree.SendMessage(WM_KEYDOWN, VK_UP, 1);
  tree.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
  // Right works in two steps: the first press opens the item and keeps the selection, the second
  // goes to the first child.
  EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), TVIS_EXPANDED);
  tree.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(tree.GetSelectedItem(), a1);
  tree.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
  // Left mirrors this: from a child without children it goes up to the parent, and on the open
  // parent it collapses.
  EXPECT_EQ(tree.GetSelectedItem(), a);
  tree.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
  EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), 0u);
  tree.SendMessage(WM_KEYDOWN, VK_END, 1);
  EXPECT_EQ(tree.GetSelectedItem(), b);
}

// Receives the data of two items, not their handles; a negative result puts the first one ahead,
// so larger values come first. Comparing instead of subtracting avoids a difference that does not
// fit into int. The third parameter, the caller's value, is not needed.
int CompareDescending(LPARAM first, LPARAM second, LPARAM) {
  return first > second ? -1 : (first < second ? 1 : 0);
}

TEST_F(TreeCtrlTest, SortingByItemDataKeepsExpansionAndChecksToggle) {
  const HTREEITEM one = tree.InsertItem("one", 1, TVI_ROOT, TVI_LAST);
  const HTREEITEM three = tree.InsertItem("three", 3, TVI_ROOT, TVI_LAST);
  const HTREEITEM two = tree.InsertItem("two", 2, TVI_ROOT, TVI_LAST);
  const HTREEITEM under = tree.InsertItem("under", 9, one, TVI_LAST);
  tree.Expand(one, TVE_EXPAND);
  EXPECT_TRUE(tree.SortChildrenCB(TVI_ROOT, &CompareDescending, 0));
  EXPECT_EQ(tree.GetRootItem(), three);
  EXPECT_EQ(tree.GetNextSiblingItem(three), two);
  EXPECT_EQ(tree.GetNextSiblingItem(two), one);
  // one moved from first to last place and took its open branch along: its child is still the next
  // visible row.
  EXPECT_EQ(tree.GetNextVisibleItem(one), under);
  EXPECT_EQ(tree.GetItemState(one, TVIS_EXPANDED), TVIS_EXPANDED);

  EXPECT_FALSE(tree.GetCheck(two));
  tree.SetCheck(two, TRUE);
  EXPECT_TRUE(tree.GetCheck(two));
  // The check is kept in the item's state image bits, with index 2 for checked, so GetCheck and a
  // read of the state mask must agree.
  EXPECT_EQ(tree.GetItemState(two, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
}

TEST_F(TreeCtrlTest, ExpandedOnceStaysUntilACollapseResetDeletesTheChildren) {
  const HTREEITEM top = tree.InsertItem("top");
  const HTREEITEM child = tree.InsertItem("child", 0, top, TVI_LAST);
  EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDEDONCE), 0u);
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  ASSERT_TRUE(tree.Expand(top, TVE_COLLAPSE));
  // Collapsing clears TVIS_EXPANDED but leaves the other flag, which remembers that the item has
  // been open before.
  EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDEDONCE);
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  parent.notices.clear();
  EXPECT_TRUE(tree.Expand(top, TVE_COLLAPSE | TVE_COLLAPSERESET));
  // The collapse is notified; then the children go and the flags are clear.
  EXPECT_EQ(parent.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_FALSE(tree.IsItem(child));
  // Without its children, top is again an item that cannot be opened, until the next insertion.
  EXPECT_FALSE(tree.ItemHasChildren(top));
  EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED | TVIS_EXPANDEDONCE), 0u);
  // A new child expands as on the first time.
  tree.InsertItem("again", 0, top, TVI_LAST);
  EXPECT_TRUE(tree.Expand(top, TVE_EXPAND));
  EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDED | TVIS_EXPANDEDONCE);
}

TEST(TreeCtrlPaint, ItemImagesComeFromTheImageListAndFollowTheSelection) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 150}));
  tree.SetItemHeight(20);
  tree.SetBkColor(RGB(255, 255, 255));
  const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 200, 0)};
  // The image list is a callback that paints the image with the given index at x, y. It holds
  // colours by reference, and the window is destroyed below while that array still exists.
  tree.SetImageList([&](CDC& dc, int image, int x, int y) { dc.FillSolidRect(x, y, 8, 8, colours[image]); }, 8, 8);
  const HTREEITEM first = tree.InsertItem("First");
  const HTREEITEM second = tree.InsertItem("Second");
  const HTREEITEM plain = tree.InsertItem("Plain");
  // The first index is the normal image, the second the one shown while the item is selected.
  ASSERT_TRUE(tree.SetItemImage(first, 0, 1));
  ASSERT_TRUE(tree.SetItemImage(second, 0, 1));
  int image = 0;
  int selected = 0;
  ASSERT_TRUE(tree.GetItemImage(plain, image, selected));
  // -1 stands for no image, the state of an item that was never given one.
  EXPECT_EQ(image, -1);
  tree.SelectItem(second);

  RECT label{};
  ASSERT_TRUE(tree.GetItemRect(first, &label, TRUE));
  // The style has no buttons or lines at the root, so the image starts at x 0.
  EXPECT_EQ(label.left, 8 + 3);  // the image and its gap come first
  Canvas canvas(150, 150, 32);
  tree.PrintClient(*canvas.dc);
  // Images of 8 pixels are centred in rows of 20, so the first covers y 6..13. First is not
  // selected and shows image 0.
  EXPECT_EQ(canvas.At(3, 10), RGB(200, 0, 0));
  EXPECT_EQ(canvas.At(3, 30), RGB(0, 200, 0));   // the selected image
  // Plain has no image, so the background shows in its image column.
  EXPECT_EQ(canvas.At(3, 50), RGB(255, 255, 255));
  parent.DestroyWindow();
}

TEST_F(TreeCtrlTest, RedrawOffHoldsScrollingUntilItIsOnAgain) {
  tree.SetRedraw(FALSE);
  HTREEITEM last = nullptr;
  for (int i = 0; i < 40; ++i) last = tree.InsertItem("item " + std::to_string(i));
  // The 40 rows need 800 pixels and the tree has 200, so showing the last item takes scrolling.
  // While redraw is off, the position must stay at 0.
  tree.SelectItem(last);
  EXPECT_EQ(tree.GetScrollPos(SB_VERT), 0);
  tree.SetRedraw(TRUE);
  PumpPending();
  // The scroll put off by the selection is made up for once redraw is on and pending events have
  // run.
  EXPECT_GT(tree.GetScrollPos(SB_VERT), 0);
  RECT rect{};
  ASSERT_TRUE(tree.GetItemRect(last, &rect, FALSE));
  // The last row must be wholly inside the view, not just touched by it.
  EXPECT_LE(rect.bottom, 200);
}

}  // namespace

namespace {

// A parent that gives an item its children when it starts to open.
class FillingParent : public NotifyParent {
 public:
  // Lets the base class record the notice first and passes its answer on. The child is inserted
  // while the tree waits for the answer to TVN_ITEMEXPANDING, so it is there before the item
  // opens.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = NotifyParent::WindowProc(message, wParam, lParam);
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDING && tree &&
        fill) {
      const auto* notice = reinterpret_cast<const NMTREEVIEW*>(lParam);
      // The same notice comes before a collapse; without this test closing an item would add
      // another child.
      if (notice->action == TVE_EXPAND) tree->InsertItem("filled", notice->itemNew.hItem, TVI_LAST);
    }
    return result;
  }
  // Not owned. It is null until the test has created the tree, and WindowProc checks for that.
  CTreeCtrl* tree = nullptr;
  bool fill = true;
};

}  // namespace

TEST(TreeCtrlChildren, TheChildrenFlagLetsAnEmptyItemOpenAndShowsTheButton) {
  FillingParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(&parent, kTreeStyle, RECT{0, 0, 200, 200}));
  parent.tree = &tree;
  const HTREEITEM lazy = tree.InsertItem("lazy");
  const HTREEITEM plain = tree.InsertItem("plain");
  // -1 means the flag is not set and the item goes by its real children, of which it has none yet.
  EXPECT_EQ(tree.GetItemChildren(lazy), -1);
  EXPECT_FALSE(tree.ItemHasChildren(lazy));
  EXPECT_FALSE(tree.Expand(plain, TVE_EXPAND));  // no flag, no children: nothing
  // A flag of 1 claims children that don't exist yet, which is enough for Expand to ask the
  // parent.
  ASSERT_TRUE(tree.SetItemChildren(lazy, 1));
  EXPECT_TRUE(tree.ItemHasChildren(lazy));
  ASSERT_TRUE(tree.Expand(lazy, TVE_EXPAND));
  EXPECT_EQ(tree.GetItemText(tree.GetChildItem(lazy)), "filled");
  EXPECT_TRUE(tree.GetItemState(lazy, TVIS_EXPANDED));
  // The list was never cleared, so it also shows that the failed Expand of plain sent nothing.
  EXPECT_EQ(parent.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));

  // A flag of 0 hides the button even with children; a new child puts the
  // flag back to following the children.
  ASSERT_TRUE(tree.SetItemChildren(plain, 0));
  EXPECT_FALSE(tree.ItemHasChildren(plain));
  tree.InsertItem("child", plain, TVI_LAST);
  // Inserting replaced the explicit 0 by -1; otherwise the new child would stay without a button.
  EXPECT_EQ(tree.GetItemChildren(plain), -1);
  EXPECT_TRUE(tree.ItemHasChildren(plain));

  // An item that opened without getting children closes quietly.
  parent.fill = false;
  const HTREEITEM empty = tree.InsertItem("empty");
  tree.SetItemChildren(empty, 1);
  // The flag alone is enough to open the item, even though the parent adds nothing this time.
  ASSERT_TRUE(tree.Expand(empty, TVE_EXPAND));
  EXPECT_TRUE(tree.GetItemState(empty, TVIS_EXPANDED));
  // State 0 with the mask TVIS_EXPANDED clears that one bit directly, without going through
  // Expand.
  ASSERT_TRUE(tree.SetItemState(empty, 0, TVIS_EXPANDED));
  EXPECT_FALSE(tree.GetItemState(empty, TVIS_EXPANDED));
  // Closing leaves the flag at 1, so the item still offers to open.
  EXPECT_TRUE(tree.ItemHasChildren(empty));
  parent.DestroyWindow();
}

TEST(TreeCtrlPaint, OverlaysDrawOverTheImageAndCutItemsAreDimmed) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 150}));
  tree.SetItemHeight(20);
  tree.SetBkColor(RGB(255, 255, 255));
  const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 0, 200)};
  // Image 1 is a small mark in the corner, as link and share overlays are.
  tree.SetImageList(
      [&](CDC& dc, int image, int x, int y) {
        if (image == 0) dc.FillSolidRect(x, y, 8, 8, colours[0]);
        if (image == 1) dc.FillSolidRect(x, y + 6, 2, 2, colours[1]);
      },
      8, 8);
  // Makes image 1 the overlay with index 2. The overlay index has four bits in the item state, so
  // 16 does not fit and is refused below.
  ASSERT_TRUE(tree.SetOverlayImage(1, 2));
  EXPECT_FALSE(tree.SetOverlayImage(1, 16));
  const HTREEITEM linked = tree.InsertItem("Linked");
  const HTREEITEM cut = tree.InsertItem("Cut");
  tree.SetItemImage(linked, 0, 0);
  tree.SetItemImage(cut, 0, 0);
  // Names the overlay by its index 2, not by its image number 1.
  ASSERT_TRUE(tree.SetItemState(linked, INDEXTOOVERLAYMASK(2), TVIS_OVERLAYMASK));
  ASSERT_TRUE(tree.SetItemState(cut, TVIS_CUT, TVIS_CUT));
  EXPECT_EQ(tree.GetItemState(linked, TVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(2));
  EXPECT_EQ(tree.GetItemState(cut, TVIS_CUT), TVIS_CUT);

  Canvas canvas(150, 150, 32);
  tree.PrintClient(*canvas.dc);
  // The overlay's mark at the image's bottom left, the image elsewhere.
  EXPECT_EQ(canvas.At(1, 6 + 6), RGB(0, 0, 200));
  // The image starts at y 6, so its mark covers x 0..1 and y 12..13; this point is outside the
  // mark and keeps the image's colour.
  EXPECT_EQ(canvas.At(6, 6 + 2), RGB(200, 0, 0));
  // The cut item is row 1 and has no overlay. Its image has the full colour at this point; the
  // dimming is looked for in the label.
  EXPECT_EQ(canvas.At(3, 26 + 6), RGB(200, 0, 0));
  // The cut item's label is lighter than the same label drawn plain.
  RECT label{};
  ASSERT_TRUE(tree.GetItemRect(cut, &label, TRUE));
  // Finds the darkest pixel of the label as a sum of red, green and blue, from 0 for black to 765
  // for white. The background is white, so the minimum comes from the text.
  auto darkest = [&](const Canvas& c) {
    int dark = 255 * 3;
    for (int y = label.top; y < label.bottom; ++y) {
      for (int x = label.left; x < label.right; ++x) {
        const COLORREF p = c.At(x, y);
        dark = std::min(dark, static_cast<int>(GetRValue(p) + GetGValue(p) + GetBValue(p)));
      }
    }
    return dark;
  };
  const int dimmed = darkest(canvas);
  tree.SetItemState(cut, 0, TVIS_CUT);
  // A fresh canvas, because drawing over the first one could mix the two labels.
  Canvas plainCanvas(150, 150, 32);
  tree.PrintClient(*plainCanvas.dc);
  // A smaller sum is darker: the plain label must have darker ink than the dimmed one.
  EXPECT_LT(darkest(plainCanvas), dimmed);
  parent.DestroyWindow();
}

namespace {

TEST_F(TreeCtrlTest, DeletionNamesEveryItemWithItsDataChildrenFirst) {
  parent.recordDeletions = true;
  const HTREEITEM top = tree.InsertItem("top", 1, TVI_ROOT, TVI_LAST);
  const HTREEITEM child = tree.InsertItem("child", 2, top, TVI_LAST);
  const HTREEITEM grandChild = tree.InsertItem("grand", 3, child, TVI_LAST);
  const HTREEITEM other = tree.InsertItem("other", 4, TVI_ROOT, TVI_LAST);
  parent.notices.clear();
  ASSERT_TRUE(tree.DeleteItem(top));
  std::vector<HTREEITEM> deleted;
  for (const auto& notice : parent.notices) {
    // The item that goes is named in the old item field.
    if (notice.code == TVN_DELETEITEM) deleted.push_back(notice.oldItem);
  }
  // A handler that frees data per item sees each child before its parent, down to the deepest
  // level first.
  EXPECT_EQ(deleted, (std::vector<HTREEITEM>{grandChild, child, top}));
  parent.notices.clear();
  tree.DeleteAllItems();
  // Just other is left, so exactly one notice is due; the branch deleted before must not be named
  // again.
  ASSERT_EQ(parent.notices.size(), 1u);
  EXPECT_EQ(parent.notices[0].oldItem, other);
}

TEST_F(TreeCtrlTest, DraggingAnItemStartsADragAfterFourPixels) {
  const HTREEITEM item = tree.InsertItem("dragged", 7, TVI_ROOT, TVI_LAST);
  RECT label{};
  ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
  const POINT start{label.left + 2, (label.top + label.bottom) / 2};
  tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  // The press may already have selected the item; those notices are not part of the drag.
  parent.notices.clear();
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 3, start.y));
  // Three pixels from the press still count as a click that shook; the fourth starts the drag.
  EXPECT_TRUE(parent.notices.empty());
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 4, start.y));
  ASSERT_EQ(parent.Codes(), (std::vector<UINT>{TVN_BEGINDRAG}));
  EXPECT_EQ(parent.notices[0].newItem, item);
  // One drag per press; a move without the button starts none.
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 20, start.y));
  tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(start.x + 20, start.y));
  tree.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(start.x + 40, start.y));
  // The size counts notices of all kinds, so the release after a drag has not been reported as a
  // click either.
  EXPECT_EQ(parent.notices.size(), 1u);
  // With TVS_DISABLEDRAGDROP nothing starts.
  tree.ModifyStyle(0, TVS_DISABLEDRAGDROP);
  tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 30, start.y));
  const auto codes = parent.Codes();
  // Counts by code, since the second press may add other notices. The one drag found is that from
  // before the style was set.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_BEGINDRAG), 1);
}

}  // namespace

namespace {

TEST(TreeTrackSelectTest, TheItemUnderTheMouseIsHotOnlyWithTheStyle) {
  for (const bool track : {false, true}) {
    SCOPED_TRACE(track);
    CWindow parent;
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(&parent, kTreeStyle | (track ? TVS_TRACKSELECT : 0), RECT{0, 0, 200, 200}, 7));
    tree.SetItemHeight(20);
    const HTREEITEM first = tree.InsertItem("First item");
    const HTREEITEM second = tree.InsertItem("Second item");
    RECT label{};
    ASSERT_TRUE(tree.GetItemRect(second, &label, TRUE));
    // A plain move with no button down, three pixels into the second item's label.
    tree.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(label.left + 3, (label.top + label.bottom) / 2));
    EXPECT_EQ(tree.GetHotItem(), track ? second : nullptr);
    // The hot label is drawn in the hot colour, underlined.
    Canvas canvas(200, 200, 32);
    canvas.Clear(RGB(1, 2, 3));
    tree.PrintClient(*canvas.dc);
    int hotPixels = 0;
    for (int y = label.top; y < label.bottom; ++y) {
      // Counts the pixels that match the hot colour exactly; each true comparison adds 1.
      for (int x = label.left; x < label.right; ++x) hotPixels += canvas.At(x, y) == GetSysColor(COLOR_HOTLIGHT);
    }
    EXPECT_EQ(hotPixels > 0, track);
    // Beside the label (the row's right part): not hot.
    tree.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(195, (label.top + label.bottom) / 2));
    // x 195 is still in the second item's row, so the row alone does not make an item hot.
    EXPECT_EQ(tree.GetHotItem(), nullptr);
    RECT firstLabel{};
    ASSERT_TRUE(tree.GetItemRect(first, &firstLabel, TRUE));
    tree.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(firstLabel.left + 3, (firstLabel.top + firstLabel.bottom) / 2));
    EXPECT_EQ(tree.GetHotItem(), track ? first : nullptr);
    // In the round with the style, first is hot at this point, so leaving the window has something
    // to clear.
    tree.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(tree.GetHotItem(), nullptr);
    parent.DestroyWindow();
  }
}

}  // namespace
