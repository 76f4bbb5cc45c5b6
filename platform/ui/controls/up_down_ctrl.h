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
// A buddy window (SetBuddy, or with UDS_AUTOBUDDY the sibling created just
// before the control) shows the position as text with UDS_SETBUDDYINT:
// signed decimal, or hexadecimal with base 16; a step then starts from the
// number the buddy's text holds (held to the range), so a value typed into
// the buddy is what the step moves from. Accelerations (SetAccel,
// UDM_SETACCEL): while an arrow is held, after nSec seconds each step is
// nInc; without any, every step is 1.
//
// UI thread only.

#include <cstdint>
#include <vector>

#include "platform/ui/window/notify.h"
#include "platform/ui/window/window.h"

constexpr UINT UDN_FIRST = 0U - 721U;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;
constexpr UINT_PTR kUpDownRepeatTimer = 1;
constexpr UINT kUpDownFirstDelayMs = 400;
constexpr UINT kUpDownRepeatMs = 100;

constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr UINT UDM_SETACCEL = WM_USER + 107;  // wParam: count, lParam: const UDACCEL*

struct UDACCEL {
  UINT nSec = 0;
  UINT nInc = 1;
};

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
  // One step as a press on an arrow makes it (+1 up, -1 down, times the
  // acceleration while held): true when the position changed.
  bool Step(int delta);
  // The previous buddy; null for none.
  CWindow* SetBuddy(CWindow* buddy);
  CWindow* GetBuddy() const { return m_buddy; }
  // Replaces the acceleration table (sorted by nSec as given); false for
  // an empty one.
  bool SetAccel(int count, const UDACCEL* accel);
  // The arrow held down now: +1 up, -1 down, 0 none.
  int GetPressed() const { return m_pressed; }

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;
  void OnTimer(UINT_PTR id) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Release();
  // The buddy's number into the position (UDS_SETBUDDYINT).
  void ReadBuddy();
  void WriteBuddy();
  // The step size for the time the arrow has been held.
  int Increment() const;

  int m_lower = 0;
  int m_upper = 100;
  int m_base = 10;
  int m_position = 0;
  int m_pressed = 0;
  bool m_repeating = false;
  CWindow* m_buddy = nullptr;
  std::vector<UDACCEL> m_accel;
  std::uint64_t m_pressedAtMs = 0;
};
