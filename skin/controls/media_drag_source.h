#pragma once
// CMediaDragSource: the drop source every media view hands to its drag
// operation. A drag begins only by moving the pointer out of the start
// rectangle, never by holding the button still: the drag delay is set to
// 1,000,000 ms, and stays so for every later drag of the process. Callers
// pass the rectangle of DragStartRect around the press and DROPEFFECT_COPY.
//
// UI thread only.

#include "platform/ui/transfer/ole_drop_source.h"

class CMediaDragSource : public COleDropSource {
 public:
  static constexpr UINT kDragDelay = 1000000;
  // Pixels of slack on every side of the press point.
  static constexpr int kStartSlack = 5;

  // The start rectangle around a press at `screen` (screen coordinates).
  static RECT DragStartRect(POINT screen);

  BOOL OnBeginDrag(CWindow* window) override;
};
