#pragma once
// CRectTracker: a rectangle the user resizes or moves with the mouse (the
// album page view's photo frame, the effects' position preview): a dotted
// outline with eight square handles, the handle under a point, the resize
// cursors, and a modal tracking that follows the mouse while the button is
// held.
//
// Styles: kTrackerDottedLine draws the outline dotted; kTrackerResizeOutside
// puts the handles outside the rectangle (else inside its corners and
// edges). Handles are m_nHandleSize pixels square (kTrackerHandleSize
// unless the owner sets another size). A resized rectangle never gets
// narrower or lower than kTrackerMinSize.
//
// Track runs a nested event loop on the window under mouse capture: mouse
// moves resize the rectangle from the handle that was hit, or move it
// whole from a press inside it; releasing the button ends it, Escape, the
// right button or a lost capture cancel it (the rectangle is put back).
// Nothing is drawn while tracking (no rubber band): after every change
// OnChangedRect gets the rectangle as it was before, and the owner redraws.
//
// UI thread only.

#include "platform/win/types.h"

class CDC;
class CWindow;

constexpr UINT kTrackerSolidLine = 1;
constexpr UINT kTrackerDottedLine = 2;
constexpr UINT kTrackerResizeInside = 8;
constexpr UINT kTrackerResizeOutside = 16;
constexpr int kTrackerHandleSize = 4;
constexpr int kTrackerMinSize = 8;

// What a point hits, handles first.
enum TrackerHit : int {
  kTrackerHitNothing = -1,
  kTrackerHitTopLeft = 0,
  kTrackerHitTopRight = 1,
  kTrackerHitBottomRight = 2,
  kTrackerHitBottomLeft = 3,
  kTrackerHitTop = 4,
  kTrackerHitRight = 5,
  kTrackerHitBottom = 6,
  kTrackerHitLeft = 7,
  kTrackerHitMiddle = 8,
};

class CRectTracker {
 public:
  CRectTracker() = default;
  CRectTracker(const RECT& rect, UINT style) : m_rect(rect), m_style(style) {}
  CRectTracker(const CRectTracker&) = default;
  CRectTracker& operator=(const CRectTracker&) = default;
  virtual ~CRectTracker() = default;

  RECT m_rect{};
  UINT m_style = kTrackerDottedLine | kTrackerResizeOutside;
  int m_nHandleSize = kTrackerHandleSize;

  // Called while tracking after each change of m_rect, with the rectangle
  // it had before that change.
  virtual void OnChangedRect(const RECT& oldRect) { (void)oldRect; }

  // The rectangle of handle `hit` (kTrackerHitTopLeft .. kTrackerHitLeft).
  RECT GetHandleRect(int hit) const;
  // The handle under the point, else kTrackerHitMiddle inside the
  // rectangle, else kTrackerHitNothing.
  int HitTest(POINT point) const;
  // Only the handles: kTrackerHitNothing elsewhere.
  int HitTestHandles(POINT point) const;
  // Outline and handles.
  void Draw(CDC& dc) const;
  // Sets the resize cursor of the handle under the window's pointer;
  // false when no handle is there (the caller does its default).
  bool SetCursor(CWindow& window) const;
  // Tracks from a press at `point` (client coordinates of `window`) on a
  // handle or inside the rectangle: true when the button was released with
  // a rectangle that differs from the one tracking started with; false
  // (and m_rect as it was) when the press missed the rectangle and its
  // handles or tracking was cancelled.
  bool Track(CWindow& window, POINT point);

  // The rectangle a move of the pointer by (dx, dy) from the handle makes
  // of `start` (normalised, at least kTrackerMinSize each way); from
  // kTrackerHitMiddle the rectangle moved whole.
  static RECT Resized(const RECT& start, int hit, int dx, int dy);

 private:
  struct Tracking;
  static LRESULT TrackProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// The cursor id of a handle (the diagonal, horizontal or vertical resize
// cursor); IDC_ARROW for anything else.
int TrackerCursorFor(int hit);
