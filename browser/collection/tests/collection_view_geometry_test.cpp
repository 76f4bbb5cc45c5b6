// The collection view's grid as numbers: columns and gaps for a width, the
// first row's place at a scroll position, the scroll range, hit tests and
// the insertion point of a drop (the cell's own midpoint in every column).

#include <gtest/gtest.h>

#include "browser/collection/collection_view_geometry.h"

namespace {

CCollectionViewGeometry Grid(int width, int height = 400) {
  CCollectionViewGeometry g;
  g.Resize(width, height);
  return g;
}

TEST(CollectionViewGeometryTest, ColumnsAndGapsForWidths) {
  // Widths applied one after another: a width without remainder keeps the
  // gap of the width before it.
  struct Case {
    int width;
    int columns;
    int halfGap;
  };
  const Case cases[] = {
      {300, 3, 15},  // 290 / 76 = 3, remainder 62: (10 + 62 / 3) / 2
      {314, 4, 15},  // 304 / 76 = 4, remainder 0: the gap stays
      {87, 1, 5},    // 77 / 76 = 1, remainder 1: (10 + 1) / 2
      {86, 1, 5},    // no remainder
      {50, 1, 5},    // narrower than one cell: one clipped column
      {0, 1, 5},
      {600, 7, 9},   // 590 / 76 = 7, remainder 58: (10 + 58 / 7) / 2
  };
  CCollectionViewGeometry g;
  for (const Case& c : cases) {
    g.Resize(c.width, 400);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_EQ(g.halfColumnGap, c.halfGap) << c.width;
    EXPECT_EQ(g.leftMargin, 2 * c.halfGap) << c.width;
  }
}

TEST(CollectionViewGeometryTest, ScrollRangeAndFirstRow) {
  CCollectionViewGeometry g = Grid(4 * 76 + 10);
  ASSERT_EQ(g.columns, 4);
  const int h = g.RowHeight();
  EXPECT_EQ(g.ScrollMaximum(8), 3 * h - 1);
  EXPECT_EQ(g.ScrollMaximum(7), 2 * h - 1);
  EXPECT_EQ(g.ScrollMaximum(0), 0);
  EXPECT_EQ(g.RowCount(7), 2);
  g.ScrollTo(0, 7);
  EXPECT_EQ(g.ClientRect(0).top, 10);
  EXPECT_EQ(g.visibleCount, 7);
  g.ScrollTo(1, 7);
  EXPECT_EQ(g.ClientRect(0).top, -1);
  g.ScrollTo(h, 7);
  EXPECT_EQ(g.firstVisible, 4);
  EXPECT_EQ(g.visibleCount, 3);
  EXPECT_EQ(g.ClientRect(4).top, 10);
}

TEST(CollectionViewGeometryTest, HitTestsAndInsertPositions) {
  CCollectionViewGeometry g = Grid(300);
  g.ScrollTo(0, 5);
  // Item 1: left 30 + 96 = 126, top 10, 66 x 55.
  const RECT one = g.ClientRect(1);
  ASSERT_EQ(one.left, 126);
  struct Case {
    POINT point;
    int hit;
    int insert;
  };
  const Case cases[] = {
      {{130, 20}, 1, 1},   // left half of item 1
      {{158, 20}, 1, 1},   // one pixel before the midpoint 126 + 33
      {{159, 20}, 1, 2},   // at the midpoint
      {{190, 60}, 1, 2},   // right edge
      {{64, 20}, 0, 1},    // right half of item 0 (its midpoint 63)
      {{10, 20}, -1, 0},   // the margin left of item 0
      {{130, 5}, -1, 1},   // above the first row
      {{130, 90}, 4, 4},   // item 4 in the second row
      {{230, 90}, -1, -1}, // past the last item
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.HitTest(c.point, 5), c.hit) << c.point.x << "," << c.point.y;
    EXPECT_EQ(g.HitInsertPosition(c.point, 5), c.insert) << c.point.x << "," << c.point.y;
  }
  // One clipped column: hit tests still work.
  CCollectionViewGeometry narrow = Grid(40);
  narrow.ScrollTo(0, 3);
  EXPECT_EQ(narrow.HitTest(POINT{20, 80}, 3), 1);
}

}  // namespace
