#pragma once
// A wait cursor over the whole program for the life of the object (a
// module switch, the help page's start, the recorders' refresh).
//
// UI thread only.

class CFrameWaitCursor {
 public:
  CFrameWaitCursor();
  ~CFrameWaitCursor();
  CFrameWaitCursor(const CFrameWaitCursor&) = delete;
  CFrameWaitCursor& operator=(const CFrameWaitCursor&) = delete;
};
