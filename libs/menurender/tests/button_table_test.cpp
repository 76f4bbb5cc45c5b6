/*
 * Checks the button table's parts on values built in memory: colour sets parsed from text,
 * highlight definitions read from object names, the neighbour search and the union of member
 * rectangles. Every test makes its own input, so they share no state and can run in any order. The
 * table-driven ones pass the row's text to the failure message, which is how a failing row is told
 * from the others.
 */
#include "libs/menurender/button_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes edges, not sizes: right and bottom are coordinates. Fields other than these four are left
// as ButtonEntry sets them up.
ButtonEntry Box(int left, int top, int right, int bottom) {
  ButtonEntry e;
  e.left = left;
  e.top = top;
  e.right = right;
  e.bottom = bottom;
  return e;
}

}  // namespace

TEST(ButtonTable, ColourSetRows) {
  struct Case {
    const char* color;
    const char* number;
    // Byte order is reversed against the text: RRGGBB is read, 0x00BBGGRR is expected.
    unsigned expectColor;
    int contrast;
    // Each channel times (15 - contrast) / 15, so contrast 0 keeps the colour and contrast 15
    // turns it black.
    unsigned weighted;
  };
  const Case cases[] = {
      {"FF0000", "50", 0x000000FF, 8, 0x00000077},    // 7.5 rounds to 8; 255 x 7 / 15 = 119
      {"00FF00", "-50", 0x0000FF00, 8, 0x00007700},   // the number's absolute value
      {"0000FF", "0", 0x00FF0000, 0, 0x00FF0000},     // 255 x 15 / 15 stays 255
      {"102030", "100", 0x00302010, 15, 0x00000000},  // 15 x 100 / 100 = 15
      {"FFFFFF", "97", 0x00FFFFFF, 15, 0x00000000},   // 14.55 rounds to 15
      {"FFFFFF", "93", 0x00FFFFFF, 14, 0x00111111},   // 13.95 rounds to 14; 255 / 15 = 17
  };
  for (const Case& c : cases) {
    const auto set = ParseColorSet(c.color, c.number);
    // Must stop the test here, because the next lines dereference set.
    ASSERT_TRUE(set.has_value()) << c.color;
    EXPECT_EQ(set->color, c.expectColor) << c.color;
    EXPECT_EQ(set->contrast, c.contrast) << c.color << " " << c.number;
    EXPECT_EQ(set->weightedColor, c.weighted) << c.color << " " << c.number;
    EXPECT_EQ(set->weights[0], 0);
    // The table's top end complements weightedColor: at contrast 8 it is 136, and 136 + 119 = 255.
    EXPECT_EQ(set->weights[255], MulDiv(255, c.contrast, 15));
  }
  // Short forms and non-hex digits are refused as a whole rather than read in part.
  EXPECT_EQ(ParseColorSet("F00", "50"), std::nullopt);
  EXPECT_EQ(ParseColorSet("GG0000", "50"), std::nullopt);
}

// An entry i is i x contrast / 15. Cutting instead of rounding would turn entry 1 into 0.
TEST(ButtonTable, WeightingTableRoundsToNearest) {
  const auto set = ParseColorSet("FF0000", "50");  // contrast 8
  ASSERT_TRUE(set);
  EXPECT_EQ(set->weights[1], 1);    // 0.53
  EXPECT_EQ(set->weights[15], 8);
  EXPECT_EQ(set->weights[100], 53);  // 53.3
  EXPECT_EQ(set->weights[255], 136);
}

TEST(ButtonTable, PairsAndChoices) {
  HighlightDefinitions hl;
  ASSERT_TRUE(hl.ReadBackground("IMG_BG /S1:FF0000,50 /S2:00FF00,10 /A1:0000FF,0 /CP1:S1,A1 /CP2:S3,A1 /CP3:S2,A2"));
  ASSERT_TRUE(hl.pairs[1]);
  EXPECT_EQ(hl.pairs[1]->s, 0);  // S3 was not given: S1
  EXPECT_EQ(hl.pairs[2]->s, 1);
  EXPECT_EQ(hl.pairs[2]->a, 0);  // A2 was not given: A1
  // Falling back to S1 changes the pair's index and leaves the slot for S3 empty.
  EXPECT_FALSE(hl.sSets[2]);
  // Choices ignore case, and CP numbers count from 1 while pair indexes count from 0, so cp3 is
  // pair 2.
  EXPECT_EQ(hl.Choice("cp3").pair, 2);
  EXPECT_TRUE(hl.Choice("I").image);
  EXPECT_FALSE(hl.Choice("CP4").HasPair());
  // /MINHL: 110 when absent, clamped to 0..255.
  hl.ReadTemplate("IMG_TEMPLATE /NAME:x");
  EXPECT_EQ(hl.minHighlight, 110);
  hl.ReadTemplate("IMG_TEMPLATE /NAME:x /MINHL:300 /SCENEHL:I /NAVHL:CP2");
  EXPECT_EQ(hl.minHighlight, 255);
  EXPECT_TRUE(hl.scene.image);
  EXPECT_EQ(hl.nav.pair, 1);
  hl.ReadTemplate("IMG_TEMPLATE /NAME:x /MINHL:-4");
  EXPECT_EQ(hl.minHighlight, 0);
  // Incomplete backgrounds.
  for (const char* name : {"IMG_BG /S1:FF0000,50 /CP1:S1,A1", "IMG_BG /S1:FF0000,50 /A1:00FF00,5",
                           "IMG_BG /S1:FF00,50 /A1:00FF00,5 /CP1", "IMG_BG /S1 /A1:00FF00,5 /CP1"}) {
    // A new object per name, so that no set or pair from an earlier name can complete this one.
    HighlightDefinitions missing;
    EXPECT_FALSE(missing.ReadBackground(name)) << name;
  }
}

