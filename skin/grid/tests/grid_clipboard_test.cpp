// Copy, cut, paste and clearing through the in-process clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "platform/ui/transfer/clipboard.h"
#include "skin/grid/tests/grid_test_support.h"

namespace {

using grid_test::GridParent;

std::string ClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }
void SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

// The grid has 6 rows and 4 columns with one heading row and one heading column, so its scrollable
// cells are rows 1 to 5 and columns 1 to 3. The parent is declared first, so the grid is destroyed
// while its parent still exists.
class GridClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(control_test::MakeTopWindow(parent));
    ASSERT_TRUE(grid.Create(RECT{0, 0, 200, 120}, &parent, 7));
    for (int row = 0; row < 6; ++row) {
      // The text names its cell: "t23" is row 2, column 3, so a misplaced copy or paste shows
      // where the text came from.
      for (int col = 0; col < 4; ++col) grid.SetItemText(row, col, "t" + std::to_string(row) + std::to_string(col));
    }
    // The clipboard belongs to the application and outlives a test; text left by an earlier test
    // would break the check for an empty clipboard.
    QGuiApplication::clipboard()->clear();
  }
  GridParent parent;
  CGridCtrl grid{6, 4, 1, 1};
};

TEST_F(GridClipboard, CopyLayout) {
  EXPECT_FALSE(grid.CanCopy());
  grid.CopySelection();  // nothing selected: the clipboard stays as it is
  EXPECT_EQ(ClipboardText(), "");

  // Emptied but selected below, to tell a selected empty cell from an unselected one in the copied
  // text.
  grid.SetItemText(2, 3, "");
  grid.SetItemState(1, 1, GVIS_SELECTED);
  grid.SetItemState(2, 3, GVIS_SELECTED);
  // The three cells lie on no common row or column, so the copied range is their bounding block,
  // rows 1 to 3 by columns 1 to 3, with two tabs on each line.
  grid.SetItemState(3, 2, GVIS_SELECTED);
  std::string text;
  ASSERT_TRUE(grid.MakeSelectionText(&text));
  // Unselected cells of the range give empty fields, a selected empty cell
  // one space; no line feed after the last line.
  EXPECT_EQ(text, "t11\t\t\n\t\t \n\tt32\t");
  std::unique_ptr<COleDataSource> data = grid.MakeSelectionData();
  ASSERT_NE(data, nullptr);
  const std::vector<BYTE>& bytes = data->GetData().at(CF_TEXT);
  // The CF_TEXT bytes carry a terminating zero that the string's size does not count.
  ASSERT_EQ(bytes.size(), text.size() + 1);
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_TRUE(grid.CanCopy());
  grid.CopySelection();
  EXPECT_EQ(ClipboardText(), text);
}

TEST_F(GridClipboard, EnableRules) {
  grid.SetItemState(2, 2, GVIS_SELECTED);
  EXPECT_TRUE(grid.CanCut());
  grid.SetEditable(FALSE);
  EXPECT_FALSE(grid.CanCut());
  // Editing is turned back on so that the missing focus cell alone explains the refusal below.
  grid.SetEditable(TRUE);
  SetClipboardText("x");
  EXPECT_FALSE(grid.CanPaste());  // no focus cell
  grid.SetFocusCell(2, 2);
  EXPECT_TRUE(grid.CanPaste());
  // The OR keeps the cell's other state bits, so read-only is the one thing that changes.
  grid.SetItemState(2, 2, grid.GetItemState(2, 2) | GVIS_READONLY);
  EXPECT_FALSE(grid.CanPaste());
  EXPECT_TRUE(grid.CanSelectAll());
  grid.EnableSelection(FALSE);
  EXPECT_FALSE(grid.CanSelectAll());
}

// Both cells are copied but one is cleared, so the parent gets a single -105, -106 pair; a
// read-only cell sends none.
TEST_F(GridClipboard, CutCopiesAndClearsButLeavesReadOnlyCells) {
  grid.SetItemState(1, 1, GVIS_SELECTED);
  grid.SetItemState(1, 2, GVIS_SELECTED | GVIS_READONLY);
  grid.CutSelection();
  EXPECT_EQ(ClipboardText(), "t11\tt12");
  EXPECT_EQ(grid.GetItemText(1, 1), "");
  EXPECT_EQ(grid.GetItemText(1, 2), "t12");
  EXPECT_TRUE(grid.GetModified(1, 1));
  EXPECT_FALSE(grid.GetModified(1, 2));
  EXPECT_EQ(parent.Codes(), (std::vector<int>{-105, -106}));
}

