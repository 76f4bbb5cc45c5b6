// The grid on the window's vertical scroll bar: a table taller than the
// window shows the bar, whose range and page follow the rows, and the
// bar's steps scroll the rows.
#include <gtest/gtest.h>

#include <QScrollBar>

// Both the skinned scroll bar and the grid name the scroll codes.
#include "skin/controls/graph_scroll_bar.h"
#include "skin/grid/tests/grid_test_support.h"

namespace {

using grid_test::GridParent;

QScrollBar* VerticalBarOf(CGridCtrl& grid) {
  for (QScrollBar* bar : grid.GetWidget()->findChildren<QScrollBar*>()) {
    if (bar->orientation() == Qt::Vertical) return bar;
  }
  return nullptr;
}

class GridScrollBar : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(control_test::MakeTopWindow(parent)); }
  GridParent parent;
};

TEST_F(GridScrollBar, TallTablesShowTheBarAndItsStepsMoveTheRows) {
  CGridCtrl grid;
  grid_test::SetUpTitleGrid(grid, parent, 200, 150);
  PumpPending();
  EXPECT_TRUE(grid.IsScrollBarShown(SB_VERT));
  EXPECT_FALSE(grid.IsScrollBarShown(SB_HORZ));
  QScrollBar* bar = VerticalBarOf(grid);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  // The bar's positions are the grid's; its page is the scrollable height.
  int lo = -1;
  int hi = -1;
  grid.GetScrollRange(SB_VERT, &lo, &hi);
  EXPECT_EQ(bar->minimum(), lo);
  EXPECT_EQ(bar->maximum(), hi);
  EXPECT_EQ(hi, grid.GetVirtualHeight() - grid.GetFixedRowHeight() - 1);
  EXPECT_EQ(bar->pageStep(), 150 - grid.GetFixedRowHeight());

  // The bar's steps arrive as WM_VSCROLL: the rows move and the bar follows.
  struct Step {
    QAbstractSlider::SliderAction action;
    int firstRow;  // the first visible scrollable row afterwards
  };
  const int rowHeight = grid.GetRowHeight(5);
  const Step steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, 2},
      {QAbstractSlider::SliderSingleStepAdd, 3},
      {QAbstractSlider::SliderSingleStepSub, 2},
      {QAbstractSlider::SliderToMaximum, -1},
      {QAbstractSlider::SliderToMinimum, 0},
  };
  for (const Step& step : steps) {
    bar->triggerAction(step.action);
    PumpPending();
    EXPECT_EQ(bar->value(), grid.GetScrollPos(SB_VERT)) << step.action;
    if (step.firstRow >= 0) {
      EXPECT_EQ(grid.GetTopleftNonFixedCell().row, step.firstRow) << step.action;
    }
  }
  EXPECT_GT(rowHeight, 0);
  // Dragging the thumb tracks.
  bar->setSliderDown(true);
  bar->setSliderPosition(5 * rowHeight);
  bar->setSliderDown(false);
  PumpPending();
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), 5 * rowHeight);
  EXPECT_GT(grid.GetTopleftNonFixedCell().row, 2);
  // Keys scroll the grid, and the bar follows too.
  grid.SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(bar->value(), 0);
  grid.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(bar->value(), hi);

  // Fewer rows: a shorter range; rows that fit: no bar.
  grid.SetRowCount(20);
  PumpPending();
  grid.GetScrollRange(SB_VERT, &lo, &hi);
  EXPECT_EQ(bar->maximum(), hi);
  EXPECT_LE(bar->value(), hi);
  grid.SetRowCount(4);
  PumpPending();
  EXPECT_FALSE(grid.IsScrollBarShown(SB_VERT));
  EXPECT_FALSE(bar->isVisible());
}

}  // namespace
