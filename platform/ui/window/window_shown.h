#pragma once
// Showing a top-level window before the event loop runs (the splash
// during start-up, a window run by a loop of its own): the window system
// maps and exposes a new window only once its own events have been
// handled, and until then nothing drawn reaches the screen, which shows
// the window black. PaintWhenShown handles the window system's events
// (no user input) until the window is exposed, then paints it at once.
//
// UI thread only.

class CWindow;

// The top-level window of `window` exposed and painted: true; false when
// the window is not made, not visible or not exposed within `timeoutMs`.
bool PaintWhenShown(CWindow& window, int timeoutMs);
