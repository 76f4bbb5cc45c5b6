/*
 * Runs the fades and the picture cycle as a small timer machine, driven by the times passed in.
 * Start arms the first timer, BeginFadeOut replaces whichever one is running, and Advance picks
 * due timers, earliest first, and hands them to Fire, which changes the alpha, the picture index
 * or the closed flag. SetTiming must come before Start, which reads the stored values.
 */
#include "app/splash_state.h"

#include <algorithm>

void CSplashState::SetTiming(int duration, int steps, int interval) {
  m_duration = duration;
  m_steps = steps;
  m_interval = interval;
  if (steps > 0) {
    m_step = 255 / steps;
    m_alpha = m_step;
  }
}

bool CSplashState::IsTimerRunning(unsigned id) const {
  return id >= kFadeInTimer && id <= kPictureTimer && m_timers[id - kFadeInTimer].running;
}

std::int64_t CSplashState::GetNextDue() const {
  std::int64_t next = -1;
  for (const Timer& timer : m_timers) {
    if (timer.running && (next < 0 || timer.due < next)) next = timer.due;
  }
  return next;
}

void CSplashState::SetTimer(unsigned id, int period, std::int64_t now) {
  Timer& timer = TimerOf(id);
  timer.running = true;
  // At least 1: 100 / 200 gives 0, and with a period of 0 the timer would be due at now again, so
  // the loop in Advance would not end.
  timer.period = std::max(1, period);
  timer.due = now + timer.period;
}

void CSplashState::Start(std::int64_t now) {
  if (m_duration < 1 || m_steps < 1) {
    SetTimer(kPictureTimer, m_interval, now);
  } else {
    SetTimer(kFadeInTimer, m_duration / m_steps, now);
  }
}

void CSplashState::BeginFadeOut(std::int64_t now) {
  if (m_closed) return;
  KillTimer(kFadeInTimer);
  KillTimer(kPictureTimer);
  if (m_duration < 1 || m_steps < 1) {
    Close();
    return;
  }
  SetTimer(kFadeOutTimer, m_duration / m_steps, now);
}

void CSplashState::Close() {
  for (Timer& timer : m_timers) timer.running = false;
  m_closed = true;
}

void CSplashState::Fire(unsigned id, std::int64_t now) {
  switch (id) {
    case kFadeInTimer:
      // With 10 steps the step is 25: the alpha starts at 25, reaches 250 after nine firings, and
      // the tenth makes 275, cut to 255.
      m_alpha += m_step;
      if (m_alpha > 255) {
        m_alpha = 255;
        KillTimer(kFadeInTimer);
        if (m_interval > 0) SetTimer(kPictureTimer, m_interval, now);
      }
      break;
    case kFadeOutTimer:
      m_alpha -= m_step;
      if (m_alpha < 0) {
        m_alpha = 0;
        Close();
      }
      break;
    case kPictureTimer:
      if (m_pictures > 0) m_index = (m_index + 1) % m_pictures;
      break;
    default:
      break;
  }
}

bool CSplashState::Advance(std::int64_t now) {
  bool changed = false;
  for (;;) {
    unsigned next = 0;
    for (unsigned id = kFadeInTimer; id <= kPictureTimer; ++id) {
      const Timer& timer = TimerOf(id);
      if (timer.running && timer.due <= now && (next == 0 || timer.due < TimerOf(next).due)) next = id;
    }
    if (next == 0 || m_closed) return changed;
    Timer& timer = TimerOf(next);
    const std::int64_t at = timer.due;
    // A late timer fires once; its next time counts from now.
    timer.due += timer.period;
    // With period 40, due 100 and now 250, 140 has passed too, so the next time is 290.
    if (timer.due <= now) timer.due = now + timer.period;
    Fire(next, at);
    changed = true;
  }
}
