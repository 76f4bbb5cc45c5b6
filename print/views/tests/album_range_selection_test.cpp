// The Shift+click range over a grid of frames, in both directions.

#include <gtest/gtest.h>

#include <vector>

#include "print/views/album_range_selection.h"

namespace {

// Two rows of three 100 x 80 frames: 0 1 2 over 3 4 5.
std::vector<RECT> Grid() {
  std::vector<RECT> frames;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      frames.push_back(RECT{150 * column, 120 * row, 150 * column + 100, 120 * row + 80});
    }
  }
  return frames;
}

TEST(AlbumRangeSelectionTest, RangesFollowTheReadingOrder) {
  struct Case {
    int anchor, clicked;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {0, 2, {0, 1, 2}},           // one row, left to right
      {2, 0, {0, 1, 2}},           // one row, right to left
      {0, 1, {0, 1}},              // neighbours
      {1, 4, {1, 2, 3, 4}},        // straight below: the rest of the row, the next row up to it
      {4, 1, {1, 2, 3, 4}},
      {0, 5, {0, 1, 2, 3, 4, 5}},  // corner to corner
      {5, 0, {0, 1, 2, 3, 4, 5}},
      {2, 3, {2, 3}},              // end of one row to the start of the next
      {3, 2, {2, 3}},
      {4, 4, {4}},
  };
  const std::vector<RECT> frames = Grid();
  for (const Case& c : cases) {
    EXPECT_EQ(AlbumRangeSelection(frames, c.anchor, c.clicked), c.selected) << c.anchor << " -> " << c.clicked;
  }
}

TEST(AlbumRangeSelectionTest, FramesBetweenTwoSideBySideCentresAreTaken) {
  // A small frame between two large ones, its centre inside the row band.
  const std::vector<RECT> frames = {{0, 0, 100, 100}, {300, 0, 400, 100}, {150, 40, 200, 60}, {150, 150, 200, 190}};
  EXPECT_EQ(AlbumRangeSelection(frames, 0, 1), (std::vector<int>{0, 1, 2}));
}

TEST(AlbumRangeSelectionTest, IndexesOutsideTheListSelectNothing) {
  const std::vector<RECT> frames = Grid();
  EXPECT_TRUE(AlbumRangeSelection(frames, -1, 2).empty());
  EXPECT_TRUE(AlbumRangeSelection(frames, 0, 6).empty());
  EXPECT_TRUE(AlbumRangeSelection({}, 0, 0).empty());
}

}  // namespace
