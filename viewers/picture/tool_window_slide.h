#pragma once
// The slide of a full-screen tool window out of sight, shared by the
// picture and the video full-screen tool windows: the window moves down one
// pixel per step, the messages pumped between steps, until it is out of the
// screen; a mouse move over it brings it back at once. Either way the
// auto-hide timer starts again.
//
// UI thread only.

#include <functional>
#include <memory>

#include "platform/win/types.h"

class CWindow;

// The window's own flags the slide reads and sets.
struct CToolSlideFlags {
  bool& sliding;     // set while the slide runs
  bool& mouseMoved;  // set by the window's mouse moves; cleared here
  const bool& ended; // the presentation ended
};

// Slides `window` down from `start`. A mouse move brings it back to `start`
// and starts the timer with `period` plus the steps taken; at the bottom
// the timer starts with the window's height plus `period`. `step` (may be
// empty) is told each step, `pauseMs` apart. When the pumped messages
// destroyed the window (`alive` false) it returns at once and touches
// nothing of it again.
void SlideToolWindowAway(CWindow& window, const RECT& start, CToolSlideFlags flags,
                         const std::shared_ptr<bool>& alive, int pauseMs, const std::function<void(int)>& step,
                         const std::function<void(UINT)>& startAutoHide, UINT period);
