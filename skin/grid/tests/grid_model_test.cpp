// The grid's cell model: counts, cells, items, merging, sizing, fonts,
// sorting and the selection map.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/grid/tests/grid_test_support.h"

namespace {

using grid_test::GridParent;

// Exercises CGridCtrl through its public interface: a test builds a grid, changes it with setters
// and reads the result back with getters. Much of the cell model works on a grid that was never
// created as a window, so those tests skip Create. Tests that depend on the client width or on the
// font setup first make a top-level GridParent and create the grid inside it. The registry test
// stands apart, since it calls ReadWheelScrollLines directly and must remove its value again,
// because the defaults test counts on the value being absent.
TEST(GridModel, DefaultsOfANewGrid) {
  CGridCtrl grid;
  EXPECT_EQ(grid.GetGridLines(), 3);
  EXPECT_EQ(grid.GetEditLimit(), 20);
  EXPECT_EQ(grid.GetDefaultColumnWidth(), 30);
  EXPECT_EQ(grid.GetDefaultRowHeight(), 10);
  EXPECT_EQ(grid.GetTimerInterval(), 25);
  EXPECT_EQ(grid.GetResizeCaptureRange(), 3);
  EXPECT_EQ(grid.GetSortColumn(), -1);
  EXPECT_TRUE(grid.GetSortAscending());
  EXPECT_TRUE(grid.IsEditable());
  EXPECT_FALSE(grid.GetModified());
  EXPECT_EQ(grid.GetGridColor(), 0xC0C0C0u);
  EXPECT_EQ(grid.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(grid.GetTextBkColor(), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(grid.GetBkColor(), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(grid.GetFixedBkColor(), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(grid.GetRowCount(), 0);
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(-1, -1));
  // No "WheelScrollLines" in the private registry: three lines a notch.
  EXPECT_EQ(grid.GetRowsPerWheelNotch(), 3);
  // With no rows or columns even (0, 0) lies outside the table, and the lookup answers null
  // instead of a placeholder cell.
  const CGridCtrlCell* none = grid.GetCell(0, 0);
  EXPECT_EQ(none, nullptr);
}

TEST(GridModel, WheelLinesComeFromTheRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  const char value[] = "7";
  // The size counts the terminating NUL, as REG_SZ data should: two bytes for "7".
  RegSetValueEx(key, "WheelScrollLines", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
  EXPECT_EQ(ReadWheelScrollLines(), 7);
  // Removing the value brings back the fallback of 3 checked below. If it stayed,
  // DefaultsOfANewGrid would read 7 whenever it ran afterwards.
  RegDeleteValue(key, "WheelScrollLines");
  RegCloseKey(key);
  EXPECT_EQ(ReadWheelScrollLines(), 3);
}

TEST(GridModel, RowAndColumnCounts) {
  // The arguments are rows, columns, fixed rows and fixed columns. Valid rows are therefore 0 to 3
  // and valid columns 0 to 2; the size getters answer -1 outside them.
  CGridCtrl grid(4, 3, 1, 1);
  EXPECT_EQ(grid.GetRowCount(), 4);
  EXPECT_EQ(grid.GetColumnCount(), 3);
  EXPECT_EQ(grid.GetRowHeight(3), 10);
  EXPECT_EQ(grid.GetColumnWidth(2), 30);
  EXPECT_EQ(grid.GetRowHeight(4), -1);
  EXPECT_EQ(grid.GetColumnWidth(-1), -1);
  // Three columns of the default 30 give 90; the single fixed row gives the 10 below.
  EXPECT_EQ(grid.GetVirtualWidth(), 90);
  EXPECT_EQ(grid.GetFixedRowHeight(), 10);

  // The same count: TRUE and nothing changes.
  grid.SetItemText(2, 2, "keep");
  EXPECT_TRUE(grid.SetRowCount(4));
  EXPECT_EQ(grid.GetItemText(2, 2), "keep");

  // Below the fixed count lowers it; the focus in removed rows is cleared.
  CGridCtrl shrink(5, 2, 3, 0);
  // Row 4 is the last of five. Cutting the table to two rows removes rows 2 to 4, so the focus
  // cell goes with them and the fixed count drops from 3 to 2.
  shrink.SetFocusCell(4, 1);
  EXPECT_TRUE(shrink.SetRowCount(2));
  EXPECT_EQ(shrink.GetFixedRowCount(), 2);
  EXPECT_EQ(shrink.GetFocusCell(), CGridCellId(-1, -1));

  // Fixed counts above the count raise it.
  CGridCtrl raise(1, 1, 0, 0);
  EXPECT_TRUE(raise.SetFixedColumnCount(3));
  EXPECT_EQ(raise.GetColumnCount(), 3);

  // Sizes: negative or out of range refused, 0 hides.
  EXPECT_FALSE(grid.SetRowHeight(1, -1));
  // The width 5 is fine in itself; the call is refused because column 3 is one past the last.
  EXPECT_FALSE(grid.SetColumnWidth(3, 5));
  EXPECT_TRUE(grid.SetRowHeight(1, 0));
  EXPECT_EQ(grid.GetRowHeight(1), 0);
}

// Growing from one row to three must carry DT_RIGHT down column 1 as far as the last new row,
// while column 0 keeps format 0. The format is set before the rows are added, because it is taken
// when the cells are made.
TEST(GridModel, NewCellsTakeTheFormatOfTheCellAbove) {
  CGridCtrl grid(1, 2);
  EXPECT_EQ(grid.GetItemFormat(0, 0), 0u);
  grid.SetItemFormat(0, 1, DT_RIGHT);
  grid.SetRowCount(3);
  EXPECT_EQ(grid.GetItemFormat(2, 1), DT_RIGHT);
  EXPECT_EQ(grid.GetItemFormat(2, 0), 0u);
}

TEST(GridModel, SetAndGetItemByMask) {
  CGridCtrl grid(2, 2);
  CGridCtrlItem item;
  item.row = 1;
  item.col = 1;
  // Only members whose bit is set here may reach the cell. The background colour and the font are
  // filled in as well, to prove that they are ignored.
  item.mask = GVIF_TEXT | GVIF_FGCLR | GVIF_STATE;
  item.text = "hello";
  item.fgColour = RGB(1, 2, 3);
  item.bkColour = RGB(9, 9, 9);  // not in the mask
  item.state = GVIS_SELECTED;
  item.font.lfHeight = -33;  // not in the mask
  EXPECT_TRUE(grid.SetItem(&item));
  const CGridCtrlCell* cell = grid.GetCell(1, 1);
  EXPECT_EQ(cell->text, "hello");
  EXPECT_EQ(cell->fgColour, RGB(1, 2, 3));
  EXPECT_EQ(cell->bkColour, kGridDefaultColour);
  EXPECT_NE(cell->font.lfHeight, -33);
  // The state is stored as it is, without entering the selection map.
  EXPECT_EQ(cell->state, GVIS_SELECTED);
  EXPECT_EQ(grid.GetSelectedCount(), 0);

  // Font for 0x80 or any higher bit.
  item.mask = 0x100;
  EXPECT_TRUE(grid.SetItem(&item));
  // The pointer was fetched before this second SetItem, so the check also relies on the cell being
  // updated in place and not replaced.
  EXPECT_EQ(cell->font.lfHeight, -33);

  item.row = 5;
  EXPECT_FALSE(grid.SetItem(&item));
  EXPECT_FALSE(grid.SetItem(nullptr));

  CGridCtrlItem out;
  out.row = 1;
  out.col = 1;
  out.mask = GVIF_TEXT | GVIF_FGCLR;
  EXPECT_TRUE(grid.GetItem(&out));
  EXPECT_EQ(out.text, "hello");
  EXPECT_EQ(out.fgColour, RGB(1, 2, 3));

  // Getters of missing cells.
  EXPECT_EQ(grid.GetItemText(7, 0), "");
  EXPECT_EQ(grid.GetItemState(7, 0), 0u);
  EXPECT_EQ(grid.GetItemImage(7, 0), -1);
  EXPECT_FALSE(grid.SetItemText(7, 0, "x"));
  // A missing cell answers with the grid's own font, so callers get a usable LOGFONT without
  // checking the indices first.
  EXPECT_EQ(grid.GetItemFont(7, 0).lfHeight, grid.GetFont().lfHeight);
}

// Unlike SetItem, SetItemState enters and removes cells in the selection map, so the selected
// count follows each call.
TEST(GridModel, SetItemStateKeepsTheSelectionMap) {
  CGridCtrl grid(3, 3);
  grid.SetItemState(1, 2, GVIS_SELECTED);
  grid.SetItemState(2, 0, GVIS_SELECTED | GVIS_FOCUSED);
  EXPECT_EQ(grid.GetSelectedCount(), 2);
  // The range is the bounding box of the selected cells: (1, 2) and (2, 0) span rows 1 to 2 and
  // columns 0 to 2, although corners such as (1, 0) are not selected.
  EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 0, 2, 2));
  grid.SetItemState(1, 2, 0);
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_FALSE(grid.SetItemState(9, 9, GVIS_SELECTED));
}

// Row 65536 is 0x10000, whose low 16 bits are the same as those of row 0. A map key that kept only
// 16 bits of the row would fold both cells into one entry, giving a count of 1 and losing both
// when either is cleared.
TEST(GridModel, RowsSixtyFiveThousandApartKeepTheirOwnSelectionKeys) {
  CGridCtrl grid(65537, 1);
  grid.SetItemState(0, 0, GVIS_SELECTED);
  grid.SetItemState(65536, 0, GVIS_SELECTED);
  EXPECT_EQ(grid.GetSelectedCount(), 2);
  grid.SetItemState(0, 0, 0);
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(65536, 0, 65536, 0));
}

TEST(GridModel, ModifiedMarks) {
  struct Case {
    BOOL modified;
    int row, col;
    BOOL gridMark;
    BOOL cellMark;  // of cell (2, 2)
  };
  const Case cases[] = {
      {TRUE, 0, 3, TRUE, FALSE},   // heading index: only the grid-wide mark
      {TRUE, 2, 2, TRUE, TRUE},    // the cell and the grid
      {FALSE, 2, 2, FALSE, FALSE},  // the cell's bit cleared; the grid mark stays clear
  };
  for (const Case& c : cases) {
    // A fresh grid for each case keeps one case's marks from leaking into the next.
    CGridCtrl grid(4, 4);
    grid.SetModified(c.modified, c.row, c.col);
    EXPECT_EQ(grid.GetModified(), c.gridMark) << c.row << "," << c.col;
    EXPECT_EQ(grid.GetModified(2, 2), c.cellMark) << c.row << "," << c.col;
  }
  // Clearing the grid-wide mark clears every cell's.
  CGridCtrl grid(4, 4);
  grid.SetModified(TRUE, 2, 2);
  grid.SetModified(TRUE, 3, 1);
  // Row -1 names no cell, so the call addresses the grid as a whole. Two cells are marked
  // beforehand to show that the clearing is not limited to one.
  grid.SetModified(FALSE, -1, 5);
  EXPECT_FALSE(grid.GetModified(2, 2));
  EXPECT_FALSE(grid.GetModified(3, 1));
}

// Spans count the cells beyond the master, not the block's size: 1 and 2 at (2, 1) cover rows 2 to
// 3 and columns 1 to 3. Negative spans give the same block as positive ones. "past the table"
// fails because row 4 is the last, and 4 + 1 reaches row 5.
TEST(GridModel, MergeCells) {
  struct Case {
    const char* what;
    int row, col, rowSpan, colSpan;
    bool merged;
  };
  const Case cases[] = {
      {"block", 2, 1, 1, 2, true},
      {"negative spans", 2, 1, -1, -2, true},
      {"heading row", 0, 1, 1, 1, false},
      {"heading column", 2, 0, 0, 1, false},
      {"past the table", 4, 1, 1, 0, false},
      {"outside", 9, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    CGridCtrl grid(5, 4, 1, 1);
    grid.MergeCells(c.row, c.col, c.rowSpan, c.colSpan, TRUE);
    if (c.merged) {
      const CGridCtrlCell* master = grid.GetCell(2, 1);
      EXPECT_EQ(master->rowSpan, 1) << c.what;
      EXPECT_EQ(master->colSpan, 2) << c.what;
      EXPECT_TRUE(master->locked) << c.what;
      // The corner farthest from the master, (2 + 1, 1 + 2), must point back to it.
      const CGridCtrlCell* covered = grid.GetCell(3, 3);
      EXPECT_EQ(covered->covered, 1) << c.what;
      EXPECT_EQ(covered->masterRow, 2) << c.what;
      EXPECT_EQ(covered->masterCol, 1) << c.what;
      EXPECT_FALSE(grid.IsCellEditable(3, 3)) << c.what;
    } else {
      // A refused merge must leave no trace, so every cell is checked, including for the lock that
      // was asked for.
      for (int r = 0; r < 5; ++r) {
        for (int col = 0; col < 4; ++col) {
          const CGridCtrlCell* cell = grid.GetCell(r, col);
          EXPECT_FALSE(cell->covered || cell->rowSpan || cell->colSpan || cell->locked) << c.what;
        }
      }
    }
  }
  // A block touching a merged cell is refused; a 0 x 0 span only locks.
  CGridCtrl grid(5, 4, 1, 1);
  // This covers (1, 2), the very cell the next block starts from. That block would also take (2,
  // 3), which is free; finding it uncovered shows the merge is refused whole, not trimmed to the
  // free cells.
  grid.MergeCells(1, 1, 0, 1, FALSE);
  grid.MergeCells(1, 2, 1, 1, TRUE);
  EXPECT_EQ(grid.GetCell(2, 3)->covered, 0);
  EXPECT_EQ(grid.GetCell(1, 2)->masterCol, 1);
  grid.MergeCells(3, 3, 0, 0, TRUE);
  EXPECT_TRUE(grid.GetCell(3, 3)->locked);
  EXPECT_EQ(grid.GetCell(3, 3)->rowSpan, 0);
  EXPECT_EQ(grid.GetCell(3, 3)->covered, 0);
}

TEST(GridModel, ExpandColumnsToFit) {
  GridParent parent;
  ASSERT_TRUE(control_test::MakeTopWindow(parent, 500, 300));
  struct Case {
    int client;
    std::vector<int> widths;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {400, {30, 30}, {200, 200}},
      {83, {30, 30, 30}, {27, 28, 28}},  // d = -7: -3, -2, -2
      {101, {30, 30, 30}, {34, 34, 33}},  // d = 11: 3 each, the first two one more
  };
  for (const Case& c : cases) {
    CGridCtrl grid(1, static_cast<int>(c.widths.size()));
    ASSERT_TRUE(grid.Create(RECT{0, 0, c.client, 100}, &parent, 1));
    for (size_t i = 0; i < c.widths.size(); ++i) grid.SetColumnWidth(static_cast<int>(i), c.widths[i]);
    // The widths must add up to the client width exactly, so the remainder of the division is
    // spread one pixel each from the first column on: 27 + 28 + 28 = 83 and 34 + 34 + 33 = 101.
    grid.ExpandColumnsToFit();
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(grid.GetColumnWidth(static_cast<int>(i)), c.expected[i]);
  }
}

TEST(GridModel, FontRulesAndAutoSize) {
  GridParent parent;
  ASSERT_TRUE(control_test::MakeTopWindow(parent));
  CGridCtrl grid(2, 2, 1, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 200, 100}, &parent, 1));
  const LOGFONT font = grid_test::TestFont();
  grid.SetFont(font);

  auto dc = CDC::CreateScreenDC();
  auto cfont = CFont::CreateFontIndirect(font);
  // The expected sizes are measured independently on a screen DC. The font has to be selected
  // first, since metrics and extents are those of the current font.
  dc->SelectObject(cfont.get());
  TEXTMETRIC tm{};
  dc->GetTextMetrics(&tm);
  const int margin = dc->GetTextExtent(" ").cx;
  EXPECT_EQ(grid.GetMargin(), margin);
  EXPECT_EQ(grid.GetDefaultRowHeight(), tm.tmExternalLeading + 2 * margin + tm.tmHeight);
  EXPECT_EQ(grid.GetDefaultColumnWidth(), 2 * (margin + 6 * tm.tmAveCharWidth));
  // Existing sizes stay; every cell takes the font; new rows the new height.
  EXPECT_EQ(grid.GetRowHeight(1), 10);
  EXPECT_EQ(grid.GetColumnWidth(0), 30);
  EXPECT_STREQ(grid.GetCell(1, 1)->font.lfFaceName, font.lfFaceName);
  // Rows 0 and 1 already existed when the font was set; only row 2 is made under the new defaults.
  grid.SetRowCount(3);
  EXPECT_EQ(grid.GetRowHeight(2), grid.GetDefaultRowHeight());

  // Auto-size: text + 4 margins wide, + 2 margins high; headings bold.
  grid.SetItemText(0, 1, "Heading");
  grid.SetItemText(1, 1, "ab");
  // The column holds "Heading" in the fixed row and "ab" below it; the wider, bold text decides.
  ASSERT_TRUE(grid.AutoSizeColumn(1));
  LOGFONT bold = font;
  bold.lfWeight = 600;
  auto boldFont = CFont::CreateFontIndirect(bold);
  dc->SelectObject(boldFont.get());
  const SIZE heading = dc->GetTextExtent("Heading");
  EXPECT_EQ(grid.GetColumnWidth(1), heading.cx + 4 * margin);
  ASSERT_TRUE(grid.AutoSizeRow(1));
  // Row 1 lies below the single fixed row, so its text is measured in the regular font and the
  // bold one must be swapped out first.
  dc->SelectObject(cfont.get());
  EXPECT_EQ(grid.GetRowHeight(1), dc->GetTextExtent("ab").cy + 2 * margin);
  EXPECT_FALSE(grid.AutoSizeColumn(5));
}

// Column 1 stores each row's original index and its height is 10 plus that index, so after sorting
// the text tells which height belongs there. Row 5 with "A" moves to row 1 and must still be 15
// high. Upper case comes first because 'A' and 'B' are 65 and 66, 'a' and 'b' 97 and 98. The fixed
// row stays on top.
TEST(GridModel, SortRowsByteWiseKeepingHeightsWithTheirRows) {
  CGridCtrl grid(6, 2, 1, 0);
  const char* texts[] = {"head", "b", "B", "a", "b", "A"};
  for (int row = 0; row < 6; ++row) {
    grid.SetItemText(row, 0, texts[row]);
    grid.SetItemText(row, 1, std::to_string(row));
    grid.SetRowHeight(row, 10 + row);
  }
  EXPECT_TRUE(grid.SortColumn(0, TRUE));
  const char* sorted[] = {"head", "A", "B", "a", "b", "b"};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(grid.GetItemText(row, 0), sorted[row]) << row;
    EXPECT_EQ(grid.GetRowHeight(row), 10 + std::stoi(grid.GetItemText(row, 1))) << row;
  }
  // Rows with equal texts are never exchanged with each other.
  CGridCtrl same(4, 2);
  for (int row = 0; row < 4; ++row) {
    same.SetItemText(row, 0, "x");
    same.SetItemText(row, 1, std::to_string(row));
  }
  EXPECT_TRUE(same.SortRows(0, TRUE));
  for (int row = 0; row < 4; ++row) EXPECT_EQ(same.GetItemText(row, 1), std::to_string(row));
  EXPECT_TRUE(grid.SortColumn(0, FALSE));
  EXPECT_EQ(grid.GetItemText(1, 0), "b");
  EXPECT_EQ(grid.GetItemText(5, 0), "A");
  // The grid has columns 0 and 1 only, so sorting by column 2 is refused.
  EXPECT_FALSE(grid.SortRows(2, TRUE));
}

