// The report list control: columns and items, states with their
// notifications, LVM_GETNEXTITEM, the mouse and keys as default processing
// (a window procedure set on the list sees them first), label editing only
// with LVS_EDITLABELS, a header that another header object replaces, and
// painting of the rows in view only, in every view mode.

#include "platform/ui/controls/list_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/header_ctrl.h"
#include "testing/ui/canvas.h"
#include "platform/ui/controls/scroll_bars.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Leaves LVS_EDITLABELS out, so the label test can add that one bit for its second case and change
// nothing else.
constexpr DWORD kReportListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT;

// Logs the code of every WM_NOTIFY in order of arrival, and for three kinds of notification also a
// detail. The lParam is cast to the larger structure only once the code has told which one it is,
// since all of them begin with an NMHDR.
class ListNotifyParent : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      codes.push_back(header->code);
      if (header->code == LVN_KEYDOWN) keys.push_back(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey);
      if (header->code == LVN_ITEMACTIVATE) activated.push_back(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
      // A null pszText means the edit was given up. It has to be tested before the push, because a
      // std::string cannot be built from a null pointer. The return value is the parent's verdict
      // on the new label, and TRUE lets the list keep it.
      if (header->code == LVN_ENDLABELEDIT) {
        const char* text = reinterpret_cast<const NMLVDISPINFO*>(lParam)->item.pszText;
        edits.push_back(text ? text : "(cancelled)");
        return acceptEdit ? TRUE : FALSE;
      }
      return 0;
    }
    // Counted and stopped here, so the message goes no further up than this parent.
    if (message == WM_CONTEXTMENU) {
      ++contextMenus;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  // Nothing clears the log, so each count is a running total since the parent was constructed.
  int Count(UINT code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

  std::vector<UINT> codes;
  std::vector<WORD> keys;
  std::vector<int> activated;
  std::vector<std::string> edits;
  int contextMenus = 0;
  bool acceptEdit = true;
};

class ListCtrlTest : public ::testing::Test {
 protected:
  // Builds the data the other tests take for granted: rows item0 to item4, sizes 0 to 40 in steps
  // of 10, item data 100 to 104. The Name column covers x 0 to 149 and Size x 150 to 229, which
  // the painting test relies on when it probes pixels.
  void Make(DWORD style) {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
    ASSERT_TRUE(list.Create(&parent, style, RECT{0, 0, 400, 200}, 1));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
    list.InsertColumn(1, "Size", LVCFMT_RIGHT, 80);
    for (int i = 0; i < 5; ++i) {
      const int item = list.InsertItem(i, "item" + std::to_string(i));
      list.SetItemText(item, 1, std::to_string(i * 10));
      list.SetItemData(item, 100 + i);
    }
  }
  // Runs before the members are destructed, so the window goes while both the parent and the list
  // objects still exist.
  void TearDown() override { parent.DestroyWindow(); }

  // SendMessage returns only after the key has been handled, so a test can check the result on the
  // next line. The 1 is the repeat count.
  void Key(UINT vk) { list.SendMessage(WM_KEYDOWN, vk, 1); }
  // A point 5 pixels below the top edge of a row. It takes no account of scrolling, so it names
  // the right row only while row 0 is at the top. At x 20 it lies to the right of the check box,
  // which the check box test hits at x 8.
  LPARAM Row(int item) { return MAKELPARAM(20, CHeaderCtrl::kHeight + item * CListCtrl::kRowHeight + 5); }

  ListNotifyParent parent;
  CListCtrl list;
};

TEST_F(ListCtrlTest, ItemsColumnsAndNextItem) {
  Make(kReportListStyle);
  EXPECT_EQ(list.GetItemCount(), 5);
  EXPECT_EQ(list.SendMessage(LVM_GETITEMCOUNT), 5);
  EXPECT_EQ(list.GetItemText(2, 0), "item2");
  EXPECT_EQ(list.GetItemText(2, 1), "20");
  // A missing column reads as empty text, while writing to one is refused.
  EXPECT_EQ(list.GetItemText(2, 7), "");
  EXPECT_FALSE(list.SetItemText(2, 5, "beyond the columns"));
  EXPECT_EQ(list.GetItemData(3), 103);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
  EXPECT_EQ(reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER)), list.GetHeaderCtrl()->GetSafeHwnd());

  // The search begins after the given row, so -1 takes in row 0. Below, with rows 1 and 3
  // selected, a start of -1 finds 1 and a start of 1 finds 3.
  EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  // The last argument is the mask of bits to change and the one before it their new values.
  // Selecting row 3 this way leaves row 1 selected, hence the count of 2.
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, 1, LVNI_SELECTED), 3);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  // One focused item: focusing another takes it away.
  list.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(list.GetItemState(3, LVIS_FOCUSED), 0u);
  // Four changes are certain: row 1 selected, row 3 selected and focused, row 0 focused, and row 3
  // losing the focus to it.
  EXPECT_GE(parent.Count(LVN_ITEMCHANGED), 4);

  // The rows below move up by one, so item1 becomes row 0. Rows 0 to 3 remain, and that makes 4
  // out of range for the second delete.
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemText(0, 0), "item1");
  EXPECT_FALSE(list.DeleteItem(4));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, CheckBoxesFindAndStableSort) {
  Make(kReportListStyle);
  list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.GetExtendedStyle(), 0x25u);
  // Rows made before and after the style both have an empty box.
  list.InsertItem(5, "Item5.JPG.png");
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(list.GetCheck(i)) << i;
  // A click on the box ticks it without selecting; Space toggles the
  // focused row.
  list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(8, CHeaderCtrl::kHeight + 2 * CListCtrl::kRowHeight + 9));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, CHeaderCtrl::kHeight + 2 * CListCtrl::kRowHeight + 9));
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(list.GetSelectedCount(), 0u);
  // The press alone moves the focus to row 4, where Space then acts. It must not tick the box
  // itself, or the first Space would clear it again.
  list.SendMessage(WM_LBUTTONDOWN, 0, Row(4));
  Key(VK_SPACE);
  EXPECT_TRUE(list.GetCheck(4));
  Key(VK_SPACE);
  EXPECT_FALSE(list.GetCheck(4));
  // The tick is kept in the state image bits of the item state: image 1 is the empty box and image
  // 2 the ticked one.
  EXPECT_EQ(list.GetItemState(2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

  // Without LVFI_PARTIAL the whole label must match, so "item" alone finds nothing; with it a
  // prefix is enough. Case is ignored. The start row itself is skipped, so a start of 2 gives row
  // 3. A text longer than the label is no match, and without a flag that asks for text nothing is
  // found.
  struct Find {
    UINT flags;
    const char* text;
    int start;
    int row;
  } finds[] = {
      {LVFI_STRING, "ITEM3", -1, 3},         {LVFI_STRING, "item", -1, -1},
      {LVFI_STRING | LVFI_PARTIAL, "item", -1, 0}, {LVFI_STRING | LVFI_PARTIAL, "item", 2, 3},
      {LVFI_STRING | LVFI_PARTIAL, "item5.jpg", -1, 5}, {LVFI_STRING | LVFI_PARTIAL, "item5.jpg.png.x", -1, -1},
      {0, "item3", -1, -1},
  };
  for (const Find& f : finds) {
    LVFINDINFO info;
    info.flags = f.flags;
    info.psz = f.text;
    EXPECT_EQ(list.FindItem(&info, f.start), f.row) << f.text;
  }

  // A comparison answering only 1 or 0: rows of equal keys keep their order.
  list.SetItemText(0, 1, "b");
  list.SetItemText(1, 1, "a");
  list.SetItemText(2, 1, "b");
  list.SetItemText(3, 1, "a");
  list.SetItemText(4, 1, "c");
  list.SetItemText(5, 1, "a");
  // The comparison is handed row indexes and reads the texts through the list, so it depends on
  // the rows staying in place until the order is settled. The keys b, a, b, a, c, a give rows 1,
  // 3, 5, then 0, 2, then 4.
  list.SortItems([&](int first, int second) { return list.GetItemText(first, 1) > list.GetItemText(second, 1) ? 1 : 0; });
  std::vector<std::string> labels;
  for (int i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i, 0));
  EXPECT_EQ(labels, (std::vector<std::string>{"item1", "item3", "Item5.JPG.png", "item0", "item2", "item4"}));
  // Data and check boxes travel with their rows.
  EXPECT_EQ(list.GetItemData(0), 101);
  // Old row 2, ticked earlier, is now row 4, and old row 1 with data 101 is now row 0.
  EXPECT_TRUE(list.GetCheck(4));
}