TEST_F(GridClipboard, PasteTable) {
  struct Case {
    const char* what;
    std::string text;
    // Cells the paste should leave alone are listed too, with their original text, so a paste that
    // spreads too far fails as well.
    std::vector<std::vector<std::string>> expected;  // rows 2.., columns 2..3
  };
  const Case cases[] = {
      {"commas stay in the text", "a,b\tc", {{"a,b", "c"}, {"t32", "t33"}}},
      {"fields past the table are dropped", "a\tb\tc", {{"a", "b"}, {"t32", "t33"}}},
      {"runs of tabs skip the empty field", "a\t\tb", {{"a", "b"}, {"t32", "t33"}}},
      {"a blank line empties the row's first cell", "x\n\ny", {{"x", "t23"}, {"", "t33"}, {"y", "t43"}}},
      {"white space trimmed", " p \r\nq\t r ", {{"p", "t23"}, {"q", "r"}}},
      {"a single space pastes back empty", " ", {{"", "t23"}}},
  };
  for (const Case& c : cases) {
    // A fresh grid for each case keeps one paste from showing up in the next case's cells.
    CGridCtrl g(6, 4, 1, 1);
    ASSERT_TRUE(g.Create(RECT{0, 0, 200, 120}, &parent, 8));
    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 4; ++col) g.SetItemText(row, col, "t" + std::to_string(row) + std::to_string(col));
    }
    // The paste starts at (2, 2), so a row has room for two fields: in "a\tb\tc" the third would
    // need column 4, which does not exist.
    g.SetFocusCell(2, 2);
    SetClipboardText(c.text);
    g.PasteClipboard();
    for (size_t r = 0; r < c.expected.size(); ++r) {
      for (size_t col = 0; col < c.expected[r].size(); ++col) {
        EXPECT_EQ(g.GetItemText(2 + static_cast<int>(r), 2 + static_cast<int>(col)), c.expected[r][col])
            << c.what << " at " << r << "," << col;
      }
    }
  }
}

TEST_F(GridClipboard, PasteRulesForTargetsAndLockedCells) {
  // Locked cells keep their text; read-only cells other than the target are
  // pasted into; the pasted cells lose their selection.
  grid.SetFocusCell(2, 1);
  // This call makes (2, 3) the locked cell: the third field, "c", falls on it and "t23" stays.
  grid.MergeCells(2, 3, 0, 0, TRUE);
  // Selected beforehand so that the loss of the selection can be seen after the paste.
  grid.SetItemState(2, 2, GVIS_READONLY | GVIS_SELECTED);
  SetClipboardText("a\tb\tc");
  grid.PasteClipboard();
  EXPECT_EQ(grid.GetItemText(2, 1), "a");
  EXPECT_EQ(grid.GetItemText(2, 2), "b");
  EXPECT_EQ(grid.GetItemText(2, 3), "t23");
  EXPECT_FALSE(grid.IsCellSelected(2, 2));
  EXPECT_TRUE(grid.GetModified());
  // A read-only target: nothing.
  SetClipboardText("z");
  // Cell (2, 2) is still read-only from above. The paste went into it as a neighbour of the
  // target, but as the target it stops the whole paste.
  grid.SetFocusCell(2, 2);
  grid.PasteClipboard();
  EXPECT_EQ(grid.GetItemText(2, 2), "b");
  // Without a focus cell the first visible scrollable cell is the target.
  grid.SetFocusCell(-1, -1);
  // The clipboard still holds "z" from the refused paste. CanPaste wants a focus cell, while
  // PasteClipboard itself falls back to (1, 1) here.
  grid.PasteClipboard();
  EXPECT_EQ(grid.GetItemText(1, 1), "z");
  // Not editable: nothing.
  grid.SetEditable(FALSE);
  // A text other than "z", so that a wrongly accepted paste would show.
  SetClipboardText("w");
  grid.PasteClipboard();
  EXPECT_EQ(grid.GetItemText(1, 1), "z");
}

TEST_F(GridClipboard, RoundTripThroughTheKeys) {
  grid.SetItemText(1, 1, "Hello, world");
  grid.SetFocusCell(1, 1);
  grid.SetSelectedRange(1, 1, 1, 2);
  grid.SetFocus();
  control_test::Key(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipboardText(), "Hello, world\tt12");
  // Moves the focus to (2, 1), which becomes the target of the paste.
  control_test::Key(grid, Qt::Key_Down);
  parent.changes.clear();
  control_test::Key(grid, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid.GetItemText(2, 1), "Hello, world");
  EXPECT_EQ(grid.GetItemText(2, 2), "t12");
  // Two cells were pasted, yet the parent hears of one change, with 0, 0 in place of a row and
  // column.
  ASSERT_EQ(parent.changes.size(), 1u);
  EXPECT_EQ(parent.changes[0], (std::pair<WPARAM, LPARAM>{0, 0}));
  control_test::Key(grid, Qt::Key_A, Qt::ControlModifier);
  // Five scrollable rows by three scrollable columns; the headings are not selected.
  EXPECT_EQ(grid.GetSelectedCount(), 5 * 3);
  control_test::Key(grid, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(grid.GetItemText(5, 3), "");
  EXPECT_EQ(parent.changes.back(), (std::pair<WPARAM, LPARAM>{0, 0}));
}

}  // namespace