TEST(GridModel, DeleteAllItems) {
  CGridCtrl grid(3, 3, 1, 1);
  // Selection and focus are set first because both refer to a cell that is about to vanish;
  // neither may outlive it.
  grid.SetItemState(2, 2, GVIS_SELECTED);
  grid.SetFocusCell(2, 2);
  EXPECT_TRUE(grid.DeleteAllItems());
  EXPECT_EQ(grid.GetRowCount(), 0);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(-1, -1));
  EXPECT_EQ(grid.GetRowHeight(0), -1);
}

TEST(GridModel, ColoursFollowSystemColourChanges) {
  CGridCtrl grid;
  grid.SetTextColor(RGB(1, 2, 3));
  // Colours still equal to the system's take the new system colours; the
  // one set by the caller stays. The fixed table does not change here, so
  // the colours stay what they are.
  grid.OnSysColorChange();
  EXPECT_EQ(grid.GetTextColor(), RGB(1, 2, 3));
  EXPECT_EQ(grid.GetTextBkColor(), GetSysColor(COLOR_WINDOW));
}

TEST(GridModel, TitleEditorSetUp) {
  GridParent parent;
  ASSERT_TRUE(control_test::MakeTopWindow(parent));
  CGridCtrl grid;
  grid_test::SetUpTitleGrid(grid, parent);
  EXPECT_EQ(grid.GetRowCount(), 52);
  EXPECT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.GetColumnWidth(0) + grid.GetColumnWidth(1), 200);
  // 0x8824 is DT_VCENTER (0x4), DT_SINGLELINE (0x20), DT_NOPREFIX (0x800) and DT_END_ELLIPSIS
  // (0x8000) combined, the format the helper gives each cell.
  EXPECT_EQ(grid.GetItemFormat(30, 1), 0x8824u);
  EXPECT_EQ(grid.GetCell(1, 1)->covered, 1);
  EXPECT_EQ(grid.GetCell(1, 0)->colSpan, 1);
  EXPECT_EQ(grid.GetRowHeight(0), 0);
  EXPECT_EQ(grid.GetGridColor(), 0xBA976Bu);
  EXPECT_EQ(grid.GetTextColor(), 0x7A5318u);
  EXPECT_EQ(grid.GetEditText(), "");
}

}  // namespace
