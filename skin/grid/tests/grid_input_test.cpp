// Mouse, keyboard, selection, focus and in-place editing through synthetic
// Qt input.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "skin/grid/grid_in_place_edit.h"
#include "skin/grid/grid_title_tip.h"
#include "skin/grid/tests/grid_test_support.h"

namespace {

using grid_test::GridParent;

// Sends a left-button event straight to the widget and returns once it is handled. A move names no
// button as its cause but reports the left one as held, and a release reports none held. Qt makes
// no double click out of events sent this way, so tests that need one send it themselves.
void Mouse(CWindow& w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* widget = w.GetWidget();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton) : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, buttons, mods);
  QCoreApplication::sendEvent(widget, &event);
}
void Click(CWindow& w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, p, mods);
  Mouse(w, QEvent::MouseButtonRelease, p, mods);
}
// A move with no button held, which the grid takes as hovering: it can change the mouse mode or
// bring up the title tip.
void Hover(CWindow& w, QPoint p) {
  QWidget* widget = w.GetWidget();
  QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}
// A move with the left button held; it continues a press sent earlier through Mouse and needs a
// release afterwards to end the drag.
void Drag(CWindow& w, QPoint p) {
  QWidget* widget = w.GetWidget();
  QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}
void Key(CWindow& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  control_test::Key(w, key, mods, text);
}

// Centre of a cell's rectangle.
QPoint Centre(const CGridCtrl& grid, int row, int col) {
  RECT r{};
  EXPECT_TRUE(grid.GetCellRect(row, col, &r));
  // The right and bottom edges are inclusive. With the fixture's sizes, cell (2, 2) spans 100 to
  // 149 by 40 to 59, so its centre is (124, 49). The result follows the scroll position and must
  // be computed again after scrolling.
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The open editor is the grid's child with id 8; the result is null when there is none, which is
// how the tests tell whether editing is on. Fetch it again after a step that may end editing
// instead of keeping the old pointer.
CGridInPlaceEdit* Editor(CGridCtrl& grid) { return dynamic_cast<CGridInPlaceEdit*>(grid.GetDlgItem(8)); }

// Rows are 20 pixels high and columns 50 wide, which puts the cell edges at round positions. Tests
// that use raw points such as (99, 10) depend on these sizes and on an unscrolled grid.
class GridInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(control_test::MakeTopWindow(parent));
    ASSERT_TRUE(grid.Create(RECT{0, 0, 200, 120}, &parent, 7));
    grid.SetFont(grid_test::TestFont());
    for (int row = 0; row < 20; ++row) {
      grid.SetRowHeight(row, 20);
      for (int col = 0; col < 4; ++col) grid.SetItemText(row, col, "t" + std::to_string(row) + std::to_string(col));
    }
    for (int col = 0; col < 4; ++col) grid.SetColumnWidth(col, 50);
    // Called after the sizes are set so that the scroll range matches them: 20 rows make 400
    // pixels in a window 120 high.
    grid.ResetScrollBars();
  }
  GridParent parent;
  CGridCtrl grid{20, 4, 1, 1};
};

TEST_F(GridInput, ClickFocusesAndSelectsWithNotifications) {
  Click(grid, Centre(grid, 2, 2));
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(2, 2));
  EXPECT_TRUE(grid.IsCellSelected(2, 2));
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  // No cell had the focus before, so there is just the -101 for the cell that gains it. The next
  // click first sends -100 for the cell left, then -101 for the new one.
  EXPECT_EQ(parent.Codes(), (std::vector<int>{-101}));
  parent.notes.clear();
  Click(grid, Centre(grid, 3, 1));
  ASSERT_EQ(parent.notes.size(), 2u);
  EXPECT_EQ(parent.notes[0].code, -100);
  EXPECT_EQ(parent.notes[0].row, 2);
  EXPECT_EQ(parent.notes[1].code, -101);
  EXPECT_EQ(parent.notes[1].row, 3);
  EXPECT_FALSE(grid.IsCellSelected(2, 2));

  // Shift extends a block from the focus cell; Ctrl keeps the earlier one.
  Click(grid, Centre(grid, 4, 2), Qt::ShiftModifier);
  EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(3, 1, 4, 2));
  // The block runs from the focus cell (3, 1) to (4, 2), two rows by two columns; the Ctrl click
  // then adds a fifth cell.
  EXPECT_EQ(grid.GetSelectedCount(), 4);
  Click(grid, Centre(grid, 1, 3), Qt::ControlModifier);
  EXPECT_EQ(grid.GetSelectedCount(), 5);
  EXPECT_TRUE(grid.IsCellSelected(1, 3));
  // Dragging selects the block to the pointer.
  Mouse(grid, QEvent::MouseButtonPress, Centre(grid, 1, 1));
  Drag(grid, Centre(grid, 2, 3));
  Mouse(grid, QEvent::MouseButtonRelease, Centre(grid, 2, 3));
  // Rows 1 and 2 by columns 1 to 3 make six, so the plain press has dropped the five cells
  // selected before. The focus follows the pointer to the far corner of the block.
  EXPECT_EQ(grid.GetSelectedCount(), 6);
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(2, 3));
  // A heading row click selects columns, a heading column click rows, the
  // corner all.
  Click(grid, Centre(grid, 0, 2));
  EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 2, 19, 2));
  Click(grid, Centre(grid, 3, 0));
  EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(3, 1, 3, 3));
  Click(grid, Centre(grid, 0, 0));
  EXPECT_EQ(grid.GetSelectedCount(), 19 * 3);
}

