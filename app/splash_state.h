#pragma once
// CSplashState: the timing and state of the splash window, kept by the
// splash thread on a clock of its own (milliseconds, injected so that tests
// drive it). Three timers as the window's: 100 fades in, 101 fades out, 102
// shows the next picture. Fading in raises the alpha by the step until it
// passes 255 (then 255 and the pictures start to cycle); fading out lowers
// it from wherever it stands until it passes 0, and then the splash is
// closed. A timer that is late fires once, not once per missed period.
//
// Not thread-safe by itself: its owner guards it.

#include <array>
#include <cstdint>

class CSplashState {
 public:
  static constexpr unsigned kFadeInTimer = 100;
  static constexpr unsigned kFadeOutTimer = 101;
  static constexpr unsigned kPictureTimer = 102;

  // Stores the timing; with steps above 0 the alpha step and the alpha both
  // become 255 / steps.
  void SetTiming(int duration, int steps, int interval);
  void SetPictureCount(int count) { m_pictures = count; }
  // The window's creation at `now`: the fade-in starts (or, without a
  // duration or steps, the picture cycle).
  void Start(std::int64_t now);
  // The fade-out starts from the alpha reached; without a duration or
  // steps the splash closes at once.
  void BeginFadeOut(std::int64_t now);
  // Fires every timer due by `now`; true when the alpha, the picture or
  // the closed flag changed.
  bool Advance(std::int64_t now);
  // Closed: every timer stops.
  void Close();

  int GetAlpha() const { return m_alpha; }
  int GetPictureIndex() const { return m_index; }
  int GetAlphaStep() const { return m_step; }
  bool IsClosed() const { return m_closed; }
  bool IsTimerRunning(unsigned id) const;
  // The time the next timer fires; -1 when none runs.
  std::int64_t GetNextDue() const;

 private:
  struct Timer {
    bool running = false;
    std::int64_t due = 0;
    int period = 0;
  };
  Timer& TimerOf(unsigned id) { return m_timers[id - kFadeInTimer]; }
  void SetTimer(unsigned id, int period, std::int64_t now);
  void KillTimer(unsigned id) { TimerOf(id).running = false; }
  void Fire(unsigned id, std::int64_t now);

  int m_duration = 0;
  int m_steps = 0;
  int m_interval = 0;
  int m_alpha = 255;
  int m_index = 0;
  int m_step = 0;
  int m_pictures = 0;
  bool m_closed = false;
  std::array<Timer, 3> m_timers;
};
