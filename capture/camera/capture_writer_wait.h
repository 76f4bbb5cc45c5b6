#pragma once
// Waiting for a capture control's file writer after a stop that answered
// that it still writes: the writer finishes the file on its own thread and
// the window keeps answering (messages are pumped, user input excepted)
// while it is waited for. UI thread only.

#include <chrono>

#include "capture/camera/dv_camcorder_wnd.h"

enum class CaptureWriterWait {
  // Given up on once the bound has passed since the wait began.
  kWithinBound,
  // Given up on only once its percent has not moved for the bound.
  kWhileMoving,
};

// True when the writer finished (its percent reached 100, or could no
// longer be read); false when it was given up on, which leaves a trace
// line: its file is kept as it is.
bool WaitForCaptureWriter(IDVCaptureOps& ops, IAvControl* control, std::chrono::milliseconds bound,
                          CaptureWriterWait rule);
