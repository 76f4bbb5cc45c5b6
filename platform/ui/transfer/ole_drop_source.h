#pragma once
// COleDropSource: the source side of a drag operation. Here: the wait that
// decides whether a press becomes a drag (OnBeginDrag). With the mouse
// captured by the window it watches the input until the pointer leaves the
// start rectangle (a drag), a mouse button is pressed or released or Esc is
// pressed (no drag), or the process-wide drag delay has passed since the
// wait began (a drag). The input seen during the wait is used up by it.
//
// UI thread only (the delay may be read and set from any thread).

#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

class CWindow;

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

class COleDropSource {
 public:
  // The drag delay of a new process.
  static constexpr UINT kDefaultDragDelay = 200;

  COleDropSource() = default;
  virtual ~COleDropSource() = default;
  COleDropSource(const COleDropSource&) = delete;
  COleDropSource& operator=(const COleDropSource&) = delete;

  // TRUE when the drag begins. FALSE at once when the window does not
  // exist or cannot take the capture.
  virtual BOOL OnBeginDrag(CWindow* window);

  // The start rectangle in screen coordinates; the pointer leaves it when
  // it is outside the rectangle with its edges.
  void SetStartRect(const RECT& rect) { m_rectStartDrag = rect; }
  const RECT& GetStartRect() const { return m_rectStartDrag; }

  // The delay in milliseconds, for every drag of the process.
  static UINT GetDragDelay();
  static void SetDragDelay(UINT milliseconds);

 protected:
  RECT m_rectStartDrag{};
};
