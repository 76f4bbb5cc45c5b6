// The video page's position rules and the hand-over record.

#include "viewers/video/video_position.h"

#include <gtest/gtest.h>

#include "viewers/video/video_hand_over.h"

namespace {

TEST(VideoPosition, BarRange) {
  const struct {
    std::int64_t duration;
    int max;
  } cases[] = {{10000, 399}, {60000, 2399}, {2000, 79}, {0, 100}, {25, 0}, {10, 0}, {1010, 39}};
  // A bar step stands for 25 ms and the last step is one less than the count: 10000 / 25 - 1 =
  // 399. A zero duration gives 100, and a clip shorter than one step gives 0, not -1.
  for (const auto& c : cases) EXPECT_EQ(PositionBarMax(c.duration), c.max) << c.duration;
  EXPECT_EQ(PositionBarStep(4000), 160);
  // Part steps are dropped: 4024 / 25 = 160.96 gives 160.
  EXPECT_EQ(PositionBarStep(4024), 160);
  EXPECT_EQ(PositionBarStep(-3), 0);
}

TEST(VideoPosition, NoticeTable) {
  const struct {
    std::int64_t position, step, duration;
    EPlayerNotice notice;
  } cases[] = {
      {4000, 40, 10000, EPlayerNotice::kProgress}, {0, 40, 10000, EPlayerNotice::kProgress},
      {0, 0, 10000, EPlayerNotice::kStopped},      {9960, 40, 10000, EPlayerNotice::kEnd},
      {9970, 40, 10000, EPlayerNotice::kEnd},      {9959, 40, 10000, EPlayerNotice::kProgress},
      {0, 0, 0, EPlayerNotice::kEnd},
  };
  for (const auto& c : cases) {
    // The end is reached once position + step >= duration: 9960 + 40 is the end, 9959 + 40 is not.
    // That rule wins over the stopped one, as 0, 0, 0 shows.
    EXPECT_EQ(ClassifyPlayerNotice(c.position, c.step, c.duration), c.notice)
        << c.position << "+" << c.step << "/" << c.duration;
  }
}

TEST(VideoPosition, VolumeStepsStayInRange) {
  EXPECT_EQ(StepVolume(95, 10), 100);
  EXPECT_EQ(StepVolume(5, -10), 0);
  EXPECT_EQ(StepVolume(50, 10), 60);
  EXPECT_EQ(StepVolume(50, -10), 40);
}

TEST(VideoHandOver, OneRecordForBothSides) {
  CVideoHandOver& record = VideoHandOver();
  record = {42, kVideoPaused, 4000};
  EXPECT_EQ(VideoHandOver().mediaId, 42);
  EXPECT_EQ(VideoHandOver().playState, kVideoPaused);
  EXPECT_EQ(VideoHandOver().position, 4000);
  // The record outlives the test, so it is put back to its defaults.
  record = {};
  EXPECT_EQ(VideoHandOver().playState, kVideoStopped);
}

}  // namespace
