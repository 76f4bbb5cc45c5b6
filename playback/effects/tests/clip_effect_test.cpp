/*
 * Checks that a clip effect turns a time into a progress that ends at 0x10000, and that Apply
 * draws through the effect chosen by the constructor's number until End and Destroy have run.
 */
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
  // {3, 1, 21845} pins the rounding: 65536 / 3 is 21845.33, cut to 21845. A negative time or a
  // zero duration counts as finished.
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

TEST(ClipEffectTest, ApplyDrawsTheEffectOfItsType) {
  // Negative (20) turns 0x5A into 0xA5; Run In (0) at the whole duration
  // and Fade Out To Black (11) past its end are covered by their own tests.
  CClipEffect effect(20);
  effect.SetDuration(0);
  CImageBuffer source(4, 3, 32);
  CImageBuffer target(4, 3, 32);
  std::memset(source.GetBits(), 0x5A, static_cast<std::size_t>(source.GetImageSize()));
  target.Clear();
  EXPECT_TRUE(effect.Apply(source, target, 100));
  // Row 1, pixel 2: one pitch down, then two pixels of four bytes.
  const BYTE* pixel = target.GetBits() + target.GetPitch() + 2 * 4;
  EXPECT_EQ(pixel[0], 0xA5);
  EXPECT_EQ(pixel[2], 0xA5);
  EXPECT_EQ(pixel[3], 0) << "the fourth byte is left alone";
  effect.End();
  effect.Destroy();
  EXPECT_FALSE(effect.Apply(source, target, 100)) << "no effect object, nothing drawn";
}

}  // namespace
