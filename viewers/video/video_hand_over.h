#pragma once
// What the video page and its full-screen form hand each other when full
// screen starts and ends: the media shown, whether it played, and where.
// One record for the program, written by the side that lets go and read by
// the side that takes over (the library view fills it when it opens a video
// straight in full screen).

#include <cstdint>

// Play states of the video page (and of the record).
constexpr int kVideoPlaying = 0;
constexpr int kVideoPaused = 1;
constexpr int kVideoStopped = 2;

struct CVideoHandOver {
  std::int32_t mediaId = -1;
  int playState = kVideoStopped;
  std::int64_t position = 0;  // ms from the clip's start
};

// The program's one record (UI thread only).
CVideoHandOver& VideoHandOver();
