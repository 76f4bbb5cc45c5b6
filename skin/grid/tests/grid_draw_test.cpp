// Painting (pixel probes of the title editor's layout and of heading
// cells), cell geometry and scrolling.
#include <gtest/gtest.h>

#include "platform/ui/gdi/system_colours.h"
#include "skin/grid/tests/grid_test_support.h"

namespace {

using control_test::Pixel;
using control_test::Rgb;
using grid_test::GridParent;

class GridDraw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(control_test::MakeTopWindow(parent)); }
  GridParent parent;
};

TEST_F(GridDraw, TitleLayoutLinesAndRowOneRule) {
  CGridCtrl grid;
  grid_test::SetUpTitleGrid(grid, parent);
  const QImage shot = grid_test::Shot(grid);
  const int h = grid.GetRowHeight(1);
  const int w0 = grid.GetColumnWidth(0);
  RECT r2{};
  ASSERT_TRUE(grid.GetCellRect(2, 0, &r2));
  EXPECT_EQ(r2.top, h);  // row 0 is hidden
  const QRgb line = Rgb(0xBA976B);
  // Row 1 (the merged title) shows no column separator; row 2 does.
  EXPECT_NE(Pixel(shot, w0 - 1, h / 2), line);
  EXPECT_EQ(Pixel(shot, w0 - 1, r2.top + 2), line);
  // Horizontal lines at the bottom of each row; the cell's inside is the
  // text background.
  EXPECT_EQ(Pixel(shot, 5, h - 1), line);
  EXPECT_EQ(Pixel(shot, 5, r2.bottom), line);
  EXPECT_EQ(Pixel(shot, w0 + 3, r2.top + 1), Rgb(GetSysColor(COLOR_WINDOW)));

  // Scrolled so that row 2 is the first visible row, the separators start
  // at the top.
  grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 2);
  const QImage scrolled = grid_test::Shot(grid);
  EXPECT_EQ(Pixel(scrolled, w0 - 1, 1), line);
}

TEST_F(GridDraw, FocusAndSelectionColours) {
  CGridCtrl grid;
  grid_test::SetUpTitleGrid(grid, parent);
  grid.SetFocusCell(3, 1);
  grid.SetSelectedRange(4, 0, 4, 0);
  const QImage shot = grid_test::Shot(grid);
  RECT focus{};
  RECT selected{};
  ASSERT_TRUE(grid.GetCellRect(3, 1, &focus));
  ASSERT_TRUE(grid.GetCellRect(4, 0, &selected));
  // Focused: black frame, highlight inside (even though not selected).
  EXPECT_EQ(Pixel(shot, focus.left, focus.top + 3), 0u);
  EXPECT_EQ(Pixel(shot, focus.left + 3, focus.top + 3), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(Pixel(shot, selected.left + 2, selected.top + 2),
            Rgb(GetSysColor(COLOR_HIGHLIGHT)));
  // Unselected cells keep the text background.
  RECT plain{};
  ASSERT_TRUE(grid.GetCellRect(5, 0, &plain));
  EXPECT_EQ(Pixel(shot, plain.left + 2, plain.top + 2), Rgb(GetSysColor(COLOR_WINDOW)));
}

TEST_F(GridDraw, HeadingFrames) {
  CGridCtrl grid(4, 4, 1, 1);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 200, 100}, &parent, 3));
  grid.SetFocusCell(2, 2);
  const QImage shot = grid_test::Shot(grid);
  // A heading away from the focus: raised (light top-left, dark bottom-right).
  RECT other{};
  ASSERT_TRUE(grid.GetCellRect(0, 1, &other));
  EXPECT_EQ(Pixel(shot, other.left + 3, other.top), Rgb(GetSysColor(COLOR_3DHIGHLIGHT)));
  EXPECT_EQ(Pixel(shot, other.left + 3, other.bottom), Rgb(GetSysColor(COLOR_3DDKSHADOW)));
  // The focus column's heading: sunken (shadow top-left, light bottom-right).
  RECT heading{};
  ASSERT_TRUE(grid.GetCellRect(0, 2, &heading));
  EXPECT_EQ(Pixel(shot, heading.left + 3, heading.top), Rgb(GetSysColor(COLOR_3DDKSHADOW)));
  EXPECT_EQ(Pixel(shot, heading.left, heading.top + 3), Rgb(GetSysColor(COLOR_3DDKSHADOW)));
  // Its light bottom and right lie one pixel outside the cell, under the
  // cells drawn after it; inside, the heading background.
  EXPECT_EQ(Pixel(shot, heading.left + 3, heading.bottom), Rgb(GetSysColor(COLOR_BTNFACE)));
  // The area right of the cells has the background colour.
  EXPECT_EQ(Pixel(shot, 190, 5), Rgb(GetSysColor(COLOR_BTNSHADOW)));
}

