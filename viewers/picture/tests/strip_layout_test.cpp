// The thumbnail strip's geometry and paging.

#include <gtest/gtest.h>

#include "viewers/picture/strip_layout.h"

namespace {

struct LayoutCase {
  int width, height, count;
  int visible, gap, firstLeft, top;
};

TEST(StripLayoutTest, SlotsSpreadEvenlyAndFewItemsKeepTheFullRowsGap) {
  const LayoutCase cases[] = {
      {484, 45, 100, 10, 4, 4, 6},  // 462 / 44 = 10; rest 44, gap 4, 44 mod 11 = 0
      {484, 45, 3, 3, 4, 4, 6},     // three items, the ten-slot gap kept
      {500, 33, 100, 10, 5, 7, 0},  // rest 60: gap 5, 60 mod 11 = 5 -> 2 + 5
      {60, 40, 5, 0, 60, 60, 3},    // no room for a slot
      {66, 40, 5, 1, 11, 11, 3},    // one slot
  };
  for (const LayoutCase& c : cases) {
    const StripLayout layout = ComputeStripLayout(c.width, c.height, c.count);
    EXPECT_EQ(layout.visibleCount, c.visible) << c.width;
    EXPECT_EQ(layout.gap, c.gap) << c.width;
    EXPECT_EQ(layout.firstSlotLeft, c.firstLeft) << c.width;
    EXPECT_EQ(layout.slotTop, c.top) << c.width;
  }
  const StripLayout layout = ComputeStripLayout(484, 45, 100);
  const RECT third = StripSlotRect(layout, 2);
  EXPECT_EQ(third.left, 4 + 2 * 48);
  EXPECT_EQ(third.right - third.left, kStripSlotWidth);
  EXPECT_EQ(third.bottom - third.top, kStripSlotHeight);
}

struct FirstCase {
  int index, first, visible, count, expected;
};

TEST(StripLayoutTest, TheLastPageIsAlwaysFull) {
  const FirstCase cases[] = {
      {5, 0, 10, 30, 5},    // room after it
      {25, 0, 10, 30, 20},  // near the end: the last full page
      {20, 0, 10, 30, 20},
      {-1, 7, 10, 30, 7},   // out of range: unchanged
      {30, 7, 10, 30, 7},
      {2, 0, 3, 3, 0},      // all visible
  };
  for (const FirstCase& c : cases) {
    EXPECT_EQ(StripFirstVisibleFor(c.index, c.first, c.visible, c.count), c.expected) << c.index;
  }
}

struct PageCase {
  bool back;
  int first, visible, count, expected;
};

TEST(StripLayoutTest, PagingStopsAtBothEnds) {
  const PageCase cases[] = {
      {false, 0, 10, 30, 10},   // a whole page on
      {false, 10, 10, 30, 20},  // 10 + 20 is not below 30: the last page
      {false, 15, 10, 30, 20},
      {true, 15, 10, 30, 5},
      {true, 4, 10, 30, 0},     // stops at 0
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(StripPageTarget(c.back, c.first, c.visible, c.count), c.expected) << c.first;
  }
}

}  // namespace
