#pragma once
// CSliderCtrl: the trackbar, a thumb on a horizontal channel that picks a
// position within a range. The thumb is dragged with the mouse; a press on
// the channel beside it steps a page toward the press; Left/Up and
// Right/Down step a line, Page Up/Down a page, Home and End go to the
// ends. Each change reaches the parent as WM_HSCROLL (low word the TB_
// code, high word the position for TB_THUMBTRACK and TB_THUMBPOSITION,
// lParam the control's window); a drag ends with TB_THUMBPOSITION, every
// mouse action and key release with TB_ENDTRACK. When the mouse button is
// released the parent also gets WM_NOTIFY NM_RELEASEDCAPTURE (wParam the
// control id), which pages use to apply the position once.
//
// UI thread only.

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/window/notify.h"
#include "platform/ui/window/window.h"

constexpr UINT NM_RELEASEDCAPTURE = static_cast<UINT>(-16);
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_SETPOS = WM_USER + 5;  // wParam: redraw, lParam: the position
constexpr int kSliderThumbWidth = 10;
constexpr int kSliderMargin = 4;

class CSliderCtrl : public CWindow {
 public:
  CSliderCtrl();
  ~CSliderCtrl() override;

  void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
  int GetRangeMin() const { return m_min; }
  int GetRangeMax() const { return m_max; }
  // Held to the range.
  void SetPos(int position);
  int GetPos() const { return m_position; }
  void SetLineSize(int size) { m_line = size; }
  void SetPageSize(int size) { m_page = size; }
  // The thumb's rectangle in client coordinates.
  RECT GetThumbRect() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;

 private:
  int PositionAt(int x) const;
  // Moves to `position` (held to the range) and tells the parent `code`.
  void MoveTo(int position, WORD code);
  void Scroll(WORD code, int position);

  int m_min = 0;
  int m_max = 100;
  int m_position = 0;
  int m_line = 1;
  int m_page = 20;
  bool m_dragging = false;
  bool m_pressed = false;
  int m_grabOffset = 0;  // from the thumb's left edge to the press
};
