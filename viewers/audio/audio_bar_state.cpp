/*
 * Decides how the play state and the held flag change on each user action or player notice, and
 * turns millisecond times into seek-slider steps. The methods change just these two fields and
 * return what is to be done; the caller then drives the player. OnProgress ends a piece through
 * OnStop and afterwards takes the held flag back.
 */
#include "viewers/audio/audio_bar_state.h"

#include <algorithm>
#include <limits>

namespace {

int AudioSliderStepOf(double value) {
  // The negated test also turns NaN into 0. Casting a double beyond int's range is undefined, so
  // larger values stop at int's maximum.
  if (!(value > 0)) return 0;
  if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

}  // namespace

void CAudioBarState::OnStarted(bool played) {
  if (played) {
    m_playState = kAudioBarPlaying;
    m_held = false;
  } else {
    m_playState = kAudioBarStopped;
  }
}

CAudioBarState::EToggle CAudioBarState::TogglePlayPause(bool hasPlayer) {
  if (!hasPlayer) m_playState = kAudioBarStopped;
  switch (m_playState) {
    case kAudioBarPaused:
      m_playState = kAudioBarPlaying;
      m_held = false;
      return EToggle::kPlay;
    case kAudioBarPlaying:
      m_playState = kAudioBarPaused;
      m_held = true;
      return EToggle::kPause;
    default:
      m_held = false;
      return EToggle::kOpenSelection;
  }
}

void CAudioBarState::OnStop() {
  m_held = true;
  m_playState = kAudioBarStopped;
}

bool CAudioBarState::OnPauseKey() {
  if (m_playState != kAudioBarPlaying) return false;
  m_playState = kAudioBarPaused;
  m_held = true;
  return true;
}

CAudioBarState::CProgress CAudioBarState::OnProgress(std::int64_t positionMs, std::int64_t stepMs,
                                                     std::int64_t lengthMs) {
  CProgress progress;
  // The step counts as already played: with length 60000, position 59980 and step 25 the sum 60005
  // ends the piece, and the slider goes to 2399.
  if (positionMs + stepMs >= lengthMs) {
    progress.ended = true;
    progress.sliderStep = AudioSeekBarMax(lengthMs);
    // AudioSeekBarMax answers 100 for a length of 0, which would show such a piece as played
    // through.
    if (lengthMs == 0) progress.sliderStep = 0;
    if (m_playState == kAudioBarPlaying) {
      // The end of a piece is no user stop: the next one may start.
      OnStop();
      m_held = false;
      progress.askNext = true;
    }
    return progress;
  }
  if (positionMs != 0 || stepMs != 0) {
    progress.sliderStep = AudioSliderStepOf(static_cast<double>(positionMs) / kAudioBarMsPerStep);
    return progress;
  }
  // The player reset itself.
  if (m_playState == kAudioBarPlaying) m_playState = kAudioBarStopped;
  return progress;
}

int AudioSeekBarMax(std::int64_t lengthMs) {
  if (lengthMs == 0) return 100;
  return std::max(0, AudioSliderStepOf(static_cast<double>(lengthMs) / kAudioBarMsPerStep) - 1);
}

bool AcceptTypedAudioTime(bool hasPlayer, std::int64_t timeMs, std::int64_t lengthMs) {
  return hasPlayer && timeMs >= 0 && timeMs < lengthMs;
}
