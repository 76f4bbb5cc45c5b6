// The quality levels: the factor of each level and the level of a ratio,
// at the boundaries of each band.

#include <gtest/gtest.h>

#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"

namespace {

TEST(DvdSizeFitting, RatiosGiveTheirLevels) {
  struct Case {
    double ratio;
    int level;
  };
  const Case cases[] = {{1.0, 6},  {1.2, 5},  {0.8, 5},  {0.9999, 5}, {0.79, 4}, {0.7001, 4}, {0.7, 3},
                        {0.61, 3}, {0.6, 2},  {0.51, 2}, {0.5, 1},    {0.49, 1}, {0.0, 1}};
  for (const Case& c : cases) EXPECT_EQ(CDVDVideoCopyEngine::QualityOfRatio(c.ratio), c.level) << c.ratio;
}

TEST(DvdSizeFitting, LevelsGiveTheirFactorsAndNothingOutsideOneToSix) {
  const std::uint32_t sectors = 1000000;
  const std::uint32_t expected[8] = {0, 450000, 550000, 650000, 750000, 850000, 1000000, 0};
  for (int level = 0; level <= 7; ++level) {
    EXPECT_EQ(CDVDVideoCopyEngine::QualitySectors(level, sectors), expected[level]) << level;
  }
  // The level of a factor's own ratio is that level.
  for (int level = 1; level <= 6; ++level) {
    const double ratio = CDVDVideoCopyEngine::QualitySectors(level, sectors) / static_cast<double>(sectors);
    EXPECT_EQ(CDVDVideoCopyEngine::QualityOfRatio(ratio), level);
  }
}

TEST(DvdSizeFitting, CapacityFollowsTheOptions) {
  CDVDVideoCopyEngine engine;
  EXPECT_EQ(engine.CapacitySectors(), 2293760u);
  engine.SetOption(0x80, TRUE);
  EXPECT_EQ(engine.CapacitySectors(), 2366480u);
  engine.SetOption(0x10, TRUE);
  EXPECT_EQ(engine.CapacitySectors(), 4173824u);
  // Without a source the sizes answer E_FAIL.
  ULONG level = 0;
  EXPECT_EQ(engine.GetTitleQuality(0, &level), E_FAIL);
  EXPECT_EQ(engine.SetTitleQuality(0, 3), E_FAIL);
  EXPECT_EQ(engine.ResetTitleQuality(), E_FAIL);
}

}  // namespace