TEST_F(ListCtrlTest, MouseSelectsActivatesAndAsksForAContextMenu) {
  Make(kReportListStyle);
  list.SendMessage(WM_LBUTTONDOWN, 0, Row(2));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
  // Ctrl adds row 4 to row 2 and also makes it the anchor. The Shift press then selects from 4 to
  // 1, four rows; with row 2 still as the anchor the range would be only 1 to 2.
  list.SendMessage(WM_LBUTTONDOWN, MK_CONTROL, Row(4));
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  list.SendMessage(WM_LBUTTONDOWN, MK_SHIFT, Row(1));
  EXPECT_EQ(list.GetSelectedCount(), 4u);  // 4 back to 1
  list.SendMessage(WM_LBUTTONDBLCLK, 0, Row(1));
  EXPECT_EQ(parent.activated, std::vector<int>{1});
  EXPECT_EQ(parent.Count(NM_DBLCLK), 1);
  // Empty space: no selection, a double click activates nothing.
  list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 190));
  // The point at y 190 has to lie below the fifth row for this to be empty space.
  EXPECT_EQ(list.GetSelectedCount(), 0u);
  list.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 190));
  EXPECT_EQ(parent.activated.size(), 1u);

  // Right click: the item is selected, then WM_CONTEXTMENU reaches the parent
  // through the list's own procedure.
  list.SendMessage(WM_RBUTTONDOWN, 0, Row(3));
  // The release is what raises both NM_RCLICK and the context menu; the press only selects.
  list.SendMessage(WM_RBUTTONUP, 0, Row(3));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
  EXPECT_EQ(parent.Count(NM_RCLICK), 1);
  EXPECT_EQ(parent.contextMenus, 1);
}