// The first click gives the cell the focus and the second, on the cell that now has it, opens the
// editor.
TEST_F(GridInput, ClickOnTheFocusCellEditsWithTheCaretAtTheEnd) {
  Click(grid, Centre(grid, 2, 2));
  EXPECT_EQ(Editor(grid), nullptr);
  Click(grid, Centre(grid, 2, 2));
  CGridInPlaceEdit* edit = Editor(grid);
  ASSERT_NE(edit, nullptr);
  // The mask also covers the two lowest bits, which the expected value has clear: the check
  // demands that they are off as well as that the others are on.
  EXPECT_EQ(edit->GetStyle() & 0x50800083u, 0x50800080u);
  EXPECT_EQ(grid.GetEditText(), "t22");
  EXPECT_EQ(edit->GetCursorPosition(), 3);
  EXPECT_EQ(edit->GetSelectedText(), "");
  EXPECT_EQ(parent.Codes().back(), -105);
  // Arrows move the caret inside an editor opened by the mouse.
  Key(*edit, Qt::Key_Left);
  EXPECT_EQ(Editor(grid), edit);
  EXPECT_EQ(edit->GetCursorPosition(), 2);
  // Esc restores the text and ends editing; nothing is modified.
  Key(*edit, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(grid.GetEditText(), "t2x2");
  Key(*edit, Qt::Key_Escape);
  // Pending events run before the check that the editor is gone; the other tests that end editing
  // by a key do the same.
  PumpPending();
  EXPECT_EQ(Editor(grid), nullptr);
  EXPECT_EQ(grid.GetItemText(2, 2), "t22");
  EXPECT_FALSE(grid.GetModified());
  EXPECT_EQ(parent.Codes().back(), -106);
}

// Typing on a focused cell opens the editor with the typed letter in place of the old text. Enter
// stores it and leaves the focus where it is, with no editor open, unlike the arrow and Tab keys
// in the next test.
TEST_F(GridInput, TypedLetterReplacesTextAndEnterCommits) {
  Click(grid, Centre(grid, 2, 2));
  Key(grid, Qt::Key_Q, Qt::NoModifier, "q");
  CGridInPlaceEdit* edit = Editor(grid);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(grid.GetEditText(), "q");
  PumpPending();
  // Each change of the editor tells the parent which cell changed.
  ASSERT_FALSE(parent.changes.empty());
  EXPECT_EQ(parent.changes.back(), (std::pair<WPARAM, LPARAM>{2, 2}));
  Key(*edit, Qt::Key_Return);
  PumpPending();
  EXPECT_EQ(Editor(grid), nullptr);
  EXPECT_EQ(grid.GetItemText(2, 2), "q");
  EXPECT_TRUE(grid.GetModified(2, 2));
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(2, 2));
}

