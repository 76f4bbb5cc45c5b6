#pragma once
// The video page's position rules, free of windows: the position bar's
// range and the meaning of a player's progress notice.

#include <cstdint>

// Milliseconds per position-bar step (and the time code's frame rate).
constexpr double kVideoMsPerStep = 25.0;
// The position bar's range before a media is opened, and for a media whose
// duration is 0.
constexpr int kVideoBarRangeUnopened = 500;
constexpr int kVideoBarRangeNoDuration = 100;

// The last position-bar step for a duration: duration / msPerStep - 1 (not
// below 0); 100 for a duration of 0.
int PositionBarMax(std::int64_t durationMs, double msPerStep = kVideoMsPerStep);

// The bar step of a position (truncated).
int PositionBarStep(std::int64_t positionMs, double msPerStep = kVideoMsPerStep);

// A progress notice (position, step) against the media's duration: the end
// when position + step reaches it, stopped for (0, 0), progress otherwise.
enum class EPlayerNotice { kProgress, kStopped, kEnd };
EPlayerNotice ClassifyPlayerNotice(std::int64_t positionMs, std::int64_t stepMs, std::int64_t durationMs);

// The volume after a step of the volume keys, kept within 0..100.
int StepVolume(int volume, int delta);
