#pragma once
// Running code on the UI thread from another thread, in order with the
// messages posted to windows.

#include <functional>

// Queues `call` to run on the UI thread (the QApplication's) and returns at
// once; the calls and posted messages run in the order they were queued.
// False, and `call` dropped, when there is no application. A call still
// queued when the UI thread ends is dropped unrun. The hand-over is
// ordered by the window layer itself, not only by the lock inside Qt's
// queue, so the thread sanitizer sees what the call reads as written
// before it was queued.
bool PostToUiThread(std::function<void()> call);
