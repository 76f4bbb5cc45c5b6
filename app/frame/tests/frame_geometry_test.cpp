// The borderless frame's resize zones, resized rectangles and window shape.

#include "app/frame/frame_geometry.h"

#include <gtest/gtest.h>

#include "platform/ui/gdi/region.h"

namespace {

constexpr SIZE kScreen{1920, 1080};

TEST(FrameGeometry, ZonesAreFoundInOrderAndMaximisedFramesHaveNone) {
  struct Case {
    POINT point;
    int zone;
  };
  const int w = 1000;
  const int h = 700;
  const Case cases[] = {
      {{0, 0}, 0},        {{9, 9}, 0},         {{10, 10}, -1},     {{11, 0}, 1},        {{500, 4}, 1},
      {{500, 5}, -1},     {{w - 1, 0}, 2},     {{w - 10, 9}, 2},   {{w - 1, 11}, 3},    {{w - 5, 300}, 3},
      {{w - 6, 300}, -1}, {{w - 1, h - 1}, 4}, {{500, h - 1}, 5},  {{500, h - 5}, 5},   {{500, h - 6}, -1},
      {{0, h - 1}, 6},    {{9, h - 10}, 6},    {{0, 300}, 7},      {{4, h - 12}, 7},    {{400, 300}, -1},
      // Between a corner and an edge band: the 10th pixel belongs to no
      // zone on the top edge.
      {{10, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(HitTestResizeZone(c.point, w, h, false), c.zone);
    EXPECT_EQ(HitTestResizeZone(c.point, w, h, true), kNoResizeZone);
  }
}

TEST(FrameGeometry, DraggedEdgesMoveAndTheOthersStay) {
  const RECT start{100, 100, 1100, 800};  // 1000 x 700
  struct Case {
    int zone;
    int dx, dy;
    RECT expected;
  };
  const Case cases[] = {
      {0, 50, 20, {150, 120, 1100, 800}},   {1, 50, 20, {100, 120, 1100, 800}},
      {2, 50, 20, {100, 120, 1150, 800}},   {3, 50, 20, {100, 100, 1150, 800}},
      {4, 50, 20, {100, 100, 1150, 820}},   {5, 50, 20, {100, 100, 1100, 820}},
      {6, 50, 20, {150, 100, 1100, 820}},   {7, -50, 20, {50, 100, 1100, 800}},
      // Too small: the size stops at 800 x 600 and the fixed edges stay.
      {4, -500, -300, {100, 100, 900, 700}}, {0, 500, 300, {300, 200, 1100, 800}},
      // Too large: at most the screen.
      {4, 5000, 5000, {100, 100, 2020, 1180}}, {-1, 10, 10, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zone " << c.zone << " by " << c.dx << "," << c.dy);
    const RECT r = ResizeFrameRect(c.zone, start, c.dx, c.dy, kScreen);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(FrameGeometry, ARequestFor500By400BecomesTheSmallestFrame) {
  const SIZE size = ClampFrameSize(500, 400, kScreen);
  EXPECT_EQ(size.cx, 800);
  EXPECT_EQ(size.cy, 600);
  // A screen smaller than the smallest frame does not shrink it further.
  const SIZE tiny = ClampFrameSize(900, 700, SIZE{640, 480});
  EXPECT_EQ(tiny.cx, 800);
  EXPECT_EQ(tiny.cy, 600);
}

TEST(FrameGeometry, RegionHasTheCornersCutAndEverythingBelowThem) {
  // Quarter-circle-like corners of 4 x 4: the outer pixel is cut.
  CRgn left;
  left.SetRectRgn(1, 0, 4, 4);
  CRgn leftRow;
  leftRow.SetRectRgn(0, 1, 4, 4);
  left.CombineRgn(left, &leftRow, RGN_OR);
  CRgn right;
  right.SetRectRgn(0, 0, 3, 4);
  CRgn rightRow;
  rightRow.SetRectRgn(0, 1, 4, 4);
  right.CombineRgn(right, &rightRow, RGN_OR);

  const auto region = BuildFrameRegion(&left, SIZE{4, 4}, &right, 100, 50);
  ASSERT_NE(region, nullptr);
  EXPECT_FALSE(region->PtInRegion(0, 0));
  EXPECT_TRUE(region->PtInRegion(1, 0));
  EXPECT_TRUE(region->PtInRegion(50, 0));   // the band between the corners
  EXPECT_TRUE(region->PtInRegion(98, 0));
  EXPECT_FALSE(region->PtInRegion(99, 0));  // corner 2's cut pixel
  EXPECT_TRUE(region->PtInRegion(99, 1));
  EXPECT_TRUE(region->PtInRegion(0, 4));    // below the corners: all of it
  EXPECT_TRUE(region->PtInRegion(99, 49));
  EXPECT_FALSE(region->PtInRegion(100, 10));
  RECT box{};
  region->GetRgnBox(&box);
  EXPECT_EQ(box.right, 100);
  EXPECT_EQ(box.bottom, 50);

  EXPECT_EQ(BuildFrameRegion(nullptr, SIZE{4, 4}, &right, 100, 50), nullptr);
}

}  // namespace