TEST_F(ListCtrlTest, ClicksDragStartsColumnClicksAndScrolling) {
  Make(kReportListStyle);
  // A release is a click; a press on one row of a larger selection keeps
  // the selection until the release, and a move past the slack starts a
  // drag of it (once) instead.
  list.SendMessage(WM_LBUTTONDOWN, 0, Row(1));
  list.SendMessage(WM_LBUTTONUP, 0, Row(1));
  EXPECT_EQ(parent.Count(NM_CLICK), 1);
  list.SendMessage(WM_LBUTTONDOWN, MK_CONTROL, Row(3));
  // A plain press on row 3, which is already selected along with row 1. Were the selection cut
  // down at this point, the drag below could carry only one row.
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Row(3));
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  // Exactly kDragSlack pixels to the side at the same height. That still counts as no drag; the
  // move has to be larger than the slack.
  const LPARAM near = MAKELPARAM(20 + CListCtrl::kDragSlack, CHeaderCtrl::kHeight + 3 * CListCtrl::kRowHeight + 5);
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, near);
  EXPECT_EQ(parent.Count(LVN_BEGINDRAG), 0);
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Row(4));
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Row(0));
  EXPECT_EQ(parent.Count(LVN_BEGINDRAG), 1);
  // The release that ends a drag leaves both rows selected. The press and release after it, with
  // no move between, reduce the selection to row 3.
  list.SendMessage(WM_LBUTTONUP, 0, Row(0));
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Row(3));
  list.SendMessage(WM_LBUTTONUP, 0, Row(3));
  EXPECT_EQ(list.GetSelectedCount(), 1u);

  // A header item click is a column click with item -1.
  NMHEADER click;
  // The notification is built by hand and sent as the header would send it, with the header's own
  // handle as the sender.
  click.hdr.hwndFrom = list.GetHeaderCtrl()->GetSafeHwnd();
  click.hdr.code = HDN_ITEMCLICK;
  click.iItem = 1;
  list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(parent.Count(LVN_COLUMNCLICK), 1);

  // Line and page scrolling move the top row within the rows there are.
  for (int i = 0; i < 20; ++i) list.InsertItem(list.GetItemCount(), "more");
  // The last SB_LINEUP comes with row 0 already at the top and must leave it there.
  const struct {
    WORD code;
    int top;
  } steps[] = {{SB_LINEDOWN, 1}, {SB_LINEDOWN, 2}, {SB_LINEUP, 1}, {SB_LINEUP, 0}, {SB_LINEUP, 0}};
  for (const auto& step : steps) {
    list.SendMessage(WM_VSCROLL, step.code, 0);
    EXPECT_EQ(list.GetTopIndex(), step.top);
  }
  // From row 0 one page down lands on the row just past the first page. The 25 rows leave enough
  // below it for the top row not to be held back by the end of the list.
  list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(list.GetTopIndex(), list.GetCountPerPage());
}

