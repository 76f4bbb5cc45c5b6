// The strip's geometry: columns and margins by width (one column for a
// strip narrower than one), the scroll maximum with its extra row, the
// first visible position's row offset, hit tests, scroll codes and
// EnsureVisible.
#include "capture/devices/captured_list_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct GeometryCase {
  int width;
  int before;  // an earlier width (0: none)
  int columns;
  int margin;
};

TEST(CapturedListLayoutTest, ColumnsAndMarginByWidth) {
  const std::vector<GeometryCase> cases = {
      {460, 0, 5, 8},    // remainder 0: the margin keeps its value
      {470, 0, 5, 6},    // remainder 10: (10 + 10 / 5) / 2
      {460, 470, 5, 6},  // remainder 0 again: still 6
      {280, 0, 3, 8},    // 270 / 90 exactly
      {300, 0, 3, 8},    // (10 + 20 / 3) / 2
      {310, 0, 3, 10},   // (10 + 30 / 3) / 2
      {100, 0, 1, 8},    // exactly one column
      {99, 0, 1, 0},     // narrower than one column: one column, margin 0
      {50, 470, 1, 0},
  };
  for (const GeometryCase& c : cases) {
    CCapturedListLayout layout;
    if (c.before > 0) layout.Resize(c.before, 100);
    layout.Resize(c.width, 100);
    EXPECT_EQ(layout.GetColumns(), c.columns) << c.width;
    EXPECT_EQ(layout.GetMargin(), c.margin) << c.width;
    EXPECT_EQ(layout.GetLeftOffset(), 2 * c.margin) << c.width;
    EXPECT_EQ(layout.GetWidth(), c.width);
  }
  // Sizes below 1 change nothing.
  CCapturedListLayout layout;
  layout.Resize(470, 100);
  layout.Resize(0, 100);
  layout.Resize(300, -5);
  EXPECT_EQ(layout.GetWidth(), 470);
  EXPECT_EQ(layout.GetMargin(), 6);
}

TEST(CapturedListLayoutTest, NarrowStripStillLaysOutEveryEntry) {
  CCapturedListLayout layout;
  layout.Resize(40, 200);
  layout.SetCount(3);
  EXPECT_EQ(layout.GetRows(), 3);
  EXPECT_EQ(layout.GetScrollMaximum(), 4 * 98 - 1);
  layout.SetFirstVisiblePosition(0);
  EXPECT_EQ(layout.ViewCell(1), (RECT{0, 116, 80, 196}));
  EXPECT_EQ(layout.HitTest(10, 120), 1);
}

TEST(CapturedListLayoutTest, ScrollMaximumAndFirstPosition) {
  struct Case {
    int count;
    int maximum;
  };
  for (const Case& c : {Case{6, 293}, Case{7, 293}, Case{3, 195}, Case{0, 0}, Case{1, 97}}) {
    CCapturedListLayout layout;
    layout.Resize(280, 150);
    ASSERT_EQ(layout.GetColumns(), 3);
    layout.SetCount(c.count);
    EXPECT_EQ(layout.GetScrollMaximum(), c.maximum) << c.count;
  }

  CCapturedListLayout layout;
  layout.Resize(280, 150);
  layout.SetCount(20);
  layout.SetFirstVisiblePosition(0);
  EXPECT_EQ(layout.GetRowOffset(), 18);
  EXPECT_EQ(layout.ViewCell(0).top, 18);
  EXPECT_EQ(layout.GetFirstVisible(), 0);
  EXPECT_EQ(layout.GetVisibleRows(), 2);  // ceil(150 / 98)
  EXPECT_EQ(layout.GetVisibleCount(), 6);
  layout.SetFirstVisiblePosition(1);
  EXPECT_EQ(layout.GetRowOffset(), -1);
  EXPECT_EQ(layout.ViewCell(0).top, -1);
  layout.SetFirstVisiblePosition(98 * 6 + 10);
  EXPECT_EQ(layout.GetFirstVisible(), 18);
  EXPECT_EQ(layout.GetVisibleCount(), 2);  // cut to the entries left
  EXPECT_EQ(layout.ViewCell(19), (RECT{112, -10, 192, 70}));
}

TEST(CapturedListLayoutTest, HitTestFindsCellsOnly) {
  CCapturedListLayout layout;
  layout.Resize(280, 300);
  layout.SetCount(7);
  layout.SetFirstVisiblePosition(0);
  // Cells at x 16 + c x 96, rows at 18 + r x 98.
  struct Hit {
    int x, y, index;
  };
  for (const Hit& h : {Hit{16, 18, 0}, Hit{95, 97, 0}, Hit{96, 50, -1}, Hit{112, 50, 1}, Hit{210, 120, 5},
                       Hit{20, 10, -1}, Hit{20, 214, 6}, Hit{112, 214, -1}, Hit{5, 50, -1}, Hit{-3, 50, -1}}) {
    EXPECT_EQ(layout.HitTest(h.x, h.y), h.index) << h.x << "," << h.y;
  }
}

TEST(CapturedListLayoutTest, ScrollCodesAndEnsureVisible) {
  CCapturedListLayout layout;
  layout.Resize(280, 150);
  layout.SetCount(30);  // 10 rows + 1: maximum 1077, last position 928
  ASSERT_EQ(layout.GetLastPosition(), 928);
  struct Step {
    int code, track, position;
  };
  const std::vector<Step> steps = {
      {kCapturedLineUp, 0, 0},           {kCapturedLineDown, 0, 98},   {kCapturedPageDown, 0, 248},
      {kCapturedThumbTrack, 900, 900},   {kCapturedPageDown, 0, 928},  {kCapturedLineDown, 0, 928},
      {kCapturedThumbPosition, 0, 928},  {kCapturedTop, 0, 0},         {kCapturedBottom, 0, 928},
      {kCapturedPageUp, 0, 778},         {8, 0, 778},
  };
  for (const Step& s : steps) EXPECT_EQ(layout.Scroll(s.code, s.track), s.position) << s.code;

  layout.Scroll(kCapturedTop, 0);
  EXPECT_FALSE(layout.EnsureVisible(0));
  EXPECT_TRUE(layout.EnsureVisible(6));  // row 2 at 196..276 is below 150
  EXPECT_EQ(layout.GetPosition(), 196);
  EXPECT_EQ(layout.GetRowOffset(), 18);
  EXPECT_FALSE(layout.EnsureVisible(7));
  EXPECT_TRUE(layout.EnsureVisible(29));
  EXPECT_EQ(layout.GetPosition(), 882);
  layout.SetCount(31);  // 11 rows: maximum 1077 again
  EXPECT_TRUE(layout.EnsureVisible(30));  // row 10 at 980: no further than maximum - page
  EXPECT_EQ(layout.GetPosition(), 1077 - 150);
  EXPECT_TRUE(layout.EnsureVisible(0));
  EXPECT_EQ(layout.GetPosition(), 0);
}

}  // namespace
