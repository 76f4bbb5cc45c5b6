// The splash window's timing on an injected clock: the fade-in, the picture
// cycle, the fade-out from where the fade-in stood, a late timer.

#include "app/splash_state.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The program's timing: 550 ms, 4 steps, pictures every 700 ms.
CSplashState Started(int pictures) {
  CSplashState state;
  state.SetTiming(550, 4, 700);
  state.SetPictureCount(pictures);
  state.Start(0);
  return state;
}

TEST(SplashStateTest, FadesInThenCyclesThePictures) {
  CSplashState state = Started(3);
  EXPECT_EQ(state.GetAlphaStep(), 63);
  EXPECT_EQ(state.GetAlpha(), 63);
  EXPECT_EQ(state.GetNextDue(), 137);
  // (time, alpha, picture)
  const std::vector<std::pair<int, std::pair<int, int>>> steps = {
      {136, {63, 0}},  {137, {126, 0}}, {274, {189, 0}}, {411, {252, 0}}, {548, {255, 0}},
      {1247, {255, 0}}, {1248, {255, 1}}, {1948, {255, 2}}, {2648, {255, 0}},
  };
  for (const auto& [time, expected] : steps) {
    state.Advance(time);
    EXPECT_EQ(state.GetAlpha(), expected.first) << time;
    EXPECT_EQ(state.GetPictureIndex(), expected.second) << time;
  }
  EXPECT_FALSE(state.IsTimerRunning(CSplashState::kFadeInTimer));
  EXPECT_TRUE(state.IsTimerRunning(CSplashState::kPictureTimer));
  // The fade-out from full alpha: four steps down, closed at the fifth.
  state.BeginFadeOut(3000);
  EXPECT_FALSE(state.IsTimerRunning(CSplashState::kPictureTimer));
  for (const int alpha : {192, 129, 66, 3}) {
    state.Advance(state.GetNextDue());
    EXPECT_EQ(state.GetAlpha(), alpha);
    EXPECT_FALSE(state.IsClosed());
  }
  state.Advance(state.GetNextDue());
  EXPECT_EQ(state.GetAlpha(), 0);
  EXPECT_TRUE(state.IsClosed());
  EXPECT_EQ(state.GetNextDue(), -1);
}

TEST(SplashStateTest, OnePictureStaysAtIndexZero) {
  CSplashState state = Started(1);
  for (int time = 0; time <= 5000; time += 100) state.Advance(time);
  EXPECT_EQ(state.GetPictureIndex(), 0);
  EXPECT_EQ(state.GetAlpha(), 255);
}

TEST(SplashStateTest, AFadeOutDuringTheFadeInGoesDownFromTheAlphaReached) {
  CSplashState state = Started(3);
  state.Advance(137);
  ASSERT_EQ(state.GetAlpha(), 126);
  state.BeginFadeOut(150);
  EXPECT_FALSE(state.IsTimerRunning(CSplashState::kFadeInTimer));
  state.Advance(287);
  EXPECT_EQ(state.GetAlpha(), 63);
  state.Advance(424);
  EXPECT_EQ(state.GetAlpha(), 0);
  EXPECT_FALSE(state.IsClosed());
  state.Advance(561);
  EXPECT_TRUE(state.IsClosed());
  // Closed stays closed.
  state.BeginFadeOut(600);
  EXPECT_FALSE(state.IsTimerRunning(CSplashState::kFadeOutTimer));
}

TEST(SplashStateTest, ALateTimerFiresOnceAndWithoutStepsTheSplashOnlyCycles) {
  CSplashState state = Started(3);
  EXPECT_TRUE(state.Advance(10000));
  EXPECT_EQ(state.GetAlpha(), 126);
  EXPECT_EQ(state.GetNextDue(), 10137);
  CSplashState plain;
  plain.SetTiming(0, 0, 700);
  plain.SetPictureCount(2);
  plain.Start(0);
  EXPECT_EQ(plain.GetAlpha(), 255);
  EXPECT_TRUE(plain.IsTimerRunning(CSplashState::kPictureTimer));
  plain.Advance(700);
  EXPECT_EQ(plain.GetPictureIndex(), 1);
  // No fade: the fade-out closes at once.
  plain.BeginFadeOut(800);
  EXPECT_TRUE(plain.IsClosed());
}

}  // namespace
