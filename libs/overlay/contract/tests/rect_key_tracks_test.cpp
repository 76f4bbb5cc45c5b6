/*
 * Checks the record arithmetic of the colour plate and sub-picture key tracks: blending,
 * comparing, default keys and rescaling. Records are arrays of 32-bit words, 12 for the plate and
 * 8 for the sub-picture, with a rectangle in the first four. The blend weight is the earlier
 * record's share, so 1 gives the earlier key and 0 the later. Default keys are made from the
 * attached site's range and the given frame size, and that size later serves as the reference for
 * rescaling.
 */
#include "libs/overlay/contract/rect_key_tracks.h"

#include <gtest/gtest.h>

#include <array>

#include "libs/overlay/tests/host/test_host.h"

namespace overlay {
namespace {

using Rect = std::array<std::int32_t, 4>;

TEST(RectKeys, RectanglesBlendByCentreAndHalfSize) {
  // The words are left, top, width and height. In the first case the horizontal centres 50 and 200
  // blend to 125 and the half widths 50 and 100 to 75, giving left 50 and width 150.
  struct Case {
    Rect earlier, later;
    float w;
    Rect expected;
  } const cases[] = {
      {{0, 0, 100, 50}, {100, 100, 200, 150}, 0.5f, {50, 50, 150, 100}},
      {{0, 0, 100, 50}, {100, 100, 200, 150}, 1.0f, {0, 0, 100, 50}},
      {{0, 0, 100, 50}, {100, 100, 200, 150}, 0.0f, {100, 100, 200, 150}},
      {{0, 0, 101, 51}, {0, 0, 101, 51}, 1.0f, {0, 0, 100, 50}},  // sizes come out even
      {{-40, -20, 10, 10}, {40, 20, 10, 10}, 0.5f, {0, 0, 10, 10}},  // centres -35 and 45
  };
  for (const Case& c : cases) {
    Rect out{};
    InterpolateRect(out.data(), c.earlier.data(), c.later.data(), c.w);
    EXPECT_EQ(out, c.expected) << c.w;
  }
}

TEST(RectKeys, ColoursBlendPerByteAndDropTheTopByte) {
  // Each byte is rounded by adding 0.5: 255 * 0.5 + 0.5 is 128, or 0x80, and 16 * 0.5 + 0.5 is cut
  // to 8.
  EXPECT_EQ(InterpolateColor(0x000000, 0xFF10FF, 0.5f), 0x800880u);
  EXPECT_EQ(InterpolateColor(0xAA123456, 0x00123456, 1.0f), 0x123456u);
  EXPECT_EQ(InterpolateColor(0x0000FF, 0x000000, 0.25f), 0x000040u);  // 63.75 + 0.5
}

TEST(RectKeys, ColorPlateKeepsTheEarlierColoursAcrossAGradientChange) {
  std::int32_t block[12] = {};
  CColorPlateKeyTrack track{block};
  std::int32_t earlier[12] = {0, 0, 100, 100, 0x000000, 0x0000FF, 0, 100, 1, 7, 8, 9};
  std::int32_t later[12] = {100, 100, 100, 100, 0xFFFFFF, 0x00FF00, 100, 0, 1, 1, 2, 3};
  std::int32_t out[12];
  track.Interpolate(out, earlier, later, 0.5f);
  const std::int32_t same[12] = {50, 50, 100, 100, 0x808080, 0x008080, 50, 50, 1, 7, 8, 9};
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 12), std::vector<std::int32_t>(same, same + 12));
  // Word 8 now differs between the two records. The rectangle still blends, but words 4 to 7 are
  // taken whole from the earlier record.
  later[8] = 2;
  track.Interpolate(out, earlier, later, 0.5f);
  const std::int32_t changed[12] = {50, 50, 100, 100, 0x000000, 0x0000FF, 0, 100, 1, 7, 8, 9};
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 12), std::vector<std::int32_t>(changed, changed + 12));
}

TEST(RectKeys, SubPictureBlendsSizesAndColour) {
  std::int32_t block[8] = {};
  CSubPictureKeyTrack track{block};
  const std::int32_t earlier[8] = {0, 0, 100, 100, 10, 0, -5, 0x000000};
  const std::int32_t later[8] = {0, 0, 100, 100, 20, 3, 5, 0x0A0A0A};
  std::int32_t out[8];
  // The earlier record weighs 0.75, so word 4 is 10 * 0.75 + 20 * 0.25. The sizes are truncated,
  // while the colour bytes are rounded.
  track.Interpolate(out, earlier, later, 0.75f);
  EXPECT_EQ(out[4], 12);  // 12.5 truncated
  EXPECT_EQ(out[5], 0);   // 0.75 truncated
  EXPECT_EQ(out[6], -2);  // -2.5 toward zero
  EXPECT_EQ(out[7], 0x030303);  // 2.5 + 0.5
}

