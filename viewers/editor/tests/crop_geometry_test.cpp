// The selection rules of the editor's canvas without windows: the central
// half, ratio fitting, keeping a moved selection inside, the locked rubber
// band's quadrants, hit codes and handles, and mapping a selection onto the
// full picture.

#include <gtest/gtest.h>

#include "viewers/editor/crop_geometry.h"

namespace {

::testing::AssertionResult RectIs(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
  if (r.left == l && r.top == t && r.right == rr && r.bottom == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                       << ") instead of (" << l << ", " << t << ", " << rr << ", " << b << ")";
}

TEST(CropGeometryTest, CentralHalfUsesQuarterPointsWithArithmeticShifts) {
  EXPECT_TRUE(RectIs(CentralHalf(RECT{0, 0, 400, 300}), 100, 75, 300, 225));
  EXPECT_TRUE(RectIs(CentralHalf(RECT{10, 20, 411, 323}), 110, 95, 310, 247));
  // (r + 3l) / 4 with r + 3l odd rounds down; negative sums shift down too.
  EXPECT_TRUE(RectIs(CentralHalf(RECT{-3, -3, 2, 2}), -2, -2, 0, 0));
}

TEST(CropGeometryTest, KeepRectInsideMovesJustEnoughOrRefuses) {
  const RECT bounds{10, 10, 110, 60};
  struct Case {
    RECT in;
    bool fits;
    RECT out;
  } cases[] = {
      {{0, 20, 30, 40}, true, {10, 20, 40, 40}},      // past the left edge
      {{100, 20, 130, 40}, true, {80, 20, 110, 40}},  // past the right edge
      {{20, 0, 40, 20}, true, {20, 10, 40, 30}},      // above
      {{20, 55, 40, 75}, true, {20, 40, 40, 60}},     // below
      {{-50, -50, -20, -30}, true, {10, 10, 40, 30}}, // past a corner
      {{20, 20, 40, 40}, true, {20, 20, 40, 40}},     // inside: unchanged
      {{0, 20, 101, 40}, false, {0, 20, 101, 40}},    // wider than the bounds
      {{20, 0, 40, 51}, false, {20, 0, 40, 51}},      // taller
      {{10, 10, 110, 60}, true, {10, 10, 110, 60}},   // exactly the bounds
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    EXPECT_EQ(KeepRectInside(&r, bounds), c.fits);
    EXPECT_TRUE(RectIs(r, c.out.left, c.out.top, c.out.right, c.out.bottom));
  }
}

TEST(CropGeometryTest, RatioFitKeepsTheAreaAndIsLimitedByTheShownPicture) {
  // A landscape shown picture, central half 200 x 150 = 30000: 4:3 keeps it.
  const RECT land{0, 0, 400, 300};
  EXPECT_TRUE(RectIs(FitRectToRatio(CentralHalf(land), land, 4, 3), 100, 75, 300, 225));
  // 7:10: W = floor(sqrt(30000 x 7 / 10)) = 144, H = 205.
  EXPECT_TRUE(RectIs(FitRectToRatio(CentralHalf(land), land, 7, 10), 128, 48, 272, 253));

  // A narrow portrait picture (100 x 400): the 4:3 selection is limited by
  // the width, its height is then width x 3 / 4; never turned.
  const RECT narrow{50, 0, 150, 400};
  RECT r = FitRectToRatio(CentralHalf(narrow), narrow, 4, 3);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 75);
  EXPECT_TRUE(RectIs(r, 50, 163, 150, 238));
  r = FitRectToRatio(CentralHalf(narrow), narrow, 10, 8);
  EXPECT_TRUE(RectIs(r, 50, 160, 150, 240));
  // Taller than the picture: the height is cut and the width follows.
  const RECT flat{0, 0, 400, 50};
  r = FitRectToRatio(RECT{0, 0, 400, 50}, flat, 4, 6);
  EXPECT_EQ(r.bottom - r.top, 50);
  EXPECT_EQ(r.right - r.left, 33);
  // A selection near an edge is moved back inside after centring.
  r = FitRectToRatio(RECT{0, 0, 40, 40}, land, 12, 10);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_EQ(r.right - r.left, 43);
  EXPECT_EQ(r.bottom - r.top, 43 * 10 / 12);
}

TEST(CropGeometryTest, LockedRubberBandGrowsFromTheAnchorIntoEachQuadrant) {
  const RECT shown{0, 0, 400, 300};
  const POINT anchor{200, 150};
  struct Case {
    POINT point;
    RECT expected;
  } cases[] = {
      {{300, 250}, {200, 150, 300, 225}},  // right, below: 100 x 75
      {{300, 50}, {200, 75, 300, 150}},    // right, above
      {{100, 50}, {100, 75, 200, 150}},    // left, above
      {{100, 250}, {100, 150, 200, 225}},  // left, below
      {{220, 250}, {200, 150, 220, 165}},  // narrow band: limited by its width
      {{300, 160}, {200, 150, 213, 160}},  // flat band: limited by its height
  };
  for (const Case& c : cases) {
    bool valid = false;
    const RECT r = RubberBandRect(anchor, c.point, shown, 1, 4, 3, &valid);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(RectIs(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
        << c.point.x << ", " << c.point.y;
  }
  // Free: the band itself, cut to the picture.
  bool valid = false;
  EXPECT_TRUE(RectIs(RubberBandRect(anchor, POINT{500, -20}, shown, 0, 0, 0, &valid), 200, 0, 400, 150));
  EXPECT_TRUE(valid);
  // Other lock values do nothing.
  RubberBandRect(anchor, POINT{300, 250}, shown, 2, 4, 3, &valid);
  EXPECT_FALSE(valid);
}

TEST(CropGeometryTest, HitCodesHandlesAndAnchors) {
  const RECT sel{100, 100, 200, 180};
  const UINT free = TrackerHandleMask(sel, false);
  EXPECT_EQ(free, 0xFFu);
  EXPECT_EQ(TrackerHandleMask(sel, true), kCornerHandleMask);
  // A small selection has no edge handles.
  EXPECT_EQ(TrackerHandleMask(RECT{0, 0, 20, 20}, false), kCornerHandleMask);

  const int s = kTrackerHandleSize;
  struct Case {
    POINT p;
    int hit;
  } cases[] = {
      {{100 - s, 100 - s}, kHitTopLeft},    {{200, 100 - 1}, kHitTopRight}, {{200 + s - 1, 180}, kHitBottomRight},
      {{99, 185}, kHitBottomLeft},          {{150, 97}, kHitTop},           {{203, 140}, kHitRight},
      {{150, 182}, kHitBottom},             {{96, 140}, kHitLeft},          {{150, 140}, kHitMiddle},
      {{100, 100}, kHitMiddle},             {{199, 179}, kHitMiddle},       {{300, 300}, kHitNothing},
      {{150, 100 - s - 1}, kHitNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackerHitTest(sel, c.p, free), c.hit) << c.p.x << ", " << c.p.y;
  // With the lock the edge handles do not answer.
  EXPECT_EQ(TrackerHitTest(sel, POINT{150, 97}, kCornerHandleMask), kHitNothing);
  EXPECT_EQ(TrackerHitTest(RECT{0, 0, 0, 0}, POINT{0, 0}, free), kHitNothing);

  const POINT anchors[8] = {{200, 180}, {100, 180}, {100, 100}, {200, 100},
                            {200, 180}, {100, 180}, {100, 100}, {200, 100}};
  for (int handle = 0; handle < 8; ++handle) {
    const POINT a = TrackerAnchorFor(sel, handle);
    EXPECT_EQ(a.x, anchors[handle].x) << handle;
    EXPECT_EQ(a.y, anchors[handle].y) << handle;
  }
  // Dragging the left edge past the right one inverts the rectangle.
  const RECT dragged = DragHandle(sel, kHitLeft, POINT{250, 0});
  EXPECT_TRUE(RectIs(dragged, 250, 100, 200, 180));
  EXPECT_TRUE(RectIs(NormalizedRect(dragged), 200, 100, 250, 180));
}

TEST(CropGeometryTest, SelectionsMapOntoThePictureClampedToIt) {
  // A 3000 x 2001 picture shown at 800 x 534 (2001 x 800 / 3000 = 533.6):
  // the bottom edge times the width ratio lands past the last row.
  const RECT shown{0, 33, 800, 567};
  const double scale = 3000.0 / 800;
  RECT r = SelectionToPicture(RECT{0, 33, 800, 567}, shown, scale, 3000, 2001);
  EXPECT_TRUE(RectIs(r, 0, 0, 3000, 2001));
  r = SelectionToPicture(RECT{100, 133, 301, 234}, shown, scale, 3000, 2001);
  EXPECT_TRUE(RectIs(r, 375, 375, 1128, 753));  // truncated toward zero
}

}  // namespace
