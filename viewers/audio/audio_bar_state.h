#pragma once
// The audio preview bar's play state and held flag, free of windows: what
// each user action, progress notice and open does to them and asks the bar
// to do. The held flag records a pause or stop by the user, so that the
// selection moving through the library view opens the next piece without
// starting it.

#include <cstdint>

constexpr int kAudioBarPlaying = 0;
constexpr int kAudioBarPaused = 1;
constexpr int kAudioBarStopped = 2;
// Milliseconds per seek-slider step.
constexpr double kAudioBarMsPerStep = 25.0;
// The one-shot timer that asks for the next piece after the end of one, and
// its delay.
constexpr unsigned kAudioBarNextTimer = 100;
constexpr unsigned kAudioBarNextDelayMs = 500;

class CAudioBarState {
 public:
  int GetPlayState() const { return m_playState; }
  bool IsHeld() const { return m_held; }

  // Open (hold flag): whether playback is to start (not when the open asks
  // for the held flag and it is set).
  bool ShouldStartOnOpen(bool holdFlag) const { return !(holdFlag && m_held); }
  // The open's Play ran: playing (held flag cleared), or stopped when it
  // failed.
  void OnStarted(bool played);
  // Before an open: the state the old player reported (2 without one).
  void SetPlayState(int state) { m_playState = state; }

  // Play/Pause: what the bar is to do next.
  enum class EToggle { kOpenSelection, kPlay, kPause };
  EToggle TogglePlayPause(bool hasPlayer);
  // Stop (the user's, with a player): held, stopped.
  void OnStop();
  // Pause by the media key (when playing): paused and held; false when not
  // playing (nothing to do).
  bool OnPauseKey();

  // A progress notice (position, step) against the player's length: the
  // seek-slider step to show and whether the piece ended while playing (the
  // bar is then stopped, not held, and starts timer 100).
  struct CProgress {
    int sliderStep = 0;
    bool ended = false;
    bool askNext = false;
  };
  CProgress OnProgress(std::int64_t positionMs, std::int64_t stepMs, std::int64_t lengthMs);

 private:
  int m_playState = kAudioBarStopped;
  bool m_held = false;
};

// The seek slider's last step: (length / 25, truncated) - 1, not below 0;
// 100 for a length of 0. A 60 s piece gives 2399.
int AudioSeekBarMax(std::int64_t lengthMs);

// A typed time is taken only with a player and below the length.
bool AcceptTypedAudioTime(bool hasPlayer, std::int64_t timeMs, std::int64_t lengthMs);
