#pragma once
// The guide grid's time bar: half-hour slots from the grid time, labelled
// in local time, with separators; a double click takes the grid back to
// the current time. It holds the grid time (UTC) and the last current
// time it was given, and moves the grid (Shift, SetNow).

#include "libs/teletext/windows/epg_look.h"
#include "libs/teletext/windows/epg_owner_button.h"

class CEPGTimeBar : public CEPGOwnerButton {
 public:
  explicit CEPGTimeBar(IEPGGridTarget* owner = nullptr) : m_owner(owner) {}

  // The slot count and the navigation margin; repaints when either changed.
  void SetSlots(int slotCount, int margin);
  int Slots() const { return m_slots; }
  int Margin() const { return m_margin; }
  // A time without a date: 1; no grid time yet: E_FAIL; otherwise S_OK
  // when its half hour lies in the shown range, else E_FAIL.
  HRESULT IsInRange(DWORD time) const;
  // Moves the grid by whole half hours (0: to the current time); the new
  // grid time, 0 when refused (more than an hour before now).
  DWORD Shift(int minutes);
  // The current time (UTC; an earlier one than the last is ignored): the
  // grid follows when it passed into a later half hour than the previous
  // current time. The new grid time, 0 when
  // the grid did not move (or for a zero time).
  DWORD SetNow(DWORD time);
  DWORD GridTime() const { return m_gridTime; }
  DWORD Now() const { return m_now; }

  CEPGLook& Look() { return m_look; }
  void SetColours(COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text);
  void SetFont(int points, const char* face);
  bool PaintsOpaque() const override { return m_look.FillsBackground(); }

 protected:
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;

 private:
  IEPGGridTarget* m_owner;
  CEPGLook m_look;
  int m_slots = 4;
  int m_margin = 0;
  DWORD m_gridTime = 0;
  DWORD m_now = 0;
};