TEST_F(GridInput, ArrowLeavesAnEditorOpenedByTypingAndTabContinues) {
  Click(grid, Centre(grid, 2, 1));
  Key(grid, Qt::Key_A, Qt::NoModifier, "a");
  ASSERT_NE(Editor(grid), nullptr);
  // In an editor opened by typing, an arrow stores the text and moves on to the neighbouring cell.
  // In one opened by the mouse the Left key just moves the caret.
  Key(*Editor(grid), Qt::Key_Down);
  PumpPending();
  EXPECT_EQ(grid.GetItemText(2, 1), "a");
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(3, 1));
  // Editing goes on in the next cell with all its text selected.
  CGridInPlaceEdit* next = Editor(grid);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetRow(), 3);
  EXPECT_EQ(next->GetSelectedText(), "t31");
  Key(*next, Qt::Key_Tab);
  PumpPending();
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(3, 2));
  // The editor is looked up again because Tab has moved editing to another cell; next belonged to
  // (3, 1).
  ASSERT_NE(Editor(grid), nullptr);
  EXPECT_EQ(Editor(grid)->GetSelectedText(), "t32");
  EXPECT_EQ(grid.GetItemText(3, 1), "t31");
  // Passing through a cell without changing its text must not mark it as modified.
  EXPECT_FALSE(grid.GetModified(3, 1));
}

TEST_F(GridInput, KeyTable) {
  Click(grid, Centre(grid, 1, 1));
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    CGridCellId focus;
  };
  // The steps run in order on one grid, and each expected cell depends on the one before, so
  // inserting or removing a step shifts those after it. End and Home change the row and keep
  // column 3.
  const Step steps[] = {
      {Qt::Key_Right, Qt::NoModifier, {1, 2}},
      {Qt::Key_Left, Qt::NoModifier, {1, 1}},
      {Qt::Key_Left, Qt::NoModifier, {1, 1}},  // stays inside the scrollable cells
      {Qt::Key_Up, Qt::NoModifier, {1, 1}},
      {Qt::Key_Down, Qt::NoModifier, {2, 1}},
      {Qt::Key_Tab, Qt::NoModifier, {2, 2}},
      {Qt::Key_Tab, Qt::NoModifier, {2, 3}},
      {Qt::Key_Tab, Qt::NoModifier, {3, 1}},  // wraps to the next row
      {Qt::Key_Backtab, Qt::ShiftModifier, {2, 3}},  // and back
      {Qt::Key_End, Qt::NoModifier, {19, 3}},
      {Qt::Key_Tab, Qt::NoModifier, {19, 3}},  // the last cell keeps the focus
      {Qt::Key_Home, Qt::NoModifier, {1, 3}},
  };
  for (const Step& s : steps) {
    Key(grid, s.key, s.mods);
    EXPECT_EQ(grid.GetFocusCell(), s.focus) << "key " << s.key;
  }
  // End had scrolled down to row 19; Home must bring the view back to the top as well as move the
  // focus.
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), 0);
  EXPECT_TRUE(grid.IsCellSelected(1, 3));
  Key(grid, Qt::Key_Left);
  Key(grid, Qt::Key_Left);
  Key(grid, Qt::Key_Backtab, Qt::ShiftModifier);  // first scrollable cell: stays
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(1, 1));
  // Down past the view scrolls it.
  for (int i = 0; i < 6; ++i) Key(grid, Qt::Key_Down);
  // Six steps down from row 1 give row 7. The window has room for the heading and five rows, so
  // the view must have scrolled.
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(7, 1));
  EXPECT_TRUE(grid.IsCellVisible(7, 1));
  EXPECT_GT(grid.GetScrollPos(SB_VERT), 0);
  // Page down and up move by the rows scrolled.
  Key(grid, Qt::Key_PageDown);
  EXPECT_GT(grid.GetFocusCell().row, 7);
  Key(grid, Qt::Key_PageUp);
  Key(grid, Qt::Key_PageUp);
  Key(grid, Qt::Key_PageUp);
  // Three page-ups are more than enough to undo the moves down; the focus stops at the first
  // scrollable row instead of entering the heading.
  EXPECT_EQ(grid.GetFocusCell().row, 1);
}

TEST_F(GridInput, PageDownWhenNothingScrollsGoesToTheLastRow) {
  // Four rows take 80 of the 120 pixels, so there is nothing to scroll and the page keys cannot go
  // by the rows scrolled. The focus then jumps to the last or first scrollable row.
  grid.SetRowCount(4);
  grid.ResetScrollBars();
  Click(grid, Centre(grid, 1, 1));
  Key(grid, Qt::Key_PageDown);
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(3, 1));
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), 0);
  Key(grid, Qt::Key_PageUp);
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(1, 1));
}

TEST_F(GridInput, DialogCodes) {
  EXPECT_EQ(grid.SendMessage(CGridCtrl::kGetDlgCode), 0x83);
  // With Tab handling off, bit 0x02 drops out of the answer (0x83 becomes 0x81) and the other bits
  // stay.
  grid.SetHandleTabKey(FALSE);
  EXPECT_EQ(grid.SendMessage(CGridCtrl::kGetDlgCode), 0x81);
}

