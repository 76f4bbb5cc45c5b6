// The picture view's geometry: fitting, zoom steps from a fitted picture,
// the layout around a centre, dragging, the tool states and the turnable
// file types.

#include <gtest/gtest.h>

#include "viewers/picture/picture_view_layout.h"

namespace {

struct FitCase {
  int w, h, cw, ch;
  RECT expected;
};

TEST(PictureViewLayoutTest, FittingCentresAndNeverEnlarges) {
  const FitCase cases[] = {
      {400, 300, 1000, 600, {300, 150, 700, 450}},     // smaller: own size, centred
      {4000, 3000, 1000, 600, {100, 0, 900, 600}},     // taller aspect: full height
      {3000, 1000, 1000, 600, {0, 133, 1000, 466}},    // wider aspect: full width, 333.8 -> 333 high
      {1000, 600, 1000, 600, {0, 0, 1000, 600}},       // exactly the client
      {1001, 600, 1000, 600, {0, 0, 1000, 599}},       // one column too wide
      {20, 4000, 1000, 600, {498, 0, 501, 600}},       // a thin strip: 3.5 -> 3 wide
  };
  for (const FitCase& c : cases) {
    const RECT r = ComputePictureFitRect(c.w, c.h, c.cw, c.ch);
    EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.expected.right) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.w << "x" << c.h;
  }
}

TEST(PictureViewLayoutTest, LevelsAreEighthsWithActualSizeAtSix) {
  const int expectedWidths[] = {500, 1000, 1500, 2000, 2500, 3000, 4000, 6000, 8000, 12000, 16000};
  for (int level = 0; level < kPictureZoomLevelCount; ++level) {
    const SIZE s = PictureZoomedSize(4000, 3000, level);
    EXPECT_EQ(s.cx, expectedWidths[level]) << level;
    EXPECT_EQ(s.cy, expectedWidths[level] * 3 / 4) << level;
  }
  EXPECT_EQ(PictureZoomedSize(4000, 3000, kPictureActualSizeLevel).cx, 4000);
  // Sizes are truncated: 7 x 5 at 1/8 is 0 x 0, at 3/8 is 2 x 1.
  EXPECT_EQ(PictureZoomedSize(7, 5, 0).cx, 0);
  EXPECT_EQ(PictureZoomedSize(7, 5, 2).cx, 2);
  EXPECT_EQ(PictureZoomedSize(7, 5, 2).cy, 1);
}

struct ZoomFromFitCase {
  int w, h;
  SIZE displayed;
  bool in;
  int level;
};

TEST(PictureViewLayoutTest, AZoomStepFromAFittedPictureFindsTheNextLevel) {
  const ZoomFromFitCase cases[] = {
      {4000, 3000, {800, 600}, true, 1},    // 1000 x 750, the first at least 800 x 600
      {4000, 3000, {800, 600}, false, 0},   // no level from 10 to 1 fits inside
      {400, 300, {400, 300}, true, 7},      // at actual size: the next larger level
      {400, 300, {400, 300}, false, 5},     // and the next smaller one
      {4000, 3000, {500, 375}, true, 1},    // equal to level 0: passed over
      {100, 100, {3200, 3200}, true, 10},   // nothing larger: the top level
      {100, 100, {1, 1}, false, 0},         // nothing smaller: the bottom level
  };
  for (const ZoomFromFitCase& c : cases) {
    EXPECT_EQ(PictureZoomLevelFromFit(c.w, c.h, c.displayed, c.in), c.level)
        << c.w << "x" << c.h << " shown " << c.displayed.cx << (c.in ? " in" : " out");
  }
}

TEST(PictureViewLayoutTest, AZoomedPictureIsPlacedAroundItsCentreWithoutGaps) {
  // 1000 x 750 in 1000 x 600 around the middle: equal width starts at 0,
  // the height overhangs evenly.
  RECT r = LayoutPictureAtZoom(4000, 3000, 1, 1000, 600, 0.5, 0.5);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 300 - 375);
  EXPECT_EQ(r.bottom, r.top + 750);
  // Level 0 (500 x 375) is centred in both directions.
  r = LayoutPictureAtZoom(4000, 3000, 0, 1000, 600, 0.9, 0.1);
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 112);
  // At 37.5 % (1500 x 1125) centred near the top-left corner a gap would
  // open on the right and below: closed; near the bottom-right one would
  // open on the left and above: closed.
  r = LayoutPictureAtZoom(4000, 3000, 2, 1000, 600, 0.01, 0.01);
  EXPECT_EQ(r.right, 1000);
  EXPECT_EQ(r.bottom, 600);
  r = LayoutPictureAtZoom(4000, 3000, 2, 1000, 600, 0.99, 0.99);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1500);
  double fx = 0, fy = 0;
  PictureCentreFractions(false, r, 1000, 600, &fx, &fy);
  EXPECT_DOUBLE_EQ(fx, 0.5);
  PictureCentreFractions(true, RECT{100, 0, 900, 600}, 1000, 600, &fx, &fy);
  EXPECT_DOUBLE_EQ(fx, 0.5);
  EXPECT_DOUBLE_EQ(fy, 0.5);
}

