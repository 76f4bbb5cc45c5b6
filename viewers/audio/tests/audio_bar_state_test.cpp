// The audio bar's play state and held flag, its seek range and typed times.

#include "viewers/audio/audio_bar_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AudioBarState, HeldFlagTable) {
  // Each row: the actions from a fresh bar, then whether an open that asks
  // for the held flag (the selection moving) starts playing, and whether a
  // user's open (hold flag 0) does.
  const struct {
    const char* name;
    std::vector<std::string> actions;
    bool selectionStarts;
    bool userOpenStarts;
  } cases[] = {
      {"fresh", {}, true, true},
      {"playing", {"open"}, true, true},
      {"paused by the user", {"open", "toggle"}, false, true},
      {"paused by the media key", {"open", "pause key"}, false, true},
      {"stopped by the user", {"open", "stop"}, false, true},
      {"paused then resumed", {"open", "toggle", "toggle"}, true, true},
      {"stopped then Play", {"open", "stop", "toggle"}, true, true},
      {"the piece ended", {"open", "end"}, true, true},
      {"paused, then the held open", {"open", "toggle", "held open"}, false, true},
  };
  for (const auto& c : cases) {
    CAudioBarState state;
    for (const std::string& action : c.actions) {
      if (action == "open") {
        ASSERT_TRUE(state.ShouldStartOnOpen(false));
        state.OnStarted(true);
      } else if (action == "held open") {
        if (state.ShouldStartOnOpen(true)) {
          state.OnStarted(true);
        } else {
          state.SetPlayState(kAudioBarStopped);
        }
      } else if (action == "toggle") {
        state.TogglePlayPause(true);
      } else if (action == "pause key") {
        EXPECT_TRUE(state.OnPauseKey());
      } else if (action == "stop") {
        state.OnStop();
      } else if (action == "end") {
        EXPECT_TRUE(state.OnProgress(59960, 40, 60000).askNext);
      }
    }
    EXPECT_EQ(state.ShouldStartOnOpen(true), c.selectionStarts) << c.name;
    EXPECT_EQ(state.ShouldStartOnOpen(false), c.userOpenStarts) << c.name;
  }
}

TEST(AudioBarState, PlayPauseSteps) {
  CAudioBarState state;
  EXPECT_EQ(state.TogglePlayPause(false), CAudioBarState::EToggle::kOpenSelection);
  state.OnStarted(true);
  EXPECT_EQ(state.GetPlayState(), kAudioBarPlaying);
  EXPECT_EQ(state.TogglePlayPause(true), CAudioBarState::EToggle::kPause);
  EXPECT_EQ(state.GetPlayState(), kAudioBarPaused);
  EXPECT_EQ(state.TogglePlayPause(true), CAudioBarState::EToggle::kPlay);
  EXPECT_EQ(state.GetPlayState(), kAudioBarPlaying);
  // Without a player the bar counts as stopped and opens the selection.
  EXPECT_EQ(state.TogglePlayPause(false), CAudioBarState::EToggle::kOpenSelection);
  EXPECT_FALSE(state.IsHeld());
  // A failed Play leaves the bar stopped.
  state.OnStarted(false);
  EXPECT_EQ(state.GetPlayState(), kAudioBarStopped);
  EXPECT_FALSE(state.OnPauseKey());
}

TEST(AudioBarState, ProgressAndTheEndOfAPiece) {
  CAudioBarState state;
  state.OnStarted(true);
  CAudioBarState::CProgress progress = state.OnProgress(4000, 40, 60000);
  EXPECT_EQ(progress.sliderStep, 160);
  EXPECT_FALSE(progress.ended);

  progress = state.OnProgress(60000, 40, 60000);
  EXPECT_TRUE(progress.ended);
  EXPECT_TRUE(progress.askNext);
  EXPECT_EQ(progress.sliderStep, 2399);
  EXPECT_EQ(state.GetPlayState(), kAudioBarStopped);
  EXPECT_FALSE(state.IsHeld());

  // An end notice while not playing only puts the slider at its end.
  progress = state.OnProgress(60000, 40, 60000);
  EXPECT_TRUE(progress.ended);
  EXPECT_FALSE(progress.askNext);

  // (0, 0): the player reset itself; a playing bar becomes stopped.
  state.OnStarted(true);
  progress = state.OnProgress(0, 0, 60000);
  EXPECT_EQ(progress.sliderStep, 0);
  EXPECT_EQ(state.GetPlayState(), kAudioBarStopped);
}

TEST(AudioBarState, SeekRangeAndTypedTimes) {
  EXPECT_EQ(AudioSeekBarMax(60000), 2399);
  EXPECT_EQ(AudioSeekBarMax(0), 100);
  EXPECT_EQ(AudioSeekBarMax(10), 0);
  EXPECT_TRUE(AcceptTypedAudioTime(true, 59999, 60000));
  EXPECT_FALSE(AcceptTypedAudioTime(true, 60000, 60000));
  EXPECT_FALSE(AcceptTypedAudioTime(true, 70000, 60000));
  EXPECT_FALSE(AcceptTypedAudioTime(false, 1000, 60000));
  EXPECT_FALSE(AcceptTypedAudioTime(true, -1, 60000));
}

}  // namespace
