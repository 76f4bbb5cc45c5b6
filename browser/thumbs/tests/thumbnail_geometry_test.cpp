// The thumbnail views' arithmetic: columns and spacing, group heights,
// extents, row tops, the first visible item, the scroll steps with their
// snapping, the wheel and the surface rule of the item scroll view.

#include <gtest/gtest.h>

#include "browser/thumbs/thumbnail_geometry.h"

namespace {

TEST(ThumbnailGeometry, ColumnsAndSpacingFollowTheClientWidth) {
  struct Case {
    int client, cell, mode, columns, spacing;
  };
  const Case cases[] = {
      {530, 100, 0, 5, 5},   // s = 30 / 6
      {520, 100, 0, 4, 24},  // s = 3: one column less, (20 + 100) / 5
      {150, 100, 0, 1, 25},
      {80, 100, 0, 1, 0},    // not even one cell
      {199, 100, 0, 1, 49},  // one column with s = 99 / 2
      {530, 100, 2, 4, 28},  // separators: s = 2 * (30 / 11) < 5, 2 * (130 / 9)
      {520, 100, 2, 4, 26},  // separators: 2 * ((20 + 100) / 9)
      {1280, 160, 0, 7, 20},
  };
  for (const Case& c : cases) {
    const ThumbColumns result = ComputeColumns(c.client, c.cell, c.mode);
    EXPECT_EQ(result.columns, c.columns) << c.client << " " << c.cell << " " << c.mode;
    EXPECT_EQ(result.spacing, c.spacing) << c.client << " " << c.cell << " " << c.mode;
  }
  EXPECT_EQ(ComputeLeftMargin(24, 0), 24);
  EXPECT_EQ(ComputeLeftMargin(25, 2), 12);
  EXPECT_EQ(ComputeCellPitch(100, 24, 520, 0), 124);
  EXPECT_EQ(ComputeCellPitch(100, 24, 520, 1), 520);  // list rows take the width
}

TEST(ThumbnailGeometry, GroupHeightsExtentsAndRowTops) {
  // Groups of 9, 0 and 5 items in 4 columns of 120.
  const CThumbGrid grid({9, 0, 5}, true, 4, 120, 300);
  EXPECT_EQ(grid.GetGroupHeight(0), 384);
  EXPECT_EQ(grid.GetGroupHeight(1), 144);  // an empty group keeps a row
  EXPECT_EQ(grid.GetGroupHeight(2), 264);
  EXPECT_EQ(grid.GetExtent(), 384 + 144 + 264 - 1);
  EXPECT_EQ(grid.GetGroupStart(2), 9);
  bool kept = false;
  EXPECT_EQ(grid.GetRowTop(5, false), 24 + 120);
  EXPECT_EQ(grid.GetRowTop(9, false), 528 + 24);
  EXPECT_EQ(grid.GetRowTop(9, true, &kept), 528);  // first row: the header shows
  EXPECT_TRUE(kept);
  EXPECT_EQ(grid.GetRowTop(5, true, &kept), 144);
  EXPECT_FALSE(kept);
  const CThumbGrid plain({14}, false, 4, 120, 300);
  EXPECT_EQ(plain.GetExtent(), 4 * 120 - 1);
  EXPECT_EQ(plain.GetRowTop(13, false), 360);
}

TEST(ThumbnailGeometry, FirstVisibleItemOfAPosition) {
  const CThumbGrid grid({9, 0, 5}, true, 4, 120, 300);
  struct Case {
    int y;
    bool found;
    int first, offset;
    bool header;
    int group, toPlace;
  };
  const Case cases[] = {
      {0, true, 0, 0, true, 0, 14},      // the first header
      {23, true, 0, 23, true, 0, 14},
      {24, true, 0, 0, false, 0, 14},
      {150, true, 4, 6, false, 0, 10},   // second row, 6 pixels in
      {384, true, 9, 0, true, 1, 5},     // the empty group: header and its row
      {527, true, 9, 143, true, 1, 5},
      {528, true, 9, 0, true, 2, 5},
      {700, true, 13, 28, false, 2, 1},
      {792, false, 0, 0, false, 0, 0},   // past the content
  };
  for (const Case& c : cases) {
    FirstVisible found;
    ASSERT_EQ(grid.FindFirstVisible(c.y, &found), c.found) << c.y;
    if (!c.found) continue;
    EXPECT_EQ(found.first, c.first) << c.y;
    EXPECT_EQ(found.offset, c.offset) << c.y;
    EXPECT_EQ(found.inHeader, c.header) << c.y;
    EXPECT_EQ(found.group, c.group) << c.y;
    EXPECT_EQ(found.toPlace, c.toPlace) << c.y;
  }
  const CThumbGrid plain({30}, false, 5, 100, 250);
  FirstVisible found;
  ASSERT_TRUE(plain.FindFirstVisible(130, &found));
  EXPECT_EQ(found.first, 5);
  EXPECT_EQ(found.offset, 30);
  EXPECT_EQ(found.toPlace, 5 * (249 / 100 + 2));
}

TEST(ThumbnailGeometry, ScrollStepsAndSnapping) {
  // Rows of 120, content 1200 high, page 500: the bottom is 700.
  ScrollState bar{0, 1199, 500, 130, 333};
  struct Step {
    int code, from, target;
    bool full, pause;
  };
  const Step steps[] = {
      {kSbLineDown, 130, 250, true, true},  {kSbLineUp, 130, 10, true, true},
      {kSbPageDown, 130, 630, true, true},  {kSbPageDown, 600, 700, true, true},
      {kSbPageUp, 130, 0, true, true},      {kSbThumbTrack, 130, 333, false, true},
      {kSbTop, 130, 0, true, false},        {kSbBottom, 130, 700, true, false},
      {kSbThumbPosition, 130, 130, true, false}, {kSbEndScroll, 130, -1, false, false},
  };
  for (const Step& s : steps) {
    bar.position = s.from;
    bool full = false, pause = false;
    EXPECT_EQ(VerticalScrollTarget(s.code, bar, 120, &full, &pause), s.target) << s.code;
    EXPECT_EQ(full, s.full) << s.code;
    EXPECT_EQ(pause, s.pause) << s.code;
  }
  // SB_BOTTOM on content shorter than the page stays at 0.
  const ScrollState shortBar{0, 299, 500, 0, 0};
  bool full = false, pause = false;
  EXPECT_EQ(VerticalScrollTarget(kSbBottom, shortBar, 120, &full, &pause), 0);

  struct Snap {
    int code, position, offset, result, offsetAfter;
  };
  const Snap snaps[] = {
      {kSbLineDown, 250, 10, 360, 0},   // line-down from 130 ends at the next row
      {kSbLineDown, 240, 0, 240, 0},    // from the aligned 120: no snap needed
      {kSbLineUp, 130, 10, 120, 0},     // line-up from 250 ends at the row start
      {kSbPageDown, 630, 30, 720, 0},
      {kSbPageDown, 700, 30, 700, 30},  // at the bottom nothing snaps
      {kSbThumbTrack, 250, 10, 250, 10},
  };
  for (const Snap& s : snaps) {
    int offset = s.offset;
    EXPECT_EQ(SnapScrollPosition(s.code, s.position, &offset, 120, bar), s.result) << s.position;
    EXPECT_EQ(offset, s.offsetAfter) << s.position;
  }
}

TEST(ThumbnailGeometry, SurfacesAndWheel) {
  struct Case {
    int w, h, surfaceW, surfaceH;
    bool fit;
  };
  const Case cases[] = {
      {430, 330, 464, 364, true},   // grown a little: kept
      {464, 300, 464, 364, false},  // reached the width: made again (528 x 364)
      {735, 600, 864, 664, false},  // shrunk by more than 128
      {736, 536, 864, 664, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SurfacesFit(c.w, c.h, c.surfaceW, c.surfaceH), c.fit) << c.w << "x" << c.h;
  EXPECT_EQ(WheelLines(-240), 2);
  EXPECT_EQ(WheelLines(120), 1);
  EXPECT_EQ(WheelLines(100), 0);
}

}  // namespace