TEST(ButtonTable, NeighbourRows) {
  struct Case {
    const char* what;
    std::vector<ButtonEntry> entries;
    int r;
    Direction direction;
    // An index into entries; r itself means that there is no neighbour in that direction.
    int expected;
  };
  // In the "tie below" rows both candidates lie 50 pixels down and 10 to the side (160 - 150 and
  // 100 - 90). Swapping them shows that list order does not decide.
  const std::vector<Case> cases = {
      {"one button: itself", {Box(0, 0, 10, 10)}, 0, Direction::kUp, 0},
      {"side by side: right", {Box(0, 0, 50, 50), Box(100, 0, 150, 50)}, 0, Direction::kRight, 1},
      {"side by side: left", {Box(0, 0, 50, 50), Box(100, 0, 150, 50)}, 1, Direction::kLeft, 0},
      {"side by side: no up", {Box(0, 0, 50, 50), Box(100, 0, 150, 50)}, 0, Direction::kUp, 0},
      {"side by side: no down", {Box(0, 0, 50, 50), Box(100, 0, 150, 50)}, 1, Direction::kDown, 1},
      // Two below at the same distance, neither overlapping: the smaller left.
      {"tie below", {Box(100, 0, 150, 50), Box(160, 100, 200, 150), Box(50, 100, 90, 150)}, 0, Direction::kDown, 2},
      {"tie below, other order", {Box(100, 0, 150, 50), Box(50, 100, 90, 150), Box(160, 100, 200, 150)}, 0,
       Direction::kDown, 1},
      // An overlapping candidate far away beats a nearer one that does not overlap.
      {"overlap beats nearer", {Box(100, 0, 150, 50), Box(160, 60, 200, 80), Box(100, 300, 150, 350)}, 0,
       Direction::kDown, 2},
      // Left candidates: right edge up to 10 pixels past r's left edge.
      {"10 pixels in", {Box(100, 0, 150, 50), Box(40, 0, 110, 50)}, 0, Direction::kLeft, 1},
      {"11 pixels in", {Box(100, 0, 150, 50), Box(40, 0, 111, 50)}, 0, Direction::kLeft, 0},
      // Equal distances in overlap mode: the nearer cross-axis centre.
      {"overlap tie", {Box(0, 100, 100, 200), Box(200, 90, 300, 190), Box(200, 110, 300, 210)}, 0,
       Direction::kRight, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindNeighbour(c.entries, c.r, c.direction), c.expected) << c.what;
  }
}

TEST(ButtonTable, DistancesCompareUnsignedFromOneHundredMillion) {
  // 20,000 pixels apart: 400,000,000 is beyond the starting best and is
  // never taken, outside overlap mode.
  const std::vector<ButtonEntry> far = {Box(0, 0, 10, 10), Box(20010, 20010, 20020, 20020)};
  EXPECT_EQ(FindNeighbour(far, 0, Direction::kRight), 0);
  // The gap is 5010 - 10 = 5000 on both axes. Its square, 25,000,000, is under the limit, so this
  // box is taken.
  const std::vector<ButtonEntry> near = {Box(0, 0, 10, 10), Box(5010, 5010, 5020, 5020)};
  EXPECT_EQ(FindNeighbour(near, 0, Direction::kRight), 1);
}

TEST(ButtonTable, UnionSkipsMissingMembers) {
  // Members are x, y, width, height: 10 + 30 gives right 40 and 20 + 40 gives bottom 60. Counting
  // the missing member as a zero rectangle would pull top down to 0.
  const ButtonEntry e = UnionEntry({MemberRect{10, 20, 30, 40}, std::nullopt, MemberRect{0, 50, 5, 5}});
  EXPECT_EQ(e.left, 0);
  EXPECT_EQ(e.top, 20);
  EXPECT_EQ(e.right, 40);
  EXPECT_EQ(e.bottom, 60);
}
