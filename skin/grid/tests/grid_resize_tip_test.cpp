// Resizing columns and rows shows an inverted tracking line that follows
// the pointer inside the area the pointer is held to; the title tip passes
// presses and moves to the window under the pointer and keys to the grid.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "skin/grid/grid_title_tip.h"
#include "skin/grid/tests/grid_test_support.h"

namespace {

using control_test::Pixel;
using control_test::SendMouse;
using grid_test::GridParent;

class GridResizeTip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(control_test::MakeTopWindow(parent));
    ASSERT_TRUE(grid.Create(RECT{0, 0, 200, 120}, &parent, 7));
    grid.SetFont(grid_test::TestFont());
    for (int row = 0; row < 6; ++row) {
      grid.SetRowHeight(row, 20);
      for (int col = 0; col < 4; ++col) grid.SetItemText(row, col, "");
    }
    for (int col = 0; col < 4; ++col) grid.SetColumnWidth(col, 50);
    grid.ResetScrollBars();
  }
  // Presses on the divider right of column 1 (x 99) in the heading row.
  void PressDivider() {
    SendMouse(grid, QEvent::MouseMove, QPoint(99, 10), Qt::NoButton);
    ASSERT_EQ(grid.GetMouseMode(), CGridCtrl::kOverColDivide);
    SendMouse(grid, QEvent::MouseButtonPress, QPoint(99, 10), Qt::LeftButton);
    ASSERT_EQ(grid.GetMouseMode(), CGridCtrl::kSizingCol);
  }
  GridParent parent;
  CGridCtrl grid{6, 4, 1, 1};
};

// Whether the column x of `now` is the inverse of `before` down the cells.
bool InvertedColumn(const QImage& before, const QImage& now, int x) {
  for (int y = 2; y < 118; y += 7) {
    if (Pixel(now, x, y) != (~Pixel(before, x, y) & 0xFFFFFFu)) return false;
  }
  return true;
}

TEST_F(GridResizeTip, TheTrackingLineFollowsThePointerInsideTheClip) {
  const QImage before = grid_test::Shot(grid);
  PressDivider();
  SendMouse(grid, QEvent::MouseMove, QPoint(130, 60), Qt::LeftButton);
  QImage shot = grid_test::Shot(grid);
  EXPECT_TRUE(InvertedColumn(before, shot, 130));
  EXPECT_TRUE(InvertedColumn(before, shot, 131));
  EXPECT_FALSE(InvertedColumn(before, shot, 129));
  EXPECT_FALSE(InvertedColumn(before, shot, 99));  // where it was: erased

  // Left of the resized column's left edge (x 50) and right of the client
  // area, the pointer is held at the clip's edge.
  struct Case {
    int x;
    int line;   // where the line shows
    int width;  // the column's width after a release there
  };
  const Case cases[] = {{10, 50, 0}, {300, 199, 149}, {90, 90, 40}};
  for (const Case& c : cases) {
    if (grid.GetMouseMode() != CGridCtrl::kSizingCol) {
      grid.SetColumnWidth(1, 50);
      grid.ResetScrollBars();
      PressDivider();
    }
    SendMouse(grid, QEvent::MouseMove, QPoint(c.x, 60), Qt::LeftButton);
    shot = grid_test::Shot(grid);
    EXPECT_TRUE(InvertedColumn(before, shot, c.line)) << c.x;
    SendMouse(grid, QEvent::MouseButtonRelease, QPoint(c.x, 60), Qt::NoButton);
    EXPECT_EQ(grid.GetColumnWidth(1), c.width) << c.x;
    // Released: no line any more.
    shot = grid_test::Shot(grid);
    EXPECT_FALSE(InvertedColumn(before, shot, c.line)) << c.x;
  }
}