LRESULT SwallowContextMenu(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A window procedure is a plain function pointer and cannot carry data, so the previous procedure
// and the count live in globals.
WNDPROC g_listPrevious = nullptr;
int g_listSwallowed = 0;
// Returning 0 without calling the previous procedure keeps the message from the list's default
// processing, and so from the parent. All other messages are passed on, so the list goes on
// working.
LRESULT SwallowContextMenu(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CONTEXTMENU) {
    ++g_listSwallowed;
    return 0;
  }
  return CallWindowProc(g_listPrevious, hwnd, message, wParam, lParam);
}

TEST_F(ListCtrlTest, ASubclassingProcedureSeesTheContextMenuFirst) {
  Make(kReportListStyle);
  // The counter is global and would otherwise carry over from an earlier run of this test in the
  // same process.
  g_listSwallowed = 0;
  g_listPrevious = SetWindowProc(list.GetSafeHwnd(), &SwallowContextMenu);
  list.SendMessage(WM_RBUTTONUP, 0, Row(0));
  EXPECT_EQ(g_listSwallowed, 1);
  EXPECT_EQ(parent.contextMenus, 0);
  // Put back before TearDown, so the messages of window destruction no longer pass through the
  // test's function.
  SetWindowProc(list.GetSafeHwnd(), g_listPrevious);
}

TEST_F(ListCtrlTest, KeysMoveTheFocusAndActivate) {
  Make(kReportListStyle);
  // With no row focused yet, the first Down goes to row 0 rather than row 1; two more reach row 2.
  // The selection follows the focus.
  Key(VK_DOWN);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 0);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  Key(VK_END);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);
  Key(VK_HOME);
  Key(VK_RETURN);
  EXPECT_EQ(parent.activated, std::vector<int>{0});
  Key(VK_DELETE);
  // Every key is reported to the parent, including those the list also acts on itself.
  EXPECT_EQ(parent.keys, (std::vector<WORD>{VK_DOWN, VK_DOWN, VK_DOWN, VK_END, VK_HOME, VK_RETURN, VK_DELETE}));
}

// Does not use the fixture, because it needs a fresh parent and list for each of the two styles.
TEST(ListCtrlLabelTest, LabelsAreEditedOnlyWithTheStyle) {
  constexpr UINT kF2 = 0x71;
  struct Case {
    DWORD style;
    bool edits;
  };
  for (const Case& c : {Case{kReportListStyle, false}, Case{kReportListStyle | LVS_EDITLABELS, true}}) {
    SCOPED_TRACE(c.style);
    ListNotifyParent parent;
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
    auto list = std::make_unique<CListCtrl>();
    ASSERT_TRUE(list->Create(&parent, c.style, RECT{0, 0, 400, 200}, 1));
    list->InsertColumn(0, "Name");
    list->InsertItem(0, "first");
    list->InsertItem(1, "second");
    // F2 edits the focused row, so row 1 must have the focus before the key is sent.
    list->SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    list->SendMessage(WM_KEYDOWN, kF2, 1);
    EXPECT_EQ(list->IsEditingLabel(), c.edits);
    if (c.edits) {
      // F2 has already opened an edit here. Asking for another ends that one first, which is why
      // "(cancelled)" comes before "renamed" in the parent's log. The message returns the handle
      // of the new edit.
      CWindow* edit = CWindow::FromHandle(reinterpret_cast<HWND>(list->SendMessage(LVM_EDITLABEL, 1)));
      ASSERT_NE(edit, nullptr);
      // The cast relies on FromHandle returning the CEdit object that belongs to the handle.
      static_cast<CEdit*>(edit)->SetText("renamed");
      edit->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
      EXPECT_FALSE(list->IsEditingLabel());
      EXPECT_EQ(parent.edits, (std::vector<std::string>{"(cancelled)", "renamed"}));
      EXPECT_EQ(list->GetItemText(1, 0), "renamed");
    } else {
      EXPECT_EQ(list->SendMessage(LVM_EDITLABEL, 1), 0);
      EXPECT_TRUE(parent.edits.empty());
      EXPECT_EQ(list->GetItemText(1, 0), "second");
    }
    // The list is destroyed first, while its parent window still exists.
    list.reset();
    parent.DestroyWindow();
  }
}