struct DragCase {
  RECT start;
  POINT from, to;
  RECT expected;
  bool moved;
};

TEST(PictureViewLayoutTest, DraggingMovesOnlyAlongALargerSideAndNeverShowsTheBackground) {
  const DragCase cases[] = {
      // Wider than the 1000 x 600 client, not taller: x only.
      {{-200, 100, 1400, 500}, {500, 300}, {550, 350}, {-150, 100, 1450, 500}, true},
      // Dragged too far right: the left edge stops at 0.
      {{-200, 100, 1400, 500}, {500, 300}, {900, 300}, {0, 100, 1600, 500}, true},
      // Too far left: the right edge stops at the client's.
      {{-200, 100, 1400, 500}, {500, 300}, {0, 300}, {-600, 100, 1000, 500}, true},
      // Larger both ways: both move, each clamped.
      {{-500, -500, 1500, 1100}, {0, 0}, {-2000, 200}, {-1000, -300, 1000, 1300}, true},
      // Smaller than the client: nothing moves.
      {{300, 150, 700, 450}, {0, 0}, {100, 100}, {300, 150, 700, 450}, false},
  };
  for (const DragCase& c : cases) {
    bool moved = !c.moved;
    const RECT r = DragPictureRect(c.start, c.from, c.to, 1000, 600, &moved);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(moved, c.moved);
  }
}

struct ToolCase {
  const char* what;
  PictureViewState state;
  PictureToolState expected;
};

TEST(PictureViewLayoutTest, ToolStatesFollowTheFitTheLevelAndTheClient) {
  const auto state = [](bool fit, int level, int w, int h, RECT display, bool rotate) {
    PictureViewState s;
    s.hasPicture = true;
    s.fitMode = fit;
    s.zoomLevel = level;
    s.width = w;
    s.height = h;
    s.display = display;
    s.clientWidth = 1000;
    s.clientHeight = 600;
    s.canRotate = rotate;
    return s;
  };
  PictureViewState none;
  none.clientWidth = 1000;
  none.clientHeight = 600;
  const ToolCase cases[] = {
      // fit, zoom in, zoom out, actual size, rotate left, rotate right
      {"small fitted", state(true, 0, 400, 300, {300, 150, 700, 450}, true), {false, true, true, false, true, true}},
      {"large fitted", state(true, 0, 4000, 3000, {100, 0, 900, 600}, true), {false, true, true, true, true, true}},
      {"large at actual size", state(false, 6, 4000, 3000, {-1500, -1200, 2500, 1800}, false),
       {true, true, true, false, false, false}},
      {"top level", state(false, 10, 400, 300, {-300, -300, 1300, 900}, true), {true, false, true, true, true, true}},
      {"bottom level", state(false, 0, 400, 300, {450, 262, 500, 299}, true), {true, true, false, true, true, true}},
      {"no picture", none, {false, false, false, false, false, false}},
  };
  for (const ToolCase& c : cases) {
    const PictureToolState t = ComputePictureToolState(c.state);
    EXPECT_EQ(t.fit, c.expected.fit) << c.what;
    EXPECT_EQ(t.zoomIn, c.expected.zoomIn) << c.what;
    EXPECT_EQ(t.zoomOut, c.expected.zoomOut) << c.what;
    EXPECT_EQ(t.actualSize, c.expected.actualSize) << c.what;
    EXPECT_EQ(t.rotateLeft, c.expected.rotateLeft) << c.what;
    EXPECT_EQ(t.rotateRight, c.expected.rotateRight) << c.what;
  }
}

TEST(PictureViewLayoutTest, OnlyTheTurnableTypesOfferRotationInAnyCase) {
  for (const char* yes : {"a.jpg", "/x/B.JPEG", "c.Bmp", "d.png", "e.TGA", "f.pcx"}) {
    EXPECT_TRUE(CanRotatePicturePath(yes)) << yes;
  }
  for (const char* no : {"a.gif", "b.tif", "c", "/dir.jpg/file", "d.jpg.txt", ""}) {
    EXPECT_FALSE(CanRotatePicturePath(no)) << no;
  }
}

}  // namespace