TEST_F(GridResizeTip, RowsGetAHorizontalLineBelowTheRowsTop) {
  const QImage before = grid_test::Shot(grid);
  SendMouse(grid, QEvent::MouseMove, QPoint(10, 39), Qt::NoButton);
  ASSERT_EQ(grid.GetMouseMode(), CGridCtrl::kOverRowDivide);
  SendMouse(grid, QEvent::MouseButtonPress, QPoint(10, 39), Qt::LeftButton);
  SendMouse(grid, QEvent::MouseMove, QPoint(10, 5), Qt::LeftButton);
  const QImage shot = grid_test::Shot(grid);
  // Row 1 starts at y 20: the line is held there.
  for (int x = 2; x < 198; x += 9) {
    EXPECT_EQ(Pixel(shot, x, 20), ~Pixel(before, x, 20) & 0xFFFFFFu) << x;
    EXPECT_EQ(Pixel(shot, x, 21), ~Pixel(before, x, 21) & 0xFFFFFFu) << x;
  }
  SendMouse(grid, QEvent::MouseButtonRelease, QPoint(10, 5), Qt::NoButton);
  EXPECT_EQ(grid.GetRowHeight(1), 0);
}

// A window beside the grid that records the input posted to it.
class Neighbour : public control_test::RecordingWindow {
 public:
  Neighbour() { extra = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN}; }
};

TEST_F(GridResizeTip, TheTipPassesPressesToTheWindowUnderThePointer) {
  Neighbour neighbour;
  ASSERT_TRUE(neighbour.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{200, 0, 400, 120}, 9));
  // The last column's text runs far past the grid's right edge.
  grid.SetItemText(2, 3, "a text far too long for its cell and the grid");
  grid.SetFocus();
  CGridTitleTip* tip = grid.GetTitleTip();
  ASSERT_NE(tip, nullptr);
  RECT cell{};
  ASSERT_TRUE(grid.GetCellRect(2, 3, &cell));
  const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  auto showTip = [&] {
    SendMouse(grid, QEvent::MouseMove, inCell, Qt::NoButton);
    ASSERT_TRUE(tip->IsShown());
    RECT box{};
    tip->GetWindowRect(&box);
    RECT beside{};
    neighbour.GetWindowRect(&beside);
    ASSERT_GT(box.right, beside.left + 20);
  };
  // A point of the tip that lies over the neighbour, in tip coordinates.
  auto overNeighbour = [&](QPoint* local) {
    const QPoint global = neighbour.GetWidget()->mapToGlobal(QPoint(10, cell.top + 5));
    *local = tip->GetWidget()->mapFromGlobal(global);
    return global;
  };
  struct Case {
    QEvent::Type type;
    Qt::MouseButton button;
    UINT message;
  };
  const Case cases[] = {
      {QEvent::MouseButtonPress, Qt::LeftButton, WM_LBUTTONDOWN},
      {QEvent::MouseButtonPress, Qt::RightButton, WM_RBUTTONDOWN},
      {QEvent::MouseMove, Qt::NoButton, WM_MOUSEMOVE},
  };
  for (const Case& c : cases) {
    showTip();
    neighbour.messages.clear();
    QPoint local;
    const QPoint global = overNeighbour(&local);
    QMouseEvent event(c.type, QPointF(local), QPointF(global), c.button,
                      c.button == Qt::NoButton ? Qt::MouseButtons(Qt::NoButton) : Qt::MouseButtons(c.button),
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tip->GetWidget(), &event);
    EXPECT_FALSE(tip->IsShown()) << c.message;
    PumpPending();
    const auto got = neighbour.Of(c.message);
    ASSERT_EQ(got.size(), 1u) << c.message;
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 10) << c.message;
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), cell.top + 5) << c.message;
  }
  // A key press on the tip goes to the grid: Down moves its focus cell.
  grid.SetFocusCell(2, 3);
  showTip();
  neighbour.messages.clear();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(tip->GetWidget(), &key);
  PumpPending();
  EXPECT_FALSE(tip->IsShown());
  EXPECT_EQ(grid.GetFocusCell(), CGridCellId(3, 3));
  EXPECT_TRUE(neighbour.Of(WM_KEYDOWN).empty());
}

}  // namespace