TEST_F(ListCtrlTest, AnotherHeaderTakesThePlaceOfTheOwnOne) {
  Make(kReportListStyle);
  CHeaderCtrl* own = list.GetHeaderCtrl();
  CHeaderCtrl replacement;
  // The replacement has no window of its own before this call. It takes over both columns, and the
  // list's own header loses its window, though the object stays and is used again below.
  ASSERT_TRUE(list.SubclassHeader(&replacement));
  EXPECT_EQ(list.GetHeaderCtrl(), &replacement);
  EXPECT_EQ(replacement.GetItemCount(), 2);
  EXPECT_EQ(own->GetSafeHwnd(), nullptr);
  HDITEM wide;
  wide.mask = HDI_WIDTH;
  wide.cxy = 222;
  replacement.SetItem(0, &wide);
  NMHEADER changed;
  changed.hdr.hwndFrom = replacement.GetSafeHwnd();
  changed.hdr.code = HDN_ITEMCHANGED;
  // The width is set on the header, and the list is told of it by a change notification from the
  // replacement. It then has to report 222 as its own column width.
  list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&changed));
  EXPECT_EQ(list.GetColumnWidth(0), 222);
  // Back to its own header, with the columns as they are now.
  ASSERT_TRUE(list.SubclassHeader(nullptr));
  // The replacement is a local and is destructed before the fixture's list, so the list has to let
  // go of it before the test ends.
  EXPECT_EQ(list.GetHeaderCtrl(), own);
  EXPECT_EQ(own->GetItemCount(), 2);
  EXPECT_EQ(replacement.GetSafeHwnd(), nullptr);
}

TEST_F(ListCtrlTest, EveryViewModePaintsTheRowsInViewAsDetails) {
  Make(kReportListStyle);
  for (int i = 5; i < 2000; ++i) list.InsertItem(i, "more");
  for (const DWORD view : {LV_VIEW_DETAILS, LV_VIEW_ICON, LV_VIEW_SMALLICON, LV_VIEW_LIST}) {
    SCOPED_TRACE(view);
    list.SendMessage(LVM_SETVIEW, view);
    EXPECT_EQ(list.SendMessage(LVM_GETVIEW), static_cast<LRESULT>(view));
    // Item -1 stands for all rows, so each pass begins with nothing selected before row 0 is
    // chosen.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Canvas canvas(400, 200, 32);
    canvas.Clear(RGB(1, 2, 3));
    // The canvas's device context travels in wParam, so the list paints there. The row count
    // checked next is rounded up, so a row cut off at the bottom counts too: 180 pixels hold 10
    // rows of 18, but 11 rows of 17.
    list.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc.get()), 0);
    // Only the rows under the header that fit.
    EXPECT_EQ(list.GetPaintedRowCount(), (200 - CHeaderCtrl::kHeight + CListCtrl::kRowHeight - 1) / CListCtrl::kRowHeight);
    // The selected first row is filled, the second is not.
    const int y0 = CHeaderCtrl::kHeight + 2;
    // x 300 lies to the right of both columns, where no text can be. The two pixels therefore
    // differ only if the selection fills the row past its last column.
    EXPECT_NE(canvas.At(300, y0), canvas.At(300, y0 + CListCtrl::kRowHeight));
    // The size column's text is drawn inside it.
    bool inked = false;
    // Looks for the "10" of row 1 between x 150 and 229, the width of the Size column. That row is
    // not selected, so its pixel at x 300 gives the plain background to compare with. The scan
    // stays 2 pixels clear of the row's upper and lower edges.
    for (int x = 150; x < 230 && !inked; ++x) {
      for (int y = y0 + CListCtrl::kRowHeight; y < y0 + 2 * CListCtrl::kRowHeight - 4; ++y) {
        if (canvas.At(x, y) != canvas.At(300, y0 + CListCtrl::kRowHeight)) inked = true;
      }
    }
    EXPECT_TRUE(inked);
  }
}

}  // namespace