TEST_F(GridDraw, MergedHeadingBlockIsCentred) {
  CGridCtrl grid(3, 4, 2, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 200, 100}, &parent, 3));
  // Headings are merged only when the fixed count is raised afterwards.
  grid.SetFixedRowCount(0);
  grid.MergeCells(0, 0, 1, 3, FALSE);
  grid.SetFixedRowCount(2);
  grid.SetItemText(0, 0, "X");
  const QImage shot = grid_test::Shot(grid);
  // Dark text pixels lie around the middle of the 120-pixel block.
  int minX = 1000;
  int maxX = -1;
  for (int y = 0; y < 20; ++y) {
    for (int x = 2; x < 118; ++x) {
      if (qGray(shot.pixel(x, y)) < 80) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  }
  ASSERT_GE(maxX, 0);
  EXPECT_NEAR((minX + maxX) / 2, 60, 6);
}

TEST_F(GridDraw, GeometryAndCellFromPoint) {
  CGridCtrl grid(10, 4, 1, 1);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 100, 60}, &parent, 3));
  RECT rect{};
  ASSERT_TRUE(grid.GetCellRect(2, 2, &rect));
  EXPECT_EQ(rect.left, 60);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 89);
  EXPECT_EQ(rect.bottom, 29);
  struct Case {
    POINT p;
    BOOL fixed;
    CGridCellId cell;
  };
  const Case cases[] = {
      {{65, 25}, FALSE, {2, 2}},  {{5, 25}, FALSE, {2, -1}}, {{5, 25}, TRUE, {2, 0}},
      {{65, 5}, FALSE, {-1, 2}},  {{65, 5}, TRUE, {0, 2}},   {{-1, 25}, TRUE, {2, -1}},
      {{99, 25}, FALSE, {2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.GetCellFromPoint(c.p, c.fixed), c.cell) << c.p.x << "," << c.p.y << " " << c.fixed;
  }
  EXPECT_TRUE(grid.IsCellVisible(5, 1));
  EXPECT_FALSE(grid.IsCellVisible(8, 1));
  EXPECT_TRUE(grid.IsCellVisible(-1, 1));
}

TEST_F(GridDraw, ScrollBarsAndScrollCodes) {
  CGridCtrl grid(20, 5, 1, 1);  // 200 high, 150 wide
  ASSERT_TRUE(grid.Create(RECT{0, 0, 100, 60}, &parent, 3));
  int lo = -1;
  int hi = -1;
  grid.GetScrollRange(SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 200 - 10 - 1);
  // A horizontal maximum but no horizontal range: it cannot scroll.
  EXPECT_EQ(grid.GetScrollMax(SB_HORZ), 150 - 30 - 1);
  grid.GetScrollRange(SB_HORZ, &lo, &hi);
  EXPECT_EQ(hi, 0);
  grid.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(grid.GetScrollPos(SB_HORZ), 0);

  struct Step {
    WORD code;
    WORD thumb;
    int pos;
  };
  const Step steps[] = {
      {SB_LINEDOWN, 0, 10}, {SB_LINEDOWN, 0, 20},  {SB_LINEUP, 0, 10},    {SB_PAGEDOWN, 0, 60},
      {SB_PAGEUP, 0, 10},   {SB_BOTTOM, 0, 189},   {SB_LINEDOWN, 0, 189}, {SB_TOP, 0, 0},
      {SB_THUMBTRACK, 77, 77}, {SB_THUMBPOSITION, 30, 30}, {8, 0, 30},
  };
  for (const Step& s : steps) {
    grid.SendMessage(WM_VSCROLL, MAKEWPARAM(s.code, s.thumb), 0);
    EXPECT_EQ(grid.GetScrollPos(SB_VERT), s.pos) << "code " << s.code;
  }
  grid.SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(grid.GetTopleftNonFixedCell(), CGridCellId(1, 1));
}

TEST_F(GridDraw, LineDownFromRowZeroStepsByTheDefaultHeight) {
  CGridCtrl grid(20, 2, 0, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 100, 60}, &parent, 3));
  grid.SetRowHeight(0, 0);
  grid.SetRowHeight(1, 25);
  grid.ResetScrollBars();
  grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), grid.GetDefaultRowHeight());
}

TEST_F(GridDraw, WheelAndEnsureVisible) {
  CGridCtrl grid(30, 2, 1, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 100, 60}, &parent, 3));
  grid.SetRowsPerWheelNotch(3);
  grid.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  const int start = grid.GetScrollPos(SB_VERT);
  grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(120)), 0);
  PumpPending();
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), start - 30);
  grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  PumpPending();
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), start + 30);
  // -1: pages.
  grid.SetRowsPerWheelNotch(-1);
  grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(120)), 0);
  PumpPending();
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), start + 30 - 50);

  grid.EnsureCellVisible(25, 0);
  EXPECT_TRUE(grid.IsCellVisible(25, 0));
  RECT rect{};
  ASSERT_TRUE(grid.GetCellRect(25, 0, &rect));
  EXPECT_LE(rect.bottom, 60);
  grid.EnsureCellVisible(1, 0);
  EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 1);
}

}  // namespace