TEST_F(GridInput, ResizeColumnsOnlyFromTheHeadings) {
  // Over the divider between columns 1 and 2 inside the heading row.
  const QPoint divider(99, 10);
  Hover(grid, divider);
  EXPECT_EQ(grid.GetMouseMode(), CGridCtrl::kOverColDivide);
  // A release where it was pressed changes nothing.
  Click(grid, divider);
  // Column 1 spans 50 to 99. Taking the release point as the new edge would give 99 - 50 = 49, so
  // an unmoved divider has to leave the width alone.
  EXPECT_EQ(grid.GetColumnWidth(1), 50);
  Hover(grid, divider);
  Mouse(grid, QEvent::MouseButtonPress, divider);
  EXPECT_EQ(grid.GetMouseMode(), CGridCtrl::kSizingCol);
  Drag(grid, QPoint(120, 10));
  Mouse(grid, QEvent::MouseButtonRelease, QPoint(120, 10));
  // The new width is the release point less the column's left edge: 120 - 50 = 70.
  EXPECT_EQ(grid.GetColumnWidth(1), 70);
  EXPECT_EQ(grid.GetMouseMode(), CGridCtrl::kNothing);
  // Over a divider in the body: no resize mode.
  Hover(grid, QPoint(99, 50));
  EXPECT_EQ(grid.GetMouseMode(), CGridCtrl::kNothing);
  // Row dividers in the heading column.
  Hover(grid, QPoint(10, 39));
  EXPECT_EQ(grid.GetMouseMode(), CGridCtrl::kOverRowDivide);
  Mouse(grid, QEvent::MouseButtonPress, QPoint(10, 39));
  Drag(grid, QPoint(10, 50));
  Mouse(grid, QEvent::MouseButtonRelease, QPoint(10, 50));
  // Row 1 starts at 20 and the release is at 50, so its height becomes 30.
  EXPECT_EQ(grid.GetRowHeight(1), 30);
}

TEST_F(GridInput, DoubleClickOnADividerAutoSizes) {
  grid.SetItemText(0, 1, "a much longer heading text");
  const QPoint divider(119, 10);  // right edge of column 1 (70 wide after none)
  // Column 1 now spans 50 to 119, which is what puts its divider at x = 119; with the fixture's
  // width of 50 the point would lie inside column 2.
  grid.SetColumnWidth(1, 70);
  Hover(grid, divider);
  ASSERT_EQ(grid.GetMouseMode(), CGridCtrl::kOverColDivide);
  QWidget* widget = grid.GetWidget();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(divider), QPointF(widget->mapToGlobal(divider)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &dbl);
  // The exact width depends on the font's measurements, so the check asks just for clear growth
  // past the 70 pixels set above.
  EXPECT_GT(grid.GetColumnWidth(1), 100);
}

TEST_F(GridInput, HeadingClickSortsInRowSelectionMode) {
  grid.SetListMode(TRUE);
  const char* texts[] = {"c", "a", "b"};
  grid.SetRowCount(4);
  // Rows 1 to 3 get "c", "a", "b", an order that is neither ascending nor descending, so both
  // sorts have to move rows. The first click puts "a" on top and the second, on the same heading,
  // turns the order round.
  for (int row = 1; row < 4; ++row) grid.SetItemText(row, 2, texts[row - 1]);
  Click(grid, Centre(grid, 0, 2));
  EXPECT_EQ(grid.GetSortColumn(), 2);
  EXPECT_TRUE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetItemText(1, 2), "a");
  Click(grid, Centre(grid, 0, 2));
  EXPECT_FALSE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetItemText(1, 2), "c");
  // A click in row selection mode selects the whole row.
  Click(grid, Centre(grid, 2, 2));
  EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(2, 1, 2, 3));
}

TEST_F(GridInput, DeleteClearsSelectedEditableCells) {
  grid.SetItemState(2, 2, GVIS_READONLY);
  Click(grid, Centre(grid, 2, 1));
  Click(grid, Centre(grid, 3, 2), Qt::ShiftModifier);
  // Drops the notes from the two clicks, so that those left come from the Delete key.
  parent.notes.clear();
  Key(grid, Qt::Key_Delete);
  EXPECT_EQ(grid.GetItemText(2, 1), "");
  EXPECT_EQ(grid.GetItemText(3, 2), "");
  EXPECT_EQ(grid.GetItemText(2, 2), "t22");
  EXPECT_TRUE(grid.GetModified(3, 1));
  // The block (2, 1) to (3, 2) has four cells, one of them read-only, so three pairs arrive. The
  // change message at the end carries 0, 0 and not a cell.
  EXPECT_EQ(parent.Codes(), (std::vector<int>{-105, -106, -105, -106, -105, -106}));
  ASSERT_FALSE(parent.changes.empty());
  EXPECT_EQ(parent.changes.back(), (std::pair<WPARAM, LPARAM>{0, 0}));
}

