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
// Tick marks stand below the channel at the thumb's centre for their
// positions: the two ends always, and either every `frequency` positions
// from the minimum (SetTicFreq, with TBS_AUTOTICKS) or the positions given
// one by one (SetTic).
//
// UI thread only.

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/window/notify.h"
#include "platform/ui/window/window.h"

#include <vector>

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
constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_SETTIC = WM_USER + 4;  // lParam: the position
constexpr UINT TBM_SETPOS = WM_USER + 5;  // wParam: redraw, lParam: the position
constexpr UINT TBM_SETRANGE = WM_USER + 6;  // wParam: redraw, lParam: MAKELONG(minimum, maximum)
constexpr UINT TBM_CLEARTICS = WM_USER + 9;  // wParam: redraw
constexpr UINT TBM_GETNUMTICS = WM_USER + 16;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;  // wParam: the frequency
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;  // lParam: the size
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;  // lParam: the size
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
  int GetLineSize() const { return m_line; }
  int GetPageSize() const { return m_page; }

  // Ticks every `frequency` positions from the minimum (0 or less: only
  // the ends); replaces the ticks set one by one.
  void SetTicFreq(int frequency);
  // A tick at the position; FALSE outside the range.
  BOOL SetTic(int position);
  void ClearTics(BOOL redraw = FALSE);
  // The ticks' count, the two ends included.
  int GetNumTics() const { return static_cast<int>(TickPositions().size()); }
  // The positions of every tick, ascending, the ends included.
  std::vector<int> TickPositions() const;
  // The x of a position's tick in client coordinates (the thumb's centre
  // there).
  int TickX(int position) const;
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
  int m_frequency = 0;           // ticks every so many positions (0: none but the ends)
  std::vector<int> m_ticks;      // ticks set one by one
  bool m_dragging = false;
  bool m_pressed = false;
  int m_grabOffset = 0;  // from the thumb's left edge to the press
};
