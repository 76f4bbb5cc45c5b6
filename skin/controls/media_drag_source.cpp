/*
 * Widens a press point into a square and sets the drag delay before the base class begins its
 * drag.
 */
#include "skin/controls/media_drag_source.h"

RECT CMediaDragSource::DragStartRect(POINT screen) {
  return RECT{screen.x - kStartSlack, screen.y - kStartSlack, screen.x + kStartSlack, screen.y + kStartSlack};
}

BOOL CMediaDragSource::OnBeginDrag(CWindow* window) {
  SetDragDelay(kDragDelay);
  return COleDropSource::OnBeginDrag(window);
}