TEST(RectKeys, CompareCountsStepsOfOneInTheirWords) {
  std::int32_t block[12] = {};
  CColorPlateKeyTrack plate{block};
  CSubPictureKeyTrack sub{block};
  // A result of 0 means equal, 1 a difference of one step in a word that allows it, and 2 a larger
  // change. Colour words allow no step: word 4 of the plate and word 7 of the sub-picture give 2
  // for a delta of 1.
  struct Case {
    int word, delta, plateResult, subResult;
  } const cases[] = {
      {0, 0, 0, 0}, {0, 1, 1, 1}, {3, -1, 1, 1}, {4, 1, 2, 1}, {6, 1, 1, 1}, {7, 1, 1, 2}, {2, 2, 2, 2},
      {9, 1, 2, 0},  // past the sub-picture's 32 bytes
  };
  for (const Case& c : cases) {
    std::int32_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::int32_t b[12];
    std::memcpy(b, a, sizeof a);
    b[c.word] += c.delta;
    EXPECT_EQ(plate.CompareRecords(a, b), c.plateResult) << c.word;
    EXPECT_EQ(sub.CompareRecords(a, b), c.subResult) << c.word;
  }
}

TEST(RectKeys, DefaultKeysAndScaling) {
  overlay_test::TestSite site;
  site.rangeStart = 2;
  site.rangeEnd = 50;
  std::int32_t plateBlock[12] = {};
  CColorPlateKeyTrack plate{plateBlock};
  plate.SetTimelineSite(&site, nullptr, nullptr);
  plate.CreateDefaultKeys(720, 576);
  ASSERT_EQ(plate.Keys().size(), 2u);
  EXPECT_EQ(plate.Keys()[0].time, 15);
  EXPECT_EQ(plate.Keys()[1].time, 29);
  const auto* first = reinterpret_cast<const std::int32_t*>(plate.Keys()[0].record);
  EXPECT_EQ(std::vector<std::int32_t>(first, first + 8),
            (std::vector<std::int32_t>{0, 0, 360, 288, 0xFFFFFF, 0xFFFFFF, 100, 100}));
  EXPECT_EQ(plateBlock[0], 360);  // the block keeps the last key's values
  EXPECT_EQ(plateBlock[4], 0x00FF00);
  EXPECT_EQ(plate.ReferenceWidth(), 720);
  EXPECT_EQ(plate.RangeEnd(), 50);

  // The old size 0 by 0 stands for the reference 720 by 576, so everything halves: 360 becomes 180
  // and 288 becomes 144.
  EXPECT_EQ(plate.RescaleRecords(360, 288, 0, 0), 0);  // zero: the reference size
  const auto* second = reinterpret_cast<const std::int32_t*>(plate.Keys()[1].record);
  EXPECT_EQ(std::vector<std::int32_t>(second, second + 4), (std::vector<std::int32_t>{180, 144, 180, 144}));
  EXPECT_EQ(plateBlock[0], 180);  // written into the block too

  // The nonzero start values show which words the default keys set: word 4 becomes 0 in the end
  // key, while words 5 to 7 are carried over from the block.
  std::int32_t subBlock[8] = {0, 0, 0, 0, 9, 9, 9, 0x112233};
  CSubPictureKeyTrack sub{subBlock};
  sub.SetTimelineSite(&site, nullptr, nullptr);
  sub.CreateDefaultKeys(720, 576);
  ASSERT_EQ(sub.Keys().size(), 2u);
  EXPECT_EQ(sub.Keys()[0].time, 2);
  const auto* atEnd = reinterpret_cast<const std::int32_t*>(sub.Keys()[1].record);
  EXPECT_EQ(std::vector<std::int32_t>(atEnd, atEnd + 8),
            (std::vector<std::int32_t>{356, 284, 360, 288, 0, 9, 9, 0x112233}));
  // Unlike the plate's block, this one does not keep the last key's values: it holds 4 and 180
  // where the end key has 356 and 360.
  EXPECT_EQ(subBlock[0], 4);
  EXPECT_EQ(subBlock[2], 180);
}

}  // namespace
}  // namespace overlay
