#include "playback/effects/clip_effect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/image_buffer.h"

namespace {

struct ProgressRow {
  int duration;
  int ms;
  int progress;
};

TEST(ClipEffectTest, ProgressRunsOverTheDuration) {
  const ProgressRow rows[] = {
      {1000, 0, 0},           {1000, 500, 0x8000},  {1000, 1000, 0x10000}, {1000, 5000, 0x10000},
      {1000, -1, 0x10000},    {3, 1, 21845},        {0, 0, 0x10000},       {0, 40, 0x10000},
  };
  for (const ProgressRow& row : rows) {
    CClipEffect effect(5);
    effect.SetDuration(row.duration);
    EXPECT_EQ(effect.ProgressAt(row.ms), row.progress) << row.duration << " " << row.ms;
  }
}

TEST(ClipEffectTest, ApplyCopiesInTheFirstForm) {
  for (int type : {0, 8, 26, 27}) {
    CClipEffect effect(type);
    effect.SetDuration(0);
    CImageBuffer source(4, 3, 32);
    CImageBuffer target(4, 3, 32);
    std::memset(source.GetBits(), 0x5A, static_cast<std::size_t>(source.GetImageSize()));
    target.Clear();
    EXPECT_TRUE(effect.Apply(source, target, 100));
    EXPECT_EQ(std::memcmp(source.GetBits(), target.GetBits(), static_cast<std::size_t>(source.GetImageSize())), 0);
    effect.End();
    effect.Destroy();
    EXPECT_FALSE(effect.Apply(source, target, 100));
  }
}

}  // namespace