TEST_F(GridInput, AutoScrollWhileDraggingBelowTheGrid) {
  Mouse(grid, QEvent::MouseButtonPress, Centre(grid, 3, 1));
  Drag(grid, QPoint(60, 150));
  // No further mouse events are sent: with the pointer held at y = 150, below the 120-pixel
  // window, the grid must go on scrolling and extending the selection by itself while events are
  // pumped.
  EXPECT_TRUE(PumpUntil([&] { return grid.GetFocusCell().row >= 8; }));
  Mouse(grid, QEvent::MouseButtonRelease, QPoint(60, 150));
  EXPECT_GT(grid.GetScrollPos(SB_VERT), 0);
  EXPECT_TRUE(grid.IsCellSelected(3, 1));
  EXPECT_TRUE(grid.IsCellSelected(7, 1));
}

}  // namespace

namespace {

TEST_F(GridInput, TitleTipShowsTextsThatDoNotFit) {
  grid.SetItemText(2, 2, "a text far too long for its cell");
  grid.SetFocus();
  CGridTitleTip* tip = grid.GetTitleTip();
  ASSERT_NE(tip, nullptr);
  Hover(grid, Centre(grid, 2, 2));
  EXPECT_TRUE(tip->IsShown());
  // The tip shows the cell's text with a space added at each end.
  EXPECT_EQ(tip->GetShownText(), " a text far too long for its cell ");
  // Moving out of the cell hides it; a text that fits shows none.
  QPoint global = grid.GetWidget()->mapToGlobal(QPoint(60, 70));
  QPoint local = tip->GetWidget()->mapFromGlobal(global);
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tip->GetWidget(), &move);
  EXPECT_FALSE(tip->IsShown());
  Hover(grid, Centre(grid, 3, 2));
  EXPECT_FALSE(tip->IsShown());
  // Every scroll hides it.
  Hover(grid, Centre(grid, 2, 2));
  ASSERT_TRUE(tip->IsShown());
  grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_FALSE(tip->IsShown());
  // A press on the tip reaches the grid.
  grid.SendMessage(WM_VSCROLL, SB_TOP, 0);
  Hover(grid, Centre(grid, 2, 2));
  ASSERT_TRUE(tip->IsShown());
  global = grid.GetWidget()->mapToGlobal(Centre(grid, 2, 2));
  local = tip->GetWidget()->mapFromGlobal(global);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(tip->GetWidget(), &press);
  EXPECT_FALSE(tip->IsShown());
  // The tip posts the press on to the window beneath, so the grid sees it once pending events have
  // run.
  PumpPending();
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(2, 2));
}

}  // namespace

namespace {

TEST_F(GridInput, DoubleClickEditsAndReleaseTellsTheOwner) {
  Click(grid, Centre(grid, 4, 2));
  PumpPending();
  const auto commands = parent.Of(WM_COMMAND);
  ASSERT_FALSE(commands.empty());
  // The low word is the id the grid was created with, the high word is 0, and lParam is the grid's
  // window handle.
  EXPECT_EQ(LOWORD(commands.back().wParam), 7);
  EXPECT_EQ(HIWORD(commands.back().wParam), 0);
  EXPECT_EQ(commands.back().lParam, reinterpret_cast<LPARAM>(grid.GetSafeHwnd()));
  QWidget* widget = grid.GetWidget();
  const QPoint p = Centre(grid, 4, 2);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &dbl);
  ASSERT_NE(Editor(grid), nullptr);
  EXPECT_EQ(grid.GetEditText(), "t42");
  EXPECT_EQ(Editor(grid)->GetCursorPosition(), 3);
  // A read-only cell opens no editor.
  grid.SetFocus();
  PumpPending();
  grid.SetItemState(5, 2, GVIS_READONLY);
  Click(grid, Centre(grid, 5, 2));
  // On an editable cell this second click would open the editor, so the read-only state is what
  // prevents it.
  Click(grid, Centre(grid, 5, 2));
  EXPECT_EQ(Editor(grid), nullptr);
}

}  // namespace
