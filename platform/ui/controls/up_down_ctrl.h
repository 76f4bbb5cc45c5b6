#pragma once
// CUpDownCtrl: the up-down (spin) control: two arrow buttons, one above the
// other, that step a position within a range. A press on an arrow steps
// once and, while the button is held, again and again (first after
// kUpDownFirstDelayMs, then every kUpDownRepeatMs); Up and Down keys step
// while it has the focus. Each step asks the parent first with WM_NOTIFY
// (wParam the control id) and an NMUPDOWN record of code UDN_DELTAPOS:
// iPos the position before the step, iDelta the step (+1 up, -1 down; the
// parent may change it); a nonzero answer refuses the step. The new
// position is kept inside the range (either way round: with a minimum above
// the maximum, up steps toward the minimum).
//
// The base of the numbers (10 or 16) is kept for the buddy text; this
// control has no buddy of its own.
//
// UI thread only.

#include "platform/ui/window/notify.h"
#include "platform/ui/window/window.h"

constexpr UINT UDN_FIRST = 0U - 721U;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;
constexpr UINT_PTR kUpDownRepeatTimer = 1;
constexpr UINT kUpDownFirstDelayMs = 400;
constexpr UINT kUpDownRepeatMs = 100;

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};

class CUpDownCtrl : public CWindow {
 public:
  CUpDownCtrl();
  ~CUpDownCtrl() override;

  void SetRange(int lower, int upper);
  void GetRange(int* lower, int* upper) const;
  // 10 or 16; the previous base, 0 for another value (the base is kept).
  int SetBase(int base);
  int GetBase() const { return m_base; }
  // The position held to the range; returns the previous one.
  int SetPos(int position);
  int GetPos() const { return m_position; }
  // One step as a press on an arrow makes it (+1 up, -1 down): true when
  // the position changed.
  bool Step(int delta);
  // The arrow held down now: +1 up, -1 down, 0 none.
  int GetPressed() const { return m_pressed; }

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;
  void OnTimer(UINT_PTR id) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  void Release();

  int m_lower = 0;
  int m_upper = 100;
  int m_base = 10;
  int m_position = 0;
  int m_pressed = 0;
  bool m_repeating = false;
};
