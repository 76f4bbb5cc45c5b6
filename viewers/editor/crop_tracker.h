#pragma once
// CCropTracker: the selection rectangle of the picture editor's canvas with
// a width:height ratio lock. It answers hit tests (-1, 0..8), draws its
// dotted outline with the handles outside, and picks the resize cursor over
// a handle. The canvas drives the dragging itself (mouse capture); the
// rules are in crop_geometry.h.
//
// UI thread only.

#include "platform/win/types.h"
#include "viewers/editor/crop_geometry.h"

class CDC;

class CCropTracker {
 public:
  CCropTracker(int style, int lock, int ratioWidth, int ratioHeight)
      : m_style(style), m_lock(lock), m_ratioWidth(ratioWidth), m_ratioHeight(ratioHeight) {}

  RECT m_rect{0, 0, 0, 0};

  int GetStyle() const { return m_style; }
  int GetLock() const { return m_lock; }
  int GetRatioWidth() const { return m_ratioWidth; }
  int GetRatioHeight() const { return m_ratioHeight; }
  void SetRatio(int lock, int ratioWidth, int ratioHeight) {
    m_lock = lock;
    m_ratioWidth = ratioWidth;
    m_ratioHeight = ratioHeight;
  }

  // The four corners only while the ratio is locked.
  UINT GetHandleMask() const { return TrackerHandleMask(m_rect, m_lock != 0); }
  int HitTest(POINT point) const { return TrackerHitTest(m_rect, point, GetHandleMask()); }
  // The cursor id for the point: a resize cursor over a handle, the move
  // cursor inside, the arrow elsewhere.
  int CursorAt(POINT point) const;
  // The dotted outline and the handles of the mask.
  void Draw(CDC& dc) const;

 private:
  int m_style;
  int m_lock;
  int m_ratioWidth;
  int m_ratioHeight;
};
